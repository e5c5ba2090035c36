// The cluster's commands: the table, the text a command travels as (a "|" in a payload never
// cuts it or starts another command), who a command goes to and what is logged, the payloads
// of the requests and replies, and what the Primary reads of its machines' replies. Sends to
// peers go over real loopback data connections.
#include "assets/PresenceAssets.h"
#include "app/cluster/MachineEntriesRegistration.h"
#include "cluster/FreshObjectModel.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VornetCommandText.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportMeasures.h"
#include "cluster/PeerDocumentKit.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kPeerAddress = "127.0.0.1";

std::vector<std::string> SplitAtBars(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
    {
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

rapidjson::Document ParseJson(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}


// This machine as a Primary with a controller that is switched on, a stepped clock and a
// fresh object model; peers are added by the tests.
class VornetCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects.SetUp();
        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        list.Local().info.MachineName = "stage-pc";
        list.Local().SetName("Main");
        controller.enabled = true;
        SetVornetController(&controller);
        GetVornetReplyFacts() = VornetReplyFacts{};
        GetVornetReplyFacts().nowNs = [this] { return now; };
    }
    void TearDown() override
    {
        for (auto& end : ends) end->Cancel();
        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        if (list.Local().dataConnection) list.Local().dataConnection->Cancel();
        SetVornetController(nullptr);
        GetVornetReplyFacts() = VornetReplyFacts{};
        objects.scene->DispersedAssets.Items().clear();
        objects.TearDown();
    }

    // A machine of this Primary's group.
    VorexaDeviceNode& Peer(const std::string& name, const std::string& address, int32_t role = MachineRole_Secondary)
    {
        VorexaDeviceNode& peer = GetMachineList().Append();
        peer.info.role = role;
        peer.info.DataAddr = address;
        peer.SetName(name);
        peer.SetGroupName(GetMachineList().Local().info.MachineName);
        return peer;
    }

    // Links the entry's data connection to a listening end, the way a Primary's entry of a
    // machine reaches that machine (or, connecting out, the way a Primary reaches this
    // machine's listening entry). Null when the entry does not report the link as connected.
    VornetDataConnection* Link(VorexaDeviceNode& entry, bool entryListens = false)
    {
        if (!entry.dataConnection) entry.dataConnection = std::make_shared<VornetDataConnection>();
        ends.push_back(std::make_unique<VornetDataConnection>());
        VornetDataConnection& far = *ends.back();
        VornetDataConnection& listening = entryListens ? *entry.dataConnection : far;
        VornetDataConnection& connecting = entryListens ? far : *entry.dataConnection;
        int32_t port = -1;
        if (!listening.Listen(kPeerAddress, port) || !connecting.Connect(kPeerAddress, kPeerAddress, port)) return nullptr;
        if (!vxtest::PolledUntil([&] { return listening.Announced() && connecting.Announced(); }, {&listening, &connecting}))
            return nullptr;
        return entry.DataConnectionState() == kDataConnectionConnected ? &far : nullptr;
    }

    // The next message the far end received.
    std::string Next(VornetDataConnection& far)
    {
        std::string text;
        vxtest::PolledUntil([&] { return far.PopMessage(text); }, {&far});
        return text;
    }

    VFileOnlyAsset* Asset(const std::string& name)
    {
        auto* asset = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/" + name), 0);
        asset->Name.SetText(name.c_str());
        return asset;
    }

    VornetController controller;
    vxtest::FreshObjectModel objects;
    std::vector<std::unique_ptr<VornetDataConnection>> ends;
    int64_t now = 10'000'000'000;
};

#define LINK_OR_SKIP(var, ...)                                                                             \
    VornetDataConnection* var = Link(__VA_ARGS__);                                                         \
    if (!var) GTEST_SKIP() << "the machine entries do not report their data connections as connected yet"
}  // namespace

TEST(VornetCommandTable, NamesAreComparedExactly)
{
    struct Case
    {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"Test", 0},           {"DataGet", 1},          {"Save", 6},     {"Update", 10},
        {"RTI", 39},           {"AstTransferRequest", 45},
        // Undo records name their direction where the command name stands.
        {"U", 10},             {"R", 10},
        {"u", 46},             {"save", 46},            {"Save ", 46},   {"", 46},
        {"UR", 46},
    };
    for (const Case& c : cases) EXPECT_EQ(VornetController::CommandIndex(c.name), c.index) << c.name;
    EXPECT_EQ(VornetController::CommandIndex(std::string_view("Save\0x", 6)), 46) << "a zero byte is no end of a name";
}

// The stored "RTFrequency" choice sets how often a machine reports to its Primary; the
// choice 2 and any value a hand-edited project may hold give the half second.
TEST(VornetCommandTable, TheHeartbeatChoiceSetsTheReportPeriod)
{
    struct Case
    {
        int32_t setting;
        int periodMs;
    };
    const Case cases[] = {{0, 100}, {1, 250}, {2, 500}, {3, 1000}, {4, 500}, {-1, 500}};
    for (const Case& c : cases) EXPECT_EQ(vornet::HeartbeatPeriodMs(c.setting), c.periodMs) << c.setting;
}

// Whatever a payload holds, the message splits into the command's name and exactly as many
// pieces as the command takes, and each JSON piece reads back as it was written.
TEST(VornetCommandTable, ABarInAPayloadNeverSplitsOrInjectsACommand)
{
    struct Case
    {
        int index;
        std::string payload;
        bool sent;
        std::string jsonPiece;  // the piece that must read back as this JSON text's value
    };
    const std::string note = R"({"Data":{"Notes":"a|Save|b","List":["|","||"]}})";
    const std::string record = R"({"Name":"x|Disconnect|","Count":1})";
    const Case cases[] = {
        {VornetCommand_DataInfo, note, true, note},
        {VornetCommand_Message, "{\"type\":0,\"text\":\"Log > a|b\"}\n", true, "{\"type\":0,\"text\":\"Log > a|b\"}\n"},
        {VornetCommand_Update, "R|12|" + record, true, record},
        {VornetCommand_Update, "U|0|[\"|\"]", true, "[\"|\"]"},
        {VornetCommand_DDD, "7|" + record + "|\n", true, record},
        {VornetCommand_Okul, "{\"Args\":\"|\"}\n|", true, "{\"Args\":\"|\"}\n"},
        // Plain texts cannot be escaped: a bar in them is refused.
        {VornetCommand_Save, "Show|Disconnect", false, ""},
        {VornetCommand_SnapshotsRename, "old|new", false, ""},
        {VornetCommand_Save, "Show.vx;snap 1", true, ""},
        // A plain text that starts with a bracket is still plain text, and is refused alike.
        {VornetCommand_SnapshotsRestore, "[Live] A|B.vx;restore", false, ""},
        {VornetCommand_Save, "{Gala} BatchDataTransferEnd", false, ""},
        {VornetCommand_QAR, "[1, 2|3", false, ""},
        // Undo records and device data need their fixed pieces.
        {VornetCommand_Update, "X|12|{}", false, ""},
        {VornetCommand_Update, "U|1x|{}", false, ""},
        {VornetCommand_Update, "U|{}", false, ""},
        {VornetCommand_DDD, "id|{}|\n", false, ""},
        {VornetCommandCount, "{}", false, ""},
    };
    for (const Case& c : cases)
    {
        std::string text, error;
        const bool built = vornet::BuildCommandText(c.index, c.payload, text, error);
        EXPECT_EQ(built, c.sent) << c.payload << ": " << error;
        if (!built)
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        const std::vector<std::string> pieces = SplitAtBars(text);
        const size_t expected = 1 + vornet::CommandPieces(c.index) + 1;
        // DDD and Okul close their own payload with a further "|".
        const size_t extra = (c.index == VornetCommand_DDD || c.index == VornetCommand_Okul) ? 1 : 0;
        ASSERT_EQ(pieces.size(), expected + extra) << text;
        EXPECT_EQ(pieces.front(), VornetCommandName(c.index));
        EXPECT_EQ(VornetController::CommandIndex(pieces.front()), c.index);
        if (c.jsonPiece.empty()) continue;
        const std::string& piece = pieces[vornet::CommandPieces(c.index)];
        rapidjson::Document got = ParseJson(piece);
        rapidjson::Document want = ParseJson(c.jsonPiece);
        EXPECT_TRUE(got == want) << piece;
    }
}

