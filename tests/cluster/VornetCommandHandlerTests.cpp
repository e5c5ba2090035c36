// The commands a machine receives: a Secondary obeying its Primary, the Primary carrying out and
// answering its group, the OpenProject search in a real projects folder, object events reaching
// real nodes and pins, messages logged, the asset presence rounds.
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VorsyncController.h"

#include "app/cluster/MachineEntriesRegistration.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXObject.h"

#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ProjectPath.h"
#include "graph/GraphTestKit.h"
#include "graph/pins/VNodeInputOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct ProjectCall
{
    int command;
    std::string payload;
    bool fromPrimary;
    bool operator==(const ProjectCall& o) const
    {
        return command == o.command && payload == o.payload && fromPrimary == o.fromPrimary;
    }
};

std::ostream& operator<<(std::ostream& os, const ProjectCall& c)
{
    return os << "{" << c.command << ", \"" << c.payload << "\", " << c.fromPrimary << "}";
}

// A pin that keeps the commands it is given.
class CommandPin : public VNodeInput
{
public:
    explicit CommandPin(VLayerNode* owner) : VNodeInput(0, "Trigger", owner) {}
    void HandleCommand(std::string command) override { commands.push_back(std::move(command)); }
    std::vector<std::string> commands;
};

class CommandNode : public TestNode
{
public:
    using TestNode::TestNode;
    void HandleCommand(std::string command) override { commands.push_back(std::move(command)); }
    std::vector<std::string> commands;
};

class VornetCommands : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MachineList& list = GetMachineList();
        list.ClearPeers();
        localRole = list.Local().info.role;
        localGroup = list.Local().GroupName();
        controller.nowNs = [this] { return now; };
        controller.receivedLinks.projectCommand = [this](int command, const std::string& payload, bool fromPrimary) {
            calls.push_back({command, payload, fromPrimary});
            return projectResult;
        };
    }
    void TearDown() override
    {
        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.SetLocalRole(localRole);
        list.Local().SetGroupName(localGroup);
        GraphTest::TearDown();
    }
    VorexaDeviceNode& BecomeSecondary() { return vxtest::BecomeSecondaryOfStageA(); }
    // This machine as the Primary, and one Secondary of its group at 10.0.0.2.
    VorexaDeviceNode& BecomePrimary(int32_t peerRole = MachineRole_Secondary)
    {
        MachineList& list = GetMachineList();
        list.SetLocalRole(MachineRole_Primary);
        list.Local().info.MachineName = "STAGE-A";
        VorexaDeviceNode& peer = list.Append();
        peer.info.role = peerRole;
        peer.SetGroupName("STAGE-A");
        peer.SetName("Left");
        peer.info.DataAddr = "10.0.0.2";
        return peer;
    }
    // The command names are read through the command table; a build without it reads none.
    static bool CommandTableThere() { return VornetController::CommandIndex("Save") == VornetCommand_Save; }

    std::string folder;
    int port = 24442;
    std::string projectsPath;
    std::string address = "239.1.2.3";
    VornetController controller{false, {&address, &port, &projectsPath}};
    std::vector<ProjectCall> calls;
    VornetCommandOutcome projectResult = VornetCommandOutcome::Done;
    int64_t now = 1'000'000'000;
    int32_t localRole = 0;
    std::string localGroup;
    vxtest::LogText log;
};

#define NEEDS_COMMAND_TABLE()                                                                           \
    if (!CommandTableThere()) GTEST_SKIP() << "the command table is not in this build"
}  // namespace

TEST_F(VornetCommands, ASecondaryRunsTheCommandsOfAMessageUntilOneEndsIt)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    struct Case
    {
        const char* message;
        std::vector<ProjectCall> expected;
    };
    const Case cases[] = {
        // The closing "|" gives an empty last piece: it ends the loop quietly.
        {"Test|x|Save|y|", {{0, "", true}, {6, "y", true}}},
        // A first piece that names no command: nothing runs, whatever follows.
        {"Nonsense|x|Save|y|", {}},
        {"|Save|y|", {}},
        // Commands only the Primary answers end the message here.
        {"Save|a|CreateSync|empty|Save|b|", {{6, "a", true}}},
        {"Save|a|RTI|{}|Save|b|", {{6, "a", true}}},
        {"SnapshotsDelete|s.vx;|AssetPresence|empty|", {{23, "s.vx;", true}, {35, "empty", true}}},
    };
    for (const Case& c : cases)
    {
        calls.clear();
        controller.HandlePrimaryCommand(c.message, primary);
        EXPECT_EQ(calls, c.expected) << c.message;
    }
    EXPECT_TRUE(log.Has("Received: \"Test\" from \"Primary\""));
    EXPECT_TRUE(log.Has("Received: \"CreateSync\" from \"Primary\""));
}

