#include "VariablesTestKit.h"
#include "ui/UiTestKit.h"
#include "variables/V1Curve.h"

#include <limits>
#include <vector>

using namespace vartest;

namespace
{
struct DmxCase
{
    float minimum, maximum;
    int32_t varSize;
    bool normalize;
    int32_t dragRate;
    std::vector<uint8_t> bytes;
    float expected;
};
} // namespace

class FloatVariableTest : public VariablesTest
{
};

// DMX bytes into a Float variable: remapped into its range with the drag rate's rounding, the
// centre of a symmetric range reachable, raw values clamped.
TEST_F(FloatVariableTest, DmxInputIsRemappedRoundedAndClamped)
{
    const DmxCase cases[] = {
        {-100.0f, 100.0f, BitDepth_8Bit, true, 7, {127}, 0.0f},
        {-100.0f, 100.0f, BitDepth_8Bit, true, 7, {128}, 0.0f},
        {-100.0f, 100.0f, BitDepth_8Bit, true, 7, {255}, 100.0f},
        {-100.0f, 100.0f, BitDepth_8Bit, true, 7, {0}, -100.0f},
        {0.0f, 100.0f, BitDepth_8Bit, true, 4, {128}, 50.2f},
        {0.0f, 100.0f, BitDepth_8Bit, true, 6, {128}, 50.196f},
        {0.0f, 100.0f, BitDepth_8Bit, true, 7, {128}, 50.196f},
        {0.0f, 1000.0f, BitDepth_16Bit, false, 7, {0x01, 0x00}, 256.0f},
        {0.0f, 100.0f, BitDepth_16Bit, false, 7, {0x01, 0x00}, 100.0f},
    };
    for (const DmxCase& c : cases)
    {
        VFloatVariable* v = AddFloat(Custom());
        v->Pin()->minimum.SetSilently(c.minimum);
        v->Pin()->maximum.SetSilently(c.maximum);
        v->Pin()->dragRate.SetSilently(c.dragRate);
        v->Normalize.SetSilently(c.normalize);
        v->VarSize.SetSilently(c.varSize);
        v->InputSource.SetSilently(InputSource_Dmx);
        v->VarOffset = 10;
        std::vector<uint8_t> universe(512, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), universe.begin() + 10);
        GetVariableDmxInput().ReceiveUniverse(0, universe);
        v->Update();
        EXPECT_NEAR(v->Value(), c.expected, 1e-4) << "byte " << int(c.bytes[0]) << " rate " << c.dragRate;
    }
}

TEST_F(FloatVariableTest, DmxIsReadOnlyWhenIncludedAndANewUniverseArrived)
{
    VFloatVariable* v = AddFloat(Custom());
    v->InputSource.SetSilently(InputSource_Dmx);
    v->VarOffset = 0;
    std::vector<uint8_t> universe(512, 255);
    GetVariableDmxInput().ReceiveUniverse(0, universe);
    v->IncludeInDMX.SetSilently(false);
    v->Update();
    EXPECT_FLOAT_EQ(v->Value(), 0.0f);
    v->IncludeInDMX.SetSilently(true);
    v->Update();
    EXPECT_FLOAT_EQ(v->Value(), 100.0f);
    // The same arrival counter again: a value set meanwhile stays.
    v->SetValue(5.0f, true);
    v->Update();
    EXPECT_FLOAT_EQ(v->Value(), 5.0f);
    // A negative offset reads nothing.
    v->VarOffset = -1;
    GetVariableDmxInput().ReceiveUniverse(0, universe);
    v->Update();
    EXPECT_FLOAT_EQ(v->Value(), 5.0f);
}

TEST_F(FloatVariableTest, ValuesAreClampedUnlessShownAsTime)
{
    VFloatVariable* v = AddFloat(Custom());
    v->Pin()->minimum.SetSilently(10.0f);
    v->Pin()->maximum.SetSilently(5.0f);
    v->SetValue(7.0f, true);
    EXPECT_FLOAT_EQ(v->Value(), 5.0f);
    v->Pin()->mode.SetSilently(1);
    v->SetValue(700.0f, true);
    EXPECT_FLOAT_EQ(v->Value(), 700.0f);
    EXPECT_EQ(v->GetTypeName(), "Float as time");
}

// A value shown as time is never clamped, but a number that is no time (NaN, an infinity) is
// refused: a layer's "Start" and "Duration" are such variables, bound to the layer's own fields,
// and a node that computed 0/0 must not move the layer to no time at all. With a range the
// clamp already keeps such numbers inside it.
TEST_F(FloatVariableTest, AValueShownAsTimeTakesOnlyFiniteNumbers)
{
    VFloatVariable* v = AddFloat(Custom());
    v->Pin()->mode.SetSilently(1);
    float field = 12.5f;
    v->BindValuePointer(&field);
    VFloatVariable* copy = AddFloat(Custom());
    copy->Pin()->mode.SetSilently(1);
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (float x : refused)
        for (bool silent : {true, false})
        {
            v->SetValue(x, silent);
            EXPECT_FLOAT_EQ(field, 12.5f) << x;
            EXPECT_FLOAT_EQ(v->Value(), 12.5f) << x;
        }
    // Nor does a copy carry one into a variable shown as time.
    float outside = std::numeric_limits<float>::quiet_NaN();
    VFloatVariable* source = AddFloat(Custom());
    source->Pin()->mode.SetSilently(1);
    source->BindValuePointer(&outside);
    copy->SetValue(3.0f, true);
    EXPECT_FALSE(source->CopyValueTo(copy));
    EXPECT_FLOAT_EQ(copy->Value(), 3.0f);
    v->SetValue(-2.0f, true);
    EXPECT_FLOAT_EQ(field, -2.0f);
}

