// The test runner over a small recording: the queue, the load of the .aqa file, the set-up on a
// lone Primary, the replay's pace (on a stepped clock) and its input records, the exports the
// keypad markers run, and recordings that are damaged or name paths they must not.
#include "app/qa/QATestRunner.h"

#include "core/util/FileDialogService.h"
#include "platform_app/InputInjector.h"
#include "app/qa/QARunnerLinks.h"
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The input records as the window system would receive them. The runner's records go to the
// process-wide injector; this one keeps them for the test.
class KeptInput : public vxapp::InputInjector
{
public:
    const char* GetName() const override { return "kept"; }
    bool IsAvailable() const override { return true; }
    vxapp::DesktopRect GetVirtualDesktop() const override { return {0, 0, 1920, 1080}; }
    int Send(const vxapp::InputRecord* input, int count) override
    {
        records.insert(records.end(), input, input + count);
        return count;
    }
    std::vector<vxapp::InputRecord> records;
};

// What one record does, as a short text: "move 130,90", "flags 0x2", "wheel -120", "key 65 up".
std::string Describe(const vxapp::InputRecord& r)
{
    if (r.type == vxapp::InputRecord_Keyboard)
        return "key " + std::to_string(r.virtualKey) + ((r.flags & vxapp::InputKey_Up) ? " up" : " down");
    if (r.flags & vxapp::InputMouse_Absolute)
    {
        int x = 0, y = 0;
        vxapp::AbsoluteToDesktop(r.dx, r.dy, {0, 0, 1920, 1080}, x, y);
        return "move " + std::to_string(x) + "," + std::to_string(y);
    }
    if (r.flags & vxapp::InputMouse_Wheel) return "wheel " + std::to_string(r.mouseData);
    char text[32];
    std::snprintf(text, sizeof text, "flags 0x%x", r.flags);
    return text;
}

// A runner of its own, with the links a test gives it: the main window at (30, 40) on the
// desktop, a clock that moves when told.
struct RunnerWorld
{
    RunnerWorld()
    {
        vxapp::SetInputInjector(&input);
        QARunnerLinks& links = GetQARunnerLinks();
        links = QARunnerLinks{};
        links.mainWindowPosition = [](int& x, int& y) {
            x = 30;
            y = 40;
        };
        links.resetWorkspaceLayout = [this](bool stamp) { layoutResets.push_back(stamp); };
        links.openProject = [this](const fs::path& p, bool) { opened.push_back(p); };
        links.clock = &clock;
        SetQATestRunner(&runner);
    }
    ~RunnerWorld()
    {
        SetQATestRunner(nullptr);
        GetQARunnerLinks() = QARunnerLinks{};
        vxapp::SetInputInjector(nullptr);
    }
    // Frames until the runner plays (the set-up of a lone Primary takes two).
    void UntilPlaying()
    {
        for (int i = 0; i < 10 && !runner.playing; ++i) runner.Update();
        ASSERT_TRUE(runner.playing);
    }
    std::vector<std::string> Described(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < input.records.size(); ++i) out.push_back(Describe(input.records[i]));
        return out;
    }

    vxtest::ScopedAppFolders folders;
    KeptInput input;
    SteppedClock clock;
    QATestRunner runner;
    std::vector<bool> layoutResets;
    std::vector<fs::path> opened;
};

fs::path CopyFixture(const fs::path& folder, const char* name = "replay.aqa")
{
    fs::create_directories(folder / "QA");
    const fs::path target = folder / "QA" / name;
    fs::copy_file(fs::path(VX_TEST_DATA_DIR) / "qa" / "replay.aqa", target, fs::copy_options::overwrite_existing);
    return target;
}

// This machine an Editor linked to its Primary (listed for the fixture's life), with the
// recording queued for a project of its own and the runner's first step taken.
struct EditorWithQueuedTest
{
    struct ConnectedEditor : StandInMachineEntry
    {
        int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    };
    static bool List(ConnectedEditor& entry)
    {
        entry.SetRole(MachineRole_Editor);
        MachineEntryList().push_back(&entry);
        return true;
    }
    EditorWithQueuedTest()
    {
        std::ofstream(project) << "{}";
        world.runner.StartSingleTest(aqa, project);
        world.runner.Update();
    }
    ~EditorWithQueuedTest() { MachineEntryList().clear(); }

