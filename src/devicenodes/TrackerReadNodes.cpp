#include "devicenodes/TrackerReadNodes.h"

#include "core/object/MasterObjectList.h"
#include "devices/DeviceTypes.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/DeviceIoNode.h"

#include <glm/gtc/quaternion.hpp>

namespace
{
constexpr int kInputsChanged = 998;
constexpr int kOutputsChanged = 999;

// What the Read tracker node offers on its Device pin: every tracker receiver.
const std::vector<int32_t> kTrackerDeviceTypes = {
    DeviceType_PsnReceiver,        DeviceType_RttrpReceiver,         DeviceType_StypeReceiver,
    DeviceType_FreeDReceiver,      DeviceType_MoSysReceiver,         DeviceType_OptiTrackReceiver,
    DeviceType_ViveTracker,        DeviceType_NcamReceiver,          DeviceType_StagePrecisionReceiver,
    DeviceType_AntilatencyReceiver,
};

template <class Pin>
Pin* PinAt(const std::vector<VNodeOutput*>& pins, size_t index)
{
    return index < pins.size() ? dynamic_cast<Pin*>(pins[index]) : nullptr;
}

void SetVec3Array(VNodeOutput* pin, std::vector<glm::vec3>&& values)
{
    if (auto* out = dynamic_cast<VXVec3ArrayOutput*>(pin)) out->value = std::move(values);
}
}  // namespace

// ---- shared -----------------------------------------------------------------------------------

VTrackerReadNode::VTrackerReadNode(uint32_t id, int32_t type, const glm::vec2& position, int32_t accepted,
                                   bool passthrough)
    : VLayerNode(id, type, position), acceptedDevice(accepted)
{
    if (passthrough) nodeFlags |= NodeFlag_BypassIcon;
    if (auto* device = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Device")))
    {
        if (accepted != 0)
            device->acceptedDeviceTypes = {accepted};
        else
            device->acceptedDeviceTypes = kTrackerDeviceTypes;
    }
}

void VTrackerReadNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {acceptedDevice}); }

VDeviceNode* VTrackerReadNode::AcceptedDevice() const
{
    return DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {acceptedDevice});
}

int32_t VTrackerReadNode::IntegerInput(size_t index) const
{
    const auto* in = index < inputs.size() ? dynamic_cast<const VIntegerInput*>(inputs[index]) : nullptr;
    return in ? in->GetValue() : 0;
}

void VTrackerReadNode::SetVec3(size_t index, const glm::vec3& v)
{
    if (auto* out = PinAt<VVec3Output>(outputs, index)) out->value = v;
}

void VTrackerReadNode::SetVec2(size_t index, const glm::vec2& v)
{
    if (auto* out = PinAt<VVec2Output>(outputs, index)) out->value = v;
}

void VTrackerReadNode::SetFloat(size_t index, float v)
{
    if (auto* out = PinAt<VXFloatOutput>(outputs, index)) out->value = v;
}

void VTrackerReadNode::SetFloats(size_t first, std::initializer_list<float> values)
{
    for (float v : values) SetFloat(first++, v);
}

void VTrackerReadNode::SetInteger(size_t index, int32_t v)
{
    if (auto* out = PinAt<VIntegerOutput>(outputs, index)) out->value = v;
}

void VTrackerReadNode::SetBoolean(size_t index, bool v)
{
    if (auto* out = PinAt<VBooleanOutput>(outputs, index)) out->value = v;
}

void VTrackerReadNode::FireNewMessage(VLayerNode* loopSource)
{
    if (auto* life = PinAt<VLifeOutput>(outputs, 0)) life->Fire(loopSource);
}

void VTrackerReadNode::AddPosePins(const char* idInput)
{
    AddInput(PinDataType_Integer, idInput);
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec3, {"Position", "Orientation"});
}

void VTrackerReadNode::AddOutputs(int32_t type, std::initializer_list<const char*> names)
{
    for (const char* name : names) AddOutput(type, name);
}

// ---- Read FreeD -------------------------------------------------------------------------------

VReadFreeDNode::VReadFreeDNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadFreeDNodeType, position, DeviceType_FreeDReceiver, true)
{
    AddPosePins("Camera ID");
    AddOutputs(PinDataType_Float, {"Focus", "Zoom"});
}

void VReadFreeDNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<FreeDReceiverDeviceNode>();
    if (!device) return;
    const int32_t camera = IntegerInput(1);
    // Relayed records alone (the device runs on another machine) are not read here.
    if (!device->IsOpened() || !device->ReceivesHere() || camera < 0 || !device->OldestFrame()) return;
    const FreeDPacket* p = device->FindCamera(camera);
    if (!p) return;
    // The device keeps the height in Y already.
    SetVec3(1, {p->x, p->y, p->z});
    SetVec3(2, {p->pan, p->tilt, p->roll});
    SetFloat(3, p->focus);
    SetFloat(4, p->zoom);
    FireNewMessage(loopSource);
}

