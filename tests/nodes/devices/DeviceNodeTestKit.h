// What the device node tests share: the logic fixture's node window and frame step, the device
// node makers, and the device source node of DeviceNodeParts.h wired into a node.
#pragma once

#include "DeviceNodeParts.h"
#include "nodes/logic/LogicTestKit.h"

#include "nodes/devices/DeviceControlNodesRegistration.h"
#include "nodes/devices/PsnNodes.h"
#include "nodes/devices/UEDataNodes.h"

namespace devicenodetest
{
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
