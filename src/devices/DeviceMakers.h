// Making device nodes by device type id. Each device family registers one maker per type id
// in a registration function of its own; the factories pick the maker and the object id.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

class VDeviceNode;

// Builds the device of its type with the requested object id (through CreateObject, which
// takes the pending id when the requested one is in use) at a position of the Devices window.
using DeviceNodeMaker = VDeviceNode* (*)(uint32_t requestedId, const glm::vec2& position);

// Registers the maker of a device type id; a later registration replaces an earlier one.
// False (nothing registered) for an id outside 10000-10039 and for the machine entry's 10021.
bool RegisterDeviceMaker(int32_t typeId, DeviceNodeMaker maker);
DeviceNodeMaker FindDeviceMaker(int32_t typeId);
void ClearDeviceMakers();

// A new device of the type with a fresh object id (the pending id while objects are loaded or
// pasted); null for ids without a maker.
VDeviceNode* CreateDeviceNodeOfType(int32_t typeId, const glm::vec2& position);
// The maker with the given object id as requested id; the caller then reads the device's JSON.
VDeviceNode* CreateDeviceNodeWithId(uint32_t objectId, int32_t typeId, const glm::vec2& position);

// The usual maker: the class's constructor takes (object id, position).
template <class T>
VDeviceNode* MakeDevice(uint32_t requestedId, const glm::vec2& position);
