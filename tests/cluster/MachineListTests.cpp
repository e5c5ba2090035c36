// The machine list: announcements become entries, peers' property updates and the undo side;
// who sent a datagram decides what it may change.
#include "cluster/MachineList.h"
#include "cluster/MachineInfoJson.h"

#include "cluster/FreshObjectModel.h"
#include "app/cluster/MachineEntriesRegistration.h"
#include "cluster/PeerDocumentKit.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXObject.h"
#include "core/util/JsonWriter.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncFrame.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// A local Secondary of the group "stage-pc" that has heard its Primary (10.0.0.1) and an
// Editor (10.0.0.3) announce themselves.
void Announce(MachineList& list, const std::string& json, const std::string& source)
{
    ASSERT_TRUE(list.QueueDiscoveryDocument(json, source));
}
void MakeGroup(MachineList& list)
{
    list.SetLocalRole(MachineRole_Secondary);
    list.Local().info.DataAddr = "10.0.0.2";
    list.Local().SetGroupName("stage-pc");
    Announce(list, R"({"DataAddr": "10.0.0.1", "MachineName": "stage-pc", "NodeRole": 0, "Name": "Main"})", "10.0.0.1");
    Announce(list, R"({"DataAddr": "10.0.0.3", "MachineName": "desk", "GroupName": "stage-pc", "NodeRole": 3})",
             "10.0.0.3");
    ASSERT_EQ(list.HandleDiscovery(false, false), 2);
}
}

TEST(MachineList, FirstElementIsTheLocalEntry)
{
    MachineList list;
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_TRUE(list.Local().IsLocal());
    EXPECT_EQ(list.Local().DataAddr(), "127.0.0.1");
    list.Append();
    list.ClearPeers();
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_TRUE(list.Entries().front()->IsLocal());
    EXPECT_TRUE(GetMachineList().Entries().front()->IsLocal());
    // A project reset renews the local entry: what the threads reach is the new one.
    list.RenewLocal();
    EXPECT_EQ(&list.Local(), list.Entries().front().get());
    EXPECT_TRUE(list.Local().IsLocal());
}

// A connection thread still handling a frame while the project reset renews the local entry
// (the old entry's destructor closes the link and waits for that thread) reaches the fresh
// entry through the list, never the one being destroyed.
TEST(MachineList, AConnectionThreadDrainingAcrossTheRenewalReachesTheFreshEntry)
{
    MachineList list;
    VorexaDeviceNode* const old = &list.Local();
    auto own = std::make_shared<VornetSyncConnection>();
    VornetSyncConnection primaryEnd;
    std::atomic<bool> handling{false}, closing{false}, done{false};
    std::atomic<const VorexaDeviceNode*> reached{nullptr};
    std::atomic<bool> reachedLocal{false};
    own->SetFrameHandler([&](const vorsync::SyncFrame&, VornetSyncConnection&) {
        if (handling.exchange(true)) return;
        // Still draining when the old entry's destructor closes this link.
        vxtest::Eventually([&] { return closing.load(); });
        const VorexaDeviceNode& local = list.Local();
        reached = &local;
        reachedLocal = local.IsLocal();
        done = true;
    });
    int32_t port = -1;
    ASSERT_TRUE(own->Listen("127.0.0.1", port));
    ASSERT_TRUE(primaryEnd.Connect("127.0.0.1", "127.0.0.1", port));
    ASSERT_TRUE(vxtest::Eventually([&] { return own->Announced() && primaryEnd.Announced(); }, [&] {
        own->Update();
        primaryEnd.Update();
    }));
    list.Local().syncConnection = own;
    // A link to the Primary that ends while connected says so first: the destructor has begun.
    VornetConnectionLinks& links = GetVornetConnectionLinks();
    const std::function<void()> saved = links.endSessionWithPrimary;
    links.endSessionWithPrimary = [&] { closing = true; };

    vorsync::SyncFrame frame;
    frame.type = vorsync::SyncFrame_Ready;
    frame.frameNumber = 1;
    std::vector<uint8_t> bytes(frame.SerializedSize());
    frame.Serialize(bytes.data(), bytes.size());
    ASSERT_TRUE(primaryEnd.SendFrame(bytes.data(), bytes.size(), 0));
    ASSERT_TRUE(vxtest::Eventually([&] { return handling.load(); }));
    list.RenewLocal();
    links.endSessionWithPrimary = saved;

    EXPECT_TRUE(closing.load()) << "the old entry closed its link";
    ASSERT_TRUE(done.load());
    EXPECT_NE(reached.load(), old) << "the thread reached the entry being destroyed";
    EXPECT_EQ(reached.load(), &list.Local());
    EXPECT_TRUE(reachedLocal.load());
    primaryEnd.Cancel();
    own->Cancel();
}

// The machines one discovery step adds are one undo step: undo removes them, redo brings them
// back as they were announced. A step that only updates entries leaves no step.
TEST(MachineList, MachinesDiscoveredAreOneUndoStep)
{
    vxtest::FreshObjectModel objects;
    objects.SetUp();
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    MachineList& list = GetMachineList();
    list.ClearPeers();
    Announce(list, R"({"DataAddr": "127.0.0.2", "Name": "Right", "GroupName": "stage", "NodeRole": 1})", "127.0.0.2");
    Announce(list, R"({"DataAddr": "127.0.0.3", "Name": "Left", "GroupName": "stage", "NodeRole": 2})", "127.0.0.3");
    ASSERT_EQ(list.HandleDiscovery(false, false), 2);
    EXPECT_EQ(objects.undo->History().size(), 1u);
    Announce(list, R"({"DataAddr": "127.0.0.2", "Name": "Right wall"})", "127.0.0.2");
    EXPECT_EQ(list.HandleDiscovery(false, false), 0);
    EXPECT_EQ(objects.undo->History().size(), 1u) << "an update is no step";

    ASSERT_TRUE(objects.undo->Undo());
    EXPECT_EQ(list.FindByDataAddr("127.0.0.2"), nullptr);
    EXPECT_EQ(list.FindByDataAddr("127.0.0.3"), nullptr);
    ASSERT_TRUE(objects.undo->Redo());
    const VorexaDeviceNode* right = list.FindByDataAddr("127.0.0.2");
    const VorexaDeviceNode* left = list.FindByDataAddr("127.0.0.3");
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right->Name(), "Right");
    EXPECT_EQ(left->NodeRole(), MachineRole_Backup);
    EXPECT_EQ(left->GroupName(), "stage");

    UnregisterObjectUndoHandlers(VXType_VornetDevice);
    list.ClearPeers();
    objects.TearDown();
}

