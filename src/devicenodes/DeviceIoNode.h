// What every device I/O node shares: the Device pin is resolved afresh on each call (its first
// connection, else its own reference), a typed node checks the device's type in RefreshStatus,
// and a read or send node does nothing while any status bit is set or Passthrough is on.
#pragma once

#include <cstdint>
#include <initializer_list>

class VDeviceNode;
class VDeviceInput;
class VLayerNode;
class VNodeInput;
class ViewportActor;

// The node's first input as a Device pin; null when it has none or the first is another kind.
VDeviceInput* FirstDevicePin(const VLayerNode& node);

// The device the pin stands for; null when none is chosen or connected.
VDeviceNode* ResolveDevice(const VDeviceInput* pin);

// The typed status check: clears the node's status bits, then raises "Incompatible device"
// when the pin's device is of none of the accepted types. Returns the resolved device.
VDeviceNode* RefreshTypedDeviceStatus(VLayerNode& node, const VDeviceInput* pin, std::initializer_list<int32_t> accepted);

// The early test of read and send nodes: false while a status bit is set or Passthrough is on.
bool DeviceNodeMayRun(const VLayerNode& node);

// The device when it is of one of the accepted types, else null: a node never acts on a
// device of another class.
VDeviceNode* DeviceOfTypes(VDeviceNode* device, std::initializer_list<int32_t> accepted);

// The node's status bits become exactly bits; nothing is raised or cleared when they already are.
void SetOnlyStatus(VLayerNode& node, uint32_t bits);

// The stage object a Viewport object input delivers: its wire's, else its own choice.
ViewportActor* InputActor(const VNodeInput* input);
