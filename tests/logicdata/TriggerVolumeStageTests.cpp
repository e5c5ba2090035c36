// The Trigger volume node over real primitives of the stage, as the stage registers them: the
// positions inside a moved and sized cube or sphere are counted, "Inside" fires while any is in,
// "On Enter" and "On Exit" when the count goes up or down, and a plane counts nothing.
#include "logicdata/ObjectDataTestKit.h"

#include "graph/pins/ArrayPins.h"
#include "logic/TriggerVolumeNode.h"
#include "stage/objects/Primitive.h"

using namespace objectdatatest;
using logictest::ProbeNode;

namespace
{
class TriggerVolumeStageTest : public ObjectDataTest
{
protected:
    VXTriggerVolumeNode* Volume(VPrimitive* primitive)
    {
        auto* node = static_cast<VXTriggerVolumeNode*>(Make(kTriggerVolumeNodeType));
        static_cast<VFullElementInput*>(node->inputs[VXTriggerVolumeNode::kPrimitiveInput])->reference.SetSilently(primitive);
        for (size_t i = 0; i < 3; ++i)
        {
            probes[i] = Probe(kNames[i]);
            Wire(node->outputs[i], probes[i]->InLife);
        }
        return node;
    }
    VPrimitive* Primitive(int32_t type, glm::vec3 position, glm::vec3 size)
    {
        auto* primitive = CreateObjectWithNewId<VPrimitive>(position, type);
        primitive->PrimitiveType = type;
        primitive->Size.SetSilently(size);
        primitive->UpdateWorldMatrix();
        return primitive;
    }
    // One run of the node with these positions; the firings of Inside, On Enter, On Exit.
    std::vector<int> Run(VXTriggerVolumeNode* node, std::vector<glm::vec3> points)
    {
        static_cast<VArrayInput<glm::vec3>*>(node->inputs[VXTriggerVolumeNode::kPositionsInput])->value = std::move(points);
        const std::vector<int> before = {probes[0]->runs, probes[1]->runs, probes[2]->runs};
        Frame();
        node->ranThisFrame = false;
        node->Execute(nullptr);
        return {probes[0]->runs - before[0], probes[1]->runs - before[1], probes[2]->runs - before[2]};
    }
    static int32_t Count(VXTriggerVolumeNode* node)
    {
        return static_cast<VIntegerOutput*>(node->outputs[VXTriggerVolumeNode::kCountOutput])->value;
    }

    static constexpr const char* kNames[3] = {"inside", "enter", "exit"};
    ProbeNode* probes[3] = {};
};
} // namespace

TEST_F(TriggerVolumeStageTest, FiveThenThreePointsInAMovedCubeFireInsideTwiceAndExitOnce)
{
    // A cube two units wide around (10, 0, 0): it spans 9..11 on x and -1..1 on y and z.
    VXTriggerVolumeNode* node = Volume(Primitive(PrimitiveType_Cube, {10, 0, 0}, {2, 2, 2}));
    const std::vector<glm::vec3> five = {{10, 0, 0}, {9.5f, 0.5f, 0.5f}, {11, 0, 0}, {9, -1, 1}, {10.9f, 0.9f, -0.9f},
                                         {0, 0, 0}, {11.01f, 0, 0}, {10, 1.5f, 0}};
    EXPECT_EQ(Run(node, five), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Count(node), 5);
    const std::vector<glm::vec3> three = {{10, 0, 0}, {11, 1, 1}, {9.2f, 0, 0}, {12, 0, 0}};
    EXPECT_EQ(Run(node, three), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(Count(node), 3);
    // The same count again: Inside only.
    EXPECT_EQ(Run(node, three), (std::vector<int>{1, 0, 0}));
    // None inside: no Inside, one Exit, and the count reads 0.
    EXPECT_EQ(Run(node, {{0, 0, 0}}), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Count(node), 0);
}

TEST_F(TriggerVolumeStageTest, ASphereCountsUpToItsSurfaceAndAPlaneOrConeCountsNothing)
{
    // A sphere of size 4 around (0, 2, 0): radius 2.
    VXTriggerVolumeNode* sphere = Volume(Primitive(PrimitiveType_Sphere, {0, 2, 0}, {4, 4, 4}));
    EXPECT_EQ(Run(sphere, {{0, 4, 0}, {2, 2, 0}, {1.5f, 3.5f, 0}, {0, 4.01f, 0}}), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Count(sphere), 2);

    for (int32_t type : {PrimitiveType_Plane, PrimitiveType_Cone})
    {
        SCOPED_TRACE(type);
        VXTriggerVolumeNode* flat = Volume(Primitive(type, {0, 0, 0}, {2, 2, 2}));
        static_cast<VIntegerOutput*>(flat->outputs[VXTriggerVolumeNode::kCountOutput])->value = 7;
        EXPECT_EQ(Run(flat, {{0, 0, 0}}), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(Count(flat), 7);  // left as it was
        EXPECT_EQ(flat->LastInsideCount, 0);
    }
}
