#include "devicenodes/DeviceIoNode.h"

#include "devices/VDeviceNode.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"

VDeviceInput* FirstDevicePin(const VLayerNode& node)
{
    return node.inputs.empty() ? nullptr : dynamic_cast<VDeviceInput*>(node.inputs[0]);
}

VDeviceNode* ResolveDevice(const VDeviceInput* pin) { return pin ? GetInputDevice(pin) : nullptr; }

VDeviceNode* DeviceOfTypes(VDeviceNode* device, std::initializer_list<int32_t> accepted)
{
    if (!device) return nullptr;
    for (int32_t type : accepted)
        if (device->DeviceType() == type) return device;
    return nullptr;
}

VDeviceNode* RefreshTypedDeviceStatus(VLayerNode& node, const VDeviceInput* pin, std::initializer_list<int32_t> accepted)
{
    node.ClearStatusBits(node.statusBits);
    VDeviceNode* device = ResolveDevice(pin);
    if (device && !DeviceOfTypes(device, accepted)) node.SetStatusBits(NodeStatus_IncompatibleDevice);
    return device;
}

bool DeviceNodeMayRun(const VLayerNode& node) { return node.statusBits == 0 && !node.Passthrough.Value(); }

void SetOnlyStatus(VLayerNode& node, uint32_t bits)
{
    if (node.statusBits != bits)
    {
        if (node.statusBits) node.ClearStatusBits(node.statusBits);
        if (bits) node.SetStatusBits(bits);
    }
}

ViewportActor* InputActor(const VNodeInput* input)
{
    const auto* pin = dynamic_cast<const VFullElementInput*>(input);
    if (!pin) return nullptr;
    if (pin->connections.empty()) return pin->reference.current;
    const auto* source = dynamic_cast<const VFullElementOutput*>(pin->connections.front());
    return source ? source->object : nullptr;
}
