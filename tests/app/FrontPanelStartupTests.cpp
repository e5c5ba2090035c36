// The front-panel display through the application's own start-up, frames and shut-down, in
// process: the preferences name one end of a socat pseudo-terminal pair, a thread of the test
// plays the touch display on the other. The Preferences window's brightness and the undo debug
// window's command reach the display through the links the start-up bound; the shut-down
// sends the normal state and closes the port.
#include "app/FrontPanelFacts.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/util/LcdStatusPages.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/Preferences.h"
#include "remote/lcd/FrontPanelLcd.h"
#include "support/PtyPair.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UndoDebugWindow.h"
#include "panels/settings/PreferencesWindow.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
class PanelApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++frames;
        if (frames == 2)
        {
            attachedDuring = GetFrontPanelDisplay() == &GetFrontPanelLcd();
            // The warning light (yellow) at half the brightness: a colour that depends on nothing else.
            if (FrontPanelDisplay* display = GetFrontPanelDisplay()) display->SetLed(4);
            if (const auto& brightness = GetPreferencesWindowLinks().setLogoBrightness) brightness(0.5f);
            if (const auto& send = GetUndoDebugLcdLinks().send) send("line 0 0 319 239 #ffffff");
        }
    }
    int frames = 0;
    bool attachedDuring = false;
};
}  // namespace

namespace
{
// The front panel on one end of a pseudo-terminal pair, named in the preferences of folders of
// the test's own, and a display on the other end that reads all the while the program runs, as
// a real one does.
struct PanelOnPty
{
    vxtest::ScopedAppFolders folders;
    vxtest::PtyPair pair{folders.Folder() / "panel", folders.Folder() / "display"};
    vxtest::DisplayEnd end;
    std::atomic<bool> reading{true};
    std::thread reader;

    bool Start()
    {
        if (!pair.Start()) return false;
        vxtest::WriteFile(folders.ConfigDir() / "preferences.json",
                          "{\"FrontPanelDevice\": \"" + pair.ProgramSide().string() + "\"}");
        if (!end.Open(pair.DeviceSide())) return false;
        reader = std::thread([this] {
            while (reading.load()) end.Pump(20);
        });
        return true;
    }
    // The reader ends first, so that the test's thread alone reads what is still under way.
    void StopReading()
    {
        reading = false;
        if (reader.joinable()) reader.join();
    }
    ~PanelOnPty() { StopReading(); }
};
}  // namespace

TEST(FrontPanelStartup, TheLinksReachTheDisplayAndTheShutDownClosesIt)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    PanelOnPty panel;
    ASSERT_TRUE(panel.Start());
    vxtest::DisplayEnd& end = panel.end;

    int exitCode = -1;
    bool attached = false;
    {
        PanelApp app;
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "30", "-ostrelv2"};
        vxapp::ReadAppLayerOptions(settings);
        exitCode = app.run(settings);
        attached = app.attachedDuring;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(attached);
    // Closed: nothing is attached any more, the holder is empty.
    EXPECT_EQ(GetFrontPanelDisplay(), nullptr);
    EXPECT_EQ(GetFrontPanelLcd().Display(), nullptr);
    // What the display had been sent by then stays where it is: the reader ends first, so that
    // this thread alone reads the display's end for what is still under way.
    panel.StopReading();
    end.WaitFor("line 0 0 319 239 #ffffff\r\n", std::chrono::seconds(20));
    const std::string text = end.received;
    // Half the brightness halves the ring's colour; the typed command goes out as it is.
    EXPECT_NE(text.find(" #7f7f00 "), std::string::npos) << text;
    EXPECT_NE(text.find("line 0 0 319 239 #ffffff\r\n"), std::string::npos) << text;
    // The greeting came first of the display thread's own texts.
    EXPECT_NE(text.find("logo 98 32 2\r\n"), std::string::npos) << text;
}

namespace
{
// Runs until the test has seen what it waits for (or a bound of frames), and notes the facts
// the front panel is fed from while it runs.
class LinesApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        LcdOverviewFacts facts;
        if (ReadFrontPanelFacts(facts))
        {
            std::lock_guard guard(lock);
            machine = facts.machineName;
        }
        if (done.load()) quit();
    }
    std::atomic<bool> done{false};
    std::mutex lock;
    std::string machine;
};
}  // namespace

TEST(FrontPanelStartup, TheFirstModelShowsThisMachineAndItsProjectOnItsTwoLines)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::ScopedAppFolders folders;
    vxtest::PtyPair pair(folders.Folder() / "panel", folders.Folder() / "display");
    ASSERT_TRUE(pair.Start());
    vxtest::WriteFile(folders.ConfigDir() / "preferences.json",
                      "{\"FrontPanelDevice\": \"" + pair.ProgramSide().string() + "\"}");
    vxtest::DisplayEnd end;
    ASSERT_TRUE(end.Open(pair.DeviceSide()));

    LinesApp app;
    std::atomic<bool> reading{true};
    std::string received;
    std::mutex lock;
    std::thread reader([&] {
        // The first model is sent one message for every byte it sends.
        while (reading.load())
        {
            end.Send("?");
            end.Pump(20);
            std::lock_guard guard(lock);
            received = end.received;
            if (received.find("\n2Untitled", 0) != std::string::npos) app.done = true;
        }
    });
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "3000"};
    vxapp::ReadAppLayerOptions(settings);
    const int exitCode = app.run(settings);
    reading = false;
    reader.join();
    EXPECT_EQ(exitCode, 0);
    std::string machine;
    {
        std::lock_guard guard(app.lock);
        machine = app.machine;
    }
    ASSERT_FALSE(machine.empty());
    const std::string fitted = machine.size() <= 16 ? machine : machine.substr(0, 13) + "...";
    EXPECT_NE(received.find("\n1" + fitted + std::string(1, '\0')), std::string::npos) << received;
    EXPECT_NE(received.find("\n2Untitled" + std::string(1, '\0')), std::string::npos) << received;
}