TEST_F(VornetCommands, ASecondaryTakesThePrimarysObjectCountFromItsRecords)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    primary.reportedObjectCount = 9;
    struct Case
    {
        const char* message;
        int32_t count;     // the Primary's count afterwards
        bool restarted;    // its consistency stopwatch restarted
        bool applied;
        const char* warning;
    };
    const Case cases[] = {
        {R"(Update|U|57|{"UndoRedo": []}|)", 57, true, true, nullptr},
        // A record that does not apply still tells the count, and the Primary hears of it.
        {"Update|R|58|not a record|", 58, true, false, "Failed to process 1 commands from Primary."},
        // A count that is not a plain decimal number leaves the stored one.
        {R"(Update|U|12x|{"UndoRedo": []}|)", 58, true, true, nullptr},
        {R"(Update|U|99999999999999999999|{"UndoRedo": []}|)", 58, true, true, nullptr},
        {R"(Update|U|-3|{"UndoRedo": []}|)", 58, true, true, nullptr},
        // Pieces missing: nothing is applied or read past the end.
        {"Update|U|77", 58, false, false, "Failed to parse command from Primary."},
        {"Update|U|", 58, false, false, "Failed to parse command from Primary."},
    };
    for (const Case& c : cases)
    {
        now += 1000;
        controller.pendingReport.clear();
        vxtest::LogText caseLog;
        const bool ok = controller.HandlePrimaryCommand(c.message, primary);
        EXPECT_EQ(ok, c.applied) << c.message;
        EXPECT_EQ(primary.reportedObjectCount, c.count) << c.message;
        EXPECT_EQ(primary.consistencyStartNs == now, c.restarted) << c.message;
        if (c.warning)
        {
            EXPECT_TRUE(caseLog.Has(c.warning)) << c.message << "\n" << caseLog.Text();
            EXPECT_NE(controller.pendingReport.find("Couldn't execute last action."), std::string::npos) << c.message;
        }
        else
            EXPECT_TRUE(controller.pendingReport.empty()) << c.message << ": " << controller.pendingReport;
    }
}

TEST_F(VornetCommands, ASecondaryReportsWhatItCouldNotDoAsTheLastMessageForThePrimary)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    int blends = 0;
    controller.receivedLinks.blendScene = [&blends] { ++blends; };
    struct Case
    {
        const char* message;
        VornetCommandOutcome project;
        const char* report;  // the text owed to the Primary; "" for none
    };
    const Case cases[] = {
        {"AutoBlend|BlendScene|x|", VornetCommandOutcome::Done, ""},
        {"AutoBlend|Spin|x|", VornetCommandOutcome::Done, "Couldn't blend scene. Unknown command: \\\"Spin\\\"."},
        {"SnapshotsRename|a.vx;b.vx|", VornetCommandOutcome::Failed, "Could not execute: SnapshotsRename"},
        {"SnapshotsRename|a.vx;../b.vx|", VornetCommandOutcome::Refused, "Could not execute: SnapshotsRename"},
        {"SnapshotsRename|a.vx;b.vx|", VornetCommandOutcome::Done, ""},
        {"QAR|start|", VornetCommandOutcome::Done, "Could not execute: QAR"},
        {"LaunchUE|empty|", VornetCommandOutcome::Done, "Failed to launch nDisplay"},
    };
    for (const Case& c : cases)
    {
        controller.pendingReport.clear();
        projectResult = c.project;
        controller.HandlePrimaryCommand(c.message, primary);
        if (*c.report == 0)
            EXPECT_TRUE(controller.pendingReport.empty()) << c.message << ": " << controller.pendingReport;
        else
        {
            EXPECT_NE(controller.pendingReport.find(c.report), std::string::npos) << c.message << ": " << controller.pendingReport;
            rapidjson::Document doc;
            doc.Parse(controller.pendingReport.c_str());
            ASSERT_TRUE(doc.IsObject()) << controller.pendingReport;
            EXPECT_EQ(doc["type"].GetInt(), 1);
            EXPECT_EQ(controller.pendingReport.back(), '\n');
        }
    }
    EXPECT_EQ(blends, 1);
}

