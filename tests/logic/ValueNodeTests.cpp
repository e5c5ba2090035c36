// Value generators and shapers made by the node factory and run through the node execution
// path: waveforms by frame, shaping by update, the makers and the saturation of every
// float-to-integer step. One table per family.
#include "LogicTestKit.h"

#include "core/object/VXObject.h"
#include "core/util/ColorHelpers.h"
#include "core/util/RandomFloat.h"
#include "core/util/Timecode.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/ValueNodes.h"
#include "support/ObjectRecordText.h"

#include <rapidjson/document.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>

using namespace logictest;

namespace
{
// Tests here change the project rate and the application clock, which outlive a test, so the
// fixture sets the rate on the way in and resets both on the way out.
class ValueNodesTest : public LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        SetProjectTimecodeRate(60.0f);
    }
    void TearDown() override
    {
        // A test's clock lambda refers to its own locals, so it must not stay registered after the
        // test.
        GetAppHooks().applicationElapsedSeconds = nullptr;
        SetProjectTimecodeRate(60.0f);
        LogicNodesTest::TearDown();
    }
    // One pulled update, as a downstream node's pull runs it.
    static void Run(VLayerNode* node)
    {
        // Clears the run mark of this node alone. Nodes upstream keep theirs, so tests that pull
        // through wires clear those marks themselves before calling Run.
        node->ranThisFrame = false;
        node->ResetFrameFlags();
        node->Execute(nullptr);
    }
    static float FloatOut(VLayerNode* node, size_t i = 0) { return static_cast<VXFloatOutput*>(node->outputs.at(i))->value; }
    static void SetVec2(VLayerNode* node, size_t i, glm::vec2 v)
    {
        static_cast<VVec2Input*>(node->inputs.at(i))->value.SetSilently(v);
    }
    // Gives the node's stored form as JSON text. Tests parse it and hand it to CreateNodeWithId to
    // see what survives a store and load.
    static std::string Record(VLayerNode& node)
    {
        return vxtest::ObjectRecordText(node);
    }
    static std::vector<std::string> PinNames(const std::vector<VNodeInput*>& pins)
    {
        std::vector<std::string> names;
        for (const VNodeInput* p : pins) names.push_back(p->name);
        return names;
    }
};

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares results that may be no number or infinite. Finite values may differ by 1e-5 of the
// expected size, and by 1e-5 at least: around 150 that is 0.0015, around 0 it is 0.00001.
bool SameFloat(float a, float b)
{
    // A NaN equals nothing by ==, so two of them are matched here, and a NaN against a number
    // fails.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Infinity needs an exact match, sign included. In the formula below an expected infinity
    // would make the allowed difference infinite too, and any finite result would pass; two equal
    // infinities would subtract to NaN and fail.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b));
}
} // namespace

TEST_F(ValueNodesTest, WaveformsFollowTheFrameNumberAndTheProjectRate)
{
    struct Case
    {
        const char* what;
        int32_t type;
        float amplitude, frequency, baseline;
        int64_t frame;
        float rate;
        float expected;
    };
    // The result is amplitude times the wave plus the baseline. At frequency 1 the sine's angle is
    // 0.5 for frame 5 at 60, not the 0.5236 of a full turn per second; the tolerance of 1e-4 tells
    // them apart. The Triangular and Sawtooth rows fit a period of 60 frames: frame 3 gives -1 + 4
    // * 3 / 60 = -0.8, and frame 6 gives -1 + 2 * 6 / 60 = -0.8.
    const Case cases[] = {
        {"Sine at frequency 0 gives the baseline", 0, 0.5f, 0.0f, 0.5f, 1234, 60.0f, 0.5f},
        {"Square at frequency 0 gives amplitude + baseline", 1, 0.5f, 0.0f, 0.5f, 1234, 60.0f, 1.0f},
        {"Sine, frame 5 at 60", 0, 2.0f, 1.0f, 1.0f, 5, 60.0f, 2.0f * std::sin(0.5f) + 1.0f},
        {"Sine, frame 5 at 30 runs twice as far", 0, 1.0f, 1.0f, 0.0f, 5, 30.0f, std::sin(1.0f)},
        {"Square in the negative half", 1, 1.0f, 1.0f, 0.0f, 40, 60.0f, -1.0f},
        {"Triangular rising", 2, 1.0f, 1.0f, 0.0f, 3, 60.0f, -0.8f},
        {"Triangular falling", 2, 1.0f, 1.0f, 0.0f, 45, 60.0f, 0.0f},
        {"Sawtooth half way", 3, 1.0f, 1.0f, 0.0f, 30, 60.0f, 0.0f},
        {"Sawtooth near the start", 3, 1.0f, 1.0f, 0.0f, 6, 60.0f, -0.8f},
        {"a type beyond the list is Sawtooth", 7, 1.0f, 1.0f, 0.0f, 30, 60.0f, 0.0f},
        {"a negative type is Sine", -3, 1.0f, 1.0f, 0.0f, 5, 60.0f, std::sin(0.5f)},
    };
    VLayerNode* node = Make(kWaveformGeneratorNodeType);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(PinNames(node->inputs), (std::vector<std::string>{"Amplitude", "Frequency", "Baseline", "Type"}));
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[3])->labels.Size(), 4u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetFloat(node, 0, c.amplitude);
        SetFloat(node, 1, c.frequency);
        SetFloat(node, 2, c.baseline);
        SetInt(node, 3, c.type);
        // The node reads the frame number from the fixture's counter, so the test can jump to
        // frame 1234 without running the frames before it.
        frameNumber = c.frame;
        SetProjectTimecodeRate(c.rate);
        Run(node);
        EXPECT_NEAR(FloatOut(node), c.expected, 1e-4f);
    }
}

