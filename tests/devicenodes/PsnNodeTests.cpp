// Read PSN and Send PSN in a real node window with real PosiStageNet devices: typing by the
// first wire, one frame read by every node of a receiver and consumed, trackers numbered by
// their nodes' run order; stored nodes read back typed.
#include "DeviceNodeTestKit.h"

#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"

#include <rapidjson/document.h>

using namespace devicenodetest;

namespace
{
// The devices as they are on a machine that opened them without a socket of their own (the
// cluster relays what they read).
class OpenableReceiver : public PSNReceiverDeviceNode
{
public:
    using PSNReceiverDeviceNode::PSNReceiverDeviceNode;
    void SetOpened(bool on) { opened = on; }
};

class OpenableSender : public PSNSenderDeviceNode
{
public:
    using PSNSenderDeviceNode::PSNSenderDeviceNode;
    void SetOpened(bool on) { opened = on; }
};

class PsnNodesTest : public DeviceNodesTest
{
protected:
    void SetUp() override
    {
        DeviceNodesTest::SetUp();
        receiver = CreateObjectWithNewId<OpenableReceiver>(glm::vec2(0.0f));
    }
    // A PosiStageNet frame with the given trackers, queued as the device step queues it.
    void Receive(std::initializer_list<std::pair<uint16_t, const char*>> trackers)
    {
        vxpsn::PsnTrackerTable table;
        for (const auto& [id, name] : trackers)
        {
            vxpsn::PsnTracker t;
            t.id = id;
            t.name = name;
            t.position = {float(id), 2.0f * id, 3.0f};
            t.orientation = {0.0f, 90.0f, float(id)};
            for (bool& p : t.present) p = true;
            table[id] = t;
        }
        for (const std::string& p : encoder.EncodeInfo(table, 1))
            receiver->ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
        for (const std::string& p : encoder.EncodeData(table, 1))
            receiver->ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
        receiver->OnFrameStart();
        receiver->RefreshStatus();
    }
    // A Read PSN node typed by the id type, reading the receiver, watched by a probe.
    VLayerNode* Reader(int32_t idType, logictest::ProbeNode** probe, const char* label)
    {
        VLayerNode* node = Make(kReadPsnNodeType);
        EXPECT_TRUE(node->RebuildPins(idType, idType));
        GiveDevice(node, receiver);
        *probe = Probe(label);
        Wire(node->outputs.at(0), (*probe)->InLife);
        return node;
    }
    static glm::vec3 Out(VLayerNode* n, size_t i) { return static_cast<VVec3Output*>(n->outputs.at(i))->value; }

    OpenableReceiver* receiver = nullptr;
    vxpsn::PsnEncoder encoder{"rig"};
};
}  // namespace

TEST_F(PsnNodesTest, TypingBuildsTheIdOrNamePinOnceAndRefusesOtherTypes)
{
    VLayerNode* read = Make(kReadPsnNodeType);
    ASSERT_EQ(read->inputs.size(), 1u);
    EXPECT_EQ(read->nodeFlags & 0x1003u, 0x1003u);
    EXPECT_FALSE(read->RebuildPins(PinDataType_Float, PinDataType_Float));
    ASSERT_TRUE(read->RebuildPins(PinDataType_String, PinDataType_String));
    EXPECT_EQ(read->nodeFlags & 1u, 0u);
    ASSERT_EQ(read->inputs.size(), 2u);
    EXPECT_EQ(read->inputs[1]->name, "Tracker name");
    EXPECT_EQ(static_cast<VStringInput*>(read->inputs[1])->ValueText(), "TrackerName");
    ASSERT_EQ(read->outputs.size(), 6u);
    EXPECT_EQ(read->outputs[5]->name, "Target");
    EXPECT_EQ(static_cast<VDeviceInput*>(read->inputs[0])->acceptedDeviceTypes, std::vector<int32_t>{10013});

    VLayerNode* send = Make(kSendPsnNodeType);
    ASSERT_TRUE(send->RebuildPins(PinDataType_Integer, PinDataType_Integer));
    ASSERT_EQ(send->inputs.size(), 7u);
    EXPECT_EQ(send->inputs[1]->name, "Id");
    EXPECT_EQ(send->inputs[6]->name, "Target position");
    EXPECT_TRUE(send->HasInLife() && send->HasOutLife());
}

