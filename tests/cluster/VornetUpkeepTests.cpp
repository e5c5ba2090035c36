// The machine entries' connections over real loopback sockets: the process-wide machine list
// driven frame by frame the way the device frame drives it, against peers made of bare
// connections on 127.0.0.2 (a Primary's or a Secondary's far end).
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "cluster/PeerDocumentKit.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace upkeeptest
{
const std::string kHere = "127.0.0.1";
const std::string kPeer = "127.0.0.2";

std::string Wire(const std::string& text)
{
    return std::string(vornet::kBeginMarker) + text + std::string(vornet::kEndMarker);
}

// Device frames until the condition holds: every entry of the machine list updated, then the
// far ends polled. False when it never holds (a fault; the bound is generous).
bool DeviceFrames(const std::function<bool()>& done, const std::vector<VornetConnection*>& farEnds = {})
{
    return vxtest::Eventually(done, [&] {
        for (const auto& entry : GetMachineList().Entries()) entry->UpdateConnections();
        for (VornetConnection* c : farEnds) c->Update();
    });
}

// The process-wide machine list and a controller of its own for one test, both as a fresh
// start finds them; what the upkeep hands on is counted.
struct UpkeepCluster : ::testing::Test
{
    VornetController controller{true};
    int takeOvers = 0, backups = 0;
    bool sessionSeen = false;
    VorexaDeviceNode* lostGiven = nullptr;

    void SetUp() override
    {
        GetMachineList().ResetForStart();
        SetVornetController(&controller);
        controller.takeOver = [this](bool session, VorexaDeviceNode* lost) {
            ++takeOvers;
            sessionSeen = session;
            lostGiven = lost;
        };
        controller.forceBackup = [this](VorexaDeviceNode& lost) {
            ++backups;
            lostGiven = &lost;
        };
    }
    void TearDown() override
    {
        GetMachineList().ResetForStart();
        SetVornetController(nullptr);
    }
    VorexaDeviceNode& Local() { return GetMachineList().Local(); }
    // A machine of the local group at 127.0.0.2.
    VorexaDeviceNode& AddPeer(int32_t role)
    {
        VorexaDeviceNode& peer = GetMachineList().Append();
        peer.info.DataAddr = peer.info.SyncAddr = kPeer;
        peer.info.role = role;
        peer.info.MachineName = "peer";
        peer.SetName("Peer");
        peer.SetGroupName(Local().GetAddress());
        return peer;
    }
    // This machine as a Secondary of the group "peer", waiting for its Primary at 127.0.0.2.
    void AwaitPrimaryAsSecondary()
    {
        AddPeer(MachineRole_Primary);
        controller.SetLocalRole(MachineRole_Secondary, false);
        Local().SetGroupName("peer");
        ASSERT_TRUE(Local().IsConnecting(false));
    }
};

// A stray host at 127.0.0.5 connected to a port of this machine.
void ConnectStray(tcp::socket& stray, int32_t port)
{
    stray.open(tcp::v4());
    stray.bind(tcp::endpoint(asio::ip::make_address("127.0.0.5"), 0));
    stray.connect(tcp::endpoint(asio::ip::make_address(kHere), static_cast<unsigned short>(port)));
}

// A Secondary's far end, listening on 127.0.0.2 for the local Primary.
struct ListeningPeer
{
    VornetDataConnection data;
    VornetSyncConnection sync;
    bool Open(VorexaDeviceNode& entry)
    {
        entry.info.PortData = entry.info.PortSync = -1;
        return data.Listen(kPeer, entry.info.PortData) && sync.Listen(kPeer, entry.info.PortSync);
    }
    std::vector<VornetConnection*> Ends() { return {&data, &sync}; }
    // Listens for `entry`, has the Primary want it, and steps device frames until its data link
    // stands and announced itself.
    bool Link(VorexaDeviceNode& entry)
    {
        if (!Open(entry)) return false;
        entry.SetWantConnected(true);
        return DeviceFrames([&] { return entry.IsConnected(false) && data.Announced(); }, Ends());
    }
};

// The Primary's far end, connecting from 127.0.0.2 to the local entry's ports.
struct ConnectingPrimary
{
    VornetDataConnection data;
    VornetSyncConnection sync;
    bool Connect(const VorexaDeviceNode& local)
    {
        return data.Connect(kPeer, local.info.DataAddr, local.info.PortData) &&
               sync.Connect(kPeer, local.info.SyncAddr, local.info.PortSync);
    }
    std::vector<VornetConnection*> Ends() { return {&data, &sync}; }
};

// A fresh Secondary that took the Primary "Main stage" of group "main": its DataGet answered,
// no refusal logged, the entry named by the Primary's DataInfo and the group joined.
void ExpectFollowsThePrimary(ConnectingPrimary& far, const VorexaDeviceNode* entry, const vxtest::LogCapture& log)
{
    std::string reply;
    EXPECT_TRUE(DeviceFrames(
        [&] {
            std::string text;
            while (far.data.PopMessage(text))
                if (text.rfind("DataInfo|", 0) == 0) reply = text;
            return !reply.empty();
        },
        far.Ends()))
        << "the DataGet went unanswered\n" << log.Text();
    EXPECT_FALSE(log.Contains("not this machine's Primary")) << log.Text();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name(), "Main stage") << "the Primary's DataInfo was not taken";
    EXPECT_EQ(GetMachineList().Local().GroupName(), "main");
}
}  // namespace upkeeptest

using upkeeptest::DeviceFrames;
using upkeeptest::kHere;
using upkeeptest::kPeer;
using upkeeptest::Wire;
using upkeeptest::ConnectStray;
using upkeeptest::UpkeepCluster;
using upkeeptest::ListeningPeer;
using upkeeptest::ConnectingPrimary;