// Asked to join Vorsync while it already runs a session, a machine tells its Primary so; asked
// to leave, it ends the session it runs.
TEST_F(VornetCommands, ASecondaryInVorsyncSaysSoWhenAskedToJoinAndLeavesWhenAskedTo)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    struct ForgetVorsync
    {
        ~ForgetVorsync() { SetVorsyncController(nullptr); }
    } forget;
    auto reaped = [&] {
        return vxtest::StepUntil([&] { return !vorsync.HasSession(); }, [&] { vorsync.InviteMembers(); });
    };
    struct Case
    {
        bool session;
        const char* message;
        const char* report;  // "" for none
        bool sessionAfter;
    };
    const Case cases[] = {
        {false, "JoinSyncSession|empty|", "", false},
        {true, "JoinSyncSession|empty|", "Already in Vorsync", true},
        {false, "LeaveSyncSession|empty|", "", false},
        {true, "LeaveSyncSession|empty|", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message) + (c.session ? " in a session" : ""));
        if (c.session)
        {
            ASSERT_TRUE(vorsync.Start(false));
        }
        controller.pendingReport.clear();
        controller.HandlePrimaryCommand(c.message, primary);
        if (*c.report == 0)
            EXPECT_TRUE(controller.pendingReport.empty()) << controller.pendingReport;
        else
            EXPECT_NE(controller.pendingReport.find(c.report), std::string::npos) << controller.pendingReport;
        if (c.sessionAfter)
        {
            EXPECT_TRUE(vorsync.HasSession());
            vorsync.EndSession();
        }
        EXPECT_TRUE(reaped()) << "the session ends";
    }
}

// A report may quote what the Primary sent; what it owes back is a Message like any other: at
// most 519 bytes of text, cut where a character ends, however long or odd the quoted text.
TEST_F(VornetCommands, AReportQuotingTheLongTextOfAPrimaryIsCutAtACharacterWithinAMessage)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    controller.receivedLinks.blendScene = [] {};
    std::string accents;
    for (int k = 0; k < 600; ++k) accents += "\xC3\xA9";
    std::string threeBytes;
    for (int k = 0; k < 400; ++k) threeBytes += "\xE2\x82\xAC";
    const std::string cases[] = {std::string(5000, 'x'), accents, threeBytes, std::string(700, '"'), std::string(700, '\x01')};
    const std::string start = "Couldn't blend scene. Unknown command: \"";
    for (const std::string& action : cases)
    {
        controller.pendingReport.clear();
        controller.HandlePrimaryCommand("AutoBlend|" + action + "|x|", primary);
        ASSERT_FALSE(controller.pendingReport.empty());
        EXPECT_EQ(controller.pendingReport.back(), '\n');
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(controller.pendingReport.c_str());
        ASSERT_TRUE(doc.IsObject()) << "not JSON of whole characters: " << controller.pendingReport.substr(0, 80);
        const std::string text(doc["text"].GetString(), doc["text"].GetStringLength());
        EXPECT_LE(text.size(), 519u) << action.substr(0, 8);
        EXPECT_GE(text.size(), 516u) << action.substr(0, 8);
        EXPECT_EQ(text.rfind(start, 0), 0u) << text.substr(0, 60);
        EXPECT_EQ(text.substr(start.size()), action.substr(0, text.size() - start.size()));
    }
}

TEST_F(VornetCommands, OnlyThisMachinesOwnPrimaryGivesOrders)
{
    BecomeSecondary();
    MachineList& list = GetMachineList();
    VorexaDeviceNode& secondary = list.Append();
    secondary.info.role = MachineRole_Secondary;
    secondary.SetGroupName("STAGE-A");
    secondary.info.DataAddr = "10.0.0.2";
    VorexaDeviceNode& stranger = list.Append();
    stranger.info.role = MachineRole_Primary;
    stranger.info.MachineName = "STAGE-B";
    stranger.info.DataAddr = "10.0.0.3";
    const std::string localAddress = list.Local().DataAddr();
    struct Case
    {
        std::string peer;
        bool accepted;
    };
    const Case cases[] = {{"10.0.0.1", true}, {"10.0.0.2", false}, {"10.0.0.3", false},
                          {"10.0.0.9", false}, {"", false},        {localAddress, false}};
    for (const Case& c : cases)
    {
        VorexaDeviceNode* primary = controller.OwnPrimaryAt(c.peer);
        EXPECT_EQ(primary != nullptr, c.accepted) << c.peer;
        if (primary)
        {
            EXPECT_EQ(primary->DataAddr(), "10.0.0.1");
        }
    }
}

