// Typed comparison and arithmetic over real pins: inputs with their own values or wired to
// outputs of other nodes, one output written per call.
#include "GraphTestKit.h"

#include "core/util/Timecode.h"
#include "graph/nodes/TypedArithmetic.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <epoxy/gl.h>
#include <functional>
#include <limits>

namespace
{
// Fixture around one node. The pin helpers add a new pin to whatever node points at when they are
// called, so pins accumulate until a test assigns a fresh node.
class TypedArithmeticTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        // The same rate as the 25.0f passed in Timecode(), so a frame is 0.04 s throughout: {0, 0,
        // 1, 15} is 1 + 15 / 25 = 1.6 s. The expected values below depend on it.
        SetProjectTimecodeRate(25.0f);
        node = MakeNode();
    }
    void TearDown() override
    {
        // The rate is set through a free function and is not part of the fixture, so 25 would
        // carry over into tests that run later in the same process.
        SetProjectTimecodeRate(60.0f);
        GraphTest::TearDown();
    }
    VNodeInput* Float(float v)
    {
        auto* in = static_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "F"));
        in->value.SetSilently(v);
        return in;
    }
    VNodeInput* Int(int32_t v)
    {
        auto* in = static_cast<VIntegerInput*>(node->AddInput(PinDataType_Integer, "I"));
        in->value.SetSilently(v);
        return in;
    }
    VNodeInput* Vec2(glm::vec2 v)
    {
        // The cast is unchecked, so the type number has to be one for which the node creates a
        // VVec2Input. The Vec2 outputs below use the same number.
        auto* in = static_cast<VVec2Input*>(node->AddInput(11, "V2"));
        in->value.SetSilently(v);
        return in;
    }
    VNodeInput* Vec3(glm::vec3 v)
    {
        auto* in = static_cast<VVec3Input*>(node->AddInput(13, "V3"));
        in->value.SetSilently(v);
        return in;
    }
    // The sign travels in its own field beside the time, so -3 s needs both writes. The tests pass
    // multiples of 0.04 s, such as 2.92 s = 2 s and 23 frames, which fall on whole frames at this
    // rate.
    VNodeInput* Timecode(float seconds)
    {
        auto* in = static_cast<VXTimeCodeInput*>(node->AddInput(PinDataType_Timecode, "T"));
        const SignedTimecode t = SecondsToSignedTimecode(seconds, 25.0f);
        in->value.SetSilently(t.time);
        in->negative.SetSilently(t.negative);
        return in;
    }
    // A Timecode input wired to a Timecode output holding an exact number of seconds.
    VNodeInput* WiredTimecodeSeconds(timecodeHMSF t, bool negative = false)
    {
        // A new upstream node per call keeps the outputs independent. The time is stored directly
        // as hours, minutes, seconds and frames, so no conversion from float seconds can shift it
        // by a frame.
        TestNode* upstream = MakeNode();
        auto* out = static_cast<VXTimeCodeOutput*>(upstream->AddOutput(PinDataType_Timecode, "T"));
        out->value = t;
        out->negative = negative;
        auto* in = node->AddInput(PinDataType_Timecode, "T");
        Wire(out, in);
        return in;
    }
    // Records the link at both ends: the output learns of its input, and the input of its output.
    // Setting only one side would leave the two pins disagreeing about the wire.
    static void Wire(VNodeOutput* out, VNodeInput* in)
    {
        out->AddConnection(in);
        in->Connect(out);
    }
    // Adds another output at each call. The cast is unchecked, so Out must be the class the node
    // creates for this type.
    template <class Out>
    Out* Output(int32_t type)
    {
        return static_cast<Out*>(node->AddOutput(type, "Out"));
    }

    // Replaced in the middle of a test to start a case with no pins. Lambdas that build pins read
    // it when they run, not when the table is written.
    TestNode* node = nullptr;
};
} // namespace

