// The script node with real /bin/sh scripts in a temporary folder, the nDisplay nodes against a
// bridge that records its calls on a cluster whose roles the test sets, and the video output
// node on real video output objects.
#include "logic/LogicTestKit.h"

#include "core/util/ClusterLink.h"
#include "core/object/VMovableElement.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"
#include "graph/pins/StringPins.h"
#include "logicdata/NDisplayBridge.h"
#include "logicdata/ProcessNodes.h"
#include "stage/outputs/VideoOutput.h"
#include "support/TestFolders.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class Machine : public MachineEntry
{
public:
    explicit Machine(int32_t role) : role(role) {}
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return {}; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return name; }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    int32_t role;
    std::string name = "machine";
};

// The bridge of these tests: it records every launch and kill request.
class RecordingNDisplayBridge : public NDisplayBridge
{
public:
    bool LaunchWithArguments(const std::string& lineArgs, const std::string& consoleCommands) override
    {
        launches.push_back(lineArgs + "|" + consoleCommands);
        return launchSucceeds;
    }
    void RequestKill() override { ++kills; }
    std::vector<std::string> launches;
    int kills = 0;
    bool launchSucceeds = true;
};

class ProcessNodesTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        savedMachines = MachineEntryList();
        MachineEntryList() = {&local, &peer};
        DefaultClusterLink().sent.clear();
        DefaultClusterLink().enabled = false;
    }
    void TearDown() override
    {
        SetNDisplayBridge(nullptr);
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        MachineEntryList() = savedMachines;
        LogicNodesTest::TearDown();
    }
    static void Run(VLayerNode* node)
    {
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    static void SetText(VLayerNode* node, size_t i, const std::string& text)
    {
        static_cast<VStringInput*>(node->inputs.at(i))->value.SetSilently(text);
    }
    // A script that appends a line to a file beside it.
    fs::path Script(const std::string& name, const std::string& body)
    {
        const fs::path path = folder.Path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << body;
        return path;
    }
    static size_t Lines(const fs::path& file)
    {
        std::ifstream in(file);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    // Waits (at most five seconds) for the node's launch to end, then lets the node join it.
    static bool Settle(VRunBatFileNode* node)
    {
        for (int i = 0; i < 500 && node->launchRunning.load() != 0; ++i) std::this_thread::sleep_for(10ms);
        node->RefreshStatus();
        return !node->LaunchPending();
    }
    // The scripts run on their own: waits (at most five seconds) for what they write.
    static size_t LinesOnceThere(const fs::path& file, size_t lines)
    {
        for (int i = 0; i < 500 && Lines(file) < lines; ++i) std::this_thread::sleep_for(10ms);
        return Lines(file);
    }
    // What the scripts wrote, in sorted order: each runs by itself, so they may end in any order.
    static std::vector<std::string> SortedLines(const fs::path& file)
    {
        std::vector<std::string> lines;
        std::istringstream in(vxtest::ReadFile(file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    vxtest::TempFolder folder;
    Machine local{MachineRole_Primary};
    Machine peer{MachineRole_Secondary};
    std::vector<MachineEntry*> savedMachines;
};

TEST_F(ProcessNodesTest, ScriptRunsOnceAtATimeAtMostOncePerSecondWithBlanksInItsPath)
{
    auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    EXPECT_TRUE(node->nodeFlags & NodeFlag_PerformanceHeavy);
    const fs::path counter = folder.Path() / "show files" / "counter";
    const fs::path script = Script("show files/count up.sh", "echo x >> \"" + counter.string() + "\"\n");
    SetText(node, 0, script.string());
    Run(node);  // within its first second: nothing
    EXPECT_FALSE(node->LaunchPending());
    clock.Advance(1100ms);
    Run(node);
    EXPECT_TRUE(node->LaunchPending());
    // Every later firing before the thread is joined starts nothing, however long it has been.
    for (int i = 0; i < 4; ++i)
    {
        clock.Advance(600ms);
        for (int w = 0; w < 500 && node->launchRunning.load() != 0; ++w) std::this_thread::sleep_for(10ms);
        Run(node);
    }
    ASSERT_TRUE(Settle(node));
    EXPECT_EQ(LinesOnceThere(counter, 1), 1u);
    // Joined: the next firing after a second runs it again; one 400 ms later does not.
    clock.Advance(1100ms);
    Run(node);
    ASSERT_TRUE(Settle(node));
    clock.Advance(400ms);
    Run(node);
    EXPECT_FALSE(node->LaunchPending());
    EXPECT_EQ(LinesOnceThere(counter, 2), 2u);
    EXPECT_EQ(node->GetReferencedFiles(), std::vector<std::string>{script.string()});
}

TEST_F(ProcessNodesTest, HostilePathsAreRefusedWithALogLineAndNothingRuns)
{
    const fs::path marker = folder.Path() / "marker";
    const std::string body = "touch \"" + marker.string() + "\"\n";
    const fs::path directory = folder.Path() / "folder.sh";
    fs::create_directories(directory);
    struct Case
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {Script("evil;touch pwned.sh", body).string(), "shell separator character"},
        {Script("$(id).sh", body).string(), "shell separator character"},
        {Script("quote\".sh", body).string(), "quote character"},
        {Script("tick`.sh", body).string(), "quote character"},
        {Script("line\nbreak.sh", body).string(), "control character"},
        {Script("notes.txt", body).string(), "not a script file"},
        {(folder.Path() / "missing.sh").string(), "no such file"},
        {directory.string(), "not a regular file"},
    };
    for (const Case& c : cases)
    {
        EXPECT_NE(ScriptPathProblem(c.path).find(c.reason), std::string::npos) << c.path;
        auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
        SetText(node, 0, c.path);
        clock.Advance(1100ms);
        Run(node);
        EXPECT_FALSE(node->LaunchPending()) << c.path;
        EXPECT_TRUE(logCapture.Contains("Refused script")) << c.path;
        logCapture.Reset();
        // A lifeline firing every frame says it once.
        clock.Advance(1100ms);
        Run(node);
        EXPECT_FALSE(logCapture.Contains("Refused script")) << c.path;
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(folder.Path() / "pwned.sh"));
    // The script runs as an argument, never through a command line, so an ampersand in a
    // show's file name is only a name.
    EXPECT_EQ(ScriptPathProblem(Script("Rock & Roll.sh", body).string()), "");
    // An empty path: no message, nothing runs.
    auto* empty = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    SetText(empty, 0, "");
    clock.Advance(1100ms);
    Run(empty);
    EXPECT_FALSE(empty->LaunchPending());
    EXPECT_FALSE(logCapture.Contains("Refused"));
}

TEST_F(ProcessNodesTest, RelativeScriptPathsAreFoundBesideTheOpenProject)
{
    SetCurrentProjectPath(folder.Path() / "Show.vx");
    const fs::path marker = folder.Path() / "marker";
    Script("scripts/here.sh", "echo here >> \"" + marker.string() + "\"\n");
    Script("_Other/kept.sh", "echo kept >> \"" + marker.string() + "\"\n");
    EXPECT_EQ(ResolveScriptPath("scripts/here.sh"), (folder.Path() / "scripts/here.sh").string());
    EXPECT_EQ(ResolveScriptPath("elsewhere/kept.sh"), (folder.Path() / "_Other/kept.sh").string());
    EXPECT_EQ(ResolveScriptPath("missing.sh"), "missing.sh");
    for (const char* path : {"scripts/here.sh", "elsewhere/kept.sh"})
    {
        auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
        SetText(node, 0, path);
        clock.Advance(1100ms);
        Run(node);
        ASSERT_TRUE(Settle(node));
    }
    EXPECT_EQ(vxtest::ReadFile(marker), "here\nkept\n");
    SetCurrentProjectPath({});
}

// A path the project names on another machine (the Primary's, or the one the show was edited
// on) is found again in the project's copy: in its _Other folder, or beside the project file,
// where a cluster member's copy keeps the files its nodes name. A path that is there stays.
TEST_F(ProcessNodesTest, AnAbsoluteScriptPathFromAnotherMachineIsFoundInTheProjectsCopy)
{
    SetCurrentProjectPath(folder.Path() / "show" / "Show.vx");
    const fs::path marker = folder.Path() / "marker";
    const fs::path other = Script("show/_Other/lights.sh", "echo lights >> \"" + marker.string() + "\"\n");
    const fs::path beside = Script("show/doors.sh", "echo doors >> \"" + marker.string() + "\"\n");
    const fs::path here = Script("elsewhere/lights.sh", "echo here >> \"" + marker.string() + "\"\n");
    const fs::path away = folder.Path() / "primary" / "scripts";
    struct Row
    {
        fs::path stored, resolved;
    } rows[] = {
        {away / "lights.sh", other},
        {away / "doors.sh", beside},
        {here, here},
        {away / "missing.sh", away / "missing.sh"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored.string());
        EXPECT_EQ(ResolveScriptPath(row.stored.string()), row.resolved.string());
    }
    for (const Row& row : rows)
    {
        auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
        SetText(node, 0, row.stored.string());
        clock.Advance(1100ms);
        Run(node);
        ASSERT_TRUE(Settle(node));
    }
    EXPECT_EQ(LinesOnceThere(marker, 3), 3u);
    EXPECT_EQ(SortedLines(marker), (std::vector<std::string>{"doors", "here", "lights"}));
    SetCurrentProjectPath({});
}

// With no project open a relative path is the working folder's; a name that starts as a shell
// option would ("-", "+"), or holds an ampersand, is still the one script the shell runs.
TEST_F(ProcessNodesTest, AScriptWhoseNameStartsLikeAnOptionRunsAsThatScript)
{
    const fs::path marker = folder.Path() / "marker";
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    for (const char* name : {"-x.sh", "+x.sh", "--help.sh", "Rock & Roll.sh"})
    {
        Script(name, std::string("echo '") + name + "' >> \"" + marker.string() + "\"\n");
        auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
        SetText(node, 0, name);
        clock.Advance(1100ms);
        Run(node);
        EXPECT_TRUE(Settle(node)) << name;
    }
    fs::current_path(before);
    EXPECT_EQ(LinesOnceThere(marker, 4), 4u);
    EXPECT_EQ(SortedLines(marker), (std::vector<std::string>{"+x.sh", "--help.sh", "-x.sh", "Rock & Roll.sh"}));
}

// A script is started and left to itself: a long one does not hold the node, which fires it
// again a second later, and it runs on after the node is deleted.
TEST_F(ProcessNodesTest, AScriptRunsOnWhileTheNodeFiresAgainAndAfterTheNodeIsGone)
{
    auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    const fs::path pids = folder.Path() / "pids";
    SetText(node, 0, Script("long.sh", "echo $$ >> \"" + pids.string() + "\"\nexec sleep 60\n").string());
    clock.Advance(1100ms);
    Run(node);
    ASSERT_TRUE(Settle(node));
    ASSERT_EQ(LinesOnceThere(pids, 1), 1u);
    clock.Advance(1100ms);
    Run(node);
    ASSERT_TRUE(Settle(node));
    ASSERT_EQ(LinesOnceThere(pids, 2), 2u) << "the first script still runs: the node fired again";
    SetElementSelected(*node, true);
    EXPECT_EQ(window->DeleteSelection(), 1);
    std::vector<pid_t> started;
    std::istringstream lines(vxtest::ReadFile(pids));
    for (std::string line; std::getline(lines, line);) started.push_back(std::stoi(line));
    for (pid_t pid : started)
    {
        EXPECT_EQ(::kill(pid, 0), 0) << "script " << pid << " was stopped with its node";
        ::kill(-pid, SIGKILL);  // each in a process group of its own
    }
}

// A script chosen from outside the project travels with it: it is copied into the project's
// "_Other" folder and the pin holds the path inside the project, which then runs it. A second,
// different script of the same name takes a free name; the same script chosen again is the
// copy already there; one inside the project stays where it is; without a saved project the
// chosen path stays.
TEST_F(ProcessNodesTest, AScriptChosenFromOutsideTheProjectIsCopiedIntoItsOtherFolder)
{
    const fs::path project = folder.Path() / "show" / "Show.vx";
    fs::create_directories(project.parent_path());
    const fs::path marker = folder.Path() / "marker";
    const fs::path outside = Script("elsewhere/start show.sh", "echo outside >> \"" + marker.string() + "\"\n");
    const fs::path namesake = Script("other/start show.sh", "echo namesake\n");
    const fs::path inside = Script("show/scripts/own.sh", "echo own\n");

    auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    node->OnBatFileChosen({outside});
    EXPECT_EQ(node->filePath->GetValue(), outside.string()) << "an untitled project has no folder to copy into";

    SetCurrentProjectPath(project);
    struct Row
    {
        fs::path chosen;
        std::string pin;
    };
    for (const Row& row : {Row{outside, "_Other/start show.sh"}, Row{outside, "_Other/start show.sh"},
                           Row{namesake, "_Other/start show (1).sh"}, Row{inside, "scripts/own.sh"}})
    {
        SCOPED_TRACE(row.chosen.string());
        node->OnBatFileChosen({row.chosen});
        EXPECT_EQ(node->filePath->GetValue(), row.pin);
        EXPECT_EQ(vxtest::ReadFile(project.parent_path() / row.pin), vxtest::ReadFile(row.chosen));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(project.parent_path() / "_Other"), fs::directory_iterator()), 2);

    // The copy is what runs, also once the outside file is gone.
    node->OnBatFileChosen({outside});
    fs::remove(outside);
    clock.Advance(1100ms);
    Run(node);
    ASSERT_TRUE(Settle(node));
    EXPECT_EQ(LinesOnceThere(marker, 1), 1u);
    SetCurrentProjectPath({});
}

// A named pipe chosen as the script, where the project already holds a script of its name, is
// no script to compare or copy: the choice returns at once and the pin keeps the chosen path,
// where comparing it with the copy waited in the pipe's open for a writer.
TEST_F(ProcessNodesTest, ANamedPipeChosenAsTheScriptIsNeitherComparedNorCopied)
{
    const fs::path project = folder.Path() / "show" / "Show.vx";
    fs::create_directories(project.parent_path());
    Script("show/_Other/start show.sh", "echo kept\n");
    fs::create_directories(folder.Path() / "elsewhere");
    const fs::path pipe = folder.Path() / "elsewhere" / "start show.sh";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0700), 0);

    auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    SetCurrentProjectPath(project);
    node->OnBatFileChosen({pipe});
    EXPECT_EQ(node->filePath->GetValue(), pipe.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(project.parent_path() / "_Other"), fs::directory_iterator()), 1);
    SetCurrentProjectPath({});
}

