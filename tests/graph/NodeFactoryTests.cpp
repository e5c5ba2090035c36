#include "GraphTestKit.h"
#include "core/util/LogCapture.h"
#include "graph/nodes/NodeFactories.h"

namespace
{
template <int TypeId>
VLayerNode* MakeTestNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    TestNode* node = CreateObject<TestNode>(requestedId, TypeId, position);
    if (startingPins) node->CreateOutLife();
    return node;
}

class NodeFactoryTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        ClearLayerNodeMakers();
    }
    void TearDown() override
    {
        ClearLayerNodeMakers();
        GraphTest::TearDown();
    }
    vxtest::LogCapture log;
};
}

TEST_F(NodeFactoryTest, ARegisteredMakerIsFoundByTypeIdAndMakesANodeOfThatType)
{
    auto record = std::make_unique<NodeTypeRecord>();
    record->typeId = 17;
    record->name = "Sum";
    NodeTypeRecords().push_back(std::move(record));
    ASSERT_TRUE(RegisterLayerNodeMaker(17, &MakeTestNode<17>));
    ASSERT_TRUE(RegisterLayerNodeMaker(3, &MakeTestNode<3>));
    EXPECT_EQ(FindLayerNodeMaker(17), &MakeTestNode<17>);

    auto* window = reinterpret_cast<LayerNodeWindow*>(0x10);  // only stored, never used
    VLayerNode* sum = CreateNodeOfType(17, window, glm::vec2(48.0f, 24.0f));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->TypeId(), 17);
    EXPECT_EQ(sum->GetTypeName(), "Sum");
    EXPECT_EQ(sum->window, window);
    EXPECT_EQ(glm::vec2(sum->Position.current), glm::vec2(48.0f, 24.0f));
    EXPECT_NE(sum->OutLife, nullptr);  // a fresh node gets its starting pins
    EXPECT_EQ(FindObjectById(sum->VXId()), sum);

    // A type without a published record still gets its node, named as unknown.
    VLayerNode* fork = CreateNodeOfType(3, nullptr, glm::vec2(0.0f));
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->TypeId(), 3);
    EXPECT_EQ(fork->catalogueEntry, nullptr);
    EXPECT_NE(fork->VXId(), sum->VXId());
}

TEST_F(NodeFactoryTest, FreshNodesSkipIdsInUseAndTakeThePendingIdWhileLoading)
{
    RegisterLayerNodeMaker(17, &MakeTestNode<17>);
    VLayerNode* first = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    TestNode* other = MakeNode();
    VLayerNode* second = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    ASSERT_TRUE(first && second);
    EXPECT_NE(second->VXId(), first->VXId());
    EXPECT_NE(second->VXId(), other->VXId());

    EnterFreshIdScope();
    VLayerNode* loaded = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    LeaveFreshIdScope();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->VXId(), kPendingObjectId);
}

TEST_F(NodeFactoryTest, UnknownAndOutOfRangeTypeIdsGiveNullAndALogLine)
{
    RegisterLayerNodeMaker(0, &MakeTestNode<0>);
    RegisterLayerNodeMaker(214, &MakeTestNode<214>);
    struct Case
    {
        int typeId;
        const char* logged;
    };
    const Case cases[] = {
        {215, "type id 215 is not a node type"},
        {-1, "type id -1 is not a node type"},
        {1000, "type id 1000 is not a node type"},
        {10000, "type id 10000 is not a node type"},
        {4, "no node class for type id 4"},
        {213, "no node class for type id 213"},
    };
    size_t objects = MasterObjectCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeId);
        log.Reset();
        EXPECT_EQ(CreateNodeOfType(c.typeId, nullptr, glm::vec2(0.0f)), nullptr);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    EXPECT_EQ(MasterObjectCount(), objects);  // nothing was made
}