    ConnectedEditor local;
    bool listed = List(local);
    RunnerWorld world;
    CapturedLog log;
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    const fs::path project = world.folders.Folder() / "show.vx";
};

bool Has(const TestCaseRecord& record, const std::string& name, const std::string& value)
{
    for (const QAProperty& p : record.properties)
        if (p.name == name && p.value == value) return true;
    return false;
}
}  // namespace

TEST(QATestRunner, ReplaysARecordingAtItsPaceWithItsExports)
{
    RunnerWorld world;
    CapturedLog log;
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    world.runner.StartSingleTest(aqa, {});
    EXPECT_EQ(world.runner.testmoMode, -1);
    EXPECT_EQ(world.runner.reportPath.parent_path(), aqa.parent_path());
    EXPECT_NE(world.runner.reportPath.filename().string().find("-aqaTestResults.xml"), std::string::npos);

    // The load: header, events, and with no project the test runs in the one open.
    world.runner.Update();
    EXPECT_TRUE(log.Has("QA", "Loaded 16 events")) << log.Text();
    EXPECT_TRUE(log.Has("QA", "Empty vx file"));
    ASSERT_EQ(world.runner.records.size(), 1u);
    const TestCaseRecord& record = *world.runner.records.back();
    EXPECT_EQ(record.name, "Replay fixture");
    EXPECT_EQ(record.className, "Core");
    EXPECT_TRUE(Has(record, "author", "Ada Lovelace"));
    EXPECT_TRUE(Has(record, "description", "Two exports and a click"));
    EXPECT_TRUE(Has(record, "step", "16 commands loaded"));
    EXPECT_EQ(world.runner.state, RunnerState_Ready);
    EXPECT_TRUE(world.opened.empty());
    const fs::path output = world.runner.outputFolder;
    EXPECT_EQ(output.parent_path(), aqa.parent_path());
    EXPECT_EQ(output.filename().string().rfind("Testrun-", 0), 0u) << output;

    // A lone Primary starts at once: a fresh layout, the view and the pointer reset.
    ASSERT_NO_FATAL_FAILURE(world.UntilPlaying());
    EXPECT_EQ(world.layoutResets, std::vector<bool>{true});
    EXPECT_EQ(world.runner.overlayText, "PLAYING\nESC = stop");
    EXPECT_TRUE(Has(record, "step", "Test started"));
    EXPECT_EQ(world.Described(), std::vector<std::string>{"move 256,256"});

    // The first event goes on the first frame of playback, the next one 3 s after it.
    world.runner.Update();
    EXPECT_EQ(world.Described(1), std::vector<std::string>{"move 130,90"});
    world.clock.Advance(2999ms);
    world.runner.Update();
    EXPECT_EQ(world.input.records.size(), 2u);
    world.clock.Advance(1ms);
    world.runner.Update();
    EXPECT_EQ(world.Described(2), (std::vector<std::string>{"move 130,90", "flags 0x2"}));
    // At most one event a frame, however late the frame is.
    world.clock.Advance(10s);
    world.runner.Update();
    EXPECT_EQ(world.Described(4), (std::vector<std::string>{"flags 0x4", "move 131,91"}));
    for (int i = 0; i < 40 && !world.runner.events.empty(); ++i)
    {
        world.clock.Advance(1s);
        world.runner.Update();
    }
    ASSERT_TRUE(world.runner.events.empty());
    // The wheel's half notch sends nothing of a notch; the keypad's markers and Escape are
    // never injected; the right button goes down and up where it was recorded.
    const std::vector<std::string> rest = {"move 131,91", "wheel 0",    "move 131,91", "wheel -120",
                                           "key 65 down", "key 65 up",  "move 40,60",  "flags 0x8",
                                           "flags 0x10",  "move 40,60"};
    EXPECT_EQ(world.Described(6), rest);
    EXPECT_EQ(world.runner.textureExports, 2);
    EXPECT_EQ(world.runner.dmxExports, 1);
    EXPECT_EQ(world.runner.performanceExports, 0);
    for (const char* folder : {"TEX0", "TEX1", "DMX0"}) EXPECT_TRUE(fs::is_directory(output / folder)) << folder;
    EXPECT_FALSE(fs::exists(output / "TEX2"));
    EXPECT_TRUE(world.runner.clickMarkerActive);
    EXPECT_EQ(world.runner.clickX, 10);
    EXPECT_EQ(world.runner.clickY, 20);

    // The end: the comparisons run (the recording has no reference folder here) and the test
    // leaves the queue.
    world.runner.Update();
    EXPECT_FALSE(world.runner.playing);
    EXPECT_TRUE(world.runner.overlayText.empty());
    EXPECT_TRUE(world.runner.queue.empty());
    ASSERT_FALSE(record.failures.empty());
    EXPECT_EQ(record.failures.front().message, "Root folder missing");
    EXPECT_TRUE(Has(record, "step[passed]", "DMX equal"));
    // Nothing more happens with an empty queue.
    const size_t sent = world.input.records.size();
    world.runner.Update();
    EXPECT_EQ(world.input.records.size(), sent);
}

