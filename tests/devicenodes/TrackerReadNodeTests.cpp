// The tracker read nodes in a real node window, reading real tracker devices fed through their
// receive sides (the decoders of the wire bytes, relayed texts, the test kits and runtimes, the
// queues of a device step) and, on the loopback, real receivers while Python senders play:
// their pins and makers, the item each picks, the fields each copies, when "New message"
// fires, the typed status, Passthrough, and the Read vive node's own Beacon index.
#include "DeviceNodeTestKit.h"

#include "devices/OneAdapterSource.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "platform/sdk/spnet/SpNetTestKit.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "platform/sdk/ncam/NcamTestStream.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "platform/sdk/openvr/VrTestRuntime.h"
#include "support/StandInMachineEntry.h"
#include "support/RttrpPacketWriter.h"
#include "support/StepUntil.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "core/util/MachineSelection.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "devicenodes/TrackerReadNodes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <rapidjson/document.h>
#include <functional>
#include <thread>
#include <strings.h>

using namespace devicenodetest;

namespace
{
// A tracker device as it is on a machine where it is open (here without a socket: the test
// hands it what its receive side would).
template <class Device>
class Opened : public Device
{
public:
    using Device::Device;
    // Running and its enabled state follow, so that a device step keeps the state.
    void SetOpened(bool on)
    {
        // The test sets this flag itself because no socket is opened. Nodes that ask whether the
        // device is open then go by it.
        this->opened = on;
        this->Running.SetSilently(on);
        this->EnabledState = on;
    }
};

using RttrpPacket = vxtest::RttrpPacket;

// A node whose Integer output holds what the test puts there.
class IntegerSource : public VLayerNode
{
public:
    // The cast to VIntegerOutput relies on AddOutput being asked for PinDataType_Integer. Keep the
    // two in step if the pin type changes.
    IntegerSource(uint32_t id, const glm::vec2& position) : VLayerNode(id, 71, position)
    {
        output = static_cast<VIntegerOutput*>(AddOutput(PinDataType_Integer, "Value"));
    }
    VIntegerOutput* output;
};

// One expected node type: the pin names in the order the node must list them, and whether it
// carries the bypass icon. The order matters because the tests reach pins by index.
struct TrackerPinRow
{
    int32_t type;
    const char* catalogueName;
    std::vector<const char*> inputs;
    std::vector<const char*> outputs;
    bool passthrough;
};

// Base of the tests that hand data straight to the devices. A typical run feeds a device, calls
// Frame so that the nodes execute, and then compares the probe's run count and the output pins.
class TrackerReadNodesTest : public DeviceNodesTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first. The makers are registered before a test body runs, since
        // the tests create their nodes through Make with these types.
        DeviceNodesTest::SetUp();
        RegisterTrackerReadNodeMakers();
    }
    // A read node of the type on the device, its New message watched by a probe.
    VLayerNode* Reader(int32_t type, VDeviceNode* device, logictest::ProbeNode** probe)
    {
        // Output 0 is wired to the probe, so this helper suits nodes whose first output is "New
        // message". Read vive starts with Position, which is why its test builds the node with
        // Make instead.
        VLayerNode* node = Make(type);
        GiveDevice(node, device);
        *probe = Probe(std::to_string(type));
        Wire(node->outputs.at(0), (*probe)->InLife);
        return node;
    }
    // The index counts all outputs, so with "New message" at 0 the position is usually 1 and the
    // orientation 2. The cast is unchecked: the caller must pick an index that really holds a Vec3
    // output. An index past the end throws through at().
    static glm::vec3 Vec3(VLayerNode* n, size_t i) { return static_cast<VVec3Output*>(n->outputs.at(i))->value; }
    // For float outputs only. Read MoSys has Integer outputs for Focus and Zoom, which its test
    // reads with a cast of its own.
    static float Float(VLayerNode* n, size_t i) { return static_cast<VXFloatOutput*>(n->outputs.at(i))->value; }
    // Returns a copy, so an array kept from one frame is not changed when the node refills its
    // output in the next.
    static std::vector<glm::vec3> Array(VLayerNode* n, size_t i)
    {
        return static_cast<VXVec3ArrayOutput*>(n->outputs.at(i))->value;
    }
    // FreeD D1 messages of the cameras through the device's decoder, then a device step.
    void FeedFreeD(FreeDReceiverDeviceNode& device, std::initializer_list<uint8_t> cameras)
    {
        // Most fields are derived from the camera number, so a value taken from the wrong camera
        // shows. Camera 1 gives pan 10, position (1, 2, 3) and zoom 1000; camera 2 gives pan 20,
        // position (2, 2, 6) and zoom 2000. Height and focus are the same for both and cannot tell
        // them apart.
        for (uint8_t camera : cameras)
        {
            vxfreed::FreeDPacket p;
            p.type = vxfreed::kD1Type;
            p.cameraId = camera;
            p.pan = 10.0f * camera;
            p.x = float(camera);
            p.y = 2.0f;  // the height field
            p.z = 3.0f * camera;
            p.zoom = 1000.0f * camera;
            p.focus = 500.0f;
            // Encoding to wire bytes first makes the device's own decoder part of what is tested.
            const std::vector<uint8_t> d = vxfreed::EncodeD1(p);
            device.ReceiveDatagram(d.data(), d.size(), d.size(), "test");
        }
        // The datagrams go in before the device step, and the nodes see them in the Frame call
        // that the test makes afterwards. No node runs inside this helper.
        ++frameNumber;
        device.OnFrameStart();
        device.RefreshStatus();
    }
};
}  // namespace