// ---- Read MoSys -------------------------------------------------------------------------------

VReadMoSysNode::VReadMoSysNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadMoSysNodeType, position, DeviceType_MoSysReceiver, true)
{
    AddPosePins("Camera ID");
    AddOutputs(PinDataType_Integer, {"Focus", "Zoom"});
    AddOutputs(PinDataType_Float, {"K1", "K2"});
}

void VReadMoSysNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<MoSysReceiverDeviceNode>();
    if (!device) return;
    const int32_t camera = IntegerInput(1);
    if (!device->IsOpened() || camera < 0 || !device->OldestFrame()) return;
    // The frame was read in this application frame: the device drops it at the next start.
    device->MarkOldestRead();
    const MoSysFrameRecord* r = device->FindCamera(camera);
    if (!r) return;
    SetVec3(1, {r->x, r->y, r->z});
    SetVec3(2, {r->pan, r->tilt, r->roll});
    SetInteger(3, r->focus);
    SetInteger(4, r->zoom);
    SetFloat(5, r->k1);
    SetFloat(6, r->k2);
    FireNewMessage(loopSource);
}

// ---- Read Stype -------------------------------------------------------------------------------

VReadStypeNode::VReadStypeNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadStypeNodeType, position, DeviceType_StypeReceiver, true)
{
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec3, {"Position", "Orientation"});
    AddOutputs(PinDataType_Float, {"Focus", "Zoom", "Aspect ratio", "Horizontal FoV", "K1", "K2", "Center X",
                                   "Center Y", "Projection area width"});
}

void VReadStypeNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<StypeReceiverDeviceNode>();
    if (!device || !device->IsOpened()) return;
    const StypeFrame* f = device->FrontFrame();
    if (!f) return;
    device->MarkFrontRead();
    using namespace vxstype;
    const auto& v = f->values;
    SetVec3(1, {v[StypeValue_X], v[StypeValue_Y], v[StypeValue_Z]});
    SetVec3(2, {v[StypeValue_Pan], v[StypeValue_Tilt], v[StypeValue_Roll]});
    SetFloats(3, {v[StypeValue_Focus], v[StypeValue_Zoom], v[StypeValue_AspectRatio], v[StypeValue_HorizontalFov],
                  v[StypeValue_K1], v[StypeValue_K2], v[StypeValue_CenterX], v[StypeValue_CenterY],
                  v[StypeValue_ProjectionAreaWidth]});
    FireNewMessage(loopSource);
}

// ---- Read Ncam --------------------------------------------------------------------------------

VReadNcamNode::VReadNcamNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadNcamNodeType, position, DeviceType_NcamReceiver, true)
{
    AddPosePins("Camera ID");
    AddOutputs(PinDataType_Float,
               {"Focus", "Zoom", "Iris", "FoV horizontal", "FoV vertical", "Image aspect ratio", "K1", "K2"});
}

void VReadNcamNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<NcamReceiverDeviceNode>();
    if (!device) return;
    // The camera id is read (a wired source runs) but an Ncam stream carries one camera.
    (void)IntegerInput(1);
    if (!device->IsOpened()) return;
    const NcamFrameRecord* r = device->FrontRecord();
    if (!r) return;
    const auto& v = r->values;
    SetVec3(1, {v[2], v[3], v[4]});
    SetVec3(2, {v[5], v[6], v[7]});
    SetFloats(3, {v[9], v[8], v[10], v[11], v[12], v[13], v[14], v[15]});
    FireNewMessage(loopSource);
}

// ---- Read OptiTrack ---------------------------------------------------------------------------

VReadOptiTrackNode::VReadOptiTrackNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadOptiTrackNodeType, position, DeviceType_OptiTrackReceiver, true)
{
    if (auto* body = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Rigid body index")))
    {
        body->value.SetSilently(1);
        body->defaultValue.SetSilently(1);
    }
    AddInput(PinDataType_Integer, "Marker ID");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec3, {"Rigid body position", "Rigid body orientation", "Marker position"});
}

void VReadOptiTrackNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<OptiTrackReceiverDeviceNode>();
    if (!device) return;
    const int32_t bodyId = IntegerInput(1);
    const int32_t markerId = IntegerInput(2);
    if (!device->IsOpened()) return;
    const OptiTrackFrameRecord* r = device->FrontRecord();
    if (!r) return;
    bool found = false;
    for (const vxnatnet::RigidBody& b : r->rigidBodies)
    {
        if (b.id != bodyId) continue;
        SetVec3(1, {b.x, b.y, b.z});
        SetVec3(2, glm::degrees(glm::eulerAngles(glm::quat(b.qw, b.qx, b.qy, b.qz))));
        found = true;
        break;
    }
    for (const vxnatnet::LabeledMarker& m : r->labeledMarkers)
    {
        if (m.id != markerId) continue;
        SetVec3(3, {m.x, m.y, m.z});
        found = true;
        break;
    }
    if (found) FireNewMessage(loopSource);
}

// ---- Read SPNet camera and object -------------------------------------------------------------

VReadSPNetCameraNode::VReadSPNetCameraNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadSPNetCameraNodeType, position, DeviceType_StagePrecisionReceiver, true)
{
    AddPosePins("Index");
    AddOutputs(PinDataType_Float, {"Focus", "Zoom", "K1", "K2", "P1", "P2", "FovX", "CenterX", "CenterY",
                                   "ProjectionAreaX", "Aspect ratio", "Overscan", "Focus distance", "Aperture",
                                   "Iris"});
}

void VReadSPNetCameraNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<StagePrecisionReceiverDeviceNode>();
    if (!device) return;
    const int32_t index = IntegerInput(1);
    if (!device->IsOpened() || index < 0) return;
    const SPNetFrame* f = device->FrontFrame();
    if (!f) return;
    for (const SPNetCameraEntry& c : f->cameras)
    {
        if (int32_t(c.id) != index) continue;
        SetVec3(1, c.position);
        SetVec3(2, c.rotation);
        // The lens fields, as the device keeps them, to the outputs of their names.
        const auto& l = c.lens;
        SetFloats(3, {l[2],     // Focus
                      l[3],     // Zoom
                      l[4],     // K1
                      l[5],     // K2
                      l[6],     // P1
                      l[7],     // P2
                      l[0],     // FovX
                      l[8],     // CenterX
                      l[9],     // CenterY
                      l[10],    // ProjectionAreaX
                      l[1],     // Aspect ratio
                      l[11],    // Overscan
                      l[12],    // Focus distance
                      l[13],    // Aperture
                      l[14]});  // Iris
        FireNewMessage(loopSource);
        return;
    }
}

VReadSPNetObjectNode::VReadSPNetObjectNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadSPNetObjectNodeType, position, DeviceType_StagePrecisionReceiver, true)
{
    AddPosePins("Index");
}

void VReadSPNetObjectNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<StagePrecisionReceiverDeviceNode>();
    if (!device) return;
    const int32_t index = IntegerInput(1);
    if (!device->IsOpened() || index < 0) return;
    const SPNetFrame* f = device->FrontFrame();
    if (!f) return;
    for (const SPNetObjectEntry& o : f->objects)
    {
        // Tracked points and movable objects; rigid bodies are not objects of this node.
        if ((o.kind != 1 && o.kind != 2) || int32_t(o.id) != index) continue;
        SetVec3(1, o.position);
        SetVec3(2, o.rotation);
        FireNewMessage(loopSource);
        return;
    }
}

// ---- Read Antilatency -------------------------------------------------------------------------

VReadAntilatencyNode::VReadAntilatencyNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadAntilatencyNodeType, position, DeviceType_AntilatencyReceiver, true)
{
    AddInput(PinDataType_String, "Tag name");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec3, {"Position", "Orientation", "Velocity", "Angular velocity"});
}

void VReadAntilatencyNode::Update(VLayerNode* loopSource)
{
    auto* device = RunnableDevice<AntilatencyReceiverDeviceNode>();
    if (!device) return;
    const auto* tag = inputs.size() > 1 ? dynamic_cast<const VStringInput*>(inputs[1]) : nullptr;
    if (!tag) return;
    // Whatever frame the device holds, relayed ones too: no open state is asked for.
    const AntilatencyTrackerRecord* r = device->FindRecord(tag->GetValue());
    if (!r) return;
    SetVec3(1, r->position);
    SetVec3(2, r->euler);
    SetVec3(3, r->velocity);
    SetVec3(4, r->angularVelocity);
    FireNewMessage(loopSource);
}

// ---- Read tracker -----------------------------------------------------------------------------

VReadTrackerNode::VReadTrackerNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadTrackerNodeType, position, 0, true)
{
    AddPosePins("Beacon index");
}

void VReadTrackerNode::RefreshStatus()
{
    ClearStatusBits(statusBits);
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (device && !dynamic_cast<VReceiverTrackerDeviceNode*>(device)) SetStatusBits(NodeStatus_IncompatibleDevice);
}