// The messages of a link that ended are dropped with it: a new Primary never reads what the
// old one sent.
TEST(VornetDataConnection, MessagesOfAnEndedLinkNeverReachTheNextOne)
{
    VornetDataConnection secondary;
    int32_t port = -1;
    ASSERT_TRUE(secondary.Listen(kHere, port));
    {
        asio::io_context io;
        tcp::socket first(io);
        first.connect(tcp::endpoint(asio::ip::make_address(kHere), static_cast<unsigned short>(port)));
        ASSERT_TRUE(DeviceFrames([&] {
            secondary.Update();
            return secondary.Announced();
        }));
        asio::write(first, asio::buffer(Wire("from the old Primary")));
        ASSERT_TRUE(DeviceFrames([&] { return secondary.QueuedCount() == 1; }));
    }
    ASSERT_TRUE(DeviceFrames([&] {
        secondary.Update();
        return secondary.State() == VornetConnection_Idle;
    }));
    ASSERT_TRUE(secondary.Listen(kHere, port));
    asio::io_context io;
    tcp::socket second(io);
    second.connect(tcp::endpoint(asio::ip::make_address(kHere), static_cast<unsigned short>(port)));
    asio::write(second, asio::buffer(Wire("fresh")));
    std::string text;
    ASSERT_TRUE(DeviceFrames([&] {
        secondary.Update();
        return secondary.PopMessage(text);
    }));
    EXPECT_EQ(text, "fresh");
}

TEST_F(UpkeepCluster, AnEntryOwnsItsTwoConnectionsAndReportsTheirState)
{
    VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
    ASSERT_TRUE(peer.dataConnection && peer.syncConnection);
    EXPECT_EQ(peer.dataConnection->Kind(), "data");
    EXPECT_EQ(peer.syncConnection->Kind(), "sync");
    EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle);
    EXPECT_FALSE(peer.SendMessage("nobody listens"));

    // "Connected" of a stored entry is what the connections want on the next frames.
    const auto Read = [&](const char* json) {
        rapidjson::Document doc;
        doc.Parse(json);
        peer.ReadJson(doc, true);
    };
    Read(R"({"DataAddr": "127.0.0.2", "Connected": {"Data": true}})");
    EXPECT_TRUE(peer.dataConnection->WantConnected());
    EXPECT_TRUE(peer.syncConnection->WantConnected());
    Read(R"({"DataAddr": "127.0.0.2", "Connected": [{"Data": false}]})");
    EXPECT_FALSE(peer.WantConnected());

    ListeningPeer far;
    ASSERT_TRUE(far.Open(peer));
    peer.SetWantConnected(true);
    ASSERT_TRUE(DeviceFrames([&] { return peer.IsConnected(false) && peer.IsConnected(true) && far.data.Announced(); },
                       far.Ends()));
    EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Connected);
    std::string json;
    {
        JsonWriter w(json, JsonWriter::CompactStyle());
        peer.WriteJson(w);
    }
    EXPECT_NE(json.find(R"("Connected":{"Data":true})"), std::string::npos) << json;

    // Messages both ways through the entry.
    ASSERT_TRUE(peer.SendMessage("to the Secondary"));
    std::string text;
    ASSERT_TRUE(DeviceFrames([&] { return far.data.PopMessage(text); }, far.Ends()));
    EXPECT_EQ(text, "to the Secondary");
    ASSERT_TRUE(far.data.Send("to the Primary"));
    ASSERT_TRUE(DeviceFrames([&] { return peer.PopMessage(text); }, far.Ends()));
    EXPECT_EQ(text, "to the Primary");
    EXPECT_EQ(controller.ConnectedMachineCount(), 1);
}

TEST_F(UpkeepCluster, CopyHistoryGivesTheSamplesOfOneBankAndFrameType)
{
    VorexaDeviceNode& local = Local();
    // What Vorsync writes into the machine's sync connection is what the history gives.
    local.syncConnection->stats.roundTrip[2].AddSample(1.5f);
    local.syncConnection->stats.roundTrip[2].AddSample(2.5f);
    local.syncConnection->stats.loss[7].AddSample(1.0f);
    EXPECT_EQ(local.CopyHistory(VorexaDeviceNode::History_Timing, 2), (std::vector<float>{1.5f, 2.5f}));
    EXPECT_EQ(local.CopyHistory(VorexaDeviceNode::History_Losses, 7), (std::vector<float>{1.0f}));
    EXPECT_TRUE(local.CopyHistory(VorexaDeviceNode::History_Losses, 2).empty());
    for (const auto& [bank, type] : std::vector<std::pair<int, int>>{{2, 0}, {-1, 0}, {0, 8}, {0, -1}})
        EXPECT_TRUE(local.CopyHistory(bank, type).empty()) << bank << " " << type;
}

// The Primary connects out to the machines of its group that want it; switched off, the
// connections stop and nothing starts again.
TEST_F(UpkeepCluster, PrimaryConnectsOutAndTheSwitchStopsEverything)
{
    VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
    ListeningPeer far;
    ASSERT_TRUE(far.Open(peer));
    // Not wanted: nothing is started.
    for (int k = 0; k < 3; ++k) DeviceFrames([] { return true; }, far.Ends());
    EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle);

    peer.SetWantConnected(true);
    ASSERT_TRUE(DeviceFrames([&] { return peer.IsConnected(false) && peer.IsConnected(true); }, far.Ends()));
    DeviceFrames([] { return true; }, far.Ends());
    EXPECT_EQ(peer.disconnectMemo, 2) << "the link was seen up";

    controller.enabled = false;
    DeviceFrames([] { return true; }, far.Ends());
    EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle);
    EXPECT_EQ(peer.syncConnection->State(), VornetConnection_Idle);
    ASSERT_TRUE(DeviceFrames([&] { return far.data.State() == VornetConnection_Idle; }, far.Ends()))
        << "the far end saw the link go";
    far.sync.Cancel();  // a bare sync end reads nothing, so it does not notice
    ASSERT_TRUE(far.Open(peer));
    for (int k = 0; k < 5; ++k) DeviceFrames([] { return true; }, far.Ends());
    EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle) << "no connect while switched off";
    EXPECT_EQ(backups, 0);
}

// A machine of the Primary's group that goes without a word is handed to the failover once;
// one that announced its going is not.
TEST_F(UpkeepCluster, PrimaryResolvesAnUnannouncedLossOnce)
{
    for (const bool announced : {false, true})
    {
        SCOPED_TRACE(announced);
        GetMachineList().ResetForStart();
        backups = 0;
        vxtest::LogCapture log;
        VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
        ListeningPeer far;
        ASSERT_TRUE(far.Link(peer));
        if (announced) peer.disconnectMemo = 5;
        far.data.Close();
        far.sync.Close();
        ASSERT_TRUE(DeviceFrames([&] { return log.Contains("Resolving") || log.Contains("Expected disconnect."); }));
        DeviceFrames([] { return true; });
        EXPECT_EQ(backups, announced ? 0 : 1);
        if (!announced)
        {
            EXPECT_EQ(lostGiven, &peer);
            EXPECT_TRUE(log.Contains("Unexpectedly disconnected from \"Peer (127.0.0.2)\". Resolving...")) << log.Text();
        }
        EXPECT_EQ(peer.disconnectMemo, 0);
        EXPECT_EQ(takeOvers, 0);
    }
}

