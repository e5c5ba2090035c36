#include "GraphTestKit.h"

#include <algorithm>

namespace
{
using StructuralPinsTest = GraphTest;
}

TEST_F(StructuralPinsTest, ClassesCarryTheirTypesAndDisplay)
{
    TestNode* node = MakeNode();
    VLifeInput lifeIn(node);
    VLifeOutput lifeOut(node);
    VXEventInput event(node, 4);
    VXBlankInput blankIn(node);
    VXBlankOutput blankOut(node);
    VXGroupSeparatorInput groupIn(node, "G");
    VXGroupSeparatorOutput groupOut(node, "G");
    struct Case
    {
        VNodeInputOutput* pin;
        int32_t type, display;
        bool output;
        uint32_t flags;
    } cases[] = {
        {&lifeIn, 9, 3, false, 0},   {&lifeOut, 9, 3, true, 0}, {&event, 85, 3, false, 0},
        {&blankIn, 83, 0, false, 1}, {&blankOut, 83, 0, true, 1}, {&groupIn, 22, 2, false, 0},
        {&groupOut, 22, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.pin->DataTypeId(), c.type);
        EXPECT_EQ(c.pin->displayType, c.display) << c.type;
        EXPECT_EQ(c.pin->isOutput, c.output) << c.type;
        EXPECT_EQ(c.pin->flags, c.flags) << c.type;
    }
    EXPECT_EQ(lifeIn.name, "");
    EXPECT_EQ(event.name, "Trigger");
    EXPECT_FLOAT_EQ(event.widgetWidth, 120.0f);
    EXPECT_EQ(event.index, 4);
}

TEST_F(StructuralPinsTest, FireRunsTheConnectedNodeWithTheMarkSetOnlyMeanwhile)
{
    TestNode* self = MakeNode();
    TestNode* next = MakeNode();
    TestNode* loop = MakeNode();
    VLifeOutput out(self);
    out.Fire(loop);
    EXPECT_TRUE(next->executions.empty());
    EXPECT_FALSE(out.updatedThisFrame);

    VLifeInput in(next);
    out.AddConnection(&in);
    in.Connect(&out);
    bool seen = false;
    next->out = &out;
    next->firingSeen = &seen;
    out.Fire(loop);
    ASSERT_EQ(next->executions, (std::vector<VLayerNode*>{loop}));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(out.firing);
    EXPECT_TRUE(out.updatedThisFrame);

    // A lifeline input with three sources pulls nothing.
    VLifeOutput a(loop), b(loop), c(loop);
    in.Connect(&a);
    in.Connect(&b);
    in.Connect(&c);
    in.Pull(nullptr);
    EXPECT_TRUE(loop->executions.empty());
}

namespace
{
// A node whose run fires the pin that runs it once more, first taking that pin's wire away
// when asked (a downstream edit of the graph): it samples the pin's mark after the inner fire.
class RefiringNode : public TestNode
{
public:
    using TestNode::TestNode;
    void Execute(VLayerNode* loopSource) override
    {
        TestNode::Execute(loopSource);
        if (executions.size() != 1) return;
        if (unwire) firingPin->Disconnect(static_cast<VNodeInput*>(nullptr));
        firingPin->Fire(loopSource);
        markAfterInnerFire = firingPin->firing;
    }
    VLifeOutput* firingPin = nullptr;
    bool unwire = false;
    bool markAfterInnerFire = false;
};
}

// A fire reached again from its own downstream run, wired or left without its wire, leaves the
// outer fire's mark standing until the outer fire returns.
TEST_F(StructuralPinsTest, AFireWithinAFireLeavesTheOuterMarkUntilTheOuterReturns)
{
    for (bool unwire : {true, false})
    {
        SCOPED_TRACE(unwire ? "wire taken away" : "wire kept");
        TestNode* self = MakeNode();
        RefiringNode* next = CreateObjectWithNewId<RefiringNode>(1, glm::vec2(0.0f));
        VLifeOutput out(self);
        VLifeInput in(next);
        out.AddConnection(&in);
        in.Connect(&out);
        next->firingPin = &out;
        next->unwire = unwire;
        out.Fire(nullptr);
        EXPECT_EQ(next->executions.size(), unwire ? 1u : 2u);
        EXPECT_TRUE(next->markAfterInnerFire);
        EXPECT_FALSE(out.firing);
        out.Disconnect(static_cast<VNodeInput*>(nullptr));
        in.Disconnect(static_cast<VNodeOutput*>(nullptr));
    }
}