// The recorder writes times to the hundred-thousandth of a second: whatever the first event's
// time, it goes on the first frame of playback, and the next one its recorded interval later.
TEST(QATestRunner, TheFirstEventGoesOnTheFirstFrameWhateverItsTime)
{
    struct Case
    {
        const char* first;
        const char* second;
        std::chrono::milliseconds interval;  // when the second is due after the first
    };
    const std::vector<Case> cases = {
        {"3.00000", "3.20000", 200ms},
        {"1.23456", "1.43456", 201ms},  // the clock reads 1.234 once the first is replayed
        {"0.00050", "0.50000", 500ms},
        {"0.01234", "0.01234", 1ms},  // due once the clock has read past 0.012
    };
    for (const Case& c : cases)
    {
        RunnerWorld world;
        const fs::path aqa = world.folders.Folder() / "QA" / "times.aqa";
        fs::create_directories(aqa.parent_path());
        std::ofstream(aqa, std::ios::binary) << "#n\n#a\n#c\n#d\n" << c.first << "|3|100|50\n" << c.second << "|3|101|51\n";
        world.runner.StartSingleTest(aqa, {});
        ASSERT_NO_FATAL_FAILURE(world.UntilPlaying()) << c.first;
        const size_t before = world.input.records.size();
        world.runner.Update();
        EXPECT_EQ(world.Described(before), std::vector<std::string>{"move 130,90"}) << c.first;
        if (c.interval > 0ms)
        {
            world.clock.Advance(c.interval - 1ms);
            world.runner.Update();
            EXPECT_EQ(world.input.records.size(), before + 1) << c.first << " then " << c.second;
            world.clock.Advance(1ms);
        }
        world.runner.Update();
        EXPECT_EQ(world.Described(before + 1), std::vector<std::string>{"move 131,91"}) << c.first << " then " << c.second;
    }
}

TEST(QATestRunner, EscapeEndsAReplayWithoutAReport)
{
    RunnerWorld world;
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    world.runner.StartSingleTest(aqa, {});
    ASSERT_NO_FATAL_FAILURE(world.UntilPlaying());
    world.runner.Update();
    world.runner.StopPlayback();
    EXPECT_FALSE(world.runner.playing);
    EXPECT_TRUE(world.runner.queue.empty());
    EXPECT_TRUE(world.runner.events.empty());
    EXPECT_EQ(world.layoutResets, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fs::exists(world.runner.reportPath));
    // Escape while nothing plays changes nothing.
    world.runner.StopPlayback();
    EXPECT_EQ(world.layoutResets.size(), 2u);
}