// A peer's change of this machine's colour redraws the canvases that show it; a change of
// another machine's colour does not.
TEST(MachineList, APeersChangeOfThisMachinesColourRedrawsTheCanvases)
{
    MachineList list;
    MakeGroup(list);
    int redraws = 0;
    list.localColourChanged = [&redraws] { ++redraws; };
    EXPECT_TRUE(list.HandlePropertyUpdate(R"({"Host": "10.0.0.2", "PropId": 70, "Data": {"Current": [0.25, 0.5, 1]}})",
                                          "10.0.0.1"));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(list.Local().EditColor(), glm::vec3(0.25f, 0.5f, 1.0f));
    EXPECT_TRUE(list.HandlePropertyUpdate(R"({"Host": "10.0.0.3", "PropId": 70, "Data": {"Current": [1, 0, 0]}})",
                                          "10.0.0.1"));
    EXPECT_EQ(redraws, 1);
}

TEST(MachineList, DiscoveryAddsThenUpdatesAndLeavesTheLocalEntryAlone)
{
    vxtest::LogText log;
    MachineList list;
    // A byte-order mark in front is skipped.
    Announce(list, "\xEF\xBB\xBF{\"DataAddr\": \"127.0.0.2\", \"Name\": \"Right\", \"LeadVXId\": 1}", "127.0.0.2");
    EXPECT_EQ(list.HandleDiscovery(true, false), 0) << "not while an undo transaction is open";
    EXPECT_EQ(list.PendingDiscoveryCount(), 1u);
    EXPECT_EQ(list.HandleDiscovery(false, false), 1);
    EXPECT_TRUE(log.Has("Vornet device \"Right (127.0.0.2)\" discovered."));
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.Entries()[1]->Label(), "Right");

    Announce(list, R"({"DataAddr": "127.0.0.2", "Name": "Right wall"})", "127.0.0.2");
    EXPECT_EQ(list.HandleDiscovery(false, true), 0);
    EXPECT_EQ(list.Entries()[1]->Name(), "Right") << "no updates while an establishment waits";
    Announce(list, R"({"DataAddr": "127.0.0.2", "Name": "Right wall"})", "127.0.0.2");
    EXPECT_EQ(list.HandleDiscovery(false, false), 0);
    EXPECT_TRUE(log.Has("Vornet device \"Right wall (127.0.0.2)\" updated."));
    EXPECT_EQ(list.Size(), 2u);

    // An announcement of the local entry's own address changes nothing.
    Announce(list, R"({"DataAddr": "127.0.0.1", "Name": "Impostor"})", "127.0.0.1");
    list.HandleDiscovery(false, false);
    EXPECT_EQ(list.Local().Name(), "");
    EXPECT_EQ(list.PendingDiscoveryCount(), 0u);
}

// A long drag holds an undo transaction open and nothing queued is taken meanwhile: a flood of
// announcements (a peer's every period, stray or hostile senders by the thousand) is held to
// one document per sender, the newest, and new senders to a bounded number; the real peers
// still have their latest word taken once the drag ends.
TEST(MachineList, AnnouncementsQueuedDuringAnOpenTransactionStayBounded)
{
    MachineList list;
    MakeGroup(list);
    const size_t before = list.Size();
    const auto announce = [&list](const std::string& address, const std::string& name) {
        list.QueueDiscoveryDocument(
            R"({"DataAddr": ")" + address + R"(", "GroupName": "stage-pc", "Name": ")" + name + R"(", "LeadVXId": 1})",
            address);
    };
    struct Flood
    {
        const char* what;
        int senders;  // distinct addresses 10.1.x.y
        int each;     // announcements of each
    } floods[] = {
        {"one sender, many times", 1, 3000},
        {"many senders, once each", 3000, 1},
        {"many senders, many times", 400, 8},
    };
    for (const Flood& f : floods)
    {
        SCOPED_TRACE(f.what);
        for (int round = 0; round < f.each; ++round)
        {
            // The real peers speak between the strangers, the Primary first and last.
            announce("10.0.0.1", "Main " + std::to_string(round));
            for (int s = 0; s < f.senders; ++s)
                announce("10.1." + std::to_string(s / 250) + "." + std::to_string(s % 250 + 1),
                         "stray " + std::to_string(round));
            announce("10.0.0.3", "Desk " + std::to_string(round));
        }
        announce("10.0.0.1", "Main last");
        EXPECT_EQ(list.HandleDiscovery(true, false), 0) << "not while the transaction is open";
        // The machines listed (the local entry aside) and a bounded number of strangers.
        EXPECT_LE(list.PendingDiscoveryCount(), list.Size() - 1 + MachineList::kPendingNewSenders);
        list.HandleDiscovery(false, false);
        EXPECT_EQ(list.PendingDiscoveryCount(), 0u);
        ASSERT_NE(list.FindByDataAddr("10.0.0.1"), nullptr);
        EXPECT_EQ(list.FindByDataAddr("10.0.0.1")->Name(), "Main last");
        ASSERT_NE(list.FindByDataAddr("10.0.0.3"), nullptr);
        EXPECT_EQ(list.FindByDataAddr("10.0.0.3")->Name(), "Desk " + std::to_string(f.each - 1));
        // A sender heard many times is one entry, with what it said last.
        ASSERT_NE(list.FindByDataAddr("10.1.0.1"), nullptr);
        EXPECT_EQ(list.FindByDataAddr("10.1.0.1")->Name(), "stray " + std::to_string(f.each - 1));
        EXPECT_LE(list.Size(), before + MachineList::kPendingNewSenders * 3);
    }
}

