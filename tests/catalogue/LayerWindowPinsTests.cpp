// Pin lookup (a pin's index, the pin a dragged wire attaches to) and the straightening of
// wires between selected nodes.
#include "WindowTestKit.h"

#include "core/util/UniqueId.h"
#include "graph/wires/VConnection.h"
#include "ui/ScopedFlags.h"

using namespace wintest;

namespace
{
class LayerWindowPinsTest : public WindowTest
{
protected:
    ProgramNode* At(const std::string& label, float x, float y, bool selected = true)
    {
        ProgramNode* n = Node(label, 71, glm::vec2(x, y));
        n->In(kFloat).In(kFloat).In(kFloat).Out(kFloat).Out(kFloat).Out(kFloat);
        SetElementSelected(*n, selected);
        window->AddNode(n);
        return n;
    }
    static float Y(const VLayerNode* n) { return n->Position.Value().y; }
};
} // namespace

TEST_F(LayerWindowPinsTest, PinIndexIsThePositionInItsListAndMinusOneForLifelines)
{
    ProgramNode* n = Node("n");
    n->Lifelines().In(kFloat).In(kFloat).Out(kFloat).Out(kFloat);
    EXPECT_EQ(GetPinIndex(n->inputs[1]), 1);
    EXPECT_EQ(GetPinIndex(n->outputs[0]), 0);
    EXPECT_EQ(GetPinIndex(n->outputs[1]), 1);
    EXPECT_EQ(GetPinIndex(n->InLife), -1);
    EXPECT_EQ(GetPinIndex(n->OutLife), -1);
    EXPECT_EQ(GetPinIndex(nullptr), -1);
}

TEST_F(LayerWindowPinsTest, FindPinForDataTypeTakesLifelinesAndTheFirstPinOfTheType)
{
    ProgramNode* n = Node("n");
    n->Lifelines().In(kBoolean).In(kFloat).In(kFloat).Out(kFloat).Out(kBoolean);
    EXPECT_EQ(FindPinForDataType(n, true, wintest::kLifeline, 50), n->InLife);
    EXPECT_EQ(FindPinForDataType(n, false, wintest::kLifeline, 50), n->OutLife);
    EXPECT_EQ(FindPinForDataType(n, true, kFloat, 50), n->inputs[1]);
    EXPECT_EQ(FindPinForDataType(n, false, kBoolean, 50), n->outputs[1]);
    EXPECT_EQ(FindPinForDataType(n, true, kString, 50), nullptr);
    ProgramNode* bare = Node("bare");
    EXPECT_EQ(FindPinForDataType(bare, true, wintest::kLifeline, 50), nullptr);
    EXPECT_EQ(FindPinForDataType(nullptr, true, kFloat, 50), nullptr);
}

TEST_F(LayerWindowPinsTest, FindPinForDataTypeRetypesAnUntypedNodeByItsFirstMatchingConversion)
{
    // Type 10 lists Float -> Integer first among its conversions from Float.
    WildcardNode* input = CreateObjectWithNewId<WildcardNode>(WindowNodeType_Convert, glm::vec2(0.0f));
    VNodeInputOutput* pin = FindPinForDataType(input, true, kFloat, 50);
    ASSERT_EQ(input->rebuilds.size(), 1u);
    EXPECT_EQ(input->rebuilds[0], std::make_pair(kFloat, kInteger));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->name, "A");  // searched after the retyping

    WildcardNode* output = CreateObjectWithNewId<WildcardNode>(WindowNodeType_Convert, glm::vec2(0.0f));
    pin = FindPinForDataType(output, false, kInteger, 50);
    ASSERT_EQ(output->rebuilds.size(), 1u);
    EXPECT_EQ(output->rebuilds[0], std::make_pair(kFloat, kInteger));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->name, "Result");

    // Once typed it is only searched.
    FindPinForDataType(input, true, kFloat, 50);
    EXPECT_EQ(input->rebuilds.size(), 1u);
}

TEST_F(LayerWindowPinsTest, FindPinForDataTypeMatchesTheObjectKindOfVxObjectPins)
{
    ProgramNode* n = Node("n");
    n->AppendInput(std::make_unique<ObjectKindInput>(n, 0));
    n->AppendInput(std::make_unique<ObjectKindInput>(n, 50));
    n->AppendInput(std::make_unique<ObjectKindInput>(n, 29));
    EXPECT_EQ(FindPinForDataType(n, true, kVxObject, 29), n->inputs[1]);
    EXPECT_EQ(FindPinForDataType(n, true, kVxObject, 0), n->inputs[0]);
}