TEST_F(VornetCommands, TheOpenProjectSearchLooksInTheProjectsFolderAndOneLevelBelow)
{
    vxtest::TempFolder dir;
    const fs::path root = dir.Path() / "Projects";
    fs::create_directories(root / "Show" / "Deeper");
    fs::create_directories(root / "Other");
    std::ofstream(root / "Top.vx") << "{}";
    std::ofstream(root / "Show" / "Show.vx") << "{}";
    std::ofstream(root / "Show" / "Deeper" / "Deep.vx") << "{}";
    std::ofstream(dir.Path() / "Outside.vx") << "{}";
    // A show named with a letter outside ASCII, in a folder of its name.
    fs::create_directories(root / "F\xc3\xaate");
    std::ofstream(root / "F\xc3\xaate" / "F\xc3\xaate.vx") << "{}";
    projectsPath = root.string();
    struct Case
    {
        const char* payload;
        const char* error;  // "" for found
        fs::path found;
    };
    const Case cases[] = {
        {R"({"Data":{"Name":"Top.vx"}})", "", root / "Top.vx"},
        {R"({"Data":{"Name":"Show.vx"}})", "", root / "Show" / "Show.vx"},
        {"{\"Data\":{\"Name\":\"F\xc3\xaate.vx\"}}", "", root / "F\xc3\xaate" / "F\xc3\xaate.vx"},
        {"{\"Data\":{\"Name\":\"Gal\xc3\xa9.vx\"}}", "Could not find", {}},
        {R"({"Data":{"Name":"Deep.vx"}})", "Could not find \\\"Deep.vx\\\" in root or in any first level subdirectory.", {}},
        {R"({"Data":{"Name":"top.vx"}})", "Could not find", {}},
        {R"({"Data":{"Name":"Show"}})", "Couldn't find file extension", {}},
        {R"({"Data":{"Name":""}})", "Couldn't find file extension", {}},
        {R"({"Data":{}})", "Couldn't find Name tag", {}},
        {R"({"Name":"Top.vx"})", "Couldn't find Data tag", {}},
        // A peer's name is a bare file name: it never leads out of the folder.
        {R"({"Data":{"Name":"../Outside.vx"}})", "Not a file name", {}},
        {R"({"Data":{"Name":"Show/Show.vx"}})", "Not a file name", {}},
    };
    for (const Case& c : cases)
    {
        controller.projectToOpen = "stale";
        std::string reply;
        ASSERT_TRUE(controller.HandleOpenProjectRequest(c.payload, reply)) << c.payload;
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.back(), '\n');
        rapidjson::Document doc;
        doc.Parse(reply.c_str());
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("Data")) << reply;
        if (*c.error == 0)
        {
            EXPECT_FALSE(doc["Data"].HasMember("Error")) << reply;
            EXPECT_EQ(fs::path(controller.projectToOpen), c.found) << c.payload;
        }
        else
        {
            EXPECT_NE(reply.find(c.error), std::string::npos) << reply;
            EXPECT_TRUE(controller.projectToOpen.empty()) << c.payload;
        }
    }
    EXPECT_TRUE(log.Has("Refused file name from the Primary: \"../Outside.vx\""));

    // A payload that is not JSON gets no reply.
    std::string reply = "untouched";
    EXPECT_FALSE(controller.HandleOpenProjectRequest("Top.vx", reply));
    EXPECT_EQ(reply, "untouched");
    EXPECT_TRUE(log.Has("Couldn't parse request"));
    // Without the folder.
    projectsPath = (dir.Path() / "Missing").string();
    ASSERT_TRUE(controller.HandleOpenProjectRequest(R"({"Data":{"Name":"Top.vx"}})", reply));
    EXPECT_NE(reply.find("Vornet directory"), std::string::npos) << reply;
}

TEST_F(VornetCommands, AnOpenProjectFromThePrimaryOpensTheFoundFile)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& primary = BecomeSecondary();
    vxtest::TempFolder dir;
    fs::create_directories(dir.Path() / "Show");
    std::ofstream(dir.Path() / "Show" / "Show.vx") << "{}";
    projectsPath = dir.Path().string();
    std::vector<fs::path> opened;
    controller.receivedLinks.openProjectForCluster = [&opened](const fs::path& path) { opened.push_back(path); };
    controller.HandlePrimaryCommand("OpenProject|{\"Data\":{\"Name\":\"Show.vx\"}}\n|", primary);
    controller.HandlePrimaryCommand("OpenProject|{\"Data\":{\"Name\":\"None.vx\"}}\n|", primary);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir.Path() / "Show" / "Show.vx");
    EXPECT_TRUE(controller.projectToOpen.empty());
}

TEST_F(VornetCommands, AnObjectEventGoesToTheObjectOrToTheNodesPin)
{
    CommandNode* node = CreateObjectWithNewId<CommandNode>(1, glm::vec2(0.0f));
    auto pin = std::make_unique<CommandPin>(node);
    CommandPin* first = pin.get();
    node->AppendInput(std::move(pin));
    const std::string id = std::to_string(node->VXId());
    struct Case
    {
        std::string payload;
        size_t onNode, onPin;
    };
    const Case cases[] = {
        {R"({"Sender": )" + id + R"(, "Event": "Kill"})", 1, 0},
        {R"({"Sender": )" + id + R"(, "IO": -1, "Event": "Kill"})", 2, 0},
        {R"({"Sender": )" + id + R"(, "IO": 0, "Event": "Trigger"})", 2, 1},
        // One past the pins, below zero, another object, missing members: nothing.
        {R"({"Sender": )" + id + R"(, "IO": 1, "Event": "Trigger"})", 2, 1},
        {R"({"Sender": )" + id + R"(, "IO": -2, "Event": "Trigger"})", 2, 1},
        {R"({"Sender": 987654, "Event": "Kill"})", 2, 1},
        {R"({"Sender": )" + id + "}", 2, 1},
        {R"({"Event": "Kill"})", 2, 1},
        {"Kill", 2, 1},
    };
    for (const Case& c : cases)
    {
        controller.HandleObjectEvent(c.payload);
        EXPECT_EQ(node->commands.size(), c.onNode) << c.payload;
        EXPECT_EQ(first->commands.size(), c.onPin) << c.payload;
    }
    EXPECT_EQ(first->commands.front(), "Trigger");
}