TEST_F(ValueNodesTest, ASquareWaveOnlyEverGivesItsTwoLevels)
{
    VLayerNode* node = Make(kWaveformGeneratorNodeType);
    SetFloat(node, 0, 1.0f);
    SetFloat(node, 2, 0.0f);
    SetInt(node, 3, 1);
    std::set<float> seen;
    // The fixture's own counter is the loop variable, so each Run sees the next frame. Frequency
    // stays at its default; 600 frames are ten seconds at the rate of 60.
    for (frameNumber = 0; frameNumber < 600; ++frameNumber)
    {
        Run(node);
        seen.insert(FloatOut(node));
    }
    // The comparison is exact and works both ways: a 0 at a zero crossing would add a third level,
    // and a wave that never changed would lack one.
    EXPECT_EQ(seen, (std::set<float>{-1.0f, 1.0f}));
}

TEST_F(ValueNodesTest, TrigonometryTakesDegreesForAllSixFunctions)
{
    struct Case
    {
        const char* what;
        int32_t function;
        float degrees;
        float expected;
    };
    const Case cases[] = {
        {"Sinf 90", 0, 90.0f, 1.0f},
        {"Cosf 0", 1, 0.0f, 1.0f},
        {"Tanf 45", 2, 45.0f, 1.0f},
        // The inverse functions convert their input too: asin(1.5708) is not a number.
        {"Asinf 90", 3, 90.0f, kFloatNaN},
        {"Asinf 30", 3, 30.0f, std::asin(30.0f * 0.017453292f)},
        {"Acosf 30", 4, 30.0f, std::acos(30.0f * 0.017453292f)},
        {"Atanf 45", 5, 45.0f, std::atan(45.0f * 0.017453292f)},
        {"a function beyond the list is Atanf", 9, 45.0f, std::atan(45.0f * 0.017453292f)},
        {"a negative function is Sinf", -1, 90.0f, 1.0f},
    };
    VLayerNode* node = Make(kFloatTrigonometryNodeType);
    ASSERT_NE(node, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetFloat(node, 0, c.degrees);
        SetInt(node, 1, c.function);
        Run(node);
        // EXPECT_NEAR would fail on the row whose expected value is NaN, so the comparison goes
        // through SameFloat.
        EXPECT_TRUE(SameFloat(FloatOut(node), c.expected)) << FloatOut(node);
    }
    SetInt(node, 1, 4);
    EXPECT_EQ(node->GetOperationLabel(), "Acosf");

    // An older file's "Operation" becomes the Function pin's value and default.
    rapidjson::Document data;
    data.Parse(R"({"Operation": 2})");
    // The pin holds 4 from the step above, so a value of 2 can come only from the data.
    node->ReadData(data);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[1])->value.Value(), 2);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[1])->defaultValue.Value(), 2);
}

