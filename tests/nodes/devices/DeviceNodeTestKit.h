// What the device node tests share: the logic fixture's node window and frame step, the device
// node makers, and a source node that offers a device through a Device output as the Devices
// window's getter nodes do.
#pragma once

#include "nodes/logic/LogicTestKit.h"

#include "graph/pins/StageReferencePins.h"
#include "nodes/devices/DeviceControlNodesRegistration.h"
#include "nodes/devices/PsnNodes.h"
#include "nodes/devices/UEDataNodes.h"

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

class DeviceNodesTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        RegisterDeviceControlNodes();
        RegisterPsnNodeMakers();
        RegisterUEDataNodeMakers();
    }
    // Wires a source offering the device into the node's first input.
    void GiveDevice(VLayerNode* node, VDeviceNode* device)
    {
        auto* source = CreateObjectWithNewId<DeviceSourceNode>(glm::vec2(0.0f));
        window->AddNode(source);
        source->output->object = device;
        Wire(source->output, node->inputs.at(0));
    }
};
}  // namespace devicenodetest