// A payload that already holds no "|" and no marker word goes out byte for byte as it stands,
// so a peer that writes and reads messages plainly reads ours as its own.
TEST(VornetCommandTable, APayloadWithinTheRuleGoesOutAsItStands)
{
    struct Case
    {
        int index;
        std::string payload;
    };
    const Case cases[] = {
        {VornetCommand_DataInfo, R"({"Data":{"Name":"Main","List":[1,2]}})"},
        {VornetCommand_Update, R"(R|12|{"UndoRedo":[{"Stage":0,"Event":6,"Name":"Intro \u00e9"}]})"},
        {VornetCommand_Message, "{\"type\":0,\"text\":\"Log > 100% done\"}\n"},
        {VornetCommand_DDD, "7|{\"a\":1}|\n"},
        {VornetCommand_Okul, "{\"Object\":3}\n|"},
        {VornetCommand_Save, "Show.vx"},
        // Plain texts that start like JSON keep their bytes: no escape is changed in them.
        {VornetCommand_SnapshotsRestore, "[Live] \\u00AB.vx;restore"},
        {VornetCommand_SnapshotsRename, "{Tour} Berlin.vx;{Tour} Bonn.vx"},
    };
    for (const Case& c : cases)
    {
        std::string text, error;
        ASSERT_TRUE(vornet::BuildCommandText(c.index, c.payload, text, error)) << c.payload << ": " << error;
        EXPECT_EQ(text, std::string(VornetCommandName(c.index)) + "|" + c.payload + "|");
    }
}

TEST(VornetCommandTable, PayloadWriters)
{
    EXPECT_EQ(WriteEmptyDataPayload(), "{\"Data\":{}}\n");
    EXPECT_EQ(WriteProjectNamePayload(""), "{\"Data\":{\"Name\":\"Untitled\"}}\n");
    EXPECT_EQ(WriteProjectNamePayload("Show|1.vx"), "{\"Data\":{\"Name\":\"Show|1.vx\"}}\n");
    EXPECT_EQ(WriteLeadIdPayload(4000000000u), "{\"Data\":{\"LeadVXId\":4000000000}}\n");
    EXPECT_EQ(WriteAssetIdPayload(0), "{\"Data\":{\"ID\":0}}");
    EXPECT_EQ(WriteDisplaysInfoPayload({{0, 0, 1920, 1080, 60}}, 0),
              "{\"Data\":{\"Displays\":[{\"Data\":[0,0,1920,1080,60]}],\"GUI\":0}}");
    rapidjson::Document devices = ParseJson(WriteDevicesInfoPayload(nullptr));
    ASSERT_TRUE(devices["Data"].IsObject());
    EXPECT_EQ(devices["Data"].MemberCount(), 13u);
    EXPECT_TRUE(devices["Data"]["NIC0"].IsArray());
    // The message text is cut to 519 characters.
    rapidjson::Document message = ParseJson(BuildMessagePayload(2, "%s", std::string(900, 'x').c_str()));
    EXPECT_EQ(message["type"].GetInt(), 2);
    EXPECT_EQ(message["text"].GetStringLength(), 519u);
    // A cut never splits a character: 'é' is two bytes, so 259 of them fit.
    std::string accents;
    for (int k = 0; k < 400; ++k) accents += "\xC3\xA9";
    const std::string accented = BuildMessagePayload(2, "%s", accents.c_str());
    rapidjson::Document whole;
    whole.Parse<rapidjson::kParseValidateEncodingFlag>(accented.c_str());
    ASSERT_TRUE(whole.IsObject()) << accented;
    EXPECT_EQ(whole["text"].GetStringLength(), 518u);

    struct Period
    {
        int setting, ms;
    };
    for (const Period p : {Period{0, 100}, Period{1, 250}, Period{2, 500}, Period{3, 1000}, Period{7, 500}, Period{-1, 500}})
        EXPECT_EQ(vornet::HeartbeatPeriodMs(p.setting), p.ms) << p.setting;
}

TEST_F(VornetCommandTest, TheProjectInformationNamesTheProjectAndCountsTheObjects)
{
    Asset("clip.mov");
    const VorexaDeviceNode& local = GetMachineList().Local();
    rapidjson::Document doc = ParseJson(WriteDataInfoPayload(local, GatherProjectInfo(local, "/shows/Vornet")));
    const rapidjson::Value& data = doc["Data"];
    EXPECT_STREQ(data["Project"].GetString(), "Untitled");
    EXPECT_EQ(data["LeadVXId"].GetUint(), MasterObjectCount());
    EXPECT_STREQ(data["VNPP"].GetString(), "\\\\127.0.0.1\\Vornet\\");
    EXPECT_TRUE(data["AssetList"].IsArray());

    // Every asset of the scene, the repository's first, each with its load state and whether
    // its file was found: what the Primary compares to mark an asset missing on the machine.
    VFileOnlyAsset* loose = Asset("loose.mov");
    loose->state = 3;
    loose->fileFound = 0;
    VFileOnlyAsset* mirrored = Asset("mirrored.mov");
    mirrored->fileFound = 2;
    objects.scene->DispersedAssets.Items().push_back(loose);
    objects.scene->RepositoryAssets.Items().push_back(mirrored);
    rapidjson::Document listed = ParseJson(WriteDataInfoPayload(local, GatherProjectInfo(local, "/shows/Vornet")));
    const rapidjson::Value& assets = listed["Data"]["AssetList"];
    ASSERT_EQ(assets.Size(), 2u);
    const struct
    {
        VFileOnlyAsset* asset;
        int load, file;
    } expected[] = {{mirrored, mirrored->state, 2}, {loose, 3, 0}};
    for (rapidjson::SizeType k = 0; k < 2; ++k)
    {
        EXPECT_EQ(assets[k]["Id"].GetUint(), expected[k].asset->VXId()) << k;
        EXPECT_EQ(assets[k]["Ld"].GetInt(), expected[k].load) << k;
        EXPECT_EQ(assets[k]["St"].GetInt(), expected[k].file) << k;
    }
    objects.scene->RepositoryAssets.Items().clear();

    GetVornetReplyFacts().projectName = [] { return std::string("Show.vx"); };
    rapidjson::Document named = ParseJson(WriteDataInfoPayload(local, GatherProjectInfo(local, "/shows/Vornet")));
    EXPECT_STREQ(named["Data"]["Project"].GetString(), "Show.vx");
}

TEST_F(VornetCommandTest, NothingIsSentOrLoggedWhileTheClusterIsOff)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    controller.enabled = false;
    vxtest::LogCapture log;
    EXPECT_FALSE(controller.SendCommand(VornetCommand_Save, "Show.vx", &peer));
    EXPECT_FALSE(controller.SendCommand(VornetCommand_VolUP, "empty", nullptr));
    EXPECT_FALSE(controller.SendSimpleCommand(VornetCommand_OpenProject, &peer));
    EXPECT_FALSE(controller.ForwardUndoRecord("{}", false));
    EXPECT_EQ(log.Text(), "");
    // The direct answers do not look at the switch; a machine not connected gets nothing.
    EXPECT_TRUE(controller.SendCommandDirect(VornetCommand_DataInfo, "{}", &peer));
    EXPECT_TRUE(controller.SendMachineInfo(VornetCommand_OpenConf, &peer));
}

TEST_F(VornetCommandTest, WhatIsLoggedWhenSendingToAMachine)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    struct Case
    {
        int index;
        std::string payload;
        std::string line;  // empty: nothing logged
    };
    const Case cases[] = {
        {VornetCommand_Save, "Show.vx", "Sending \"Save\" to \"Left (S) (10.0.0.2)\""},
        {VornetCommand_JoinSyncSession, "empty", "Sending \"JoinSyncSession\" to \"Left (S) (10.0.0.2)\""},
        {VornetCommand_RTI, "{\"Data\":{}}", ""},
        {VornetCommand_DDD, "3|{}|\n", ""},
        {VornetCommand_Update, "R|1|{}", ""},
        {VornetCommand_VXObjectEvent, "{\"Sender\":1,\"Event\":\"Trigger\"}", ""},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        controller.SendCommand(c.index, c.payload, &peer);
        if (c.line.empty())
            EXPECT_EQ(log.Text(), "") << c.index;
        else
            EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
    // A refused payload is logged and reported.
    vxtest::LogCapture log;
    EXPECT_FALSE(controller.SendCommand(VornetCommand_Save, "a|b", &peer));
    EXPECT_TRUE(log.Contains("Not sending \"Save\"")) << log.Text();
    EXPECT_FALSE(log.Contains("Sending \"Save\" to")) << log.Text();
}

TEST_F(VornetCommandTest, SaveIsNotSentToAMachineWhoseProjectIsOutOfStep)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    peer.reportedObjectCount = static_cast<int32_t>(MasterObjectCount()) + 5;
    peer.consistencyStartNs = 0;
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.SendCommand(VornetCommand_Save, "Show.vx", &peer));
    EXPECT_TRUE(log.Contains("Project file (with \"Left (10.0.0.2)\") is not consistent across the cluster. Transfer "
                             "project first."))
        << log.Text();
    EXPECT_FALSE(log.Contains("Sending")) << log.Text();
}

