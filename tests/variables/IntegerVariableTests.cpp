// The Integer variable: how each face limits a value, its DMX input, what it takes from a node
// input and what it copies into another variable.
#include "TypedVariableTestKit.h"

#include "variables/V1Curve.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVectorVariables.h"
#include "ui/UiTestKit.h"

#include <climits>
#include <cmath>
#include <string>

using vartest::TypedVariableTest;

namespace
{
struct FaceCase
{
    const char* what;
    int32_t appearance;
    std::vector<std::string> labels;
    int32_t kind;
    int32_t minimum, maximum;
    int32_t given, expected;
};

// The case's face on the variable's input: appearance, labels, kind and limits.
void GiveFace(VIntegerInput& pin, const FaceCase& c)
{
    pin.mode.SetSilently(c.appearance);
    pin.labels.SetSilently(c.labels);
    pin.SetEnumerator(c.kind);
    pin.minimum.SetSilently(c.minimum);
    pin.maximum.SetSilently(c.maximum);
}
} // namespace

TEST_F(TypedVariableTest, IntegerValueIsLimitedByItsFace)
{
    const FaceCase cases[] = {
        {"dropdown above the labels", 1, {"A", "B", "C"}, 0, -100, 100, 5, 2},
        {"dropdown below zero", 1, {"A", "B", "C"}, 0, -100, 100, -3, 0},
        {"dropdown without labels", 1, {}, 0, -100, 100, 7, -1},
        {"play mode", 0, {}, 2, -100, 100, 9, 6},
        {"separator", 0, {}, 7, -100, 100, 9, 2},
        {"camera mode", 0, {}, 8, -100, 100, 9, 3},
        {"musical note", 0, {}, 4, -100, 100, -5, 0},
        {"unknown kind", 0, {}, 16, -100, 100, 9, 3},
        {"kind -1", 0, {}, -1, -100, 100, 9, 3},
        {"plain below min", 0, {}, 0, 0, 10, -4, 0},
        {"plain above max", 0, {}, 0, 0, 10, 40, 10},
        {"plain with min above max", 0, {}, 0, 10, 5, 7, 5},
    };
    for (const FaceCase& c : cases)
    {
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        GiveFace(*v->Pin(), c);
        v->SetValue(c.given, true);
        EXPECT_EQ(v->Value(), c.expected) << c.what;
    }
}

// "Restore" brings the default back as the face limits it, like every other way in: a default
// typed beyond a dropdown's labels (its editor does not clamp) or stored beyond an enumeration
// selects the last entry, never an index without a label. One recorded step, undone whole.
TEST_F(TypedVariableTest, IntegerRestoreGivesTheDefaultAsItsFaceLimitsIt)
{
    const FaceCase cases[] = {
        {"dropdown, default beyond the labels", 1, {"A", "B", "C"}, 0, -100, 100, 7, 2},
        {"dropdown, default below zero", 1, {"A", "B", "C"}, 0, -100, 100, -3, 0},
        {"dropdown without labels", 1, {}, 0, -100, 100, 0, -1},
        {"separator, default beyond its table", 0, {}, 7, -100, 100, 9, 2},
        {"plain above max", 0, {}, 0, 0, 10, 40, 10},
        {"plain with min above max", 0, {}, 0, 10, 5, 7, 5},
    };
    for (const FaceCase& c : cases)
    {
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        VIntegerInput* pin = v->Pin();
        GiveFace(*pin, c);
        pin->value.SetSilently(1);
        pin->defaultValue.SetSilently(c.given);
        undo->ClearHistory();
        v->RestoreDefault();
        EXPECT_EQ(v->Value(), c.expected) << c.what;
        EXPECT_EQ(undo->History().size(), 1u) << c.what;
        ASSERT_TRUE(undo->Undo()) << c.what;
        EXPECT_EQ(v->Value(), 1) << c.what;
    }
}

TEST_F(TypedVariableTest, IntegerChangeCounterWrapsAfter256Sets)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    const int32_t start = v->Pin()->changeCounter;
    int32_t last = start;
    for (int i = 0; i < 256; ++i) last = v->SetValue(i % 7, true);
    EXPECT_EQ(last, start);
}

TEST_F(TypedVariableTest, IntegerRecordedSetIsOneUndoStep)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    undo->BeginTransaction("");
    v->SetValue(42, false);
    undo->EndTransaction(true);
    EXPECT_EQ(v->Value(), 42);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(v->Value(), 0);
}