TEST(QATestRunner, DamagedRecordingsEndWithALogLineAndNeverHang)
{
    struct Case
    {
        const char* what;
        std::string text;
        int events;        // loaded
        bool failed;       // the record holds a failure before any comparison
    };
    const std::vector<Case> cases = {
        {"cut in the middle of a line", "#n\n#a\n#c\n#d\n#p\n#Time: x\n0.5|3|1|2\n1.0|0|4", 2, false},
        {"header only", "#n\n#a\n#c\n#d\n#p\n#Time: x\n", 0, true},
        {"empty file", "", 0, true},
        {"binary noise", std::string("\x00\xff|\x01\n\x7f|||\n", 10), 2, false},
        {"times no replay could wait for", "#n\n1e30|3|1|1\nnan|3|1|1\n-4|3|1|1\n1.5|4|97\n", 1, false},
        {"coordinates off every screen", "#n\n0|3|1e300|-1e300\n", 1, false},
    };
    for (const Case& c : cases)
    {
        RunnerWorld world;
        CapturedLog log;
        const fs::path aqa = world.folders.Folder() / "QA" / "damaged.aqa";
        fs::create_directories(aqa.parent_path());
        std::ofstream(aqa, std::ios::binary) << c.text;
        world.runner.StartSingleTest(aqa, {});
        world.runner.Update();
        EXPECT_TRUE(log.Has("QA", "Loaded " + std::to_string(c.events) + " events")) << c.what << "\n" << log.Text();
        ASSERT_EQ(world.runner.records.size(), 1u) << c.what;
        if (c.failed)
        {
            // Taken off the queue at once, with the reason in its record.
            EXPECT_TRUE(world.runner.queue.empty()) << c.what;
            ASSERT_FALSE(world.runner.records.back()->failures.empty()) << c.what;
            EXPECT_EQ(world.runner.records.back()->failures.front().message, "No events") << c.what;
            world.runner.Update();
            EXPECT_EQ(world.runner.records.size(), 1u) << c.what;
            continue;
        }
        // The rest is replayed to its end in a bounded number of frames.
        for (int i = 0; i < 200 && !world.runner.queue.empty(); ++i)
        {
            world.clock.Advance(500ms);
            world.runner.Update();
        }
        EXPECT_TRUE(world.runner.queue.empty()) << c.what;
        EXPECT_FALSE(world.runner.playing) << c.what;
    }
}

TEST(QATestRunner, TestsThatCannotStartLeaveTheQueue)
{
    RunnerWorld world;
    CapturedLog log;
    world.runner.EnqueueTest({}, {});
    world.runner.EnqueueTest(world.folders.Folder() / "missing.aqa", {});
    world.runner.Update();
    EXPECT_TRUE(log.Has("QA", "Empty aqa file"));
    EXPECT_EQ(world.runner.queue.size(), 1u);
    world.runner.Update();
    EXPECT_TRUE(log.Has("QA", "missing.aqa\" does not exist")) << log.Text();
    EXPECT_TRUE(world.runner.queue.empty());
    EXPECT_TRUE(world.runner.records.empty());
}

TEST(QATestRunner, AProjectIsOpenedAndTheConnectionCheckWaits)
{
    RunnerWorld world;
    CapturedLog log;
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    const fs::path project = world.folders.Folder() / "show.vx";
    std::ofstream(project) << "{}";
    world.runner.StartSingleTest(aqa, project);
    world.runner.Update();
    EXPECT_EQ(world.runner.state, RunnerState_OpeningProject);
    EXPECT_EQ(world.opened, std::vector<fs::path>{project});
    // Nothing moves until the project manager says the project has loaded.
    for (int i = 0; i < 3; ++i) world.runner.Update();
    EXPECT_EQ(world.runner.state, RunnerState_OpeningProject);
    world.runner.state = RunnerState_ProjectLoaded;
    world.runner.Update();
    EXPECT_EQ(world.runner.state, RunnerState_CheckingConnections);
    // The first check comes 2.5 s after the load.
    world.clock.Advance(2500ms);
    world.runner.Update();
    EXPECT_EQ(world.runner.state, RunnerState_CheckingConnections);
    world.clock.Advance(1ms);
    world.runner.Update();
    EXPECT_EQ(world.runner.state, RunnerState_Ready);
    EXPECT_TRUE(log.Has("QA", "Everything set up ..."));
    ASSERT_NO_FATAL_FAILURE(world.UntilPlaying());
}