// A transfer of the project tells the machines to open it and expects each to drop its link as
// it does. A machine that answers it could not open the project keeps its link and its show:
// when that machine fails later, its loss is a failure like any other and a backup is called.
TEST_F(UpkeepCluster, AMachineThatCouldNotOpenTheTransferredProjectIsStillBackedUpWhenItFails)
{
    vxtest::LogCapture log;
    VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
    ListeningPeer far;
    ASSERT_TRUE(far.Link(peer));
    ASSERT_TRUE(DeviceFrames([&] { return peer.disconnectMemo == kMemoSeenUp; }, far.Ends()));

    // The queue of a transfer of the project to this machine has gone through.
    controller.projectFilesQueued = true;
    controller.projectFileTargets = {kPeer};
    controller.AllTransfersDone();
    std::string asked;
    ASSERT_TRUE(DeviceFrames([&] { return far.data.PopMessage(asked); }, far.Ends()));
    EXPECT_EQ(asked.rfind("OpenProject|", 0), 0u) << asked;
    EXPECT_EQ(peer.disconnectMemo, kMemoExpected);

    controller.HandleMachineCommand("OpenProject|{\"Data\":{\"Error\":\"no file\"}}\n|", peer);
    ASSERT_TRUE(log.Contains("couldn't open project")) << log.Text();
    DeviceFrames([] { return true; }, far.Ends());
    ASSERT_TRUE(peer.IsConnected(false));

    far.data.Close();
    far.sync.Close();
    ASSERT_TRUE(DeviceFrames([&] { return log.Contains("Resolving") || log.Contains("Expected disconnect."); }));
    EXPECT_EQ(backups, 1) << log.Text();
    EXPECT_TRUE(log.Contains("Unexpectedly disconnected from \"Peer (127.0.0.2)\". Resolving...")) << log.Text();
}

// A Secondary listens for its Primary. Losing it without warning starts the takeover once,
// given the Primary's entry; an announced disconnect does not; either way the Secondary is
// listening again at once.
TEST_F(UpkeepCluster, SecondaryListensAndTakesOverOnlyAfterAnUnannouncedLoss)
{
    for (const bool announced : {false, true})
    {
        SCOPED_TRACE(announced);
        GetMachineList().ResetForStart();
        takeOvers = 0;
        lostGiven = nullptr;
        vxtest::LogCapture log;
        VorexaDeviceNode& primary = AddPeer(MachineRole_Primary);
        controller.SetLocalRole(MachineRole_Secondary, false);
        Local().SetGroupName("peer");
        EXPECT_TRUE(log.Contains("Data port opened"));
        EXPECT_TRUE(log.Contains("Sync port opened"));
        EXPECT_TRUE(Local().IsConnecting(false) && Local().IsConnecting(true)) << "listening";

        ConnectingPrimary far;
        ASSERT_TRUE(far.Connect(Local()));
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false) && far.data.Announced(); }, far.Ends()));
        if (announced) Local().disconnectMemo = 5;
        far.data.Cancel();
        far.sync.Cancel();
        ASSERT_TRUE(DeviceFrames([&] { return log.Contains("Resolving") || log.Contains("Expected disconnect."); }));
        EXPECT_EQ(takeOvers, announced ? 0 : 1);
        if (!announced)
        {
            EXPECT_EQ(lostGiven, &primary);
            EXPECT_FALSE(sessionSeen);
            EXPECT_TRUE(log.Contains("Unexpectedly disconnected from Primary. Resolving..."));
        }
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnecting(false); })) << "ready for the Primary again";
        EXPECT_EQ(takeOvers, announced ? 0 : 1);
    }
}

// A machine that says it is leaving and closes its link at once has left as announced, on
// either end of the link: its last messages are still taken after the link went, so the loss
// resolves nothing (no takeover, no failover).
TEST_F(UpkeepCluster, AnAnnouncedLeavingClosedAtOnceIsExpected)
{
    for (const bool primaryLeaves : {true, false})
    {
        SCOPED_TRACE(primaryLeaves ? "the Primary leaves" : "a Secondary leaves");
        GetMachineList().ResetForStart();
        controller.SetLocalRole(MachineRole_Primary, false);
        takeOvers = backups = 0;
        vxtest::LogCapture log;
        VorexaDeviceNode& peer = AddPeer(primaryLeaves ? MachineRole_Primary : MachineRole_Secondary);
        ConnectingPrimary primaryEnd;
        ListeningPeer secondaryEnd;
        VornetDataConnection* farData = nullptr;
        std::vector<VornetConnection*> ends;
        if (primaryLeaves)
        {
            controller.SetLocalRole(MachineRole_Backup, false);
            Local().SetGroupName("peer");
            ASSERT_TRUE(primaryEnd.Connect(Local()));
            farData = &primaryEnd.data;
            ends = primaryEnd.Ends();
        }
        else
        {
            ASSERT_TRUE(secondaryEnd.Open(peer));
            peer.SetWantConnected(true);
            farData = &secondaryEnd.data;
            ends = secondaryEnd.Ends();
        }
        VorexaDeviceNode& link = primaryLeaves ? Local() : peer;
        ASSERT_TRUE(DeviceFrames([&] { return link.IsConnected(false) && farData->Announced(); }, ends));
        ASSERT_TRUE(farData->Send("Disconnecting|empty|"));
        for (VornetConnection* end : ends) end->Cancel();
        // The frame: the upkeep of the links, then the cluster's step takes the messages.
        ASSERT_TRUE(DeviceFrames([&] {
            if (primaryLeaves)
                controller.ProcessPrimaryMessages();
            else
                controller.HandleGroupMessages();
            return log.Contains("Resolving") || log.Contains("Expected disconnect.");
        })) << log.Text();
        EXPECT_TRUE(log.Contains(primaryLeaves ? "Primary disconnecting" : "\"Peer (127.0.0.2)\" disconnecting"))
            << log.Text();
        EXPECT_TRUE(log.Contains("Expected disconnect.")) << log.Text();
        EXPECT_FALSE(log.Contains("Resolving")) << log.Text();
        EXPECT_EQ(takeOvers, 0);
        EXPECT_EQ(backups, 0);
        EXPECT_EQ(link.disconnectMemo, 0);
        if (!primaryLeaves) continue;
        // The announcement was for that link only: the Primary's next link failing is a loss.
        ConnectingPrimary again;
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnecting(false); }));
        ASSERT_TRUE(again.Connect(Local()));
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false) && again.data.Announced(); }, again.Ends()));
        log.Reset();
        for (VornetConnection* end : again.Ends()) end->Cancel();
        ASSERT_TRUE(DeviceFrames([&] {
            controller.ProcessPrimaryMessages();
            return log.Contains("Resolving") || log.Contains("Expected disconnect.");
        })) << log.Text();
        EXPECT_EQ(takeOvers, 1) << log.Text();
    }
}

