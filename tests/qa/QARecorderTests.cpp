// The recorder in the running program: input put in through the headless back end's input
// queue (the replay's injector) reaches the main window as a user's would, and the recorder
// writes it into an .aqa file, with the keypad marker's export and the stop by Escape; the
// recorder's cluster command on an Editor; the preferences' name as the recordings' author.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/Preferences.h"
#include "platform_app/AppWindow.h"
#include "platform_app/InputInjector.h"
#include "platform_app/KeyCodes.h"
#include "platform_app/WindowImagePng.h"
#include "app/qa/AqaFormat.h"
#include "app/qa/QARecorder.h"
#include "cluster/MachineList.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"
#include "panels/TopStatusBar.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The line without its time field.
std::string Untimed(const std::string& line) { return line.substr(line.find('|') + 1); }

vxapp::InputRecord Button(uint32_t flags)
{
    vxapp::InputRecord r;
    r.type = vxapp::InputRecord_Mouse;
    r.flags = flags;
    return r;
}

vxapp::InputRecord Key(uint16_t vk, int keyCode, bool up)
{
    vxapp::InputRecord r;
    r.type = vxapp::InputRecord_Keyboard;
    r.virtualKey = vk;
    r.keyCode = keyCode;
    r.flags = up ? static_cast<int>(vxapp::InputKey_Up) : 0;
    return r;
}

// Starts a recording in its third update, then puts in a user's input one step per update
// through the program's own injector, ending with Escape; notes what the window and the
// interface saw.
class RecordingApp : public Vorexa4App
{
public:
    fs::path aqa, exports;
    bool started = false, stoppedByEscape = false, lockDuring = false, lockAfter = true;
    std::string injectorName;
    float imguiX = -1, imguiY = -1;
    int mouseDownsSeen = 0;

    void update() override
    {
        Vorexa4App::update();
        ++updates;
        vxapp::AppWindow* window = getWindow();
        QARecorder* recorder = GetQARecorder();
        vxapp::InputInjector* injector = vxapp::GetInputInjector();
        if (!window || !recorder || !injector) return;
        const int wx = window->GetPosX(), wy = window->GetPosY();
        const vxapp::DesktopRect desktop = injector->GetVirtualDesktop();
        auto moveTo = [&](int x, int y) { injector->Send(vxapp::MakeAbsoluteMouseMove(wx + x, wy + y, desktop)); };
        switch (updates)
        {
        case 2:
            injectorName = injector->GetName();
            seen = window->GetSignalMouse().connect([this](const vxapp::MouseEvent& e) {
                if (e.kind == vxapp::MouseEvent_Down) ++mouseDownsSeen;
            });
            break;
        case 3:
            LockCursorToApp() = false;
            recorder->name = "Create a box";
            recorder->category = "Core";
            recorder->description = "Adds\none box";
            recorder->projectPath = aqa.parent_path() / "show.vx";
            started = recorder->StartRecording(aqa, exports);
            lockDuring = LockCursorToApp();
            break;
        case 4:
            moveTo(200, 150);
            injector->Send(Button(vxapp::InputMouse_LeftDown));
            break;
        case 5: injector->Send(Button(vxapp::InputMouse_LeftUp)); break;
        case 6:
            imguiX = ImGui::GetIO().MousePos.x;
            imguiY = ImGui::GetIO().MousePos.y;
            moveTo(300, 220);
            injector->Send(Button(vxapp::InputMouse_MiddleDown));
            break;
        case 7:
            injector->Send(Button(vxapp::InputMouse_MiddleUp));
            injector->Send(Button(vxapp::InputMouse_RightDown));
            break;
        case 8:
        {
            injector->Send(Button(vxapp::InputMouse_RightUp));
            vxapp::InputRecord wheel = Button(vxapp::InputMouse_Wheel);
            wheel.mouseData = -vxapp::kInputWheelDelta;  // one notch towards the user
            injector->Send(wheel);
            break;
        }
        case 9: injector->Send(Key(65, 0, false)); break;  // "a" by its virtual key alone
        case 10: injector->Send(Key(65, 0, true)); break;
        case 11: injector->Send(Key(98, KeyCode_Keypad0 + 2, false)); break;
        case 12: injector->Send(Key(98, KeyCode_Keypad0 + 2, true)); break;
        case 13:
            // A quick tap: press and release reach the window in one poll, before any
            // shortcut handling could stop the recording (the interface sees no press).
            injector->Send(Key(27, KeyCode_Escape, false));
            injector->Send(Key(27, KeyCode_Escape, true));
            break;
        case 14: injector->Send(Key(27, KeyCode_Escape, false)); break;
        case 15: injector->Send(Key(27, KeyCode_Escape, true)); break;
        case 17:
            stoppedByEscape = started && !recorder->recording;
            lockAfter = LockCursorToApp();
            break;
        default: break;
        }
    }

private:
    int updates = 0;
    ScopedConnection seen;
};
}  // namespace

