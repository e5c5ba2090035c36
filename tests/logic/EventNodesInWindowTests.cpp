// The layer event nodes in a node editor window: made by the node factory, they fill the
// window's event slots, the Tick node starts the window's evaluation each frame, a dragged
// Run wire reaches a node's in-life, and deleting the Tick node stops the ticks.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StructuralPins.h"
#include "logic/EventNodes.h"
#include "logicdata/LogicRegistration.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
class EventNodesInWindowCountingNode : public VLayerNode
{
public:
    explicit EventNodesInWindowCountingNode(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f))
    {
        CreateInLife();
        CreateOutLife();
        AddInput(1, "Value");
    }
    void Update(VLayerNode*) override { ++updates; }
    int updates = 0;
};

class EventNodesInWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        window = std::make_unique<VLayerWindow>();
    }
    void TearDown() override
    {
        window.reset();
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    VLayerNode* Make(int32_t type) { return CreateNodeOfType(type, window.get(), glm::vec2(0.0f)); }
    void Frame()
    {
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        window->ApplyPendingEdits();
        window->EvaluateNodes();
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<VLayerWindow> window;
    vxtest::LogCapture log;
};
} // namespace

TEST_F(EventNodesInWindowTest, TheFourEventNodesFillTheirSlotsOnceAndTheTickNodeDrivesEvaluation)
{
    VLayerNode* begin = Make(kOnLayerBeginNodeType);
    VLayerNode* tick = Make(kOnTickNodeType);
    VLayerNode* end = Make(kOnLayerEndNodeType);
    VLayerNode* shutdown = Make(kOnShutdownNodeType);
    for (VLayerNode* n : {begin, tick, end, shutdown}) EXPECT_TRUE(window->AddNode(n));
    EXPECT_EQ(window->onBeginNode, begin);
    EXPECT_EQ(window->tickNode, tick);
    EXPECT_EQ(window->onEndNode, end);
    EXPECT_EQ(window->onShutdownNode, shutdown);

    VLayerNode* second = Make(kOnLayerBeginNodeType);
    const uint32_t secondId = second->VXId();
    EXPECT_FALSE(window->AddNode(second));
    EXPECT_EQ(FindObjectById(secondId), nullptr);
    EXPECT_TRUE(log.Contains("A second \"On Begin\" node was not added to the node program"));

    EventNodesInWindowCountingNode* counter = CreateObjectWithNewId<EventNodesInWindowCountingNode>();
    window->AddNode(counter);
    // A wire dragged from Tick's "Run" and dropped on the counter's value row goes to its
    // in-life, as one undo step.
    auto* run = static_cast<VLayerEventNode*>(tick)->RunOutput();
    ASSERT_NE(run, nullptr);
    window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
    window->wireDrag->entries.push_back({run, counter->inputs[0], glm::vec2(0.0f)});
    EXPECT_TRUE(window->CreateConnectionFromDrag(counter->inputs[0], 9));
    window->wireDrag.reset();
    EXPECT_EQ(undo->History().size(), 1u);

    Frame();
    EXPECT_EQ(counter->updates, 1);
    Frame();
    EXPECT_EQ(counter->updates, 2);

    // Deleting the Tick node empties its slot: the program ticks no more.
    SetElementSelected(*tick, true);
    undo->BeginTransaction("");
    EXPECT_EQ(window->DeleteSelection(), 2);  // the node and its wire
    undo->EndTransaction(true);
    EXPECT_EQ(window->tickNode, nullptr);
    EXPECT_FALSE(counter->InLife->IsConnected());
    Frame();
    EXPECT_EQ(counter->updates, 2);
}