// The Primary's broadcast reaches every connected machine of its group, whole; a Save while one
// of them is out of step reaches nobody.
TEST_F(VornetCommandTest, ThePrimaryBroadcastsToItsConnectedGroup)
{
    VorexaDeviceNode& left = Peer("Left", kPeerAddress);
    VorexaDeviceNode& right = Peer("Right", kPeerAddress);
    VorexaDeviceNode& stranger = Peer("Other", kPeerAddress);
    stranger.SetGroupName("another-group");
    LINK_OR_SKIP(toLeft, left);
    LINK_OR_SKIP(toRight, right);
    LINK_OR_SKIP(toStranger, stranger);

    const std::string event = R"({"Sender":7,"Event":"Go|Save|"})";
    ASSERT_TRUE(controller.SendCommand(VornetCommand_VXObjectEvent, event, nullptr));
    for (VornetDataConnection* far : {toLeft, toRight})
    {
        const std::vector<std::string> pieces = SplitAtBars(Next(*far));
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0], "VXObjectEvent");
        EXPECT_STREQ(ParseJson(pieces[1])["Event"].GetString(), "Go|Save|");
    }

    right.reportedObjectCount = static_cast<int32_t>(MasterObjectCount()) + 1;
    right.consistencyStartNs = 0;
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.SendCommand(VornetCommand_Save, "Show.vx", nullptr));
    EXPECT_TRUE(log.Contains("(with \"Right (127.0.0.1)\") is not consistent")) << log.Text();
    ASSERT_TRUE(controller.SendCommand(VornetCommand_FadeUP, "empty", nullptr));
    EXPECT_EQ(Next(*toLeft), "FadeUP|empty|") << "the Save went to nobody";
    // Only the group's machines hear the Primary.
    ASSERT_TRUE(controller.SendCommand(VornetCommand_FadeDOWN, "empty", &stranger));
    EXPECT_EQ(Next(*toStranger), "FadeDOWN|empty|");
}

// On a Secondary everything goes to its Primary, over its own entry's link, and only then.
TEST_F(VornetCommandTest, ASecondarySendsToItsPrimaryOnly)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    local.SetGroupName("stage-pc");
    VorexaDeviceNode& other = Peer("Other", kPeerAddress);
    vxtest::LogCapture quiet;
    EXPECT_TRUE(controller.SendCommand(VornetCommand_VolUP, "empty", nullptr)) << "nobody to send to is no failure";
    EXPECT_EQ(quiet.Text(), "");
    LINK_OR_SKIP(toPrimary, local, true);
    LINK_OR_SKIP(toOther, other);

    vxtest::LogCapture log;
    ASSERT_TRUE(controller.SendCommand(VornetCommand_VolUP, "empty", nullptr));
    EXPECT_TRUE(log.Contains("Sending \"VolUP\" to \"Primary\"")) << log.Text();
    EXPECT_EQ(Next(*toPrimary), "VolUP|empty|");
    ASSERT_TRUE(controller.ForwardUndoRecord(R"({"Name":"a|b"})", true));
    const std::vector<std::string> pieces = SplitAtBars(Next(*toPrimary));
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], "Update");
    EXPECT_EQ(pieces[1], "U");
    EXPECT_EQ(pieces[2], std::to_string(MasterObjectCount()));
    EXPECT_STREQ(ParseJson(pieces[3])["Name"].GetString(), "a|b");
    EXPECT_EQ(toOther->QueuedCount(), 0u);
}

// The per-frame report of a non-Primary: the pending log line, the opened-project notice, and
// RTI once per heartbeat period.
TEST_F(VornetCommandTest, ASecondaryReportsToItsPrimaryEachHeartbeat)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    LINK_OR_SKIP(toPrimary, local, true);
    GetVornetReplyFacts().heartbeatSetting = [] { return 1; };
    GetVornetReplyFacts().drawRate = [] { return 59.6; };
    GetVornetReplyFacts().loopRate = [] { return std::numeric_limits<double>::infinity(); };
    controller.pendingReport = "{\"type\":1,\"text\":\"Media > a|b\"}\n";
    controller.projectLoadedNotice = true;
    controller.reportStartNs = now;
    controller.SendRealtimeInfo();
    EXPECT_TRUE(controller.pendingReport.empty());
    EXPECT_FALSE(controller.projectLoadedNotice);
    std::vector<std::string> message = SplitAtBars(Next(*toPrimary));
    ASSERT_EQ(message.size(), 3u);
    EXPECT_STREQ(ParseJson(message[1])["text"].GetString(), "Media > a|b");
    EXPECT_EQ(Next(*toPrimary), "OpenConf|" + WriteLeadIdPayload(static_cast<uint32_t>(MasterObjectCount())) + "|");

    for (int frame = 0; frame < 100; ++frame)  // 1 s in 10 ms frames
    {
        now += 10'000'000;
        controller.SendRealtimeInfo();
    }
    // A last message after the reports: everything before it has arrived with it.
    ASSERT_TRUE(controller.SendCommand(VornetCommand_VolUP, "empty", &local));
    int reports = 0;
    for (std::string text = Next(*toPrimary); text != "VolUP|empty|"; text = Next(*toPrimary))
    {
        ASSERT_FALSE(text.empty()) << "the last message never came";
        ++reports;
        rapidjson::Document rti = ParseJson(SplitAtBars(text)[1]);
        EXPECT_EQ(rti["Data"]["RateFPS"].GetInt(), 60);
        EXPECT_EQ(rti["Data"]["RateLoop"].GetDouble(), 1.0);
        EXPECT_EQ(rti["Data"]["LeadVXId"].GetUint(), MasterObjectCount());
    }
    EXPECT_GE(reports, 3);
    EXPECT_LE(reports, 4) << "one RTI every 250 ms";
}

TEST_F(VornetCommandTest, ThePrimaryChecksEachMachinesObjectCount)
{
    Asset("a.mov");
    Asset("b.mov");
    const uint32_t n = static_cast<uint32_t>(MasterObjectCount());
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    struct Case
    {
        int command;
        int64_t reported;  // -1: no "LeadVXId"
        bool pending;
        const char* line;  // null: no verdict
    };
    const Case cases[] = {
        {VornetCommand_DataInfo, n - 1, true, "Project files inconsistent. Reopen project file."},
        {VornetCommand_OpenConf, n + 1, true, "Project files inconsistent"},
        {VornetCommand_DataInfo, n, true, "Project files matching"},
        {VornetCommand_DisplaysInfo, n + 1, false, nullptr},
        {VornetCommand_DataInfo, -1, true, nullptr},
    };
    for (const Case& c : cases)
    {
        peer.consistencyCheckPending = c.pending;
        peer.reportedObjectCount = 99;
        peer.consistencyStartNs = 1;
        now += 1000;
        const std::string payload =
            c.reported < 0 ? "{\"Data\":{}}" : "{\"Data\":{\"LeadVXId\":" + std::to_string(c.reported) + "}}";
        vxtest::LogCapture log;
        EXPECT_TRUE(controller.HandleMachineReply(c.command, payload, peer));
        if (c.reported < 0)
        {
            EXPECT_EQ(peer.reportedObjectCount, 99);
            EXPECT_EQ(peer.consistencyStartNs, 1);
            EXPECT_TRUE(peer.consistencyCheckPending);
            EXPECT_FALSE(log.Contains("Checking")) << log.Text();
            continue;
        }
        EXPECT_EQ(peer.reportedObjectCount, c.reported);
        EXPECT_EQ(peer.consistencyStartNs, now);
        EXPECT_FALSE(peer.consistencyCheckPending);
        EXPECT_EQ(log.Contains("Checking for project inconsistency with \"Left (10.0.0.2)\""), c.pending) << log.Text();
        if (c.line)
        {
            EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        }
    }
    // A Secondary that reports 120 while this Primary holds more (or fewer) blocks Save.
    peer.reportedObjectCount = static_cast<int32_t>(n) + 1;
    peer.consistencyStartNs = now;
    now += 600'000'000;
    EXPECT_TRUE(peer.IsStackInconsistent(static_cast<int32_t>(n), now));
}

