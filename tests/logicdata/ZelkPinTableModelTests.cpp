// The pin table node on a real 3D model object through the mesh binding the logic nodes'
// registration makes: the model shows the boxes, and keeps them over its own frames.
#include "ObjectDataTestKit.h"

#include "logicdata/ZelkPinTableNode.h"
#include "stage/objects/VBatch.h"

namespace
{
class ZelkPinTableModelTest : public objectdatatest::ObjectDataTest
{
};

TEST_F(ZelkPinTableModelTest, TheModelTakesTheBoxesAsItsMesh)
{
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    scene->ActorCollection.Items().push_back(model);
    ASSERT_EQ(model->Type, kStageType3DModel);
    VLayerNode* node = Make(kZelkPinTableNodeType);
    static_cast<VFullElementInput*>(node->inputs[1])->reference.SetSilently(model);
    static_cast<VStringInput*>(node->inputs[0])->value.SetSilently(
        R"({"pins": [{"id": "002.003", "position": "12.5"}, {"id": "0.0", "position": 40}]})");
    SetInt(node, 2, 3);
    SetInt(node, 3, 2);
    node->ranThisFrame = false;
    node->Execute(nullptr);
    EXPECT_EQ(static_cast<VIntegerOutput*>(node->outputs[2])->value, 12);
    ASSERT_NE(model->Mesh, nullptr);
    EXPECT_EQ(model->Mesh->positions.size(), 2u * 24u);
    EXPECT_EQ(model->Mesh->indices.size(), 2u * 36u);
    EXPECT_TRUE(model->MeshBuilt);
    for (int i = 0; i < 3; ++i) model->UpdateFrame();
    ASSERT_NE(model->Mesh, nullptr);
    EXPECT_EQ(model->Mesh->positions.size(), 2u * 24u);
}
} // namespace