void VReadTrackerNode::Update(VLayerNode* loopSource)
{
    if (!DeviceNodeMayRun(*this)) return;
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (!device) return;
    auto* tracker = dynamic_cast<VReceiverTrackerDeviceNode*>(device);
    if (!tracker)
    {
        SetStatusBits(NodeStatus_IncompatibleDevice);
        return;
    }
    const int32_t id = IntegerInput(1);
    // (A closed receiver answers nothing: the tracker getters hold that rule for every reader.)
    if (id < 0) return;
    glm::vec3 v(0.0f);
    if (tracker->GetTrackerPosition(id, v))
    {
        SetVec3(1, v);
        FireNewMessage(loopSource);
    }
    if (tracker->GetTrackerOrientation(id, v))
    {
        SetVec3(2, v);
        FireNewMessage(loopSource);
    }
}

// ---- Read TUIO --------------------------------------------------------------------------------

VReadTUIONode::VReadTUIONode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadTuioNodeType, position, DeviceType_TuioReceiver, false)
{
    AddInput(PinDataType_Integer, "Message index");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec2, {"Position", "Velocity"});
    AddOutput(PinDataType_Float, "Acceleration");
}

void VReadTUIONode::Update(VLayerNode* loopSource)
{
    if (statusBits != 0) return;  // no Passthrough of its own
    auto* device = static_cast<TUIOReceiverDeviceNode*>(AcceptedDevice());
    if (!device) return;
    const int32_t index = IntegerInput(1);
    TuioCursorRecord cursor;
    if (index < 0 || !device->CursorAt(index, cursor)) return;
    SetVec2(1, {cursor.x, cursor.y});
    SetVec2(2, {cursor.velocityX, cursor.velocityY});
    SetFloat(3, cursor.acceleration);
    FireNewMessage(loopSource);
}

// ---- Read vive --------------------------------------------------------------------------------

VReadViveNode::VReadViveNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadViveNodeType, position, DeviceType_ViveTracker, true)
{
    AddInput(PinDataType_Integer, "Beacon index");
    AddOutputs(PinDataType_Vec3, {"Position", "Orientation"});
    AddOutput(PinDataType_Boolean, "Pressed");
}

void VReadViveNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* device = RunnableDevice<ViveTrackerDeviceNode>();
    if (!device) return;
    // The pin's own value: a wire into Beacon index is not followed (kept as files expect).
    const auto* pin = inputs.size() > 1 ? dynamic_cast<const VIntegerInput*>(inputs[1]) : nullptr;
    if (!pin) return;
    const int32_t index = pin->value.Value();
    const std::vector<ViveTrackedDevice>* list = device->OldestDevices();
    if (!list) return;
    const std::vector<ViveTrackedDevice> devices = *list;
    if (index < 0 || size_t(index) >= devices.size()) return;
    const ViveTrackedDevice& d = devices[size_t(index)];
    SetVec3(0, d.position);
    SetVec3(1, d.rotation);
    SetBoolean(2, d.pressed);
}

// ---- Read BlackTrax ---------------------------------------------------------------------------

VReadRTTrPNode::VReadRTTrPNode(uint32_t id, const glm::vec2& position)
    : VTrackerReadNode(id, kReadBlackTraxNodeType, position, DeviceType_RttrpReceiver, true)
{
    AddInput(PinDataType_String, "Beacon name");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutputs(PinDataType_Vec3, {"Position", "Orientation", "Acceleration", "Velocity"});
    AddOutputs(PinDataType_Vec3Array, {"LED Position", "LED Acceleration", "LED Velocity"});
}

void VReadRTTrPNode::OnPropertyChanged(int propertyId)
{
    VTrackerReadNode::OnPropertyChanged(propertyId);
    const auto input = [this](const char* name) -> VNodeInput* {
        const size_t at = FindInput(name);
        return at < inputs.size() ? inputs[at] : nullptr;
    };
    const auto output = [this](const char* name) -> VNodeOutput* {
        const size_t at = FindOutput(name);
        return at < outputs.size() ? outputs[at] : nullptr;
    };
    if (propertyId == kInputsChanged)
    {
        devicePin = dynamic_cast<VDeviceInput*>(input("Device"));
        beaconPin = input("Beacon name");
    }
    else if (propertyId == kOutputsChanged)
    {
        newMessage = output("New message");
        position = output("Position");
        orientation = output("Orientation");
        acceleration = output("Acceleration");
        velocity = output("Velocity");
        ledPosition = output("LED Position");
        ledAcceleration = output("LED Acceleration");
        ledVelocity = output("LED Velocity");
    }
    else
        return;
    missingPins = !devicePin || !beaconPin || !newMessage || !position || !orientation || !acceleration ||
                  !velocity || !ledPosition || !ledAcceleration || !ledVelocity;
}