TEST_F(StructuralPinsTest, TriggerCommandCountsModulo256AndOnlyTheExactWord)
{
    TestNode* node = MakeNode();
    VXEventInput event(node, 0);
    for (const char* other : {"trigger", "Trigger ", "", " Trigger"})
    {
        event.HandleCommand(other);
        EXPECT_EQ(event.counter, 0) << other;
    }
    for (int i = 0; i < 255; ++i) event.HandleCommand("Trigger");
    EXPECT_EQ(event.counter, 255);
    event.HandleCommand("Trigger");
    EXPECT_EQ(event.counter, 0);
}

TEST_F(StructuralPinsTest, TriggerAndPressFollowTheLayerState)
{
    TestNode* node = MakeNode();
    TestLayer layer;
    std::vector<std::tuple<uint32_t, int32_t, std::string>> sent;
    GetObjectEventSender() = [&sent](uint32_t id, int32_t pin, const std::string& e) { sent.emplace_back(id, pin, e); };
    struct Case
    {
        bool hasLayer, active, playing;
        int tryCount, pressCount;  // counter after TryTrigger(false) / after Press on a fresh pin
    } cases[] = {
        {false, false, false, 1, 1},
        {true, true, true, 1, 1},
        {true, true, false, 1, 0},   // a press while not playing does nothing
        {true, false, true, 0, 0},   // an inactive layer refuses the trigger
        {true, false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        node->layer = c.hasLayer ? &layer : nullptr;
        layer.active = c.active;
        layer.playing = c.playing;
        VXEventInput tried(node, 2);
        EXPECT_EQ(tried.TryTrigger(false), c.tryCount == 1);
        EXPECT_EQ(tried.counter, c.tryCount);
        EXPECT_TRUE(tried.TryTrigger(true));
        EXPECT_EQ(tried.counter, c.tryCount + 1);

        sent.clear();
        VXEventInput pressed(node, 2);
        pressed.Press();
        EXPECT_EQ(pressed.counter, c.pressCount);
        ASSERT_EQ(sent.size(), static_cast<size_t>(c.pressCount));
        if (c.pressCount) { EXPECT_EQ(sent[0], std::make_tuple(node->VXId(), 2, std::string("Trigger"))); }
    }

    // A variable's pin asks the variable's layer and names the variable with pin index -1.
    TestVariable variable;
    variable.layer = &layer;
    layer.active = true;
    layer.playing = true;
    VXEventInput embedded(&variable);
    sent.clear();
    embedded.Trigger();
    EXPECT_EQ(embedded.counter, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_tuple(777u, -1, std::string("Trigger")));
    layer.active = false;
    embedded.Trigger();
    EXPECT_EQ(embedded.counter, 1);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(StructuralPinsTest, ButtonLabelKeepsTheSuffixWithinFortyCharacters)
{
    TestNode* node = MakeNode();
    VXEventInput event(node, 0);
    EXPECT_EQ(event.ButtonLabel(), "Trigger###event");
    event.name = std::string(50, 'x');
    EXPECT_EQ(event.ButtonLabel(), std::string(31, 'x') + "###event");
    // A cut never splits a UTF-8 sequence.
    event.name = std::string(30, 'x') + "\xC3\xA9" + "yyyy";
    EXPECT_EQ(event.ButtonLabel(), std::string(30, 'x') + "###event");
}

TEST_F(StructuralPinsTest, GroupPinsWriteAndReadCollapsedOnlyAsTrue)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* data;
        bool before, after;
    } cases[] = {
        {R"({"Collapsed": true})", false, true}, {R"({"Collapsed": 1})", false, false},
        {R"({"Collapsed": false})", true, false}, {R"({})", true, true},
    };
    for (const Case& c : cases)
    {
        VXGroupSeparatorInput in(node, "G");
        VXGroupSeparatorOutput out(node, "G");
        in.collapsed = out.collapsed = c.before;
        in.ReadData(Parse(c.data));
        out.ReadData(Parse(c.data));
        EXPECT_EQ(in.collapsed, c.after) << c.data;
        EXPECT_EQ(out.collapsed, c.after) << c.data;
    }
    VXGroupSeparatorInput in(node, "G");
    in.collapsed = true;
    EXPECT_NE(PinJson(in).find("\"Data\": {\"Collapsed\": true}"), std::string::npos) << PinJson(in);
}