// A busy message that never goes (a busy count left raised) fails the test waiting to play at
// the wait's bound of 5 s, and the queue goes on; one that goes in time only delays the start.
TEST(QATestRunner, ABusyMessageThatNeverGoesFailsTheWaitingTestAndTheQueueGoesOn)
{
    RunnerWorld world;
    CapturedLog log;
    bool busy = true;
    GetQARunnerLinks().interfaceBusy = [&busy] { return busy; };
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    world.runner.StartSingleTest(aqa, {});
    world.runner.StartSingleTest(aqa, {});
    const auto untilWaiting = [&] {
        for (int i = 0; i < 10 && world.runner.state != RunnerState_StartPlayback; ++i) world.runner.Update();
        ASSERT_EQ(world.runner.state, RunnerState_StartPlayback);
        world.runner.Update();  // the first frame of the wait
    };
    ASSERT_NO_FATAL_FAILURE(untilWaiting());
    world.clock.Advance(5000ms);
    world.runner.Update();
    EXPECT_FALSE(world.runner.playing);
    EXPECT_EQ(world.runner.queue.size(), 2u);
    EXPECT_TRUE(world.runner.records.back()->failures.empty());

    world.clock.Advance(1ms);
    world.runner.Update();
    const std::string line = "The busy message did not go within 5 s: the replay did not start";
    EXPECT_TRUE(log.Has("QA", line)) << log.Text();
    ASSERT_EQ(world.runner.records.size(), 1u);
    const TestCaseRecord& failed = *world.runner.records.front();
    ASSERT_EQ(failed.failures.size(), 1u);
    EXPECT_EQ(failed.failures[0].message, "Busy message never went");
    EXPECT_EQ(failed.failures[0].text, line);
    EXPECT_TRUE(Has(failed, "step[failure]", line));
    EXPECT_FALSE(Has(failed, "step", "Test started"));
    EXPECT_FALSE(world.runner.playing);
    EXPECT_TRUE(world.input.records.empty()) << "nothing of the failed test was replayed";
    EXPECT_EQ(world.runner.queue.size(), 1u);

    // The next test's busy message goes within the bound: it starts once it has gone.
    ASSERT_NO_FATAL_FAILURE(untilWaiting());
    EXPECT_EQ(world.runner.records.size(), 2u);
    world.clock.Advance(4000ms);
    world.runner.Update();
    EXPECT_FALSE(world.runner.playing);
    busy = false;
    world.runner.Update();
    EXPECT_TRUE(world.runner.playing);
    EXPECT_TRUE(log.Has("QA", "Go time ..."));
    for (int i = 0; i < 40 && !world.runner.queue.empty(); ++i)
    {
        world.clock.Advance(1s);
        world.runner.Update();
    }
    ASSERT_TRUE(world.runner.queue.empty());
    EXPECT_EQ(world.runner.records.back()->failures.front().message, "Root folder missing");
    // The report holds both, the failed one with its reason.
    std::ifstream in(world.runner.reportPath);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("message=\"Busy message never went\""), std::string::npos) << report;
    EXPECT_NE(report.find("Root folder missing"), std::string::npos) << report;
}