TEST_F(VornetCommands, AnObjectEventKnowsWhichMachineSentIt)
{
    NEEDS_COMMAND_TABLE();
    struct SenderNode : CommandNode
    {
        using CommandNode::CommandNode;
        VornetController* controller = nullptr;
        std::vector<const VorexaDeviceNode*> senders;
        void HandleCommand(std::string) override { senders.push_back(controller->objectEventSender); }
    };
    SenderNode* node = CreateObjectWithNewId<SenderNode>(1, glm::vec2(0.0f));
    node->controller = &controller;
    VorexaDeviceNode& primary = BecomeSecondary();
    controller.HandlePrimaryCommand("VXObjectEvent|{\"Sender\": " + std::to_string(node->VXId()) + ", \"Event\": \"Kill\"}|",
                                    primary);
    ASSERT_EQ(node->senders.size(), 1u);
    EXPECT_EQ(node->senders[0], &primary);
    EXPECT_EQ(controller.objectEventSender, nullptr);
}

TEST_F(VornetCommands, AMessageIsLoggedWithWhoSentIt)
{
    VorexaDeviceNode& peer = BecomePrimary();
    struct Case
    {
        const char* payload;
        const char* line;
    };
    const Case cases[] = {
        {R"({"type": 1, "text": "Disk full"})", "Message: \"Disk full\" from \"Left (10.0.0.2)\""},
        // A "|" travels escaped and is logged as itself.
        {R"({"type": 0, "text": "a\u007cb"})", "Message: \"a|b\" from \"Left (10.0.0.2)\""},
        {R"({"type": 0})", "Couldn't find text object"},
        {R"({"text": "x"})", "Couldn't find type object"},
        {"Disk full", "Couldn't parse message"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogText caseLog;
        controller.HandleMessageCommand(c.payload, peer);
        EXPECT_TRUE(caseLog.Has(c.line)) << c.payload << "\n" << caseLog.Text();
    }
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    vxtest::LogText onSecondary;
    controller.HandleMessageCommand(R"({"type": 0, "text": "Hello"})", peer);
    EXPECT_TRUE(onSecondary.Has("Message: \"Hello\" from Primary"));
}

TEST_F(VornetCommands, ThePrimaryAppliesAMachinesRecordAndReportsItsCountNext)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& peer = BecomePrimary();
    now += 5;
    EXPECT_TRUE(controller.HandleMachineCommand(R"(Update|U|1234|{"UndoRedo": []}|)", peer));
    EXPECT_EQ(peer.reportedObjectCount, 1234);
    EXPECT_EQ(peer.consistencyStartNs, now);
    EXPECT_TRUE(controller.idCheckRequested);
    EXPECT_FALSE(log.Has("Failed to"));
    // The next sync step asks for the count; the request is used up by it.
    controller.MachineSyncStep();
    EXPECT_FALSE(controller.idCheckRequested);

    // A record that does not apply is counted, and the count is still taken.
    vxtest::LogText second;
    controller.HandleMachineCommand("Update|R|1240|garbage|", peer);
    EXPECT_EQ(peer.reportedObjectCount, 1240);
    EXPECT_TRUE(second.Has("Failed to process 1 commands from \"Left (10.0.0.2)\"."));
    EXPECT_FALSE(second.Has("Failed to parse command"));
    // A count that is not a number: the stored one stays.
    controller.HandleMachineCommand(R"(Update|U|12a4|{"UndoRedo": []}|)", peer);
    EXPECT_EQ(peer.reportedObjectCount, 1240);
    // Pieces missing after Update: a parse failure, nothing read beyond.
    vxtest::LogText third;
    controller.HandleMachineCommand("Update|U|", peer);
    EXPECT_TRUE(third.Has("Failed to parse command from \"Left (10.0.0.2)\"."));
}

