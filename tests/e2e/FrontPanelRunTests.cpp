// The front-panel display in the built program: the preferences name one end of a socat
// pseudo-terminal pair as its device, the test holds the other end as the display. The touch
// display gets its greeting and the Overview page of the open show (its playing timeline), a
// touch switches it to the Hardware page, the next to the Logs page; the first model is sent its play state and, at the
// end of the run, its normal state. Without a device nothing is opened.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
struct PanelShow
{
    explicit PanelShow(vxtest::ProgramRun& run) : folder(run.Folder().Path() / "Show")
    {
        fs::create_directories(folder);
        vxtest::WriteFile(folder / "Show.vx", vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode(), ""));
    }
    std::string Path() const { return (folder / "Show.vx").string(); }
    fs::path folder;
};

void NamePanelDevice(vxtest::ProgramRun& run, const fs::path& device)
{
    vxtest::WriteFile(run.ConfigDir() / "preferences.json", "{\"FrontPanelDevice\": \"" + device.string() + "\"}");
}

size_t PanelLogCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(FrontPanelRun, TheTouchDisplayShowsTheShowAndSwitchesToTheHardwarePage)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::ProgramRun run;
    PanelShow show(run);
    vxtest::PtyPair pair(run.Folder().Path() / "panel", run.Folder().Path() / "display");
    ASSERT_TRUE(pair.Start());
    vxtest::DisplayEnd display;
    ASSERT_TRUE(display.Open(pair.DeviceSide()));
    NamePanelDevice(run, pair.ProgramSide());

    ASSERT_TRUE(run.Start({"-headless", "-frames", "1000000", "-ostrelv2", "-project", show.Path()}));
    ASSERT_TRUE(display.WaitFor("\r\nsetping 1\r\n", 120s)) << display.received << run.LatestLog();
    // The ring's commands queued at start-up go first; the greeting once the queue is empty.
    EXPECT_NE(display.received.find("clr\r\nlogo 98 32 2\r\ntxtfc 'Hello...' 132 170 14 #e3e8f2 #000000\r\n"),
              std::string::npos)
        << display.received;
    // The open show's timeline, playing, on the Overview page.
    ASSERT_TRUE(display.WaitFor("txtfc 'Pattern show' 20 156 12 #e3e8f2 #000000 \r\n", 120s))
        << display.received << run.LatestLog();
    ASSERT_TRUE(display.WaitFor("txtfc ' Play '160 156 12 #000000 #a6d92e\r\n", 120s)) << display.received;
    EXPECT_NE(display.received.find("txtfc 'Project: Show"), std::string::npos) << display.received;
    // The ring shows the play state.
    EXPECT_TRUE(display.WaitFor(" 25 25 6 0\r\n", 60s)) << display.received;

    // A touch in the middle of the screen: the Hardware page, its memory row filled in by
    // the page feed.
    const size_t from = display.received.size();
    display.Send("TS x:160 y:120 z:40 t=1\r\n");
    ASSERT_TRUE(display.WaitFor("txtfc 'Hardware' 20 10 22 #e3e8f2 #000000 \r\n", 60s, from))
        << display.received.substr(from);
    EXPECT_TRUE(display.WaitFor("txtfc 'RAM:'20 ", 60s, from)) << display.received.substr(from);
    // Bytes that are no report: one log line, and the display is still served.
    display.Send("\x07noise\xfe\r\n");
    EXPECT_TRUE(display.WaitFor("ping\r\n", 60s, display.received.size()));

    // The next touch: the Logs page with the program's latest log lines.
    const size_t logsFrom = display.received.size();
    display.Send("TS x:160 y:100 z:40 t=1\r\n");
    ASSERT_TRUE(display.WaitFor("txtfc 'Logs' 20 10 22 #e3e8f2 #000000 \r\nclrr 20 46 320 240\r\ntxtfc '", 60s,
                                logsFrom))
        << display.received.substr(logsFrom);

    run.Signal(SIGTERM);
    while (run.Running() && !run.Wait(100ms)) display.Pump(20);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(show.folder / "Logs");
    EXPECT_NE(log.find("LCD display initialized"), std::string::npos) << log;
    EXPECT_EQ(PanelLogCount(log, "no touch report"), 1u) << log;
}

TEST(FrontPanelRun, TheFirstModelGetsThePlayStateAndItsNormalStateAtTheEnd)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::ProgramRun run;
    PanelShow show(run);
    vxtest::PtyPair pair(run.Folder().Path() / "panel", run.Folder().Path() / "display");
    ASSERT_TRUE(pair.Start());
    vxtest::DisplayEnd display;
    ASSERT_TRUE(display.Open(pair.DeviceSide()));
    NamePanelDevice(run, pair.ProgramSide());

    ASSERT_TRUE(run.Start({"-headless", "-frames", "1000000", "-project", show.Path()}));
    // The display asks for each message with a byte of its own.
    bool playing = false;
    for (auto end = std::chrono::steady_clock::now() + 120s;
         !playing && run.Running() && std::chrono::steady_clock::now() < end;)
    {
        display.Send("?");
        display.Pump(100);
        playing = display.received.find("\n4p") != std::string::npos;
    }
    ASSERT_TRUE(playing) << display.received << run.LatestLog();
    // No page text reaches the first model.
    EXPECT_EQ(display.received.find("txtfc"), std::string::npos);

    const size_t from = display.received.size();
    run.Signal(SIGTERM);
    // Asked for generously: whatever is still queued goes out before the normal state.
    while (run.Running() && !run.Wait(50ms))
    {
        display.Send("????????");
        display.Pump(20);
    }
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_NE(display.received.find("\n3g", from), std::string::npos) << display.received.substr(from);
}

TEST(FrontPanelRun, WithoutADeviceNothingIsOpened)
{
    struct Case
    {
        std::vector<std::string> args;
        size_t failures;
    } cases[] = {
        {{"-headless", "-frames", "30"}, 0},
        // The second model asked for, but no device: one warning, nothing else.
        {{"-headless", "-frames", "30", "-ostrelv2"}, 1},
    };
    for (const Case& c : cases)
    {
        vxtest::ProgramRun run;
        ASSERT_TRUE(run.Run(c.args, 120s)) << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
        EXPECT_EQ(PanelLogCount(log, "Failed to initialize LCD display"), c.failures) << log;
        EXPECT_EQ(PanelLogCount(log, "LCD display initialized"), 0u) << log;
    }
}