TEST(QATestRunner, FileChoicesFindTheirPartner)
{
    RunnerWorld world;
    const fs::path folder = world.folders.Folder() / "show";
    fs::create_directories(folder / "b.vx");  // a folder: never chosen
    std::ofstream(folder / "a.vx") << "{}";
    std::ofstream(folder / "one.aqa") << "#";
    world.runner.OnMacroFileChosen({folder / "one.txt"});
    EXPECT_TRUE(world.runner.chosenMacroPath.empty());
    world.runner.OnMacroFileChosen({folder / "one.aqa"});
    EXPECT_EQ(world.runner.chosenMacroPath, (folder / "one.aqa").string());
    EXPECT_EQ(world.runner.chosenProjectPath, (folder / "a.vx").string());
    world.runner.chosenMacroPath.clear();
    world.runner.OnProjectFileChosen({folder / "a.vx"});
    EXPECT_EQ(world.runner.chosenMacroPath, (folder / "one.aqa").string());
    world.runner.OnTestRunFileChosen({});
    world.runner.OnTestRunFileChosen({folder / "run.json"});
    EXPECT_EQ(world.runner.chosenTestRunPath, (folder / "run.json").string());
    // The file dialogs' answers reach the handlers.
    world.runner.chosenMacroPath.clear();
    world.runner.chosenProjectPath.clear();
    world.runner.projectFileRequester->Emit({folder / "a.vx"});
    EXPECT_EQ(world.runner.chosenProjectPath, (folder / "a.vx").string());
    EXPECT_EQ(world.runner.chosenMacroPath, (folder / "one.aqa").string());
    world.runner.testRunFileRequester->Emit({folder / "other.json"});
    EXPECT_EQ(world.runner.chosenTestRunPath, (folder / "other.json").string());
    world.runner.macroFileRequester->Emit({folder / "two.aqa"});
    EXPECT_EQ(world.runner.chosenMacroPath, (folder / "two.aqa").string());
}

TEST(QATestRunner, APrimarysOpenRequestNamesOnlyPlainFiles)
{
    RunnerWorld world;
    CapturedLog log;
    const fs::path project = world.folders.Folder() / "show" / "show.vx";
    const fs::path aqa = CopyFixture(project.parent_path());
    std::ofstream(project) << "{}";
    for (const char* name : {"../replay.aqa", "..", "", "a/b.aqa", "/etc/passwd"})
    {
        EXPECT_FALSE(StartQaTestFromPrimary(project, name, "Testrun-x")) << name;
        EXPECT_TRUE(world.runner.queue.empty()) << name;
    }
    EXPECT_FALSE(StartQaTestFromPrimary(project, "replay.aqa", "../../outside"));
    EXPECT_TRUE(log.Has("QA", "no plain file names"));
    ASSERT_TRUE(StartQaTestFromPrimary(project, "replay.aqa", "Testrun-1-2-3"));
    EXPECT_EQ(world.runner.macroPath, aqa);
    EXPECT_EQ(world.runner.outputFolder, project.parent_path() / "QA" / "Testrun-1-2-3");
    EXPECT_EQ(world.runner.events.size(), 16u);
    // A second request while the runner is busy is not taken.
    EXPECT_FALSE(StartQaTestFromPrimary(project, "replay.aqa", "Testrun-2"));
}

// A Primary's start of a recording without events leaves one record, with the reason, and the
// entry leaves the queue: the report counts the test once.
TEST(QATestRunner, APrimarysStartOfARecordingWithoutEventsLeavesOneRecord)
{
    RunnerWorld world;
    CapturedLog log;
    const fs::path project = world.folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path() / "QA");
    std::ofstream(project) << "{}";
    std::ofstream(project.parent_path() / "QA" / "empty.aqa") << "#n\n#a\n#c\n#d\n#p\n#Time: x\n";

    StartQaTestFromPrimary(project, "empty.aqa", "");
    for (int frame = 0; frame < 3; ++frame) world.runner.Update();
    EXPECT_TRUE(world.runner.queue.empty());
    ASSERT_EQ(world.runner.records.size(), 1u) << log.Text();
    ASSERT_FALSE(world.runner.records.front()->failures.empty());
    EXPECT_EQ(world.runner.records.front()->failures.front().message, "No events");
}