// A Primary that hands its group to a new Primary renames the group, swaps and lets its links
// go: a machine that already follows the new name still takes the old Primary's word that its
// link ends, which only ends that link, and stands by instead of taking over from it.
TEST_F(UpkeepCluster, TheOldPrimarysLeavingIsExpectedAfterTheGroupFollowsANewOne)
{
    vxtest::LogCapture log;
    AddPeer(MachineRole_Primary);
    controller.SetLocalRole(MachineRole_Backup, false);
    Local().SetGroupName("peer");
    Local().SetFailoverCandidates({kPeer});
    ConnectingPrimary far;
    ASSERT_TRUE(far.Connect(Local()));
    ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false) && far.data.Announced(); }, far.Ends()));
    ASSERT_TRUE(far.data.Send("Disconnecting|empty|"));
    ASSERT_TRUE(DeviceFrames([&] { return Local().dataConnection->QueuedCount() == 1; }));
    Local().SetGroupName("spare");
    for (VornetConnection* end : far.Ends()) end->Cancel();
    ASSERT_TRUE(DeviceFrames([&] {
        controller.ProcessPrimaryMessages();
        return log.Contains("Resolving") || log.Contains("Expected disconnect.");
    })) << log.Text();
    EXPECT_TRUE(log.Contains("Expected disconnect.")) << log.Text();
    EXPECT_EQ(takeOvers, 0) << log.Text();
    EXPECT_FALSE(log.Contains("Refused a message")) << log.Text();
}

// A message from the Primary longer than this machine takes is dropped; the link to the
// Primary stays, nothing is resolved and the Primary's next message arrives.
TEST_F(UpkeepCluster, AnOverlongMessageFromThePrimaryIsNoLostPrimary)
{
    constexpr size_t kLimit = 64 * 1024;
    vxtest::LogCapture log;
    AddPeer(MachineRole_Primary);
    Local().dataConnection = std::make_shared<VornetDataConnection>(kLimit);
    controller.SetLocalRole(MachineRole_Secondary, false);
    Local().SetGroupName("peer");
    ConnectingPrimary far;
    ASSERT_TRUE(far.Connect(Local()));
    ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false) && far.data.Announced(); }, far.Ends()));
    ASSERT_TRUE(far.data.Send("Test|" + std::string(2 * kLimit, 'x') + "|"));
    ASSERT_TRUE(far.data.Send("Test|after|"));
    ASSERT_TRUE(DeviceFrames([&] { return Local().dataConnection->QueuedCount() > 0 || log.Contains("Resolving"); },
                             far.Ends()));
    std::string text;
    ASSERT_TRUE(Local().PopMessage(text)) << log.Text();
    EXPECT_EQ(text, "Test|after|");
    EXPECT_TRUE(Local().IsConnected(false));
    EXPECT_EQ(takeOvers, 0);
    EXPECT_FALSE(log.Contains("Unexpectedly disconnected")) << log.Text();
}

// Between two roles that are not Primary the link to the Primary stays; a Primary becoming a
// Secondary lets go of its machines and listens.
TEST_F(UpkeepCluster, RoleChangesRearrangeWhoListensAndWhoConnects)
{
    {
        AddPeer(MachineRole_Primary);
        controller.SetLocalRole(MachineRole_Secondary, false);
        ConnectingPrimary far;
        ASSERT_TRUE(far.Connect(Local()));
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false); }, far.Ends()));
        vxtest::LogText roleLog;
        controller.SetLocalRole(MachineRole_Backup, false);
        EXPECT_EQ(Local().info.role, MachineRole_Backup);
        for (int k = 0; k < 3; ++k) DeviceFrames([] { return true; }, far.Ends());
        EXPECT_TRUE(Local().IsConnected(false)) << "Secondary to Backup keeps the Primary";
        // The ports linked to the Primary stay open: none of them failed.
        EXPECT_FALSE(roleLog.Has("Could not open")) << roleLog.Text();
        EXPECT_EQ(takeOvers, 0);
    }
    GetMachineList().ResetForStart();
    {
        vxtest::LogCapture log;
        VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
        ListeningPeer far;
        ASSERT_TRUE(far.Open(peer));
        peer.SetWantConnected(true);
        ASSERT_TRUE(DeviceFrames([&] { return peer.IsConnected(false); }, far.Ends()));
        const int32_t port = peer.info.PortData;
        controller.SetLocalRole(MachineRole_Secondary, false);
        EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle);
        EXPECT_TRUE(log.Contains("Disconnecting from \"127.0.0.2:" + std::to_string(port) + " (Peer)\"")) << log.Text();
        EXPECT_TRUE(Local().WantConnected());
        EXPECT_TRUE(Local().IsConnecting(false)) << "the local ports are open";
        for (int k = 0; k < 3; ++k) DeviceFrames([] { return true; }, far.Ends());
        EXPECT_EQ(peer.DataConnectionState(), VornetConnection_Idle) << "a Secondary connects out to nobody";
        EXPECT_EQ(backups, 0) << "a disconnect of our own is no loss";

        // Back to Primary: the local entry stops listening and the others want nothing.
        peer.SetWantConnected(true);
        controller.SetLocalRole(MachineRole_Primary, false);
        EXPECT_FALSE(Local().IsConnecting(false));
        EXPECT_FALSE(peer.WantConnected());
    }
}

// A role chosen while the cluster is off opens no socket; switched on, the machine listens.
TEST_F(UpkeepCluster, NoPortOpensBeforeTheClusterIsOn)
{
    controller.enabled = false;
    controller.SetLocalRole(MachineRole_Secondary, false);
    EXPECT_EQ(Local().info.role, MachineRole_Secondary);
    EXPECT_FALSE(Local().IsConnecting(false) || Local().IsConnecting(true));
    for (int k = 0; k < 3; ++k) DeviceFrames([] { return true; });
    EXPECT_FALSE(Local().IsConnecting(false)) << "not while switched off";
    controller.enabled = true;
    ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnecting(false) && Local().IsConnecting(true); }));
    EXPECT_GT(Local().info.PortData, 0);
    EXPECT_GT(Local().info.PortSync, 0);
}