TEST(QARecorder, RecordsInjectedInputIntoAnAqaFileAndStopsOnEscape)
{
    vxtest::ScopedAppFolders folders;
    RecordingApp app;
    app.aqa = folders.Folder() / "show" / "QA" / "case.aqa";
    app.exports = folders.Folder() / "show" / "QA" / "case";
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("QaTest"), 22), 0);

    EXPECT_EQ(app.injectorName, "headless input queue");
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(app.lockDuring) << "recording locks the cursor to the window";
    EXPECT_TRUE(app.stoppedByEscape);
    EXPECT_FALSE(app.lockAfter) << "the stop restores the cursor lock";
    // The injected input reached the main window and its interface.
    EXPECT_EQ(app.mouseDownsSeen, 3);
    EXPECT_FLOAT_EQ(app.imguiX, 200.0f);
    EXPECT_FLOAT_EQ(app.imguiY, 150.0f);
    // The keypad 2 marker ran the first DMX export of the recording.
    EXPECT_TRUE(fs::is_directory(app.exports / "DMX0"));

    const std::string text = ReadAll(app.aqa);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "#Create a box");
    EXPECT_EQ(lines[1], "#Author Author");
    EXPECT_EQ(lines[2], "#Core");
    EXPECT_EQ(lines[3], "#Adds one box");
    EXPECT_EQ(lines[4], "#" + (app.aqa.parent_path() / "show.vx").string());
    EXPECT_EQ(lines[5].rfind("#Time: ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("#Time: ", 0), 0u);

    std::vector<std::string> events, pointer;
    float last = 0.0f;
    for (size_t i = 6; i + 1 < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        // Fixed point with exactly five decimals, never going back.
        const std::string time = line.substr(0, bar);
        ASSERT_EQ(time.size() - time.find('.'), 6u) << line;
        const float t = std::stof(time);
        EXPECT_GE(t, last) << line;
        last = t;
        (Untimed(line).rfind("3|", 0) == 0 ? pointer : events).push_back(Untimed(line));
    }
    const std::vector<std::string> expected = {
        "0|200|150|0", "1|200|150|0", "0|300|220|2", "1|300|220|2", "0|300|220|1", "1|300|220|1",
        "2|300|220|-1.00000", "4|97", "5|97", "4|258", "5|258",
    };
    // Escape is never written: neither its presses nor its releases, also the tap's release
    // that came while recording.
    EXPECT_EQ(std::find(events.begin(), events.end(), "4|27"), events.end()) << text;
    EXPECT_EQ(std::find(events.begin(), events.end(), "5|27"), events.end()) << text;
    EXPECT_EQ(events, expected) << text;
    // One pointer line per drawn frame while recording, at the pointer of that frame.
    EXPECT_GE(pointer.size(), 10u);
    EXPECT_NE(std::find(pointer.begin(), pointer.end(), "3|200|150"), pointer.end()) << text;
    EXPECT_EQ(pointer.back(), "3|300|220");

    // The runner's reader takes the file as written.
    const AqaRecording read = ParseAqaText(text);
    ASSERT_TRUE(read.name && read.author && read.category && read.description);
    EXPECT_EQ(*read.name, "Create a box");
    EXPECT_GE(read.events.size(), events.size() + pointer.size());
    EXPECT_EQ(read.skippedLines, 0);
}

namespace
{
// Hands the recorder's cluster command a list of payloads, one per update from the third on.
class CommandApp : public Vorexa4App
{
public:
    std::vector<std::string> payloads;
    std::vector<bool> results;
    std::vector<bool> recordingAfter;
    std::string author;
    // The commands come from a Primary to this machine, an Editor; false: this machine is the
    // Primary, which is sent them by nobody.
    bool asEditor = true;
    // The project an earlier create-test-case window on this machine was opened for.
    fs::path earlierProject;

    void update() override
    {
        Vorexa4App::update();
        ++updates;
        QARecorder* recorder = GetQARecorder();
        if (!recorder) return;
        if (updates == 2) author = recorder->author;
        if (updates == 2 && !earlierProject.empty()) recorder->projectPath = earlierProject;
        if (updates == 2) GetMachineList().SetLocalRole(asEditor ? MachineRole_Editor : MachineRole_Primary);
        const int index = updates - 3;
        if (index < 0 || index >= static_cast<int>(payloads.size())) return;
        results.push_back(HandleQaRecorderCommand(payloads[static_cast<size_t>(index)]));
        recordingAfter.push_back(recorder->recording);
    }

private:
    int updates = 0;
};
}  // namespace

TEST(QARecorder, RecorderCommandStartsExportsAndStopsOnAnEditor)
{
    vxtest::ScopedAppFolders folders;
    const fs::path projects = folders.Folder() / "projects";
    fs::create_directories(projects / "Show");
    // The stored contact name becomes the recordings' author at start-up.
    SetPreferenceString("FirstName", "Ann");
    SetPreferenceString("LastName", "Lee");
    SetPreferenceString("VornetProjectsPath", projects.string());
    CommandApp app;
    app.earlierProject = folders.Folder() / "Other" / "Other.vx";
    app.payloads = {
        "not json",
        "{\"Args\": 1}",
        // Without "QAStem" only the header changes.
        "{\"Command\": 0,\"Args\": -1,\"Name\": \"Header only\"}",
        // Names from a peer are single file names, never paths.
        "{\"Command\": 0,\"Args\": -1,\"ProjectStem\": \"Show\",\"QAStem\": \"../../evil\"}",
        "{\"Command\": 0,\"Args\": -1,\"ProjectStem\": \"..\",\"QAStem\": \"Ref-1\"}",
        "{\"Command\": 0,\"Args\": -1,\"ProjectStem\": \"Nowhere\",\"QAStem\": \"Ref-1\"}",
        "{\"Command\": 0,\"Args\": -1,\"Name\": \"Along\",\"ProjectStem\": \"Show\",\"QAStem\": \"Ref-1\"}",
        "{\"Command\": 2,\"Args\": 257}",
        // A second start while recording changes nothing of the running one.
        "{\"Command\": 0,\"Args\": -1,\"Name\": \"Overwritten\",\"ProjectStem\": \"Show\",\"QAStem\": \"Ref-2\"}",
        "{\"Command\": 2,\"Args\": 257}",
        "{\"Command\": 2,\"Args\": 42}",
        "{\"Command\": 2}",
        "{\"Command\": 7}",
        "{\"Command\": 1,\"Args\": -1}",
        "{\"Command\": 1,\"Args\": -1}",
    };
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("QaTest"), 22), 0);
    GetMachineList().SetLocalRole(MachineRole_Primary);

    EXPECT_EQ(app.author, "Ann Lee");
    const std::vector<bool> results = {false, false, true, true, true, true, true, true, true, true, true, true, true, true, true};
    const std::vector<bool> recording = {false, false, false, false, false, false, true, true, true, true, true, true, true, false, false};
    EXPECT_EQ(app.results, results);
    EXPECT_EQ(app.recordingAfter, recording);
    EXPECT_FALSE(fs::exists(folders.Folder() / "evil.aqa"));
    EXPECT_FALSE(fs::exists(folders.Folder() / "evil"));
    const fs::path qa = projects / "Show" / "QA";
    EXPECT_TRUE(fs::is_directory(qa / "Ref-1" / "TEX0"));
    EXPECT_TRUE(fs::is_directory(qa / "Ref-1" / "TEX1"));
    EXPECT_FALSE(fs::exists(qa / "Ref-1" / "TEX2"));
    EXPECT_FALSE(fs::exists(qa / "Ref-2"));
    const std::vector<std::string> lines = Lines(ReadAll(qa / "Ref-1.aqa"));
    ASSERT_GE(lines.size(), 7u);
    // The Primary's header, with the defaults for what it left out; exports write no line.
    EXPECT_EQ(lines[0], "#Along");
    EXPECT_EQ(lines[1], "#Author Author");
    EXPECT_EQ(lines[2], "#Core");
    EXPECT_EQ(lines[3], "#Description");
    // The project line names the project this machine recorded along in, not the one an
    // earlier window here was opened for.
    EXPECT_EQ(lines[4], "#" + (projects / "Show" / "Show.vx").string());
    for (const std::string& line : lines) EXPECT_EQ(line.find("|4|257"), std::string::npos) << line;
}