TEST_F(PsnNodesTest, NodesOfOneReceiverShareAFrameThatIsConsumedEvenWhenNoTrackerMatches)
{
    logictest::ProbeNode *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *pName = nullptr;
    VLayerNode* one = Reader(PinDataType_Integer, &p1, "one");
    VLayerNode* two = Reader(PinDataType_Integer, &p2, "two");
    VLayerNode* three = Reader(PinDataType_Integer, &p3, "three");
    VLayerNode* byName = Reader(PinDataType_String, &pName, "name");
    SetInt(one, 1, 1);
    SetInt(two, 1, 2);
    SetInt(three, 1, 3);
    static_cast<VStringInput*>(byName->inputs[1])->SetValue("Actor B");

    Receive({{1, "Actor A"}, {2, "Actor B"}});
    ASSERT_NE(receiver->FrontRecord(), nullptr);
    // Not open: the nodes read nothing.
    Frame();
    EXPECT_EQ(p1->runs + p2->runs + pName->runs, 0);

    receiver->SetOpened(true);
    Frame();
    EXPECT_EQ(p1->runs, 1);
    EXPECT_EQ(p2->runs, 1);
    EXPECT_EQ(p3->runs, 0);  // tracker 3 is not in the frame
    EXPECT_EQ(pName->runs, 1);
    EXPECT_EQ(Out(two, 1), glm::vec3(2.0f, 4.0f, 3.0f));
    EXPECT_EQ(Out(byName, 2), glm::vec3(0.0f, 90.0f, 2.0f));

    // The frame was read: the next frame start drops it and nothing fires again.
    receiver->OnFrameStart();
    Frame();
    EXPECT_EQ(p1->runs, 1);
    receiver->SetOpened(false);
}

TEST_F(PsnNodesTest, SendNodesBecomeTrackersInRunOrderNamedAfterTheirIdOrName)
{
    auto* sender = CreateObjectWithNewId<OpenableSender>(glm::vec2(0.0f));
    VLayerNode* a = Make(kSendPsnNodeType);
    ASSERT_TRUE(a->RebuildPins(PinDataType_Integer, PinDataType_Integer));
    VLayerNode* b = Make(kSendPsnNodeType);
    ASSERT_TRUE(b->RebuildPins(PinDataType_String, PinDataType_String));
    GiveDevice(a, sender);
    GiveDevice(b, sender);
    SetInt(a, 1, 42);
    static_cast<VStringInput*>(b->inputs[1])->SetValue("Stage left");
    static_cast<VVec3Input*>(b->inputs[2])->value.SetSilently(glm::vec3(1, 2, 3));

    const auto run = [](VLayerNode* n) {
        n->ranThisFrame = false;
        n->Execute(nullptr);
    };
    run(a);  // closed: nothing handed over
    EXPECT_TRUE(sender->PendingTrackers().empty());
    sender->SetOpened(true);
    run(b);
    run(a);
    ASSERT_EQ(sender->PendingTrackers().size(), 2u);
    EXPECT_EQ(sender->PendingTrackers()[0].name, "Stage left");
    EXPECT_EQ(sender->PendingTrackers()[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(sender->PendingTrackers()[1].name, "42");
    EXPECT_EQ(sender->PendingTrackers()[1].timestamp, 1u);  // a's second run
    sender->SetOpened(false);

    // A receiver on a Send PSN node is the wrong device.
    VLayerNode* c = Make(kSendPsnNodeType);
    ASSERT_TRUE(c->RebuildPins(PinDataType_Integer, PinDataType_Integer));
    GiveDevice(c, receiver);
    c->RefreshStatus();
    EXPECT_EQ(c->statusBits, uint32_t(NodeStatus_IncompatibleDevice));
}

TEST_F(PsnNodesTest, OnABackupMachineSendPsnHandsNothingOver)
{
    // This machine as a Backup of a cluster.
    TestMachine backup;
    backup.role = MachineRole_Backup;
    backup.name = "backup";
    backup.group = "Group1";
    backup.addr = "127.0.0.2";
    MachineEntryList().clear();
    MachineEntryList().push_back(&backup);
    auto* sender = CreateObjectWithNewId<OpenableSender>(glm::vec2(0.0f));
    sender->RefreshStatus();
    EXPECT_TRUE(sender->OnBackupMachine());
    sender->SetOpened(true);
    VLayerNode* node = Make(kSendPsnNodeType);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Integer, PinDataType_Integer));
    GiveDevice(node, sender);
    node->Execute(nullptr);
    EXPECT_TRUE(sender->PendingTrackers().empty());
    sender->SetOpened(false);
    MachineEntryList().clear();
}