TEST_F(ValueNodesTest, ShapingNodesFollowTheirRules)
{
    struct Case
    {
        const char* what;
        int32_t node;
        float input;
        glm::vec2 rangeA, rangeB;  // Remap: In and Out range; Clamp: Range
        bool clamp;                // Remap's Clamp
        float alpha;               // Lerp
        // Lerp steps from its own last output, so a row plants that output to choose the starting
        // point.
        float previous;            // the output before the update
        bool bypass;
        float expected;
    };
    const glm::vec2 none(0.0f);
    // Remap scales by the position in the In range: 15 of 0..10 is 1.5 and gives 150, and 2 of
    // 10..0 is (2 - 10) / (0 - 10) = 0.8 and gives 80. An empty range divides by zero: 5 in 3..3
    // is 2 / 0, infinity, and 3 is 0 / 0, NaN, even with Clamp on. Lerp adds alpha times the
    // distance to its last output: 2 + 0.25 * 8 = 4, and with alpha 2 it overshoots to 18.
    const Case cases[] = {
        {"Remap 5 of 0..10 to 0..100", kFloatRemapNodeType, 5, {0, 10}, {0, 100}, true, 0, 0, false, 50},
        {"Remap 15 clamped", kFloatRemapNodeType, 15, {0, 10}, {0, 100}, true, 0, 0, false, 100},
        {"Remap 15 unclamped", kFloatRemapNodeType, 15, {0, 10}, {0, 100}, false, 0, 0, false, 150},
        {"Remap a reversed In range is not reordered", kFloatRemapNodeType, 2, {10, 0}, {0, 100}, false, 0, 0, false, 80},
        {"Remap an empty In range passes infinity on", kFloatRemapNodeType, 5, {3, 3}, {0, 1}, false, 0, 0, false, kInf},
        {"Remap an empty In range at its point gives NaN", kFloatRemapNodeType, 3, {3, 3}, {0, 1}, true, 0, 0, false, kFloatNaN},
        {"Remap bypassed", kFloatRemapNodeType, 15, {0, 10}, {0, 100}, true, 0, 0, true, 15},
        {"Clamp with the (0, 0) default", kFloatClampNodeType, 7, none, none, false, 0, 0, false, 0},
        {"Clamp below", kFloatClampNodeType, -7, {-1, 1}, none, false, 0, 0, false, -1},
        {"Clamp inside", kFloatClampNodeType, 0.25f, {-1, 1}, none, false, 0, 0, false, 0.25f},
        {"Clamp a reversed range: the low end wins", kFloatClampNodeType, 0, {5, -5}, none, false, 0, 0, false, 5},
        {"Clamp bypassed", kFloatClampNodeType, 7, none, none, false, 0, 0, true, 7},
        {"Lerp alpha 1 follows at once", kFloatLerpNodeType, 8, none, none, false, 1, 2, false, 8},
        {"Lerp alpha 0 keeps its output", kFloatLerpNodeType, 8, none, none, false, 0, 2, false, 2},
        {"Lerp alpha 0.25", kFloatLerpNodeType, 10, none, none, false, 0.25f, 2, false, 4},
        {"Lerp alpha is not clamped", kFloatLerpNodeType, 10, none, none, false, 2, 2, false, 18},
        {"Lerp bypassed", kFloatLerpNodeType, 8, none, none, false, 0, 2, true, 8},
        {"Lerp after an output of no number starts again from the input", kFloatLerpNodeType, 8, none, none, false, 0.25f,
         kFloatNaN, false, 8},
        {"Lerp alpha 1 after an output of no number follows at once", kFloatLerpNodeType, 8, none, none, false, 1,
         kFloatNaN, false, 8},
        {"Lerp after an infinite output starts again from the input", kFloatLerpNodeType, 8, none, none, false, 0.5f,
         kInf, false, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = Make(c.node);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->nodeFlags & NodeFlag_BypassIcon, 0u);
        SetFloat(node, 0, c.input);
        // The pins after the input differ by node: Remap has two ranges and a switch, Clamp one
        // range, Lerp its alpha.
        if (c.node == kFloatRemapNodeType)
        {
            SetVec2(node, 1, c.rangeA);
            SetVec2(node, 2, c.rangeB);
            SetBool(node, 3, c.clamp);
        }
        else if (c.node == kFloatClampNodeType)
            SetVec2(node, 1, c.rangeA);
        else
            SetFloat(node, 1, c.alpha);
        static_cast<VXFloatOutput*>(node->outputs[0])->value = c.previous;
        node->Passthrough.SetSilently(c.bypass);
        Run(node);
        EXPECT_TRUE(SameFloat(FloatOut(node), c.expected)) << FloatOut(node);
    }
}

TEST_F(ValueNodesTest, ANewRemapClampsBetweenItsDefaultRanges)
{
    VLayerNode* node = Make(kFloatRemapNodeType);
    ASSERT_EQ(PinNames(node->inputs), (std::vector<std::string>{"Input", "In range", "Out range", "Clamp"}));
    EXPECT_EQ(node->inputs[3]->tooltip, "Clamp input to 'In range'");
    // Nothing but the input is set, so the defaults decide: 25 is held at the end of the In range
    // and leaves as 10.
    SetFloat(node, 0, 25.0f);
    Run(node);
    EXPECT_FLOAT_EQ(FloatOut(node), 10.0f);
}