// A recording whose file cannot be written says so at its stop, and never that it stopped well.
TEST(QARecorder, ARecordingThatCannotBeWrittenSaysSoAtItsStop)
{
    vxtest::ScopedAppFolders folders;
    const fs::path projects = folders.Folder() / "projects";
    fs::create_directories(projects / "Show" / "QA" / "Ref-1.aqa" / "in the way");
    SetPreferenceString("VornetProjectsPath", projects.string());
    CommandApp app;
    app.payloads = {
        "{\"Command\": 0,\"Args\": -1,\"ProjectStem\": \"Show\",\"QAStem\": \"Ref-1\"}",
        "{\"Command\": 1,\"Args\": -1}",
    };
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("QaTest"), 8), 0);
    GetMachineList().SetLocalRole(MachineRole_Primary);

    EXPECT_EQ(app.recordingAfter, (std::vector<bool>{true, false}));
    std::string log;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folders.DataDir(), ec))
        if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
            log += ReadAll(entry.path());
    const std::string aqa = (projects / "Show" / "QA" / "Ref-1.aqa").string();
    EXPECT_NE(log.find("[QA] Recording stopped, but it could not be written to \"" + aqa + "\""), std::string::npos) << log;
    EXPECT_EQ(log.find("[QA] Recording stopped\n"), std::string::npos) << log;
}