TEST_F(TrackerReadNodesTest, EveryNodeComesFromItsMakerWithItsPinsInOrder)
{
    // Expected pins per node type. Adding, renaming or moving a pin of a node means changing its
    // row here and also the output indices used by the other tests.
    const TrackerPinRow rows[] = {
        {kReadAntilatencyNodeType, "Read Antilatency", {"Device", "Tag name"},
         {"New message", "Position", "Orientation", "Velocity", "Angular velocity"}, true},
        {kReadFreeDNodeType, "Read FreeD", {"Device", "Camera ID"}, {"New message", "Position", "Orientation", "Focus", "Zoom"}, true},
        {kReadMoSysNodeType, "Read MoSys", {"Device", "Camera ID"},
         {"New message", "Position", "Orientation", "Focus", "Zoom", "K1", "K2"}, true},
        {kReadNcamNodeType, "Read Ncam", {"Device", "Camera ID"},
         {"New message", "Position", "Orientation", "Focus", "Zoom", "Iris", "FoV horizontal", "FoV vertical",
          "Image aspect ratio", "K1", "K2"}, true},
        {kReadOptiTrackNodeType, "Read OptiTrack", {"Device", "Rigid body index", "Marker ID"},
         {"New message", "Rigid body position", "Rigid body orientation", "Marker position"}, true},
        {kReadBlackTraxNodeType, "Read BlackTrax", {"Device", "Beacon name"},
         {"New message", "Position", "Orientation", "Acceleration", "Velocity", "LED Position", "LED Acceleration",
          "LED Velocity"}, true},
        {kReadSPNetCameraNodeType, "Read SPNet camera", {"Device", "Index"},
         {"New message", "Position", "Orientation", "Focus", "Zoom", "K1", "K2", "P1", "P2", "FovX", "CenterX", "CenterY",
          "ProjectionAreaX", "Aspect ratio", "Overscan", "Focus distance", "Aperture", "Iris"}, true},
        {kReadSPNetObjectNodeType, "Read SPNet object", {"Device", "Index"}, {"New message", "Position", "Orientation"}, true},
        {kReadStypeNodeType, "Read Stype", {"Device"},
         {"New message", "Position", "Orientation", "Focus", "Zoom", "Aspect ratio", "Horizontal FoV", "K1", "K2",
          "Center X", "Center Y", "Projection area width"}, true},
        {kReadTrackerNodeType, "Read tracker", {"Device", "Beacon index"}, {"New message", "Position", "Orientation"}, true},
        {kReadTuioNodeType, "Read TUIO", {"Device", "Message index"}, {"New message", "Position", "Velocity", "Acceleration"},
         false},
        {kReadViveNodeType, "Read vive", {"Device", "Beacon index"}, {"Position", "Orientation", "Pressed"}, true},
    };
    for (const TrackerPinRow& row : rows)
    {
        SCOPED_TRACE(row.catalogueName);
        VLayerNode* node = Make(row.type);
        ASSERT_NO_FATAL_FAILURE(ExpectNamedPins(node, row.catalogueName, row.inputs, row.outputs));
        // The flag is compared in both directions, so a node that wrongly gains the bypass icon
        // fails just as one that lacks it. Read TUIO is the one row without it.
        EXPECT_EQ((node->nodeFlags & NodeFlag_BypassIcon) != 0, row.passthrough);
        // All but the data node run on their own every frame.
        EXPECT_EQ(IsSelfRunningNodeType(row.type), row.type != kReadViveNodeType);
    }
    // A fresh Read OptiTrack node starts at rigid body 1, not 0.
    EXPECT_EQ(static_cast<VIntegerInput*>(Make(kReadOptiTrackNodeType)->inputs[1])->GetValue(), 1);
    // A node straight from its maker has its full set of pins. The opposite case, a record that
    // lacks one, is covered by ReadBlackTraxRebindsItsPinsByNameAnIntegerBeaconPinPicksById.
    EXPECT_FALSE(static_cast<VReadRTTrPNode*>(Make(kReadBlackTraxNodeType))->MissingPins());
}

// Each node takes only its own kind of device: offered one of another kind it shows
// "Incompatible device" from its next refresh, and its Device pin lists only its own kind.
// Read tracker takes any tracker receiver, and the TUIO receiver is none.
TEST_F(TrackerReadNodesTest, EachNodeTakesOnlyItsOwnKindOfDevice)
{
    // One device of each receiver kind. None of them is started, so the status bits seen below
    // come from the kind of device and not from its data.
    const std::vector<VDeviceNode*> devices = {
        CreateObjectWithNewId<AntilatencyReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0.0f)),
        CreateObjectWithNewId<ViveTrackerDeviceNode>(glm::vec2(0.0f)),
    };
    // Marks the row of Read tracker, which has no single accepted type. It must not equal a real
    // device type.
    constexpr int32_t kAnyTracker = -1;
    // Node type and the device type it accepts. The two SPNet nodes share 10026, because one
    // receiver carries both cameras and objects.
    const std::pair<int32_t, int32_t> rows[] = {
        {kReadAntilatencyNodeType, 10033}, {kReadFreeDNodeType, 10017},     {kReadMoSysNodeType, 10018},
        {kReadNcamNodeType, 10025},        {kReadOptiTrackNodeType, 10019}, {kReadBlackTraxNodeType, 10015},
        {kReadSPNetCameraNodeType, 10026}, {kReadSPNetObjectNodeType, 10026}, {kReadStypeNodeType, 10016},
        {kReadTuioNodeType, 10012},        {kReadViveNodeType, 10023},      {kReadTrackerNodeType, kAnyTracker},
    };
    for (const auto& [type, accepted] : rows)
    {
        SCOPED_TRACE(type);
        VLayerNode* node = Make(type);
        auto* pin = dynamic_cast<VDeviceInput*>(node->inputs.at(0));
        ASSERT_NE(pin, nullptr);
        // The nodes with one kind of device must list exactly that type. For Read tracker the test
        // asks just that 10012, the TUIO receiver, is absent, so a new tracker kind does not break
        // it.
        if (accepted != kAnyTracker) EXPECT_EQ(pin->acceptedDeviceTypes, std::vector<int32_t>{accepted});
        else EXPECT_EQ(std::count(pin->acceptedDeviceTypes.begin(), pin->acceptedDeviceTypes.end(), 10012), 0);
        Frame();
        EXPECT_EQ(node->statusBits, 0u);  // no device: no status line
        for (VDeviceNode* device : devices)
        {
            SCOPED_TRACE(device->DeviceType());
            // The reference is set directly on the pin, which puts a device there even when its
            // type is not among the accepted ones.
            pin->reference.SetSilently(device);
            Frame();
            // For example, Read FreeD with device 10017 expects 0 and with 10012 expects the
            // incompatible bit, while Read tracker accepts 10017 and 10023 alike and turns down
            // 10012.
            const bool own = accepted == kAnyTracker ? device->DeviceType() != 10012 : device->DeviceType() == accepted;
            // The whole status word is compared, so a second bit raised by accident fails too.
            EXPECT_EQ(node->statusBits, own ? 0u : uint32_t(NodeStatus_IncompatibleDevice));
        }
        // Taking the device away must clear the bit again. Otherwise the last foreign device would
        // leave its message behind.
        pin->reference.SetSilently(nullptr);
        Frame();
        EXPECT_EQ(node->statusBits, 0u);
    }
}