// A record may remove the very entry of the machine that sent it, for a machine's undo of its
// discovery is relayed to the group: the rest of that message is not carried out for a machine
// that is no longer there, and nothing reaches for its entry again.
TEST_F(VornetCommands, ARecordThatRemovesItsSendersEntryEndsTheMessage)
{
    NEEDS_COMMAND_TABLE();
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    const auto removal = [](const char* address) {
        return std::string(R"(Update|R|5|{"UndoRedo": [{"Stage": 8, "Event": 8, "Data": {"VXType": 11, "DataAddr": ")") +
               address + R"("}}]}|)";
    };
    struct Case
    {
        bool onPrimary;
        std::string message;
    };
    const Case cases[] = {
        {true, removal("10.0.0.2") + "Disconnecting|empty|"},
        {true, removal("10.0.0.2") + "Save|Show.vx|"},
        {false, removal("10.0.0.1") + "Save|Show.vx|"},
        {false, removal("10.0.0.1") + "Update|U|7|{\"UndoRedo\": []}|"},
    };
    for (const Case& c : cases)
    {
        GetMachineList().ClearPeers();
        calls.clear();
        vxtest::LogText caseLog;
        VorexaDeviceNode& sender = c.onPrimary ? BecomePrimary() : BecomeSecondary();
        const std::string address = sender.DataAddr();
        if (c.onPrimary)
            controller.HandleMachineCommand(c.message, sender);
        else
            controller.HandlePrimaryCommand(c.message, sender);
        EXPECT_EQ(GetMachineList().FindByDataAddr(address), nullptr) << c.message;
        EXPECT_TRUE(calls.empty()) << c.message;
        EXPECT_FALSE(caseLog.Has("disconnecting")) << c.message << "\n" << caseLog.Text();
        EXPECT_TRUE(caseLog.Has("removed its own machine entry")) << c.message << "\n" << caseLog.Text();
    }
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

// A record that removes its sender's entry and makes another machine's in the same go: the new
// entry may stand in the removed one's memory, and the rest of the message is still not its.
TEST_F(VornetCommands, ARecordThatReplacesItsSendersEntryLeavesTheNewEntryAlone)
{
    NEEDS_COMMAND_TABLE();
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    const std::string message =
        R"(Update|R|5|{"UndoRedo": [{"Stage": 8, "Event": 8, "Data": {"VXType": 11, "DataAddr": "10.0.0.2"}},)"
        R"({"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.9", "Name": "Other"}}]}|Disconnecting|empty|)";
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        GetMachineList().ClearPeers();
        calls.clear();
        vxtest::LogText caseLog;
        VorexaDeviceNode& sender = BecomePrimary();
        controller.HandleMachineCommand(message, sender);
        EXPECT_EQ(GetMachineList().FindByDataAddr("10.0.0.2"), nullptr);
        VorexaDeviceNode* other = GetMachineList().FindByDataAddr("10.0.0.9");
        ASSERT_NE(other, nullptr) << caseLog.Text();
        EXPECT_NE(other->disconnectMemo, 5) << "attempt " << attempt << "\n" << caseLog.Text();
        EXPECT_FALSE(caseLog.Has("disconnecting")) << caseLog.Text();
        EXPECT_TRUE(caseLog.Has("removed its own machine entry")) << caseLog.Text();
    }

    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

TEST_F(VornetCommands, ThePrimaryCarriesOutWhatItsGroupAsks)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& peer = BecomePrimary();
    struct Case
    {
        const char* message;
        std::vector<ProjectCall> expected;
        const char* line;  // a line the handling logs; "" for none checked
    };
    const Case cases[] = {
        {"Save|Show.vx|", {{6, "Show.vx", true}}, "Received: \"Save\" from \"Left (S) (10.0.0.2)\""},
        // Device data does not flow towards the Primary: it ends the message.
        {"DDD|12|{}|\n|Save|Show.vx|", {}, ""},
        {"DataGet|{\"Data\":{}}|Save|Show.vx|", {}, ""},
        {"Nonsense|x|Save|Show.vx|", {}, ""},
        {"Test|empty|Save|Show.vx|", {{6, "Show.vx", true}}, "Received: \"Test\""},
        {"AssetReload|{\"Data\":{\"ID\":0}}|", {{34, "{\"Data\":{\"ID\":0}}", true}}, ""},
        // The outputs' EDID work, carried out on the Primary: a request without its data is
        // the outputs' to refuse.
        {"EDID|{\"Data\":5}|", {}, "Couldn't find Data object"},
        {"QAR|{\"Command\": 1,\"Args\": -1}|", {}, "Received: \"QAR\" from \"Left (S) (10.0.0.2)\""},
    };
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    int recorderCommands = 0;
    controller.receivedLinks.qaRemoteCommand = [&recorderCommands](const std::string&) {
        ++recorderCommands;
        return true;
    };
    for (const Case& c : cases)
    {
        calls.clear();
        vxtest::LogText caseLog;
        controller.HandleMachineCommand(c.message, peer);
        EXPECT_EQ(calls, c.expected) << c.message;
        if (*c.line)
        {
            EXPECT_TRUE(caseLog.Has(c.line)) << c.message << "\n" << caseLog.Text();
        }
    }
    DestroyVideoOutputController();
    // The QA recorder is given the group member's command.
    EXPECT_EQ(recorderCommands, 1);
    projectResult = VornetCommandOutcome::Failed;
    vxtest::LogText failed;
    controller.HandleMachineCommand("Save|Show.vx|", peer);
    EXPECT_TRUE(failed.Has("Couldn't save project file \"Show.vx\""));
    // A Save the project manager refused logged its own reason; it is no failed save.
    projectResult = VornetCommandOutcome::Refused;
    vxtest::LogText refused;
    controller.HandleMachineCommand("Save|Other.vx|", peer);
    EXPECT_FALSE(refused.Has("Couldn't save project file")) << refused.Text();
}