void VReadRTTrPNode::Update(VLayerNode* loopSource)
{
    if (missingPins || !DeviceNodeMayRun(*this)) return;
    auto* device = static_cast<RTTrPReceiverDeviceNode*>(
        DeviceOfTypes(ResolveDevice(devicePin), {DeviceType_RttrpReceiver}));
    if (!device || !device->IsOpened()) return;
    const RTTrPPacketRecord* packet = device->CurrentPacket();
    if (!packet) return;
    const RTTrPTrackableRecord* t = nullptr;
    if (beaconPin->DataTypeId() == PinDataType_String)
        t = device->FindTrackable(static_cast<VStringInput*>(beaconPin)->GetValue());
    else if (beaconPin->DataTypeId() == PinDataType_Integer)
    {
        const int32_t id = static_cast<VIntegerInput*>(beaconPin)->GetValue();
        if (id < 0) return;
        for (const RTTrPTrackableRecord& r : packet->trackables)
            if (int64_t(r.index) == id)
            {
                t = &r;
                break;
            }
    }
    if (!t) return;
    const auto set = [](VNodeOutput* pin, const glm::vec3& v) {
        if (auto* out = dynamic_cast<VVec3Output*>(pin)) out->value = v;
    };
    if (t->flags[RTTrPFlag_Position]) set(position, t->position);
    if (t->HasRotation()) set(orientation, t->rotation);
    if (t->flags[RTTrPFlag_Acceleration]) set(acceleration, t->acceleration);
    if (t->flags[RTTrPFlag_Velocity]) set(velocity, t->velocity);
    std::vector<glm::vec3> positions, accelerations, velocities;
    if (t->HasLeds())
        for (const RTTrPLedRecord& led : t->leds)
        {
            positions.push_back(led.position);
            accelerations.push_back(led.acceleration);
            velocities.push_back(led.velocity);
        }
    SetVec3Array(ledPosition, std::move(positions));
    SetVec3Array(ledAcceleration, std::move(accelerations));
    SetVec3Array(ledVelocity, std::move(velocities));
    if (auto* life = dynamic_cast<VLifeOutput*>(newMessage)) life->Fire(loopSource);
}

// ---- makers -----------------------------------------------------------------------------------

namespace
{
template <class Node>
VLayerNode* MakeTrackerReadNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<Node>(requestedId, position);
}

// The BlackTrax node binds its pins by name once they are all there.
VLayerNode* MakeReadRTTrPNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    VLayerNode* node = CreateObject<VReadRTTrPNode>(requestedId, position);
    if (node)
    {
        node->OnPropertyChanged(kInputsChanged);
        node->OnPropertyChanged(kOutputsChanged);
    }
    return node;
}

constexpr std::pair<int32_t, LayerNodeMaker> kTrackerReadNodeMakers[] = {
    {kReadTuioNodeType, &MakeTrackerReadNode<VReadTUIONode>},
    {kReadMoSysNodeType, &MakeTrackerReadNode<VReadMoSysNode>},
    {kReadStypeNodeType, &MakeTrackerReadNode<VReadStypeNode>},
    {kReadFreeDNodeType, &MakeTrackerReadNode<VReadFreeDNode>},
    {kReadOptiTrackNodeType, &MakeTrackerReadNode<VReadOptiTrackNode>},
    {kReadBlackTraxNodeType, &MakeReadRTTrPNode},
    {kReadNcamNodeType, &MakeTrackerReadNode<VReadNcamNode>},
    {kReadSPNetCameraNodeType, &MakeTrackerReadNode<VReadSPNetCameraNode>},
    {kReadTrackerNodeType, &MakeTrackerReadNode<VReadTrackerNode>},
    {kReadViveNodeType, &MakeTrackerReadNode<VReadViveNode>},
    {kReadSPNetObjectNodeType, &MakeTrackerReadNode<VReadSPNetObjectNode>},
    {kReadAntilatencyNodeType, &MakeTrackerReadNode<VReadAntilatencyNode>},
};
}  // namespace

void RegisterTrackerReadNodeMakers()
{
    for (const auto& [type, maker] : kTrackerReadNodeMakers) RegisterLayerNodeMaker(type, maker);
}

void UnregisterTrackerReadNodeMakers()
{
    for (const auto& [type, maker] : kTrackerReadNodeMakers) UnregisterLayerNodeMaker(type, maker);
}