// The recorder command goes from the Primary to its Editors: one that reaches the Primary (from
// a peer of its cluster) starts, exports and stops nothing there.
TEST(QARecorder, APrimaryTakesNoRecorderCommand)
{
    vxtest::ScopedAppFolders folders;
    const fs::path projects = folders.Folder() / "projects";
    fs::create_directories(projects / "Show");
    SetPreferenceString("VornetProjectsPath", projects.string());
    CommandApp app;
    app.asEditor = false;
    app.payloads = {
        "{\"Command\": 0,\"Args\": -1,\"Name\": \"Along\",\"ProjectStem\": \"Show\",\"QAStem\": \"Ref-1\"}",
        "{\"Command\": 2,\"Args\": 257}",
        "{\"Command\": 1,\"Args\": -1}",
    };
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("QaTest"), 10), 0);
    EXPECT_EQ(app.recordingAfter, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(fs::exists(projects / "Show" / "QA"));
}

namespace
{
// Refuses a recording whose export folder cannot be made, starts a reference recording, tries
// a second start, then keeps recording to the end and reads the last frame the window showed.
class ReferenceApp : public Vorexa4App
{
public:
    fs::path project, blocked;
    bool blockedStart = true, referenceStart = false, secondStart = true, secondReference = true;
    bool recordingAfterBlocked = true;
    fs::path aqa, exports;
    std::string stem, overlay;
    vxapp::WindowImage frame;

