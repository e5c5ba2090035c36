// A layer's program computing with the layer's own variables on a small real timeline: a
// getter reads "Input", Add and Multiply compute, Larger and If route, and one of two setters
// writes the result back into "Result". A variable of one layer is out of another's reach.
#include "layers/LayerTestKit.h"

#include "variables/VVariable.h"
#include "variables/VXEventVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "logic/ArithmeticNodes.h"
#include "logic/FlowNodes.h"
#include "logic/VReferenceNode.h"
#include "logic/ValueNodes.h"

#include <cmath>

using namespace layertest;

namespace
{
class LayerProgramTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        timeline = MakeTimeline();
    }
    VLayer* VariableLayer(uint32_t id)
    {
        VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f, id);
        layer->CreateNewLayerVariables();
        return layer;
    }
    static VVariable* Custom(VLayer* layer, int32_t type, const char* name)
    {
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        EXPECT_NE(custom, nullptr);
        VVariable* v = layer->variables->AddVariableOfType(custom, type);
        EXPECT_NE(v, nullptr);
        if (v) v->Name.SetText(name);
        return v;
    }
    static float FloatOf(VVariable* v) { return static_cast<VXFloatInput*>(v->GetInput())->value.Value(); }
    VReferenceNode* Reference(VLayer* layer, VVariable* v, bool getter)
    {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, v, getter));
        EXPECT_NE(node, nullptr);
        if (node)
        {
            EXPECT_TRUE(layer->AddNode(node));
        }
        return node;
    }
    VLayerNode* Typed(VLayer* layer, int32_t type, int32_t dataType)
    {
        VLayerNode* node = AddNode(layer, type);
        EXPECT_NE(FindPinForDataType(node, true, dataType, 50), nullptr);
        return node;
    }
    void PlayTo(VLayer* layer, double playhead)
    {
        timeline->playhead = playhead;
        Frame({layer});
    }
    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerProgramTest, AGetterFeedsArithmeticAComparisonRoutesAndASetterWritesBack)
{
    VLayer* layer = VariableLayer(100);
    // The built-in groups come first, the user's variables after them.
    ASSERT_GE(layer->variables->GroupList().size(), 3u);
    EXPECT_STREQ(layer->variables->GroupList()[0]->LabelText(), "General");
    EXPECT_STREQ(layer->variables->GroupList()[1]->LabelText(), "DMX");
    VVariable* input = Custom(layer, 1, "Input");
    VVariable* result = Custom(layer, 1, "Result");

    VLayerNode* tick = AddNode(layer, kTickNodeType);
    VReferenceNode* getter = Reference(layer, input, true);
    VLayerNode* add = Typed(layer, kSumNodeType, 1);
    VLayerNode* multiply = Typed(layer, kMultiplyNodeType, 1);
    VLayerNode* larger = Typed(layer, kLargerNodeType, 1);
    VLayerNode* branch = AddNode(layer, kIfNodeType);
    VReferenceNode* high = Reference(layer, result, false);
    VReferenceNode* low = Reference(layer, result, false);

    // Result = (Input + 2) * 3 when that is larger than 10, else -1.
    Wire(layer, getter->outputs[0], add->inputs[0]);
    static_cast<VXFloatInput*>(add->inputs[1])->value.SetSilently(2.0f);
    Wire(layer, add->outputs[0], multiply->inputs[0]);
    static_cast<VXFloatInput*>(multiply->inputs[1])->value.SetSilently(3.0f);
    Wire(layer, multiply->outputs[0], larger->inputs[0]);
    static_cast<VXFloatInput*>(larger->inputs[1])->value.SetSilently(10.0f);
    Wire(layer, larger->outputs[0], branch->inputs[0]);
    Wire(layer, tick->outputs[0], branch->InLife);
    Wire(layer, branch->outputs[0], high->InLife);
    Wire(layer, multiply->outputs[0], high->inputs[0]);
    Wire(layer, branch->outputs[1], low->InLife);
    static_cast<VXFloatInput*>(low->inputs[0])->value.SetSilently(-1.0f);

    struct Step
    {
        float input;
        float expected;
    };
    const Step steps[] = {{4.0f, 18.0f}, {1.0f, -1.0f}, {2.5f, 13.5f}, {-50.0f, -1.0f}};
    double playhead = 1.0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.input);
        static_cast<VXFloatInput*>(input->GetInput())->value.SetSilently(s.input);
        PlayTo(layer, playhead);
        playhead += 0.5;
        EXPECT_FLOAT_EQ(FloatOf(result), s.expected);
    }
}

TEST_F(LayerProgramTest, ALayersVariableIsReachableOnlyFromItsOwnLayersWindow)
{
    VLayer* a = VariableLayer(100);
    VLayer* b = VariableLayer(101);
    VVariable* own = Custom(a, 1, "Own");
    VLayerNode* inA = CreateReferenceNode(glm::vec2(0.0f), a, own, true);
    ASSERT_TRUE(a->AddNode(inA));
    VReferenceNode* inB = static_cast<VReferenceNode*>(CreateNodeOfType(kReferenceNodeTypeId, b, glm::vec2(0.0f)));
    ASSERT_TRUE(b->AddNode(inB));
    EXPECT_TRUE(static_cast<VReferenceNode*>(inA)->InScope(own));
    EXPECT_FALSE(inB->InScope(own));
    EXPECT_FALSE(inB->Repoint(own));
    EXPECT_EQ(inB->Variable(), nullptr);
}