// Hostile announcements: each is logged and refused, and the list keeps what it had.
TEST(MachineList, HostileAnnouncementsAreRefused)
{
    struct Case
    {
        const char* json;
        const char* source;
        const char* logged;
    } cases[] = {
        {R"({"DataAddr": "10.0.0.1\\share\\..", "NodeRole": 0})", "10.0.0.1", "is not a dotted IPv4 address"},
        {R"({"DataAddr": 167772161})", "10.0.0.1", "is not a dotted IPv4 address"},
        // A host speaking for the Primary would take over its entry.
        {R"({"DataAddr": "10.0.0.1", "NodeRole": 1, "PortData": 1})", "10.0.0.66", "speaks for 10.0.0.1"},
        {R"({"DataAddr": "10.0.0.1", "NodeRole": 1})", "", "from ? speaks for 10.0.0.1"},
        // The older "Address" key names the machine as much as "DataAddr" does: a member may
        // not move its entry onto the Primary's address, nor a newcomer onto this machine's.
        {R"({"DataAddr": "10.0.0.3", "Address": "10.0.0.1", "NodeRole": 0, "PortData": 1})", "10.0.0.3",
         "speaks for 10.0.0.1"},
        {R"({"DataAddr": "10.0.0.4", "Address": "10.0.0.2", "NodeRole": 0})", "10.0.0.4", "speaks for 10.0.0.2"},
        {R"({"DataAddr": "10.0.0.4", "Address": "stage", "NodeRole": 0})", "10.0.0.4", "speaks for stage"},
        {R"({"DataAddr": "10.0.0.1", "Name": )", "10.0.0.1", "not readable as JSON"},
        // An Editor announcing rights for itself that only the Primary grants.
        {R"({"DataAddr": "10.0.0.3", "ProjectTransferRequest": true, "AssetTransferRequest": true})", "10.0.0.3",
         "\"ProjectTransferRequest\" is the Primary's to set"},
        {R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)",
         "10.0.0.1", "nesting deeper than"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogText log;
        MachineList list;
        MakeGroup(list);
        list.QueueDiscoveryDocument(c.json, c.source);
        EXPECT_EQ(list.HandleDiscovery(false, false), 0) << c.json;
        EXPECT_TRUE(log.Has(c.logged)) << c.json << "\n" << log.Text();
        ASSERT_EQ(list.Size(), 3u);
        const VorexaDeviceNode* primary = list.FindByDataAddr("10.0.0.1");
        ASSERT_NE(primary, nullptr);
        EXPECT_EQ(primary->NodeRole(), MachineRole_Primary) << c.json;
        EXPECT_EQ(primary->info.PortData, -1) << c.json;
        const VorexaDeviceNode* editor = list.FindByDataAddr("10.0.0.3");
        ASSERT_NE(editor, nullptr) << c.json;
        EXPECT_EQ(editor->NodeRole(), MachineRole_Editor) << c.json;
        EXPECT_FALSE(editor->ProjectTransferRequest()) << c.json;
        EXPECT_FALSE(editor->AssetTransferRequest()) << c.json;
        EXPECT_EQ(list.Local().info.DataAddr, "10.0.0.2");
    }
    // A new machine is not born with such rights either.
    vxtest::LogText log;
    MachineList list;
    MakeGroup(list);
    list.QueueDiscoveryDocument(R"({"DataAddr": "10.0.0.4", "GroupName": "stage-pc", "NodeRole": 3,
        "ProjectTransferRequest": true, "AutoFailover": true, "FailoverCandidates": ["10.0.0.1"]})", "10.0.0.4");
    EXPECT_EQ(list.HandleDiscovery(false, false), 1);
    const VorexaDeviceNode* added = list.FindByDataAddr("10.0.0.4");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->ProjectTransferRequest());
    EXPECT_FALSE(added->AutoFailover());
    EXPECT_TRUE(added->FailoverCandidates().empty());
    EXPECT_TRUE(log.Has("\"FailoverCandidates\" is the Primary's to set"));
}

