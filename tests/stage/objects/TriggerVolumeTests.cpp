// A real cube or sphere primitive as the volume of a Trigger volume node: a node program with a
// Tick node runs the node every frame and counts the lifelines it fires.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/wires/VConnection.h"
#include "logic/EventNodes.h"
#include "logicdata/LogicRegistration.h"
#include "logic/TriggerVolumeNode.h"
#include "ui/UiStyle.h"

using namespace objectstest;

namespace
{
// Counts the runs its lifeline gives it.
class CountingNode : public VLayerNode
{
public:
    explicit CountingNode(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) { CreateInLife(); }
    void Update(VLayerNode*) override { ++runs; }
    int runs = 0;
};

// Graph under test: the Tick node's first output drives the volume node's InLife, and each of that
// node's first three outputs drives its own counter. Input 0 takes the points, input 1 the
// primitive, and output 3 gives the count, so the helpers depend on this pin order.
class TriggerVolumeTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        window = std::make_unique<VLayerWindow>();
        VLayerNode* tick = Add(kOnTickNodeType);
        // Either pointer may be null: Add passes on a failed creation, and the cast fails on
        // another node type. The assertion stops SetUp before the wiring dereferences them.
        node = dynamic_cast<VXTriggerVolumeNode*>(Add(kTriggerVolumeNodeType));
        ASSERT_TRUE(tick && node);
        Wire(tick->outputs[0], node->InLife);
        // Counter i listens to output i, which makes Runs() read in the order Inside, On Enter, On
        // Exit.
        for (size_t i = 0; i < 3; ++i)
        {
            counters[i] = CreateObjectWithNewId<CountingNode>();
            window->AddNode(counters[i]);
            Wire(node->outputs[i], counters[i]->InLife);
        }
    }
    void TearDown() override
    {
        // The window goes first, while the state of the base fixture and the catalogue still
        // exist.
        window.reset();
        ObjectsTest::TearDown();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    VLayerNode* Add(int32_t type)
    {
        VLayerNode* n = CreateNodeOfType(type, window.get(), glm::vec2(0.0f));
        if (n) window->AddNode(n);
        return n;
    }
    void Wire(VNodeInputOutput* from, VNodeInputOutput* to)
    {
        window->AddConnection(CreateObjectWithNewId<VConnection>(from, to));
    }
    // Plays one frame. The run marks of the previous call are cleared before evaluation, so
    // repeated calls act as successive frames and the counters keep adding up.
    void Frame(const std::vector<glm::vec3>& points)
    {
        static_cast<VXVec3ArrayInput*>(node->inputs[0])->value = points;
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        window->ApplyPendingEdits();
        window->UpdateNodeStatus();
        window->EvaluateNodes();
    }
    int32_t Count() const { return static_cast<VIntegerOutput*>(node->outputs[3])->GetValue(); }
    std::array<int, 3> Runs() const { return {counters[0]->runs, counters[1]->runs, counters[2]->runs}; }
    VPrimitive* AddPrimitive(int32_t shape, const glm::vec3& position, const glm::vec3& size)
    {
        VPrimitive* p = CreateObjectWithNewId<VPrimitive>(position, shape);
        p->Size.SetSilently(size);
        root->AddActor(p);
        // Position and size feed the world matrix, so it is rebuilt once the silent size change is
        // in.
        p->UpdateWorldMatrix();
        return p;
    }
    // A null primitive is valid here and leaves the node without a volume.
    void Use(VPrimitive* primitive)
    {
        static_cast<VFullElementInput*>(node->inputs[1])->reference.SetSilently(primitive);
    }

    std::unique_ptr<VLayerWindow> window;
    VXTriggerVolumeNode* node = nullptr;
    CountingNode* counters[3] = {};
};

std::vector<glm::vec3> PointsAt(const glm::vec3& at, int n)
{
    return std::vector<glm::vec3>(static_cast<size_t>(n), at);
}
}  // namespace

TEST_F(TriggerVolumeTest, CountsPointsInACubeOrSphereAndFiresOnEveryChange)
{
    // A 2 m cube at (5, 0, 0) and a sphere of 1 m radius at the origin.
    VPrimitive* cube = AddPrimitive(PrimitiveType_Cube, {5, 0, 0}, {2, 2, 2});
    VPrimitive* sphere = AddPrimitive(PrimitiveType_Sphere, {0, 0, 0}, {2, 2, 2});
    VPrimitive* plane = AddPrimitive(PrimitiveType_Plane, {0, 0, 0}, {10, 10, 10});
    // The cube spans 4 to 6 in x and -1 to 1 in y and z, so inCube lies 0.5 from the centre on
    // each axis.
    const glm::vec3 inCube(5.5f, 0.5f, -0.5f), out(20, 0, 0);

    struct Step
    {
        const char* name;
        VPrimitive* primitive;
        std::vector<glm::vec3> points;
        int32_t count;               // "Positions inside" after the run
        std::array<int, 3> fired;    // Inside, On Enter, On Exit so far
    };
    std::vector<glm::vec3> fiveInThreeOut = PointsAt(inCube, 5);
    for (int i = 0; i < 3; ++i) fiveInThreeOut.push_back(out);
    std::vector<glm::vec3> threeIn = PointsAt(inCube, 3);
    threeIn.push_back(out);
    // The steps share one node and their order matters: fired is a running total, and each count
    // is compared with the one before. Going from 5 to 3 adds an Inside and an On Exit though
    // points remain; 3 to 3 adds only an Inside; 2 to 0 adds only an On Exit. Boundary points
    // count as inside. For the sphere, (0.8, 0.8, 0) is about 1.13 from the centre, so it is out
    // although a box of the same size would hold it.
    const Step steps[] = {
        {"no primitive", nullptr, {inCube}, 0, {0, 0, 0}},
        {"five inside", cube, fiveInThreeOut, 5, {1, 1, 0}},
        {"three inside", cube, threeIn, 3, {2, 1, 1}},
        {"still three", cube, threeIn, 3, {3, 1, 1}},
        {"on the cube's face", cube, {{6, 0, 0}, {4, 1, 1}}, 2, {4, 1, 2}},
        {"none inside", cube, {out}, 0, {4, 1, 3}},
        {"a plane leaves everything", plane, {{0, 0, 0}}, 0, {4, 1, 3}},
        {"on the sphere's surface", sphere, {{1, 0, 0}, {0, -1, 0}, {0.8f, 0.8f, 0}}, 2, {5, 2, 3}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        Use(s.primitive);
        Frame(s.points);
        EXPECT_EQ(Count(), s.count);
        EXPECT_EQ(Runs(), s.fired);
        EXPECT_EQ(node->LastInsideCount, s.count);
    }

    // A moved primitive is followed: the cube leaves the points behind.
    Use(cube);
    Frame(PointsAt(inCube, 2));
    EXPECT_EQ(Count(), 2);
    // The reference is not set again. The cube now spans -6 to -4 in x, so the same points at 5.5
    // must drop out through the updated matrix alone.
    cube->Position.SetSilently({-5, 0, 0});
    cube->UpdateWorldMatrix();
    Frame(PointsAt(inCube, 2));
    EXPECT_EQ(Count(), 0);
}
