#include "devicenodes/PsnNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/nodes/NodeFactories.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/DeviceIoNode.h"
#include "logic/NodePinEdits.h"
#include "texnodes/TextureBridgeNodes.h"

namespace
{
constexpr uint32_t kPsnNodeFlags = 0x1003;  // data type pending, bypassable, pins from the file

// The Device pin and the id or name pin that every typing of both nodes starts with.
bool BuildIdPins(VLayerNode& node, int32_t nodeType, int32_t idType, int32_t acceptedDevice, const char* idName,
                 const char* nameName)
{
    if ((idType != PinDataType_Integer && idType != PinDataType_String) || !CatalogueAllowsInputType(nodeType, idType))
        return false;
    ClearPinsForRetyping(node, true);
    if (auto* device = dynamic_cast<VDeviceInput*>(node.AddInput(PinDataType_Device, "Device")))
        device->acceptedDeviceTypes = {acceptedDevice};
    if (idType == PinDataType_Integer)
        node.AddInput(PinDataType_Integer, idName);
    else if (auto* name = dynamic_cast<VStringInput*>(node.AddInput(PinDataType_String, nameName)))
        name->SetValue(kPsnDefaultTrackerName);
    return true;
}

// After a stored node's pins were read: with its Device pin and its id or name pin it is typed,
// so a later wire of an Integer or a String no longer rebuilds it (which would drop every pin and
// wire it has), and its Device pin offers only the devices it can use. A stored placeholder
// stays untyped.
void SettleStoredTyping(VLayerNode& node, int32_t acceptedDevice)
{
    VDeviceInput* device = FirstDevicePin(node);
    if (!device || node.inputs.size() < 2 || !node.inputs[1]) return;
    const int32_t idType = node.inputs[1]->DataTypeId();
    if (idType != PinDataType_Integer && idType != PinDataType_String) return;
    device->acceptedDeviceTypes = {acceptedDevice};
    node.nodeFlags &= ~uint32_t(NodeFlag_AdaptivePins);
}

glm::vec3 Vec3Of(const VLayerNode& node, size_t index)
{
    const auto* in = index < node.inputs.size() ? dynamic_cast<const VVec3Input*>(node.inputs[index]) : nullptr;
    return in ? in->GetValue() : glm::vec3(0.0f);
}

void SetVec3(VLayerNode& node, size_t index, const glm::vec3& v)
{
    if (auto* out = index < node.outputs.size() ? dynamic_cast<VVec3Output*>(node.outputs[index]) : nullptr)
        out->value = v;
}
}  // namespace

// ---- Read PSN ---------------------------------------------------------------------------------

VReadPSNNode::VReadPSNNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kReadPsnNodeType, position)
{
    nodeFlags |= kPsnNodeFlags;
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VReadPSNNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!BuildIdPins(*this, kReadPsnNodeType, fromType, DeviceType_PsnReceiver, "Tracker index", "Tracker name"))
        return false;
    AddOutput(PinDataType_Lifeline, "New message");
    for (const char* name : {"Position", "Orientation", "Speed", "Acceleration", "Target"}) AddOutput(PinDataType_Vec3, name);
    nodeFlags &= ~uint32_t(1);
    return true;
}

void VReadPSNNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (outputs.size() >= 6) SettleStoredTyping(*this, DeviceType_PsnReceiver);
}

void VReadPSNNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {DeviceType_PsnReceiver}); }

void VReadPSNNode::Update(VLayerNode* loopSource)
{
    if (!DeviceNodeMayRun(*this) || inputs.size() < 2 || outputs.size() < 6) return;
    auto* receiver = static_cast<PSNReceiverDeviceNode*>(
        DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {DeviceType_PsnReceiver}));
    if (!receiver) return;
    const int32_t type = inputs[1]->DataTypeId();
    int32_t index = -1;
    std::string name;
    if (type == PinDataType_Integer) index = static_cast<VIntegerInput*>(inputs[1])->GetValue();
    else if (type == PinDataType_String) name = static_cast<VStringInput*>(inputs[1])->GetValue();
    else return;
    // Relayed frames count as received: a receiver enabled on another machine is open too.
    if (!receiver->IsOpened() || !receiver->FrontRecord()) return;
    if (type == PinDataType_Integer ? index < 0 : name.empty()) return;
    // Every Read PSN node of this receiver sees the same frame in this application frame;
    // the receiver drops it at the next frame start.
    receiver->MarkFrontRead();
    for (const PSNTrackerRecord& t : receiver->FrontRecord()->trackers)
    {
        if (type == PinDataType_Integer ? int32_t(t.id) != index : t.name != name) continue;
        SetVec3(*this, 1, t.position);
        SetVec3(*this, 2, t.orientation);
        SetVec3(*this, 3, t.speed);
        SetVec3(*this, 4, t.acceleration);
        SetVec3(*this, 5, t.targetPosition);
        if (auto* life = dynamic_cast<VLifeOutput*>(outputs[0])) life->Fire(loopSource);
        return;
    }
}

// ---- Send PSN ---------------------------------------------------------------------------------

VSendPSNNode::VSendPSNNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSendPsnNodeType, position)
{
    nodeFlags |= kPsnNodeFlags;
    CreateInLife();
    CreateOutLife();
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VSendPSNNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!BuildIdPins(*this, kSendPsnNodeType, fromType, DeviceType_PsnSender, "Id", "Name")) return false;
    for (const char* name : {"Position", "Orientation", "Speed", "Acceleration", "Target position"})
        AddInput(PinDataType_Vec3, name);
    nodeFlags &= ~uint32_t(1);
    return true;
}

void VSendPSNNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (inputs.size() >= 7) SettleStoredTyping(*this, DeviceType_PsnSender);
}

void VSendPSNNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {DeviceType_PsnSender}); }

void VSendPSNNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!DeviceNodeMayRun(*this) || inputs.size() < 7) return;
    auto* sender =
        static_cast<PSNSenderDeviceNode*>(DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {DeviceType_PsnSender}));
    if (!sender) return;
    PSNSenderTrackerRecord record;
    if (inputs[1]->DataTypeId() == PinDataType_Integer)
        record.name = std::to_string(static_cast<VIntegerInput*>(inputs[1])->GetValue());
    else if (inputs[1]->DataTypeId() == PinDataType_String)
        record.name = static_cast<VStringInput*>(inputs[1])->GetValue();
    record.position = Vec3Of(*this, 2);
    record.orientation = Vec3Of(*this, 3);
    record.speed = Vec3Of(*this, 4);
    record.acceleration = Vec3Of(*this, 5);
    record.targetPosition = Vec3Of(*this, 6);
    record.timestamp = RunCounter++;
    const MachineEntry* local = GetLocalMachine();
    const bool backup = local && local->NodeRole() == MachineRole_Backup;
    if (sender->IsOpened() && !backup) sender->AppendTracker(record);
}

VLayerNode* MakeReadPsnNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VReadPSNNode>(requestedId, position, startingPins);
}

VLayerNode* MakeSendPsnNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSendPSNNode>(requestedId, position, startingPins);
}

void RegisterPsnNodeMakers()
{
    RegisterLayerNodeMaker(kReadPsnNodeType, &MakeReadPsnNode);
    RegisterLayerNodeMaker(kSendPsnNodeType, &MakeSendPsnNode);
}

void UnregisterPsnNodeMakers()
{
    UnregisterLayerNodeMaker(kReadPsnNodeType, &MakeReadPsnNode);
    UnregisterLayerNodeMaker(kSendPsnNodeType, &MakeSendPsnNode);
}