TEST_F(TypedArithmeticTest, IntegerAndFloatArithmeticFollowsTheTableOfCases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An Integer first input followed by Float inputs, written to an Integer output. Results are
    // cut towards zero: 7 / -2 = -3.5 gives -3, not -4. A zero divisor is passed over, so 7 / 0
    // stays 7, and NaN ends as 0. Results beyond the int32 range stop at its ends: INT32_MIN / 0.5
    // would be -4294967296. A product is cut only once, at the end: 3 x 0.5 x 3 = 4.5 gives 4,
    // whereas cutting after each factor would give 1 x 3 = 3.
    struct Case
    {
        const char* what;
        ArithmeticOperation op;
        int32_t first;
        std::vector<float> rest;  // Float divisors and factors
        int32_t expected;
    } cases[] = {
        {"7 / 2", ArithmeticOperation_Quotient, 7, {2.0f}, 3},
        {"7 / -2", ArithmeticOperation_Quotient, 7, {-2.0f}, -3},
        {"7 / 0", ArithmeticOperation_Quotient, 7, {0.0f}, 7},
        {"7 / 2 / 2", ArithmeticOperation_Quotient, 7, {2.0f, 2.0f}, 1},
        {"7 / NaN", ArithmeticOperation_Quotient, 7, {nan}, 0},
        {"INT_MIN / 0.5 saturates", ArithmeticOperation_Quotient, INT32_MIN, {0.5f}, INT32_MIN},
        {"INT_MAX / 1e-30 saturates", ArithmeticOperation_Quotient, INT32_MAX, {1e-30f}, INT32_MAX},
        {"3 x 1.5", ArithmeticOperation_Product, 3, {1.5f}, 4},
        {"3 x 0.5 x 3", ArithmeticOperation_Product, 3, {0.5f, 3.0f}, 4},
        {"huge product saturates", ArithmeticOperation_Product, 1000000, {1.0e30f}, INT32_MAX},
        {"product with NaN", ArithmeticOperation_Product, 5, {nan}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives the case a node that holds only its own pins.
        node = MakeNode();
        // Only the first operand is an Integer pin. The factors keep their fractions: 3 x 1.5 =
        // 4.5 gives 4, while a factor first cut to 1 would give 3.
        std::vector<VNodeInput*> inputs{Int(c.first)};
        for (float f : c.rest) inputs.push_back(Float(f));
        auto* out = Output<VIntegerOutput>(PinDataType_Integer);
        ComputeArithmetic(inputs, out, c.op);
        EXPECT_EQ(out->value, c.expected);
    }

    // Integer pins only. Subtraction takes every later input from the first: 7 - 2 - 3 = 2. An
    // empty input list still writes a sum, 0. Results that int32 cannot hold saturate instead of
    // wrapping, and so does negation, since -INT32_MIN is one more than INT32_MAX.
    struct IntCase
    {
        const char* what;
        ArithmeticOperation op;
        std::vector<int32_t> values;
        int32_t expected;
    } ints[] = {
        {"sum", ArithmeticOperation_Sum, {7, -2}, 5},
        {"sum of none", ArithmeticOperation_Sum, {}, 0},
        {"sum saturates", ArithmeticOperation_Sum, {INT32_MAX, 1}, INT32_MAX},
        {"difference", ArithmeticOperation_Difference, {7, 2, 3}, 2},
        {"difference saturates", ArithmeticOperation_Difference, {INT32_MIN, 1}, INT32_MIN},
        {"negate", ArithmeticOperation_Negation, {5}, -5},
        {"negate INT_MIN saturates", ArithmeticOperation_Negation, {INT32_MIN}, INT32_MAX},
    };
    for (const IntCase& c : ints)
    {
        SCOPED_TRACE(c.what);
        node = MakeNode();
        std::vector<VNodeInput*> inputs;
        for (int32_t v : c.values) inputs.push_back(Int(v));
        auto* out = Output<VIntegerOutput>(PinDataType_Integer);
        ComputeArithmetic(inputs, out, c.op);
        EXPECT_EQ(out->value, c.expected);
    }

    // Float pins and a Float output. A zero divisor is skipped without ending the chain: 9 / 2 =
    // 4.5, the 0 is ignored, and 4.5 / 3 = 1.5.
    struct FloatCase
    {
        const char* what;
        ArithmeticOperation op;
        std::vector<float> values;
        float expected;
    } floats[] = {
        {"1 / 0", ArithmeticOperation_Quotient, {1.0f, 0.0f}, 1.0f},
        {"9 / 2 / 0 / 3", ArithmeticOperation_Quotient, {9.0f, 2.0f, 0.0f, 3.0f}, 1.5f},
        {"sum", ArithmeticOperation_Sum, {1.5f, 2.25f, -1.0f}, 2.75f},
        {"product", ArithmeticOperation_Product, {2.0f, 3.0f, 0.5f}, 3.0f},
        {"difference", ArithmeticOperation_Difference, {10.0f, 1.0f, 2.5f}, 6.5f},
        {"negate", ArithmeticOperation_Negation, {2.5f}, -2.5f},
    };
    for (const FloatCase& c : floats)
    {
        SCOPED_TRACE(c.what);
        node = MakeNode();
        std::vector<VNodeInput*> inputs;
        for (float v : c.values) inputs.push_back(Float(v));
        auto* out = Output<VXFloatOutput>(PinDataType_Float);
        ComputeArithmetic(inputs, out, c.op);
        EXPECT_FLOAT_EQ(out->value, c.expected);
    }
}

TEST_F(TypedArithmeticTest, VectorsColorsAndTimecodesFollowTheirOwnRules)
{
    {
        auto* out = Output<VVec2Output>(11);
        // Works per component, from left to right: 10 - 1 - 3 = 6 and 10 - 2 - 4 = 4.
        ComputeArithmetic({Vec2({10, 10}), Vec2({1, 2}), Vec2({3, 4})}, out, ArithmeticOperation_Difference);
        EXPECT_EQ(out->value, glm::vec2(6, 4));
        // Reuses the output that still holds (6, 4). The result is (4, 6), so a call starts from
        // its inputs and does not add to what the output held.
        ComputeArithmetic({Vec2({1, 2}), Vec2({3, 4})}, out, ArithmeticOperation_Sum);
        EXPECT_EQ(out->value, glm::vec2(4, 6));
        // A Float divisor applies to both components, and a zero one is skipped here too: (8, -4)
        // / 2 = (4, -2).
        ComputeArithmetic({Vec2({8, -4}), Float(2.0f), Float(0.0f)}, out, ArithmeticOperation_Quotient);
        EXPECT_EQ(out->value, glm::vec2(4, -2));
        ComputeArithmetic({Vec2({8, -4})}, out, ArithmeticOperation_Negation);
        EXPECT_EQ(out->value, glm::vec2(-8, 4));
    }
    {
        auto* out = Output<VVec3Output>(13);
        // The factors 2 and 0.5 cancel out, so the vector must come back unchanged. Dropping
        // either one would show as a doubled or halved result.
        ComputeArithmetic({Vec3({1, 2, 3}), Float(2.0f), Float(0.5f)}, out, ArithmeticOperation_Product);
        EXPECT_EQ(out->value, glm::vec3(1, 2, 3));
    }
    {
        auto* color = static_cast<VColorInput*>(node->AddInput(PinDataType_Color, "C"));
        color->value.SetSilently(PinColor(0.2f, 0.4f, 0.6f, 1.0f));
        auto* out = Output<VColorOutput>(PinDataType_Color);
        // Negating a colour gives its complement, 1 - channel, and not a negative channel: 0.2
        // becomes 0.8. Alpha is treated alike, so an opaque colour turns fully transparent.
        ComputeArithmetic({color}, out, ArithmeticOperation_Negation);
        // 1 - 0.2f is not exact in binary floating point, hence a tolerance instead of equality.
        EXPECT_NEAR(out->value.r, 0.8f, 1e-6f);
        EXPECT_NEAR(out->value.g, 0.6f, 1e-6f);
        EXPECT_NEAR(out->value.b, 0.4f, 1e-6f);
        EXPECT_NEAR(out->value.a, 0.0f, 1e-6f);
    }
    {
        // The running total is truncated after each input: 1.6 -> 1, 2.6 -> 2, 3.6 -> 3.
        const timecodeHMSF t16{0, 0, 1, 15};  // 1.6 s at 25 frames per second
        auto* out = Output<VXTimeCodeOutput>(PinDataType_Timecode);
        // Frames and sign are preset so that the checks can show the sum writes neither of them.
        // Adding without the truncation at each step would give 4.8 s, and so 4 seconds instead of
        // the 3 expected below.
        out->value.frames = 7;
        out->negative = true;
        ComputeArithmetic({WiredTimecodeSeconds(t16), WiredTimecodeSeconds(t16), WiredTimecodeSeconds(t16)}, out,
                          ArithmeticOperation_Sum);
        EXPECT_EQ(out->value, (timecodeHMSF{0, 0, 3, 7}));  // frames and sign left as they were
        EXPECT_TRUE(out->negative);
        // One day and one second wraps to one second.
        ComputeArithmetic({WiredTimecodeSeconds({24, 0, 1, 0})}, out, ArithmeticOperation_Sum);
        // 24:00:01 is 86401 s, and taking off a day of 86400 s leaves 1 s. The 7 frames are still
        // the ones preset above, because the same output is used again.
        EXPECT_EQ(out->value, (timecodeHMSF{0, 0, 1, 7}));
    }
}

// The inputs are read in the order value, lower bound, upper bound.
TEST_F(TypedArithmeticTest, InRangeNeedsThreeInputsAndTruncatesATimecodeValue)
{
    // Only the Timecode value is truncated, not its lower bound: 2.92 s becomes 2 s, which lies
    // below 2.52 s, so both forms are false. Uncut, 2.92 would be inside; with both cut to 2, the
    // inclusive form would be true.
    struct Case
    {
        const char* what;
        // A function and not a ready list, so that the pins are made on the node the loop has just
        // assigned.
        std::function<std::vector<VNodeInput*>()> inputs;
        // The results for Between and StrictlyBetween. They differ only when the value sits on a
        // bound, as 5 does in (5, 10).
        bool inclusiveResult, exclusiveResult;
    } cases[] = {
        {"Float 1 in (1, 3)", [&] { return std::vector<VNodeInput*>{Float(1), Float(1), Float(3)}; }, true, false},
        {"Integer 5 in (5, 10)", [&] { return std::vector<VNodeInput*>{Int(5), Int(5), Int(10)}; }, true, false},
        {"Integer 7 in (5, 10)", [&] { return std::vector<VNodeInput*>{Int(7), Int(5), Int(10)}; }, true, true},
        {"Timecode 2.9 s in (2.5, 4)",
         [&] { return std::vector<VNodeInput*>{Timecode(2.92f), Timecode(2.52f), Timecode(4.0f)}; }, false, false},
        {"String", [&] {
             // One pin serves as value and as both bounds. A String yields a written false, not an
             // untouched output, because the loop presets true before each call.
             auto* s = node->AddInput(PinDataType_String, "S");
             return std::vector<VNodeInput*>{s, s, s};
         }, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        node = MakeNode();
        auto* out = Output<VBooleanOutput>(PinDataType_Boolean);
        const std::vector<VNodeInput*> inputs = c.inputs();
        // Starts from the opposite of the expected result, so a call that writes nothing fails the
        // check.
        out->value = !c.inclusiveResult;
        ComputeArithmetic(inputs, out, ArithmeticOperation_Between);
        EXPECT_EQ(out->value, c.inclusiveResult);
        out->value = !c.exclusiveResult;
        ComputeArithmetic(inputs, out, ArithmeticOperation_StrictlyBetween);
        EXPECT_EQ(out->value, c.exclusiveResult);
    }
    // With two inputs nothing is written.
    node = MakeNode();
    auto* out = Output<VBooleanOutput>(PinDataType_Boolean);
    // 5 is not above 1, so true is the value a call working with only these two inputs would be
    // likely to overwrite.
    out->value = true;
    ComputeArithmetic({Float(5), Float(1)}, out, ArithmeticOperation_Between);
    EXPECT_TRUE(out->value);
}

TEST_F(TypedArithmeticTest, UnsupportedOperationsAndOutputTypesWriteNothing)
{
    auto* text = static_cast<VStringOutput*>(node->AddOutput(PinDataType_String, "S"));
    text->SetValue("kept");
    auto* number = Output<VXFloatOutput>(PinDataType_Float);
    // Neither 42 nor the text "kept" can result from adding, subtracting, multiplying or dividing
    // 1 and 2, so a write would be noticed.
    number->value = 42.0f;
    // These operation numbers are tried against a String output, and the ones in the next loop
    // against a Float output.
    for (int op : {7, 8, 9, 10, 13})
        ComputeArithmetic({Float(1), Float(2)}, text, static_cast<ArithmeticOperation>(op));
    for (int op : {0, 6, 14, -1})
        ComputeArithmetic({Float(1), Float(2)}, number, static_cast<ArithmeticOperation>(op));
    // Subtract decides by its first input: a String first input writes nothing.
    ComputeArithmetic({node->AddInput(PinDataType_String, "S"), Float(2)}, number, ArithmeticOperation_Difference);
    // Checking once after all the calls is enough: nothing in between puts the old values back, so
    // an earlier write would still be visible.
    EXPECT_EQ(text->value, "kept");
    EXPECT_EQ(number->value, 42.0f);
}

TEST_F(TypedArithmeticTest, ComparisonsByTheFirstInputsType)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A Float against a Vec2 under Equal is a range test. The components may come in either order,
    // the lower end is included and the upper excluded: for (3, 1), 1 and 2 match and 3 does not.
    // The sign of a Timecode counts: 2 s is larger than -3 s, though 3 is the greater magnitude.
    struct Case
    {
        const char* what;
        // Builds the two pins when the case runs. This loop keeps the fixture's node, so the pins
        // of all cases collect on it.
        std::function<std::pair<VNodeInput*, VNodeInput*>()> pins;
        ComparisonMode mode;
        bool expected;
    } cases[] = {
        {"2 within Vec2 (3, 1)", [&] { return std::pair{Float(2), Vec2({3, 1})}; }, ComparisonMode_Equal, true},
        {"3 at the excluded upper end", [&] { return std::pair{Float(3), Vec2({3, 1})}; }, ComparisonMode_Equal, false},
        {"1 at the included lower end", [&] { return std::pair{Float(1), Vec2({3, 1})}; }, ComparisonMode_Equal, true},
        {"NaN never equal", [&] { return std::pair{Float(nan), Float(nan)}; }, ComparisonMode_Equal, false},
        {"Float 2 > 2", [&] { return std::pair{Float(2), Float(2)}; }, ComparisonMode_Larger, false},
        {"Float 2 >= 2", [&] { return std::pair{Float(2), Float(2)}; }, ComparisonMode_LargerOrEqual, true},
        {"Integer 3 < 4", [&] { return std::pair{Int(3), Int(4)}; }, ComparisonMode_Smaller, true},
        {"Integer 4 <= 3", [&] { return std::pair{Int(4), Int(3)}; }, ComparisonMode_SmallerOrEqual, false},
        {"Integer equal", [&] { return std::pair{Int(-9), Int(-9)}; }, ComparisonMode_Equal, true},
        {"Timecode equal seconds", [&] { return std::pair{Timecode(1.48f), Timecode(1.48f)}; }, ComparisonMode_Equal,
         true},
        {"Timecode larger", [&] { return std::pair{Timecode(2.0f), Timecode(-3.0f)}; }, ComparisonMode_Larger, true},
        {"Vec3 equal", [&] { return std::pair{Vec3({1, 2, 3}), Vec3({1, 2, 3})}; }, ComparisonMode_Equal, true},
        {"Vec2 unequal", [&] { return std::pair{Vec2({1, 2}), Vec2({1, 3})}; }, ComparisonMode_Equal, false},
        {"Strings case-sensitive",
         [&] {
             // The two texts differ only in the case of one letter, so a comparison that ignored
             // case would report them equal.
             auto* a = static_cast<VStringInput*>(node->AddInput(PinDataType_String, "A"));
             auto* b = static_cast<VStringInput*>(node->AddInput(PinDataType_String, "B"));
             a->SetValue("Show");
             b->SetValue("show");
             return std::pair<VNodeInput*, VNodeInput*>{a, b};
         },
         ComparisonMode_Equal, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto [a, b] = c.pins();
        // Preset to the wrong answer, so the comparison has to write its result to pass.
        bool result = !c.expected;
        CompareInputValues(a, b, c.mode, result);
        EXPECT_EQ(result, c.expected);
    }
    // Larger on two Strings leaves the result as the caller set it.
    auto* a = node->AddInput(PinDataType_String, "A");
    // Both starting values are tried: with false alone, a call that wrote false would look the
    // same as one that wrote nothing.
    bool result = false;
    CompareInputValues(a, a, ComparisonMode_Larger, result);
    EXPECT_FALSE(result);
    result = true;
    CompareInputValues(a, a, ComparisonMode_Larger, result);
    EXPECT_TRUE(result);
}

// Textures are equal by the texture object their wired outputs hold, an unwired input holding
// none; references by the object they deliver.
TEST_F(TypedArithmeticTest, EqualsComparesTexturesAndObjectReferencesByWhatTheyHold)
{
    TestNode* upstream = MakeNode();
    // The two wraps share size and format and differ only in the first argument, so an unequal
    // result cannot come from their dimensions or format.
    const NodeTextureRef first = NodeTexture::Wrap(11, 4, 4, GL_RGBA8);
    const NodeTextureRef second = NodeTexture::Wrap(12, 4, 4, GL_RGBA8);
    const auto textureOut = [&](NodeTextureRef held) {
        auto* out = static_cast<VTextureOutput*>(upstream->AddOutput(PinDataType_Texture, "Out"));
        out->SetValue(std::move(held));
        return out;
    };
    VTextureOutput* holdsFirst = textureOut(first);
    // A second output pin holding the same texture. Comparing it with holdsFirst shows that the
    // texture decides, not the identity of the pin.
    VTextureOutput* alsoFirst = textureOut(first);
    VTextureOutput* holdsSecond = textureOut(second);
    // Wired but holding nothing, which must count the same as not being wired at all.
    VTextureOutput* empty = textureOut(nullptr);
    // An unwired input's own texture (a variable's stored picture) does not count.
    const auto texture = [&](VTextureOutput* wiredTo) {
        auto* in = static_cast<VTextureInput*>(node->AddInput(PinDataType_Texture, "T"));
        // Every input gets this texture as its own, wired or not. If the own texture were read, an
        // unwired input would equal one wired to holdsFirst, and the table expects false there.
        in->texture = first;
        if (wiredTo) Wire(wiredTo, in);
        return in;
    };

    // Plain nodes serve as the referenced objects, since the cases only need two distinct VXObject
    // pointers.
    VXObject* cue = MakeNode();
    VXObject* other = MakeNode();
    const auto objectOut = [&](VXObject* held) {
        auto* out = static_cast<VXObjectOutput*>(upstream->AddOutput(PinDataType_VXObject, "O"));
        out->object = held;
        return out;
    };
    VXObjectOutput* holdsCue = objectOut(cue);
    VXObjectOutput* alsoCue = objectOut(cue);
    VXObjectOutput* holdsOther = objectOut(other);
    // Adds an input of the given reference type and wires it to a VXObject output. Passing nullptr
    // leaves it unwired, which stands for an unset reference.
    const auto reference = [&](int32_t type, VNodeOutput* wiredTo) {
        VNodeInput* in = node->AddInput(type, "R");
        if (wiredTo) Wire(wiredTo, in);
        return in;
    };
    // Makes its own Asset output at each call, so asset(cue) against asset(cue) compares two
    // separate wires that deliver one object.
    const auto asset = [&](VXObject* held) {
        auto* out = static_cast<VAssetOutput*>(upstream->AddOutput(PinDataType_Asset, "A"));
        out->object = held;
        VNodeInput* in = node->AddInput(PinDataType_Asset, "A");
        Wire(out, in);
        return in;
    };

    // The unequal and one-sided cases run in both directions for textures, because either pin may
    // be the unwired or empty one.
    struct Case
    {
        const char* what;
        std::function<std::pair<VNodeInput*, VNodeInput*>()> pins;
        bool expected;
    } cases[] = {
        {"two unwired textures", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(nullptr), texture(nullptr)}; }, true},
        {"unwired against a held texture", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(nullptr), texture(holdsFirst)}; }, false},
        {"unwired against an empty output", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(nullptr), texture(empty)}; }, true},
        {"one texture from two outputs", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(holdsFirst), texture(alsoFirst)}; }, true},
        {"two textures", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(holdsFirst), texture(holdsSecond)}; }, false},
        {"held texture against unwired", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(holdsFirst), texture(nullptr)}; }, false},
        {"empty output against unwired", [&] { return std::pair<VNodeInput*, VNodeInput*>{texture(empty), texture(nullptr)}; }, true},
        {"one canvas", [&] { return std::pair{reference(PinDataType_Canvas, holdsCue), reference(PinDataType_Canvas, alsoCue)}; }, true},
        {"two canvases", [&] { return std::pair{reference(PinDataType_Canvas, holdsCue), reference(PinDataType_Canvas, holdsOther)}; }, false},
        {"canvas against none", [&] { return std::pair{reference(PinDataType_Canvas, holdsCue), reference(PinDataType_Canvas, nullptr)}; }, false},
        {"two unset mappings", [&] { return std::pair{reference(PinDataType_Mapping, nullptr), reference(PinDataType_Mapping, nullptr)}; }, true},
        {"one mapping", [&] { return std::pair{reference(PinDataType_Mapping, holdsCue), reference(PinDataType_Mapping, alsoCue)}; }, true},
        {"one viewport object", [&] { return std::pair{reference(PinDataType_ViewportObject, holdsCue), reference(PinDataType_ViewportObject, holdsCue)}; }, true},
        {"two viewport objects", [&] { return std::pair{reference(PinDataType_ViewportObject, holdsOther), reference(PinDataType_ViewportObject, holdsCue)}; }, false},
        {"one asset", [&] { return std::pair{asset(cue), asset(cue)}; }, true},
        {"two assets", [&] { return std::pair{asset(cue), asset(other)}; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto [a, b] = c.pins();
        bool result = !c.expected;
        CompareInputValues(a, b, ComparisonMode_Equal, result);
        EXPECT_EQ(result, c.expected);
    }
    // Comparing takes the wired outputs' change counters, as any read does.
    VTextureInput* a = texture(holdsFirst);
    VTextureInput* b = texture(holdsSecond);
    bool result = false;
    CompareInputValues(a, b, ComparisonMode_Equal, result);
    // A comparison is therefore not free of side effects: it updates the counter of both inputs,
    // even when the textures differ.
    EXPECT_EQ(a->changeCounter, holdsFirst->changeCounter);
    EXPECT_EQ(b->changeCounter, holdsSecond->changeCounter);
    // Larger on textures or references leaves the result as the caller set it.
    result = true;
    // The two references hold different objects, so a call that fell back to testing equality
    // would turn the preset true into false.
    CompareInputValues(reference(PinDataType_Canvas, holdsCue), reference(PinDataType_Canvas, holdsOther),
                       ComparisonMode_Larger, result);
    EXPECT_TRUE(result);
}