TEST_F(ValueNodesTest, SmoothValueStepsTowardItsTargetAndSaturatesItsIntegers)
{
    struct Case
    {
        const char* what;
        int32_t type;
        // A double holds the full int32_t range and the float values exactly, so one table serves
        // both types.
        double target, start, speed;
        std::vector<double> steps;
    };
    // A step does not pass the target: 5 by 4 goes to 1, then -3, then -5 instead of -7. INT32_MIN
    // lies 2147483648 below 0, one more than the speed, and is still expected after one run; this
    // fits a step taken in float, where 2147483647 rounds up to 2147483648. The second step at
    // INT32_MAX must stay there and not wrap round.
    const Case cases[] = {
        {"Integer 0 to 10 by 3", PinDataType_Integer, 10, 0, 3, {3, 6, 9, 10, 10}},
        {"Integer down by 4", PinDataType_Integer, -5, 5, 4, {1, -3, -5}},
        {"Integer speed 0 stays", PinDataType_Integer, 10, 0, 0, {0, 0}},
        {"Integer toward the top saturates", PinDataType_Integer, INT32_MAX, 0, INT32_MAX, {INT32_MAX, INT32_MAX}},
        {"Integer toward the bottom", PinDataType_Integer, INT32_MIN, 0, INT32_MAX, {INT32_MIN}},
        {"Float 0 to 1 by 0.25", PinDataType_Float, 1, 0, 0.25, {0.25, 0.5, 0.75, 1, 1}},
        {"Float down by 10 stops at the target", PinDataType_Float, -3, 4, 10, {-3}},
        {"Float after a result of no number takes the target", PinDataType_Float, 1, std::nan(""), 0.25, {1, 1}},
        {"Float after an infinite result takes the target", PinDataType_Float, -2, HUGE_VAL, 0.25, {-2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = Make(kSmoothValueNodeType);
        // Asking for a pin of the type is what types the node; the counts below check the pins it
        // then has, the value and its speed.
        ASSERT_NE(FindPinForDataType(node, true, c.type, 50), nullptr);
        ASSERT_EQ(node->inputs.size(), 2u);
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->inputs[1]->name, "Speed");
        EXPECT_EQ(node->inputs[1]->DataTypeId(), c.type);
        if (c.type == PinDataType_Integer)
        {
            SetInt(node, 0, static_cast<int32_t>(c.target));
            SetInt(node, 1, static_cast<int32_t>(c.speed));
            // The node steps from its own output, so writing the output sets the start.
            static_cast<VIntegerOutput*>(node->outputs[0])->value = static_cast<int32_t>(c.start);
        }
        else
        {
            SetFloat(node, 0, static_cast<float>(c.target));
            SetFloat(node, 1, static_cast<float>(c.speed));
            static_cast<VXFloatOutput*>(node->outputs[0])->value = static_cast<float>(c.start);
        }
        // The same node runs on without a reset, so each expected value builds on the one before;
        // a repeated last value shows that it rests at the target.
        for (double expected : c.steps)
        {
            Run(node);
            if (c.type == PinDataType_Integer)
                EXPECT_EQ(static_cast<VIntegerOutput*>(node->outputs[0])->value, static_cast<int32_t>(expected));
            else
                EXPECT_FLOAT_EQ(FloatOut(node), static_cast<float>(expected));
        }
    }
}

TEST_F(ValueNodesTest, SmoothValueStepsEachVectorComponentAndComesBackTypedFromItsRecord)
{
    VLayerNode* node = Make(kSmoothValueNodeType);
    EXPECT_EQ(node->nodeFlags, static_cast<uint32_t>(NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins));
    // Untyped: nothing to step, nothing happens.
    Run(node);
    ASSERT_NE(FindPinForDataType(node, true, PinDataType_Vec2, 50), nullptr);
    static_cast<VVec2Input*>(node->inputs[0])->value.SetSilently(glm::vec2(2.0f, -0.5f));
    auto* out = static_cast<VVec2Output*>(node->outputs[0]);
    Run(node);
    // With the default speed of 1, x goes from 0 to 1, while y is 0.5 from its target and stops
    // there instead of going on to -1.
    EXPECT_EQ(out->value, glm::vec2(1.0f, -0.5f));
    Run(node);
    EXPECT_EQ(out->value, glm::vec2(2.0f, -0.5f));

    const std::string record = Record(*node);
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(doc["Data"]["type"].GetInt(), PinDataType_Vec2);
    auto* back = dynamic_cast<VSmoothValueNode*>(CreateNodeWithId(900, doc, kSmoothValueNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->valueType, PinDataType_Vec2);
    EXPECT_EQ(back->nodeFlags & NodeFlag_AdaptivePins, 0u);
    ASSERT_EQ(back->outputs.size(), 1u);
    static_cast<VVec2Input*>(back->inputs[0])->value.SetSilently(glm::vec2(0.0f, 3.0f));
    Run(back);
    // x stays at 0 and y takes one step, so the restored node starts from a zero output and not
    // from the first node's last (2, -0.5), which would give (1, 0.5).
    EXPECT_EQ(static_cast<VVec2Output*>(back->outputs[0])->value, glm::vec2(0.0f, 1.0f));

    // A file from before the type was stored: the output's type decides.
    doc["Data"].SetObject();
    auto* old = dynamic_cast<VSmoothValueNode*>(CreateNodeWithId(901, doc, kSmoothValueNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(old, nullptr);
    // Reading the record leaves the type at 0 here; it is RefreshStatus that takes it from the
    // output pin.
    EXPECT_EQ(old->valueType, 0);
    old->RefreshStatus();
    EXPECT_EQ(old->valueType, PinDataType_Vec2);
}

TEST_F(ValueNodesTest, GenerateValueBuildsEachTypeFromItsParts)
{
    VLayerNode* node = Make(kValueNodeType);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_TRUE(node->inputs.empty());
    static_cast<VXFloatOutput*>(node->outputs[0])->value = 4.5f;
    Run(node);  // untyped: the output stays
    EXPECT_FLOAT_EQ(FloatOut(node), 4.5f);

    // Typed Float: the own value, even with a wire on the input.
    VLayerNode* f = Make(kValueNodeType);
    // The false asks on the output side: this node is typed by what it feeds, where Smooth value
    // is typed by its input.
    ASSERT_NE(FindPinForDataType(f, false, PinDataType_Float, 50), nullptr);
    ASSERT_EQ(f->inputs.size(), 1u);
    EXPECT_EQ(f->inputs[0]->name, "Value");
    // The pin carries the flag for no connector, yet Wire joins one by hand below, and the node
    // must still give its own 2.5 and not the 9 set on the other node.
    EXPECT_NE(f->inputs[0]->flags & PinFlag_NoConnector, 0u);
    EXPECT_EQ(f->outputs[0]->name, "Float");
    SetFloat(f, 0, 2.5f);
    VLayerNode* other = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(other, false, PinDataType_Float, 50), nullptr);
    SetFloat(other, 0, 9.0f);
    Wire(other->outputs[0], f->inputs[0]);
    Run(f);
    EXPECT_FLOAT_EQ(FloatOut(f), 2.5f);

    // Timecode from clamped integers; Resolution unclamped.
    VLayerNode* t = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(t, false, PinDataType_Timecode, 50), nullptr);
    ASSERT_EQ(PinNames(t->inputs), (std::vector<std::string>{"Hour", "Minute", "Second", "Frame"}));
    // Out of range on purpose: hour 30 becomes 23, minute -4 becomes 0 and frame 5000 becomes 999,
    // while second 12 passes through.
    SetInt(t, 0, 30);
    SetInt(t, 1, -4);
    SetInt(t, 2, 12);
    SetInt(t, 3, 5000);
    Run(t);
    const timecodeHMSF tc = static_cast<VXTimeCodeOutput*>(t->outputs[0])->value;
    EXPECT_EQ(tc.hours, 23);
    EXPECT_EQ(tc.minutes, 0);
    EXPECT_EQ(tc.seconds, 12);
    EXPECT_EQ(tc.frames, 999);

    VLayerNode* r = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(r, false, PinDataType_Resolution, 50), nullptr);
    SetInt(r, 0, -3);
    SetInt(r, 1, 100000);
    Run(r);
    EXPECT_EQ(static_cast<VXResolutionOutput*>(r->outputs[0])->value, glm::ivec2(-3, 100000));

    // Camera properties: rotation in radians to a quaternion.
    VLayerNode* cam = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(cam, false, PinDataType_CameraProperties, 50), nullptr);
    ASSERT_EQ(PinNames(cam->inputs), (std::vector<std::string>{"Position", "Rotation", "H FOV [deg]", "Aspect ratio",
                                                                "Near clip", "Far clip"}));
    // Half a turn about z is the quaternion (0, 0, 1, 0) with w last, as sin(pi / 2) is 1. Its
    // negative is the same turn, hence the absolute value below. Taken as degrees, 3.14 would give
    // about 0.027.
    static_cast<VVec3Input*>(cam->inputs[1])->value.SetSilently(glm::vec3(0.0f, 0.0f, 3.14159265f));
    SetFloat(cam, 2, 50.0f);
    Run(cam);
    const CaptureProperties& p = static_cast<VCapturePropertiesOutput*>(cam->outputs[0])->value;
    EXPECT_NEAR(std::fabs(p.rotation[2]), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.fieldOfView, 50.0f);

    // A type the node does not build is refused, and the node stays as it was.
    VLayerNode* refused = Make(kValueNodeType);
    EXPECT_FALSE(refused->RebuildPins(-1, PinDataType_Transform));
    // The output's name would have changed with the type, so "Output" shows that the refusal left
    // the pin alone.
    ASSERT_EQ(refused->outputs.size(), 1u);
    EXPECT_EQ(refused->outputs[0]->name, "Output");
}