// A script that ends after its node is gone leaves no zombie: the logic nodes' frame step, as
// their registration binds it, collects it.
TEST_F(ProcessNodesTest, AScriptThatEndsAfterItsNodeIsGoneIsCollectedByTheFrameStep)
{
    auto* node = static_cast<VRunBatFileNode*>(Make(kRunBatFileNodeType));
    const fs::path pids = folder.Path() / "pids", go = folder.Path() / "go";
    SetText(node, 0,
            Script("wait.sh", "echo $$ >> \"" + pids.string() + "\"\nwhile [ ! -e \"" + go.string() +
                                  "\" ]; do sleep 0.02; done\n")
                .string());
    clock.Advance(1100ms);
    Run(node);
    ASSERT_TRUE(Settle(node));
    ASSERT_EQ(LinesOnceThere(pids, 1), 1u);
    const pid_t pid = std::stoi(vxtest::ReadFile(pids));
    SetElementSelected(*node, true);
    ASSERT_EQ(window->DeleteSelection(), 1);
    std::ofstream(go) << "go\n";

    // The script ends; its entry waits for its parent, this process, to collect it.
    const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
    auto state = [&] {
        const std::string text = vxtest::ReadFile(stat);
        const size_t close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    for (int i = 0; i < 500 && state() != 'Z'; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(state(), 'Z');
    registrar->Run(UpdateRow::VariablesAndLayers);
    EXPECT_FALSE(fs::exists(stat)) << "the ended script is still a zombie";
}

TEST_F(ProcessNodesTest, NDisplayNodesActEveryFiveSecondsAloneAndRelayOnThePrimary)
{
    RecordingNDisplayBridge bridge;
    SetNDisplayBridge(&bridge);
    auto* launch = static_cast<VLaunchNDisplayNode*>(Make(kLaunchNDisplayNodeType));
    VLayerNode* kill = Make(kKillNDisplayNodeType);
    Run(launch);
    Run(kill);
    EXPECT_TRUE(bridge.launches.empty());
    clock.Advance(5100ms);
    Run(launch);
    Run(kill);
    clock.Advance(1000ms);
    Run(launch);
    EXPECT_EQ(bridge.launches, std::vector<std::string>{"-myCustomArgument|stat unit"});
    EXPECT_EQ(bridge.kills, 1);
    EXPECT_TRUE(DefaultClusterLink().sent.empty());  // not clustered: nothing relayed

    DefaultClusterLink().enabled = true;
    clock.Advance(5100ms);
    Run(launch);
    Run(kill);
    EXPECT_EQ(bridge.launches.size(), 2u);
    EXPECT_EQ(bridge.kills, 2);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 2u);
    EXPECT_NE(DefaultClusterLink().sent[0].payload.find(R"({\"lineArgs\": \"-myCustomArgument\",\"consCmds\": \"stat unit\"})"),
              std::string::npos)
        << DefaultClusterLink().sent[0].payload;
    EXPECT_NE(DefaultClusterLink().sent[1].payload.find("\"Event\": \"Kill\""), std::string::npos);

    // A failed launch shows; a loaded node shows no old failure.
    bridge.launchSucceeds = false;
    clock.Advance(5100ms);
    Run(launch);
    EXPECT_FALSE(launch->lastLaunchOk);
    EXPECT_EQ(DefaultClusterLink().sent.size(), 2u);  // nothing relayed after a failure
    launch->ReadData(rapidjson::Value(rapidjson::kObjectType));
    EXPECT_TRUE(launch->lastLaunchOk);
}

TEST_F(ProcessNodesTest, RelayedNDisplayCommandsActOnlyFromTheCurrentPrimaryOnAnotherMachine)
{
    RecordingNDisplayBridge bridge;
    SetNDisplayBridge(&bridge);
    DefaultClusterLink().enabled = true;
    local.role = MachineRole_Secondary;
    peer.role = MachineRole_Primary;
    Machine otherSecondary(MachineRole_Secondary);
    auto* launch = static_cast<VLaunchNDisplayNode*>(Make(kLaunchNDisplayNodeType));
    auto* kill = static_cast<VKillNDisplayNode*>(Make(kKillNDisplayNodeType));
    SetText(launch, 0, "-secondaryArgs");

    // Its own lifeline does nothing on a Secondary.
    clock.Advance(5100ms);
    Run(launch);
    Run(kill);
    EXPECT_TRUE(bridge.launches.empty());
    EXPECT_EQ(bridge.kills, 0);

    const std::string launchMessage = R"({"lineArgs": "-primaryArgs", "consCmds": "stat fps"})";
    struct Case
    {
        const char* what;
        const MachineEntry* sender;
        int32_t localRole;
        bool acts;
    } cases[] = {
        {"from the Primary", &peer, MachineRole_Secondary, true},
        {"from another Secondary", &otherSecondary, MachineRole_Secondary, false},
        {"sender unknown", nullptr, MachineRole_Secondary, false},
        {"from this machine", &local, MachineRole_Secondary, false},
        {"received on the Primary", &peer, MachineRole_Primary, false},
    };
    for (const Case& c : cases)
    {
        local.role = c.localRole;
        bridge.launches.clear();
        bridge.kills = 0;
        kill->HandleCommandFrom("Kill", c.sender);
        launch->HandleCommandFrom(launchMessage, c.sender);
        EXPECT_EQ(bridge.kills, c.acts ? 1 : 0) << c.what;
        // The Secondary launches with its own pin values.
        EXPECT_EQ(bridge.launches, c.acts ? std::vector<std::string>{"-secondaryArgs|stat unit"} : std::vector<std::string>{})
            << c.what;
    }
    // Until the cluster says who sent an event, a relayed command is refused.
    local.role = MachineRole_Secondary;
    bridge.kills = 0;
    kill->HandleCommand("Kill");
    EXPECT_EQ(bridge.kills, 0);
    // Other texts and unreadable or incomplete launch messages do nothing.
    bridge.launches.clear();
    kill->HandleCommandFrom("kill", &peer);
    for (const char* text : {"not json", "{\"lineArgs\": \"x\"}", "[1, 2]", "{\"lineArgs\": 1, \"consCmds\": 2"})
        launch->HandleCommandFrom(text, &peer);
    EXPECT_EQ(bridge.kills, 0);
    EXPECT_TRUE(bridge.launches.empty());
}

TEST_F(ProcessNodesTest, WithoutTheBridgeLaunchFailsAndSaysNotAvailableOnce)
{
    SetNDisplayBridge(nullptr);
    auto* launch = static_cast<VLaunchNDisplayNode*>(Make(kLaunchNDisplayNodeType));
    for (int i = 0; i < 2; ++i)
    {
        clock.Advance(5100ms);
        Run(launch);
    }
    EXPECT_FALSE(launch->lastLaunchOk);
    const std::string text = logCapture.Text();
    const size_t first = text.find("nDisplay not available");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("nDisplay not available", first + 1), std::string::npos);
}