TEST_F(UpkeepCluster, AnnouncedRoleChangesOnlyWhatDiffers)
{
    controller.SetLocalRole(MachineRole_Secondary, false);
    const int32_t data = Local().info.PortData, sync = Local().info.PortSync;
    ASSERT_GT(data, 0);
    ASSERT_GT(sync, 0);
    Local().SetGroupName("first");
    EXPECT_TRUE(controller.ApplyAnnouncedRole(MachineRole_Secondary, "second", data, sync));
    EXPECT_EQ(Local().GroupName(), "first") << "the group alone does not count";
    EXPECT_TRUE(Local().IsConnecting(false));

    // Other ports: the listens move to them.
    VornetDataConnection probe;
    int32_t freeData = -1, freeSync = -1;
    ASSERT_TRUE(probe.Listen(kHere, freeData));
    probe.Cancel();
    ASSERT_TRUE(probe.Listen(kHere, freeSync));
    probe.Cancel();
    EXPECT_TRUE(controller.ApplyAnnouncedRole(MachineRole_Backup, "second", freeData, freeSync));
    EXPECT_EQ(Local().info.role, MachineRole_Backup);
    EXPECT_EQ(Local().GroupName(), "second");
    EXPECT_EQ(Local().info.PortData, freeData);
    EXPECT_EQ(Local().info.PortSync, freeSync);
    EXPECT_TRUE(Local().IsConnecting(false) && Local().IsConnecting(true));

    // A number that is no role changes nothing: the machine keeps its role, group and listens.
    for (const int32_t role : {-1, 4, 7})
    {
        vxtest::LogText log;
        EXPECT_FALSE(controller.ApplyAnnouncedRole(role, "third", data, sync)) << role;
        EXPECT_EQ(Local().info.role, MachineRole_Backup) << role;
        EXPECT_EQ(Local().GroupName(), "second") << role;
        EXPECT_EQ(Local().info.PortData, freeData) << role;
        EXPECT_TRUE(Local().IsConnecting(false) && Local().IsConnecting(true)) << role;
        EXPECT_TRUE(log.Has("is no role")) << role << "\n" << log.Text();
    }
}

// An announced new role opens each port once: a port that opened is not said to have failed,
// and the result is false exactly when one of the two could not be opened.
TEST_F(UpkeepCluster, AnAnnouncedRoleOpensEachPortOnceAndSaysWhetherBothOpened)
{
    struct Case
    {
        const char* name;
        bool dataTaken, syncTaken;
    };
    const Case cases[] = {{"both free", false, false}, {"data port taken", true, false}, {"sync port taken", false, true}};
    controller.SetLocalRole(MachineRole_Secondary, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A listener of the test's own holds the taken port.
        VornetDataConnection holder, probe;
        int32_t taken = -1, freeData = -1, freeSync = -1;
        ASSERT_TRUE(holder.Listen(kHere, taken));
        ASSERT_TRUE(probe.Listen(kHere, freeData));
        probe.Cancel();
        ASSERT_TRUE(probe.Listen(kHere, freeSync));
        probe.Cancel();
        const int32_t role = Local().info.role == MachineRole_Secondary ? MachineRole_Backup : MachineRole_Secondary;
        vxtest::LogText log;
        const bool opened =
            controller.ApplyAnnouncedRole(role, "group", c.dataTaken ? taken : freeData, c.syncTaken ? taken : freeSync);
        const std::string text = log.Text();
        EXPECT_EQ(opened, !c.dataTaken && !c.syncTaken) << text;
        EXPECT_EQ(Local().IsConnecting(false), !c.dataTaken) << text;
        EXPECT_EQ(Local().IsConnecting(true), !c.syncTaken) << text;
        EXPECT_EQ(text.find("Could not open data port") != std::string::npos, c.dataTaken) << text;
        EXPECT_EQ(text.find("Could not open sync port") != std::string::npos, c.syncTaken) << text;
        holder.Cancel();
    }
}

TEST_F(UpkeepCluster, OnlyAnEditorGivesUpItsOutputs)
{
    std::vector<std::string> disabled;
    controller.disableOutputsOf = [&](const std::string& address) { disabled.push_back(address); };
    for (const int32_t role : {MachineRole_Primary, MachineRole_Secondary, MachineRole_Backup, MachineRole_Editor})
        controller.DisableOutputsOfMachine(role, "10.0.0." + std::to_string(role));
    EXPECT_EQ(disabled, (std::vector<std::string>{"10.0.0.3"}));
}

// A role change sent from the cluster window first takes the outputs from a machine that becomes
// an Editor, then says what it sends, also while the discovery channel is shut.
TEST_F(UpkeepCluster, ARoleChangeDisablesAnEditorsOutputsAndSaysWhatItSends)
{
    std::vector<std::string> disabled;
    controller.disableOutputsOf = [&](const std::string& address) { disabled.push_back(address); };
    vxtest::LogCapture log;
    controller.SendRoleChange(MachineRole_Editor, "10.0.0.3");
    controller.SendRoleChange(MachineRole_Backup, "10.0.0.4");
    EXPECT_EQ(disabled, (std::vector<std::string>{"10.0.0.3"}));
    EXPECT_TRUE(log.Contains("Sending role change packet for \"10.0.0.3\" (Editor)")) << log.Text();
    EXPECT_TRUE(log.Contains("Sending role change packet for \"10.0.0.4\" (Backup)")) << log.Text();
}

TEST_F(UpkeepCluster, DisconnectEveryoneLeavesOtherGroupsAlone)
{
    VorexaDeviceNode& mine = AddPeer(MachineRole_Secondary);
    ListeningPeer far;
    ASSERT_TRUE(far.Open(mine));
    mine.SetWantConnected(true);
    ASSERT_TRUE(DeviceFrames([&] { return mine.IsConnected(false); }, far.Ends()));
    // A machine of another group, listed but not connected.
    VorexaDeviceNode& other = GetMachineList().Append();
    other.info.DataAddr = "127.0.0.3";
    other.SetGroupName("elsewhere");
    other.SetWantConnected(true);
    other.info.PortData = other.info.PortSync = 1;  // nothing listens there
    vxtest::LogCapture log;
    EXPECT_EQ(controller.ConnectedMachineCount(), 1);
    EXPECT_TRUE(controller.DisconnectEveryone());
    EXPECT_TRUE(log.Contains("Disconnecting from everyone"));
    EXPECT_EQ(mine.DataConnectionState(), VornetConnection_Idle);
    EXPECT_FALSE(mine.WantConnected());
    EXPECT_TRUE(other.WantConnected());
    EXPECT_EQ(controller.ConnectedMachineCount(), 0);
}

