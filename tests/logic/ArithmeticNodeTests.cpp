// Arithmetic, logic and comparison nodes made by the node factory, typed the way a dropped wire
// types them, and run through the node execution path: one table per rule.
#include "LogicTestKit.h"

#include "graph/nodes/TypedArithmetic.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "logic/ArithmeticNodes.h"
#include "logic/FlowNodes.h"
#include "logic/VConverterNode.h"
#include "catalogue/CatalogueRegistration.h"
#include "core/wiring/Subsystems.h"

#include <climits>
#include <rapidjson/document.h>
#include <cmath>
#include <functional>
#include <limits>

using namespace logictest;

namespace
{
// Fixture shared by all the tests here. A case makes a node with Typed, writes its unwired inputs
// with Set, executes it with Run and reads the result with Get. Set and Get trade in double, which
// holds every int32_t and every float exactly, so one table can mix Integer, Float and Boolean
// pins.
class ArithmeticNodesTest : public LogicNodesTest
{
protected:
    // A node of the type, retyped for the input type when it is a wildcard.
    VLayerNode* Typed(int32_t nodeType, int32_t dataType)
    {
        VLayerNode* node = Make(nodeType);
        // Only a node that still carries the adaptive flag is retyped; for one with fixed pins
        // dataType is not looked at, so the Boolean node rows can pass 0. The check inside is an
        // EXPECT because the ASSERT macros return without a value and cannot stand in a function
        // that returns a pointer.
        if (node && (node->nodeFlags & NodeFlag_AdaptivePins))
        {
            // The search is called for its side effect: finding a pin for the data type replaces
            // the placeholder with the pins of that type. The pin it returns is needed here only
            // to see that the type was accepted.
            EXPECT_NE(FindPinForDataType(node, true, dataType, 50), nullptr) << nodeType << " " << dataType;
        }
        return node;
    }
    void Run(VLayerNode* node)
    {
        // A node that already ran this frame is not run again, so the flag has to go first. Only
        // this node's flag is cleared: a wired source that has run keeps its old output unless the
        // test clears its flag too.
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    static void Set(VNodeInput* in, double v)
    {
        // The cast drops the fraction, so 1.5 written to an Integer input becomes 1, and a value
        // outside the int32_t range or NaN has no defined result. The tables therefore put 1e20,
        // NaN and 0.5 in positions where the typed node has a Float input, such as the factor of
        // an Integer Multiply.
        if (auto* i = dynamic_cast<VIntegerInput*>(in)) i->value.SetSilently(static_cast<int32_t>(v));
        else if (auto* f = dynamic_cast<VXFloatInput*>(in)) f->value.SetSilently(static_cast<float>(v));
        else if (auto* b = dynamic_cast<VBooleanInput*>(in)) b->value.SetSilently(v != 0.0);
        else ADD_FAILURE() << "no settable input " << in->name;
    }
    static double Get(VNodeOutput* out)
    {
        if (auto* i = dynamic_cast<VIntegerOutput*>(out)) return i->value;
        if (auto* f = dynamic_cast<VXFloatOutput*>(out)) return f->value;
        if (auto* b = dynamic_cast<VBooleanOutput*>(out)) return b->value ? 1.0 : 0.0;
        // The failure is recorded before 0.0 goes back, so a case that expects 0 or false cannot
        // pass on an output of another type.
        ADD_FAILURE() << "no readable output " << out->name;
        return 0.0;
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST_F(ArithmeticNodesTest, NumberOperationsFollowTheirTypeRules)
{
    struct Case
    {
        const char* what;
        // Here type is the data type the wildcard is typed for, 1 for Float and 2 for Integer. It
        // does not fix the type of the later operands: an Integer Multiply still takes 1.5 as a
        // factor.
        int32_t node, type;
        std::vector<double> values;  // the inputs in pin order; extra values add a grown input
        double expected;
    };
    // Integer results are truncated toward zero: 7 / -2 is -3.5 and gives -3, 3 * 1.5 is 4.5 and
    // gives 4. A zero divisor is skipped, so 7 / 0 stays 7. 2e9 / 0.5 is 4e9, above INT32_MAX, and
    // is held there. Modulo keeps the sign of the dividend and gives 0 for a zero divisor;
    // INT32_MIN with -1 must also give 0, though the plain C++ operator overflows on it. Halves
    // round away from zero. The absolute value of INT32_MIN has no int32_t form, so it stays.
    const Case cases[] = {
        {"Integer 7 / 2", kDivideNodeType, 2, {7, 2}, 3},
        {"Integer 7 / -2", kDivideNodeType, 2, {7, -2}, -3},
        {"Integer 7 / 0", kDivideNodeType, 2, {7, 0}, 7},
        {"Float 1 / 0", kDivideNodeType, 1, {1, 0}, 1},
        {"Integer 2e9 / 0.5 saturates", kDivideNodeType, 2, {2000000000, 0.5}, INT32_MAX},
        {"Integer 7 / NaN gives 0", kDivideNodeType, 2, {7, kNaN}, 0},
        {"Integer 7 + -2", kSumNodeType, 2, {7, -2}, 5},
        {"Integer 7 - 2 - 3", kSubtractNodeType, 2, {7, 2, 3}, 2},
        {"Integer 3 * 1.5", kMultiplyNodeType, 2, {3, 1.5}, 4},
        {"Integer 3 * 1e20 saturates", kMultiplyNodeType, 2, {3, 1e20}, INT32_MAX},
        {"Integer 3 * -1e20 saturates", kMultiplyNodeType, 2, {3, -1e20}, INT32_MIN},
        {"Integer 3 * NaN gives 0", kMultiplyNodeType, 2, {3, kNaN}, 0},
        {"Float 1.5 * 2 * 2", kMultiplyNodeType, 1, {1.5, 2, 2}, 6},
        {"Mod -7, 3", kModulosNodeType, 2, {-7, 3}, -1},
        {"Mod 7, 0", kModulosNodeType, 2, {7, 0}, 0},
        {"Mod INT_MIN, -1", kModulosNodeType, 2, {INT32_MIN, -1}, 0},
        {"round 2.5", kFloatRoundNodeType, 1, {2.5, 0}, 3},
        {"round -2.5", kFloatRoundNodeType, 1, {-2.5, 0}, -3},
        {"round 1.23456 to 3", kFloatRoundNodeType, 1, {1.23456, 3}, 1.235},
        {"round to 12 is to 8", kFloatRoundNodeType, 1, {1.123456789, 12}, 1.12345679},
        {"sqrt 9", kFloatSqrtNodeType, 1, {9}, 3},
        {"Negative Integer", kNegativeNodeType, 2, {5}, -5},
        {"Absolute Integer", kAbsoluteValueNodeType, 2, {-5}, 5},
        {"Absolute INT_MIN stays", kAbsoluteValueNodeType, 2, {INT32_MIN}, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = Typed(c.node, c.type);
        ASSERT_NE(node, nullptr);
        // Runs only when a row has more values than the typed node has inputs, as in 7 - 2 - 3.
        // Sum and Multiply grow through their own methods; another node gets a plain input of its
        // first input's type. The ASSERT ends the test if that input is refused, where the loop
        // would otherwise go on without end.
        while (node->inputs.size() < c.values.size())
        {
            if (auto* sum = dynamic_cast<VSumNode*>(node)) sum->AddAddend();
            else if (auto* mul = dynamic_cast<VMultiplyNode*>(node)) mul->AddFactor();
            else ASSERT_TRUE(node->AddInput(node->inputs[0]->DataTypeId(), "Subtrahend"));
        }
        for (size_t i = 0; i < c.values.size(); ++i) Set(node->inputs[i], c.values[i]);
        Run(node);
        // The tolerance grows with the expected value and does not fall below 1e-6: an expected 0
        // allows 1e-6, an expected 6 allows 6e-6. A Float output cannot hold decimals such as
        // 1.235 exactly, so an exact comparison would fail.
        EXPECT_NEAR(Get(node->outputs[0]), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)));
    }
}

// The composite types: colours, vectors and textures through the nodes a wire of their type
// makes, and the timecode sum of the arithmetic service (a stored node with timecode pins).
TEST_F(ArithmeticNodesTest, CompositeValuesFollowTheirTypeRules)
{
    // These casts are unchecked, so a row must use the helper that fits the pin its own type
    // gives. The rows capture the helpers by reference, which holds because prepare is called
    // while this test is still running.
    auto vec2 = [](VNodeInputOutput* p, glm::vec2 v) { static_cast<VVec2Input*>(p)->value.SetSilently(v); };
    auto vec3 = [](VNodeInputOutput* p, glm::vec3 v) { static_cast<VVec3Input*>(p)->value.SetSilently(v); };
    auto number = [](VNodeInputOutput* p, float v) { static_cast<VXFloatInput*>(p)->value.SetSilently(v); };
    struct Case
    {
        const char* what;
        int32_t node, type;
        // May be null, as in the texture row, which runs the node with its inputs as they were
        // made; the loop tests it before the call.
        std::function<void(VLayerNode*)> prepare;
        std::function<void(VNodeOutput*)> check;
    };
    const Case cases[] = {
        {"Negative of a colour is one minus each channel", kNegativeNodeType, PinDataType_Color,
         [](VLayerNode* n) { static_cast<VColorInput*>(n->inputs[0])->value.SetSilently(PinColor(0.2f, 0.4f, 0.6f, 1.0f)); },
         [](VNodeOutput* o) {
             const PinColor c = static_cast<VColorOutput*>(o)->value;
             EXPECT_NEAR(c[0], 0.8f, 1e-6f);
             EXPECT_NEAR(c[1], 0.6f, 1e-6f);
             EXPECT_NEAR(c[2], 0.4f, 1e-6f);
             // Alpha is inverted like the other channels: 1 - 1 gives 0, so an opaque colour comes
             // out fully transparent.
             EXPECT_NEAR(c[3], 0.0f, 1e-6f);
         }},
        {"Vec2 divided by 2 and by 0: the zero is skipped", kDivideNodeType, PinDataType_Vec2,
         [&](VLayerNode* n) {
             vec2(n->inputs[0], {6.0f, -4.0f});
             number(n->inputs[1], 2.0f);
             // The third divisor has to be added before it can be written as inputs[2]. The
             // expected result is (6, -4) / 2 = (3, -2), with the 0 after it changing nothing.
             n->AddInput(PinDataType_Float, "Input");
             number(n->inputs[2], 0.0f);
         },
         [](VNodeOutput* o) { EXPECT_EQ(static_cast<VVec2Output*>(o)->value, glm::vec2(3.0f, -2.0f)); }},
        {"Vec3 times each factor", kMultiplyNodeType, PinDataType_Vec3,
         [&](VLayerNode* n) {
             vec3(n->inputs[0], {1.0f, 2.0f, 3.0f});
             number(n->inputs[1], 2.0f);
             // AddFactor gives a factor of type Float, not Vec3, so number() writes it: (1, 2, 3)
             // * 2 * -1 is (-2, -4, -6).
             static_cast<VMultiplyNode*>(n)->AddFactor();
             number(n->inputs[2], -1.0f);
         },
         [](VNodeOutput* o) { EXPECT_EQ(static_cast<VVec3Output*>(o)->value, glm::vec3(-2.0f, -4.0f, -6.0f)); }},
        {"Vec2 minus the sum of the others", kSubtractNodeType, PinDataType_Vec2,
         [&](VLayerNode* n) {
             vec2(n->inputs[0], {5.0f, 5.0f});
             vec2(n->inputs[1], {1.0f, 2.0f});
         },
         [](VNodeOutput* o) { EXPECT_EQ(static_cast<VVec2Output*>(o)->value, glm::vec2(4.0f, 3.0f)); }},
        {"Length of the Vec3 (2, 3, 6)", kVectorLengthNodeType, PinDataType_Vec3,
         [&](VLayerNode* n) { vec3(n->inputs[0], {2.0f, 3.0f, 6.0f}); },
         [](VNodeOutput* o) { EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(o)->value, 7.0f); }},
        {"Two unwired textures are equal: neither carries one", kEqualsNodeType, PinDataType_Texture, nullptr,
         [](VNodeOutput* o) { EXPECT_TRUE(static_cast<VBooleanOutput*>(o)->value); }},
        {"Texts differing in one byte are not equal", kEqualsNodeType, PinDataType_String,
         [](VLayerNode* n) {
             static_cast<VStringInput*>(n->inputs[0])->SetValue("Cue 1");
             static_cast<VStringInput*>(n->inputs[1])->SetValue("Cue 2");
         },
         [](VNodeOutput* o) { EXPECT_FALSE(static_cast<VBooleanOutput*>(o)->value); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = Typed(c.node, c.type);
        ASSERT_NE(node, nullptr);
        ASSERT_FALSE(node->outputs.empty());
        if (c.prepare) c.prepare(node);
        Run(node);
        c.check(node->outputs[0]);
    }

    // Whole seconds are added one at a time, the running total truncated after each; a day
    // comes round to 0.
    const float rate = PinTimecodeRate();
    // The stamps turn a fraction of a second into frames with this rate; at 0 each fraction would
    // vanish and the 1.6 s row would test whole seconds only.
    ASSERT_GT(rate, 0.0f);
    // Builds a loose timecode pin that belongs to no node. The fraction is rounded to the nearest
    // frame, so 0.6 s at a rate of 25 is frame 15. The caller holds the returned pointer for as
    // long as the sum uses the raw one.
    auto stamp = [&](int32_t hours, int32_t seconds, float fraction) {
        auto pin = CreateInputPin(PinDataType_Timecode, "Input", nullptr, 0);
        timecodeHMSF t{};
        t.hours = hours;
        t.seconds = seconds;
        t.frames = static_cast<int32_t>(std::lround(fraction * rate));
        static_cast<VXTimeCodeInput*>(pin.get())->value.SetSilently(t);
        return pin;
    };
    const struct
    {
        const char* what;
        int32_t hours[2], seconds[2];
        float fraction;
        // Hours, minutes and seconds. In the first row 0 + 1.6 is cut to 1, then 1 + 1.6 = 2.6 is
        // cut to 2; adding first and cutting once would give 3. In the second, 24 h comes round to
        // 0 before the second is added. In the third, 75 s carry into 1 min 15 s.
        int32_t expected[3];
    } sums[] = {
        {"1.6 s and 1.6 s give 2 s", {0, 0}, {1, 1}, 0.6f, {0, 0, 2}},
        {"a day and a second give 1 s", {24, 0}, {0, 1}, 0.0f, {0, 0, 1}},
        {"45 s and 30 s", {0, 0}, {45, 30}, 0.0f, {0, 1, 15}},
    };
    for (const auto& c : sums)
    {
        SCOPED_TRACE(c.what);
        auto a = stamp(c.hours[0], c.seconds[0], c.fraction);
        auto b = stamp(c.hours[1], c.seconds[1], c.fraction);
        auto out = CreateOutputPin(PinDataType_Timecode, "Result", nullptr);
        auto* time = static_cast<VXTimeCodeOutput*>(out.get());
        // A marker value: with 0 here, a sum that wrote 0 to the frames could not be told from one
        // that leaves them alone.
        time->value.frames = 7;
        ComputeArithmetic({a.get(), b.get()}, out.get(), ArithmeticOperation_Sum);
        EXPECT_EQ(time->value.hours, c.expected[0]);
        EXPECT_EQ(time->value.minutes, c.expected[1]);
        EXPECT_EQ(time->value.seconds, c.expected[2]);
        EXPECT_EQ(time->value.frames, 7) << "the frame field is left as it was";
    }
}

TEST_F(ArithmeticNodesTest, LogicAndComparisonsGiveTheirBooleanResult)
{
    struct Case
    {
        const char* what;
        int32_t node, type;
        // One value for each input, options included: the third value of Larger and Smaller is
        // their "Or equal" switch, the fourth of In range is "Inclusive".
        std::vector<double> values;
        std::function<void(VLayerNode*)> prepare;
        bool expected;
    };
    // The operator number is captured by value, because the outer call has returned by the time
    // the inner function runs.
    auto op = [](int32_t o) { return [o](VLayerNode* n) { static_cast<VBoolLogicNode*>(n)->Operator.SetSilently(o); }; };
    auto addBool = [](VLayerNode* n) { n->AddInput(PinDataType_Boolean, "Bool"); };
    auto bypass = [](VLayerNode* n) { n->Passthrough.SetSilently(true); };
    // The first row sets no operator, so it also pins And as the default. With t t f the two trues
    // cancel out, which makes Xor false and Xnor true. An operator number outside the known ones
    // gives true even for two false inputs. A bypassed Not hands its input through, and NaN is not
    // equal to itself.
    const Case cases[] = {
        {"And t t f", kBoolLogicNodeType, 0, {1, 1, 0}, [&](VLayerNode* n) { addBool(n); }, false},
        {"Or t t f", kBoolLogicNodeType, 0, {1, 1, 0}, [&](VLayerNode* n) { addBool(n), op(BoolLogic_Or)(n); }, true},
        {"Xor t t f", kBoolLogicNodeType, 0, {1, 1, 0}, [&](VLayerNode* n) { addBool(n), op(BoolLogic_Xor)(n); }, false},
        {"Xnor t t f", kBoolLogicNodeType, 0, {1, 1, 0}, [&](VLayerNode* n) { addBool(n), op(BoolLogic_Xnor)(n); }, true},
        {"Nand t t", kBoolLogicNodeType, 0, {1, 1}, op(BoolLogic_Nand), false},
        {"operator 9 gives true", kBoolLogicNodeType, 0, {0, 0}, op(9), true},
        {"Not true", kBoolInvertNodeType, 0, {1}, nullptr, false},
        {"Not bypassed", kBoolInvertNodeType, 0, {1}, bypass, true},
        {"Float 2 > 2", kLargerNodeType, 1, {2, 2, 0}, nullptr, false},
        {"Float 2 >= 2 with Or equal", kLargerNodeType, 1, {2, 2, 1}, nullptr, true},
        {"Integer 1 < 2", kSmallerNodeType, 2, {1, 2, 0}, nullptr, true},
        {"Integer 2 <= 2 (deprecated form)", kSmallerOrEqualNodeType, 2, {2, 2}, nullptr, true},
        {"Integer 3 >= 4", kLargerOrEqualNodeType, 2, {3, 4}, nullptr, false},
        {"Float NaN == NaN", kEqualsNodeType, 1, {kNaN, kNaN}, nullptr, false},
        {"Integer 4 == 4", kEqualsNodeType, 2, {4, 4}, nullptr, true},
        {"In range 5 in [5, 10] inclusive", kInRangeNodeType, 2, {5, 5, 10, 1}, nullptr, true},
        {"In range 5 in (5, 10) strict", kInRangeNodeType, 2, {5, 5, 10, 0}, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = Typed(c.node, c.type);
        ASSERT_NE(node, nullptr);
        if (c.prepare) c.prepare(node);
        // Prepare comes first because it may add the third Boolean input. The counts must then
        // match exactly: the loop below indexes the inputs by value, and an input without a value
        // would run on its default unnoticed.
        ASSERT_EQ(node->inputs.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) Set(node->inputs[i], c.values[i]);
        Run(node);
        EXPECT_EQ(Get(node->outputs[0]) != 0.0, c.expected);
    }
}

TEST_F(ArithmeticNodesTest, AWildcardTakesTheFirstOfferedTypeOfItsWireAndRefusesOthers)
{
    struct Case
    {
        int32_t node, wireType;
        bool typed;
        std::vector<std::string> inputs;
        int32_t outputType;
    };
    // The output type follows the operation, not just the wire: Sum, Multiply and Divide give back
    // the wire's type, Vector length turns 11 into 1, and the comparisons give 3 whatever they
    // compare. Some typings bring option pins along, such as "Or equal" or "Absolute value",
    // placed after the operands.
    const Case cases[] = {
        {kSumNodeType, 2, true, {"Input", "Addend"}, 2},
        {kSumNodeType, 11, true, {"Input", "Addend"}, 11},
        {kSumNodeType, 4, false, {"Input"}, -1},  // no String pair: stays untyped
        {kMultiplyNodeType, 13, true, {"Input", "Factor"}, 13},
        {kDivideNodeType, 1, true, {"Input", "Input"}, 1},
        {kVectorLengthNodeType, 11, true, {"Input"}, 1},
        {kLargerNodeType, 10, true, {"Input", "Input", "Or equal"}, 3},
        {kInRangeNodeType, 2, true, {"Input", "Larger than", "Smaller than", "Inclusive"}, 3},
        {kSubtractNodeType, 8, true, {"Input", "Subtrahend", "Absolute value"}, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.node) + " by " + std::to_string(c.wireType));
        VLayerNode* node = Make(c.node);
        ASSERT_TRUE(node->nodeFlags & NodeFlag_AdaptivePins);
        // A successful search types the node in place and clears its adaptive flag. A refused type
        // returns null and must leave both the flag and the single "Input" placeholder, so that
        // another wire can still type the node.
        VNodeInputOutput* pin = FindPinForDataType(node, true, c.wireType, 50);
        EXPECT_EQ(pin != nullptr, c.typed);
        EXPECT_EQ((node->nodeFlags & NodeFlag_AdaptivePins) == 0, c.typed);
        // Names are compared in order, since other code in these tests reaches operands and
        // options by their index.
        std::vector<std::string> names;
        for (VNodeInput* in : node->inputs) names.push_back(in->name);
        EXPECT_EQ(names, c.inputs);
        // -1 marks the refused row, whose outputs are not looked at.
        if (c.outputType >= 0)
        {
            ASSERT_EQ(node->outputs.size(), 1u);
            EXPECT_EQ(node->outputs[0]->DataTypeId(), c.outputType);
        }
    }
}

// A wire dragged from another node's output and let go on an untyped node's placeholder input,
// or dragged from the placeholder to that output, types the node for the wire's type and joins
// that type's input, as one undo step; it never goes through a Convert node into the
// placeholder, which the typing takes away, and a wire of a type the node does not take leaves
// it as it was.
TEST_F(ArithmeticNodesTest, AWireDroppedOnAnUntypedNodeTypesItForTheWire)
{
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    struct Case
    {
        int32_t node, wireType;
        bool typed;
        int32_t outputType;
        bool fromPlaceholder;  // dragged from the placeholder to the output, not the other way
    };
    const Case cases[] = {
        {kSumNodeType, PinDataType_Integer, true, PinDataType_Integer, false},
        {kSumNodeType, PinDataType_Float, true, PinDataType_Float, false},
        {kSumNodeType, PinDataType_Vec3, true, PinDataType_Vec3, false},
        {kMultiplyNodeType, PinDataType_Boolean, false, -1, false},
        {kLargerNodeType, PinDataType_Integer, true, PinDataType_Boolean, false},
        {kSumNodeType, PinDataType_Integer, true, PinDataType_Integer, true},
        {kMultiplyNodeType, PinDataType_Boolean, false, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.node) + " by " + std::to_string(c.wireType) +
                     (c.fromPlaceholder ? " from the placeholder" : ""));
        // Each case starts in an empty window, so the counts of converters and connections below
        // belong to this case alone.
        window->ClearContent();
        VLayerNode* source = CreateObjectWithNewId<VLayerNode>(71, glm::vec2(0.0f));
        VNodeOutput* out = source->AddOutput(c.wireType, "Source");
        ASSERT_TRUE(window->AddNode(source));
        VLayerNode* node = Make(c.node);
        node->Position.SetSilently(glm::vec3(240.0f, 96.0f, 0.0f));
        ASSERT_EQ(node->inputs.size(), 1u);
        // Taken once both nodes are in place, so the check at the end measures what the drop adds,
        // whatever the earlier cases left in the history.
        const size_t history = undo->History().size();
        window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        if (c.fromPlaceholder)
        {
            // An entry holds the pin the drag began at, then the other end; the call names the pin
            // the wire is let go on. Both are swapped against the other branch, while the type
            // passed stays that of the source output.
            window->wireDrag->entries.push_back(WireDragEntry{node->inputs[0], out, glm::vec2(0.0f)});
            window->CreateConnectionFromDrag(out, c.wireType);
        }
        else
        {
            window->wireDrag->entries.push_back(WireDragEntry{out, node->inputs[0], glm::vec2(0.0f)});
            window->CreateConnectionFromDrag(node->inputs[0], c.wireType);
        }
        window->wireDrag.reset();
        window->ApplyPendingEdits();
        size_t converters = 0;
        for (VLayerNode* n : window->nodes) converters += n->TypeId() == kConverterNodeType;
        EXPECT_EQ(converters, 0u);
        EXPECT_EQ((node->nodeFlags & NodeFlag_AdaptivePins) == 0, c.typed);
        // A refused drop must leave no wire at all. The checks after this need the pins that
        // typing brings, so the case ends here.
        if (!c.typed)
        {
            EXPECT_TRUE(window->connections.empty());
            continue;
        }
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0]->DataTypeId(), c.outputType);
        ASSERT_EQ(window->connections.size(), 1u);
        // The input is read from the node again: typing takes the placeholder away, so a pointer
        // to it kept from before the drop must not be used.
        EXPECT_EQ(node->inputs[0]->DataTypeId(), c.wireType);
        EXPECT_EQ(node->inputs[0]->connections, (std::vector<VNodeOutput*>{out}));
        // Typing the node and joining the wire count together as one step, so a single undo takes
        // back both.
        EXPECT_EQ(undo->History().size(), history + 1);
    }
}

TEST_F(ArithmeticNodesTest, GrownInputsAreRemovedOnlyAboveTwoAndWhenFreeEachAsOneUndoStep)
{
    auto* sum = static_cast<VSumNode*>(Typed(kSumNodeType, 1));
    EXPECT_FALSE(sum->RemoveAddend());  // two inputs: nothing
    sum->AddAddend();
    ASSERT_EQ(sum->inputs.size(), 3u);
    EXPECT_EQ(sum->inputs[2]->name, "Addend");
    EXPECT_EQ(sum->inputs[2]->DataTypeId(), 1);
    // The count is exactly 1 because neither the typing nor the refused removal above leaves a
    // step.
    EXPECT_EQ(undo->History().size(), 1u);
    VLayerNode* source = Typed(kSumNodeType, 1);
    Wire(source->outputs[0], sum->inputs[2]);
    EXPECT_FALSE(sum->RemoveAddend());  // the last input is wired
    // The wire made last is at the back of the list. Once it is gone the third input is free, and
    // the same call that was refused now succeeds.
    window->RemoveConnection(window->connections.back());
    EXPECT_TRUE(sum->RemoveAddend());
    EXPECT_EQ(sum->inputs.size(), 2u);
    // Undo brings the removed addend back, redo takes it again.
    const size_t steps = undo->History().size();
    // A lower bound only: adding and removing the addend make two steps, and the check leaves room
    // for steps from the wire made and taken away between them.
    EXPECT_GE(steps, 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(sum->inputs.size(), 3u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(sum->inputs.size(), 2u);
}

TEST_F(ArithmeticNodesTest, WiredOperandsArePulledFromTheirNodes)
{
    // (2 + 3) * 1.5 with Integer values: the Multiply pulls the Add through its wire.
    VLayerNode* add = Typed(kSumNodeType, 2);
    VLayerNode* mul = Make(kMultiplyNodeType);
    // Wiring types the Multiply for Integer, so its factor input exists only from here on and is
    // written afterwards. The wired values can be set late as well, because they are read when Run
    // pulls the Add.
    WireTyped(static_cast<VNodeOutput*>(add->outputs[0]), mul, 0);
    Set(add->inputs[0], 2);
    Set(add->inputs[1], 3);
    Set(mul->inputs[1], 1.5);
    Run(mul);
    // The sum is 5 and 5 * 1.5 is 7.5. A result of 5 would mean that the factor had been cut to 1
    // before multiplying.
    EXPECT_EQ(Get(mul->outputs[0]), 7);  // 7.5 truncated
    auto* length = Typed(kVectorLengthNodeType, 11);
    static_cast<VVec2Input*>(length->inputs[0])->value.SetSilently(glm::vec2(3.0f, 4.0f));
    Run(length);
    EXPECT_FLOAT_EQ(static_cast<float>(Get(length->outputs[0])), 5.0f);
}

// Absolute value typed for the two vector lists the catalogue offers it: the list on its input
// (the wired node's output) comes out with every component made positive, element by element.
TEST_F(ArithmeticNodesTest, AbsoluteValueOfAVectorListMakesEveryComponentPositive)
{
    {
        SCOPED_TRACE("Vec2 array");
        // The source is an Absolute value node as well, used to feed a list over a wire. Taking
        // the absolute value twice changes nothing more, so both outputs must be equal.
        VLayerNode* source = Typed(kAbsoluteValueNodeType, PinDataType_Vec2Array);
        ASSERT_NE(source, nullptr);
        auto* own = dynamic_cast<VXVec2ArrayInput*>(source->inputs[0]);
        ASSERT_NE(own, nullptr);
        own->value = {{-1.5f, 2.0f}, {0.0f, -3.0f}};
        VLayerNode* node = Make(kAbsoluteValueNodeType);
        WireTyped(static_cast<VNodeOutput*>(source->outputs[0]), node, 0);
        Run(node);
        auto* out = dynamic_cast<VXVec2ArrayOutput*>(node->outputs[0]);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->value, (std::vector<glm::vec2>{{1.5f, 2.0f}, {0.0f, 3.0f}}));
        EXPECT_EQ(static_cast<VXVec2ArrayOutput*>(source->outputs[0])->value, out->value);
    }
    {
        SCOPED_TRACE("Vec3 array");
        VLayerNode* source = Typed(kAbsoluteValueNodeType, PinDataType_Vec3Array);
        ASSERT_NE(source, nullptr);
        auto* own = dynamic_cast<VXVec3ArrayInput*>(source->inputs[0]);
        ASSERT_NE(own, nullptr);
        own->value = {{-1.0f, 2.0f, -3.0f}, {4.0f, -5.0f, 0.5f}};
        VLayerNode* node = Make(kAbsoluteValueNodeType);
        WireTyped(static_cast<VNodeOutput*>(source->outputs[0]), node, 0);
        Run(node);
        auto* out = dynamic_cast<VXVec3ArrayOutput*>(node->outputs[0]);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->value, (std::vector<glm::vec3>{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 0.5f}}));
        // A shorter list next time replaces the longer one.
        own->value = {{-7.0f, 0.0f, 1.0f}};
        // Run clears only the flag of the node it is given. Without this line the source would
        // count as already run and hand over its old two-element list again.
        source->ranThisFrame = false;
        Run(node);
        // The output must shrink to one element; writing over the front of the old list would
        // leave (4, 5, 0.5) behind it.
        EXPECT_EQ(out->value, (std::vector<glm::vec3>{{7.0f, 0.0f, 1.0f}}));
    }
}

