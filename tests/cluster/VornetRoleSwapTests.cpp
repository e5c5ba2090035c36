// Roles changing hands and the cluster's frame step, over real loopback links: the RoleSwap
// message on every machine, the failover to a backup server, a Backup taking over the Primary
// it lost (found by the entries' own upkeep) and gathering the group on the stepped clock, the
// viewport's warnings, leaving the cluster, the interface choice and removing machines.
#include "cluster/FreshObjectModel.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "assets/PresenceAssets.h"
#include "logic/SessionEventNodes.h"
#include "stage/SceneRoot.h"
#include "stage/objects/MarkerAndNull.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace swaptest
{
const std::string kHere = "127.0.0.1";
const std::string kPeer = "127.0.0.2";

// Device frames of the whole machine list, the far ends polled, until done holds. The bound
// only keeps a fault from hanging the run.
bool Frames(const std::function<bool()>& done, const std::vector<VornetConnection*>& farEnds = {})
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        for (const auto& entry : GetMachineList().Entries()) entry->UpdateConnections();
        for (VornetConnection* c : farEnds) c->Update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A session a test started (or a fault did) ended, so that no thread of it outlives the test.
void EndAnySession(VorsyncController& vorsync)
{
    if (!vorsync.HasSession()) return;
    vorsync.EndSession();
    Frames([&] {
        vorsync.InviteMembers();
        return !vorsync.HasSession();
    });
}

std::string Swap(const std::string& from, const std::string& to, int role)
{
    return "{\"Data\":{\"From\":\"" + from + "\",\"To\":\"" + to + "\",\"NewRole\":" + std::to_string(role) + "}}";
}

// Whether a message a far end received is the "RoleSwap" command whose body is `swap` (as Swap()
// writes it), the bodies compared as JSON.
::testing::AssertionResult IsRoleSwap(const std::string& message, const std::string& swap)
{
    const size_t cut = message.find('|');
    if (cut == std::string::npos) return ::testing::AssertionFailure() << "no command in \"" << message << "\"";
    if (message.substr(0, cut) != "RoleSwap") return ::testing::AssertionFailure() << "not a RoleSwap: " << message;
    rapidjson::Document sent, wanted;
    sent.Parse(message.substr(cut + 1, message.rfind('|') - cut - 1).c_str());
    wanted.Parse(swap.c_str());
    if (!(sent == wanted)) return ::testing::AssertionFailure() << message;
    return ::testing::AssertionSuccess();
}

// A fresh object model with a scene root, the process-wide machine list as a start finds it
// (this machine "host" at 127.0.0.1) and a switched-on controller on a stepped clock.
class RoleSwapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects.SetUp();
        GetMachineList().ResetForStart();
        addresses = {Local().info.DataAddr, Local().info.SyncAddr, Local().info.DataMac, Local().info.SyncMac};
        Local().info.MachineName = "host";
        Local().SetName("Host");
        controller.enabled = true;
        controller.nowNs = [this] { return now; };
        GetVornetReplyFacts() = VornetReplyFacts{};
        GetVornetReplyFacts().nowNs = [this] { return now; };
        SetVornetController(&controller);
    }
    void TearDown() override
    {
        for (auto& end : ends) end->Cancel();
        GetMachineList().ResetForStart();
        // The machine's own addresses are the process's: an interface a test took would stay
        // this machine's for every later test.
        Local().info.DataAddr = addresses[0];
        Local().info.SyncAddr = addresses[1];
        Local().info.DataMac = addresses[2];
        Local().info.SyncMac = addresses[3];
        SetVornetController(nullptr);
        GetVornetReplyFacts() = VornetReplyFacts{};
        objects.TearDown();
    }
    VorexaDeviceNode& Local() { return GetMachineList().Local(); }
    VorexaDeviceNode& Add(const std::string& name, const std::string& address, int32_t role, const std::string& group)
    {
        VorexaDeviceNode& e = GetMachineList().Append();
        e.info.DataAddr = e.info.SyncAddr = address;
        e.info.MachineName = name;
        e.info.role = role;
        e.SetName(name);
        e.SetGroupName(group);
        return e;
    }
    // The entry's data link connected out to a far end listening on 127.0.0.1, the way the
    // Primary reaches a machine of its group. Null when it does not come up.
    VornetDataConnection* LinkOut(VorexaDeviceNode& entry)
    {
        ends.push_back(std::make_unique<VornetDataConnection>());
        VornetDataConnection& far = *ends.back();
        int32_t port = -1;
        if (!far.Listen(kHere, port) || !entry.dataConnection->Connect(kHere, kHere, port)) return nullptr;
        if (!Frames([&] { return far.Announced() && entry.IsConnected(false); }, {&far})) return nullptr;
        return &far;
    }
    // The next message the far end received, or empty. The far end is not polled meanwhile:
    // like a machine's own upkeep, it keeps what a link brought before it closed.
    static std::string Next(VornetDataConnection& far)
    {
        std::string text;
        Frames([&] { return far.PopMessage(text); });
        return text;
    }

    vxtest::FreshObjectModel objects;
    VornetController controller{true};
    std::vector<std::unique_ptr<VornetDataConnection>> ends;
    std::array<std::string, 4> addresses;
    int64_t now = 10'000'000'000;
};