// The load's Vornet start: the machines a project was saved connected to carry the connect mark
// after the read; a Primary with the cluster on connects them at once (both connections wanted),
// nobody else does, and every role clears every mark.
TEST_F(UpkeepCluster, TheLoadsVornetStartConnectsMarkedMachinesFromAPrimaryAndClearsEveryMark)
{
    struct Case
    {
        int32_t role;
        bool enabled;
        bool connects;
    };
    const Case cases[] = {
        {MachineRole_Primary, true, true},    {MachineRole_Primary, false, false},
        {MachineRole_Secondary, true, false}, {MachineRole_Backup, true, false},
        {MachineRole_Editor, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("role " + std::to_string(c.role) + (c.enabled ? ", on" : ", off"));
        GetMachineList().ResetForStart();
        Local().info.DataAddr = Local().info.SyncAddr = kHere;
        GetMachineList().SetLocalRole(c.role);
        controller.enabled = c.enabled;

        VornetDataConnection farData;
        VornetSyncConnection farSync;
        int32_t dataPort = -1, syncPort = -1;
        ASSERT_TRUE(farData.Listen(kPeer, dataPort));
        ASSERT_TRUE(farSync.Listen(kPeer, syncPort));
        const std::string saved = R"([{"DataAddr": "127.0.0.1", "Name": "Here"},
            {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Wall", "NodeRole": 1,
             "PortData": )" + std::to_string(dataPort) + R"(, "PortSync": )" + std::to_string(syncPort) + R"(,
             "Connected": {"Data": true}},
            {"DataAddr": "127.0.0.3", "SyncAddr": "127.0.0.3", "Name": "Spare", "NodeRole": 2,
             "PortData": 1, "PortSync": 1, "Connected": {"Data": false}}])";
        rapidjson::Document doc;
        doc.Parse(saved.c_str());
        ASSERT_FALSE(doc.HasParseError());
        GetMachineList().ReadProjectEntries(doc);
        VorexaDeviceNode* wall = GetMachineList().FindByDataAddr(kPeer);
        VorexaDeviceNode* spare = GetMachineList().FindByDataAddr("127.0.0.3");
        ASSERT_TRUE(wall && spare);
        EXPECT_TRUE(wall->connectMark) << "saved while connected";
        EXPECT_FALSE(spare->connectMark);
        Local().connectMark = true;  // even a stray mark on this machine goes

        vxtest::LogCapture log;
        controller.ConnectMarkedMachines();
        for (const auto& entry : GetMachineList().Entries()) EXPECT_FALSE(entry->connectMark) << entry->Name();
        const auto started = [](const VorexaDeviceNode& e, bool sync) { return e.IsConnecting(sync) || e.IsConnected(sync); };
        EXPECT_EQ(started(*wall, false), c.connects);
        EXPECT_EQ(started(*wall, true), c.connects);
        EXPECT_FALSE(started(*spare, false));
        EXPECT_EQ(log.Contains("Connecting to \"127.0.0.2:" + std::to_string(dataPort) + " (Wall)\""), c.connects)
            << log.Text();
        if (c.connects)
        {
            EXPECT_TRUE(wall->dataConnection->WantConnected());
            EXPECT_TRUE(wall->syncConnection->WantConnected());
            EXPECT_TRUE(DeviceFrames([&] { return wall->IsConnected(false) && wall->IsConnected(true) && farData.Announced(); },
                                     {&farData, &farSync}));
        }
        for (const auto& entry : GetMachineList().Entries()) entry->Disconnect();
        farData.Cancel();
        farSync.Cancel();
    }
    controller.enabled = true;
}