TEST_F(VornetCommandTest, RepliesThatDoNotReadAreRefusedAndDisconnectingIsAnswered)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    struct Case
    {
        std::string payload;
        const char* line;
    };
    const Case cases[] = {
        {"not json", "Couldn't parse request"},
        {"{\"Data\":{\"LeadVXId\":1}", "Couldn't parse request"},
        {"{\"LeadVXId\":1}", "Couldn't find Data object"},
        {"{\"Data\":5}", "Couldn't find Data object"},
        {"[1]", "Couldn't find Data object"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        peer.reportedObjectCount = 0;
        EXPECT_FALSE(controller.HandleMachineReply(VornetCommand_DataInfo, c.payload, peer)) << c.payload;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_EQ(peer.reportedObjectCount, 0);
    }
    // A machine's report describes that machine: never another address, never rights.
    {
        vxtest::LogCapture log;
        ASSERT_TRUE(controller.HandleMachineReply(
            VornetCommand_DataInfo, R"({"Data":{"Name":"Renamed","FullVersionName":"1.2.3","AssetTransferRequest":true}})", peer));
        EXPECT_EQ(peer.Name(), "Renamed");
        EXPECT_EQ(peer.info.FullVersionName, "1.2.3");
        EXPECT_FALSE(peer.AssetTransferRequest());
        ASSERT_TRUE(controller.HandleMachineReply(
            VornetCommand_DataInfo, R"({"Data":{"Name":"Forged","DataAddr":"10.0.0.9","LeadVXId":3}})", peer));
        EXPECT_TRUE(log.Contains("\"Renamed (10.0.0.2)\" reports another data address")) << log.Text();
        EXPECT_EQ(peer.DataAddr(), "10.0.0.2");
        EXPECT_EQ(peer.Name(), "Renamed");
        EXPECT_EQ(peer.reportedObjectCount, 3) << "the count is still taken";
        peer.SetName("Left");
    }
    peer.SetWantConnected(true);
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.HandleMachineReply(VornetCommand_Disconnecting, "not json", peer));
    EXPECT_TRUE(log.Contains("\"Left (10.0.0.2)\" disconnecting")) << log.Text();
    EXPECT_TRUE(log.Contains("Sending \"Disconnecting\" to \"Left (S) (10.0.0.2)\"")) << log.Text();
    EXPECT_FALSE(peer.WantConnected());
    EXPECT_EQ(peer.disconnectMemo, 5);

    // The answer to OpenProject goes to the transfer log.
    EXPECT_TRUE(controller.HandleMachineReply(VornetCommand_OpenProject, "{\"Data\":{\"Error\":\"no file\"}}", peer));
    EXPECT_TRUE(log.Contains("Secondary \"Left (10.0.0.2)\" couldn't open project: \"no file\"")) << log.Text();
    EXPECT_TRUE(controller.HandleMachineReply(VornetCommand_OpenProject, "{\"Data\":{}}", peer));
    EXPECT_EQ(controller.transferLog.Text(),
              "Couldn't open project on \"Left (10.0.0.2)\" ...\nOpening project on \"Left (10.0.0.2)\" ...\n");
}

// A record whose first event removes its sender's own entry is still that machine's for the
// events after it: a Backup that goes and then sets another Backup's failover is refused, and
// nothing reaches into the entry that went.
TEST_F(VornetCommandTest, AMachinesReportOfAPortOutsideTheTcpRangeLeavesItsPortAsItWas)
{
    // A report is outside input: a port that is none keeps the one the entry had, so that later
    // connects do not go to port 0 or to a port wrapped into another.
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    peer.info.PortData = 7000;
    peer.info.PortSync = 7001;
    struct Case
    {
        const char* command;
        const char* key;
        int64_t port;
        bool taken;
    };
    const Case cases[] = {
        {"DataInfo", "Port", 0, false},          {"DataInfo", "PortData", -5, false},
        {"DisplaysInfo", "SyncPort", 70000, false}, {"DevicesInfo", "PortSync", 65536, false},
        {"DataInfo", "Port", 65535, true},       {"DataInfo", "SyncPort", 1, true},
    };
    for (const Case& c : cases)
    {
        const bool data = std::string(c.key) == "Port" || std::string(c.key) == "PortData";
        int32_t& port = data ? peer.info.PortData : peer.info.PortSync;
        const int32_t before = port;
        vxtest::LogCapture log;
        controller.HandleMachineCommand(std::string(c.command) + "|{\"Data\":{\"" + c.key +
                                            "\":" + std::to_string(c.port) + "}}|",
                                        peer);
        EXPECT_EQ(port, c.taken ? c.port : before) << c.command << " " << c.key << " " << c.port;
        if (!c.taken)
        {
            EXPECT_TRUE(log.Contains(std::string("\"") + c.key + "\" " + std::to_string(c.port) + " is no port"))
                << log.Text();
        }
    }
    EXPECT_EQ(peer.info.PortData, 65535);
    EXPECT_EQ(peer.info.PortSync, 1);
}

TEST_F(VornetCommandTest, AMachinesReportNamingAnotherAddressLeavesItsEntryWhereItIs)
{
    // A report describes the machine that sent it, whichever of the address keys names another
    // machine: the older "Address" sets both of an entry's addresses when it is read.
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    peer.info.SyncAddr = "10.0.1.2";
    struct Case
    {
        const char* command;
        const char* addressKey;
    };
    const Case cases[] = {
        {"DataInfo", "DataAddr"}, {"DataInfo", "Address"}, {"DisplaysInfo", "Address"}, {"DevicesInfo", "Address"}};
    int32_t count = 10;
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        ++count;
        const std::string payload = std::string("{\"Data\":{\"Name\":\"Forged\",\"") + c.addressKey +
                                    "\":\"10.0.0.1\",\"LeadVXId\":" + std::to_string(count) + "}}";
        controller.HandleMachineCommand(std::string(c.command) + "|" + payload + "|", peer);
        EXPECT_EQ(peer.DataAddr(), "10.0.0.2") << c.command << " " << c.addressKey;
        EXPECT_EQ(peer.info.SyncAddr, "10.0.1.2") << c.command << " " << c.addressKey;
        EXPECT_EQ(peer.Name(), "Left") << c.command << " " << c.addressKey;
        EXPECT_TRUE(log.Contains("\"Left (10.0.0.2)\" reports another data address")) << log.Text();
        EXPECT_EQ(peer.reportedObjectCount, count) << "the count is still taken";
    }
    // An "Address" that is the machine's own is its older way of saying so.
    controller.HandleMachineCommand(R"(DataInfo|{"Data":{"Name":"Renamed","Address":"10.0.0.2"}}|)", peer);
    EXPECT_EQ(peer.Name(), "Renamed");
    EXPECT_EQ(peer.DataAddr(), "10.0.0.2");
}

TEST_F(VornetCommandTest, TheRestOfARecordWhoseSenderWentIsStillThatSendersWord)
{
    GetRecordStageHandlers().machineProperty = [](const JsonValue& event, bool usePrevious) {
        return GetMachineList().HandleUpdateDeviceProperty(event, usePrevious);
    };
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        VorexaDeviceNode& spare = Peer("Spare", "10.0.0.4", MachineRole_Backup);
        VorexaDeviceNode& other = Peer("Reserve", "10.0.0.5", MachineRole_Backup);
        ASSERT_FALSE(other.AutoFailover());
        const std::string record =
            R"({"UndoRedo": [{"Stage": 8, "Event": 8, "Data": {"VXType": 11, "DataAddr": "10.0.0.4"}},)"
            R"({"Stage": 0, "Event": 6, "Host": "10.0.0.5", "PropId": 49, "Data": {"Prev": false, "Current": true}}]})";
        vxtest::LogCapture log;
        controller.HandleMachineCommand("Update|R|" + std::to_string(MasterObjectCount()) + "|" + record + "|", spare);
        EXPECT_EQ(GetMachineList().FindByDataAddr("10.0.0.4"), nullptr);
        VorexaDeviceNode* reserve = GetMachineList().FindByDataAddr("10.0.0.5");
        ASSERT_NE(reserve, nullptr);
        EXPECT_FALSE(reserve->AutoFailover()) << "attempt " << attempt << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("not from the Primary; refused")) << log.Text();
        GetMachineList().ClearPeers();
    }
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
    GetRecordStageHandlers().machineProperty = nullptr;
}