TEST_F(ArithmeticNodesTest, StoredNodesComeBackTypedWithTheirDataAndOlderComparisonsGainOrEqual)
{
    // A Larger node saved before "Or equal" existed: typed Integer with two inputs.
    const char* older = R"({"VXId": 4000, "VXType": 27, "Type": 13, "NodeFlags": 4096,
        "Inputs": [{"ID": "aaaaaaaaaaaaaaaa", "Type": 2, "Description": "Input", "IsOutput": false},
                   {"ID": "bbbbbbbbbbbbbbbb", "Type": 2, "Description": "Input", "IsOutput": false}],
        "Outputs": [{"ID": "cccccccccccccccc", "Type": 3, "Description": "Result", "IsOutput": true}], "Data": {}})";
    rapidjson::Document doc;
    doc.Parse(older);
    ASSERT_FALSE(doc.HasParseError());
    VLayerNode* larger = CreateNodeWithId(kPendingObjectId, doc, kLargerNodeType, window.get(), glm::vec2(0.0f));
    ASSERT_NE(larger, nullptr);
    // The missing option is added behind the two stored inputs, so these keep their places and the
    // node reads like one made today.
    ASSERT_EQ(larger->inputs.size(), 3u);
    EXPECT_EQ(larger->inputs[2]->name, "Or equal");
    EXPECT_EQ(larger->inputs[2]->DataTypeId(), PinDataType_Boolean);

    auto* logic = static_cast<VBoolLogicNode*>(Make(kBoolLogicNodeType));
    logic->Operator.SetSilently(BoolLogic_Xnor);
    EXPECT_EQ(logic->GetOperationLabel(), "Xnor");
    std::string text;
    {
        // The writer lives in its own block so that it is finished before the text is compared.
        JsonWriter writer(text);
        logic->WriteData(writer);
    }
    // The operator is stored as its number, 5 for Xnor and 1 for Or. These numbers are part of the
    // saved form: giving the operators new ones would change the meaning of nodes already stored.
    EXPECT_EQ(text, "{\"operation\": 5}");
    rapidjson::Document data;
    data.Parse("{\"operation\": 1}");
    logic->ReadData(data);
    EXPECT_EQ(logic->GetOperationLabel(), "Or");
}