// A Primary's start naming a test file this machine does not have starts nothing and leaves the
// last run as it was: its records, the report's place and the choice to submit the results.
TEST(QATestRunner, APrimarysStartOfAMissingTestKeepsTheLastRun)
{
    RunnerWorld world;
    CapturedLog log;
    const fs::path project = world.folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path() / "QA");
    std::ofstream(project) << "{}";
    world.runner.records.push_back(std::make_unique<TestCaseRecord>());
    world.runner.reportPath = world.folders.Folder() / "last" / "report.xml";
    world.runner.testmoMode = 1;
    world.runner.totalTime = 12.5f;

    EXPECT_FALSE(StartQaTestFromPrimary(project, "gone.aqa", ""));
    EXPECT_TRUE(log.Has("QA", "does not exist")) << log.Text();
    EXPECT_TRUE(world.runner.queue.empty());
    EXPECT_EQ(world.runner.records.size(), 1u);
    EXPECT_EQ(world.runner.reportPath, world.folders.Folder() / "last" / "report.xml");
    EXPECT_EQ(world.runner.testmoMode, 1);
    EXPECT_EQ(world.runner.totalTime, 12.5f);
}

TEST(QATestRunner, ATestRunQueuesOnlyEntriesWhoseFilesExist)
{
    RunnerWorld world;
    const fs::path aqa = CopyFixture(world.folders.Folder().Path());
    const fs::path project = world.folders.Folder() / "show.vx";
    std::ofstream(project) << "{}";
    const fs::path run = world.folders.Folder() / "runs" / "run.json";
    fs::create_directories(run.parent_path());
    const std::string p = project.string(), a = aqa.string(), gone = (world.folders.Folder() / "gone.aqa").string();
    std::ofstream(run) << "{\"Date\": \"x\",\"Entries\": [{\"project\": \"" << p << "\",\"aqa\": \"" << a
                       << "\"}, {\"project\": \"" << p << "\",\"aqa\": \"" << gone << "\"}, {\"project\": 3,\"aqa\": \""
                       << a << "\"}, {\"project\": \"" << p << "\",\"aqa\": \"" << a << "\"}]}";
    world.runner.testmoMode = 1;
    world.runner.StartTestRun(run);
    ASSERT_EQ(world.runner.queue.size(), 2u);
    EXPECT_EQ(world.runner.queue[0].macroPath, aqa);
    EXPECT_EQ(world.runner.queue[0].projectPath, project);
    EXPECT_EQ(world.runner.reportPath.parent_path(), run.parent_path());
    EXPECT_EQ(world.runner.testmoMode, 1);

    // A file whose every entry names a missing file, or that is no test-run file at all, starts
    // nothing and keeps the report where it was.
    const fs::path report = world.runner.reportPath;
    const fs::path bad = world.folders.Folder() / "bad.json";
    for (const std::string& text : {"{\"Entries\": [{\"project\": \"" + p + "\",\"aqa\": \"" + gone + "\"}]}",
                                   std::string("{\"Entries\": 5}"), std::string("[1, 2"), std::string()})
    {
        std::ofstream(bad, std::ios::trunc) << text;
        world.runner.StartTestRun(bad);
        EXPECT_EQ(world.runner.queue.size(), 2u) << text;
        EXPECT_EQ(world.runner.reportPath, report) << text;
    }
    world.runner.StartTestRun(world.folders.Folder() / "missing.json");
    EXPECT_EQ(world.runner.queue.size(), 2u);
}

// An Editor's Start can come while its own set-up still runs (the Primary saw the project's
// name before this machine had finished loading it): the Start is kept and taken once this
// machine is ready, never while its project is still opening.
TEST(QATestRunner, AnEditorKeepsAStartThatComesEarlyUntilItIsReady)
{
    EditorWithQueuedTest editor;
    RunnerWorld& world = editor.world;
    const CapturedLog& log = editor.log;
    ASSERT_EQ(world.runner.state, RunnerState_OpeningProject);

    EXPECT_TRUE(HandleQapCommand("{\"Command\": 3,\"Args\": -1}", nullptr));
    for (int i = 0; i < 3; ++i) world.runner.Update();
    const int32_t stillOpening = world.runner.state;
    const bool playedEarly = world.runner.playing;

    world.runner.state = RunnerState_ProjectLoaded;
    world.runner.Update();
    world.clock.Advance(2501ms);
    world.runner.Update();
    const int32_t checked = world.runner.state;
    world.runner.Update();
    const int32_t afterReady = world.runner.state;
    MachineEntryList().clear();
    EXPECT_EQ(stillOpening, RunnerState_OpeningProject);
    EXPECT_FALSE(playedEarly) << "the replay began before the project had loaded";
    EXPECT_EQ(checked, RunnerState_Ready);
    // Ready: the Start already came, so the runner goes on to play instead of waiting for it.
    EXPECT_EQ(afterReady, RunnerState_StartPlayback);
    EXPECT_FALSE(log.Has("QA", "Waiting for start command ...")) << log.Text();
}