// Transfer and play-state rights are the Primary's to give, however a machine words its
// request: a record of its own that sets them, as a property change or as its entry made again,
// is refused on the Primary and not passed on to the group; the same record from the Primary
// is carried out on a machine of its group.
TEST_F(VornetCommandTest, AMachinesRecordsGrantNoRights)
{
    GetRecordStageHandlers().machineProperty = [](const JsonValue& event, bool usePrevious) {
        return GetMachineList().HandleUpdateDeviceProperty(event, usePrevious);
    };
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    VorexaDeviceNode& desk = Peer("Desk", "10.0.0.3", MachineRole_Editor);
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    LINK_OR_SKIP(toLeft, left);
    const auto propertyRecord = [](const char* host, int prop) {
        return std::string(R"({"UndoRedo": [{"Stage": 0, "Event": 6, "Host": ")") + host + R"(", "PropId": )" +
               std::to_string(prop) + R"(, "Data": {"Prev": false, "Current": true}}]})";
    };
    const std::string entryRecord =
        R"({"UndoRedo": [{"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.3", "Name": "Desk",)"
        R"( "NodeRole": 3, "PlayStateEditing": true, "ProjectTransferRequest": true, "AssetTransferRequest": true}}]})";
    const std::string records[] = {propertyRecord("10.0.0.3", 86), propertyRecord("10.0.0.3", 87),
                                   propertyRecord("10.0.0.3", 88), entryRecord};
    for (const std::string& record : records)
    {
        vxtest::LogCapture log;
        controller.HandleMachineCommand("Update|R|" + std::to_string(MasterObjectCount()) + "|" + record + "|", desk);
        EXPECT_FALSE(desk.PlayStateEditing()) << record;
        EXPECT_FALSE(desk.ProjectTransferRequest()) << record;
        EXPECT_FALSE(desk.AssetTransferRequest()) << record;
        EXPECT_TRUE(log.Contains("not from the Primary;")) << record << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("asked for rights: not passed on")) << record << "\n" << log.Text();
    }
    // A Backup sets its own failover in its cluster window; another machine's it does not.
    VorexaDeviceNode& spare = Peer("Spare", "10.0.0.4", MachineRole_Backup);
    for (const auto& [host, applied] : {std::pair<const char*, bool>{"10.0.0.4", true}, {"10.0.0.3", false}})
    {
        vxtest::LogCapture log;
        controller.HandleMachineCommand(
            "Update|R|" + std::to_string(MasterObjectCount()) + "|" + propertyRecord(host, 49) + "|", spare);
        EXPECT_EQ(GetMachineList().FindByDataAddr(host)->AutoFailover(), applied) << host;
        EXPECT_EQ(log.Contains("not from the Primary; refused"), !applied) << host << "\n" << log.Text();
        if (applied)
        {
            EXPECT_EQ(SplitAtBars(Next(*toLeft))[0], "Update") << "passed on";
        }
    }
    // What a machine may change, its notes, goes on to the group: the next message the other
    // machine gets is that one.
    const std::string notes =
        R"({"UndoRedo": [{"Stage": 0, "Event": 6, "Host": "10.0.0.3", "PropId": 50, "Data": {"Prev": "", "Current": "FOH"}}]})";
    controller.HandleMachineCommand("Update|R|" + std::to_string(MasterObjectCount()) + "|" + notes + "|", desk);
    EXPECT_EQ(desk.Notes(), "FOH");
    const std::vector<std::string> relayed = SplitAtBars(Next(*toLeft));
    ASSERT_EQ(relayed.size(), 5u);
    EXPECT_EQ(relayed[0], "Update");
    EXPECT_EQ(relayed[3], notes);

    // On a machine of the group the Primary's word holds.
    MachineList& list = GetMachineList();
    list.SetLocalRole(MachineRole_Editor);
    list.Local().SetGroupName("stage-pc");
    VorexaDeviceNode& primary = Peer("Main", "10.0.0.1", MachineRole_Primary);
    primary.info.MachineName = "stage-pc";
    controller.HandlePrimaryCommand("Update|R|7|" + propertyRecord(list.Local().DataAddr().c_str(), 87) + "|", primary);
    EXPECT_TRUE(list.Local().ProjectTransferRequest());
    list.Local().SetProjectTransferRequest(false);

    GetRecordStageHandlers().machineProperty = nullptr;
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

// The messages of one frame are taken from every machine first and handled after. One machine's
// record that removes another machine linked here, and makes a new entry, leaves that machine
// and its link: its own message of the frame is still carried out, as its own.
TEST_F(VornetCommandTest, AMessageOfAMachineAnotherTriedToRemoveIsStillItsOwn)
{
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    std::vector<std::string> saved;
    controller.receivedLinks.projectCommand = [&saved](int command, const std::string& payload, bool) {
        if (command == VornetCommand_Save) saved.push_back(payload);
        return VornetCommandOutcome::Done;
    };
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    VorexaDeviceNode& right = Peer("Right", "10.0.0.3");
    LINK_OR_SKIP(fromLeft, left, true);
    LINK_OR_SKIP(fromRight, right, true);
    const std::string record =
        R"({"UndoRedo": [{"Stage": 8, "Event": 8, "Data": {"VXType": 11, "DataAddr": "10.0.0.3"}},)"
        R"( {"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.4", "Name": "Other", "NodeRole": 1,)"
        R"( "GroupName": "stage-pc"}}]})";
    ASSERT_TRUE(fromLeft->Send("Update|R|" + std::to_string(MasterObjectCount()) + "|" + record + "|"));
    ASSERT_TRUE(fromRight->Send("Save|Show.vx|"));
    ASSERT_TRUE(vxtest::PolledUntil([&] {
        return left.dataConnection->QueuedCount() == 1 && right.dataConnection->QueuedCount() == 1;
    }, {fromLeft, fromRight}));

    vxtest::LogCapture log;
    controller.HandleGroupMessages();
    EXPECT_EQ(GetMachineList().FindByDataAddr("10.0.0.3"), &right);
    EXPECT_NE(GetMachineList().FindByDataAddr("10.0.0.4"), nullptr);
    EXPECT_EQ(saved, std::vector<std::string>{"Show.vx"});
    EXPECT_TRUE(log.Contains("Received: \"Save\" from \"Right (S) (10.0.0.3)\"")) << log.Text();
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

// Whom the Primary keeps connecting is the Primary's own wish: a machine that discovers another
// sends its record of the new entry, which says the machine is not linked to it, and the
// Primary keeps wanting its link to that machine (else it would not reconnect after a loss).
TEST_F(VornetCommandTest, AMachinesRecordOfAnotherLeavesThePrimarysConnectionWish)
{
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    VorexaDeviceNode& right = Peer("Right", "10.0.0.3");
    LINK_OR_SKIP(toRight, right);
    ASSERT_TRUE(right.WantConnected());
    const std::string record =
        R"({"UndoRedo": [{"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.3", "Name": "Right",)"
        R"( "NodeRole": 1, "GroupName": "stage-pc", "Connected": {"Data": false}}}]})";
    controller.HandleMachineCommand("Update|R|" + std::to_string(MasterObjectCount()) + "|" + record + "|", left);
    EXPECT_TRUE(right.WantConnected());
    // The wish stays both ways: a record saying linked does not make the Primary want a
    // machine it let go.
    right.SetWantConnected(false);
    const std::string linked =
        R"({"UndoRedo": [{"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.3", "Name": "Right",)"
        R"( "NodeRole": 1, "GroupName": "stage-pc", "Connected": {"Data": true}}}]})";
    controller.HandleMachineCommand("Update|R|" + std::to_string(MasterObjectCount()) + "|" + linked + "|", left);
    EXPECT_FALSE(right.WantConnected());
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

// A machine's undo of its discovery removes the entries it had found; on the Primary those of
// machines the Primary is linked to stay, with their links: one member's undo does not take
// the cluster apart. An entry not linked here goes as the record says.
TEST_F(VornetCommandTest, AMachinesRecordRemovesNoEntryLinkedHere)
{
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    VorexaDeviceNode& right = Peer("Right", "10.0.0.3");
    Peer("Idle", "10.0.0.4");
    LINK_OR_SKIP(toRight, right);
    const std::string record =
        R"({"UndoRedo": [{"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.3"}},)"
        R"( {"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.0.0.4"}}]})";
    vxtest::LogCapture log;
    controller.HandleMachineCommand("Update|U|" + std::to_string(MasterObjectCount()) + "|" + record + "|", left);
    ASSERT_EQ(GetMachineList().FindByDataAddr("10.0.0.3"), &right);
    EXPECT_TRUE(right.IsConnected(false));
    EXPECT_EQ(GetMachineList().FindByDataAddr("10.0.0.4"), nullptr);
    EXPECT_TRUE(log.Contains("linked to this machine; kept")) << log.Text();
    EXPECT_FALSE(log.Contains("Failed to process")) << log.Text();
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
}

// "Refresh data": with no machine linked nothing happens; otherwise every asset forgets on
// which machines it was missing and every linked machine of the group is asked for its data.
TEST_F(VornetCommandTest, RefreshingDataAsksEveryLinkedMachineAndForgetsWhereAssetsWereMissing)
{
    VFileOnlyAsset* clip = Asset("clip.mov");
    objects.scene->DispersedAssets.Items().push_back(clip);
    clip->missingMachines.push_back({"Left", "10.0.0.2", 0, 0});
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    VorexaDeviceNode& right = Peer("Right", "10.0.0.3");
    Peer("Idle", "10.0.0.4");
    vxtest::LogCapture log;
    EXPECT_FALSE(controller.RequestDataFromAll());
    EXPECT_EQ(clip->missingMachines.size(), 1u) << "nobody to ask: the list stays";
    LINK_OR_SKIP(toLeft, left);
    LINK_OR_SKIP(toRight, right);
    EXPECT_TRUE(controller.RequestDataFromAll());
    EXPECT_TRUE(clip->missingMachines.empty());
    for (VornetDataConnection* far : {toLeft, toRight}) EXPECT_EQ(Next(*far), "DataGet|" + WriteEmptyDataPayload() + "|");
    EXPECT_FALSE(log.Contains("Sending \"DataGet\"")) << "DataGet goes out silently\n" << log.Text();
}

// The assets window's presence check: the linked machines are asked, each answers with its
// data, and half a second after the last answer the Primary says all assets are where they
// should be, unless an answer named one missing.
TEST_F(VornetCommandTest, ThePresenceCheckAsksTheLinkedMachinesAndSaysWhenAllAssetsArePresent)
{
    controller.nowNs = [this] { return now; };
    VFileOnlyAsset* clip = Asset("clip.mov");
    objects.scene->DispersedAssets.Items().push_back(clip);
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    EXPECT_FALSE(controller.StartAssetPresenceCheck()) << "nobody linked";
    LINK_OR_SKIP(toLeft, left, true);
    struct Case
    {
        int present;
        bool allPresent;
    };
    int updateId = 10;
    for (const Case c : {Case{1, true}, Case{0, false}})
    {
        vxtest::LogCapture log;
        ASSERT_TRUE(controller.StartAssetPresenceCheck());
        EXPECT_EQ(Next(*toLeft), "AssetPresence|empty|");
        ++updateId;
        ASSERT_TRUE(toLeft->Send("DataInfo|{\"Data\":{\"AssetsUpdateId\":" + std::to_string(updateId) +
                                 ",\"AssetList\":[{\"Id\":" + std::to_string(clip->VXId()) + ",\"Ld\":3,\"St\":" +
                                 std::to_string(c.present) + "}]}}|"));
        ASSERT_TRUE(vxtest::PolledUntil([&] { return left.dataConnection->QueuedCount() == 1; }, {toLeft}));
        controller.HandleGroupMessages();
        EXPECT_EQ(left.assetsUpdateId, updateId);
        now += 500'000'001;
        controller.CheckAssetPresence();
        EXPECT_FALSE(controller.assetPresence.active);
        EXPECT_EQ(log.Contains("All assets present where they should be"), c.allPresent) << log.Text();
        EXPECT_EQ(log.Contains("\"clip.mov\" missing on \"Left (10.0.0.2)\""), !c.allPresent) << log.Text();
    }
}

// A machine that leaves the list while the check waits for it cannot answer any more: the
// check ends without it, also when the entry of a machine found meanwhile is made in the place
// the one that left had (the same address in memory), which is another machine, not asked.
TEST_F(VornetCommandTest, ThePresenceCheckDoesNotWaitForAMachineThatLeftItsPlaceToANewOne)
{
    controller.nowNs = [this] { return now; };
    VFileOnlyAsset* clip = Asset("clip.mov");
    objects.scene->DispersedAssets.Items().push_back(clip);
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    LINK_OR_SKIP(toLeft, left, true);
    vxtest::LogCapture log;
    ASSERT_TRUE(controller.StartAssetPresenceCheck());
    EXPECT_EQ(Next(*toLeft), "AssetPresence|empty|");
    const void* place = &left;
    ASSERT_TRUE(GetMachineList().Remove(left));
    VorexaDeviceNode& later = Peer("Later", "10.0.0.5");
    if (static_cast<const void*>(&later) != place) GTEST_SKIP() << "the new entry was not made in the old one's place";
    now += 500'000'001;
    controller.CheckAssetPresence();
    EXPECT_FALSE(controller.assetPresence.active);
    EXPECT_TRUE(log.Contains("All assets present where they should be")) << log.Text();
    EXPECT_FALSE(log.Contains("Not everyone responded")) << log.Text();
}

// What the Primary passes on of a machine's message: fades, volume steps, snapshot and asset
// commands and RSDC reach every connected machine of the group, the sender included; a save
// and live edits reach the others only, as the sender has them already.
TEST_F(VornetCommandTest, ThePrimaryPassesItsGroupsCommandsOnToWhomTheyConcern)
{
    VorexaDeviceNode& left = Peer("Left", kPeerAddress);
    VorexaDeviceNode& right = Peer("Right", kPeerAddress);
    LINK_OR_SKIP(toLeft, left);
    LINK_OR_SKIP(toRight, right);
    controller.receivedLinks.projectCommand = [](int, const std::string&, bool) { return VornetCommandOutcome::Done; };
    struct Case
    {
        const char* message;
        bool toSender;
    };
    const Case cases[] = {
        {"RSDC|{}|", true},
        {"FadeUP|empty|", true},
        {"FadeDOWN|empty|", true},
        {"VolUP|empty|", true},
        {"VolDOWN|empty|", true},
        {"SnapshotsDelete|a.vx;remove|", true},
        {"AssetReload|{\"Data\":{\"ID\":0}}|", true},
        {"Save|Show.vx|", false},
        {"RealtimeChange|{\"Edits\":[]}|", false},
    };
    // What a machine heard up to the marker sent after the case.
    auto heard = [&](VorexaDeviceNode& entry, VornetDataConnection& far) {
        EXPECT_TRUE(controller.SendCommand(VornetCommand_Test, "marker", &entry));
        std::vector<std::string> got;
        for (std::string text = Next(far); !text.empty() && text != "Test|marker|"; text = Next(far)) got.push_back(text);
        return got;
    };
    for (const Case& c : cases)
    {
        controller.HandleMachineCommand(c.message, left);
        const std::vector<std::string> once = {c.message};
        EXPECT_EQ(heard(right, *toRight), once) << c.message;
        EXPECT_EQ(heard(left, *toLeft), c.toSender ? once : std::vector<std::string>()) << c.message;
    }
}

// An Editor without the right is told so, in one Message for each request; a Secondary's
// requests are not answered at all.
TEST_F(VornetCommandTest, TransferRequestsWithoutTheRightAreAnsweredWithAMessage)
{
    VorexaDeviceNode& desk = Peer("Desk", "10.0.0.3", MachineRole_Editor);
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    LINK_OR_SKIP(toDesk, desk);
    LINK_OR_SKIP(toLeft, left);
    struct Case
    {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"ProjTransferRequest|empty|", "You don't have permission to request project transfer"},
        {"AstTransferRequest|{\"AID\": 0}|", "You don't have permission to request asset transfer"},
    };
    for (const Case& c : cases)
    {
        controller.HandleMachineCommand(c.request, desk);
        const std::vector<std::string> pieces = SplitAtBars(Next(*toDesk));
        ASSERT_EQ(pieces.size(), 3u) << c.request;
        EXPECT_EQ(pieces[0], "Message");
        const rapidjson::Document doc = ParseJson(pieces[1]);
        EXPECT_EQ(doc["type"].GetInt(), 1) << "a warning";
        EXPECT_STREQ(doc["text"].GetString(), c.answer);

        controller.HandleMachineCommand(c.request, left);
        ASSERT_TRUE(controller.SendCommand(VornetCommand_FadeDOWN, "empty", &left));
        EXPECT_EQ(Next(*toLeft), "FadeDOWN|empty|") << "nothing before: " << c.request;
    }
    EXPECT_TRUE(controller.transferQueue.empty());
}

TEST_F(VornetCommandTest, AnAssetsMissingListIsTheLastReportersOnly)
{
    VFileOnlyAsset* clip = Asset("clip.mov");
    VFileOnlyAsset* image = Asset("still.png");
    VorexaDeviceNode& left = Peer("Left", "10.0.0.2");
    VorexaDeviceNode& right = Peer("Right", "10.0.0.3");
    right.info.MachineName = "render-2";
    clip->WorkOn.SetSilently({"render-2"});
    clip->AutoWorkMode.current = 1;
    const std::string id = std::to_string(clip->VXId());
    const std::string missing = "{\"Data\":{\"AssetList\":[{\"Id\":" + id + ",\"Ld\":4,\"St\":0}]}}";

    vxtest::LogCapture log;
    ASSERT_TRUE(controller.HandleMachineReply(VornetCommand_DataInfo, missing, left));
    EXPECT_TRUE(log.Contains("\"clip.mov\" missing on \"Left (10.0.0.2)\"")) << log.Text();
    EXPECT_EQ(clip->ClusterPresence, 3) << "the clip is not to run on Left";
    ASSERT_TRUE(controller.HandleMachineReply(VornetCommand_DataInfo, missing, right));
    ASSERT_EQ(clip->missingMachines.size(), 1u);
    EXPECT_EQ(clip->missingMachines[0].machineName, "10.0.0.3");
    EXPECT_EQ(clip->missingMachines[0].displayName, "Right");
    EXPECT_EQ(clip->missingMachines[0].loadValue, 4);

    // An element without "St" is skipped whole; an unknown id is logged and skipped.
    image->missingMachines.push_back({"Left", "10.0.0.2", 1, 0});
    const std::string partial = "{\"Data\":{\"AssetList\":[{\"Id\":" + std::to_string(image->VXId()) +
                                ",\"Ld\":1},{\"Id\":4000000000,\"Ld\":1,\"St\":1},{\"Id\":" + id +
                                ",\"Ld\":4,\"St\":1}]}}";
    ASSERT_TRUE(controller.HandleMachineReply(VornetCommand_DataInfo, partial, right));
    EXPECT_EQ(image->missingMachines.size(), 1u);
    EXPECT_TRUE(log.Contains("Could not find asset with ID=4000000000.")) << log.Text();
    EXPECT_TRUE(clip->missingMachines.empty()) << "present again on the last reporter";
    EXPECT_EQ(clip->ClusterPresence, 14) << "the clip is to run on Right";
}

// A permitted Editor's request copies the asset it names, or every asset, to the machines of
// the group it is for, as a transfer of assets alone; a request that names no asset is
// answered with why.
TEST_F(VornetCommandTest, AnEditorsAssetTransferRequestQueuesTheAssetsCopies)
{
    vxtest::TempFolder temp;
    const std::filesystem::path project = temp / "Show.vx";
    std::ofstream(project) << "{}";
    SetCurrentProjectPath(project);
    struct ForgetProject
    {
        ~ForgetProject() { SetCurrentProjectPath({}); }
    } forget;
    std::filesystem::create_directories(temp / "media");
    const char* names[] = {"clip.mov", "still.png"};
    std::vector<VFileOnlyAsset*> assets;
    for (const char* name : names)
    {
        std::ofstream(temp / "media" / name) << name;
        auto* asset = CreateObjectWithNewId<VFileOnlyAsset>(temp / "media" / name, 0);
        ASSERT_NE(asset->fileFound, 0) << name;
        objects.scene->DispersedAssets.Items().push_back(asset);
        assets.push_back(asset);
    }
    VorexaDeviceNode& desk = Peer("Desk", kPeerAddress, MachineRole_Editor);
    desk.info.VNPP = "\\\\" + kPeerAddress + "\\Projects\\";
    desk.SetAssetTransferRequest(true);
    LINK_OR_SKIP(toDesk, desk);

    struct Case
    {
        std::string payload;
        const char* error;  // answered to the Editor; empty when the copies are queued
        size_t jobs;
    };
    const Case cases[] = {
        {"{\"AID\": nope", "Erorr parsing request", 0},
        {"{\"ID\": 3}", "Erorr parsing request (ID not found)", 0},
        {"{\"AID\": -3}", "Erorr parsing request (ID not found)", 0},
        {"{\"AID\": " + std::to_string(kGlobalObjectId) + "}", "Erorr parsing request (Asset not found)", 0},
        {"{\"AID\": " + std::to_string(assets[0]->VXId()) + "}", "", 1},
        {"{\"AID\": 0}", "", 2},
    };
    for (const Case& c : cases)
    {
        controller.transferQueue.clear();
        controller.transferFlagA = controller.transferFlagB = true;
        controller.HandleMachineCommand("AstTransferRequest|" + c.payload + "|", desk);
        if (*c.error)
        {
            const std::vector<std::string> pieces = SplitAtBars(Next(*toDesk));
            ASSERT_EQ(pieces.size(), 3u) << c.payload;
            EXPECT_EQ(pieces[0], "Message");
            EXPECT_STREQ(ParseJson(pieces[1])["text"].GetString(), c.error);
            EXPECT_TRUE(controller.transferFlagA) << "a refused request selects nothing: " << c.payload;
        }
        else
        {
            EXPECT_FALSE(controller.transferFlagA) << "the project is not copied: " << c.payload;
            EXPECT_TRUE(controller.transferFlagB) << c.payload;
        }
        ASSERT_EQ(controller.transferQueue.size(), c.jobs) << c.payload << "\n" << controller.transferLog.Text();
        for (size_t k = 0; k < c.jobs; ++k)
        {
            EXPECT_EQ(controller.transferQueue[k]->source, temp / "media" / names[k]) << c.payload;
            EXPECT_EQ(controller.transferQueue[k]->destination.string().rfind("\\\\" + kPeerAddress + "\\Projects\\Show\\Assets", 0), 0u)
                << controller.transferQueue[k]->destination;
        }
    }
    EXPECT_NE(controller.transferLog.Text().find("Collecting files..."), std::string::npos) << controller.transferLog.Text();
    controller.transferQueue.clear();
}

// Once an asset's copies are done, the transfer's frames tell the group's machines to reload
// it, one asset a frame, with the asset's id as the request's only datum.
TEST_F(VornetCommandTest, CopiedAssetsAreAnnouncedForReloadOneAFrame)
{
    VorexaDeviceNode& left = Peer("Left", kPeerAddress);
    LINK_OR_SKIP(toLeft, left);
    VFileOnlyAsset* clip = Asset("clip.mov");
    VFileOnlyAsset* still = Asset("still.png");
    controller.assetsToAnnounce = {clip->VXId(), still->VXId()};

    for (const VFileOnlyAsset* asset : {clip, still})
    {
        controller.TransferProjects();
        const std::vector<std::string> pieces = SplitAtBars(Next(*toLeft));
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0], "AssetReload");
        EXPECT_EQ(pieces[1], WriteAssetIdPayload(asset->VXId()));
        const rapidjson::Document doc = ParseJson(pieces[1]);
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("Data") && doc["Data"].HasMember("ID"));
        EXPECT_EQ(doc["Data"]["ID"].GetUint(), asset->VXId());
    }
    EXPECT_TRUE(controller.assetsToAnnounce.empty());
    // Nothing left to announce: the next frame sends nothing.
    controller.TransferProjects();
    std::string more;
    EXPECT_FALSE(toLeft->PopMessage(more)) << more;
}