TEST_F(ValueNodesTest, GenerateValueTypedColorDrawsFromThePaletteAndComesBackFromItsRecord)
{
    VLayerNode* node = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(node, false, PinDataType_Color, 50), nullptr);
    ASSERT_EQ(PinNames(node->inputs), (std::vector<std::string>{"R", "G", "B", "A"}));
    // The drawn colour is not known in advance, so the channels are read from the pins and checked
    // by range; the output is then compared with what was read.
    int32_t channels[4];
    for (int i = 0; i < 4; ++i)
    {
        const auto* pin = static_cast<VIntegerInput*>(node->inputs[i]);
        channels[i] = pin->value.Value();
        EXPECT_EQ(pin->defaultValue.Value(), channels[i]);
        EXPECT_EQ(pin->minimum.Value(), 0);
        EXPECT_EQ(pin->maximum.Value(), 255);
        EXPECT_GE(channels[i], 0);
        EXPECT_LE(channels[i], 255);
    }
    EXPECT_EQ(channels[3], 255);
    Run(node);
    const PinColor c = static_cast<VColorOutput*>(node->outputs[0])->value;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c[i], static_cast<float>(channels[i]) / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);

    const std::string record = Record(*node);
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(doc["Data"]["Converter"].GetInt(), PinConversion_JoinIntegerColor);
    auto* back = dynamic_cast<VValueNode*>(CreateNodeWithId(900, doc, kValueNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nodeFlags & NodeFlag_AdaptivePins, 0u);
    EXPECT_EQ(back->conversion, PinConversion_JoinIntegerColor);
    SetInt(back, 0, 510);  // clamped to 255
    Run(back);
    // Without the clamp 510 / 255 would come out as 2.
    EXPECT_FLOAT_EQ(static_cast<VColorOutput*>(back->outputs[0])->value.r, 1.0f);
}