namespace
{
// Asks the project manager to exit, as the main menu's "Exit" does, once the program runs.
class ExitingApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++frames == 2)
            if (ProjectManager* pm = GetProjectManager()) pm->RequestExit();
        attachedAtQuit = GetFrontPanelLcd().Display() != nullptr;
    }
    int frames = 0;
    bool attachedAtQuit = false;
};
}  // namespace

TEST(FrontPanelStartup, AnExitRequestEndsTheProgramWithThePanelClosed)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    PanelOnPty panel;
    ASSERT_TRUE(panel.Start());

    int exitCode = -1;
    int frames = 0;
    bool quitRequested = false, attachedAtQuit = false;
    {
        ExitingApp app;
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "600", "-ostrelv2"};
        vxapp::ReadAppLayerOptions(settings);
        exitCode = app.run(settings);
        frames = app.frames;
        quitRequested = app.QuitRequested();
        attachedAtQuit = app.attachedAtQuit;
    }
    panel.StopReading();
    EXPECT_EQ(exitCode, 0);
    // The exit request, not the frame bound, ended the run: the quit request was raised, and
    // the panel, open until then, is closed with the program.
    EXPECT_TRUE(quitRequested);
    EXPECT_LT(frames, 600);
    EXPECT_TRUE(attachedAtQuit);
    EXPECT_EQ(GetFrontPanelDisplay(), nullptr);
    EXPECT_EQ(GetFrontPanelLcd().Display(), nullptr);
}

namespace
{
// Adds two timeline groups once the program runs, then asks for the overview page the way the
// display's thread does, until the page lists them.
class OverviewApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++frames;
        TimelineManager* manager = GetTimelineManager();
        if (!manager) return;
        if (frames == 3)
        {
            VXTimelineGroup* first = manager->CreateGroup();
            VXTimelineGroup* second = manager->CreateGroup();
            if (!first || !second || first->Timelines.Empty() || second->Timelines.Empty()) return;
            first->Timelines.Items()[0]->Name.SetText("Intro");
            VXTimeline* longName = first->CreateTimelineInGroup("Intro and the long walk");
            second->Timelines.Items()[0]->Name.SetText("Finale");
            if (longName) longName->Stop(true, true);
            built = true;
        }
        if (!built) return;
        std::string text;
        if (WriteLcdOverviewPage(text) && text.find("Finale") != std::string::npos)
        {
            page = text;
            quit();
        }
    }
    int frames = 0;
    bool built = false;
    std::string page;
};
}  // namespace

// The overview page as the display's thread writes it in the running program: the facts the
// main thread copied between frames, with the timelines listed from the last group's last
// timeline to the first group's first, long names shortened, this machine the Primary of no
// cluster and no project open.
TEST(FrontPanelStartup, TheOverviewPageListsTheTimelinesOfTheRunningProgram)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    PanelOnPty panel;
    ASSERT_TRUE(panel.Start());

    OverviewApp app;
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "3000", "-ostrelv2"};
    vxapp::ReadAppLayerOptions(settings);
    EXPECT_EQ(app.run(settings), 0);
    panel.StopReading();
    ASSERT_TRUE(app.built);
    ASSERT_FALSE(app.page.empty()) << "no overview page listed the new timelines";

    rapidjson::Document page;
    ASSERT_FALSE(page.Parse(app.page.c_str()).HasParseError()) << app.page;
    ASSERT_TRUE(page.IsObject()) << app.page;
    EXPECT_STREQ(page["Source"].GetString(), "Overview");
    const rapidjson::Value& data = page["Data"];
    EXPECT_STREQ(data["Project"].GetString(), "Untitled");
    EXPECT_TRUE(data["Primary"].GetBool());
    const rapidjson::Value& timelines = data["Timelines"];
    ASSERT_TRUE(timelines.IsArray());
    ASSERT_GE(timelines.Size(), 3u) << app.page;
    const struct
    {
        const char* name;
        int playback;
    } firstRows[] = {
        {"Finale", 2},
        {"Intro and the lo...", 0},
        {"Intro", 2},
    };
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(firstRows[i].name);
        const rapidjson::Value& row = timelines[i];
        EXPECT_STREQ(row["Name"].GetString(), firstRows[i].name);
        EXPECT_EQ(row["Playback"].GetInt(), firstRows[i].playback);
        EXPECT_FALSE(row["Synced"].GetBool());
        EXPECT_STREQ(row["Timestamp"].GetString(), "00:00:00");
    }
}