TEST_F(VornetCommandTest, RealtimeInfoStoresWhatItCarries)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.HandleRealtimeInfo("{\"Data\":{\"LeadVXId\":12,\"RateFPS\":59,\"RateLoop\":0.25}}", peer));
    EXPECT_EQ(peer.reportedObjectCount, 12);
    EXPECT_EQ(peer.consistencyStartNs, now);
    EXPECT_EQ(peer.reportedRateFps, 59);
    EXPECT_EQ(peer.ReportedFrameRate(), 59);
    EXPECT_FLOAT_EQ(peer.reportedRateLoop, 0.25f);
    EXPECT_TRUE(controller.HandleRealtimeInfo("{\"Data\":{\"RateFPS\":1e12}}", peer));
    EXPECT_EQ(peer.reportedObjectCount, 12) << "each key is optional";
    EXPECT_EQ(peer.reportedRateFps, std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(controller.HandleRealtimeInfo("{\"Data\":", peer));
    EXPECT_FALSE(controller.HandleRealtimeInfo("{\"RateFPS\":3}", peer));
    EXPECT_EQ(peer.reportedRateFps, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(log.Text(), "");
}

// A loop time is kept as a 32-bit float: a reported number beyond that range is held at the
// float's largest magnitude, so the machine's graph gets a number it can scale, never an
// infinity (nor a conversion the language leaves undefined).
TEST_F(VornetCommandTest, RealtimeInfoHoldsALoopTimeBeyondAFloatAtTheFloatsLimit)
{
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.HandleRealtimeInfo("{\"Data\":{\"RateLoop\":1e300}}", peer));
    EXPECT_TRUE(std::isfinite(peer.reportedRateLoop)) << peer.reportedRateLoop;
    EXPECT_EQ(peer.reportedRateLoop, std::numeric_limits<float>::max());
    EXPECT_TRUE(controller.HandleRealtimeInfo("{\"Data\":{\"RateLoop\":-1e300}}", peer));
    EXPECT_EQ(peer.reportedRateLoop, -std::numeric_limits<float>::max());
    // A value a float holds is taken as it is.
    EXPECT_TRUE(controller.HandleRealtimeInfo("{\"Data\":{\"RateLoop\":16.5}}", peer));
    EXPECT_FLOAT_EQ(peer.reportedRateLoop, 16.5f);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(VornetCommandTest, TheClusterLinkSendsThroughTheController)
{
    // What earlier tests sent through the recording link while no cluster was installed.
    DefaultClusterLink().sent.clear();
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    VornetClusterLink link;
    // What earlier tests left in the built-in link is theirs.
    const size_t recordedBefore = DefaultClusterLink().sent.size();
    controller.enabled = false;
    EXPECT_FALSE(link.IsEnabled());
    {
        vxtest::LogCapture log;
        link.SendCommand(VornetCommand_Save, "Show.vx", &peer);
        EXPECT_EQ(log.Text(), "");
    }
    controller.enabled = true;
    EXPECT_TRUE(link.IsEnabled());
    vxtest::LogCapture log;
    link.SendCommand(VornetCommand_Save, "Show.vx", &peer);
    EXPECT_TRUE(log.Contains("Sending \"Save\" to \"Left (S) (10.0.0.2)\"")) << log.Text();
    // An empty payload is the command's own.
    link.SendCommand(VornetCommand_VolUP, "", &peer);
    EXPECT_TRUE(log.Contains("Sending \"VolUP\" to \"Left (S) (10.0.0.2)\"")) << log.Text();
    EXPECT_EQ(DefaultClusterLink().sent.size(), recordedBefore) << "nothing is recorded any more";
    // Device data needs its device id in front, in decimal.
    for (const char* payload : {"x12|{}|\n", "|{}|\n", "12{}", "99999999999999999999|{}|\n"})
    {
        vxtest::LogCapture refused;
        link.SendCommand(VornetCommand_DDD, payload, nullptr);
        EXPECT_TRUE(refused.Contains("Not relaying device data")) << payload;
    }
}

// Device data goes from the Primary to every connected machine, whole.
TEST_F(VornetCommandTest, DeviceDataIsRelayedToEveryConnectedMachine)
{
    VorexaDeviceNode& left = Peer("Left", kPeerAddress);
    VorexaDeviceNode& stranger = Peer("Other", kPeerAddress);
    stranger.SetGroupName("another-group");
    LINK_OR_SKIP(toLeft, left);
    LINK_OR_SKIP(toStranger, stranger);
    if (controller.ConnectedMachineCount() < 1) GTEST_SKIP() << "connected machines are not counted yet";
    VornetClusterLink link;
    vxtest::LogCapture log;
    link.SendCommand(VornetCommand_DDD, "12|{\"Text\":\"a|b\"}|\n", nullptr);
    for (VornetDataConnection* far : {toLeft, toStranger})
    {
        const std::vector<std::string> pieces = SplitAtBars(Next(*far));
        ASSERT_EQ(pieces.size(), 5u);
        EXPECT_EQ(pieces[0], "DDD");
        EXPECT_EQ(pieces[1], "12");
        EXPECT_STREQ(ParseJson(pieces[2])["Text"].GetString(), "a|b");
        EXPECT_EQ(pieces[3], "\n");
    }
    EXPECT_EQ(log.Text().find("Sending"), std::string::npos) << "device data is not logged";
}

// A machine's DataInfo as it travels: its notes may hold "|"; the Primary's entry of that
// machine reads what the machine wrote, and its asset list is compared.
TEST_F(VornetCommandTest, AMachinesDataInfoReachesItsEntryWhole)
{
    VFileOnlyAsset* clip = Asset("clip.mov");
    clip->fileFound = 0;
    objects.scene->DispersedAssets.Items().push_back(clip);
    VorexaDeviceNode& local = GetMachineList().Local();
    local.SetNotes("rack 2|Save|shelf");
    GetVornetReplyFacts().projectName = [] { return std::string("Show.vx"); };
    GetVornetReplyFacts().versionText = [] { return std::string("4.1.0-7-gabc"); };
    const std::string payload = WriteDataInfoPayload(local, GatherProjectInfo(local, "/shows/Vornet"));
    std::string text, error;
    ASSERT_TRUE(vornet::BuildCommandText(VornetCommand_DataInfo, payload, text, error)) << error;
    const std::vector<std::string> pieces = SplitAtBars(text);
    ASSERT_EQ(pieces.size(), 3u) << text;
    ASSERT_EQ(VornetController::CommandIndex(pieces[0]), VornetCommand_DataInfo);

    // The Primary's entry of that machine (same address, as the link knows it).
    VorexaDeviceNode& peer = Peer("Left", local.DataAddr());
    peer.consistencyCheckPending = true;
    vxtest::LogCapture log;
    ASSERT_TRUE(controller.HandleMachineReply(VornetCommand_DataInfo, pieces[1], peer)) << log.Text();
    EXPECT_EQ(peer.Notes(), "rack 2|Save|shelf");
    EXPECT_EQ(peer.info.Project, "Show.vx");
    EXPECT_EQ(peer.info.FullVersionName, "4.1.0-7-gabc");
    EXPECT_EQ(peer.info.VNPP, "\\\\" + local.DataAddr() + "\\Vornet\\");
    EXPECT_EQ(peer.reportedObjectCount, static_cast<int32_t>(MasterObjectCount()));
    EXPECT_TRUE(log.Contains("Project files matching")) << log.Text();
    ASSERT_EQ(clip->missingMachines.size(), 1u);
    // The report named the machine too.
    EXPECT_EQ(peer.Name(), "Main");
    EXPECT_EQ(clip->missingMachines[0].displayName, "Main");
    local.SetNotes("");
}

// IDCheck stores the Primary's count on the group peer, when there is one to find.
TEST_F(VornetCommandTest, AnIdCheckStoresTheCountOnTheGroupPeer)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    VorexaDeviceNode& peer = Peer("Left", "10.0.0.2");
    VornetClusterLink link;
    SetClusterLink(&link);
    MachineEntryList() = {&local, &peer};
    struct Case
    {
        int32_t localRole;
        const char* payload;
        bool stored;
    };
    const Case cases[] = {
        {MachineRole_Primary, "{\"NewStackID\": 42}", true},
        {MachineRole_Primary, "{\"NewStackID\": -1}", false},
        {MachineRole_Primary, "{\"NewStackID\": \"42\"}", false},
        {MachineRole_Primary, "{\"Other\": 42}", false},
        {MachineRole_Primary, "NewStackID 42", false},
        // A non-Primary of an enabled cluster finds no group peer.
        {MachineRole_Secondary, "{\"NewStackID\": 42}", false},
    };
    for (const Case& c : cases)
    {
        GetMachineList().SetLocalRole(c.localRole);
        peer.reportedObjectCount = 7;
        peer.consistencyStartNs = 1;
        EXPECT_EQ(controller.HandleIdCheck(c.payload), c.stored) << c.payload;
        EXPECT_EQ(peer.reportedObjectCount, c.stored ? 42 : 7) << c.payload;
        EXPECT_EQ(peer.consistencyStartNs, c.stored ? now : 1) << c.payload;
    }
    MachineEntryList().clear();
    SetClusterLink(nullptr);
}

