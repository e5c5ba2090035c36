#include "devicenodes/NetworkMessageNodes.h"

#include "core/object/MasterObjectList.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "devicenodes/DeviceIoNode.h"

namespace
{
constexpr const char* kDefaultMessage = "Hello world!";

int32_t AcceptedTypeOf(int32_t nodeType)
{
    switch (nodeType)
    {
    case kSendUdpNodeType: return DeviceType_UdpSender;
    case kReadUdpNodeType: return DeviceType_UdpReceiver;
    case kSendTcpNodeType: return DeviceType_TcpSender;
    default: return DeviceType_TcpReceiver;
    }
}

template <class T>
VLayerNode* MakeNetworkNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<T>(requestedId, position);
}

constexpr std::pair<int, LayerNodeMaker> kNetworkMessageNodesMakers[] = {
    {kSendUdpNodeType, &MakeNetworkNode<VSendUDPNode>},
    {kReadUdpNodeType, &MakeNetworkNode<VReadUDPNode>},
    {kSendTcpNodeType, &MakeNetworkNode<VSendTCPNode>},
    {kReadTcpNodeType, &MakeNetworkNode<VReadTCPNode>},
};
}  // namespace

// ---- read nodes ---------------------------------------------------------------------------

VReadNetworkMessageNode::VReadNetworkMessageNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position)
{
    AddInput(PinDataType_Device, "Device");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutput(PinDataType_String, "Message");
    devicePin = dynamic_cast<VDeviceInput*>(inputs[0]);
    newMessagePin = outputs[0];
    messagePin = dynamic_cast<VStringOutput*>(outputs[1]);
    nodeFlags = NodeFlag_BypassIcon;
}

int32_t VReadNetworkMessageNode::AcceptedDeviceType() const { return AcceptedTypeOf(TypeId()); }

void VReadNetworkMessageNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {AcceptedDeviceType()}); }

void VReadNetworkMessageNode::Update(VLayerNode* loopSource)
{
    if (!DeviceNodeMayRun(*this)) return;
    VDeviceNode* device = DeviceOfTypes(ResolveDevice(devicePin), {AcceptedDeviceType()});
    if (!device) return;
    const std::string text = device->PopMessage();
    if (text.empty()) return;
    if (messagePin) messagePin->SetValue(text);
    if (newMessagePin) newMessagePin->Fire(loopSource ? loopSource : this);
}

// ---- send nodes ---------------------------------------------------------------------------

VSendNetworkMessageNode::VSendNetworkMessageNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Device, "Device");
    AddInput(PinDataType_String, "Message");
    devicePin = dynamic_cast<VDeviceInput*>(inputs[0]);
    messagePin = dynamic_cast<VStringInput*>(inputs[1]);
    if (messagePin) messagePin->SetValue(kDefaultMessage);
    nodeFlags = NodeFlag_BypassIcon;
}

int32_t VSendNetworkMessageNode::AcceptedDeviceType() const { return AcceptedTypeOf(TypeId()); }

void VSendNetworkMessageNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {AcceptedDeviceType()}); }

void VSendNetworkMessageNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!DeviceNodeMayRun(*this)) return;
    VDeviceNode* device = DeviceOfTypes(ResolveDevice(devicePin), {AcceptedDeviceType()});
    if (!device || !messagePin) return;
    // The sender drops an empty text itself, and everything while it cannot send.
    device->Send(messagePin->GetValue());
}

void RegisterNetworkMessageNodeMakers()
{
    for (const auto& [typeId, maker] : kNetworkMessageNodesMakers) RegisterLayerNodeMaker(typeId, maker);
}

void UnregisterNetworkMessageNodeMakers()
{
    for (const auto& [typeId, maker] : kNetworkMessageNodesMakers) UnregisterLayerNodeMaker(typeId, maker);
}