// Two nodes share one device here, so the test also shows that a node which finds no match does
// not disturb the other.
TEST_F(TrackerReadNodesTest, ReadFreeDTakesItsCameraOnlyAndFiresOncePerFrameThatHoldsIt)
{
    auto* device = CreateObjectWithNewId<Opened<FreeDReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode *p1 = nullptr, *pNone = nullptr;
    VLayerNode* one = Reader(kReadFreeDNodeType, device, &p1);
    VLayerNode* none = Reader(kReadFreeDNodeType, device, &pNone);
    SetInt(one, 1, 1);
    SetInt(none, 1, -1);

    FeedFreeD(*device, {1, 2});
    Frame();  // not open: nothing
    EXPECT_EQ(p1->runs, 0);
    // Nothing is fed again: the packets queued while the device was closed are still there, and
    // opening it is enough for the next Frame to deliver them.
    device->SetOpened(true);
    Frame();
    EXPECT_EQ(p1->runs, 1);
    EXPECT_EQ(pNone->runs, 0);  // a negative camera id never fires
    EXPECT_EQ(Vec3(one, 1), glm::vec3(1.0f, 2.0f, 3.0f));  // the height second
    EXPECT_EQ(Vec3(one, 2).x, 10.0f);
    EXPECT_EQ(Float(one, 3), 500.0f);
    EXPECT_EQ(Float(one, 4), 1000.0f);  // camera 2's zoom never arrives

    // A frame of camera 2 only: camera 1's node keeps its outputs and stays silent.
    FeedFreeD(*device, {2});
    Frame();
    // Had the node taken whatever packet was queued, it would have fired a second time and its
    // zoom would read 2000 instead of 1000.
    EXPECT_EQ(p1->runs, 1);
    EXPECT_EQ(Float(one, 4), 1000.0f);

    // Passthrough stops it; a wrong device raises the status bit and it does nothing.
    FeedFreeD(*device, {1});
    // The packet of camera 1 stays queued while Passthrough holds the node back. That is why the
    // Frame after switching it off fires without a new feed.
    one->Passthrough.SetSilently(true);
    Frame();
    EXPECT_EQ(p1->runs, 1);
    one->Passthrough.SetSilently(false);
    Frame();
    EXPECT_EQ(p1->runs, 2);

    // Open as running on another machine of the cluster: the relayed camera fills the queue,
    // but neither the node nor the tracker reads answer here.
    device->nodeFlags |= DeviceFlag_RunsElsewhere;
    vxfreed::FreeDPacket relayed;
    relayed.cameraId = 1;
    // A pan of 77 differs from the 10 the node already shows, so an update that slips through is
    // visible in the output.
    relayed.pan = 77.0f;
    ASSERT_TRUE(device->HandleMessage(FreeDReceiverDeviceNode::BuildRelayJson(relayed)));
    // Proves that the relayed packet did arrive. Without this check the silent node could just as
    // well be explained by an empty queue.
    ASSERT_NE(device->FindCamera(1), nullptr);
    // A start value no packet holds, to show that a getter which returns false leaves its argument
    // untouched.
    glm::vec3 v(-3.0f);
    EXPECT_FALSE(device->GetTrackerOrientation(1, v));
    EXPECT_EQ(v, glm::vec3(-3.0f));
    Frame();
    EXPECT_EQ(p1->runs, 2);
    EXPECT_EQ(Vec3(one, 2).x, 10.0f);
    // The cast makes the complement an unsigned 32-bit value, so clearing this flag leaves the
    // other bits of the word as they are.
    device->nodeFlags &= ~uint32_t(DeviceFlag_RunsElsewhere);

    auto* stype = CreateObjectWithNewId<Opened<StypeReceiverDeviceNode>>(glm::vec2(0.0f));
    VLayerNode* wrong = Make(kReadFreeDNodeType);
    GiveDevice(wrong, stype);
    // A status refresh alone raises the bit; the node need not run, and the device need not be
    // open.
    wrong->RefreshStatus();
    EXPECT_EQ(wrong->statusBits, uint32_t(NodeStatus_IncompatibleDevice));
    device->SetOpened(false);
}

TEST_F(TrackerReadNodesTest, ReadStypeTakesTheFirstPacketInStypeOrderAndTheFrameGoesAtTheNextStart)
{
    auto* device = CreateObjectWithNewId<Opened<StypeReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadStypeNodeType, device, &probe);
    vxstype::StypeFrame f;
    // Each value encodes its own index: value 8 is 8.5. A field read from the wrong place in the
    // packet therefore names the place it came from.
    for (int v = 0; v < vxstype::kValueCount; ++v) f.values[size_t(v)] = float(v) + 0.5f;
    const std::vector<uint8_t> d = vxstype::EncodePacket(f, {10, 18, 26, 10});
    device->ReceiveDatagram(d.data(), d.size(), d.size(), "test", 1);
    ++frameNumber;
    device->OnFrameStart();
    device->RefreshStatus();
    device->SetOpened(true);
    Frame();
    ASSERT_EQ(probe->runs, 1);
    EXPECT_EQ(Vec3(node, 1), glm::vec3(0.5f, 1.5f, 2.5f));
    // The position comes from packet values 0 to 2 and the orientation from values 3 to 5.
    EXPECT_EQ(Vec3(node, 2), glm::vec3(3.5f, 4.5f, 5.5f));
    // Focus, Zoom, Aspect ratio, Horizontal FoV, K1, K2, Center X, Center Y, Projection area width.
    const float expected[] = {8.5f, 9.5f, 7.5f, 6.5f, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f};
    // The pins do not follow the packet order. Output 3, Focus, expects 8.5 and so comes from
    // value 8, while output 6, Horizontal FoV, comes from value 6. From K1 on, values 10 to 14 run
    // in the order of the pins.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Float(node, 3 + i), expected[i]) << node->outputs[3 + i]->name;
    // Read in this frame: dropped at the next frame start, nothing fires again.
    ++frameNumber;
    device->OnFrameStart();
    Frame();
    EXPECT_EQ(probe->runs, 1);
    device->SetOpened(false);
}