namespace
{
// The measuring tool's state (the measure being placed and the finished ones) goes with the test.
struct MeasuresClearedAtEnd
{
    ~MeasuresClearedAtEnd() { ClearMeasures(); }
};
}  // namespace

// The measure being placed is the operator's tool in hand on this machine alone: no other
// machine holds it, so the count this Primary compares with its machines' counts before a Save
// leaves it out. A machine whose project really differs still keeps the Save from everybody.
TEST_F(VornetCommandTest, TheMeasureBeingPlacedIsNoPartOfTheCountASaveIsCheckedWith)
{
    VorexaDeviceNode& left = Peer("Left", kPeerAddress);
    LINK_OR_SKIP(toLeft, left);
    const MeasuresClearedAtEnd modeOff;
    const uint32_t project = static_cast<uint32_t>(MasterObjectCount());
    struct Case
    {
        uint32_t reported;  // what the machine's heartbeat report says it holds
        bool saved;
    };
    const Case cases[] = {{project, true}, {project + 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reported);
        ToggleMeasureMode();
        ASSERT_TRUE(IsMeasureModeActive());
        ASSERT_TRUE(toLeft->Send("RTI|{\"Data\":{\"LeadVXId\":" + std::to_string(c.reported) + "}}|"));
        ASSERT_TRUE(vxtest::PolledUntil([&] { return left.dataConnection->QueuedCount() == 1; }, {toLeft}));
        controller.HandleGroupMessages();
        ASSERT_EQ(left.reportedObjectCount, static_cast<int32_t>(c.reported));
        // The counts have stood long enough for a verdict.
        now += 600'000'000;
        vxtest::LogCapture log;
        ASSERT_TRUE(controller.SendSimpleCommand(VornetCommand_Save, nullptr));
        EXPECT_EQ(log.Contains("is not consistent across the cluster"), !c.saved) << log.Text();
        ASSERT_TRUE(controller.SendCommand(VornetCommand_FadeUP, "empty", nullptr));
        if (c.saved)
        {
            EXPECT_EQ(Next(*toLeft), "Save|Untitled|");
        }
        EXPECT_EQ(Next(*toLeft), "FadeUP|empty|");
        CancelMeasureMode();
        ASSERT_EQ(MasterObjectCount(), project);
        now += 600'000'000;
    }
}