TEST_F(ValueNodesTest, MakersPackTheirInputs)
{
    VLayerNode* time = Make(kTimeConstructorNodeType);
    ASSERT_EQ(PinNames(time->inputs), (std::vector<std::string>{"Hour", "Minute", "Second", "Frame", "Negative"}));
    EXPECT_EQ(static_cast<VIntegerInput*>(time->inputs[3])->maximum.Value(), 120);
    SetInt(time, 2, 10);
    SetInt(time, 3, 25);
    SetBool(time, 4, true);
    Run(time);
    const auto* tc = static_cast<VXTimeCodeOutput*>(time->outputs[0]);
    EXPECT_EQ(tc->value.seconds, 10);
    EXPECT_EQ(tc->value.frames, 25);
    // The sign travels in a flag of its own beside the timecode, whose parts stay positive.
    EXPECT_TRUE(tc->negative);

    VLayerNode* v2 = Make(kFloatToVec2NodeType);
    SetFloat(v2, 0, 1.0f);
    SetFloat(v2, 1, 2.0f);
    Run(v2);
    EXPECT_EQ(static_cast<VVec2Output*>(v2->outputs[0])->value, glm::vec2(1.0f, 2.0f));

    VLayerNode* v3 = Make(kFloatToVec3NodeType);
    SetFloat(v3, 2, -3.0f);
    Run(v3);
    EXPECT_EQ(static_cast<VVec3Output*>(v3->outputs[0])->value, glm::vec3(0.0f, 0.0f, -3.0f));

    VLayerNode* res = Make(kIntegerToResolutionNodeType);
    Run(res);
    EXPECT_EQ(static_cast<VXResolutionOutput*>(res->outputs[0])->value, glm::ivec2(1920, 1080));

    auto* color = dynamic_cast<VColorConstructorNode*>(Make(kColorConstructorNodeType));
    ASSERT_NE(color, nullptr);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(color->inputs[3])->value.Value(), 1.0f);
    SetFloat(color, 0, 2.0f);  // unclamped
    SetFloat(color, 1, -1.0f);
    Run(color);
    EXPECT_EQ(color->color.r, 2.0f);
    EXPECT_EQ(static_cast<VColorOutput*>(color->outputs[0])->value.g, -1.0f);

    VLayerNode* random = Make(kFloatRandNodeType);
    SetVec2(random, 0, glm::vec2(5.0f, 7.0f));
    // The range is half open: 5 may come up, 7 may not. A run of 200 draws makes a wrong scale or
    // offset very likely to show.
    for (int i = 0; i < 200; ++i)
    {
        Run(random);
        ASSERT_GE(FloatOut(random), 5.0f);
        ASSERT_LT(FloatOut(random), 7.0f);
    }
}

TEST_F(ValueNodesTest, ApplicationTickShowsTheClockAsA30FpsTimecodeAndSaturates)
{
    struct Case
    {
        const char* what;
        double seconds;
        int32_t h, m, s, f;
    };
    // The clock becomes a count of frames at 30 per second, held to the int32_t range. 1e12 s
    // stops at 2147483647 frames, which is 71582788 s and 7 frames, or 19884 h, 6 min, 28 s and 7
    // frames. 1.5 s is 45 frames, so 1 s and 15.
    const Case cases[] = {
        {"1.5 s", 1.5, 0, 0, 1, 15},
        {"an hour, a minute, a second and a frame", 3661.0 + 1.0 / 30.0, 1, 1, 1, 1},
        {"negative time shows its magnitude", -2.0, 0, 0, 2, 0},
        {"beyond the integer range saturates", 1e12, 19884, 6, 28, 7},
        {"not a number gives zero", std::nan(""), 0, 0, 0, 0},
    };
    VLayerNode* node = Make(kApplicationTickNodeType);
    ASSERT_EQ(node->outputs.size(), 4u);
    // Differs from 30 on purpose: the timecode must not follow the project rate, while output 3
    // must show it.
    SetProjectTimecodeRate(50.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetAppHooks().applicationElapsedSeconds = [&] { return c.seconds; };
        // Beyond the int32_t range of output 0, which has to stop at INT32_MAX instead of
        // wrapping.
        frameNumber = 4000000000LL;
        Run(node);
        const auto* tc = static_cast<VXTimeCodeOutput*>(node->outputs[2]);
        EXPECT_EQ(tc->value.hours, c.h);
        EXPECT_EQ(tc->value.minutes, c.m);
        EXPECT_EQ(tc->value.seconds, c.s);
        EXPECT_EQ(tc->value.frames, c.f);
        EXPECT_FALSE(tc->negative);
        EXPECT_EQ(static_cast<VIntegerOutput*>(node->outputs[0])->value, INT32_MAX);
        // The seconds go out unaltered, with their sign and even as NaN, though the timecode
        // beside them shows a magnitude or 0.
        EXPECT_TRUE(SameFloat(FloatOut(node, 1), static_cast<float>(c.seconds)));
        EXPECT_FLOAT_EQ(FloatOut(node, 3), 50.0f);
    }
}

