// The small parts the device node tests build their worlds from: a source node that offers a
// device through a Device output as the Devices window's getter nodes do, and this machine as
// a cluster entry of a given role.
#pragma once

#include "core/util/MachineEntry.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"

#include <string>

namespace devicenodetest
{
class DeviceSourceNode : public VLayerNode
{
public:
    DeviceSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = dynamic_cast<VDeviceOutput*>(AddOutput(PinDataType_Device, "Device"));
    }
    VDeviceOutput* output;
};

// This machine; alone and Primary by default, so the devices open here.
struct TestMachine : MachineEntry
{
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return group; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return addr; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    int32_t role = MachineRole_Primary;
    std::string name = "studio", group = "studio", addr = "127.0.0.1";
};
}  // namespace devicenodetest
