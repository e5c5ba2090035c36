// The Trigger volume node's geometry: which points lie inside the unit cube or sphere that a
// primitive's model matrix places, and the node's pins.
#include "logic/LogicTestKit.h"
#include "logic/EventNodes.h"
#include "logic/TriggerVolumeNode.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/StageReferencePins.h"

#include <glm/gtc/matrix_transform.hpp>

using namespace logictest;

TEST(TriggerVolumeGeometry, PointsOnTheSurfaceCountAsInsideAndOtherShapesCountNothing)
{
    const glm::mat4 unit(1.0f);
    // A 2 x 4 x 6 box turned 90 degrees about Y and moved to (10, 0, 0): its local x runs
    // along world -z, so it spans 2 m in z and 6 m in x.
    const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)) *
                             glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(2, 4, 6));
    struct Case
    {
        const char* name;
        int32_t shape;
        glm::mat4 model;
        std::vector<glm::vec3> points;
        int32_t inside;
    };
    const Case cases[] = {
        {"cube centre and faces", kTriggerVolumeCube, unit, {{0, 0, 0}, {0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, 0.5f, 0.5f}}, 4},
        {"cube just outside", kTriggerVolumeCube, unit, {{0.5001f, 0, 0}, {0, 0, -0.51f}}, 0},
        {"sphere surface", kTriggerVolumeSphere, unit, {{0.5f, 0, 0}, {0, 0, -0.5f}, {0, 0, 0}}, 3},
        {"sphere corner of its box", kTriggerVolumeSphere, unit, {{0.4f, 0.4f, 0}}, 0},
        {"placed box", kTriggerVolumeCube, placed, {{10, 0, 0}, {12.9f, 1.9f, 0.9f}, {10, 0, 1.1f}, {13.1f, 0, 0}}, 2},
        {"placed sphere", kTriggerVolumeSphere, glm::scale(glm::mat4(1.0f), glm::vec3(4.0f)), {{2, 0, 0}, {0, 2.01f, 0}}, 1},
        {"no points", kTriggerVolumeCube, unit, {}, 0},
        {"plane", 0, unit, {{0, 0, 0}}, -1},
        {"cone", 3, unit, {{0, 0, 0}}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountPointsInVolume(c.shape, c.model, c.points), c.inside);
    }
}

class TriggerVolumeNodeTest : public LogicNodesTest
{
};

TEST_F(TriggerVolumeNodeTest, HasItsPinsAndAcceptsOnlyPrimitives)
{
    auto* node = dynamic_cast<VXTriggerVolumeNode*>(Make(kTriggerVolumeNodeType));
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->InLife, nullptr);
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(node->inputs[0]->name, "Positions");
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Vec3Array);
    EXPECT_EQ(node->inputs[1]->name, "Primitive");
    auto* primitive = dynamic_cast<VFullElementInput*>(node->inputs[1]);
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(primitive->acceptedTypes, std::vector<int32_t>{11});
    ASSERT_EQ(node->outputs.size(), 4u);
    const char* names[] = {"Inside", "On Enter", "On Exit", "Positions inside"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(node->outputs[i]->name, names[i]);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(node->outputs[i]->DataTypeId(), PinDataType_Lifeline);
    EXPECT_EQ(node->outputs[3]->DataTypeId(), PinDataType_Integer);

    // With no primitive a run changes nothing and fires nothing.
    ProbeNode* inside = Probe("inside");
    Wire(node->outputs[0], inside->InLife);
    VLayerNode* tick = Make(kOnTickNodeType);
    Wire(tick->outputs[0], node->InLife);
    static_cast<VXVec3ArrayInput*>(node->inputs[0])->value = {{0, 0, 0}};
    Frame();
    EXPECT_EQ(inside->runs, 0);
    EXPECT_EQ(node->LastInsideCount, 0);
}