// Failover settings and transfer rights change only from the Primary; names and notes from
// any member; strangers not at all.
TEST(MachineList, PropertyUpdatesHonourTheSender)
{
    struct Case
    {
        const char* update;
        const char* source;
        bool applied;
        const char* logged;
    } cases[] = {
        {R"({"Host": "10.0.0.3", "PropId": 87, "Data": {"Prev": false, "Current": true}})", "10.0.0.3", false,
         "not from the Primary"},
        {R"({"Host": "10.0.0.3", "PropId": 88, "Data": {"Prev": false, "Current": true}})", "10.0.0.3", false,
         "not from the Primary"},
        {R"({"Host": "10.0.0.3", "PropId": 49, "Data": {"Prev": false, "Current": true}})", "10.0.0.3", false,
         "not from the Primary"},
        {R"({"Host": "10.0.0.2", "PropId": 84, "Data": {"Current": ["10.0.0.1"]}})", "10.0.0.3", false,
         "not from the Primary"},
        {R"({"Host": "10.0.0.3", "PropId": 87, "Data": {"Prev": false, "Current": true}})", "192.168.1.50", false,
         "no member of this cluster"},
        {R"({"Host": "10.0.0.3", "PropId": 87, "Data": {"Prev": false, "Current": true}})", "10.0.0.1", true, ""},
        {R"({"Host": "10.0.0.2", "PropId": 84, "Data": {"Current": ["10.0.0.1", "x/../y"]}})", "10.0.0.1", true, ""},
        {R"({"Host": "10.0.0.3", "PropId": 50, "Data": {"Current": "Front of house"}})", "10.0.0.3", true, ""},
        {R"({"Host": "10.0.0.3", "PropId": "87", "Data": {"Current": true}})", "10.0.0.1", false, "lacks"},
        {R"({"Host": "10.0.0.3", "PropId": 87, "Data": true})", "10.0.0.1", false, "lacks"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogText log;
        MachineList list;
        MakeGroup(list);
        EXPECT_EQ(list.HandlePropertyUpdate(c.update, c.source), c.applied) << c.update << " from " << c.source;
        if (*c.logged)
        {
            EXPECT_TRUE(log.Has(c.logged)) << c.update << "\n" << log.Text();
        }
        const VorexaDeviceNode& editor = *list.FindByDataAddr("10.0.0.3");
        const bool granted = c.applied && std::string(c.update).find("\"PropId\": 87") != std::string::npos;
        EXPECT_EQ(editor.ProjectTransferRequest(), granted) << c.update;
        EXPECT_FALSE(editor.AssetTransferRequest());
        EXPECT_FALSE(editor.AutoFailover());
    }
    MachineList list;
    MakeGroup(list);
    list.HandlePropertyUpdate(R"({"Host": "10.0.0.2", "PropId": 84, "Data": {"Current": ["10.0.0.1", "x/../y"]}})",
                              "10.0.0.1");
    EXPECT_EQ(list.Local().FailoverCandidates(), std::vector<std::string>{"10.0.0.1"});
    list.HandlePropertyUpdate(R"({"Host": "10.0.0.3", "PropId": 71, "Data": {"Current": "Desk"}})", "10.0.0.3");
    EXPECT_EQ(list.FindByDataAddr("10.0.0.3")->Name(), "Desk");
}

// A Primary of another cluster invites this machine into its own: its group, set to that
// Primary's name, is the one update taken from outside the cluster.
TEST(MachineList, APrimaryOfAnotherClusterInvitesThisMachine)
{
    struct Case
    {
        const char* update;
        const char* source;
        bool applied;
        const char* group;  // the local group afterwards
    } cases[] = {
        {R"({"Host": "10.0.0.2", "PropId": 62, "Data": {"Prev": "stage-pc", "Current": "foyer"}})", "10.0.0.9", true,
         "foyer"},
        // Into a third cluster, of another machine, or anything but the group: refused.
        {R"({"Host": "10.0.0.2", "PropId": 62, "Data": {"Current": "elsewhere"}})", "10.0.0.9", false, "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 62, "Data": {"Current": "foyer"}})", "10.0.0.9", false, "stage-pc"},
        {R"({"Host": "10.0.0.2", "PropId": 71, "Data": {"Current": "foyer"}})", "10.0.0.9", false, "stage-pc"},
        {R"({"Host": "10.0.0.2", "PropId": 84, "Data": {"Current": ["10.0.0.9"]}})", "10.0.0.9", false, "stage-pc"},
        // Only a machine known as a Primary invites.
        {R"({"Host": "10.0.0.2", "PropId": 62, "Data": {"Current": "foyer"}})", "10.0.0.8", false, "stage-pc"},
        {R"({"Host": "10.0.0.2", "PropId": 62, "Data": {"Current": "foyer"}})", "192.168.1.50", false, "stage-pc"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogText log;
        MachineList list;
        MakeGroup(list);
        Announce(list, R"({"DataAddr": "10.0.0.9", "MachineName": "foyer", "NodeRole": 0, "Name": "Foyer"})", "10.0.0.9");
        Announce(list, R"({"DataAddr": "10.0.0.8", "MachineName": "foyer", "GroupName": "foyer", "NodeRole": 1})",
                 "10.0.0.8");
        ASSERT_EQ(list.HandleDiscovery(false, false), 2);
        EXPECT_EQ(list.HandlePropertyUpdate(c.update, c.source), c.applied) << c.update << " from " << c.source;
        EXPECT_EQ(list.Local().GroupName(), c.group) << c.update << " from " << c.source;
        EXPECT_EQ(list.FindByDataAddr("10.0.0.3")->GroupName(), "stage-pc");
        EXPECT_TRUE(list.Local().FailoverCandidates().empty());
        EXPECT_EQ(log.Has("Invited into the cluster of \"Foyer (10.0.0.9)\"."), c.applied) << log.Text();
    }
}

TEST(MachineList, UndoOfPropertiesAndEntries)
{
    MachineList list;
    MakeGroup(list);
    std::vector<std::string> sent;
    list.FindByDataAddr("10.0.0.3")->SetPropertyHook(
        [&](VorexaDeviceNode& e, int32_t id, const std::string& record) {
            sent.push_back(e.DataAddr() + " " + std::to_string(id) + " " + record);
        });
    struct Case
    {
        const char* record;
        bool usePrevious;
        bool result;
    } cases[] = {
        {R"({"Host": "10.0.0.3", "PropId": 50, "Data": {"Prev": "before", "Current": "after"}})", true, true},
        {R"({"PropId": 50, "Data": {"Prev": "x"}})", true, false},
        {R"({"Host": "10.0.0.9", "PropId": 50, "Data": {"Prev": "x"}})", true, false},
        {R"({"Host": "10.0.0.3", "Data": {"Prev": "x"}})", true, false},
        {R"({"Host": "10.0.0.3", "PropId": 50, "Data": "x"})", true, false},
        {R"({"Host": "10.0.0.3", "PropId": 99, "Data": {"Prev": "x"}})", true, true},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        ASSERT_TRUE(ParsePeerJson(doc, c.record, "test"));
        EXPECT_EQ(list.HandleUpdateDeviceProperty(doc, c.usePrevious), c.result) << c.record;
    }
    EXPECT_EQ(list.FindByDataAddr("10.0.0.3")->Notes(), "before");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "10.0.0.3 50 {\"Prev\": \"\", \"Current\": \"before\"}");

    rapidjson::Document doc;
    ASSERT_TRUE(ParsePeerJson(doc, R"({"DataAddr": "10.0.0.3"})", "test"));
    std::vector<std::string> left;
    list.leaveSession = [&](VorexaDeviceNode& e) { left.push_back(e.DataAddr()); };
    EXPECT_TRUE(list.RemoveMachineEntry(doc));
    EXPECT_EQ(left, std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(list.FindByDataAddr("10.0.0.3"), nullptr);
    EXPECT_TRUE(list.ReadMachineEntry(doc));
    EXPECT_NE(list.FindByDataAddr("10.0.0.3"), nullptr);

    ASSERT_TRUE(ParsePeerJson(doc, R"({"DataAddr": "10.0.0.2"})", "test"));
    EXPECT_TRUE(list.RemoveMachineEntry(doc)) << "the local entry is never removed";
    EXPECT_TRUE(list.Entries().front()->IsLocal());
    EXPECT_EQ(list.Local().DataAddr(), "10.0.0.2");
    ASSERT_TRUE(ParsePeerJson(doc, R"({"DataAddr": "not an address"})", "test"));
    EXPECT_FALSE(list.ReadMachineEntry(doc));
    EXPECT_EQ(list.Size(), 3u);
}

// A record or a saved entry whose older "Address" names another machine than its "DataAddr"
// moves no entry onto that machine's address: each address keeps one entry.
TEST(MachineList, AnAddressBesideDataAddrNamingAnotherMachineIsNotRead)
{
    const char* records[] = {
        R"({"DataAddr": "10.0.0.3", "Address": "10.0.0.1", "NodeRole": 0})",
        R"({"DataAddr": "10.0.0.4", "Address": "10.0.0.2", "Name": "Ghost"})",
        R"({"DataAddr": "10.0.0.4", "Address": 5})",
    };
    for (const char* record : records)
    {
        vxtest::LogText log;
        MachineList list;
        MakeGroup(list);
        rapidjson::Document doc;
        ASSERT_TRUE(ParsePeerJson(doc, record, "test"));
        EXPECT_FALSE(list.ReadMachineEntry(doc)) << record;
        EXPECT_TRUE(log.Has("as its \"Address\"; not read")) << record << "\n" << log.Text();
        ASSERT_EQ(list.Size(), 3u) << record;
        ASSERT_NE(list.FindByDataAddr("10.0.0.3"), nullptr) << record;
        EXPECT_EQ(list.FindByDataAddr("10.0.0.3")->NodeRole(), MachineRole_Editor) << record;
        EXPECT_EQ(list.Local().info.DataAddr, "10.0.0.2");

        // The same in a project's machine list: the entry is left out, the others are read.
        MachineList loaded;
        loaded.Local().info.DataAddr = "10.0.0.2";
        const std::string saved = std::string("[") + record + R"(, {"DataAddr": "10.0.0.5"}])";
        loaded.ReadProjectEntries(vxtest::ParsePeer(saved.c_str()));
        ASSERT_EQ(loaded.Size(), 2u) << saved;
        EXPECT_NE(loaded.FindByDataAddr("10.0.0.5"), nullptr);
        EXPECT_EQ(loaded.Local().info.DataAddr, "10.0.0.2");
        EXPECT_TRUE(log.Has("as its \"Address\"; left out")) << record << "\n" << log.Text();
    }
    // An older record whose "Address" agrees is read as before.
    MachineList list;
    MakeGroup(list);
    rapidjson::Document doc;
    ASSERT_TRUE(ParsePeerJson(doc, R"({"DataAddr": "10.0.0.4", "Address": "10.0.0.4", "Name": "Old"})", "test"));
    EXPECT_TRUE(list.ReadMachineEntry(doc));
    ASSERT_NE(list.FindByDataAddr("10.0.0.4"), nullptr);
    EXPECT_EQ(list.FindByDataAddr("10.0.0.4")->info.SyncAddr, "10.0.0.4");
}

// The cluster window's edits of a machine's colour, name and group are undone and redone from
// their records: "Prev" on undo, "Current" on redo; a value of the wrong kind changes nothing.
TEST(MachineList, UndoOfColourNameAndGroup)
{
    MachineList list;
    MakeGroup(list);
    VorexaDeviceNode& desk = *list.FindByDataAddr("10.0.0.3");
    desk.SetEditColor(glm::vec3(0.5f));
    desk.SetName("Desk");
    struct Case
    {
        const char* record;
        bool usePrevious;
        glm::vec3 colour;
        const char* name;
        const char* group;
    } cases[] = {
        {R"({"Host": "10.0.0.3", "PropId": 70, "Data": {"Prev": [1, 0, 0], "Current": [0, 0, 1]}})", true, {1, 0, 0}, "Desk", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 70, "Data": {"Prev": [1, 0, 0], "Current": [0, 0, 1]}})", false, {0, 0, 1}, "Desk", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 70, "Data": {"Prev": [1, 0], "Current": "red"}})", true, {0, 0, 1}, "Desk", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 71, "Data": {"Prev": "Front", "Current": "Back"}})", true, {0, 0, 1}, "Front", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 71, "Data": {"Prev": "Front", "Current": "Back"}})", false, {0, 0, 1}, "Back", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 71, "Data": {"Prev": 5}})", true, {0, 0, 1}, "Back", "stage-pc"},
        {R"({"Host": "10.0.0.3", "PropId": 62, "Data": {"Prev": "other", "Current": "stage-pc"}})", true, {0, 0, 1}, "Back", "other"},
        {R"({"Host": "10.0.0.3", "PropId": 62, "Data": {"Prev": "other", "Current": "stage-pc"}})", false, {0, 0, 1}, "Back", "stage-pc"},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        ASSERT_TRUE(ParsePeerJson(doc, c.record, "test"));
        EXPECT_TRUE(list.HandleUpdateDeviceProperty(doc, c.usePrevious)) << c.record;
        EXPECT_EQ(desk.EditColor(), c.colour) << c.record << " " << c.usePrevious;
        EXPECT_EQ(desk.Name(), c.name) << c.record << " " << c.usePrevious;
        EXPECT_EQ(desk.GroupName(), c.group) << c.record << " " << c.usePrevious;
    }
}