TEST_F(ValueNodesTest, EveryValueNodeHasAMakerAndTheCurrentOnesAreOfferedByTheAddNodeMenu)
{
    // The makers of composite values are kept for stored programs; Generate value builds the
    // same values and is the one offered.
    const std::set<int32_t> deprecated = {kColorConstructorNodeType, kTimeConstructorNodeType, kFloatToVec2NodeType,
                                          kFloatToVec3NodeType, kIntegerToResolutionNodeType};
    // A type added to this list fails here until it has both a maker and a catalogue entry, and it
    // must be offered unless it is named as deprecated above.
    for (int32_t type : kValueNodeTypes)
    {
        SCOPED_TRACE(type);
        EXPECT_NE(FindLayerNodeMaker(type), nullptr);
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(NodeCatalogueEntryOffered(*entry, 1), deprecated.count(type) == 0);
    }
}

TEST_F(ValueNodesTest, StoredDataThatDisagreesWithThePinsChangesNothingItCannotRead)
{
    // A Generate value typed Color whose record names the camera join, and a Smooth value
    // typed Vec2 whose record says Float: both run without writing through the wrong pins.
    VLayerNode* value = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(value, false, PinDataType_Color, 50), nullptr);
    auto* color = static_cast<VColorOutput*>(value->outputs[0]);
    // A planted value: a normal run would replace it with the palette colour, and would step the
    // (4, 5) planted below toward its target, so finding both unchanged shows that the runs wrote
    // nothing.
    color->value = PinColor(0.25f);
    VLayerNode* smooth = Make(kSmoothValueNodeType);
    ASSERT_NE(FindPinForDataType(smooth, true, PinDataType_Vec2, 50), nullptr);
    auto* vec = static_cast<VVec2Output*>(smooth->outputs[0]);
    vec->value = glm::vec2(4.0f, 5.0f);
    struct Case
    {
        VLayerNode* node;
        const char* data;
    };
    const Case cases[] = {
        {value, R"({"Converter": 36})"}, {value, R"({"Converter": 45})"}, {value, R"({"Converter": "x"})"},
        {smooth, R"({"type": 1})"},      {smooth, R"({"type": 2})"},      {smooth, R"({"type": 99})"},
    };
    // The rows build on each other, as they go to the same two nodes. RefreshStatus belongs to the
    // sequence because it can take over a type by itself.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        rapidjson::Document d;
        d.Parse(c.data);
        c.node->ReadData(d);
        c.node->RefreshStatus();
        Run(c.node);
    }
    EXPECT_EQ(color->value, PinColor(0.25f));
    EXPECT_EQ(vec->value, glm::vec2(4.0f, 5.0f));

    // An older Waveform file's "Type" is taken clamped, as value and default.
    VLayerNode* wave = Make(kWaveformGeneratorNodeType);
    rapidjson::Document d;
    d.Parse(R"({"Type": 9})");
    wave->ReadData(d);
    // 9 is held to 3, the last of the four types.
    EXPECT_EQ(static_cast<VIntegerInput*>(wave->inputs[3])->value.Value(), 3);
    EXPECT_EQ(static_cast<VIntegerInput*>(wave->inputs[3])->defaultValue.Value(), 3);
}