// Two rules meet here: the LED arrays mirror the latest packet and are emptied when it has no
// LEDs, while the position keeps its last value when the packet has none.
TEST_F(TrackerReadNodesTest, ReadBlackTraxRefillsTheLedArraysAndKeepsFieldsOfMissingModules)
{
    auto* device = CreateObjectWithNewId<Opened<RTTrPReceiverDeviceNode>>(glm::vec2(0.0f));
    int64_t now = 1'000'000'000;
    // The device reads the test's own time through a reference to this local, so time moves only
    // when the test moves it.
    device->clock = [&now] { return now; };
    // Switches on all data types, so that centroid and LED modules are both taken. Entries of the
    // list can be null and are skipped.
    for (VXProperty<bool>* take : device->DataTypes)
        if (take) take->SetSilently(true);
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadBlackTraxNodeType, device, &probe);
    static_cast<VStringInput*>(node->inputs[1])->SetValue("Actor");
    // The order counts: the packet is parsed, then collected, then selected as the current one the
    // nodes read. A failed assertion in here leaves just the lambda, not the test.
    const auto feed = [&](const RttrpPacket& p) {
        device->RefreshStatus();  // the data-type choices reach the receive side
        ASSERT_TRUE(device->ParseDatagram(p.bytes.data(), p.bytes.size(), now));
        // Time moves on between arrival and selection, so the packet is already 10,000,000 units
        // old when it is selected, and each further packet gets a later arrival time.
        now += 10'000'000;
        device->CollectPackets();
        device->SelectCurrentPacket(now);
    };
    // The second number of Start matches the trackables that follow, and the number given to
    // Trackable matches its modules: "Actor" has 3, one centroid and two LEDs. "Other" comes first
    // with (9, 9, 9), so a node that ignores the name would show that position.
    feed(RttrpPacket::Start(1, 2)
             .Trackable("Other", 1)
             .Centroid(9, 9, 9)
             .Trackable("Actor", 3)
             .Centroid(1, 2, 3)
             .Led(0, 1, 2, 4)
             .Led(1, 1, 2, 5));
    device->SetOpened(true);
    Frame();
    ASSERT_EQ(probe->runs, 1);
    EXPECT_EQ(Vec3(node, 1), glm::vec3(1, 2, 3));
    // The size is asserted before the element is read, because indexing an empty array would be
    // undefined.
    ASSERT_EQ(Array(node, 5).size(), 2u);
    EXPECT_EQ(Array(node, 5)[1], glm::vec3(1, 2, 5));
    // Each LED module adds one entry to all three arrays, so two modules give two accelerations
    // and two velocities as well.
    EXPECT_EQ(Array(node, 6).size(), 2u);
    EXPECT_EQ(Array(node, 7).size(), 2u);

    // Without LED modules the arrays empty; a position-less trackable keeps the position.
    device->SetOpened(false);
    // The device is closed during the feed, as it was during the first one, because the feed
    // refreshes the status of a device that has no real socket.
    feed(RttrpPacket::Start(2, 1).Trackable("Actor", 0));
    device->SetOpened(true);
    Frame();
    // It fires although "Actor" has no modules at all: finding the name in the packet is enough.
    ASSERT_EQ(probe->runs, 2);
    EXPECT_TRUE(Array(node, 5).empty());
    EXPECT_TRUE(Array(node, 6).empty());
    EXPECT_EQ(Vec3(node, 1), glm::vec3(1, 2, 3));

    // An unknown name does nothing.
    static_cast<VStringInput*>(node->inputs[1])->SetValue("Nobody");
    Frame();
    EXPECT_EQ(probe->runs, 2);
    device->SetOpened(false);
}

TEST_F(TrackerReadNodesTest, ReadOptiTrackLooksBodyAndMarkerUpApartAndFiresOnce)
{
    auto* device = CreateObjectWithNewId<Opened<OptiTrackReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadOptiTrackNodeType, device, &probe);
    // Body 7 is the second of two in the frame, so a lookup by position in the list would miss it.
    SetInt(node, 1, 7);  // an ID, not a position in the list
    SetInt(node, 2, 3);
    // A start value other than zero, so that an output left alone can be told from one reset to
    // its default.
    static_cast<VVec3Output*>(node->outputs[3])->value = glm::vec3(-1.0f);
    vxnatnet::FrameOfMocapData frame;
    vxnatnet::RigidBody other, body;
    other.id = 1;
    other.params = 1;  // tracked in this frame
    body.id = 7;
    body.params = 1;
    body.x = 1.0f;
    body.y = 2.0f;
    body.z = 3.0f;
    // With x, y and z of the quaternion left at zero this is the identity rotation, which must
    // come out as Euler angles (0, 0, 0).
    body.qw = 1.0f;
    frame.rigidBodies = {other, body};
    vxnatnet::LabeledMarker marker;
    // The node asks for marker 3 and the frame holds marker 4. A node that took the first marker
    // would overwrite the start value.
    marker.id = 4;
    frame.labeledMarkers = {marker};
    // The frame enters where the receive side would deliver it, with no network involved.
    device->OnFrame(frame);
    device->RefreshStatus();
    device->SetOpened(true);
    Frame();
    // The body alone makes the node fire. The marker that was not found neither blocks the message
    // nor adds another.
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(Vec3(node, 1), glm::vec3(1, 2, 3));
    EXPECT_EQ(Vec3(node, 2), glm::vec3(0.0f));
    EXPECT_EQ(Vec3(node, 3), glm::vec3(-1.0f));  // no marker 3: kept
    device->SetOpened(false);
}

// Read tracker has no fields of one protocol. It asks its device for position and orientation by
// index, which is why FreeD and stYpe receivers are both tried here.
TEST_F(TrackerReadNodesTest, ReadTrackerFiresForPositionAndOrientationAndRefusesDevicesThatAreNoTrackers)
{
    auto* device = CreateObjectWithNewId<Opened<FreeDReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadTrackerNodeType, device, &probe);
    SetInt(node, 1, 2);
    FeedFreeD(*device, {1, 2});
    Frame();  // a device that is not open gives nothing, whatever it holds
    EXPECT_EQ(probe->runs, 0);
    EXPECT_EQ(Vec3(node, 1), glm::vec3(0.0f));
    // The packets are fed afresh before the device is opened, so this part does not depend on what
    // the closed frame left in the queue.
    FeedFreeD(*device, {1, 2});
    device->SetOpened(true);
    Frame();
    // It fires after each getter; the probe runs once per frame however often it is fired.
    EXPECT_EQ(probe->runs, 1);
    // Index 2 picks camera 2: x is 2, the height is 2 and z is 3 times 2. Camera 1 would have
    // given (1, 2, 3) and a pan of 10.
    EXPECT_EQ(Vec3(node, 1), glm::vec3(2.0f, 2.0f, 6.0f));
    EXPECT_EQ(Vec3(node, 2).x, 20.0f);
    device->SetOpened(false);

    // A stYpe receiver answers its getters from whatever frame it holds: the node asks only an
    // open one.
    auto* stype = CreateObjectWithNewId<Opened<StypeReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode* stypeProbe = nullptr;
    VLayerNode* stypeNode = Reader(kReadTrackerNodeType, stype, &stypeProbe);
    vxstype::StypeFrame f;
    for (int v = 0; v < vxstype::kValueCount; ++v) f.values[size_t(v)] = float(v) + 0.5f;
    const std::vector<uint8_t> d = vxstype::EncodePacket(f, {10, 18, 26, 10});
    stype->ReceiveDatagram(d.data(), d.size(), d.size(), "test", 1);
    ++frameNumber;
    stype->OnFrameStart();
    stype->RefreshStatus();
    // The stYpe receiver already holds a decoded frame at this point, so the zero run count and
    // zero position show the node's own check for an open device.
    Frame();
    EXPECT_EQ(stypeProbe->runs, 0);
    EXPECT_EQ(Vec3(stypeNode, 1), glm::vec3(0.0f));
    stype->SetOpened(true);
    Frame();
    EXPECT_EQ(stypeProbe->runs, 1);
    EXPECT_EQ(Vec3(stypeNode, 1), glm::vec3(0.5f, 1.5f, 2.5f));
    stype->SetOpened(false);

    auto* tuio = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0.0f));
    VLayerNode* wrong = Make(kReadTrackerNodeType);
    GiveDevice(wrong, tuio);
    wrong->RefreshStatus();
    EXPECT_EQ(wrong->statusBits, uint32_t(NodeStatus_IncompatibleDevice));
}