// "VornetNodes" in the project file: peers come back as they were saved, and so does this
// machine's own entry, wherever the list has it: a Secondary of a saved show takes its role,
// its ports and its wish to be connected from the file, so that it listens where its Primary
// connects; only its machine name stays this computer's.
TEST(MachineList, ProjectEntriesRoundTrip)
{
    MachineList saved;
    saved.SetLocalIdentity("127.0.0.1", "AA-00-00-00-00-01", "stage-pc");
    saved.Local().SetNotes("rack 1");
    saved.Local().SetName("Main");
    saved.QueueDiscoveryDocument(R"({"DataAddr": "127.0.0.2", "MachineName": "render-2", "GroupName": "stage-pc",
        "NodeRole": 1, "Name": "Left", "LeadVXId": 1, "MIDI0Out": [{"Addr": "127.0.0.2", "Name": "Out 1"}]})",
                                 "127.0.0.2");
    EXPECT_EQ(saved.HandleDiscovery(false, false), 1);
    std::string text;
    JsonWriter w(text, JsonWriter::PrettyStyle());
    saved.WriteProjectEntries(w);

    vxtest::LogText log;
    MachineList loaded;
    loaded.SetLocalIdentity("127.0.0.1", "AA-00-00-00-00-01", "stage-pc");
    loaded.SetLocalRole(MachineRole_Secondary);
    auto doc = vxtest::ParsePeer(text);
    // A hostile or broken file: an entry with a path for an address and one that is no object.
    // Copied into the list's own allocator: the parsed entry's strings go with its document.
    const auto hostile = vxtest::ParsePeer(R"({"DataAddr": "..\\x"})");
    doc.PushBack(rapidjson::Value(hostile, doc.GetAllocator()), doc.GetAllocator());
    doc.PushBack(rapidjson::Value(5), doc.GetAllocator());
    loaded.ReadProjectEntries(doc);
    EXPECT_TRUE(log.Has("without a dotted IPv4")) << log.Text();
    ASSERT_EQ(loaded.Size(), 2u);
    EXPECT_EQ(loaded.Local().Notes(), "rack 1");
    EXPECT_EQ(loaded.Local().Name(), "Main");
    EXPECT_EQ(loaded.Local().NodeRole(), MachineRole_Primary) << "the file's role, written while the cluster was off";
    EXPECT_EQ(loaded.Local().DataAddr(), "127.0.0.1");
    const VorexaDeviceNode* left = loaded.FindByDataAddr("127.0.0.2");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Name(), "Left");
    EXPECT_EQ(left->NodeRole(), MachineRole_Secondary);
    ASSERT_EQ(left->info.sources[3].size(), 1u);

    std::string again;
    JsonWriter w2(again, JsonWriter::PrettyStyle());
    loaded.WriteProjectEntries(w2);
    // Written again it is the same text: the local role shows as 0 while the cluster is off.
    EXPECT_EQ(again, text);
}