namespace
{
struct IntegerVariableDmxCase
{
    const char* what;
    int32_t appearance;
    int32_t labelCount;
    int32_t minimum, maximum;
    bool normalize;
    std::vector<uint8_t> bytes;
    int32_t expected;
};
} // namespace

TEST_F(TypedVariableTest, IntegerTakesDmxInput)
{
    const IntegerVariableDmxCase cases[] = {
        {"8 bit, byte 128 in 0..10: 5.020 cut to 5", 0, 0, 0, 10, true, {128}, 5},
        {"8 bit, byte 255 in 0..10", 0, 0, 0, 10, true, {255}, 10},
        {"8 bit centre of a symmetric range", 0, 0, -100, 100, true, {127}, 0},
        {"8 bit centre, the other byte", 0, 0, -100, 100, true, {128}, 0},
        {"raw byte 200 clamped to 10", 0, 0, 0, 10, false, {200}, 10},
        {"dropdown: byte 2 picks the third label", 1, 4, 0, 10, true, {2}, 2},
        {"dropdown: byte 9 picks the last label", 1, 4, 0, 10, true, {9}, 3},
    };
    int offset = 0;
    for (const IntegerVariableDmxCase& c : cases)
    {
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        VIntegerInput* pin = v->Pin();
        pin->minimum.SetSilently(c.minimum);
        pin->maximum.SetSilently(c.maximum);
        pin->mode.SetSilently(c.appearance);
        pin->labels.SetSilently(std::vector<std::string>(static_cast<size_t>(c.labelCount), "x"));
        v->Normalize.SetSilently(c.normalize);
        ListenToDmx(*v, offset, BitDepth_8Bit);
        Dmx(offset, c.bytes);
        v->Update();
        EXPECT_EQ(v->Value(), c.expected) << c.what;
        offset += 4;
    }
}

// A remapped number lands on the whole number the range gives it, also where the range is
// wider than a float holds exactly (above 2^24): no step of float rounding in between.
TEST_F(TypedVariableTest, IntegerRemapsWideDmxInputToTheExactWholeNumber)
{
    struct WideCase
    {
        const char* what;
        int32_t minimum, maximum;
        int32_t bitDepth;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    const WideCase cases[] = {
        {"16 bit 0xABCD in 0..20000000", 0, 20000000, BitDepth_16Bit, {0xAB, 0xCD}, 13422140},
        {"24 bit 0x123456 in 0..67108860", 0, 67108860, BitDepth_24Bit, {0x12, 0x34, 0x56}, 4772184},
        {"32 bit 0x12345678 in 0..2147483647", 0, 2147483647, BitDepth_32Bit, {0x12, 0x34, 0x56, 0x78}, 152709947},
        {"32 bit one below full in 0..2147483647", 0, 2147483647, BitDepth_32Bit, {0xFF, 0xFF, 0xFF, 0xFE}, 2147483646},
        {"32 bit full in 0..2147483647", 0, 2147483647, BitDepth_32Bit, {0xFF, 0xFF, 0xFF, 0xFF}, 2147483647},
        {"32 bit middle of the whole int range", INT32_MIN, INT32_MAX, BitDepth_32Bit, {0x80, 0x00, 0x00, 0x00}, 0},
    };
    int offset = 0;
    for (const WideCase& c : cases)
    {
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        v->Pin()->minimum.SetSilently(c.minimum);
        v->Pin()->maximum.SetSilently(c.maximum);
        v->Normalize.SetSilently(true);
        ListenToDmx(*v, offset, c.bitDepth);
        Dmx(offset, c.bytes);
        v->Update();
        EXPECT_EQ(v->Value(), c.expected) << c.what;
        offset += 8;
    }
}

// The remap a MIDI binding makes of controller value 100 (100 / 127 of the range).
TEST_F(TypedVariableTest, IntegerQuantizeOfAWideRangeIsExact)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    v->Pin()->minimum.SetSilently(0);
    v->Pin()->maximum.SetSilently(100000000);
    EXPECT_EQ(static_cast<int64_t>(std::trunc(v->Quantize(100.0 / 127.0))), 78740157);
}

TEST_F(TypedVariableTest, IntegerIgnoresDmxUntilANewPacketArrives)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    ListenToDmx(*v, 3, BitDepth_16Bit);
    v->Normalize.SetSilently(false);
    Dmx(3, {0x00, 0x2A});
    v->Update();
    EXPECT_EQ(v->Value(), 42);
    v->SetValue(7, true);
    v->Update();  // the same packet again: the value set since stays
    EXPECT_EQ(v->Value(), 7);
}