TEST_F(TrackerReadNodesTest, ReadTuioTakesTheCursorAtItsIndexAndHasNoPassthrough)
{
    auto* device = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0.0f));
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadTuioNodeType, device, &probe);
    // The sessions 5 and 6 sit at indices 0 and 1. Session numbers outside the index range make
    // sure that the node's pin is taken as a place in the list and not as a session.
    for (int32_t session : {5, 6})
    {
        TuioCursorRecord c;
        c.sessionId = session;
        c.x = 0.1f * session;
        c.y = 0.5f;
        c.velocityX = 1.0f;
        c.velocityY = float(session);
        // Gives 1.25 and 1.5, which a float holds exactly, so the checks can compare for equality.
        c.acceleration = 0.25f * session;
        device->AddOrUpdateCursor(c);
    }
    // The run counts add up over the cases. Index 1 fires once with 1.5, index 2 is one past the
    // end and -1 is below it, so both leave count and output alone, and index 0 brings the count
    // to 2 with 1.25.
    struct Case
    {
        int32_t index;
        int runs;
        float accelerationAfter;
    } cases[] = {{1, 1, 1.5f}, {2, 1, 1.5f}, {-1, 1, 1.5f}, {0, 2, 1.25f}};
    for (const Case& c : cases)
    {
        SetInt(node, 1, c.index);
        Frame();
        EXPECT_EQ(probe->runs, c.runs) << c.index;
        EXPECT_EQ(Float(node, 3), c.accelerationAfter) << c.index;
    }
    // The last case read session 5, hence a velocity of (1, 5).
    EXPECT_EQ(static_cast<VVec2Output*>(node->outputs[2])->value, glm::vec2(1.0f, 5.0f));
    node->Passthrough.SetSilently(true);  // not a switch of this node
    Frame();
    // The node fires again although no new cursor arrived: a cursor stays readable frame after
    // frame, unlike the queued packets of the camera trackers.
    EXPECT_EQ(probe->runs, 3);
}

TEST_F(TrackerReadNodesTest, ReadViveTakesItsOwnBeaconIndexEvenWhenAWireBringsAnother)
{
    vxvr::VrTestRuntime runtime;
    runtime.Place(1, -0.3f, 1.2f, -0.4f);
    runtime.Place(2, 0.3f, 1.5f, -0.4f, 30.0f);
    // This computer, where the device runs.
    StandInMachineEntry local;
    // The list holds a pointer to a local object, so the entry must be gone again before the test
    // returns.
    MachineEntryList().insert(MachineEntryList().begin(), &local);
    // Takes the entry out on every way out of the test, also when a failed ASSERT returns early.
    // It is declared after the entry and so is destroyed before it.
    struct Leave
    {
        StandInMachineEntry* entry;
        ~Leave()
        {
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), entry), machines.end());
        }
    } leave{&local};
    auto* vive = CreateObjectWithNewId<ViveTrackerDeviceNode>(glm::vec2(0.0f));
    vive->Running.SetSilently(true);
    for (int i = 0; i < 3; ++i) vive->RefreshStatus();  // takes Running, opens, polls
    ASSERT_TRUE(vive->IsOpened());
    ASSERT_NE(vive->OldestDevices(), nullptr);
    // Three devices although two were placed, so the placed ones are at 1 and 2, and 3 is the
    // first index past the end.
    ASSERT_EQ(vive->OldestDevices()->size(), 3u);

    VLayerNode* node = Make(kReadViveNodeType);
    GiveDevice(node, vive);
    SetInt(node, 1, 1);
    // A wire into Beacon index brings 2; the node keeps to its own 1.
    auto* source = CreateObjectWithNewId<IntegerSource>(glm::vec2(0.0f));
    window->AddNode(source);
    source->output->value = 2;
    Wire(source->output, node->inputs[1]);
    // Shows that the wire works and the pin does report 2. Without this check the node could pass
    // simply because the wire brought nothing.
    ASSERT_EQ(static_cast<VIntegerInput*>(node->inputs[1])->GetValue(), 2);
    node->RefreshStatus();
    // This node does not run on its own every frame, so the test executes it directly instead of
    // calling Frame.
    node->Execute(nullptr);
    // The place of device 1. Following the wire would have given device 2 at (0.3, 1.5, -0.4).
    EXPECT_EQ(Vec3(node, 0), glm::vec3(-0.3f, 1.2f, -0.4f));
    EXPECT_FALSE(static_cast<VBooleanOutput*>(node->outputs[2])->value);
    // Out of the list: the outputs stay.
    SetInt(node, 1, 3);
    // No frame passes between the two Execute calls, so the mark of the first run is cleared by
    // hand. Left set, it could make the unchanged output prove nothing.
    node->ranThisFrame = false;
    node->Execute(nullptr);
    EXPECT_EQ(Vec3(node, 0), glm::vec3(-0.3f, 1.2f, -0.4f));
    // The device is switched off and stepped while the test runtime and the machine entry still
    // exist.
    vive->Running.SetSilently(false);
    vive->RefreshStatus();
    vive->RefreshStatus();
}

TEST_F(TrackerReadNodesTest, ReadMoSysTakesARelayedCameraByIdAndTheFrameGoesAtTheNextStart)
{
    auto* device = CreateObjectWithNewId<Opened<MoSysReceiverDeviceNode>>(glm::vec2(0.0f));
    logictest::ProbeNode *p3 = nullptr, *p4 = nullptr;
    VLayerNode* three = Reader(kReadMoSysNodeType, device, &p3);
    VLayerNode* four = Reader(kReadMoSysNodeType, device, &p4);
    SetInt(three, 1, 3);
    SetInt(four, 1, 4);
    // The record takes the way of a cluster: it is written as relay JSON and read back by
    // HandleMessage, so both directions of that format are covered.
    MoSysFrameRecord r;
    r.cameraId = 3;
    r.pan = 45.0f;
    r.x = 1.5f;
    r.y = 1.75f;
    r.z = -2.5f;
    r.focus = 1234;
    r.zoom = 4321;
    r.k1 = 0.125f;
    // As a Secondary takes the Primary's record.
    ASSERT_TRUE(device->HandleMessage(MoSysReceiverDeviceNode::BuildRelayJson(r)));
    device->SetOpened(true);
    Frame();
    ASSERT_EQ(p3->runs, 1);
    // The second node asks for camera 4, which the record does not hold, so it must stay silent on
    // the same device.
    EXPECT_EQ(p4->runs, 0);
    EXPECT_EQ(Vec3(three, 1), glm::vec3(1.5f, 1.75f, -2.5f));
    EXPECT_EQ(Vec3(three, 2).x, 45.0f);
    // Focus and Zoom are Integer outputs on this node, so the Float helper must not be used for
    // them.
    EXPECT_EQ(static_cast<VIntegerOutput*>(three->outputs[3])->value, 1234);
    EXPECT_EQ(static_cast<VIntegerOutput*>(three->outputs[4])->value, 4321);
    EXPECT_EQ(Float(three, 5), 0.125f);
    // Read in this frame: the next frame start drops it.
    device->OnFrameStart();
    Frame();
    EXPECT_EQ(p3->runs, 1);
    device->SetOpened(false);
}

