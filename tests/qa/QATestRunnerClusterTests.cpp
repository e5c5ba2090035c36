// The test runner on a Primary with an Editor over a real loopback data connection: the
// connection check asks an Editor with another project to open the test's project, waits for it
// and then starts it with the player's command; an Editor that was in step all along has no
// test, so it is neither started nor waited for; machines that never get ready end the test.
#include "app/qa/QATestRunner.h"

#include "cluster/FreshObjectModel.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ProjectPath.h"
#include "app/qa/QARunnerLinks.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const std::string kLoopback = "127.0.0.1";

class QARunnerOnPrimary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects.SetUp();
        MachineList& list = GetMachineList();
        wasPublished = list.Published();
        // The runner reads the machines as the program shows them.
        list.SetPublished(true);
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        list.Local().info.MachineName = "stage-pc";
        controller.enabled = true;
        SetVornetController(&controller);
        QARunnerLinks& links = GetQARunnerLinks();
        links = QARunnerLinks{};
        links.clock = &clock;
        links.postQaOpenRequest = [this](const std::string& payload) { openRequests.push_back(payload); };
        SetQATestRunner(&runner);

        fs::create_directories(folder / "Show" / "QA");
        project = folder / "Show" / "show.vx";
        std::ofstream(project) << "{}";
        aqa = folder / "Show" / "QA" / "case.aqa";
        std::ofstream(aqa) << "#Case\n0.0|3|1|1\n0.5|3|2|2\n";
        SetCurrentProjectPath(project);
    }
    void TearDown() override
    {
        SetQATestRunner(nullptr);
        GetQARunnerLinks() = QARunnerLinks{};
        SetCurrentProjectPath({});
        for (auto& end : ends) end->Cancel();
        GetMachineList().ClearPeers();
        GetMachineList().SetPublished(wasPublished);
        SetVornetController(nullptr);
        objects.TearDown();
    }

    // An Editor of this Primary's group, its data connection linked to a far end here.
    VorexaDeviceNode* ConnectedEditor(const std::string& projectName)
    {
        VorexaDeviceNode& editor = GetMachineList().Append();
        editor.info.role = MachineRole_Editor;
        editor.info.DataAddr = kLoopback;
        editor.info.Project = projectName;
        editor.SetName("Editor 1");
        editor.SetGroupName(GetMachineList().Local().info.MachineName);
        editor.dataConnection = std::make_shared<VornetDataConnection>();
        ends.push_back(std::make_unique<VornetDataConnection>());
        VornetDataConnection& far = *ends.back();
        int32_t port = -1;
        if (!far.Listen(kLoopback, port) || !editor.dataConnection->Connect(kLoopback, kLoopback, port)) return nullptr;
        if (!vxtest::PolledUntil([&] { return far.Announced() && editor.dataConnection->Announced(); },
                                 {&far, editor.dataConnection.get()}))
            return nullptr;
        return editor.DataConnectionState() == kDataConnectionConnected ? &editor : nullptr;
    }

    // The test loaded and its project reported open: the connection check runs.
    void LoadedTest()
    {
        runner.StartSingleTest(aqa, project);
        runner.Update();
        ASSERT_EQ(runner.state, RunnerState_OpeningProject);
        runner.state = RunnerState_ProjectLoaded;
        runner.Update();
        ASSERT_EQ(runner.state, RunnerState_CheckingConnections);
    }
    // One connection check, 2.5 s after the last.
    void NextCheck()
    {
        clock.Advance(2501ms);
        runner.Update();
    }
    // The next message the far end of the Editor's connection received (empty: none came).
    std::string Next()
    {
        std::string text;
        VornetDataConnection& far = *ends.back();
        vxtest::PolledUntil([&] { return far.PopMessage(text); }, {&far});
        return text;
    }

    vxtest::FreshObjectModel objects;
    VornetController controller;
    std::vector<std::unique_ptr<VornetDataConnection>> ends;
    vxtest::TempFolder folder;
    fs::path project, aqa;
    SteppedClock clock;
    QATestRunner runner;
    std::vector<std::string> openRequests;
    bool wasPublished = false;
};
}  // namespace

TEST_F(QARunnerOnPrimary, AnEditorInAnotherProjectIsAskedToOpenTheTestsProjectThenStarted)
{
    VorexaDeviceNode* editor = ConnectedEditor("other.vx");
    if (!editor) GTEST_SKIP() << "no loopback data connection on this machine";
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(LoadedTest());
    NextCheck();
    EXPECT_EQ(runner.state, RunnerState_CheckingConnections);
    ASSERT_EQ(openRequests.size(), 1u);
    EXPECT_EQ(openRequests[0], "{\"Nodes\": [\"127.0.0.1\"],\"Project\": \"show.vx\",\"AQA\": \"case.aqa\",\"Clicks\": \"" +
                                   runner.outputFolder.filename().string() + "\"}");
    EXPECT_TRUE(log.Has("QA", "Sending open project to 1 node ..."));
    EXPECT_TRUE(log.Has("QA", "Waiting for everyone a little more ..."));

    // The Editor has opened the project: the next check finds everyone ready.
    editor->info.Project = "show.vx";
    NextCheck();
    EXPECT_EQ(runner.state, RunnerState_Ready);
    runner.Update();
    EXPECT_EQ(runner.state, RunnerState_StartPlayback);
    ASSERT_EQ(runner.editorResults.size(), 1u);
    EXPECT_EQ(runner.editorResults[0].machine, editor);
    EXPECT_FALSE(runner.editorResults[0].reportReceived);
    const std::string sent = Next();
    EXPECT_NE(sent.find("{\"Command\": 3,\"Args\": -1}"), std::string::npos) << sent;
}

TEST_F(QARunnerOnPrimary, AnEditorInStepAllAlongIsNeitherStartedNorWaitedFor)
{
    VorexaDeviceNode* editor = ConnectedEditor("show.vx");
    if (!editor) GTEST_SKIP() << "no loopback data connection on this machine";
    ASSERT_NO_FATAL_FAILURE(LoadedTest());
    NextCheck();
    EXPECT_EQ(runner.state, RunnerState_Ready);
    EXPECT_TRUE(openRequests.empty());
    runner.Update();
    EXPECT_EQ(runner.state, RunnerState_StartPlayback);
    // It has no test: waiting for its report would hold the Primary to the end of its wait.
    EXPECT_TRUE(runner.editorResults.empty());
    // Nothing was sent to it: the first message it gets is one sent after the start.
    ASSERT_TRUE(controller.SendCommand(VornetCommand_QAP, "{\"Command\": 9,\"Args\": -1}", editor));
    const std::string first = Next();
    EXPECT_NE(first.find("\"Command\": 9"), std::string::npos) << first;
}

TEST_F(QARunnerOnPrimary, MachinesThatNeverGetReadyEndTheTest)
{
    VorexaDeviceNode* editor = ConnectedEditor("other.vx");
    if (!editor) GTEST_SKIP() << "no loopback data connection on this machine";
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(LoadedTest());
    for (int i = 0; i < 6; ++i) NextCheck();
    EXPECT_EQ(runner.state, RunnerState_CheckingConnections);
    EXPECT_EQ(runner.connectionAttempts, 6);
    NextCheck();
    EXPECT_TRUE(log.Has("QA", "Couldn't establish connection in time."));
    EXPECT_TRUE(log.Has("QA", "Abandoning QA test."));
    EXPECT_EQ(runner.state, RunnerState_Idle);
    EXPECT_TRUE(runner.queue.empty());
    EXPECT_TRUE(runner.events.empty());
    EXPECT_EQ(openRequests.size(), 6u);
}