    void update() override
    {
        Vorexa4App::update();
        ++updates;
        QARecorder* recorder = GetQARecorder();
        vxapp::AppWindow* window = getWindow();
        if (!recorder || !window) return;
        if (updates == 2)
        {
            // Below a file, and the file itself: neither can hold the exports.
            blockedStart = recorder->StartRecording(blocked / "x.aqa", blocked / "x") ||
                           recorder->StartRecording(blocked.parent_path() / "y.aqa", blocked);
            recordingAfterBlocked = recorder->recording;
        }
        if (updates == 3)
        {
            recorder->projectPath = project;
            referenceStart = recorder->BeginReferenceRecording();
            aqa = recorder->AqaPath();
            exports = recorder->ExportFolder();
            stem = recorder->qaStem;
            overlay = recorder->overlayText;
        }
        if (updates == 4)
        {
            secondStart = recorder->StartRecording(project.parent_path() / "b.aqa", project.parent_path() / "b");
            secondReference = recorder->BeginReferenceRecording();
        }
        // Half a second in, the blinking frame is at its brightest.
        if (updates == 31) window->ReadShownFrame(frame);
    }

private:
    int updates = 0;
};
}  // namespace

TEST(QARecorder, AReferenceRecordingIsNamedAfterItsProjectAndShowsItsOverlay)
{
    vxtest::ScopedAppFolders folders;
    auto appOwner = std::make_unique<ReferenceApp>();
    ReferenceApp& app = *appOwner;
    app.project = folders.Folder() / "show" / "show.vx";
    fs::create_directories(app.project.parent_path());
    // A file where the export folder would go: the folder cannot be made.
    app.blocked = folders.Folder() / "file";
    std::ofstream(app.blocked) << "x";
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("QaTest"), 33), 0);

    EXPECT_FALSE(app.blockedStart);
    EXPECT_FALSE(app.recordingAfterBlocked);
    ASSERT_TRUE(app.referenceStart);
    EXPECT_FALSE(app.secondStart) << "one recording at a time";
    EXPECT_FALSE(app.secondReference);
    const std::string prefix = "Reference-" + FormatVersionDashed() + "-";
    ASSERT_EQ(app.stem.rfind(prefix, 0), 0u) << app.stem;
    EXPECT_EQ(app.stem.size(), prefix.size() + 15) << "the local time as %Y%m%d_%H%M%S";
    EXPECT_EQ(app.aqa, app.project.parent_path() / "QA" / (app.stem + ".aqa"));
    EXPECT_EQ(app.exports, app.project.parent_path() / "QA" / app.stem);
    EXPECT_TRUE(fs::is_directory(app.exports));
    EXPECT_EQ(app.overlay, "RECORDING\nESC = stop\nNP1 = export textures\nNP2 = export DMX\nNP3 = export performance");

    // The window shows the recording: a frame at its edge in the palette's second colour (white),
    // at its brightest half a second into the blink, and the text's lighter box at (100, 100).
    ASSERT_GT(app.frame.width, 200);
    const auto pixel = [&](int x, int y) { return &app.frame.rgba[(static_cast<size_t>(y) * app.frame.width + x) * 4]; };
    for (const auto& [x, y] : {std::pair{3, 300}, std::pair{app.frame.width - 4, 300}, std::pair{400, 3}})
    {
        const uint8_t* p = pixel(x, y);
        for (int c = 0; c < 3; ++c) EXPECT_GT(p[c], 200) << x << "," << y;
    }
    const uint8_t* box = pixel(102, 102);
    const uint8_t* beside = pixel(97, 102);
    EXPECT_GT(box[0] + box[1] + box[2], beside[0] + beside[1] + beside[2] + 60) << "the box behind the text";
    vxapp::WriteWindowImagePng(fs::current_path() / "QARecorderOverlay.png", app.frame);

    // The program ended while recording: what it recorded is kept once it is gone.
    EXPECT_FALSE(fs::exists(app.aqa));
    const fs::path aqa = app.aqa, project = app.project;
    appOwner.reset();
    const std::vector<std::string> lines = Lines(ReadAll(aqa));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "#Name");
    EXPECT_EQ(lines[4], "#" + project.string());
    EXPECT_EQ(lines.back().rfind("#Time: ", 0), 0u);
}
