#include "ExecutionTestNodes.h"

namespace
{
struct TestWindow : LayerNodeWindow
{
    LayerState* layer = nullptr;
    std::vector<VNodeInputOutput*> removed;
    LayerState* OwnerLayer() override { return layer; }
    void RemoveConnectionOfPin(VNodeInputOutput* pin) override { removed.push_back(pin); }
};

struct NamedLayer : TestLayer
{
    std::string name;
    float fade = 1.0f, timelineFade = 1.0f;
    std::string LayerName() const override { return name; }
    float LayerFade() const override { return fade; }
    float TimelineFadeFactor() const override { return timelineFade; }
};

class PlainNode : public VLayerNode
{
public:
    PlainNode(uint32_t id, int32_t typeId = 71) : VLayerNode(id, typeId, glm::vec2(0.0f)) {}
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    bool OnObjectRemoved(RemovalPayload) override { return answer; }
    bool answer = true;
};

class RemovalInput : public VNodeInput
{
public:
    RemovalInput(VLayerNode* owner, std::vector<std::string>* seen, std::string label)
        : VNodeInput(1, label, owner), seen(seen)
    {
    }
    bool OnObjectRemoved(RemovalPayload) override
    {
        seen->push_back(name);
        return false;
    }
    std::vector<std::string>* seen;
};

using LayerNodeTest = GraphTest;
} // namespace

TEST_F(LayerNodeTest, NameLookupCutsBracketsSplitsAlternativesAndReturnsTheLastMatch)
{
    auto* node = CreateObjectWithNewId<PlainNode>();
    for (const char* name : {"Location/Position", "Gain [dB]", "Gain", "Rate", "Gain[x]"})
        node->AppendInput(std::make_unique<FloatInput>(node))->name = name;
    node->AddInput(PinDataType_GroupName, "Rate");
    node->AppendOutput(std::make_unique<FloatOutput>(node))->name = "Out/Result";
    struct Case
    {
        const char* query;
        bool groupsOnly;
        size_t position;
        int count;
    } cases[] = {
        {"Position", false, 0, 1}, {"Location", false, 0, 1}, {"Gain", false, 2, 2},
        {"Gain [whatever]", false, 2, 2}, {"Gai", false, 4, 1},  // "Gain[x]" is looked up as "Gai"
        {"Rate", false, 5, 2}, {"Rate", true, 5, 1}, {"Gain", true, 6, 0}, {"Missing", false, 6, 0},
    };
    for (const Case& c : cases)
    {
        int count = -1;
        EXPECT_EQ(node->FindInput(c.query, &count, c.groupsOnly), c.position) << c.query;
        EXPECT_EQ(count, c.count) << c.query;
    }
    int count = -1;
    EXPECT_EQ(node->FindOutput("Result", &count), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(node->FindOutput("In", &count), 1u);
    EXPECT_EQ(count, 0);
}

TEST_F(LayerNodeTest, PinsAreMadeByTypeAndTheDisplayTypeFollowsTheFirstPin)
{
    auto* node = CreateObjectWithNewId<PlainNode>();
    EXPECT_EQ(node->GetDisplayType(), 32);
    EXPECT_FALSE(node->HasInLife());
    node->CreateInLife();
    node->CreateInLife();  // replaces the pin
    EXPECT_NE(node->InLife, nullptr);
    EXPECT_TRUE(node->HasInLife());
    EXPECT_FALSE(node->HasOutLife());
    EXPECT_EQ(node->InLife->DataTypeId(), PinDataType_Lifeline);
    EXPECT_EQ(node->InLife->name, "");
    EXPECT_EQ(node->GetDisplayType(), 3);

    EXPECT_EQ(node->AddInput(24, "No such pin"), nullptr);
    EXPECT_EQ(node->AddOutput(9999, "Unknown"), nullptr);
    EXPECT_TRUE(node->inputs.empty());
    VNodeInput* blank = node->AddInput(PinDataType_Blank, "B", "tip", "attr");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->tooltip, "tip");
    EXPECT_EQ(blank->attribute, "attr");
    EXPECT_FALSE(blank->isOutput);
    auto* event = dynamic_cast<VXEventInput*>(node->AddInput(PinDataType_Event, "Go"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->index, 1);
    EXPECT_EQ(event->name, "Trigger");
    EXPECT_EQ(node->GetDisplayType(), blank->displayType);
    VNodeOutput* group = node->AddOutput(PinDataType_GroupName, "G");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isOutput);
    EXPECT_EQ(node->GetDisplayType(), 2);
    auto* eventOut = dynamic_cast<VLifeOutput*>(node->AddOutput(PinDataType_Event, "Done"));
    ASSERT_NE(eventOut, nullptr);
    EXPECT_EQ(eventOut->name, "Done");

    for (VNodeInput* pin : node->inputs) pin->updatedThisFrame = true;
    node->InLife->updatedThisFrame = true;
    node->ResetFrameFlags();
    EXPECT_FALSE(node->InLife->updatedThisFrame);
    for (VNodeInput* pin : node->inputs) EXPECT_FALSE(pin->updatedThisFrame);
}