TEST_F(TypedArithmeticTest, AFloatInputReadsAWiredTimecodeAsSecondsAndOtherTypesAsZero)
{
    TestNode* upstream = MakeNode();
    auto* tc = static_cast<VXTimeCodeOutput*>(upstream->AddOutput(PinDataType_Timecode, "T"));
    // 1 s and 12 frames at 25 frames per second is 1 + 12 / 25 = 1.48 s, and the separate sign
    // flag makes it -1.48.
    tc->value = {0, 0, 1, 12};
    tc->negative = true;
    auto* text = static_cast<VStringOutput*>(upstream->AddOutput(PinDataType_String, "S"));
    // Text that looks like a number is not parsed: the expected reading is 0, not 5.
    text->SetValue("5");
    // The input's own 9 differs from both expected readings, so a read that ignored the wire would
    // be caught. Unwired, as in the last check, the 9 is what is read.
    VNodeInput* fromTimecode = Float(9);
    VNodeInput* fromText = Float(9);
    Wire(tc, fromTimecode);
    Wire(text, fromText);
    EXPECT_FLOAT_EQ(ReadFloatInput(fromTimecode), -1.48f);
    EXPECT_EQ(ReadFloatInput(fromText), 0.0f);
    EXPECT_EQ(ReadFloatInput(Float(9)), 9.0f);
}

