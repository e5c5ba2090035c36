// What the device node tests share: the logic fixture's node window and frame step, the device
// node makers, and the device source node of DeviceNodeParts.h wired into a node.
#pragma once

#include "DeviceNodeParts.h"
#include "logic/LogicTestKit.h"

#include "devicenodes/DeviceControlNodesRegistration.h"
#include "devicenodes/PsnNodes.h"
#include "devicenodes/UEDataNodes.h"
#include "graph/nodes/NodeTypeRecord.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <vector>

namespace devicenodetest
{
// The node's catalogue name (in any case) and its input and output pins by name, in order.
inline void ExpectNamedPins(VLayerNode* node, const char* catalogueName, const std::vector<const char*>& inputs,
                            const std::vector<const char*>& outputs)
{
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->catalogueEntry, nullptr);
    EXPECT_TRUE(strcasecmp(node->catalogueEntry->name.c_str(), catalogueName) == 0) << node->catalogueEntry->name;
    ASSERT_EQ(node->inputs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(node->inputs[i]->name, inputs[i]);
    ASSERT_EQ(node->outputs.size(), outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(node->outputs[i]->name, outputs[i]);
}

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
