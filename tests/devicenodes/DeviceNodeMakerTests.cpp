// The makers of the PosiStageNet and Unreal Engine data nodes: what a new node of each type
// starts with, and that a saved one is made without its starting pins; and the device nodes'
// registration, which takes its makers out again at shut-down.
#include "DeviceNodeTestKit.h"

#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devicenodes/DeviceNodesRegistration.h"
#include "devicenodes/OscNodes.h"

#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/PinConversion.h"

using namespace devicenodetest;

namespace
{
struct Row
{
    int32_t type;
    bool lifelines;
    std::vector<std::pair<const char*, int32_t>> inputs;
    std::vector<std::pair<const char*, int32_t>> outputs;
    uint32_t flags;
    std::vector<int32_t> acceptedDevices;  // of input 0 when it is the Device pin
};

const Row kRows[] = {
    {31, false, {{"Input", 1}}, {}, 0x1001, {}},
    {32, true, {{"Input", 1}}, {}, 0x1001, {}},
    {36, false, {{"Input", 1}}, {}, 0x1003, {}},
    {107, true, {{"Input", 1}}, {}, 0x1003, {}},
    {120, false, {{"Device", 18}, {"Key", 4}}, {{"New message", 9}, {"Value", 1}}, 0x1002, {10030}},
    {121, true, {{"Device", 18}, {"Key", 4}, {"Value", 2}}, {}, 0x1002, {10029}},
};

class DeviceNodeMakersTest : public DeviceNodesTest
{
};
}  // namespace

TEST_F(DeviceNodeMakersTest, NewNodesStartWithTheirRowsPinsAndFlags)
{
    for (const Row& row : kRows)
    {
        VLayerNode* node = Make(row.type);
        ASSERT_NE(node, nullptr) << row.type;
        EXPECT_EQ(node->HasInLife(), row.lifelines) << row.type;
        EXPECT_EQ(node->HasOutLife(), row.lifelines) << row.type;
        EXPECT_EQ(node->nodeFlags & 0x100Fu, row.flags) << row.type;
        ASSERT_EQ(node->inputs.size(), row.inputs.size()) << row.type;
        for (size_t i = 0; i < row.inputs.size(); ++i)
        {
            EXPECT_EQ(node->inputs[i]->name, row.inputs[i].first) << row.type;
            EXPECT_EQ(node->inputs[i]->DataTypeId(), row.inputs[i].second) << row.type;
        }
        ASSERT_EQ(node->outputs.size(), row.outputs.size()) << row.type;
        for (size_t i = 0; i < row.outputs.size(); ++i)
        {
            EXPECT_EQ(node->outputs[i]->name, row.outputs[i].first) << row.type;
            EXPECT_EQ(node->outputs[i]->DataTypeId(), row.outputs[i].second) << row.type;
        }
        if (!row.acceptedDevices.empty())
        {
            EXPECT_EQ(static_cast<VDeviceInput*>(node->inputs[0])->acceptedDeviceTypes, row.acceptedDevices);
        }
        EXPECT_TRUE(NodeTypeRecreatesWithoutStartingPins(row.type)) << row.type;
    }
    EXPECT_EQ(static_cast<VSendPSNNode*>(Make(kSendPsnNodeType))->RunCounter, 0u);
}


namespace
{
class DeviceNodesRegistrationTest : public logictest::LogicNodesTest
{
};
}  // namespace

// The device nodes' registration, as the start-up runs it, and its shut-down: what it put into
// the node factory is taken out again, so that a second start-up in the process begins from
// the table the first one found, and makes every device family's nodes again.
TEST_F(DeviceNodesRegistrationTest, ShutDownTakesOutEveryMakerTheStartUpPutInAndASecondStartUpMakesTheNodes)
{
    std::vector<LayerNodeMaker> before;
    for (int type = 0; type < kLayerNodeTypeCount; ++type) before.push_back(FindLayerNodeMaker(type));
    const int32_t kFamilies[] = {kSendOscNodeType,    kReadOscNodeType,    kReadPsnNodeType,
                                 kSendPsnNodeType,    kReadUEDataNodeType, kSendUEDataNodeType};
    for (int startUp = 1; startUp <= 2; ++startUp)
    {
        SCOPED_TRACE(startUp);
        {
            Registrar program;
            program.Register(Subsystem_MediaNodes, RegisterDeviceNodes, UnregisterDeviceNodes);
            for (int32_t type : kFamilies)
            {
                VLayerNode* node = Make(type);
                ASSERT_NE(node, nullptr) << type;
                EXPECT_EQ(node->TypeId(), type);
            }
        }
        for (int type = 0; type < kLayerNodeTypeCount; ++type)
            EXPECT_EQ(FindLayerNodeMaker(type), before[static_cast<std::size_t>(type)]) << "type " << type;
    }
}