TEST_F(TypedVariableTest, IntegerFromAnEnumerationInput)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    VIntegerInput node("Note", nullptr, 0);
    node.SetEnumerator(4);
    node.value.SetSilently(-300);
    ASSERT_TRUE(v->SetFromInput(&node, true));
    EXPECT_EQ(v->Kind(), 4);
    EXPECT_EQ(v->Minimum(), 0);
    EXPECT_EQ(v->Maximum(), 11);
    EXPECT_EQ(v->Pin()->defaultValue.Value(), 0);
    // The value is limited by the kind it arrives with: an index of its own table.
    EXPECT_EQ(v->Value(), 0);
    node.value.SetSilently(7);
    ASSERT_TRUE(v->SetFromInput(&node, false));
    EXPECT_EQ(v->Value(), 7);
}

// A plain input's value beyond the new variable's starting -100..100 but inside the input's own
// range arrives whole and becomes the default, silent or recorded.
TEST_F(TypedVariableTest, IntegerFromAnInputKeepsAValueBeyondTheStartingRange)
{
    for (const bool silent : {true, false})
    {
        SCOPED_TRACE(silent ? "silent" : "recorded");
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        VIntegerInput port("Port", nullptr, 0);
        port.minimum.SetSilently(0);
        port.maximum.SetSilently(65535);
        port.value.SetSilently(7000);
        ASSERT_TRUE(v->SetFromInput(&port, silent));
        EXPECT_EQ(v->Value(), 7000);
        EXPECT_EQ(v->Pin()->defaultValue.Value(), 7000);
        EXPECT_EQ(v->Maximum(), 65535);
    }
}

TEST_F(TypedVariableTest, IntegerFromAPlainInputTakesItsSettings)
{
    auto* v = Make<VIntegerVariable>(VariableType_Integer);
    VIntegerInput node("Count", nullptr, 0);
    node.minimum.SetSilently(-5);
    node.maximum.SetSilently(5);
    node.dragRate.SetSilently(3);
    node.mode.SetSilently(1);
    node.labels.SetSilently({"one", "two"});
    node.value.SetSilently(1);
    ASSERT_TRUE(v->SetFromInput(&node, true));
    EXPECT_EQ(v->Value(), 1);
    EXPECT_EQ(v->Pin()->defaultValue.Value(), 1);
    EXPECT_EQ(v->Minimum(), -5);
    EXPECT_EQ(v->Maximum(), 5);
    EXPECT_EQ(v->Appearance(), 1);
    EXPECT_EQ(v->Pin()->labels.Items(), (std::vector<std::string>{"one", "two"}));
    VXFloatInput floatPin("Amount", nullptr, 0);
    EXPECT_FALSE(v->SetFromInput(&floatPin, true));
}

TEST_F(TypedVariableTest, IntegerCopiesOnlyIntoIntegers)
{
    auto* from = Make<VIntegerVariable>(VariableType_Integer);
    auto* to = Make<VIntegerVariable>(VariableType_Integer);
    auto* other = Make<VFloatVariable>(VariableType_Float);
    from->SetValue(50, true);
    to->Pin()->maximum.SetSilently(20);
    EXPECT_TRUE(from->CopyValueTo(to));
    EXPECT_EQ(to->Value(), 20);  // the destination's own limits
    EXPECT_FALSE(from->CopyValueTo(other));
    std::string text;
    from->SetCurrentAsDefault(true);
    ASSERT_TRUE(from->DefaultValueAsText(text));
    EXPECT_EQ(text, "50");
    int labels = -1;
    EXPECT_EQ(from->GetDropdownMode(labels), 0);
    EXPECT_EQ(labels, 0);
}