// A show saved on its Primary and opened on each machine: every machine finds its own entry
// (the Primary's first, the others' further down) and takes it whole.
TEST(MachineList, EachMachineOfASavedShowReadsItsOwnEntryWhole)
{
    const char* show = R"([
        {"DataAddr": "10.0.0.1", "SyncAddr": "10.0.0.1", "MachineName": "stage-pc", "GroupName": "Group1",
         "NodeRole": 0, "PortData": -1, "PortSync": -1, "Name": "Main", "Connected": {"Data": false}},
        {"DataAddr": "10.0.0.2", "SyncAddr": "10.0.0.2", "MachineName": "render-2", "GroupName": "stage-pc",
         "NodeRole": 1, "PortData": 41002, "PortSync": 41012, "Name": "Left", "Connected": {"Data": true}},
        {"DataAddr": "10.0.0.3", "SyncAddr": "10.0.0.3", "MachineName": "render-3", "GroupName": "stage-pc",
         "NodeRole": 2, "PortData": 41003, "PortSync": 41013, "Name": "Spare", "AutoFailover": true,
         "FailoverCandidates": ["10.0.0.1"], "Connected": {"Data": true}}])";
    const struct
    {
        const char* address;
        int32_t role, portData, portSync;
        bool wantConnected;
        const char* name;
    } machines[] = {
        {"10.0.0.1", MachineRole_Primary, -1, -1, false, "Main"},
        {"10.0.0.2", MachineRole_Secondary, 41002, 41012, true, "Left"},
        {"10.0.0.3", MachineRole_Backup, 41003, 41013, true, "Spare"},
    };
    for (const auto& m : machines)
    {
        SCOPED_TRACE(m.address);
        MachineList list;
        list.SetLocalIdentity(m.address, "AA-00-00-00-00-09", "this-computer");
        list.ReadProjectEntries(vxtest::ParsePeer(show));
        ASSERT_EQ(list.Size(), 3u);
        const VorexaDeviceNode& local = list.Local();
        EXPECT_TRUE(local.IsLocal());
        EXPECT_EQ(local.DataAddr(), m.address);
        EXPECT_EQ(local.NodeRole(), m.role);
        EXPECT_EQ(local.info.PortData, m.portData);
        EXPECT_EQ(local.info.PortSync, m.portSync);
        EXPECT_EQ(local.WantConnected(), m.wantConnected);
        EXPECT_EQ(local.Name(), m.name);
        EXPECT_EQ(local.GroupName(), m.role == MachineRole_Primary ? "Group1" : "stage-pc");
        EXPECT_EQ(local.MachineName(), "this-computer");
        EXPECT_EQ(local.AutoFailover(), m.role == MachineRole_Backup);
        for (const auto& other : machines)
            if (std::string(other.address) != m.address)
            {
                EXPECT_NE(list.FindByDataAddr(other.address), nullptr);
            }
    }
}