// A machine's cluster window asks its Primary to host frame sync ("Request Vorsync start") or
// to stop it ("Request Vorsync stop"): the Primary starts a session it leads, once, or ends the
// one it has. A machine whose sync link is down is not taken into the session it asks to join.
TEST_F(VornetCommands, ThePrimaryStartsAndEndsFrameSyncWhenItsGroupAsks)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& peer = BecomePrimary();
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    struct ForgetVorsync
    {
        ~ForgetVorsync() { SetVorsyncController(nullptr); }
    } forget;
    auto reaped = [&] {
        return vxtest::StepUntil([&] { return !vorsync.HasSession(); }, [&] { vorsync.InviteMembers(); });
    };

    controller.HandleMachineCommand("CreateSync|empty|", peer);
    ASSERT_TRUE(vorsync.HasSession());
    VorsyncSession* session = vorsync.Session();
    EXPECT_TRUE(session->IsLeader());
    EXPECT_TRUE(log.Has("Received: \"CreateSync\" from \"Left (S) (10.0.0.2)\""));
    // Asked again while it runs: the same session goes on.
    controller.HandleMachineCommand("CreateSync|empty|", peer);
    EXPECT_EQ(vorsync.Session(), session);

    controller.HandleMachineCommand("JoinSyncSession|empty|", peer);
    EXPECT_FALSE(log.Has("added to Vorsync."));
    EXPECT_EQ(session->MemberCount() + session->PendingCount(), 0u);

    {
        vxtest::LogText ending;
        controller.HandleMachineCommand("DestroySync|empty|", peer);
        EXPECT_TRUE(ending.Has("Ending Vorsync")) << ending.Text();
    }
    EXPECT_TRUE(reaped()) << "the session ends";
    // Nothing to end: nothing happens.
    vxtest::LogText nothing;
    controller.HandleMachineCommand("DestroySync|empty|", peer);
    EXPECT_FALSE(nothing.Has("Ending Vorsync")) << nothing.Text();
    EXPECT_FALSE(vorsync.HasSession());
}

TEST_F(VornetCommands, AMachineThatSaysItIsLeavingIsExpectedToGo)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& peer = BecomePrimary();
    peer.SetWantConnected(true);
    controller.HandleMachineCommand("Disconnecting|empty|", peer);
    EXPECT_EQ(peer.disconnectMemo, 5);
    EXPECT_FALSE(peer.WantConnected());
    EXPECT_TRUE(log.Has("\"Left (10.0.0.2)\" disconnecting"));
}

TEST_F(VornetCommands, ADataInfoIsAnsweredWithThePrimarysOwn)
{
    NEEDS_COMMAND_TABLE();
    VorexaDeviceNode& peer = BecomePrimary();
    peer.needsDataInfo = false;
    controller.HandleMachineCommand("DataInfo|{}|", peer);
    EXPECT_TRUE(peer.needsDataInfo);
    EXPECT_FALSE(log.Has("Received: \"DataInfo\""));
}

TEST_F(VornetCommands, TheAssetPresenceCheckWaitsFourRoundsForAnswers)
{
    VorexaDeviceNode& peer = BecomePrimary();
    struct Case
    {
        bool answers;
        int answerInRound;  // the round before which the machine answers
        int endRound;       // the round that ends the check
        bool warned;
    };
    const Case cases[] = {{false, 0, 4, true}, {true, 2, 2, false}, {true, 1, 1, false}};
    for (const Case& c : cases)
    {
        vxtest::LogText caseLog;
        peer.assetsUpdateId = 3;
        controller.assetPresence.pending = {{&peer, peer.serial, 3, false}};
        controller.assetPresence.active = true;
        controller.assetPresence.rounds = 0;
        controller.assetPresence.startNs = now;
        // Nothing happens before a round's half second is over.
        now += 500'000'000;
        controller.CheckAssetPresence();
        EXPECT_EQ(controller.assetPresence.rounds, 0);
        int round = 0;
        while (controller.assetPresence.active && round < 10)
        {
            now += 500'000'001;
            ++round;
            if (c.answers && round == c.answerInRound) peer.assetsUpdateId = 4;
            controller.CheckAssetPresence();
        }
        EXPECT_EQ(round, c.endRound);
        EXPECT_EQ(caseLog.Has("Not everyone responded in time for asset presence check"), c.warned) << caseLog.Text();
        EXPECT_TRUE(controller.assetPresence.pending.empty());
    }
}