TEST_F(LayerWindowPinsTest, StraighteningLevelsTheWiresBetweenSelectedNodes)
{
    struct Case
    {
        const char* what;
        bool bFirst;
    } cases[] = {{"A before B", false}, {"B before A", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        ProgramNode *a, *b;
        if (c.bFirst)
        {
            b = At("B", 312, 480);
            a = At("A", 0, 96);
        }
        else
        {
            a = At("A", 0, 96);
            b = At("B", 312, 480);
        }
        Link(a->outputs[2], b->inputs[0]);
        window->StraightenWires();
        if (c.bFirst)
        {
            EXPECT_EQ(Y(b), 480.0f);
            EXPECT_EQ(Y(a), 480.0f - 48.0f);
        }
        else
        {
            EXPECT_EQ(Y(a), 96.0f);
            EXPECT_EQ(Y(b), 96.0f + 48.0f);
        }
        EXPECT_EQ(a->Position.Value().x, 0.0f);
        EXPECT_EQ(b->Position.Value().x, 312.0f);
    }
}

TEST_F(LayerWindowPinsTest, StraightenedWiresRunLevelOnScreenAtEveryUiScale)
{
    // A pin row is 24 units times the UI scale on the canvas, so the wire ends meet at one
    // height whatever the scale and the zoom.
    for (float scale : {1.0f, 2.0f, 1.5f})
    {
        SCOPED_TRACE(scale);
        UiScale = scale;
        window->ClearContent();
        ProgramNode* a = At("A", 0, 96);
        ProgramNode* b = At("B", 312, 480);
        ProgramNode* c = At("C", 624, 0);
        Link(a->outputs[2], b->inputs[0]);
        Link(b->outputs[0], c->inputs[1]);
        // The rows as the canvas numbers them when it draws the nodes.
        for (ProgramNode* n : {a, b, c})
        {
            for (size_t i = 0; i < n->inputs.size(); ++i) n->inputs[i]->rowIndex = static_cast<int32_t>(i);
            for (size_t i = 0; i < n->outputs.size(); ++i) n->outputs[i]->rowIndex = static_cast<int32_t>(i);
        }
        window->StraightenWires();
        EXPECT_EQ(Y(a), 96.0f);
        EXPECT_EQ(Y(b), 96.0f + 48.0f * scale);
        EXPECT_EQ(Y(c), 96.0f + 48.0f * scale - 24.0f * scale);
        NodeCanvasTransform canvas;
        canvas.zoomLevel = 18.0f;
        canvas.origin = glm::vec2(40.0f, 30.0f);
        EXPECT_FLOAT_EQ(PinWireAnchor(*a->outputs[2], canvas).y, PinWireAnchor(*b->inputs[0], canvas).y);
        EXPECT_FLOAT_EQ(PinWireAnchor(*b->outputs[0], canvas).y, PinWireAnchor(*c->inputs[1], canvas).y);
    }
    UiScale = 1.0f;
}

TEST_F(LayerWindowPinsTest, StraighteningCountsTheRowsAsDrawnPastACollapsedGroup)
{
    // B's inputs: a float, a group holding the next two floats, then a float. Collapsed, the
    // group's members share its row, so the last float is drawn on row 2; open, on row 4.
    for (bool collapsed : {true, false})
    {
        SCOPED_TRACE(collapsed ? "collapsed" : "open");
        window->ClearContent();
        ProgramNode* a = At("A", 0, 96);
        ProgramNode* b = Node("B", 71, glm::vec2(312, 480));
        b->In(kFloat);
        auto* group = dynamic_cast<VXGroupSeparatorInput*>(b->AddInput(22, "Group"));
        ASSERT_NE(group, nullptr);
        b->In(kFloat).In(kFloat).In(kFloat);
        group->AddToGroup(b->inputs[2]);
        group->AddToGroup(b->inputs[3]);
        group->collapsed = collapsed;
        SetElementSelected(*b, true);
        window->AddNode(b);
        Link(a->outputs[0], b->inputs[4]);
        window->StraightenWires();
        EXPECT_EQ(Y(b), 96.0f - 24.0f * (collapsed ? 2.0f : 4.0f));

        // The rows as the canvas numbers them when it draws the nodes.
        for (size_t i = 0; i < a->outputs.size(); ++i) a->outputs[i]->rowIndex = static_cast<int32_t>(i);
        const int32_t drawn[] = {0, 1, 1, 1, 2};
        for (size_t i = 0; i < b->inputs.size(); ++i) b->inputs[i]->rowIndex = collapsed ? drawn[i] : static_cast<int32_t>(i);
        EXPECT_FLOAT_EQ(PinWireAnchor(*a->outputs[0], NodeCanvasTransform{}).y,
                        PinWireAnchor(*b->inputs[4], NodeCanvasTransform{}).y);
    }
}

TEST_F(LayerWindowPinsTest, StraighteningFollowsLifelinesAndChainsAndVisitsEachNodeOnce)
{
    ProgramNode* data = At("data", 0, 984);  // a plain data node listed first
    ProgramNode* a = At("A", 0, 0);
    a->Lifelines();
    ProgramNode* b = At("B", 192, 336);
    b->Lifelines();
    ProgramNode* c = At("C", 408, 768);
    ProgramNode* hidden = At("hidden", 600, 552, false);
    ProgramNode* past = At("past", 792, 120);
    Link(a->OutLife, b->InLife);                // B level with A
    Link(b->outputs[1], c->inputs[0]);          // C one row below B
    Link(data->outputs[0], c->inputs[2]);       // C is reached from A's chain first
    Link(c->outputs[0], hidden->inputs[0]);     // an unselected node is not passed through
    Link(hidden->outputs[0], past->inputs[0]);

    window->StraightenWires();
    EXPECT_EQ(Y(a), 0.0f);
    EXPECT_EQ(Y(b), 0.0f);
    EXPECT_EQ(Y(c), 24.0f);
    // The InLife chains go first: the data node listed before them is reached from C (its
    // output 0 feeds C's input 2) and takes its height from there.
    EXPECT_EQ(Y(data), 24.0f + 48.0f);
    EXPECT_EQ(Y(hidden), 552.0f);
    EXPECT_EQ(Y(past), 120.0f);
}

TEST_F(LayerWindowPinsTest, StraighteningIsOneUndoStepAndUpdatesTheDragAnchors)
{
    ProgramNode* a = At("A", 0, 0);
    ProgramNode* b = At("B", 192, 288);
    ProgramNode* c = At("C", 408, 0);
    Link(a->outputs[1], b->inputs[0]);
    Link(a->outputs[0], c->inputs[0]);  // c is level already
    window->StraightenWires();
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(LastEntryPropertyEvents(), 1u);  // only B moved
    EXPECT_EQ(b->Position.committed, glm::vec3(192.0f, 24.0f, 0.0f));
    EXPECT_EQ(b->DragAnchorPosition, glm::vec2(192.0f, 24.0f));
    EXPECT_EQ(b->DragAnchorSize, glm::vec2(100.0f, 72.0f));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Y(b), 288.0f);

    // Without wires nothing moves and nothing is recorded.
    window->ClearContent();
    At("lonely", 0, 48);
    window->StraightenWires();
    EXPECT_EQ(undo->History().size(), 1u);
}