// The value field drawn in the variable list keeps the value inside the range however the range
// stands: a range of one value holds that value, and one whose minimum lies above its maximum
// holds the maximum, as setting the value does. The drag field alone takes both for no range
// at all and would store whatever is dragged. The vector fields hold each component the same way.
TEST_F(TypedVariableTest, IntegerAndVectorValueFieldsKeepAOneValueOrInvertedRange)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    struct Case
    {
        const char* what;
        int32_t minimum, maximum, held;
    };
    for (const Case& c : {Case{"one value", 5, 5, 5}, Case{"inverted", 8, 2, 2}})
    {
        SCOPED_TRACE(c.what);
        auto* i = Make<VIntegerVariable>(VariableType_Integer);
        i->Pin()->minimum.SetSilently(c.minimum);
        i->Pin()->maximum.SetSilently(c.maximum);
        i->Pin()->dragRate.SetSilently(3);
        i->SetValue(0, true);
        ASSERT_EQ(i->Value(), c.held);
        auto* v = Make<VVec2Variable>(VariableType_Vec2);
        // The press lands in the right-hand field, y's; x keeps an ordinary range.
        v->Pin()->minimum.SetSilently({0.0f, static_cast<float>(c.minimum)});
        v->Pin()->maximum.SetSilently({10.0f, static_cast<float>(c.maximum)});
        v->Pin()->dragRate.SetSilently(3);
        v->SetValue({1.0f, 0.0f}, true);
        ASSERT_EQ(v->Value().y, static_cast<float>(c.held));
        for (float dx : {40.0f, -40.0f})
        {
            DragLastDrawnItem([i] { i->DrawValueWidget(); }, dx);
            EXPECT_EQ(i->Value(), c.held) << "integer dragged by " << dx;
            DragLastDrawnItem([v] { v->DrawValueWidget(); }, dx, 0.75f);
            EXPECT_EQ(v->Value().y, static_cast<float>(c.held)) << "vec2 dragged by " << dx;
        }
    }
    ImGui::DestroyContext(context);
}

// The default-value field and the range fields of the edit menu take an expression typed into
// them, as every other numeric field does: "2*3" is 6.
TEST_F(TypedVariableTest, IntegerEditMenuFieldsEvaluateTypedExpressions)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    struct Case
    {
        const char* what;
        void (VIntegerVariable::*draw)();
        float across;
        int32_t (*read)(VIntegerVariable&);
    };
    const Case cases[] = {
        {"default value", &VIntegerVariable::DrawDefaultValueEditor, 0.25f,
         [](VIntegerVariable& v) { return v.Pin()->defaultValue.Value(); }},
        {"max", &VIntegerVariable::DrawRangeEditor, 0.5f, [](VIntegerVariable& v) { return v.Maximum(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        v->editCapabilities |= EditCapability_Range;
        TypeIntoEditMenuField(*v, c.draw, "2*3", c.across);
        EXPECT_EQ(c.read(*v), 6);
    }
    ImGui::DestroyContext(context);
}

// A new range is cut toward zero into the bounds; with index -1 it is taken as it is, with a
// curve index the curve's keys are remapped from the committed range to the given one (uncut)
// and the bounds are one recorded edit.
TEST_F(TypedVariableTest, IntegerRangeIsCutTowardZeroAndRemapsANamedCurve)
{
    struct Case
    {
        int index;
        std::pair<float, float> range;
        int32_t minimum, maximum;
        float key;      // the key's fraction afterwards, from 0.5 under 0..10
        bool recorded;
    };
    const Case cases[] = {
        {-1, {-2.7f, 9.9f}, -2, 9, 0.5f, false},
        {0, {0.0f, 20.0f}, 0, 20, 0.25f, true},
        {0, {-10.0f, 10.0f}, -10, 10, 0.75f, true},
    };
    for (const Case& c : cases)
    {
        auto* v = Make<VIntegerVariable>(VariableType_Integer);
        v->SetRange({0.0f, 10.0f}, -1);
        V1Curve* curve = v->CurveAt(0);
        ASSERT_NE(curve, nullptr);
        const double key[2] = {0.0, 0.5};
        curve->SetKey(key, nullptr);
        const size_t history = undo->History().size();
        v->SetRange(c.range, c.index);
        EXPECT_EQ(v->Minimum(), c.minimum) << c.index;
        EXPECT_EQ(v->Maximum(), c.maximum) << c.index;
        EXPECT_EQ(v->Pin()->minimum.committed, c.minimum) << c.index;
        EXPECT_EQ(v->Pin()->maximum.committed, c.maximum) << c.index;
        ASSERT_GE(curve->KeyCount(), 1u);
        for (size_t k = 0; k < curve->KeyCount(); ++k) EXPECT_NEAR(curve->KeyAt(k).value, c.key, 1e-6) << c.index;
        EXPECT_EQ(undo->History().size() > history, c.recorded) << c.index;
    }
}