// An Editor whose Primary never sends the Start (it abandoned the test on its side, or lost
// the link) gives up after a minute: the test fails with the reason, and the queue is free for
// the Primary's next QA open request, which a runner with a test queued refuses.
TEST(QATestRunner, AnEditorWithoutAStartGivesUpAfterAMinuteAndTakesTheNextTest)
{
    EditorWithQueuedTest editor;
    RunnerWorld& world = editor.world;
    const CapturedLog& log = editor.log;
    world.runner.state = RunnerState_ProjectLoaded;
    world.runner.Update();
    world.clock.Advance(2501ms);
    world.runner.Update();
    world.runner.Update();
    const int32_t waiting = world.runner.state;
    world.clock.Advance(59s);
    world.runner.Update();
    const int32_t stillWaiting = world.runner.state;
    const bool queuedAfter59s = !world.runner.queue.empty();
    world.clock.Advance(1001ms);
    world.runner.Update();
    const bool queuedAfter60s = !world.runner.queue.empty();
    std::vector<std::string> failureTypes;
    if (!world.runner.records.empty())
        for (const QAFailure& failure : world.runner.records.back()->failures) failureTypes.push_back(failure.type);
    const bool nextTaken = StartQaTestFromPrimary(editor.project, editor.aqa.filename().string(), "");
    MachineEntryList().clear();
    EXPECT_EQ(waiting, RunnerState_WaitingForStart);
    EXPECT_EQ(stillWaiting, RunnerState_WaitingForStart);
    EXPECT_TRUE(queuedAfter59s);
    EXPECT_FALSE(queuedAfter60s) << log.Text();
    EXPECT_FALSE(world.runner.playing);
    EXPECT_EQ(failureTypes, std::vector<std::string>{"StartWait"});
    EXPECT_TRUE(log.Has("QA", "No start came from the Primary within 60 s: the replay did not start")) << log.Text();
    EXPECT_TRUE(nextTaken) << log.Text();
}

// A Secondary or a Backup takes no part in a QA test: asked to run one, it opens no project,
// sends no input and never plays, whether the test names a project or not.
TEST(QATestRunner, ASecondaryOrABackupNeverPlaysATest)
{
    struct Case
    {
        int32_t role;
        bool withProject;
        int32_t state;  // where the test stays
    };
    const Case cases[] = {
        {MachineRole_Backup, true, RunnerState_OpeningProject},
        {MachineRole_Backup, false, RunnerState_Ready},
        {MachineRole_Secondary, true, RunnerState_OpeningProject},
        {MachineRole_Secondary, false, RunnerState_Ready},
    };
    for (const Case& c : cases)
    {
        StandInMachineEntry local;
        local.SetRole(c.role);
        MachineEntryList().push_back(&local);
        {
            RunnerWorld world;
            const fs::path aqa = CopyFixture(world.folders.Folder().Path());
            const fs::path project = world.folders.Folder() / "show.vx";
            std::ofstream(project) << "{}";
            world.runner.StartSingleTest(aqa, c.withProject ? project : fs::path());
            for (int i = 0; i < 20; ++i)
            {
                world.runner.Update();
                world.clock.Advance(3s);
            }
            const std::string what = "role " + std::to_string(c.role) + (c.withProject ? " with" : " without") + " a project";
            EXPECT_EQ(world.runner.state, c.state) << what;
            EXPECT_FALSE(world.runner.playing) << what;
            EXPECT_TRUE(world.opened.empty()) << what;
            EXPECT_TRUE(world.input.records.empty()) << what;
            EXPECT_EQ(world.runner.queue.size(), 1u) << what;
        }
        MachineEntryList().clear();
    }
}