TEST_F(StructuralPinsTest, GroupMembershipByAddAndAfterARead)
{
    TestNode* node = MakeNode();
    VXGroupSeparatorInput head(node, "Head");
    VXBlankInput member(node, "m");
    head.AddToGroup(&member);
    head.AddToGroup(&member);
    EXPECT_EQ(head.members.size(), 1u);
    EXPECT_EQ(member.group, &head);

    // Pins read from a document name their group by its stored id.
    VXGroupSeparatorInput readHead(node, "Head");
    readHead.ReadJson(Parse(R"({"ID": "storedGroupIdAAAA"})"));
    VXBlankInput a(node), b(node), c(node);
    a.pendingGroupId = "storedGroupIdAAAA";
    b.pendingGroupId = "someOtherIdBBBBB";
    VXGroupSeparatorOutput outHead(node, "Out");
    outHead.ReadJson(Parse(R"({"ID": "storedGroupIdAAAA"})"));  // same id on the other side
    VXBlankOutput o(node);
    o.pendingGroupId = "storedGroupIdAAAA";
    ResolvePinGroups({&readHead, &a, &b, &c}, {&outHead, &o});
    EXPECT_EQ(readHead.members, (std::vector<VNodeInputOutput*>{&a}));
    EXPECT_EQ(a.group, &readHead);
    EXPECT_EQ(b.group, nullptr);
    EXPECT_EQ(c.group, nullptr);
    EXPECT_EQ(outHead.members, (std::vector<VNodeInputOutput*>{&o}));
    EXPECT_EQ(o.outputGroup, &outHead);
}

// A pin heads into one group at a time. A stored program may name another group for a pin
// than the one its node put it in (an older layout, a file edited by hand): the pin then
// leaves its first group, so that no group keeps counting it, or keeps its address once a pin
// rebuild deletes it.
TEST_F(StructuralPinsTest, APinMovedToAnotherGroupLeavesTheFirst)
{
    TestNode* node = MakeNode();
    auto* placement = static_cast<VXGroupSeparatorInput*>(node->AddInput(PinDataType_GroupName, "Placement"));
    VNodeInput* x = node->AddInput(PinDataType_Blank, "X");
    auto* blending = static_cast<VXGroupSeparatorInput*>(node->AddInput(PinDataType_GroupName, "Blending"));
    auto* outs = static_cast<VXGroupSeparatorOutput*>(node->AddOutput(PinDataType_GroupName, "Outs"));
    VNodeOutput* o = node->AddOutput(PinDataType_Blank, "O");
    auto* more = static_cast<VXGroupSeparatorOutput*>(node->AddOutput(PinDataType_GroupName, "More"));
    placement->AddToGroup(x);
    outs->AddToGroup(o);

    // The read names the other group of each side.
    blending->ReadJson(Parse(R"({"ID": "blendingGroupAAAA"})"));
    more->ReadJson(Parse(R"({"ID": "moreOutputsGroupA"})"));
    x->pendingGroupId = "blendingGroupAAAA";
    o->pendingGroupId = "moreOutputsGroupA";
    ResolvePinGroups(node->inputs, node->outputs);
    EXPECT_EQ(x->group, blending);
    EXPECT_EQ(blending->members, (std::vector<VNodeInputOutput*>{x}));
    EXPECT_TRUE(placement->members.empty()) << "the first group still lists the pin";
    EXPECT_EQ(o->outputGroup, more);
    EXPECT_EQ(more->members, (std::vector<VNodeInputOutput*>{o}));
    EXPECT_TRUE(outs->members.empty()) << "the first output group still lists the pin";

    // Deleting the pin leaves no group holding it.
    DestroyPin(x);
    node->inputs.erase(std::find(node->inputs.begin(), node->inputs.end(), x));
    EXPECT_TRUE(placement->members.empty());
    EXPECT_TRUE(blending->members.empty());
}