// "Open port" on an address this machine does not have: both ports are refused with their
// lines, a port picked for the data link is forgotten so that the next try picks a fresh one,
// and nothing listens. On its own address the same ports open.
TEST_F(UpkeepCluster, PortsThatCannotOpenAreSaidSoAndForgotten)
{
    const std::string own = Local().info.DataAddr, ownSync = Local().info.SyncAddr;
    VornetDataConnection probe;
    int32_t picked = -1;
    ASSERT_TRUE(probe.Listen(kHere, picked));
    probe.Cancel();
    struct Case
    {
        const char* address;
        int32_t port;
        bool opens;
    };
    const Case cases[] = {
        {"192.0.2.1", -1, false},
        {"192.0.2.1", picked, false},
        {kHere.c_str(), picked, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
        vxtest::LogText log;
        Local().info.DataAddr = Local().info.SyncAddr = c.address;
        Local().info.PortData = c.port;
        Local().info.PortSync = -1;
        EXPECT_EQ(Local().OpenPorts(), c.opens);
        EXPECT_EQ(log.Has("Could not open data port"), !c.opens) << log.Text();
        EXPECT_EQ(log.Has("Could not open sync port"), !c.opens) << log.Text();
        EXPECT_EQ(log.Has("Data port opened"), c.opens) << log.Text();
        EXPECT_EQ(Local().IsConnecting(false), c.opens);
        if (!c.opens) EXPECT_EQ(Local().info.PortData, -1);
        else EXPECT_EQ(Local().info.PortData, picked);
        Local().Disconnect();
    }
    Local().info.DataAddr = own;
    Local().info.SyncAddr = ownSync;
}

// "Regenerate port" on a Secondary linked to its Primary tells the Primary it is going before its
// links close, so the Primary expects the loss and calls no backup; once the machine reports its
// new ports the Primary links to them again.
TEST_F(UpkeepCluster, ARegeneratedPortIsAnnouncedAndThePrimaryLinksToTheNewOne)
{
    // The machine's side: the Primary's far end hears "Disconnecting" before the link closes.
    {
        vxtest::LogCapture log;
        AddPeer(MachineRole_Primary);
        controller.SetLocalRole(MachineRole_Secondary, false);
        Local().SetGroupName("peer");
        ConnectingPrimary far;
        ASSERT_TRUE(far.Connect(Local()));
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnected(false) && far.data.Announced(); }, far.Ends()));
        const int32_t oldPort = Local().info.PortData;
        Local().RegeneratePorts();
        std::string text;
        // The message is queued before the link's end is marked: taken after the end, it is there.
        ASSERT_TRUE(DeviceFrames([&] { return far.data.PopMessage(text) || far.data.State() != VornetConnection_Connected; }, far.Ends()));
        if (text.empty()) far.data.PopMessage(text);
        EXPECT_EQ(text.rfind("Disconnecting", 0), 0u) << "heard: \"" << text << "\"\n" << log.Text();
        EXPECT_TRUE(Local().IsConnected(false)) << "the link waits for the Primary's answer";
        // The Primary answers; the machine takes the answer in its message step.
        ASSERT_TRUE(far.data.Send("Disconnecting|"));
        ASSERT_TRUE(DeviceFrames([&] { return Local().dataConnection->QueuedCount() > 0; }, far.Ends()));
        controller.ProcessPrimaryMessages();
        ASSERT_TRUE(DeviceFrames([&] { return Local().IsConnecting(false) && Local().info.PortData != oldPort; }))
            << "listening on a new port\n" << log.Text();
        EXPECT_EQ(takeOvers, 0) << log.Text();
        far.data.Cancel();
        far.sync.Cancel();
    }
    // The Primary's side: the announced loss calls no backup, and the new ports are linked to.
    GetMachineList().ResetForStart();
    controller.SetLocalRole(MachineRole_Primary, false);
    backups = 0;
    vxtest::LogCapture log;
    VorexaDeviceNode& peer = AddPeer(MachineRole_Secondary);
    ListeningPeer far;
    ASSERT_TRUE(far.Link(peer));
    // The machine's goodbye, taken in the Primary's message step, and its answer; then the
    // machine's links close.
    ASSERT_TRUE(far.data.Send("Disconnecting|"));
    ASSERT_TRUE(DeviceFrames([&] { return peer.dataConnection->QueuedCount() > 0; }, far.Ends()));
    controller.HandleGroupMessages();
    std::string answer;
    ASSERT_TRUE(DeviceFrames([&] { return far.data.PopMessage(answer); }, far.Ends()));
    EXPECT_EQ(answer.rfind("Disconnecting", 0), 0u) << answer;
    far.data.Cancel();
    far.sync.Cancel();
    ASSERT_TRUE(DeviceFrames([&] { return log.Contains("Resolving") || log.Contains("Expected disconnect."); }));
    EXPECT_EQ(backups, 0) << log.Text();
    ListeningPeer moved;
    ASSERT_TRUE(moved.Open(peer));  // new ports, as the machine's discovery reports them
    const int32_t data = peer.info.PortData, sync = peer.info.PortSync;
    peer.info.PortData = peer.info.PortSync = 1;
    peer.TakeReportedPorts(data, sync);
    EXPECT_TRUE(DeviceFrames([&] { return peer.IsConnected(false) && moved.data.Announced(); }, moved.Ends())) << log.Text();
    moved.data.Cancel();
    moved.sync.Cancel();
}

// A host on the show network that opens the Secondary's data port first, and then says
// nothing a Primary says, does not keep the link: the real Primary still gets in and is heard.
TEST_F(UpkeepCluster, AStrayHostOnTheDataPortDoesNotKeepThePrimaryOut)
{
    vxtest::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(AwaitPrimaryAsSecondary());

    asio::io_context io;
    tcp::socket stray(io);
    ConnectStray(stray, Local().info.PortData);

    upkeeptest::ConnectingPrimary far;
    ASSERT_TRUE(far.Connect(Local()));
    bool sent = false;
    const bool linked = DeviceFrames(
        [&] {
            if (!sent && far.data.Announced()) sent = far.data.Send("Test|empty|");
            return Local().IsConnected(false) && Local().dataConnection->PeerAddress() == kPeer;
        },
        far.Ends());
    EXPECT_TRUE(linked) << Local().dataConnection->PeerAddress() << "\n" << log.Text();
    EXPECT_EQ(takeOvers, 0);
    EXPECT_EQ(backups, 0);
    boost::system::error_code ignored;
    stray.close(ignored);
    far.data.Cancel();
    far.sync.Cancel();
}

// The sync port likewise: a host that opens it first neither keeps the Primary's sync link out
// nor gets frames heard (a Join or End from it would start or end this machine's session).
TEST_F(UpkeepCluster, AStrayHostOnTheSyncPortDoesNotKeepThePrimaryOut)
{
    vxtest::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(AwaitPrimaryAsSecondary());

    asio::io_context io;
    tcp::socket stray(io);
    ConnectStray(stray, Local().info.PortSync);

    upkeeptest::ConnectingPrimary far;
    ASSERT_TRUE(far.Connect(Local()));
    const bool linked = DeviceFrames(
        [&] {
            return Local().syncConnection->State() == VornetConnection_Connected &&
                   Local().syncConnection->PeerAddress() == kPeer;
        },
        far.Ends());
    EXPECT_TRUE(linked) << Local().syncConnection->PeerAddress() << "\n" << log.Text();
    EXPECT_TRUE(log.Contains("Closed a connection to the sync port from \"127.0.0.5\"")) << log.Text();
    boost::system::error_code ignored;
    stray.close(ignored);
    far.data.Cancel();
    far.sync.Cancel();
}

// A Primary this Secondary does not know yet gets the link by its first message, and is never
// closed as a stray.
TEST_F(UpkeepCluster, APrimaryNotKnownYetGetsTheDataLinkByItsFirstMessage)
{
    vxtest::LogCapture log;
    controller.SetLocalRole(MachineRole_Secondary, false);
    upkeeptest::ConnectingPrimary far;
    ASSERT_TRUE(far.Connect(Local()));
    bool sent = false;
    EXPECT_TRUE(DeviceFrames(
        [&] {
            if (!sent && far.data.Announced()) sent = far.data.Send("Test|empty|");
            return Local().IsConnected(false) && Local().dataConnection->QueuedCount() > 0;
        },
        far.Ends()))
        << log.Text();
    EXPECT_EQ(Local().dataConnection->PeerAddress(), kPeer);
    EXPECT_FALSE(log.Contains("not this machine's Primary")) << log.Text();
    EXPECT_EQ(takeOvers, 0);
    far.data.Cancel();
    far.sync.Cancel();
}