// A create record that names this machine (the Primary relays the records of the entries its
// discovery made, this machine's among them) is another machine's view of it: this machine's
// own entry stays as it is, as a removal record leaves it too.
TEST(MachineList, ACreateRecordNamingThisMachineLeavesItsEntryAlone)
{
    MachineList list;
    MakeGroup(list);
    VorexaDeviceNode& local = list.Local();
    local.info.PortData = 7000;
    local.info.PortSync = 7001;
    local.SetName("Right wall");
    const size_t size = list.Size();
    rapidjson::Document doc;
    ASSERT_TRUE(ParsePeerJson(doc,
                              R"({"DataAddr": "10.0.0.2", "Name": "Seen elsewhere", "GroupName": "other", )"
                              R"("NodeRole": 0, "PortData": 9000, "PortSync": 9001, "Connected": {"Data": true}})",
                              "test"));
    EXPECT_TRUE(list.ReadMachineEntry(doc));
    EXPECT_EQ(&list.Local(), &local);
    EXPECT_EQ(list.Size(), size) << "no second entry of this machine";
    EXPECT_EQ(local.info.role, MachineRole_Secondary);
    EXPECT_EQ(list.LocalRole(), MachineRole_Secondary);
    EXPECT_EQ(local.info.PortData, 7000);
    EXPECT_EQ(local.info.PortSync, 7001);
    EXPECT_EQ(local.Name(), "Right wall");
    EXPECT_EQ(local.GroupName(), "stage-pc");
    EXPECT_FALSE(local.WantConnected()) << "a Secondary's wish to follow is its own";
}

// A show saved on this computer while its cluster ran on one of its adapters, opened after a
// start on 127.0.0.1: the file's first entry is this computer's own, found by the adapter's
// address, and is read into the local entry, address and all, instead of coming back as a
// second machine. Only the first entry is taken so, only from a list that does not name this
// machine already, never by the "localhost" address that every computer has, and never over
// an address the start chose; an entry at 127.0.0.1 that stays a peer is logged.
TEST(MachineList, TheFirstEntryOfAShowSavedOnOneOfThisComputersAdaptersIsTheLocalEntry)
{
    const std::vector<std::string> adapters{"10.0.0.5", "10.0.0.6", "127.0.0.1"};
    const struct
    {
        const char* show;
        const char* localAddress;  // after the read
        const char* localName;
        size_t machines;
        bool localhostLogged;
    } cases[] = {
        // Saved on the first adapter, started on 127.0.0.1: the entry is this machine's.
        {R"([{"DataAddr": "10.0.0.5", "Name": "Stage left", "NodeRole": 2},
             {"DataAddr": "10.0.0.7", "Name": "Right wall"}])",
         "10.0.0.5", "Stage left", 2, false},
        // Saved on the other adapter: the same.
        {R"([{"DataAddr": "10.0.0.6", "Name": "Stage left"}])", "10.0.0.6", "Stage left", 1, false},
        // Another computer's show: its first machine is a peer.
        {R"([{"DataAddr": "10.0.0.9", "Name": "Main"}, {"DataAddr": "10.0.0.5", "Name": "Second"}])",
         "127.0.0.1", "Here", 3, false},
        // This computer's adapter further down is not taken for this machine.
        {R"([{"DataAddr": "10.0.0.9", "Name": "Main"}, {"DataAddr": "10.0.0.6", "Name": "Other"}])",
         "127.0.0.1", "Here", 3, false},
        // A list that names this machine's own address has its entry: the adapter's entry is
        // another instance on this computer.
        {R"([{"DataAddr": "10.0.0.5", "Name": "Main"}, {"DataAddr": "127.0.0.1", "Name": "Mine"}])",
         "127.0.0.1", "Mine", 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.show);
        vxtest::LogText log;
        MachineList list;
        list.SetLocalIdentity("127.0.0.1", "AA-00-00-00-00-09", "this-computer");
        list.Local().SetName("Here");
        list.ReadProjectEntries(vxtest::ParsePeer(c.show), adapters);
        ASSERT_EQ(list.Size(), c.machines);
        const VorexaDeviceNode& local = list.Local();
        EXPECT_TRUE(local.IsLocal());
        EXPECT_EQ(local.DataAddr(), c.localAddress);
        EXPECT_EQ(local.info.SyncAddr, c.localAddress);
        EXPECT_EQ(local.Name(), c.localName);
        EXPECT_EQ(local.MachineName(), "this-computer");
        EXPECT_EQ(log.Has("Adding node with localhost address"), c.localhostLogged) << log.Text();
    }

    // Started on an adapter (-nic), a show saved at 127.0.0.1 keeps this machine on its
    // adapter: the stored localhost entry is added as a peer, with its line.
    vxtest::LogText log;
    MachineList list;
    list.SetLocalIdentity("10.0.0.5", "AA-00-00-00-00-09", "this-computer");
    list.ReadProjectEntries(vxtest::ParsePeer(R"([{"DataAddr": "127.0.0.1", "Name": "Old"}])"), adapters);
    EXPECT_EQ(list.Local().DataAddr(), "10.0.0.5");
    ASSERT_NE(list.FindByDataAddr("127.0.0.1"), nullptr);
    EXPECT_TRUE(log.Has("Adding node with localhost address")) << log.Text();

    // Started on one adapter, a show saved on the other keeps the address the start chose.
    MachineList chosen;
    chosen.SetLocalIdentity("10.0.0.5", "AA-00-00-00-00-09", "this-computer");
    chosen.ReadProjectEntries(vxtest::ParsePeer(R"([{"DataAddr": "10.0.0.6", "Name": "Other"}])"), adapters);
    EXPECT_EQ(chosen.Local().DataAddr(), "10.0.0.5");
    EXPECT_EQ(chosen.Size(), 2u);
}