TEST_F(VornetCommands, AMessageFromThePrimaryOverARealLinkIsCarriedOut)
{
    NEEDS_COMMAND_TABLE();
    // Both ends on this machine: the Primary's entry and the local entry share 127.0.0.1.
    MachineList& list = GetMachineList();
    list.SetLocalRole(MachineRole_Secondary);
    list.Local().SetGroupName("STAGE-A");
    VorexaDeviceNode& stranger = list.Append();
    stranger.info.role = MachineRole_Primary;
    stranger.info.MachineName = "STAGE-B";
    stranger.info.DataAddr = "127.0.0.1";

    VornetDataConnection secondary;
    VornetDataConnection primary;
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen("127.0.0.1", port));
    ASSERT_TRUE(primary.Connect("127.0.0.1", "127.0.0.1", port));
    // Polled like the frame loop; the bound only keeps a fault from hanging the run.
    auto frames = [&](const std::function<bool()>& done) { return vxtest::PolledUntil(done, {&secondary, &primary}); };
    ASSERT_TRUE(frames([&] { return secondary.Announced() && primary.Announced(); }));
    // A "|" inside the JSON of a note travels escaped and cannot cut the message.
    ASSERT_TRUE(primary.Send("Save|Show.vx|Message|{\"type\": 0, \"text\": \"a\\u007cb\"}\n|SnapshotsDelete|a.vx;|"));
    std::string message;
    ASSERT_TRUE(frames([&] { return secondary.PopMessage(message); }));

    // The link's far end is a Primary, but of another group: refused.
    EXPECT_EQ(controller.OwnPrimaryAt(secondary.PeerAddress()), nullptr);
    VorexaDeviceNode& own = list.Append();
    own.info.role = MachineRole_Primary;
    own.info.MachineName = "STAGE-A";
    own.info.DataAddr = "127.0.0.1";
    VorexaDeviceNode* from = controller.OwnPrimaryAt(secondary.PeerAddress());
    ASSERT_EQ(from, &own);
    EXPECT_TRUE(controller.HandlePrimaryCommand(message, *from));
    const std::vector<ProjectCall> expected = {{6, "Show.vx", true}, {23, "a.vx;", true}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(log.Has("Message: \"a|b\" from Primary")) << log.Text();
    primary.Cancel();
    secondary.Cancel();
}

// A transfer asked for by a permitted Editor is started from the frame step's handling, which
// holds the controller's lock: nothing on the way takes that lock again.
TEST_F(VornetCommands, AnEditorsProjectTransferRequestStartsTheTransferUnderTheFrameStepsLock)
{
    NEEDS_COMMAND_TABLE();
    vxtest::TempFolder temp;
    const std::filesystem::path project = temp / "Show.vx";
    std::ofstream(project) << "{}";
    SetCurrentProjectPath(project);
    struct ForgetProject
    {
        ~ForgetProject() { SetCurrentProjectPath({}); }
    } forget;

    VorexaDeviceNode& editor = BecomePrimary(MachineRole_Editor);
    editor.info.DataAddr = "127.0.0.1";
    editor.info.VNPP = "\\\\127.0.0.1\\Projects\\";
    editor.SetProjectTransferRequest(true);

    // The Editor's end of the link listens; the Primary's entry for it connects out.
    VornetDataConnection far;
    int32_t port = -1;
    ASSERT_TRUE(far.Listen("127.0.0.1", port));
    ASSERT_TRUE(editor.dataConnection->Connect("127.0.0.1", "127.0.0.1", port));
    auto frames = [&](const std::function<bool()>& done) {
        return vxtest::PolledUntil(done, {&far, editor.dataConnection.get()});
    };
    ASSERT_TRUE(frames([&] { return far.Announced() && editor.dataConnection->Announced(); }));
    ASSERT_TRUE(far.Send("ProjTransferRequest|{}|"));
    ASSERT_TRUE(frames([&] { return editor.dataConnection->QueuedCount() > 0; }));

    // Handled as the Primary's frame step handles its group's messages. A lock taken twice
    // would never return: the wait's bound only turns that into a failure.
    auto handled = std::async(std::launch::async, [&] { controller.HandleGroupMessages(); });
    ASSERT_EQ(handled.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the handling hangs";
    EXPECT_TRUE(controller.TransfersQueued()) << log.Text();
    EXPECT_NE(controller.transferLog.Text().find("Adding Project file"), std::string::npos) << controller.transferLog.Text();
    controller.transferQueue.clear();
    editor.dataConnection->Cancel();
    far.Cancel();
}