// A setter fed no number (the arcsine of 1.57 rad) leaves a time variable as it was and puts a
// ranged one at its minimum, as the variable's own setter does: the layer's start and duration
// never become no number.
TEST_F(LayerProgramTest, ASetterFedNoNumberLeavesTimesAsTheyWereAndRangesAtTheirMinimum)
{
    VLayer* layer = VariableLayer(100);
    VVariableSubList* general = layer->variables->GroupList()[0];
    ASSERT_GE(general->Variables().size(), 4u);
    VVariable* start = general->Variables()[2];
    VVariable* duration = general->Variables()[3];
    ASSERT_STREQ(start->Name.Text(), "Start");
    ASSERT_STREQ(duration->Name.Text(), "Duration");
    VVariable* ranged = Custom(layer, 1, "Ranged");
    auto* rangedPin = static_cast<VXFloatInput*>(ranged->GetInput());
    rangedPin->minimum.SetSilently(-3.0f);
    rangedPin->maximum.SetSilently(7.0f);
    rangedPin->value.SetSilently(2.0f);

    VLayerNode* tick = AddNode(layer, kTickNodeType);
    VLayerNode* trig = AddNode(layer, kFloatTrigonometryNodeType);
    ASSERT_NE(trig, nullptr);
    static_cast<VXFloatInput*>(trig->inputs[0])->value.SetSilently(90.0f);
    static_cast<VIntegerInput*>(trig->inputs[1])->value.SetSilently(3);  // "Asinf"
    VNodeInputOutput* life = tick->outputs[0];
    for (VVariable* v : {start, duration, ranged})
    {
        VReferenceNode* setter = Reference(layer, v, false);
        Wire(layer, life, setter->InLife);
        Wire(layer, trig->outputs[0], setter->inputs[0]);
        life = setter->OutLife;
    }
    PlayTo(layer, 1.0);
    EXPECT_TRUE(std::isnan(static_cast<VXFloatOutput*>(trig->outputs[0])->value));
    EXPECT_FLOAT_EQ(layer->Start(), 0.0f);
    EXPECT_FLOAT_EQ(layer->Duration(), 100.0f);
    EXPECT_FLOAT_EQ(FloatOf(ranged), -3.0f);
}

// An Event getter on a layer fires for triggers while its layer plays; triggers that came while
// the layer was out of play are not fired when it comes back, whether the variable is the
// layer's own or one of a list without owner (the global scope), whose triggers go on counting.
TEST_F(LayerProgramTest, AnEventGetterForgetsTriggersThatCameWhileItsLayerWasOutOfPlay)
{
    for (const bool own : {true, false})
    {
        SCOPED_TRACE(own ? "the layer's variable" : "a global variable");
        VLayer* layer = MakeLayer(timeline, 10.0f, 10.0f, own ? 100u : 101u);
        layer->CreateNewLayerVariables();
        VVariableList* globals = own ? nullptr : CreateObject<VVariableList>(700u, VariableListOwner{}, false);
        VVariable* go = nullptr;
        if (own)
            go = Custom(layer, 85, "Go");
        else
            go = globals->AddVariableOfType(globals->CreateSubList("Custom"), 85);
        auto* event = dynamic_cast<VXEventVariable*>(go);
        ASSERT_NE(event, nullptr);
        VReferenceNode* getter = Reference(layer, go, true);
        ASSERT_TRUE(getter->IsEvent);
        auto* counting = AddNode<CountingNode>(layer, kCountingNodeType);
        Wire(layer, getter->outputs[0], counting->InLife);

        PlayTo(layer, 12.0);
        PlayTo(layer, 12.5);
        ASSERT_TRUE(layer->IsActive());
        EXPECT_EQ(counting->updates, 0);
        event->Trigger();
        PlayTo(layer, 13.0);
        EXPECT_EQ(counting->updates, 1);

        // Out of play: triggers come and are not fired, then or later.
        struct Step
        {
            double playhead;
            int triggers;
            int fired;
        };
        const Step steps[] = {{25.0, 0, 1}, {25.5, 0, 1}, {26.0, 2, 1}, {26.5, 1, 1}, {12.0, 0, 1}, {12.5, 0, 1},
                              {13.0, 1, 2}, {13.5, 0, 2}};
        for (const Step& s : steps)
        {
            SCOPED_TRACE(s.playhead);
            for (int i = 0; i < s.triggers; ++i) event->Trigger();
            PlayTo(layer, s.playhead);
            EXPECT_EQ(counting->updates, s.fired);
        }
        RemoveObject(layer);
        if (globals) RemoveObject(globals);
    }
}

// A double click on a reference node shows its variable: the variable becomes the only one
// marked in its layer's list.
TEST_F(LayerProgramTest, OpeningAReferenceNodeMarksOnlyItsVariable)
{
    VLayer* layer = VariableLayer(100);
    VVariable* first = Custom(layer, 1, "First");
    VVariable* second = Custom(layer, 2, "Second");
    VVariable* third = Custom(layer, 3, "Third");
    ASSERT_TRUE(first && second && third);
    VReferenceNode* getter = Reference(layer, second, true);
    VReferenceNode* setter = Reference(layer, third, false);
    first->Selected = true;
    third->Selected = true;

    getter->OpenEditor();
    EXPECT_FALSE(first->Selected);
    EXPECT_TRUE(second->Selected);
    EXPECT_FALSE(third->Selected);

    setter->OpenEditor();
    EXPECT_FALSE(second->Selected);
    EXPECT_TRUE(third->Selected);
}