// Every machine that announces itself on the network is listed, so a flood of senders (a host
// spoofing thousands of source addresses) is as many entries: an entry holds no socket until
// its links are used, and the listing never runs the process out of file handles.
TEST(MachineList, ListedMachinesHoldNoSocketsUntilTheirLinksAreUsed)
{
    MachineList list;
    MakeGroup(list);
    const int openBefore = vxtest::CountEntriesIn("/proc/self/fd");
    const size_t entriesBefore = list.Size();
    constexpr int kSenders = 300;
    for (int s = 0; s < kSenders; ++s)
    {
        const std::string address = "10.1." + std::to_string(s / 250) + "." + std::to_string(s % 250 + 1);
        Announce(list, R"({"DataAddr": ")" + address + R"(", "GroupName": "stage-pc", "NodeRole": 1, "MachineName": "m)" +
                           std::to_string(s) + R"("})",
                 address);
        if ((s + 1) % 100 == 0) list.HandleDiscovery(false, false);
    }
    ASSERT_EQ(list.Size(), entriesBefore + kSenders);
    EXPECT_LE(vxtest::CountEntriesIn("/proc/self/fd"), openBefore + 2) << "handles held by entries never used";
    // A listed machine's link still opens when it is used, and lets its handles go with it.
    VorexaDeviceNode* entry = list.FindByDataAddr("10.1.0.1");
    ASSERT_NE(entry, nullptr);
    int32_t port = -1;
    ASSERT_TRUE(entry->dataConnection->Listen("127.0.0.1", port));
    EXPECT_GT(port, 0);
    EXPECT_GT(vxtest::CountEntriesIn("/proc/self/fd"), openBefore);
    entry->dataConnection->Cancel();
    list.ClearPeers();
    EXPECT_LE(vxtest::CountEntriesIn("/proc/self/fd"), openBefore + 2);
}

// Anyone on the network may announce itself, from any number of spoofed addresses. The list
// holds a bounded number of machines of other clusters, and of entries in all, with one
// warning each: a flood neither grows it without end nor keeps out a member of this cluster,
// and the machines listed go on being heard.
TEST(MachineList, AFloodOfAnnouncedMachinesIsHeldToABound)
{
    vxtest::LogText log;
    MachineList list;
    MakeGroup(list);
    const auto occurrences = [&log](const std::string& text) {
        const std::string all = log.Text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    const auto otherClusters = [&list] {
        size_t n = 0;
        for (const auto& e : list.Entries())
            if (!e->IsLocal() && !list.InLocalGroup(*e)) ++n;
        return n;
    };
    struct Flood
    {
        const char* what;
        const char* group;
        const char* warning;
    } floods[] = {
        {"machines of other clusters", "elsewhere", "machines of other clusters are listed"},
        {"machines naming this cluster", "stage-pc", "machine entries are listed"},
    };
    int next = 0;
    for (const Flood& f : floods)
    {
        SCOPED_TRACE(f.what);
        for (int s = 0; s < 1500; ++s, ++next)
        {
            const std::string address = "10.2." + std::to_string(next / 250) + "." + std::to_string(next % 250 + 1);
            Announce(list, R"({"DataAddr": ")" + address + R"(", "GroupName": ")" + f.group + R"(", "NodeRole": 1})",
                     address);
            if ((s + 1) % 100 == 0) list.HandleDiscovery(false, false);
        }
        list.HandleDiscovery(false, false);
        EXPECT_LE(otherClusters(), MachineList::kMaxOtherClusterEntries);
        EXPECT_LE(list.Size(), MachineList::kMaxMachineEntries);
        EXPECT_EQ(occurrences(f.warning), 1) << log.Text().substr(0, 2000);
        if (f.group == std::string("elsewhere"))
        {
            // A member of this cluster heard after the strangers still comes in.
            Announce(list, R"({"DataAddr": "10.0.0.9", "GroupName": "stage-pc", "NodeRole": 2, "Name": "Spare"})",
                     "10.0.0.9");
            EXPECT_EQ(list.HandleDiscovery(false, false), 1);
            ASSERT_NE(list.FindByDataAddr("10.0.0.9"), nullptr);
        }
    }
    // The machines listed are still heard.
    Announce(list, R"({"DataAddr": "10.0.0.1", "MachineName": "stage-pc", "NodeRole": 0, "Name": "Main again"})",
             "10.0.0.1");
    list.HandleDiscovery(false, false);
    ASSERT_NE(list.FindByDataAddr("10.0.0.1"), nullptr);
    EXPECT_EQ(list.FindByDataAddr("10.0.0.1")->Name(), "Main again");
}