TEST_F(TrackerReadNodesTest, ReadAntilatencyFindsItsTagByExactNameInARelayedFrame)
{
    // Not open here: the relayed frame answers all the same.
    auto* device = CreateObjectWithNewId<AntilatencyReceiverDeviceNode>(glm::vec2(0.0f));
    AntilatencyFrame frame;
    for (const char* name : {"Head", "Hand"})
    {
        AntilatencyTrackerRecord r;
        r.name = name;
        // The second letter tells the names apart: "Head" gets x = 1 and "Hand" gets x = 2.
        r.position = glm::vec3(name[1] == 'e' ? 1.0f : 2.0f, 1.5f, -0.5f);
        r.velocity = glm::vec3(0.25f);
        r.angularVelocity = glm::vec3(0.0f, 3.0f, 0.0f);
        frame.records.push_back(r);
    }
    ASSERT_TRUE(device->HandleMessage(AntilatencyReceiverDeviceNode::WriteRelayJson(frame)));
    logictest::ProbeNode* probe = nullptr;
    VLayerNode* node = Reader(kReadAntilatencyNodeType, device, &probe);
    // Names that nearly match come first: a different case and a trailing space must not fire. The
    // count stays 0 until the exact name brings it to 1.
    struct Case
    {
        const char* tag;
        int runs;
    } cases[] = {{"hand", 0}, {"Hand ", 0}, {"Hand", 1}};
    for (const Case& c : cases)
    {
        static_cast<VStringInput*>(node->inputs[1])->SetValue(c.tag);
        Frame();
        EXPECT_EQ(probe->runs, c.runs) << c.tag;
    }
    const AntilatencyTrackerRecord* hand = device->FindRecord("Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(Vec3(node, 1), hand->position);
    // Checked against a plain number as well, since a lookup that returned "Head" in both places
    // would satisfy the comparison with the record.
    EXPECT_EQ(Vec3(node, 1).x, 2.0f);
    EXPECT_EQ(Vec3(node, 2), hand->euler);
    EXPECT_EQ(Vec3(node, 3), hand->velocity);
    EXPECT_EQ(Vec3(node, 4), hand->angularVelocity);
}

TEST_F(TrackerReadNodesTest, ReadSPNetCameraAndObjectTakeTheirIdsFromTheKitsFrame)
{
    vxspnet::TestKit kit;
    vxspnet::SetKit(&kit);
    auto* device = CreateObjectWithNewId<Opened<StagePrecisionReceiverDeviceNode>>(glm::vec2(0.0f));
    // Builds an object with a name made from its id, such as "o3". Its lens fields stay at their
    // defaults unless the test sets them.
    const auto object = [](int type, uint16_t id, glm::vec3 position) {
        vxspnet::Object o;
        o.type = type;
        o.id = id;
        o.name = "o" + std::to_string(id);
        for (int i = 0; i < 3; ++i) o.position[i] = position[i];
        return o;
    };
    vxspnet::Object camera = object(vxspnet::ObjectCamera, 3, {4, 5, 6});
    camera.lens.p1 = 0.01f;
    camera.lens.p2 = 0.02f;
    camera.lens.fovX = 60.0f;
    camera.lens.aspectRatio = 1.78f;
    camera.lens.diaphragmOpening = 2.8f;
    // Two objects share id 2 and differ in type and position. This makes the type part of what the
    // nodes must match, not just the id.
    const std::string bytes = vxspnet::EncodeTestDatagram(
        vxspnet::Head{5, 1, 1}, {object(vxspnet::ObjectRigidBody, 2, {9, 9, 9}), object(vxspnet::ObjectMovable, 2, {1, 2, 3}),
                                 camera});
    ASSERT_TRUE(device->ReceiveDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    device->SetOpened(true);
    // The order is receive, open, then step. The nodes find the frame only after this step has
    // queued it.
    device->Update(nullptr);  // the device step queues the frame

    logictest::ProbeNode *pCamera = nullptr, *pObject = nullptr, *pNone = nullptr;
    VLayerNode* cam = Reader(kReadSPNetCameraNodeType, device, &pCamera);
    VLayerNode* obj = Reader(kReadSPNetObjectNodeType, device, &pObject);
    VLayerNode* none = Reader(kReadSPNetCameraNodeType, device, &pNone);
    SetInt(cam, 1, 3);
    SetInt(obj, 1, 2);
    // Id 2 does exist in the frame, but as a rigid body and a movable object, so a camera node
    // that ignored the type would fire.
    SetInt(none, 1, 2);  // no camera 2
    Frame();
    EXPECT_EQ(pCamera->runs, 1);
    EXPECT_EQ(pObject->runs, 1);
    EXPECT_EQ(pNone->runs, 0);
    // The z axis changes sign on the way in: (4, 5, 6) is sent and (4, 5, -6) comes out.
    EXPECT_EQ(Vec3(cam, 1), glm::vec3(4, 5, -6));
    EXPECT_EQ(Float(cam, 7), 0.01f);   // P1
    EXPECT_EQ(Float(cam, 8), 0.02f);   // P2
    EXPECT_EQ(Float(cam, 9), 60.0f);   // FovX
    EXPECT_EQ(Float(cam, 13), 1.78f);  // Aspect ratio
    // The iris comes from the lens field diaphragmOpening. Its index 17 is the last output of the
    // node.
    EXPECT_EQ(Float(cam, 17), 2.8f);   // Iris
    // The movable object, not the rigid body of the same id.
    EXPECT_EQ(Vec3(obj, 1), glm::vec3(1, 2, -3));
    device->SetOpened(false);
    // The kit is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    vxspnet::SetKit(nullptr);
}

namespace
{
// This computer with one network adapter, the loopback, on which the devices open real sockets.
class TrackerReadNodesOnLoopbackTest : public TrackerReadNodesTest
{
protected:
    // The steps build on each other: the controller and its sources are made known, the adapter
    // source is set before the refresh that reads it, and the hook is in place before
    // CreateLocalMachineEntry calls it to give the local entry its address.
    void SetUp() override
    {
        TrackerReadNodesTest::SetUp();
        MachineEntryList().insert(MachineEntryList().begin(), &local);
        controller = std::make_unique<DeviceController>();
        SetDeviceController(controller.get());
        SetDeviceSources(&controller->sources);
        controller->sources.adapterSource = devtest::OneAdapter("lo", "00-00-00-00-00-00", "127.0.0.1");
        controller->sources.Refresh(DeviceFamily_Network);
        GetDeviceControllerHooks().createLocalMachineEntry = [this](const std::string& address, const std::string& mac,
                                                                    const std::string&) { local.SetAddress(address, mac); };
        controller->CreateLocalMachineEntry();
    }
    void TearDown() override
    {
        // The senders stop first. The hooks are reset because one of them captures this fixture,
        // and the base tears down before the controller is destroyed. The machine entry leaves the
        // list last, while the member it points to is still alive.
        for (int pid : senders) kill(pid, SIGTERM);
        GetDeviceControllerHooks() = DeviceControllerHooks();
        SetDeviceSources(nullptr);
        SetDeviceController(nullptr);
        TrackerReadNodesTest::TearDown();
        controller.reset();
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &local), machines.end());
    }
    // Opens the device on the loopback at a port the system picks.
    void OpenOnLoopback(VDeviceNode& device)
    {
        const std::vector<DeviceSource>* adapters = controller->sources.GetFamilyList(DeviceFamily_Network);
        ASSERT_TRUE(adapters && !adapters->empty());
        // The key combines the adapter with the address of the local machine, so the machine entry
        // must have been created before a device can be opened.
        device.WorkOn.AppendSilently(RunOnKey(adapters->front(), DeviceFamily_Network, GetLocalMachine()->DataAddr()));
        // With port 0 the system assigns a free one, which keeps parallel runs from colliding. The
        // tests then ask the device for the port it really got.
        device.Port.SetSilently(0);
        device.Running.SetSilently(true);
        device.EnabledState = true;
        device.RefreshStatus();
    }
    // A Python sender in the background until the test ends.
    void Play(const std::string& arguments)
    {
        // The sender's output goes to /dev/null, so the process number printed by echo is the one
        // thing in the pipe. The timeout ends a sender after 120 seconds even if the test process
        // dies before its TearDown.
        const std::string command = "/usr/bin/timeout 120 /usr/bin/python3 " + std::string(VX_TEST_DATA_DIR) + "/" + arguments +
                                    " >/dev/null 2>&1 & echo $!";
        if (FILE* started = popen(command.c_str(), "r"))
        {
            int pid = 0;
            // A number that cannot be read is not stored, so TearDown does not send a signal to
            // process 0, which would reach the test's own process group.
            if (std::fscanf(started, "%d", &pid) == 1 && pid > 0) senders.push_back(pid);
            pclose(started);
        }
    }

    StandInMachineEntry local;
    std::unique_ptr<DeviceController> controller;
    std::vector<int> senders;
};
}  // namespace