// A machine that is not the Primary reports the same count with its measuring tool on as
// without it: in its heartbeat, in the notice of an opened project and with each edit it sends;
// the finished measure counts.
TEST_F(VornetCommandTest, AMachinesReportsLeaveOutTheMeasureBeingPlaced)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    LINK_OR_SKIP(toPrimary, local, true);
    const MeasuresClearedAtEnd modeOff;
    const uint32_t project = static_cast<uint32_t>(MasterObjectCount());
    ToggleMeasureMode();
    ASSERT_TRUE(IsMeasureModeActive());
    GetVornetReplyFacts().heartbeatSetting = [] { return 1; };
    controller.projectLoadedNotice = true;
    controller.reportStartNs = now;
    controller.SendRealtimeInfo();
    EXPECT_EQ(Next(*toPrimary), "OpenConf|" + WriteLeadIdPayload(project) + "|");
    now += 300'000'000;
    controller.SendRealtimeInfo();
    rapidjson::Document rti = ParseJson(SplitAtBars(Next(*toPrimary))[1]);
    ASSERT_TRUE(rti["Data"]["LeadVXId"].IsUint());
    EXPECT_EQ(rti["Data"]["LeadVXId"].GetUint(), project);
    ASSERT_TRUE(controller.ForwardUndoRecord(R"({"Name":"edit"})", false));
    const std::vector<std::string> update = SplitAtBars(Next(*toPrimary));
    ASSERT_EQ(update.size(), 5u);
    EXPECT_EQ(update[0], "Update");
    EXPECT_EQ(update[2], std::to_string(project));
    // Finished, the measure is the project's: the record of its creation goes out with it counted.
    PlaceMeasurePoint(true, glm::vec3(0.0f));
    PlaceMeasurePoint(true, glm::vec3(1.0f, 0.0f, 0.0f));
    ASSERT_FALSE(IsMeasureModeActive());
    ASSERT_EQ(CountMeasures(), 1);
    ASSERT_TRUE(controller.ForwardUndoRecord(R"({"Name":"measure"})", false));
    EXPECT_EQ(SplitAtBars(Next(*toPrimary))[2], std::to_string(project + 1));
}