TEST_F(TypedArithmeticTest, AbsoluteValueRemainderAndRounding)
{
    struct AbsCase
    {
        // INT32_MIN stays as it is, because its positive counterpart does not fit in int32. This
        // differs from the Negation operation, which saturates to INT32_MAX.
        int32_t value, expected;
    } abs[] = {{-5, 5}, {5, 5}, {0, 0}, {INT32_MIN, INT32_MIN}};
    for (const AbsCase& c : abs)
    {
        auto* out = Output<VIntegerOutput>(PinDataType_Integer);
        EXPECT_TRUE(ComputeAbsoluteValue(Int(c.value), out));
        EXPECT_EQ(out->value, c.expected);
    }
    auto* v3 = Output<VVec3Output>(13);
    EXPECT_TRUE(ComputeAbsoluteValue(Vec3({-1, 2, -3}), v3));
    EXPECT_EQ(v3->value, glm::vec3(1, 2, 3));
    auto* f = Output<VXFloatOutput>(PinDataType_Float);
    EXPECT_TRUE(ComputeAbsoluteValue(Float(-2.5f), f));
    EXPECT_EQ(f->value, 2.5f);
    auto* text = static_cast<VStringOutput*>(node->AddOutput(PinDataType_String, "S"));
    // False reports that nothing could be computed: here because a String has no absolute value,
    // and in the next check because a Float input does not fit a String output.
    EXPECT_FALSE(ComputeAbsoluteValue(node->AddInput(PinDataType_String, "S"), text));
    EXPECT_FALSE(ComputeAbsoluteValue(Float(-1), text));  // output of another type

    // The remainder takes the sign of x: -7 = 3 x -2 - 1 gives -1, while 7 with -3 gives 1. A zero
    // y yields 0 instead of dividing. INT32_MIN with -1 needs care, since the plain C++ % is
    // undefined when the quotient overflows; the result is 0.
    struct ModCase
    {
        int32_t x, y, expected;
    } mods[] = {{-7, 3, -1}, {7, 3, 1}, {7, -3, 1}, {7, 0, 0}, {INT32_MIN, -1, 0}, {INT32_MIN, 3, -2}, {5, -1, 0}};
    for (const ModCase& c : mods) EXPECT_EQ(IntegerRemainder(c.x, c.y), c.expected) << c.x << " % " << c.y;

    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A negative number of decimals
    // acts like 0, so 1.6 at -4 gives 2. Asking for 12 decimals leaves a float as it was. FLT_MAX
    // at 8 decimals must come back finite, although scaling it by 10^8 would overflow a float.
    struct RoundCase
    {
        float value;
        int32_t decimals;
        float expected;
    } rounds[] = {{2.5f, 0, 3.0f},   {-2.5f, 0, -3.0f}, {1.23456f, 3, 1.235f}, {1.23456789f, 12, 1.2345679f},
                  {1.6f, -4, 2.0f}, {FLT_MAX, 8, FLT_MAX}};
    // Compares within a few units in the last place, since decimal results such as 1.235 have no
    // exact float form.
    for (const RoundCase& c : rounds)
        EXPECT_FLOAT_EQ(RoundToDecimals(c.value, c.decimals), c.expected) << c.value << " @" << c.decimals;
}