TEST_F(LayerNodeTest, DestroyingANodeClearsOnlyItsOwnPinLists)
{
    auto* upstream = CreateObjectWithNewId<AddOneNode>(nullptr, "U", true);
    auto* node = new AddOneNode(AllocateObjectId(nullptr), nullptr, "N", true);
    Wire(upstream->out, node->in);
    Wire(upstream->OutLife, node->InLife);
    delete node;
    // The window removes wires before it destroys a node; the other ends are left alone.
    EXPECT_EQ(upstream->out->connections.size(), 1u);
    EXPECT_EQ(upstream->OutLife->connections.size(), 1u);
}

TEST_F(LayerNodeTest, WindowGivesTheLayerTheLogLineTheFadeAndTheWireRemoval)
{
    auto* node = CreateObjectWithNewId<PlainNode>();
    NodeTypeRecords().push_back(std::make_unique<NodeTypeRecord>(NodeTypeRecord{72, "Float lerp"}));
    auto* named = CreateObjectWithNewId<PlainNode>(72);
    EXPECT_EQ(node->OwningLayer(), nullptr);
    EXPECT_FLOAT_EQ(node->GetLayerFade(), 0.0f);
    EXPECT_EQ(node->LogLineText("hello"), "Unknown node type: hello");
    node->RemoveConnectionOfPin(nullptr);  // no window: nothing happens

    TestWindow window;
    NamedLayer layer;
    layer.name = "Intro";
    layer.fade = 0.5f;
    layer.timelineFade = 0.5f;
    named->window = &window;
    EXPECT_EQ(named->OwningLayer(), nullptr);  // a content area's window
    EXPECT_EQ(named->LogLineText("x"), "Float lerp: x");
    window.layer = &layer;
    EXPECT_EQ(named->OwningLayer(), &layer);
    EXPECT_EQ(named->LogLineText("started"), "Float lerp in \"Intro\": started");
    EXPECT_EQ(named->LogLineText(std::string(300, 'm')), "Float lerp in \"Intro\": " + std::string(128, 'm'));
    EXPECT_FLOAT_EQ(named->GetLayerFade(), 0.25f);
    layer.active = false;
    EXPECT_FLOAT_EQ(named->GetLayerFade(), 0.0f);

    VNodeInput* pin = named->AppendInput(std::make_unique<FloatInput>(named));
    pin->RemoveConnections();
    EXPECT_EQ(window.removed, (std::vector<VNodeInputOutput*>{pin}));
    named->window = nullptr;
}

TEST_F(LayerNodeTest, RemovalNoticeReachesInputsThenOutputsThenTheNode)
{
    std::vector<std::string> seen;
    auto* node = CreateObjectWithNewId<PlainNode>();
    node->AppendInput(std::make_unique<RemovalInput>(node, &seen, "i1"));
    node->AppendInput(std::make_unique<RemovalInput>(node, &seen, "i2"));
    EXPECT_TRUE(node->NotifyObjectRemoved(RemovalPayload(5)));
    EXPECT_EQ(seen, (std::vector<std::string>{"i1", "i2"}));
    node->answer = false;
    EXPECT_FALSE(node->NotifyObjectRemoved(RemovalPayload(5)));
    EXPECT_EQ(node->GetOperationLabel(), "Unknown");
}
