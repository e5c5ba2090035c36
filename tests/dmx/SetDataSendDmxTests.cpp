// The Set data node's "Send Dmx" kind on the real DMX controller: its input starts as the
// engine's switch is when the node is made, and each firing sets the switch to the input.
#include "dmx/DmxController.h"
#include "dmx/DmxOutWindow.h"
#include "logic/LogicTestKit.h"
#include "logicdata/ObjectDataDmxLinks.h"
#include "logicdata/VSetObjectDataNode.h"

#include "graph/pins/ValuePins.h"

using namespace vxdmx;

namespace
{
class SetDataSendDmxTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        dmx = std::make_unique<DMXController>();
        SetDmxController(dmx.get());
        GetObjectDataDmxLinks() = ObjectDataDmxLinks{DmxSendSwitch, SetDmxSendSwitch};
    }
    void TearDown() override
    {
        GetObjectDataDmxLinks() = ObjectDataDmxLinks{};
        SetDmxController(nullptr);
        dmx.reset();
        LogicNodesTest::TearDown();
    }
    VLayerNode* SendDmxNode()
    {
        VLayerNode* node = Make(kSetObjectDataNodeType);
        if (node)
        {
            EXPECT_TRUE(node->RebuildPins(106, 100));
        }
        return node;
    }
    static VBooleanInput* Input(VLayerNode* node)
    {
        for (VNodeInput* pin : node->inputs)
            if (auto* b = dynamic_cast<VBooleanInput*>(pin)) return b;
        return nullptr;
    }
    void Fire(VLayerNode* node)
    {
        Frame();
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    std::unique_ptr<DMXController> dmx;
};
}  // namespace

TEST_F(SetDataSendDmxTest, TheNodeSetsTheEnginesSendSwitch)
{
    VLayerNode* off = SendDmxNode();
    ASSERT_NE(off, nullptr);
    ASSERT_NE(Input(off), nullptr);
    EXPECT_FALSE(Input(off)->value.current);

    Input(off)->value.SetSilently(true);
    Fire(off);
    EXPECT_TRUE(dmx->Engine().SendDMX.load());
    // Made while sending: its input starts on.
    VLayerNode* on = SendDmxNode();
    EXPECT_TRUE(Input(on)->value.current);

    Input(off)->value.SetSilently(false);
    Fire(off);
    EXPECT_FALSE(dmx->Engine().SendDMX.load());
    dmx->Reset(false);
}