TEST_F(ArithmeticNodesTest, APulledChainFollowsItsWiresAsTheyChange)
{
    // a -> b -> c, Float sums each adding its Addend: a = 1 + 1, b = a + 1, c = b + 1.
    VLayerNode* a = Typed(kSumNodeType, 1);
    VLayerNode* b = Typed(kSumNodeType, 1);
    VLayerNode* c = Typed(kSumNodeType, 1);
    for (VLayerNode* n : {a, b, c}) Set(n->inputs[1], 1);
    Set(a->inputs[0], 1);
    Wire(a->outputs[0], b->inputs[0]);
    Wire(b->outputs[0], c->inputs[0]);
    // Stands for one new frame: the flags of all three nodes are cleared, then only the root is
    // executed, and whatever it needs must run through the wires.
    auto pull = [&](VLayerNode* root) {
        for (VLayerNode* n : {a, b, c})
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        root->Execute(nullptr);
    };
    pull(c);
    EXPECT_EQ(Get(c->outputs[0]), 4);
    for (VLayerNode* n : {a, b, c})
    {
        EXPECT_TRUE(n->ranThisFrame);
        EXPECT_FALSE(n->closedLoop);
        // The second input has no wire and is marked as updated all the same.
        EXPECT_TRUE(n->inputs[0]->updatedThisFrame && n->inputs[1]->updatedThisFrame);
    }
    // A new value is read in the next frame; a node that already ran this frame is not run again.
    Set(a->inputs[1], 5);
    pull(c);
    // a is 1 + 5 = 6, b is 7 and c is 8.
    EXPECT_EQ(Get(c->outputs[0]), 8);
    Set(a->inputs[1], 2);
    pull(b);
    EXPECT_EQ(Get(b->outputs[0]), 4);
    Set(a->inputs[1], 10);
    // Only c may run again in this frame. b keeps 4 and a keeps 3 although a's addend is now 10,
    // so c gives 4 + 1 = 5; the 10 shows up with the next pull.
    c->ranThisFrame = false;
    c->Execute(nullptr);
    EXPECT_EQ(Get(c->outputs[0]), 5);
    EXPECT_EQ(Get(a->outputs[0]), 3);
    // Rewired: c adds a directly, then also b through a grown addend.
    window->RemoveConnection(window->connections.back());
    Wire(a->outputs[0], c->inputs[0]);
    pull(c);
    // a is now 1 + 10 = 11 and c adds its own 1. The wire removed above was the last one made,
    // from b to c.
    EXPECT_EQ(Get(c->outputs[0]), 12);
    static_cast<VSumNode*>(c)->AddAddend();
    Wire(b->outputs[0], c->inputs[2]);
    pull(c);
    EXPECT_EQ(Get(c->outputs[0]), 24);  // a 11, plus 1, plus b 12
    // A cycle: c feeds a's addend. The pull that comes back to c marks a's closed loop, and a
    // reads c's last output.
    Wire(c->outputs[0], a->inputs[1]);
    pull(c);
    EXPECT_TRUE(a->closedLoop);
    // a reads the 24 that c gave in the pull before: 1 + 24 = 25, then b is 26 and c is 25 + 1 +
    // 26 = 52. The numbers hold for exactly one pull, since another would start from 52.
    EXPECT_EQ(Get(a->outputs[0]), 25);
    EXPECT_EQ(Get(c->outputs[0]), 25 + 1 + 26);
    // The cycle taken away again: a adds its own addend once more.
    window->RemoveConnection(window->connections.back());
    pull(c);
    EXPECT_FALSE(a->closedLoop);
    // The addend of a still holds the 10 written before it was wired, so the result is the same 24
    // as before the cycle.
    EXPECT_EQ(Get(c->outputs[0]), 24);
}

