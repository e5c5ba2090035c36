// The input and output texture nodes at the ends of a projector's node program, made by their
// type ids through the makers the logic nodes' registration puts into the node factory.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/TexturePins.h"
#include "logicdata/LogicRegistration.h"
#include "logic/ProjectorTextureNodes.h"

#include <gtest/gtest.h>

namespace
{
class ProjectorTextureNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        input = dynamic_cast<VProjectorInputNode*>(CreateNodeOfType(kInputTextureNodeType, nullptr, glm::vec2(0.0f)));
        output = dynamic_cast<VProjectorOutputNode*>(CreateNodeOfType(kOutputTextureNodeType, nullptr, glm::vec2(0.0f)));
        ASSERT_TRUE(input && output);
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    void Wire()
    {
        output->texturePin->Connect(input->texturePin);
        input->texturePin->AddConnection(output->texturePin);
    }
    std::unique_ptr<Registrar> registrar;
    VProjectorInputNode* input = nullptr;
    VProjectorOutputNode* output = nullptr;
};
}

TEST_F(ProjectorTextureNodeTest, NodesHaveTheirPinsAndAreFixedWithPreviewAndBypass)
{
    EXPECT_EQ(input->nodeFlags, 0x1Au);
    EXPECT_EQ(output->nodeFlags, 0x1Au);
    EXPECT_EQ(input->InLife, nullptr);
    EXPECT_EQ(input->OutLife, nullptr);
    ASSERT_EQ(input->outputs.size(), 1u);
    EXPECT_EQ(input->outputs[0]->name, "Texture");
    EXPECT_EQ(input->outputs[0]->DataTypeId(), PinDataType_Texture);
    EXPECT_NE(output->InLife, nullptr);
    EXPECT_EQ(output->OutLife, nullptr);
    ASSERT_EQ(output->inputs.size(), 1u);
    EXPECT_EQ(output->inputs[0]->name, "Texture");
}

TEST_F(ProjectorTextureNodeTest, ContentGoesThroughWithItsCounterAndBypassHandsOverNothing)
{
    NodeTextureRef content = NodeTexture::Wrap(7, 64, 32, 0x8058);
    EXPECT_EQ(output->GetOutputTexture(), nullptr);  // unconnected
    Wire();
    input->SetInputTexture(content);
    EXPECT_EQ(input->GetPreviewTexture(), content);
    EXPECT_EQ(output->GetOutputTexture(), content);
    EXPECT_EQ(output->texturePin->changeCounter, input->texturePin->changeCounter);
    EXPECT_EQ(output->GetPreviewTexture(), content);

    output->Passthrough.SetSilently(true);
    EXPECT_EQ(output->GetOutputTexture(), nullptr);
    output->Passthrough.SetSilently(false);
    input->Passthrough.SetSilently(true);
    input->SetInputTexture(content);
    EXPECT_EQ(output->GetOutputTexture(), nullptr);
}