TEST_F(ValueNodesTest, AShaperReadsTheWireItHasNowAfterRewiringAndUnwiring)
{
    // Clamp(-100, 100) of whatever arrives: first its own value, then each source in turn.
    VLayerNode* clamp = Make(kFloatClampNodeType);
    // The range is wide enough to let the test's values through unchanged, so the output tells
    // which source was read.
    SetVec2(clamp, 1, glm::vec2(-100.0f, 100.0f));
    SetFloat(clamp, 0, 1.0f);
    VLayerNode* a = Make(kValueNodeType);
    VLayerNode* b = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(a, false, PinDataType_Float, 50), nullptr);
    ASSERT_NE(FindPinForDataType(b, false, PinDataType_Float, 50), nullptr);
    SetFloat(a, 0, 2.0f);
    SetFloat(b, 0, 3.0f);
    auto pull = [&] {
        Frame();
        for (VLayerNode* n : {clamp, a, b}) n->ranThisFrame = false;
        Run(clamp);
        return FloatOut(clamp);
    };
    EXPECT_FLOAT_EQ(pull(), 1.0f);
    Wire(a->outputs[0], clamp->inputs[0]);
    EXPECT_FLOAT_EQ(pull(), 2.0f);
    Wire(b->outputs[0], clamp->inputs[0]);  // an input holds only its newest wire
    EXPECT_FLOAT_EQ(pull(), 3.0f);
    // The last entry is the wire from b, the newest one. With it gone the pin's own 1 counts
    // again, since wiring did not overwrite it.
    window->RemoveConnection(window->connections.back());
    EXPECT_FLOAT_EQ(pull(), 1.0f);
    // A timecode wire counts as its seconds.
    VLayerNode* source = CreateObjectWithNewId<VLayerNode>(71, glm::vec2(0.0f));
    window->AddNode(source);
    auto* tc = static_cast<VXTimeCodeOutput*>(source->AddOutput(PinDataType_Timecode, "Time"));
    tc->value.seconds = 42;
    Wire(tc, clamp->inputs[0]);
    EXPECT_FLOAT_EQ(pull(), 42.0f);
}

TEST_F(ValueNodesTest, APulledChainFollowsARewiringFarUpstreamAndWiringElsewhere)
{
    // a -> first -> middle -> last, all Clamp(-100, 100) but the source; pulled from last.
    VLayerNode* a = Make(kValueNodeType);
    VLayerNode* b = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(a, false, PinDataType_Float, 50), nullptr);
    ASSERT_NE(FindPinForDataType(b, false, PinDataType_Float, 50), nullptr);
    SetFloat(a, 0, 2.0f);
    SetFloat(b, 0, 3.0f);
    std::vector<VLayerNode*> clamps;
    for (int i = 0; i < 3; ++i)
    {
        VLayerNode* clamp = Make(kFloatClampNodeType);
        SetVec2(clamp, 1, glm::vec2(-100.0f, 100.0f));
        if (!clamps.empty()) Wire(clamps.back()->outputs[0], clamp->inputs[0]);
        clamps.push_back(clamp);
    }
    // Stands outside the chain, to take a wire that must not disturb it.
    VLayerNode* spare = Make(kFloatClampNodeType);
    Wire(a->outputs[0], clamps[0]->inputs[0]);
    auto pull = [&] {
        Frame();
        for (VLayerNode* n : {a, b, spare}) n->ranThisFrame = false;
        for (VLayerNode* n : clamps) n->ranThisFrame = false;
        Run(clamps.back());
        return FloatOut(clamps.back());
    };
    EXPECT_FLOAT_EQ(pull(), 2.0f);
    EXPECT_FLOAT_EQ(pull(), 2.0f);
    // A wire the chain does not use changes nothing it reads; a new source value is seen.
    Wire(b->outputs[0], spare->inputs[0]);
    SetFloat(a, 0, 4.0f);
    EXPECT_FLOAT_EQ(pull(), 4.0f);
    // The first node two steps up from the pulled one takes another source.
    Wire(b->outputs[0], clamps[0]->inputs[0]);
    EXPECT_FLOAT_EQ(pull(), 3.0f);
    // A new value at b must come through three nodes, so nothing on the way may hold on to the 3.
    SetFloat(b, 0, 5.0f);
    EXPECT_FLOAT_EQ(pull(), 5.0f);
    // Unwired, it reads its own value again.
    window->RemoveConnection(window->connections.back());
    // Set after the wire is gone, so 7 shows the pin's own value and neither source.
    SetFloat(clamps[0], 0, 7.0f);
    EXPECT_FLOAT_EQ(pull(), 7.0f);
}

TEST_F(ValueNodesTest, AnInfiniteConstantIsStoredAsOneAsStoredProgramsHaveIt)
{
    VLayerNode* node = Make(kValueNodeType);
    ASSERT_NE(FindPinForDataType(node, false, PinDataType_Float, 50), nullptr);
    SetFloat(node, 0, kInf);
    Run(node);
    // The running node hands infinity on; the change to 1 happens on the way through the record.
    EXPECT_EQ(FloatOut(node), kInf);
    const std::string record = Record(*node);
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    // JSON has no infinity, so writing it as such would make the record unreadable here.
    ASSERT_TRUE(doc.IsObject()) << record;
    auto* back = CreateNodeWithId(900, doc, kValueNodeType, nullptr, glm::vec2(0.0f));
    ASSERT_NE(back, nullptr);
    Run(back);
    EXPECT_FLOAT_EQ(FloatOut(back), 1.0f);
}