// A program written for duplication carries pin ids no live pin holds, and every live pin,
// lifelines too, has its own id back afterwards: the ids it gives back are its own, in the order
// they were taken, and the set of ids in use holds each of them once, as before.
TEST_F(LayerWindowPinsTest, AProgramWrittenWithFreshPinIdsGivesEveryPinItsOwnIdBack)
{
    ProgramNode* a = Node("a");
    a->Lifelines().In(kFloat).In(kBoolean).Out(kFloat);
    ProgramNode* b = Node("b");
    b->In(kFloat).Out(kFloat).Out(kString);
    window->AddNode(a);
    window->AddNode(b);
    Link(a->outputs[0], b->inputs[0]);
    std::vector<std::pair<VNodeInputOutput*, std::string>> pins;
    for (ProgramNode* n : {a, b})
    {
        if (n->InLife) pins.push_back({n->InLife, n->InLife->UidText()});
        for (VNodeInput* p : n->inputs) pins.push_back({p, p->UidText()});
        if (n->OutLife) pins.push_back({n->OutLife, n->OutLife->UidText()});
        for (VNodeOutput* p : n->outputs) pins.push_back({p, p->UidText()});
    }
    ASSERT_EQ(pins.size(), 8u);
    const size_t idsInUse = UniqueIdCount();

    std::string text;
    {
        IdRegenerationScope fresh;
        JsonWriter w(text, JsonWriter::PrettyStyle());
        w.StartObject();
        window->WriteSetupJson(w);
        w.EndObject();
    }
    for (const auto& [pin, id] : pins)
    {
        SCOPED_TRACE(pin->name);
        EXPECT_EQ(pin->UidText(), id);
        EXPECT_TRUE(IsUniqueIdInUse(id.c_str()));
        EXPECT_EQ(text.find("\"" + id + "\""), std::string::npos) << "the written program names none of the live ids";
    }
    EXPECT_EQ(UniqueIdCount(), idsInUse) << "the ids handed out for the copy are not left in use";
}