// "Recreate node" on a node typed from its placeholder (from the add-node menu or by a dropped
// wire) makes the new node with the same pin types, so that its wires come back to pins of
// their own type, whichever family the node is of.
TEST_F(ArithmeticNodesTest, RecreatingATypedWildcardNodeTypesTheNewNodeAlikeAndItsWiresReturn)
{
    struct Case
    {
        const char* what;
        // The two types handed to RebuildPins; they differ only for the Convert row, which goes
        // from Float to Integer.
        int32_t type, from, to;
        // A sinkType of -1 without a lifeline sink means a Boolean output, which is led into a
        // Boolean invert node.
        int32_t sourceType, sinkType;  // the Sum typing of the node feeding it and of the one it feeds
        bool lifelineSink;             // its first output drives a lifeline input
        bool grown = false;            // a case or an input added after the typing
    };
    const Case cases[] = {
        {"Sum of Vec3", kSumNodeType, 13, 13, 13, 13, false},
        {"Convert Float to Integer", kConverterNodeType, 1, 2, 1, 2, false},
        {"Larger of Integers", kLargerNodeType, 2, 2, 2, -1, false},
        {"Switch case on Integers", kSwitchCaseNodeType, 2, 2, 2, -1, true},
        {"Switch case on Integers with a case added", kSwitchCaseNodeType, 2, 2, 2, -1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        VLayerNode* node = Make(c.type);
        ASSERT_TRUE(node && node->RebuildPins(c.from, c.to));
        if (c.grown) static_cast<VSwitchCaseNode*>(node)->AddCase();
        // The types are copied as plain numbers before the node is recreated, because the old node
        // is not to be read after that.
        std::vector<int32_t> inputTypes;
        for (VNodeInput* in : node->inputs) inputTypes.push_back(in->DataTypeId());
        std::vector<int32_t> outputTypes;
        for (VNodeOutput* out : node->outputs) outputTypes.push_back(out->DataTypeId());
        VLayerNode* source = Typed(kSumNodeType, c.sourceType);
        Wire(source->outputs[0], node->inputs[0]);
        VNodeInput* sinkPin = nullptr;
        if (c.lifelineSink)
            sinkPin = static_cast<VNodeInput*>(Probe("after")->InLife);
        else if (c.sinkType > 0)
            sinkPin = Typed(kSumNodeType, c.sinkType)->inputs[0];
        else
        {
            VLayerNode* invert = Make(kBoolInvertNodeType);
            ASSERT_FALSE(invert->inputs.empty());
            sinkPin = invert->inputs[0];
        }
        // Both wires sit on the first input and the first output. These come from the typing
        // itself, so they exist on the new node even when a grown case does not return.
        Wire(node->outputs[0], sinkPin);
        ASSERT_EQ(window->connections.size(), 2u);

        undo->BeginTransaction("");
        window->RecreateNodes({node});
        undo->EndTransaction(true);
        Frame();

        VLayerNode* made = nullptr;
        for (VLayerNode* n : window->nodes)
            if (n->TypeId() == c.type && n != source) made = n;
        ASSERT_NE(made, nullptr);
        std::vector<int32_t> madeInputs, madeOutputs;
        for (VNodeInput* in : made->inputs) madeInputs.push_back(in->DataTypeId());
        for (VNodeOutput* out : made->outputs) madeOutputs.push_back(out->DataTypeId());
        // A fresh node has the pins of its typing; those a node grew afterwards do not return.
        if (c.grown)
        {
            // The expected lists are cut to the length the new node has, so the comparison covers
            // the pins of the typing and ignores the added case.
            inputTypes.resize(madeInputs.size());
            outputTypes.resize(madeOutputs.size());
            EXPECT_FALSE(madeOutputs.empty());
        }
        EXPECT_EQ(madeInputs, inputTypes);
        EXPECT_EQ(madeOutputs, outputTypes);
        ASSERT_EQ(window->connections.size(), 2u);
        for (VConnection* wire : window->connections)
        {
            // Both ends must be there before their types are read. Equal types show that each wire
            // came back to a pin of its own type and not to an untyped placeholder.
            ASSERT_TRUE(wire->OutputPin() && wire->InputPin());
            EXPECT_EQ(wire->OutputPin()->DataTypeId(), wire->InputPin()->DataTypeId()) << "a wire joins pins of one type";
        }
        EXPECT_TRUE(made->inputs[0]->IsConnected());
        EXPECT_TRUE(made->outputs[0]->IsConnected());
    }
}