TEST_F(NodeFactoryTest, TheTableHoldsTypeIdsZeroTo214Only)
{
    EXPECT_EQ(kLayerNodeTypeCount, 215);
    for (int typeId : {0, 214})
    {
        SCOPED_TRACE(typeId);
        EXPECT_EQ(FindLayerNodeMaker(typeId), nullptr);
        EXPECT_TRUE(RegisterLayerNodeMaker(typeId, &MakeTestNode<0>));
        EXPECT_EQ(FindLayerNodeMaker(typeId), &MakeTestNode<0>);
        VLayerNode* node = CreateNodeOfType(typeId, nullptr, glm::vec2(0.0f));
        ASSERT_NE(node, nullptr);
    }
    for (int typeId : {-1, 215, -2147483647 - 1})
    {
        SCOPED_TRACE(typeId);
        EXPECT_FALSE(RegisterLayerNodeMaker(typeId, &MakeTestNode<0>));
        EXPECT_EQ(FindLayerNodeMaker(typeId), nullptr);
    }
    // A later registration replaces the earlier one; clearing forgets all.
    RegisterLayerNodeMaker(5, &MakeTestNode<0>);
    RegisterLayerNodeMaker(5, &MakeTestNode<5>);
    EXPECT_EQ(FindLayerNodeMaker(5), &MakeTestNode<5>);
    ClearLayerNodeMakers();
    EXPECT_EQ(FindLayerNodeMaker(5), nullptr);
    EXPECT_EQ(FindLayerNodeMaker(0), nullptr);
}

namespace
{
bool gLastStartingPins = false;
template <int TypeId>
VLayerNode* RecordingMaker(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    gLastStartingPins = startingPins;
    return CreateObject<TestNode>(requestedId, TypeId, position);
}
}

TEST_F(NodeFactoryTest, SavedNodesGetStartingPinsOnlyWhereTheirPinsDoNotComeFromTheRecord)
{
    struct Case
    {
        int typeId;
        bool startingPins;
    };
    // Sum and the wire-typed nodes take their pins from the record; the event nodes, Go to
    // section (whose record replaces its pins) and If build their own.
    const Case cases[] = {{17, false}, {3, false}, {10, false}, {208, false}, {153, false},
                          {0, true},   {4, true},  {85, true},  {205, true},  {214, true}};
    rapidjson::Document empty;
    empty.SetObject();
    int count = 0;
    for (int typeId = 0; typeId < kLayerNodeTypeCount; ++typeId) count += NodeTypeRecreatesWithoutStartingPins(typeId);
    EXPECT_EQ(count, 56);
    EXPECT_FALSE(NodeTypeRecreatesWithoutStartingPins(-1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeId);
        EXPECT_EQ(NodeTypeRecreatesWithoutStartingPins(c.typeId), !c.startingPins);
        RegisterLayerNodeMaker(c.typeId, &RecordingMaker<0>);
        gLastStartingPins = !c.startingPins;
        ASSERT_NE(CreateNodeWithId(500 + static_cast<uint32_t>(c.typeId), empty, c.typeId, nullptr, glm::vec2(0.0f)),
                  nullptr);
        EXPECT_EQ(gLastStartingPins, c.startingPins);
        gLastStartingPins = false;
        ASSERT_NE(CreateNodeOfType(c.typeId, nullptr, glm::vec2(0.0f)), nullptr);
        EXPECT_TRUE(gLastStartingPins);  // a new node always starts with its pins
    }
}

TEST_F(NodeFactoryTest, FreshIdsCountUpPastTheIdsInUse)
{
    RegisterLayerNodeMaker(17, &MakeTestNode<17>);
    ResetObjectIdCounter();
    VLayerNode* first = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->VXId(), 1u);
    EXPECT_EQ(ObjectIdCounter(), 1u);
    // Stored ids do not move the counter; the next fresh id skips them.
    CreateObject<TestNode>(2u, 1);
    CreateObject<TestNode>(3u, 1);
    EXPECT_EQ(ObjectIdCounter(), 1u);
    VLayerNode* next = CreateNodeOfType(17, nullptr, glm::vec2(0.0f));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->VXId(), 4u);
    EXPECT_EQ(ObjectIdCounter(), 4u);
    EXPECT_EQ(next->RequestedId, 4u);
}