TEST_F(FloatVariableTest, ANewFloatHasNoAppearanceAndTheDefaultRange)
{
    VFloatVariable* v = AddFloat(Custom());
    EXPECT_EQ(v->Appearance(), -1);
    EXPECT_EQ(v->GetTypeName(), "Float");
    EXPECT_FLOAT_EQ(v->Minimum(), -100.0f);
    EXPECT_FLOAT_EQ(v->Maximum(), 100.0f);
    EXPECT_EQ(v->Exposed.Value(), TriState_Off);
    EXPECT_EQ(v->inputCapabilities, 15);
    EXPECT_EQ(v->editCapabilities, 7);
    EXPECT_EQ(v->DmxChannelCount(), 1);
    v->VarSize.SetSilently(BitDepth_32Bit);
    EXPECT_EQ(v->DmxChannelCount(), 4);
}

TEST_F(FloatVariableTest, CopyingClampsToTheDestinationAndRefusesOtherKinds)
{
    VFloatVariable* from = AddFloat(Custom());
    VFloatVariable* to = AddFloat(Custom());
    from->Pin()->maximum.SetSilently(1000.0f);
    from->SetValue(150.0f, true);
    to->Pin()->minimum.SetSilently(0.0f);
    to->Pin()->maximum.SetSilently(100.0f);
    EXPECT_TRUE(from->CopyValueTo(to));
    EXPECT_FLOAT_EQ(to->Value(), 100.0f);
    EXPECT_FALSE(from->CopyValueTo(nullptr));
}

TEST_F(FloatVariableTest, TheDefaultIsWrittenAsTextAndRestored)
{
    VFloatVariable* v = AddFloat(Custom());
    v->Pin()->defaultValue.SetSilently(1.0f);
    v->SetValue(3.0f, true);
    std::string text;
    EXPECT_TRUE(v->DefaultValueAsText(text));
    EXPECT_EQ(text, "1.000");
    v->RestoreDefault();
    EXPECT_FLOAT_EQ(v->Value(), 1.0f);
    v->SetValue(3.0f, true);
    v->SetCurrentAsDefault(true);
    EXPECT_FLOAT_EQ(v->Pin()->defaultValue.Value(), 3.0f);
}

TEST_F(FloatVariableTest, TakingANodeInputCopiesValueRangeAndAppearance)
{
    VFloatVariable* v = AddFloat(Custom());
    VXFloatInput pin("In", nullptr, 0);
    pin.minimum.SetSilently(0.0f);
    pin.maximum.SetSilently(2.0f);
    pin.mode.SetSilently(1);
    pin.value.SetSilently(30.0f);
    EXPECT_TRUE(v->SetFromInput(&pin, true));
    EXPECT_EQ(v->Appearance(), 1);
    EXPECT_FLOAT_EQ(v->Value(), 30.0f);  // shown as time: never clamped
    EXPECT_FLOAT_EQ(v->Pin()->defaultValue.Value(), 30.0f);
    EXPECT_FLOAT_EQ(v->Maximum(), 2.0f);
}

TEST_F(FloatVariableTest, QuantizeRoundsByTheDragRate)
{
    VFloatVariable* v = AddFloat(Custom());
    v->Pin()->minimum.SetSilently(0.0f);
    v->Pin()->maximum.SetSilently(10.0f);
    const std::pair<int32_t, float> cases[] = {{0, 3.0f}, {3, 3.0f}, {4, 3.3f}, {5, 3.33f}, {6, 3.333f}, {7, 3.333f}};
    for (auto [rate, expected] : cases)
    {
        v->Pin()->dragRate.SetSilently(rate);
        EXPECT_NEAR(v->Quantize(1.0f / 3.0f), expected, 1e-5) << rate;
    }
}

namespace
{
void DragValueField(VFloatVariable* v, float dx)
{
    DragLastDrawnItem([v] { v->DrawValueEditor(); }, dx);
}
} // namespace