// A project's Read PSN and Send PSN nodes come back with their real pins: the editor must not
// retype them when a wire of an Integer or a String arrives later, which would drop every pin
// and wire they have, and their Device pin lists only the devices they work with. A node stored
// before it was typed is still untyped when read back.
TEST_F(PsnNodesTest, StoredNodesReadBackTypedAndKeepTheirPinsWhenAWireArrives)
{
    struct Case
    {
        int32_t type;
        int32_t idType;  // 0: stored untyped
        int32_t device;
    };
    const Case cases[] = {
        {kReadPsnNodeType, PinDataType_Integer, 10013}, {kReadPsnNodeType, PinDataType_String, 10013},
        {kSendPsnNodeType, PinDataType_Integer, 10028}, {kSendPsnNodeType, PinDataType_String, 10028},
        {kReadPsnNodeType, 0, 10013},                   {kSendPsnNodeType, 0, 10028},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " typed by " + std::to_string(c.idType));
        VLayerNode* stored = Make(c.type);
        if (c.idType != 0)
        {
            ASSERT_TRUE(stored->RebuildPins(c.idType, c.idType));
        }
        std::string text;
        {
            JsonWriter writer(text);
            writer.StartObject();
            stored->WriteJson(writer);
            writer.EndObject();
        }
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_FALSE(record.HasParseError()) << text;

        VLayerNode* read = CreateNodeWithId(AllocateObjectId(nullptr), record, c.type, window.get(), glm::vec2(0.0f));
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(window->AddNode(read));
        ASSERT_EQ(read->inputs.size(), stored->inputs.size());
        ASSERT_EQ(read->outputs.size(), stored->outputs.size());
        if (c.idType == 0)
        {
            EXPECT_EQ(read->nodeFlags & NodeFlag_AdaptivePins, uint32_t(NodeFlag_AdaptivePins));
            continue;
        }
        EXPECT_EQ(read->nodeFlags & NodeFlag_AdaptivePins, 0u);
        auto* device = dynamic_cast<VDeviceInput*>(read->inputs[0]);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->acceptedDeviceTypes, std::vector<int32_t>{c.device});

        // What the node editor asks when a wire of the id type is dropped on the node: the
        // stored pins stay, with the wire their Device pin has.
        GiveDevice(read, receiver);
        EXPECT_EQ(FindPinForDataType(read, true, c.idType, 0), read->inputs.at(1));
        ASSERT_EQ(read->inputs.size(), stored->inputs.size());
        EXPECT_TRUE(read->inputs[0]->IsConnected());
        EXPECT_EQ(read->inputs[1]->DataTypeId(), c.idType);
    }
}

// A tracker name matches only as written, and a reader that asks for no tracker (a negative
// index, an empty name) leaves the frame for the other readers.
TEST_F(PsnNodesTest, NamesMatchExactlyAndAReaderAskingForNoTrackerLeavesTheFrame)
{
    logictest::ProbeNode *exact = nullptr, *cased = nullptr, *empty = nullptr, *negative = nullptr;
    VLayerNode* byEmpty = Reader(PinDataType_String, &empty, "empty");
    VLayerNode* byNegative = Reader(PinDataType_Integer, &negative, "negative");
    static_cast<VStringInput*>(byEmpty->inputs[1])->SetValue("");
    SetInt(byNegative, 1, -1);

    Receive({{4, "TrackerName "}, {5, "TrackerName"}});
    receiver->SetOpened(true);
    Frame();
    EXPECT_EQ(empty->runs + negative->runs, 0);
    receiver->OnFrameStart();
    ASSERT_NE(receiver->FrontRecord(), nullptr) << "a reader that asked for no tracker took the frame";

    VLayerNode* byExact = Reader(PinDataType_String, &exact, "exact");
    VLayerNode* byCase = Reader(PinDataType_String, &cased, "cased");
    EXPECT_EQ(static_cast<VStringInput*>(byExact->inputs[1])->GetValue(), "TrackerName");
    static_cast<VStringInput*>(byCase->inputs[1])->SetValue("trackername");
    Frame();
    EXPECT_EQ(exact->runs, 1);
    EXPECT_EQ(Out(byExact, 1), glm::vec3(5.0f, 10.0f, 3.0f));
    EXPECT_EQ(cased->runs, 0);
    EXPECT_EQ(empty->runs + negative->runs, 0);
    receiver->SetOpened(false);
}