// A Secondary started fresh (its group still the default, no Primary of its own known) follows
// the Primary it discovered once that Primary links to it: the Primary's DataInfo is taken, its
// DataGet answered, and the machine joins that Primary's group. Anyone else stays refused: a
// peer that announced no Primary role, a host never announced, or a Primary of another group
// when the machine already belongs to one.
TEST_F(UpkeepCluster, AFreshSecondaryFollowsThePrimaryItDiscoveredAndNoOneElse)
{
    struct Case
    {
        const char* what;
        bool known;          // the peer has an entry (its announcement was taken)
        int32_t peerRole;    // as it announced itself
        const char* group;   // this machine's group; nullptr for a fresh machine's default
        bool follows;
    };
    const Case cases[] = {
        {"a fresh machine and the Primary it discovered", true, MachineRole_Primary, nullptr, true},
        {"a fresh machine and a peer announced as a Secondary", true, MachineRole_Secondary, nullptr, false},
        {"a fresh machine and a host never announced", false, MachineRole_Primary, nullptr, false},
        {"a machine of another cluster and this Primary", true, MachineRole_Primary, "other", false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        GetMachineList().ResetForStart();
        vxtest::LogCapture log;
        if (k.known)
        {
            VorexaDeviceNode& peer = GetMachineList().Append();
            peer.info.DataAddr = peer.info.SyncAddr = kPeer;
            peer.info.role = k.peerRole;
            peer.info.MachineName = "main";
            peer.SetName("Main");
            peer.SetGroupNameUnreported("main");
        }
        controller.SetLocalRole(MachineRole_Secondary, false);
        // The local entry outlives the list's reset: a fresh start's group is set again.
        Local().SetGroupName(k.group ? k.group : kDefaultMachineGroup);
        const std::string groupBefore = Local().GroupName();

        ConnectingPrimary far;
        ASSERT_TRUE(far.Connect(Local()));
        // What a Primary sends a link that comes up: its DataInfo, then its DataGet.
        bool sent = false;
        ASSERT_TRUE(DeviceFrames(
            [&] {
                if (!sent && far.data.Announced())
                    sent = far.data.Send(R"(DataInfo|{"Data": {"Name": "Main stage"}}|)") &&
                           far.data.Send("DataGet|empty|");
                return sent && Local().IsConnected(false) && Local().dataConnection->QueuedCount() >= 2;
            },
            far.Ends()))
            << log.Text();
        // The second step past the time the messages of an unknown sender wait for its
        // announcement.
        int64_t now = 1'000'000'000;
        controller.nowNs = [&now] { return now; };
        controller.ProcessPrimaryMessages();
        now += 3'000'000'000;
        controller.ProcessPrimaryMessages();
        controller.nowNs = nullptr;
        const VorexaDeviceNode* entry = GetMachineList().FindByDataAddr(kPeer);
        if (k.follows) ExpectFollowsThePrimary(far, entry, log);
        else
        {
            EXPECT_TRUE(log.Contains("not this machine's Primary")) << log.Text();
            EXPECT_EQ(Local().GroupName(), groupBefore);
            if (entry)
            {
                EXPECT_EQ(entry->Name(), "Main");
            }
        }
        far.data.Cancel();
        far.sync.Cancel();
    }
}

// A Primary's first announcement may come in with the first messages of the link it opened: the
// frame step takes the messages before it turns the announcements into entries, so the messages
// of a sender not known yet are held, not dropped (they are never sent again: the DataGet lost,
// the link would never have its DataInfo exchange). The announcement may also come some steps
// later on a loaded machine, or not at all when this machine's scan came before the sender took
// the role: the hold asks the network for its machines, and the messages wait up to two seconds;
// a sender still unknown then is refused.
TEST_F(UpkeepCluster, APrimarysMessagesThatCameWithItsFirstAnnouncementAreTaken)
{
    struct Case
    {
        const char* what;
        int announcedAtStep;  // the step whose announcements hold the Primary's; -1 never
        bool follows;
    };
    const Case cases[] = {
        {"announced in the same step", 0, true},
        {"announced five steps later", 5, true},
        {"never announced", -1, false},
    };
    int64_t now = 1'000'000'000;
    controller.nowNs = [&now] { return now; };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        GetMachineList().ResetForStart();
        vxtest::LogCapture log;
        controller.SetLocalRole(MachineRole_Secondary, false);
        Local().SetGroupName(kDefaultMachineGroup);

        ConnectingPrimary far;
        ASSERT_TRUE(far.Connect(Local()));
        bool sent = false;
        ASSERT_TRUE(DeviceFrames(
            [&] {
                if (!sent && far.data.Announced())
                    sent = far.data.Send(R"(DataInfo|{"Data": {"Name": "Main stage"}}|)") &&
                           far.data.Send("DataGet|empty|");
                return sent && Local().IsConnected(false) && Local().dataConnection->QueuedCount() >= 2;
            },
            far.Ends()))
            << log.Text();
        // Frame steps of 1/60 s in the order the controller's step takes them: the Primary's
        // messages, then the announcements; the last one past the two seconds.
        for (int step = 0; step < 8; ++step)
        {
            if (step == k.announcedAtStep)
            {
                ASSERT_TRUE(GetMachineList().QueueDiscoveryDocument(
                    R"({"DataAddr": "127.0.0.2", "MachineName": "main", "GroupName": "main", "NodeRole": 0, "Name": "Main"})",
                    kPeer));
            }
            if (step == 7) now += 3'000'000'000;
            controller.ProcessPrimaryMessages();
            GetMachineList().HandleDiscovery(false, false);
            now += 16'666'667;
        }
        // The sender's announcement may never come by itself (a scan made before it took the
        // role found no Primary there): the hold asks the network again, once.
        const std::string text = log.Text();
        size_t scans = 0;
        for (size_t at = text.find("Scanning for Vornet devices"); at != std::string::npos;
             at = text.find("Scanning for Vornet devices", at + 1))
            ++scans;
        EXPECT_EQ(scans, 1u) << text;
        const VorexaDeviceNode* entry = GetMachineList().FindByDataAddr(kPeer);
        if (k.follows) ExpectFollowsThePrimary(far, entry, log);
        else
        {
            EXPECT_TRUE(log.Contains("not this machine's Primary")) << log.Text();
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(Local().GroupName(), kDefaultMachineGroup);
        }
        far.data.Cancel();
        far.sync.Cancel();
    }
    controller.nowNs = nullptr;
}