// Dragging the value field moves it by the drag rate's speed per pixel, the same speed the pin
// widgets use: a stored position outside the table's eight drags at 1.0, not "Automatic".
TEST_F(FloatVariableTest, TheValueFieldDragsAtThePinWidgetsSpeed)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    VFloatVariable* v = AddFloat(Custom());
    v->Pin()->minimum.SetSilently(0.0f);
    v->Pin()->maximum.SetSilently(100000.0f);
    // Range 0..100000: "Automatic" steps by 100, so 20 pixels move by 2000.
    const std::pair<int32_t, float> cases[] = {{3, 20.0f}, {2, 200.0f}, {7, 2000.0f}, {8, 20.0f}, {-1, 20.0f}, {42, 20.0f}};
    for (auto [rate, moved] : cases)
    {
        v->Pin()->dragRate.SetSilently(rate);
        v->SetConstant(0.0f);
        DragValueField(v, 20.0f);
        EXPECT_NEAR(v->Value(), moved, moved * 1e-3f) << "drag rate " << rate;
    }
    ImGui::DestroyContext(context);
}

// The value field keeps the variable inside its range however narrow the range is: a range of
// one value ("Min" equal to "Max") holds that value, and one whose minimum lies above its
// maximum holds the maximum, as setting the value does; the field alone takes both for no
// range at all and would store whatever is dragged.
TEST_F(FloatVariableTest, TheValueFieldKeepsAOneValueOrInvertedRange)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    struct Case
    {
        const char* what;
        float minimum, maximum, held;
    };
    for (const Case& c : {Case{"one value", 5.0f, 5.0f, 5.0f}, Case{"inverted", 8.0f, 2.0f, 2.0f}})
    {
        SCOPED_TRACE(c.what);
        VFloatVariable* v = AddFloat(Custom());
        v->Pin()->minimum.SetSilently(c.minimum);
        v->Pin()->maximum.SetSilently(c.maximum);
        v->Pin()->dragRate.SetSilently(3);
        v->SetValue(0.0f, true);
        ASSERT_EQ(v->Value(), c.held);
        for (float dx : {20.0f, -20.0f})
        {
            DragValueField(v, dx);
            EXPECT_EQ(v->Value(), c.held) << "dragged by " << dx;
        }
    }
    ImGui::DestroyContext(context);
}

// The value field and the range fields of the edit menu take an expression typed into them, as
// every other numeric field does: "2*3" is 6, and a typed value is held to the range as a
// dragged one is.
TEST_F(FloatVariableTest, TheValueAndRangeFieldsEvaluateTypedExpressions)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    struct Case
    {
        const char* what;
        void (*draw)(VFloatVariable&);
        const char* typed;
        float (*read)(VFloatVariable&);
        float expected;
    };
    const Case cases[] = {
        {"value", [](VFloatVariable& v) { v.DrawValueEditor(); }, "2*3", [](VFloatVariable& v) { return v.Value(); }, 6.0f},
        {"value past max", [](VFloatVariable& v) { v.DrawValueEditor(); }, "2*30", [](VFloatVariable& v) { return v.Value(); },
         10.0f},
        {"max", [](VFloatVariable& v) { v.DrawRangeEditor(); }, "2*3", [](VFloatVariable& v) { return v.Maximum(); }, 6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VFloatVariable* v = AddFloat(Custom());
        v->Pin()->minimum.SetSilently(0.0f);
        v->Pin()->maximum.SetSilently(10.0f);
        v->Pin()->dragRate.SetSilently(3);
        v->SetConstant(0.0f);
        TypeIntoLastDrawnItem(
            [&] {
                ImGui::SetNextItemOpen(true);
                c.draw(*v);
            },
            c.typed);
        EXPECT_FLOAT_EQ(c.read(*v), c.expected);
    }
    ImGui::DestroyContext(context);
}

// A new range: with index -1 taken as it is (curves and history untouched); with a curve index
// the curve's keys keep their absolute values and both bounds are one recorded edit.
TEST_F(FloatVariableTest, SettingTheRangeRemapsTheCurveOnlyWhenACurveIsNamed)
{
    struct Case
    {
        int index;
        float key;          // the key's fraction afterwards
        bool recorded;      // the bounds' commit made an undo entry
    };
    const Case cases[] = {{-1, 0.5f, false}, {0, 0.25f, true}};
    for (const Case& c : cases)
    {
        VFloatVariable* v = AddFloat(Custom());
        v->SetRange({0.0f, 10.0f}, -1);
        V1Curve* curve = v->CurveAt(0);
        ASSERT_NE(curve, nullptr);
        const double key[2] = {0.0, 0.5};
        curve->SetKey(key, nullptr);
        ASSERT_GE(curve->KeyCount(), 1u);
        const size_t history = undo->History().size();
        v->SetRange({0.0f, 20.0f}, c.index);
        EXPECT_FLOAT_EQ(v->Minimum(), 0.0f) << c.index;
        EXPECT_FLOAT_EQ(v->Maximum(), 20.0f) << c.index;
        EXPECT_FLOAT_EQ(v->Pin()->maximum.committed, 20.0f) << c.index;
        for (size_t k = 0; k < curve->KeyCount(); ++k) EXPECT_NEAR(curve->KeyAt(k).value, c.key, 1e-6) << c.index;
        EXPECT_EQ(undo->History().size() > history, c.recorded) << c.index;
    }
}