TEST_F(TrackerReadNodesOnLoopbackTest, NodesReadWhatPythonSendersSendToRealReceivers)
{
    auto* freed = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    auto* stype = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    auto* rttrp = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
    for (VXProperty<bool>* take : rttrp->DataTypes)
        if (take) take->SetSilently(true);
    // One receiver with its node and sender. The port is a function because it is known only once
    // the device is open, and the sender's command line is built from it after that.
    struct Row
    {
        const char* what;
        VReceiverTrackerDeviceNode* device;
        int32_t nodeType;
        std::function<int()> port;
        std::function<std::string(int)> sender;
        std::function<void(VLayerNode*)> choose;
        std::function<void(VLayerNode*)> check;
    };
    const Row rows[] = {
        {"FreeD camera 2", freed, kReadFreeDNodeType, [&] { return freed->BoundPort(); },
         [](int port) { return "tracking/camera_tracker_sender.py freed 127.0.0.1 " + std::to_string(port) + " 0 5 good"; },
         [](VLayerNode* n) { SetInt(n, 1, 2); },
         [](VLayerNode* n) {
             EXPECT_EQ(Vec3(n, 1), glm::vec3(2.0f, 2.0f, 3.0f));
             EXPECT_EQ(Float(n, 4), 1000.0f);
             EXPECT_EQ(Float(n, 3), 2000.0f);
         }},
        {"stYpe", stype, kReadStypeNodeType, [&] { return stype->BoundPort(); },
         [](int port) { return "tracking/camera_tracker_sender.py stype 127.0.0.1 " + std::to_string(port) + " 0 5 good"; },
         [](VLayerNode*) {},
         [](VLayerNode* n) {
             EXPECT_EQ(Vec3(n, 1), glm::vec3(0.25f, 1.75f, 3.25f));
             // The sender's values rise by 1.5 from 0.25, so the value at index 8 is 0.25 + 8 *
             // 1.5 = 12.25.
             EXPECT_EQ(Float(n, 3), 12.25f);  // focus, the ninth value
         }},
        {"BlackTrax Mic1", rttrp, kReadBlackTraxNodeType, [&] { return rttrp->BoundPort(); },
         [](int port) { return "rttrp/rttrp_sender.py 127.0.0.1 " + std::to_string(port) + " 100000 big 5"; },
         [](VLayerNode* n) { static_cast<VStringInput*>(n->inputs[1])->SetValue("Mic1"); },
         [](VLayerNode* n) {
             EXPECT_EQ(Vec3(n, 1).x, 1.0f);
             EXPECT_EQ(Vec3(n, 1).z, 3.0f);
             ASSERT_EQ(Array(n, 5).size(), 3u);
             EXPECT_EQ(Array(n, 5)[2].x, 12.0f);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        OpenOnLoopback(*row.device);
        ASSERT_TRUE(row.device->IsOpened());
        ASSERT_GT(row.port(), 0);
        logictest::ProbeNode* probe = nullptr;
        VLayerNode* node = Reader(row.nodeType, row.device, &probe);
        row.choose(node);
        // The sender starts once the receiver is bound and the node and probe are wired, since its
        // command line needs the port.
        Play(row.sender(row.port()));
        // Steps the device and then the node window until the node has fired, for at most 60
        // seconds. The short sleep leaves the sender time to start and its datagrams time to
        // arrive.
        ASSERT_TRUE(vxtest::StepUntil([&] { return probe->runs > 0; },
                                      [&] {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                          row.device->OnFrameStart();
                                          row.device->RefreshStatus();
                                          Frame();
                                      },
                                      std::chrono::seconds(60)));
        row.check(node);
    }
    for (VReceiverTrackerDeviceNode* d : {static_cast<VReceiverTrackerDeviceNode*>(freed),
                                          static_cast<VReceiverTrackerDeviceNode*>(stype),
                                          static_cast<VReceiverTrackerDeviceNode*>(rttrp)})
    {
        // Each receiver is switched off and stepped while the controller and the adapter list
        // still exist.
        d->Running.SetSilently(false);
        d->RefreshStatus();
        d->RefreshStatus();
    }
}

TEST_F(TrackerReadNodesOnLoopbackTest, ReadNcamGivesTheStreamsCameraWhateverItsCameraIdSays)
{
    vxncam::NcamTestLibrary library;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double t[3] = {1, 2, 3};
    // Every entry of the script is alike, so it does not matter which one the device has reached
    // when the node first fires.
    for (int i = 0; i < 400; ++i)
    {
        const vxncam::Packet track = vxncam::MakeCamTrackPacket(35, 2.5, 4, identity, t, 0x0A0B0C00u);
        const vxncam::Packet optics = vxncam::MakeOpticalParametersPacket(60, 34, 1.5, 0.1, 0.2);
        library.script.push_back(vxncam::Packets_t{{track.type, track}, {optics.type, optics}});
    }
    // The library is a local object. It is installed before the device opens and taken out at the
    // end, after the device has been stopped.
    vxncam::SetNcamLibrary(&library);
    auto* device = CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*device);
    ASSERT_TRUE(device->IsOpened()) << device->DataLogText();
    logictest::ProbeNode *pZero = nullptr, *pNine = nullptr;
    VLayerNode* zero = Reader(kReadNcamNodeType, device, &pZero);
    VLayerNode* nine = Reader(kReadNcamNodeType, device, &pNine);
    SetInt(nine, 1, 9);
    ASSERT_TRUE(vxtest::StepUntil([&] { return pZero->runs > 0; },
                                  [&] {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      device->RefreshStatus();
                                      Frame();
                                  },
                                  std::chrono::seconds(60)));
    // One node has Camera ID 9 and the other the default, yet both must fire equally often.
    EXPECT_EQ(pNine->runs, pZero->runs);
    // Output 0 is the message. Outputs 1 and 2 are vectors and the rest floats, so the branch
    // picks the helper that fits the pin's type.
    for (size_t i = 1; i < zero->outputs.size(); ++i)
    {
        if (i <= 2)
            EXPECT_EQ(Vec3(zero, i), Vec3(nine, i)) << zero->outputs[i]->name;
        else
            EXPECT_EQ(Float(zero, i), Float(nine, i)) << zero->outputs[i]->name;
    }
    // With the identity rotation the translation (1, 2, 3) comes out with each sign turned round.
    EXPECT_EQ(Vec3(zero, 1), glm::vec3(-1, -2, -3));
    EXPECT_EQ(Float(zero, 4), 35.0f);  // Zoom
    // The track packet was made with 35, 2.5 and 4. The first feeds Zoom and the second Focus, so
    // the pins swap the order of the packet.
    EXPECT_EQ(Float(zero, 3), 2.5f);   // Focus
    EXPECT_EQ(Float(zero, 5), 4.0f);   // Iris: the aperture
    EXPECT_EQ(Float(zero, 6), 60.0f);  // FoV horizontal
    EXPECT_EQ(Float(zero, 9), 0.1f);   // K1
    device->Running.SetSilently(false);
    device->RefreshStatus();
    device->RefreshStatus();
    vxncam::SetNcamLibrary(nullptr);
}

TEST_F(TrackerReadNodesTest, ReadBlackTraxRebindsItsPinsByNameAnIntegerBeaconPinPicksById)
{
    auto* device = CreateObjectWithNewId<Opened<RTTrPReceiverDeviceNode>>(glm::vec2(0.0f));
    int64_t now = 1'000'000'000;
    device->clock = [&now] { return now; };
    for (VXProperty<bool>* take : device->DataTypes)
        if (take) take->SetSilently(true);
    device->RefreshStatus();
    // Trackable A comes first with (1, 1, 1) and B second with (2, 2, 2) and one LED, so the
    // checks can tell which of them was picked.
    const RttrpPacket packet =
        RttrpPacket::Start(1, 2).Trackable("A", 1).Centroid(1, 1, 1).Trackable("B", 2).Centroid(2, 2, 2).Led(0, 2, 2, 3);
    ASSERT_TRUE(device->ParseDatagram(packet.bytes.data(), packet.bytes.size(), now));
    device->CollectPackets();
    device->SelectCurrentPacket(now + 1);
    device->SetOpened(true);

    // Pins as a record lists them; the pin lists are rebuilt from it and bound again by name.
    const auto record = [](bool withLedVelocity) {
        // Writes one pin as a JSON object. The name goes into "Description", and it is by this
        // name that the node binds the pin again.
        const auto pin = [](const char* id, int type, const char* name, bool output) {
            return std::string("{\"ID\": \"") + id + "\", \"Type\": " + std::to_string(type) + ", \"Description\": \"" +
                   name + "\", \"IsOutput\": " + (output ? "true" : "false") + "}";
        };
        std::string outputs = pin("o0", 9, "New message", true) + "," + pin("o1", 13, "Position", true) + "," +
                              pin("o2", 13, "Orientation", true) + "," + pin("o3", 13, "Acceleration", true) + "," +
                              pin("o4", 13, "Velocity", true) + "," + pin("o5", 14, "LED Position", true) + "," +
                              pin("o6", 14, "LED Acceleration", true);
        // Leaving out this one output gives a record that is valid JSON but lacks a pin the node
        // needs.
        if (withLedVelocity) outputs += "," + pin("o7", 14, "LED Velocity", true);
        return "{\"Inputs\": [" + pin("i0", 18, "Device", false) + "," + pin("i1", 2, "Beacon name", false) +
               "], \"Outputs\": [" + outputs + "]}";
    };
    // With all pins the node fires once. With "LED Velocity" gone it must report missing pins and
    // do nothing, even though its other pins could still be filled.
    struct Case
    {
        bool withLedVelocity;
        bool missing;
        int runs;
    } cases[] = {{true, false, 1}, {false, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.withLedVelocity ? "all pins" : "no LED Velocity");
        // Reader is not used here, because the device and the probe must be attached to the pins
        // that exist after the record has been read.
        auto* node = static_cast<VReadRTTrPNode*>(Make(kReadBlackTraxNodeType));
        // Set before ReadJson, so that the node takes its pins from the record instead of keeping
        // those its maker gave it.
        node->nodeFlags |= NodeFlag_DynamicPins;
        rapidjson::Document doc;
        doc.Parse(record(c.withLedVelocity).c_str());
        ASSERT_FALSE(doc.HasParseError());
        node->ReadJson(doc);
        // On a fresh node "Beacon name" is a String input. The record declares it with type 2, and
        // the rebuilt pin must be an Integer.
        ASSERT_EQ(node->inputs.at(1)->DataTypeId(), PinDataType_Integer);
        EXPECT_EQ(node->MissingPins(), c.missing);
        GiveDevice(node, device);
        SetInt(node, 1, 1);  // trackable B by its id
        logictest::ProbeNode* probe = Probe("rttrp");
        Wire(node->outputs.at(0), probe->InLife);
        Frame();
        EXPECT_EQ(probe->runs, c.runs);
        if (c.runs)
        {
            // Id 1 picks B. Picking A would show (1, 1, 1) and no LED at all.
            EXPECT_EQ(Vec3(node, 1), glm::vec3(2.0f));
            EXPECT_EQ(Array(node, 5).size(), 1u);
        }
    }
    device->SetOpened(false);
}
