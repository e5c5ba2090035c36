// The DMX controller as the start-up makes it, on a machine of a cluster: an output node goes
// out from the machines its "Run on" list names by their data addresses, and a Backup sends
// nothing and fills nothing, over real loopback sockets.
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/MachineEntry.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "dmx/DmxController.h"
#include "app/dmx/DmxRegistration.h"
#include "dmx/DmxTestKit.h"
#include "DmxStartupKit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <set>

using namespace vxdmx;

namespace
{
class LocalMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return name; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

    int32_t role = MachineRole_Secondary;
    std::string name = "stage-right";
    // Not the DMX interface's address: the data connection may run on another network.
    std::string address = "10.20.30.40";
};

class DmxMachineRoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        saved = MachineEntryList();
        MachineEntryList() = {&local};
        ASSERT_NO_FATAL_FAILURE(dmxstartup::StartDmxOnLoopback(registrar, dmx, artNetPort));
    }
    void TearDown() override
    {
        registrar.reset();  // unregisters: the controller and its threads go
        MachineEntryList() = saved;
        ReleaseAllObjects();
    }

    void AddNode(std::vector<int32_t> ports, std::vector<std::string> runOn)
    {
        DmxNodeRecord record;
        record.name = "Node";
        record.ip = "127.0.0.1";
        record.portUniverses = std::move(ports);
        record.workOn = std::move(runOn);
        dmx->AppendNode(CreateDmxNodeWrapperWithNewId(record), false);
    }
    void Frame() { registrar->Run(UpdateRow::Dmx); }
    // The ArtDmx universes that arrive while four send passes end (the first of them may have
    // begun before the change the test made).
    std::set<int> UniversesSent()
    {
        while (!receiver.Receive(0).empty()) {}
        std::set<int> universes;
        const auto take = [&universes](const std::vector<uint8_t>& d) {
            const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
            if (r.kind == ReceivedKind::ArtDmx) universes.insert(r.universe);
        };
        const uint32_t start = dmx->Engine().SequenceCounter();
        while (((dmx->Engine().SequenceCounter() - start) & 0xFF) < 4)
        {
            Frame();
            take(receiver.Receive(20));
        }
        for (std::vector<uint8_t> d = receiver.Receive(0); !d.empty(); d = receiver.Receive(0)) take(d);
        return universes;
    }

    vxtest::ScopedAppFolders folders;
    LocalMachine local;
    std::vector<MachineEntry*> saved;
    std::unique_ptr<Registrar> registrar;
    DMXController* dmx = nullptr;
    uint16_t artNetPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer receiver{artNetPort};
};
}  // namespace

// "Run on" holds data addresses: the node assigned to this machine's entry is fed, the one
// assigned to another machine is not, and one with an empty list is fed everywhere.
TEST_F(DmxMachineRoleTest, ANodeGoesOutFromTheMachinesItsRunOnListNames)
{
    ASSERT_TRUE(receiver.bound);
    AddNode({3}, {local.address});
    AddNode({4}, {"10.20.30.41"});
    AddNode({5}, {});
    dmx->Engine().SendDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsSending());
    EXPECT_EQ(UniversesSent(), (std::set<int>{3, 5}));
}

// A Backup mirrors the Primary without sending: the send thread keeps running, no datagram
// leaves and the outgoing universes are not refilled; back in a sending role it sends again.
TEST_F(DmxMachineRoleTest, ABackupSendsNoDmxAndFillsNothing)
{
    ASSERT_TRUE(receiver.bound);
    AddNode({3}, {});
    dmx->Engine().SendDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsSending());
    ASSERT_EQ(UniversesSent(), (std::set<int>{3}));

    local.role = MachineRole_Backup;
    Frame();
    EXPECT_EQ(UniversesSent(), (std::set<int>{})) << "a Backup sends nothing";
    EXPECT_TRUE(dmx->Engine().IsSending()) << "its send thread keeps running";
    dmx->QueueWrite(3, 0, 200);
    Frame();
    EXPECT_EQ(dmx->Universes().Out(3)[0], 0) << "a Backup does not refill the outgoing universes";

    local.role = MachineRole_Secondary;
    Frame();
    EXPECT_EQ(dmx->Universes().Out(3)[0], 200);
    EXPECT_EQ(UniversesSent(), (std::set<int>{3}));
}