// Every machine rewrites its run-on lists; only the machine named "To" changes its role; a
// payload that does not parse changes nothing.
TEST_F(RoleSwapTest, ARoleSwapRewritesRunOnListsAndMovesOnlyTheTargetsRole)
{
    auto* a = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    auto* b = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    ASSERT_TRUE(objects.scene->AddActor(a) && objects.scene->AddActor(b));
    struct Case
    {
        const char* payload;
        const char* to;
        bool parses;
        int32_t roleAfter;
        const char* logged;
    };
    const Case cases[] = {
        {"not json", "", false, MachineRole_Secondary, "Couldn't parse request"},
        {"{\"Data\": 5}", "", false, MachineRole_Secondary, "Couldn't find Data object"},
        // JSON that is no object: nothing to look up in it.
        {"[1, 2]", "", false, MachineRole_Secondary, "Couldn't find Data object"},
        {"7", "", false, MachineRole_Secondary, "Couldn't find Data object"},
        {"{\"Data\": {\"From\": \"10.0.0.5\", \"To\": \"10.0.0.6\"}}", "", false, MachineRole_Secondary, "Failed to parse"},
        {"{\"Data\": {\"From\": \"10.0.0.5\", \"To\": \"127.0.0.1\", \"NewRole\": 9}}", "", false, MachineRole_Secondary,
         "Failed to parse"},
        // Neither From nor To: only the lists.
        {"{\"Data\": {\"From\": \"10.0.0.5\", \"To\": \"10.0.0.6\", \"NewRole\": 1}}", "10.0.0.6", true, MachineRole_Secondary,
         "RoleSwap message resolved."},
        {"{\"Data\": {\"From\": \"10.0.0.5\", \"To\": \"127.0.0.1\", \"NewRole\": 0}}", "127.0.0.1", true, MachineRole_Primary,
         "Setting Role to \"Primary\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload);
        vxtest::LogCapture log;
        GetMachineList().SetLocalRole(MachineRole_Secondary);
        a->WorkOn.SetSilently({"10.0.0.5", "10.0.0.9"});
        b->WorkOn.SetSilently({"10.0.0.6", "10.0.0.5"});
        EXPECT_EQ(controller.HandleRoleSwap(c.payload), c.parses);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(Local().info.role, c.roleAfter);
        if (c.parses)
        {
            EXPECT_EQ(a->WorkOn.Items(), (std::vector<std::string>{"10.0.0.9", c.to}));
            // Already listed: the old address only goes.
            const std::vector<std::string> rest = std::string(c.to) == "10.0.0.6"
                                                      ? std::vector<std::string>{"10.0.0.6"}
                                                      : std::vector<std::string>{"10.0.0.6", c.to};
            EXPECT_EQ(b->WorkOn.Items(), rest);
        }
        else
            EXPECT_EQ(a->WorkOn.Items(), (std::vector<std::string>{"10.0.0.5", "10.0.0.9"}));
    }
}

// An asset's hand-picked machines are names: the machine that takes another's place takes its
// place there too, so the asset is still held and played where the failed machine's work went.
// A machine this one does not know gives no name to put in; lists that name neither stay.
TEST_F(RoleSwapTest, ARoleSwapMovesTheAssetsHandPickedMachinesToTheNewOne)
{
    Add("render2", "10.0.0.5", MachineRole_Secondary, "host");
    Add("spare", "10.0.0.6", MachineRole_Backup, "host");
    auto* picked = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/picked.mov"), 0);
    auto* both = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/both.mov"), 0);
    auto* other = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/other.mov"), 0);
    for (VFileOnlyAsset* asset : {picked, both, other})
    {
        asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
        objects.scene->DispersedAssets.Items().push_back(asset);
    }
    struct Case
    {
        const char* to;
        std::vector<std::string> picked, both, other;
    };
    const Case cases[] = {
        {"10.0.0.6", {"host", "spare"}, {"spare"}, {"host"}},
        {"10.0.0.7", {"render2", "host"}, {"render2", "spare"}, {"host"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to);
        picked->WorkOn.SetSilently({"render2", "host"});
        both->WorkOn.SetSilently({"render2", "spare"});
        other->WorkOn.SetSilently({"host"});
        ASSERT_TRUE(controller.HandleRoleSwap(Swap("10.0.0.5", c.to, MachineRole_Secondary)));
        EXPECT_EQ(picked->WorkOn.Items(), c.picked);
        EXPECT_EQ(both->WorkOn.Items(), c.both);
        EXPECT_EQ(other->WorkOn.Items(), c.other);
    }
    objects.scene->DispersedAssets.Items().clear();
}

// A device's run-on entries name a source and its machine together ("source~address"): the
// machine given up gives way in them to the one taking its place, with the same source, so a
// device that ran there runs on the replacement. A replacement that already has a source of its
// own keeps it (one source per machine); entries of other machines, and an address that only
// begins like the old one, stay.
TEST_F(RoleSwapTest, ARoleSwapMovesTheDevicesSourcesToTheNewMachine)
{
    auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
    objects.scene->DeviceNodeCollection.items.push_back(device);
    struct Case
    {
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {{"Cam~10.0.0.5", "Cam~10.0.0.9"}, {"Cam~10.0.0.9", "Cam~10.0.0.6"}},
        {{"Mic#in~1~10.0.0.5"}, {"Mic#in~1~10.0.0.6"}},
        {{"Cam~10.0.0.5", "Other~10.0.0.6"}, {"Other~10.0.0.6"}},
        {{"10.0.0.5"}, {"10.0.0.6"}},
        {{"Cam~10.0.0.55", "Cam~10.0.0.9"}, {"Cam~10.0.0.55", "Cam~10.0.0.9"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before.front());
        device->WorkOn.items = c.before;
        ASSERT_TRUE(controller.HandleRoleSwap(Swap("10.0.0.5", "10.0.0.6", MachineRole_Secondary)));
        EXPECT_EQ(device->WorkOn.Items(), c.after);
    }
    objects.scene->DeviceNodeCollection.items.clear();
}

// A swap that names one machine as both the one given up and the one taking over moves no
// work: every run-on list (a stage object's, a device's sources) stays as it was, and the
// machine named still takes the role it is given.
TEST_F(RoleSwapTest, ARoleSwapFromAMachineToItselfKeepsEveryRunOnList)
{
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    ASSERT_TRUE(objects.scene->AddActor(null));
    auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
    objects.scene->DeviceNodeCollection.items.push_back(device);
    // A peer of this machine, and this machine itself.
    for (const std::string& who : {std::string("10.0.0.6"), kHere})
    {
        SCOPED_TRACE(who);
        GetMachineList().SetLocalRole(MachineRole_Secondary);
        null->WorkOn.SetSilently({who, "10.0.0.5"});
        device->WorkOn.items = {"Cam~" + who, "Cam~10.0.0.9"};
        const std::vector<std::string> stageBefore = null->WorkOn.Items(), sourcesBefore = device->WorkOn.Items();
        ASSERT_TRUE(controller.HandleRoleSwap(Swap(who, who, MachineRole_Primary)));
        EXPECT_EQ(null->WorkOn.Items(), stageBefore);
        EXPECT_EQ(device->WorkOn.Items(), sourcesBefore);
        EXPECT_EQ(Local().info.role, who == kHere ? MachineRole_Primary : MachineRole_Secondary);
    }
    objects.scene->DeviceNodeCollection.items.clear();
}

namespace
{
// A device without a source family that opens where its run-on list says, by the base's enable
// step, as the devices of the Devices window do: `here` while it runs on this machine.
class RunOnProbeDevice : public VDeviceNode
{
public:
    RunOnProbeDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position)
    {
        nodeFlags |= DeviceFlag_CanRunOnMachines;
    }
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
    void RefreshStatus() override
    {
        RunDeviceEnableStep(*this, open, [this] {
            bool local = false;
            std::string source;
            if (!EnableForOpen(local, source, 0)) return false;
            open = true;
            here = local;
            return true;
        }, nullptr);
    }
    void Disable() override
    {
        open = here = false;
        NoteDeviceDisabled(*this);
    }
    bool open = false, here = false;
};
}  // namespace

// The swap moves a running device's machine: on the machine taking over, a device that ran on
// the machine given up (open here as "running elsewhere") opens here within the next device
// frames, and on a third machine it follows to the new one; it stays switched on throughout.
TEST_F(RoleSwapTest, ARunningDeviceOfTheMachineGivenUpRunsOnTheOneTakingOver)
{
    VornetClusterLink link;
    SetClusterLink(&link);
    // The devices find the machines where the program has them.
    const bool wasPublished = GetMachineList().Published();
    GetMachineList().SetPublished(true);
    Add("render2", "10.0.0.5", MachineRole_Secondary, "host");
    Add("spare", "10.0.0.6", MachineRole_Backup, "host");
    const struct
    {
        const char* name;
        std::string from, to;
        bool hereAfter;
    } cases[] = {
        {"another machine takes over", "10.0.0.5", "10.0.0.6", false},
        {"this machine is given up", Local().info.DataAddr, "10.0.0.6", false},
        {"this machine takes over", "10.0.0.5", Local().info.DataAddr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetMachineList().SetLocalRole(MachineRole_Primary);
        auto* device = CreateObjectWithNewId<RunOnProbeDevice>(glm::vec2(0.0f));
        objects.scene->DeviceNodeCollection.items.push_back(device);
        device->WorkOn.items = {c.from};
        device->Running.SetSilently(true);
        device->RefreshStatus();
        device->RefreshStatus();
        ASSERT_TRUE(device->open);
        ASSERT_EQ(device->here, c.from == Local().info.DataAddr);
        ASSERT_TRUE(controller.HandleRoleSwap(Swap(c.from, c.to, MachineRole_Secondary)));
        ASSERT_EQ(device->WorkOn.Items(), std::vector<std::string>{c.to});
        device->RefreshStatus();
        device->RefreshStatus();
        EXPECT_TRUE(device->Running.Value());
        EXPECT_TRUE(device->open);
        EXPECT_EQ(device->here, c.hereAfter);
        EXPECT_EQ(device->RunsElsewhere(), !c.hereAfter);
        objects.scene->DeviceNodeCollection.items.clear();
    }
    GetMachineList().SetPublished(wasPublished);
    SetClusterLink(nullptr);
}

// The swap that gives this machine its role marks the role-change event nodes of the programs
// for their next run: "On backup to primary" for Primary, "On backup to secondary" for any
// other role; a swap of two other machines marks none.
TEST_F(RoleSwapTest, ARoleSwapToThisMachineMarksItsRoleChangeNodes)
{
    BuildPinDataTypeTable();
    VLayerWindow window;
    auto* toPrimary = static_cast<VXPendingEventNode*>(MakeOnSyncSessionToPrimaryNode(0, glm::vec2(0.0f), false));
    auto* toSecondary = static_cast<VXPendingEventNode*>(MakeOnSyncSessionToSecondaryNode(0, glm::vec2(0.0f), false));
    ASSERT_TRUE(toPrimary && toSecondary);
    toPrimary->window = &window;
    toSecondary->window = &window;
    struct Case
    {
        const char* to;
        int role;
        bool primaryMarked, secondaryMarked;
    };
    const Case cases[] = {
        {"127.0.0.1", MachineRole_Primary, true, false},
        {"127.0.0.1", MachineRole_Secondary, false, true},
        {"127.0.0.1", MachineRole_Editor, false, true},
        {"10.0.0.6", MachineRole_Primary, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.to) + " " + std::to_string(c.role));
        GetMachineList().SetLocalRole(MachineRole_Backup);
        toPrimary->EventPending = toSecondary->EventPending = false;
        ASSERT_TRUE(controller.HandleRoleSwap(Swap("10.0.0.5", c.to, c.role)));
        EXPECT_EQ(toPrimary->EventPending, c.primaryMarked);
        EXPECT_EQ(toSecondary->EventPending, c.secondaryMarked);
    }
    toPrimary->window = toSecondary->window = nullptr;
}

// The Primary's RoleSwap reaches a Secondary's handling of its Primary's commands.
TEST_F(RoleSwapTest, ARoleSwapFromThisMachinesPrimaryIsCarriedOut)
{
    GetMachineList().SetLocalRole(MachineRole_Backup);
    Local().SetGroupName("stage");
    VorexaDeviceNode& primary = Add("stage", "10.0.0.1", MachineRole_Primary, "");
    vxtest::LogCapture log;
    EXPECT_TRUE(controller.HandlePrimaryCommand("RoleSwap|" + Swap("10.0.0.3", kHere, 1) + "|", primary));
    EXPECT_EQ(Local().info.role, MachineRole_Secondary);
    EXPECT_TRUE(log.Contains("Setting Role to \"Secondary\".")) << log.Text();
}

// A RoleSwap over the Primary's link is outside input like the discovery's notice: one whose
// "To" names no machine of the list is refused with a warning, and neither the role nor any
// run-on list moves.
TEST_F(RoleSwapTest, ARoleSwapFromThePrimaryToAnUnknownMachineIsRefused)
{
    Local().SetGroupName("stage");
    VorexaDeviceNode& primary = Add("stage", "10.0.0.1", MachineRole_Primary, "");
    Add("render3", "10.0.0.3", MachineRole_Secondary, "");
    auto* actor = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    ASSERT_TRUE(objects.scene->AddActor(actor));
    struct Case
    {
        std::string to;
        bool moved;
    };
    const Case cases[] = {{"10.9.9.9", false}, {"anything at all", false}, {"", false}, {"10.0.0.1", true},
                          {kHere, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to);
        GetMachineList().SetLocalRole(MachineRole_Backup);
        actor->WorkOn.SetSilently({"10.0.0.3"});
        vxtest::LogCapture log;
        controller.HandlePrimaryCommand("RoleSwap|" + Swap("10.0.0.3", c.to, MachineRole_Secondary) + "|", primary);
        EXPECT_EQ(actor->WorkOn.Items(), c.moved ? std::vector<std::string>{c.to} : std::vector<std::string>{"10.0.0.3"});
        EXPECT_EQ(log.Contains("names no machine of this cluster; refused."), !c.moved) << log.Text();
        EXPECT_EQ(Local().info.role, c.to == kHere ? MachineRole_Secondary : MachineRole_Backup);
    }
}

// The Primary hands a failing machine's role to the first backup server that is linked, has
// AutoFailover on and covers that machine; the failing machine's link is given up for good and
// the backup hears the swap with the failing machine's role.
TEST_F(RoleSwapTest, AFailingMachineGoesToTheFirstSuitableBackupServer)
{
    VorexaDeviceNode& failing = Add("left", "10.0.0.2", MachineRole_Secondary, "host");
    struct Backup
    {
        const char* address;
        bool autoFailover;
        bool covers;
        bool linked;
    };
    const Backup backups[] = {
        {"10.0.0.3", true, false, true},   // covers someone else
        {"10.0.0.4", true, true, false},   // not linked
        {"10.0.0.5", false, true, true},   // AutoFailover off
        {"10.0.0.6", true, true, true},    // the one
        {"10.0.0.7", true, true, true},    // later in the list
    };
    std::vector<VornetDataConnection*> far;
    for (const Backup& b : backups)
    {
        VorexaDeviceNode& e = Add(std::string("b") + b.address[7], b.address, MachineRole_Backup, "host");
        e.SetAutoFailover(b.autoFailover);
        e.SetFailoverCandidates({b.covers ? "10.0.0.2" : "10.0.0.8"});
        far.push_back(b.linked ? LinkOut(e) : nullptr);
        if (b.linked)
        {
            ASSERT_NE(far.back(), nullptr);
        }
    }
    ASSERT_NE(LinkOut(failing), nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);

    vxtest::LogCapture log;
    controller.ForceBackup(&failing, nullptr);
    EXPECT_TRUE(log.Contains("Found a suitable backup server: \"b6 (10.0.0.6)\"")) << log.Text();
    EXPECT_TRUE(log.Contains("[success][Vornet] Canceling persistant connection.")) << log.Text();
    EXPECT_FALSE(failing.WantConnected());
    EXPECT_FALSE(failing.IsConnected(false));
    // Every machine still linked hears the same swap.
    for (size_t k : {0u, 3u, 4u})
    {
        SCOPED_TRACE(k);
        EXPECT_TRUE(IsRoleSwap(Next(*far[k]), Swap("10.0.0.2", "10.0.0.6", MachineRole_Secondary)));
    }
    EXPECT_EQ(Local().info.role, MachineRole_Primary);

    // Nobody left who could take the role: logged, and the machine keeps its role.
    VorexaDeviceNode& right = Add("right", "10.0.0.9", MachineRole_Secondary, "host");
    log.Reset();
    controller.ForceBackup(&right, nullptr);
    EXPECT_TRUE(log.Contains("Could not find suitable backup server.")) << log.Text();
    EXPECT_EQ(right.info.role, MachineRole_Secondary);
}

// The upkeep of the Primary's own entries finds a machine of its group gone without a word and
// resolves it with the controller's own failover: the covering backup server hears the swap with
// the lost machine's role, and the lost machine is not reconnected.
TEST_F(RoleSwapTest, APrimaryThatLosesAMachineUnannouncedHandsItsRoleToTheCoveringBackup)
{
    VorexaDeviceNode& failing = Add("left", "10.0.0.2", MachineRole_Secondary, "host");
    VorexaDeviceNode& spare = Add("spare", "10.0.0.3", MachineRole_Backup, "host");
    spare.SetAutoFailover(true);
    spare.SetFailoverCandidates({"10.0.0.2"});
    VornetDataConnection* spareEnd = LinkOut(spare);
    VornetDataConnection* failingEnd = LinkOut(failing);
    ASSERT_NE(spareEnd, nullptr);
    ASSERT_NE(failingEnd, nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);

    vxtest::LogCapture log;
    failingEnd->Cancel();
    ASSERT_TRUE(Frames([&] { return log.Contains("RoleSwap message resolved."); })) << log.Text();
    EXPECT_TRUE(log.Contains("Unexpectedly disconnected from \"left (10.0.0.2)\". Resolving...")) << log.Text();
    EXPECT_TRUE(log.Contains("Found a suitable backup server: \"spare (10.0.0.3)\"")) << log.Text();
    EXPECT_TRUE(IsRoleSwap(Next(*spareEnd), Swap("10.0.0.2", "10.0.0.3", MachineRole_Secondary)));
    EXPECT_FALSE(failing.WantConnected());
    EXPECT_EQ(Local().info.role, MachineRole_Primary);
}

// The cluster window's drop of a Backup on the Primary's own row: the linked machines of the
// group follow the target by its name (a machine not linked, or of another group, keeps its
// group), hear the swap that names the target and are let go, announced; this machine's
// run-on lists move to the target. With no target nothing happens but the line.
TEST_F(RoleSwapTest, ForcingANewPrimaryRenamesTheLinkedGroupAndMovesTheRunOnLists)
{
    auto* a = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    ASSERT_TRUE(objects.scene->AddActor(a));
    a->WorkOn.SetSilently({Local().info.DataAddr, "10.0.0.9"});
    VorexaDeviceNode& spare = Add("spare", "10.0.0.3", MachineRole_Backup, "host");
    VorexaDeviceNode& left = Add("left", "10.0.0.2", MachineRole_Secondary, "host");
    VorexaDeviceNode& idle = Add("idle", "10.0.0.4", MachineRole_Secondary, "host");
    VorexaDeviceNode& far = Add("far", "10.0.0.5", MachineRole_Secondary, "other");
    VornetDataConnection* spareEnd = LinkOut(spare);
    VornetDataConnection* leftEnd = LinkOut(left);
    ASSERT_NE(spareEnd, nullptr);
    ASSERT_NE(leftEnd, nullptr);
    ASSERT_NE(LinkOut(far), nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);

    vxtest::LogCapture log;
    controller.ForcePrimary(&spare);
    for (VornetDataConnection* end : {spareEnd, leftEnd})
    {
        EXPECT_TRUE(IsRoleSwap(Next(*end), Swap(kHere, "10.0.0.3", MachineRole_Primary)));
        EXPECT_EQ(Next(*end), "Disconnecting|empty|") << "the link's end is announced";
    }
    for (VorexaDeviceNode* member : {&spare, &left})
    {
        EXPECT_FALSE(member->IsConnected(false)) << member->Name();
        EXPECT_FALSE(member->WantConnected()) << member->Name();
    }
    EXPECT_TRUE(far.IsConnected(false)) << "another group's machine is no member";
    EXPECT_TRUE(log.Contains("Forcing new primary: \"spare (10.0.0.3)\"")) << log.Text();
    // Giving the links up is the step the operator asked for: said as a success, like the swap.
    EXPECT_TRUE(log.Contains("[success][Vornet] Canceling persistant connection.")) << log.Text();
    EXPECT_TRUE(log.Contains("Disconnecting from everyone")) << log.Text();
    EXPECT_TRUE(log.Contains("RoleSwap message resolved.")) << log.Text();
    EXPECT_EQ(spare.GroupName(), "spare");
    EXPECT_EQ(left.GroupName(), "spare");
    EXPECT_EQ(idle.GroupName(), "host");
    EXPECT_EQ(far.GroupName(), "other");
    EXPECT_EQ(a->WorkOn.Items(), (std::vector<std::string>{"10.0.0.9", "10.0.0.3"}));
    EXPECT_EQ(Local().info.role, MachineRole_Primary) << "the swap names the target, not this machine";

    log.Reset();
    controller.ForcePrimary(nullptr);
    EXPECT_TRUE(log.Contains("Could not find suitable backup server.")) << log.Text();
    EXPECT_FALSE(log.Contains("Forcing new primary")) << log.Text();
}

// A TakeOver that is not this machine's to make changes nothing.
TEST_F(RoleSwapTest, OnlyABackupCoveringTheLostPrimaryTakesOver)
{
    VorexaDeviceNode& primary = Add("stage", kPeer, MachineRole_Primary, "");
    struct Case
    {
        int32_t role;
        const char* covers;
        bool givePrimary;
        const char* logged;
    };
    const Case cases[] = {
        {MachineRole_Backup, "127.0.0.2", false, "Caller empty!"},
        {MachineRole_Secondary, "127.0.0.2", true, "Not Backup!"},
        {MachineRole_Backup, "127.0.0.9", true, "Not covering \"127.0.0.2\"!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        vxtest::LogCapture log;
        GetMachineList().SetLocalRole(c.role);
        Local().SetFailoverCandidates({c.covers});
        controller.TakeOver(c.givePrimary ? &primary : nullptr, true);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(Local().info.role, c.role);
        EXPECT_FALSE(controller.takeoverPending);
    }
}

// The Backup's link to its Primary breaks without warning: the entries' upkeep resolves it by
// the takeover, this machine becomes Primary at once, and 3 s later it connects the machines
// of the lost Primary's group that are not linked; had Vorsync run, it is started again 2 s
// after that.
TEST_F(RoleSwapTest, ABackupThatLosesItsPrimaryTakesOverAndGathersTheGroup)
{
    VorexaDeviceNode& primary = Add("stage", kPeer, MachineRole_Primary, "");
    VorexaDeviceNode& follower = Add("left", kPeer, MachineRole_Secondary, "stage");
    follower.info.DataAddr = follower.info.SyncAddr = "127.0.0.3";
    controller.SetLocalRole(MachineRole_Backup, false);
    Local().SetGroupName("stage");
    Local().SetFailoverCandidates({kPeer});
    ASSERT_TRUE(Local().IsConnecting(false)) << "listening for the Primary";

    // The old Primary's far end connects in from 127.0.0.2, then goes away unannounced.
    VornetDataConnection primaryEnd;
    VornetSyncConnection primarySync;
    ASSERT_TRUE(primaryEnd.Connect(kPeer, Local().info.DataAddr, Local().info.PortData));
    ASSERT_TRUE(primarySync.Connect(kPeer, Local().info.SyncAddr, Local().info.PortSync));
    ASSERT_TRUE(Frames([&] { return Local().IsConnected(false) && primaryEnd.Announced(); }, {&primaryEnd, &primarySync}));
    // The follower listens for whoever is its Primary.
    VornetDataConnection followerEnd;
    VornetSyncConnection followerSync;
    follower.info.PortData = follower.info.PortSync = -1;
    ASSERT_TRUE(followerEnd.Listen("127.0.0.3", follower.info.PortData));
    ASSERT_TRUE(followerSync.Listen("127.0.0.3", follower.info.PortSync));

    vxtest::LogCapture log;
    primaryEnd.Cancel();
    primarySync.Cancel();
    ASSERT_TRUE(Frames([&] { return log.Contains("Setting Role to \"Primary\"."); })) << log.Text();
    EXPECT_TRUE(log.Contains("Unexpectedly disconnected from Primary. Resolving...")) << log.Text();
    EXPECT_TRUE(log.Contains("Taking over...")) << log.Text();
    EXPECT_TRUE(log.Contains("[success][Vornet] Canceling persistant connection.")) << log.Text();
    EXPECT_EQ(Local().info.role, MachineRole_Primary);
    EXPECT_FALSE(primary.WantConnected());
    EXPECT_TRUE(controller.takeoverPending);

    // Before the deadline nothing is gathered.
    now += 2'900'000'000;
    controller.StepTakeoverTimers();
    EXPECT_FALSE(follower.IsConnecting(false) || follower.IsConnected(false));
    now += 200'000'000;
    controller.StepTakeoverTimers();
    EXPECT_FALSE(controller.takeoverPending);
    EXPECT_EQ(follower.GroupName(), "host");
    ASSERT_TRUE(Frames([&] { return follower.IsConnected(false) && followerEnd.Announced(); }, {&followerEnd, &followerSync}));
    EXPECT_FALSE(controller.vorsyncRestartPending) << "no Vorsync had run";
    followerEnd.Cancel();
    followerSync.Cancel();
}

TEST_F(RoleSwapTest, TheTimedStepsCancelATakeoverThatDidNotMakeThisMachinePrimary)
{
    GetMachineList().SetLocalRole(MachineRole_Backup);
    controller.takeoverPending = true;
    controller.restartVorsyncAfterTakeover = true;
    controller.takeoverDeadlineNs = now + 3'000'000'000;
    vxtest::LogCapture log;
    now += 3'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_TRUE(log.Contains("Not Primary! Takeover canceled.")) << log.Text();
    EXPECT_FALSE(controller.takeoverPending);
    // The Vorsync restart follows 2 s later all the same and then ends.
    EXPECT_TRUE(controller.vorsyncRestartPending);
    now += 2'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_FALSE(controller.vorsyncRestartPending);
}

// A takeover while Vorsync ran brings the frame sync back: 3 s after the takeover the group is
// gathered, 2 s later this machine leads a new session. A session started meanwhile (by the
// operator, or the establishment) is the one that runs; none is started beside it.
TEST_F(RoleSwapTest, ATakeoverRestartsVorsyncAsLeaderFiveSecondsLaterUnlessASessionRuns)
{
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    VorexaDeviceNode& primary = Add("stage", kPeer, MachineRole_Primary, "");
    for (const bool startedMeanwhile : {false, true})
    {
        SCOPED_TRACE(startedMeanwhile ? "a session started meanwhile" : "no session meanwhile");
        controller.SetLocalRole(MachineRole_Backup, false);
        Local().SetFailoverCandidates({kPeer});
        controller.TakeOver(&primary, true);
        ASSERT_EQ(Local().info.role, MachineRole_Primary);
        ASSERT_TRUE(controller.takeoverPending);
        EXPECT_FALSE(vorsync.HasSession());

        now += 3'000'000'001;
        controller.StepTakeoverTimers();
        EXPECT_FALSE(controller.takeoverPending);
        EXPECT_TRUE(controller.vorsyncRestartPending);
        EXPECT_FALSE(vorsync.HasSession()) << "the restart waits 2 s more";
        VorsyncSession* meanwhile = nullptr;
        if (startedMeanwhile)
        {
            ASSERT_TRUE(vorsync.Start(true));
            meanwhile = vorsync.Session();
        }
        now += 1'900'000'000;
        controller.StepTakeoverTimers();
        EXPECT_TRUE(controller.vorsyncRestartPending);
        EXPECT_EQ(vorsync.Session(), meanwhile);

        now += 100'000'001;
        controller.StepTakeoverTimers();
        EXPECT_FALSE(controller.vorsyncRestartPending);
        ASSERT_TRUE(vorsync.HasSession()) << "Vorsync is running again";
        EXPECT_TRUE(vorsync.Session()->IsLeader());
        if (startedMeanwhile)
        {
            EXPECT_EQ(vorsync.Session(), meanwhile) << "the running session is kept";
        }

        vorsync.EndSession();
        ASSERT_TRUE(Frames([&] {
            vorsync.InviteMembers();
            return !vorsync.HasSession();
        }));
        primary.SetWantConnected(true);
    }
    SetVorsyncController(nullptr);
}

// A takeover undone before its deadline (the old Primary came back and gave this machine a
// follower's role again) restarts no frame sync of its own: a leader session on a follower
// would send its frames beside the Primary's.
TEST_F(RoleSwapTest, ACancelledTakeoverStartsNoVorsyncLeaderOnAFollower)
{
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    VorexaDeviceNode& primary = Add("stage", kPeer, MachineRole_Primary, "");
    controller.SetLocalRole(MachineRole_Backup, false);
    Local().SetFailoverCandidates({kPeer});
    controller.TakeOver(&primary, true);
    ASSERT_EQ(Local().info.role, MachineRole_Primary);
    controller.SetLocalRole(MachineRole_Secondary, false);

    vxtest::LogCapture log;
    now += 3'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_TRUE(log.Contains("Not Primary! Takeover canceled.")) << log.Text();
    now += 2'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_FALSE(controller.vorsyncRestartPending);
    EXPECT_FALSE(vorsync.HasSession()) << "a Secondary leads no Vorsync session";
    EndAnySession(vorsync);
    SetVorsyncController(nullptr);
}

// The cluster switched off (or left by a project reset) before the takeover's deadline: its
// timed steps reach nobody. The group keeps the name it has, no link is made and no frame
// sync is started.
TEST_F(RoleSwapTest, ATakeoverOfAClusterSwitchedOffMeanwhileGathersNobody)
{
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    VorexaDeviceNode& primary = Add("stage", kPeer, MachineRole_Primary, "");
    VorexaDeviceNode& follower = Add("left", "127.0.0.3", MachineRole_Secondary, "stage");
    controller.SetLocalRole(MachineRole_Backup, false);
    Local().SetGroupName("stage");
    Local().SetFailoverCandidates({kPeer});
    controller.TakeOver(&primary, true);
    ASSERT_EQ(Local().info.role, MachineRole_Primary);
    controller.Stop();
    ASSERT_FALSE(controller.enabled);

    now += 3'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_EQ(follower.GroupName(), "stage");
    EXPECT_FALSE(follower.IsConnecting(false) || follower.IsConnected(false));
    now += 2'000'000'001;
    controller.StepTakeoverTimers();
    EXPECT_FALSE(controller.takeoverPending || controller.vorsyncRestartPending);
    EXPECT_FALSE(vorsync.HasSession()) << "no frame sync with the cluster off";
    EndAnySession(vorsync);
    follower.Disconnect();
    SetVorsyncController(nullptr);
}

// What the frame step shows under "Vornet:" in the viewport, rebuilt on every frame.
TEST_F(RoleSwapTest, TheFrameStepPublishesTheClustersWarnings)
{
    using W = std::vector<std::pair<int, std::string>>;
    auto warnings = [&] {
        W out;
        for (const auto& w : controller.warnings) out.push_back({w.kind, w.text});
        return out;
    };
    // A Secondary that lost its Primary names itself.
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    controller.CheckTakeover();
    EXPECT_EQ(warnings(), (W{{3, "Vorsync not enabled"}, {6, "host (S)"}}));
    // The Primary names the machines of its group that are not linked; other groups' it leaves.
    GetMachineList().SetLocalRole(MachineRole_Primary);
    Add("left", "10.0.0.2", MachineRole_Backup, "host");
    Add("far", "10.0.0.3", MachineRole_Secondary, "other");
    controller.CheckTakeover();
    EXPECT_EQ(warnings(), (W{{3, "Vorsync not enabled"}, {5, "left (B)"}}));
    controller.enabled = false;
    controller.CheckTakeover();
    EXPECT_TRUE(warnings().empty());
}

// A linked machine whose project holds another number of objects than the Primary's is shown
// as out of step once the difference has lasted more than half a second, and no longer once
// its count matches again.
TEST_F(RoleSwapTest, TheFrameStepWarnsOfAMachineWhoseProjectIsOutOfStep)
{
    GetMachineList().SetLocalRole(MachineRole_Primary);
    VorexaDeviceNode& left = Add("left", "10.0.0.2", MachineRole_Secondary, "host");
    ASSERT_NE(LinkOut(left), nullptr);
    auto inconsistent = [&] {
        controller.CheckTakeover();
        for (const auto& w : controller.warnings)
            if (w.kind == 7) return w.text;
        return std::string();
    };
    left.reportedObjectCount = static_cast<int32_t>(MasterObjectCount()) + 1;
    left.consistencyStartNs = now;
    EXPECT_EQ(inconsistent(), "") << "the report is fresh";
    now += 500'000'000;
    EXPECT_EQ(inconsistent(), "");
    now += 1;
    EXPECT_EQ(inconsistent(), "left (S)");
    left.reportedObjectCount = static_cast<int32_t>(MasterObjectCount());
    EXPECT_EQ(inconsistent(), "");
}

// A machine that reports its count on every heartbeat restarts its consistency stopwatch faster
// than half a second passes: a difference that lasts is still shown, and a match that lasts
// still clears it.
TEST_F(RoleSwapTest, AMachineThatReportsOftenIsStillShownOutOfStep)
{
    GetMachineList().SetLocalRole(MachineRole_Primary);
    VorexaDeviceNode& left = Add("left", "10.0.0.2", MachineRole_Secondary, "host");
    ASSERT_NE(LinkOut(left), nullptr);
    auto shown = [&] {
        controller.CheckTakeover();
        for (const auto& w : controller.warnings)
            if (w.kind == 7) return true;
        return false;
    };
    // Run two seconds of frames, the machine sending RTI with `count` every `periodNs`.
    auto run = [&](int64_t periodNs, size_t count) {
        const std::string rti = "{\"Data\":{\"LeadVXId\":" + std::to_string(count) + ",\"RateFPS\":60,\"RateLoop\":1.0}}";
        bool last = false;
        for (int64_t t = 0; t < 2'000'000'000; t += 20'000'000, now += 20'000'000)
        {
            if (t % periodNs == 0)
            {
                EXPECT_TRUE(controller.HandleRealtimeInfo(rti, left));
            }
            last = shown();
        }
        return last;
    };
    for (const int64_t periodNs : {100'000'000LL, 200'000'000LL, 500'000'000LL})
    {
        EXPECT_TRUE(run(periodNs, MasterObjectCount() + 1)) << periodNs;
        EXPECT_FALSE(run(periodNs, MasterObjectCount())) << periodNs;
    }
}

// Leaving the cluster tells the Primary, unless this machine is opening the project the
// Primary asked for; either way the switch is off and the link closed.
TEST_F(RoleSwapTest, StopTellsThePrimaryUnlessAClusterLoadRuns)
{
    for (const bool clusterLoad : {false, true})
    {
        SCOPED_TRACE(clusterLoad);
        controller.enabled = true;
        controller.openedForCluster = clusterLoad;
        GetMachineList().SetLocalRole(MachineRole_Secondary);
        Local().SetGroupName("stage");
        Local().dataConnection->Cancel();
        Add("stage", kHere, MachineRole_Primary, "");
        // The local entry's link reaches its Primary's far end.
        VornetDataConnection* far = LinkOut(Local());
        ASSERT_NE(far, nullptr);
        controller.Stop();
        EXPECT_FALSE(controller.enabled);
        EXPECT_FALSE(Local().IsConnected(false));
        // What arrived before the link closed stays queued until the far end is polled again:
        // one Disconnecting, or nothing.
        ASSERT_TRUE(Frames([&] { return far->State() == VornetConnection_Lost; }));
        EXPECT_EQ(far->QueuedCount(), clusterLoad ? 0u : 1u);
        GetMachineList().ResetForStart();
    }
    controller.openedForCluster = false;
}

TEST_F(RoleSwapTest, AnInterfaceIsTakenOnlyWhenItIsNewAndBelongsToAnAdapter)
{
    controller.networkAdapters = [] {
        return std::vector<std::pair<std::string, std::string>>{{"10.1.0.4", "AA-BB-CC-DD-EE-01"},
                                                                {"127.0.0.1", "host"}};
    };
    struct Case
    {
        const char* address;
        int which;
        bool taken;
    };
    const Case cases[] = {
        {"", 0, false}, {"eth0", 0, false}, {"127.0.0.1", 0, false} /* in use */, {"10.1.0.9", 0, false},
        {"10.1.0.4", 1, true}, {"10.1.0.4", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        const std::string data = Local().info.DataAddr, sync = Local().info.SyncAddr;
        EXPECT_EQ(controller.SelectNetworkInterface(c.address, c.which), c.taken);
        // The cluster is on again after a change, and stays on when nothing changes.
        EXPECT_TRUE(controller.enabled);
        if (!c.taken)
        {
            EXPECT_EQ(Local().info.DataAddr, data);
            EXPECT_EQ(Local().info.SyncAddr, sync);
            continue;
        }
        const std::string& taken = c.which == 0 ? Local().info.DataAddr : Local().info.SyncAddr;
        const std::string& mac = c.which == 0 ? Local().info.DataMac : Local().info.SyncMac;
        EXPECT_EQ(taken, c.address);
        EXPECT_EQ(mac, "AA-BB-CC-DD-EE-01");
    }
}

TEST_F(RoleSwapTest, MarkedMachinesAreRemovedAndTheLocalOneNever)
{
    VorexaDeviceNode& a = Add("a", "10.0.0.2", MachineRole_Secondary, "host");
    Add("b", "10.0.0.3", MachineRole_Secondary, "host");
    VorexaDeviceNode& c = Add("c", "10.0.0.4", MachineRole_Secondary, "host");
    a.removeMark = c.removeMark = Local().removeMark = true;
    controller.RemoveMarkedMachines();
    std::vector<std::string> left;
    for (const auto& e : GetMachineList().Entries()) left.push_back(e->info.MachineName);
    EXPECT_EQ(left, (std::vector<std::string>{"host", "b"}));
    Local().removeMark = false;
}
}  // namespace swaptest