TEST_F(ProcessNodesTest, VideoOutputStateRequestsOnlyWhatTheOutputCanDo)
{
    ASSERT_NE(FindNodeCatalogueEntry(kSetVideoOutputStateNodeType), nullptr);
    VideoOutputEnvironment environment;
    VideoOutput* output = CreateObjectWithNewId<VideoOutput>(&environment, glm::ivec2(64, 36));
    ASSERT_NE(output, nullptr);
    auto* node = static_cast<VSetVideoOutputStateNode*>(Make(kSetVideoOutputStateNodeType));
    Run(node);  // no output chosen: nothing
    node->TargetVideoOutput.SetSilently(output);
    struct Case
    {
        bool enabled, mapped, bound;
        bool open, close;
    } cases[] = {
        {true, false, false, false, false},  // not mapped: no request
        {true, true, false, true, false},
        {true, true, true, false, false},    // already bound
        {false, true, false, false, false},  // not bound: no request
        {false, true, true, false, true},
    };
    for (const Case& c : cases)
    {
        output->Mapped.SetSilently(c.mapped);
        output->Bound.SetSilently(c.bound);
        output->RequestOpenWindow = output->RequestCloseWindow = false;
        SetBool(node, 0, c.enabled);
        Run(node);
        EXPECT_EQ(output->RequestOpenWindow, c.open);
        EXPECT_EQ(output->RequestCloseWindow, c.close);
    }

    // Saved with the output's id, read back pending and resolved by the next status step.
    std::string data;
    {
        JsonWriter writer(data);
        node->WriteData(writer);
    }
    EXPECT_EQ(data, "{\"Parent\": " + std::to_string(output->VXId()) + "}");
    auto* read = static_cast<VSetVideoOutputStateNode*>(Make(kSetVideoOutputStateNodeType));
    rapidjson::Document document;
    document.Parse(data.c_str());
    read->ReadData(document);
    EXPECT_EQ(read->TargetVideoOutput.Value(), nullptr);
    read->RefreshStatus();
    EXPECT_EQ(read->TargetVideoOutput.Value(), output);
    auto* none = static_cast<VSetVideoOutputStateNode*>(Make(kSetVideoOutputStateNodeType));
    document.Parse("{\"Parent\": -1}");
    none->ReadData(document);
    none->RefreshStatus();
    EXPECT_EQ(none->TargetVideoOutput.Value(), nullptr);

    // The output's removal clears the reference.
    EXPECT_TRUE(node->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(output))));
    EXPECT_EQ(node->TargetVideoOutput.Value(), nullptr);
}
} // namespace
