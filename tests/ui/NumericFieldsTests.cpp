// Drag fields with typed expressions, bounds and step buttons, driven through real frames.
#include "UiTestKit.h"

#include "ui/NumericFields.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXProperty.h"

#include <cstdint>
#include <memory>

namespace
{
class NumericFieldsTest : public UiFrameTest
{
public:
    template <class Draw>
    void RunFrame(Draw draw)
    {
        Frame(draw);
    }
    void Press(bool down) { MouseDown(down); }

protected:
    // Double-clicks the field at (50, 15), types `text` and presses Enter.
    template <class Draw>
    void TypeInto(const char* text, Draw draw)
    {
        // A long idle frame first so that earlier clicks do not count towards this double click.
        MouseTo(50, 15);
        ImGui::GetIO().DeltaTime = 0.5f;
        Frame(draw);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            MouseDown(true);
            Frame(draw);
            MouseDown(false);
            Frame(draw);
        }
        Type(text);
        Frame(draw);
        Key(UiKey_Enter, true);
        Frame(draw);
        Key(UiKey_Enter, false);
        Frame(draw);
    }
};

TEST_F(NumericFieldsTest, TypedExpressionIsEvaluated)
{
    float value = 1.0f;
    bool changed = false;
    TypeInto("2*pi", [&] {
        ImGui::SetNextItemWidth(200);
        changed |= DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, nullptr, nullptr, "%.3f");
    });
    EXPECT_TRUE(changed);
    EXPECT_NEAR(value, 6.28319f, 1e-5f);
}

TEST_F(NumericFieldsTest, TypedValueClampedOnlyWithBothBounds)
{
    struct Case
    {
        bool withMin;
        float expect;
    } cases[] = {{true, 100.0f}, {false, 150.0f}};
    for (const Case& c : cases)
    {
        float value = 1.0f;
        const float lo = 0.0f, hi = 100.0f;
        TypeInto("150", [&] {
            ImGui::SetNextItemWidth(200);
            DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, c.withMin ? &lo : nullptr, &hi, "%.3f");
        });
        EXPECT_FLOAT_EQ(value, c.expect) << c.withMin;
    }
}

// A typed value no float holds (a division by zero, a number past the float range) leaves a
// field without bounds as it was: an infinite position or angle would poison every matrix made
// from it. With both bounds it is held to them as any other typed value.
TEST_F(NumericFieldsTest, ATypedInfinityLeavesAnUnboundedFloatAndMeetsTheBoundsOfABoundedOne)
{
    const struct
    {
        const char* text;
        bool bounded;
        float expect;
        bool changed;
    } cases[] = {
        {"1/0", false, 1.0f, false},   {"-1/0", false, 1.0f, false}, {"1e39", false, 1.0f, false},
        {"-2e300", false, 1.0f, false}, {"3e38", false, 3e38f, true}, {"1/0", true, 100.0f, true},
        {"-1e39", true, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        float value = 1.0f;
        bool changed = false;
        const float lo = 0.0f, hi = 100.0f;
        TypeInto(c.text, [&] {
            ImGui::SetNextItemWidth(200);
            changed |= DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, c.bounded ? &lo : nullptr,
                                         c.bounded ? &hi : nullptr, "%.3f");
        });
        EXPECT_EQ(value, c.expect) << c.text << " bounded " << c.bounded;
        EXPECT_EQ(changed, c.changed) << c.text << " bounded " << c.bounded;
    }
}

TEST_F(NumericFieldsTest, ExpressionConversions)
{
    struct Case
    {
        const char* text;
        double expect;
        bool ok;
    } cases[] = {{"10/4", 2.5, true}, {"tau", 6.28318530718, true}, {"2*", 0, false}, {"nosuch+1", 0, false}};
    for (const Case& c : cases)
    {
        double r = 0;
        EXPECT_EQ(EvaluateExpression(c.text, r), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(r, c.expect) << c.text;
        }
    }

    int32_t s = 0;
    TypeInto("10/4", [&] {
        ImGui::SetNextItemWidth(200);
        DragScalarClamped("##s", ImGuiDataType_S32, &s, 1.0f, nullptr, nullptr);
    });
    EXPECT_EQ(s, 2);
}

// A whole number typed past what 32 bits hold stays on its side: with bounds it lands on the
// near bound, without them on the end of the range (never wrapped round to the other sign).
TEST_F(NumericFieldsTest, AWholeNumberTypedPastThirtyTwoBitsStaysOnItsSide)
{
    const int lo = 0, hi = 100;
    const struct
    {
        const char* text;
        bool bounded;
        int32_t expect;
    } cases[] = {{"3000000000", true, 100},      {"-3000000000", true, 0},         {"3000000000", false, INT32_MAX},
                 {"-3000000000", false, INT32_MIN}, {"1e30", false, INT32_MAX},      {"4294967297", false, INT32_MAX}};
    for (const auto& c : cases)
    {
        int32_t s = 50;
        TypeInto(c.text, [&] {
            ImGui::SetNextItemWidth(200);
            DragScalarClamped("##s", ImGuiDataType_S32, &s, 1.0f, c.bounded ? &lo : nullptr, c.bounded ? &hi : nullptr);
        });
        EXPECT_EQ(s, c.expect) << c.text << (c.bounded ? " in 0..100" : "");
    }
}

TEST_F(NumericFieldsTest, UnsignedTakesNegativeModulo)
{
    uint32_t u = 5;
    TypeInto("-1", [&] {
        ImGui::SetNextItemWidth(200);
        DragScalarClamped("##u", ImGuiDataType_U32, &u, 1.0f, nullptr, nullptr);
    });
    EXPECT_EQ(u, 4294967295u);
}

TEST_F(NumericFieldsTest, EscapeRestoresTheShownText)
{
    float value = 1.2345678f;
    bool changed = false;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        changed |= DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, nullptr, nullptr, "%.3f");
    };
    MouseTo(50, 15);
    ImGui::GetIO().DeltaTime = 0.5f;
    Frame(draw);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    for (int click = 0; click < 2; ++click)
    {
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
    }
    Type("99");
    Frame(draw);
    Key(UiKey_Escape, true);
    Frame(draw);
    Key(UiKey_Escape, false);
    Frame(draw);
    EXPECT_FLOAT_EQ(value, 1.23457f);
    EXPECT_TRUE(changed);
}

TEST_F(NumericFieldsTest, StepperPlusStopsAtMaximum)
{
    int value = 10;
    const int lo = 0, hi = 10;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        InputIntStepper("##i", &value, &lo, &hi, nullptr);
    };
    // "+" is the last button of the 200-pixel item; a single click on the value frame does nothing.
    MouseTo(30, 15);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_EQ(value, 10);
    const float h = ImGui::GetFrameHeight();
    MouseTo(8 + 200 - h * 0.5f, 8 + h * 0.5f);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_EQ(value, 10);
    value = 5;
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_EQ(value, 6);
}
// A step that leaves the value where it was (at a bound, or at the end of the int range) is no
// edit: the caller would otherwise record a change that changes nothing.
TEST_F(NumericFieldsTest, StepperAtItsEndReportsNoChange)
{
    struct Case
    {
        int start;
        bool bounded;
        bool plus;
        int expected;
        bool changes;
    } cases[] = {
        {10, true, true, 10, false},
        {0, true, false, 0, false},
        {INT_MAX, false, true, INT_MAX, false},
        {INT_MIN, false, false, INT_MIN, false},
        {5, true, true, 6, true},
    };
    for (const Case& c : cases)
    {
        int value = c.start;
        const int lo = 0, hi = 10;
        bool reported = false;
        auto draw = [&] {
            ImGui::SetNextItemWidth(200);
            reported |= InputIntStepper("##i", &value, c.bounded ? &lo : nullptr, c.bounded ? &hi : nullptr, nullptr);
        };
        const float h = ImGui::GetFrameHeight();
        const float x = c.plus ? 8 + 200 - h * 0.5f : 8 + 200 - h * 1.5f - ImGui::GetStyle().ItemInnerSpacing.x;
        MouseTo(x, 8 + h * 0.5f);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        EXPECT_EQ(value, c.expected) << c.start << (c.plus ? " +" : " -");
        EXPECT_EQ(reported, c.changes) << c.start << (c.plus ? " +" : " -");
    }
}

TEST_F(NumericFieldsTest, TwoSteppersInOneWindowStepOnlyThePressedOne)
{
    int a = 5, b = 5;
    const int lo = 1, hi = 64;
    float secondTop = 0.0f;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        InputIntStepper("Number of tiles", &a, &lo, &hi, "%d");
        secondTop = ImGui::GetCursorScreenPos().y;
        ImGui::SetNextItemWidth(200);
        InputIntStepper("Tile size [m]", &b, &lo, &hi, "%d");
    };
    Frame(draw);
    const float h = ImGui::GetFrameHeight();
    auto press = [&](float x, float y) {
        MouseTo(x, y);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
    };
    // "+" of the second stepper, then "-" of the first.
    press(8 + 200 - h * 0.5f, secondTop + h * 0.5f);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    press(8 + 200 - h - ImGui::GetStyle().ItemInnerSpacing.x - h * 0.5f, 8 + h * 0.5f);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 6);
}

// A stepped setting of a real object whose edits the undo controller records.
class SteppedSetting : public VXObject
{
public:
    explicit SteppedSetting(uint32_t id) : VXObject(id, VXType_Device), Count(this, 1, 5, RecordPropertyChange)
    {
        AddProperty(&Count);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<int32_t> Count;
};

TEST_F(NumericFieldsTest, AHeldStepButtonIsOneUndoStepPerPress)
{
    ReleaseAllObjects();
    auto undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    SteppedSetting* setting = CreateObject<SteppedSetting>(4100);
    const int lo = 0, hi = 100;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        int value = setting->Count.Value();
        if (InputIntStepper("##held", &value, &lo, &hi, "%d")) setting->Count.Set(value);
    };
    Frame(draw);
    const float h = ImGui::GetFrameHeight();
    MouseTo(8 + 200 - h * 0.5f, 8 + h * 0.5f);  // "+"
    Frame(draw);
    const size_t before = undo->History().size();
    // Held for a second: the button repeats after its delay.
    MouseDown(true);
    for (int frame = 0; frame < 60; ++frame) Frame(draw);
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    const int held = setting->Count.Value();
    EXPECT_GT(held, 8) << "the button did not repeat";
    EXPECT_EQ(undo->History().size(), before + 1);
    // A second, short press is a step of its own.
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_EQ(setting->Count.Value(), held + 1);
    EXPECT_EQ(undo->History().size(), before + 2);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(setting->Count.Value(), held);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(setting->Count.Value(), 5);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(setting->Count.Value(), held);

    ReleaseAllObjects();
    SetUndoController(nullptr);
}
}  // namespace

namespace
{
using NumericDragTest = NumericFieldsTest;

// Presses at `from`, moves to `to` over a few frames and releases there.
template <class Draw>
void DragFromTo(NumericFieldsTest& t, ImVec2 from, ImVec2 to, Draw draw, bool ctrl = false)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.5f;  // well after any earlier click
    io.MousePos = from;
    io.KeyCtrl = ctrl;
    t.RunFrame(draw);
    io.DeltaTime = 1.0f / 60.0f;
    t.Press(true);
    t.RunFrame(draw);
    for (int step = 1; step <= 4; ++step)
    {
        io.MousePos = ImVec2(from.x + (to.x - from.x) * step / 4.0f, from.y + (to.y - from.y) * step / 4.0f);
        t.RunFrame(draw);
    }
    t.Press(false);
    t.RunFrame(draw);
    io.KeyCtrl = false;
    t.RunFrame(draw);
}

TEST_F(NumericDragTest, CtrlWithAClickDragsTheValueAndNeverOpensTypedInput)
{
    float value = 1.0f;
    bool typedSeen = false;
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, nullptr, nullptr, "%.3f");
        typedSeen |= ImGui::TempInputIsActive(ImGui::GetID("##v"));
    };
    DragFromTo(*this, ImVec2(50, 15), ImVec2(90, 15), draw, true);
    EXPECT_FALSE(typedSeen);
    EXPECT_GT(value, 1.0f) << "the drag moved the value";
}

TEST_F(NumericDragTest, EachComponentOfAVectorKeepsToItsOwnBounds)
{
    float v[3] = {0.5f, 5.0f, 50.0f};
    const float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {1.0f, 10.0f, 100.0f};
    auto draw = [&] {
        ImGui::SetNextItemWidth(300);
        DragScalarClampedN("##vec", ImGuiDataType_Float, v, 3, 10.0f, lo, hi, "%.3f");
    };
    RunFrame(draw);
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    const float w = (300.0f - 2.0f * spacing) / 3.0f;
    struct Case
    {
        float dx;
        float expect[3];
    } cases[] = {{+200.0f, {1.0f, 10.0f, 100.0f}}, {-200.0f, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
        {
            const float x = 8.0f + i * (w + spacing) + w * 0.5f;
            DragFromTo(*this, ImVec2(x, 15), ImVec2(x + c.dx, 15), draw);
            EXPECT_FLOAT_EQ(v[i], c.expect[i]) << "component " << i << " dragged by " << c.dx;
        }
}
}  // namespace

// An expression that yields no number changes nothing, whatever the field's bounds: a text that
// does not parse, a name the parser does not know, and a result that is not a number ("0/0",
// the root of -1), which a clamp would let through because no comparison with it holds.
TEST_F(NumericFieldsTest, AnExpressionWithoutANumberLeavesTheValueAsItWas)
{
    struct Case
    {
        const char* text;
        bool bounded;
    } cases[] = {{"0/0", true}, {"0/0", false}, {"sqrt(-1)", true}, {"2*", true}, {"nosuch+1", false}};
    for (const Case& c : cases)
    {
        float value = 7.5f;
        bool changed = false;
        const float lo = 0.0f, hi = 100.0f;
        TypeInto(c.text, [&] {
            ImGui::SetNextItemWidth(200);
            changed |= DragScalarClamped("##v", ImGuiDataType_Float, &value, 0.1f, c.bounded ? &lo : nullptr,
                                         c.bounded ? &hi : nullptr, "%.3f");
        });
        EXPECT_FLOAT_EQ(value, 7.5f) << c.text << (c.bounded ? " in 0..100" : "");
        EXPECT_FALSE(changed) << c.text;
    }
    // An integer field keeps its value too, rather than taking 0 and then its minimum.
    int32_t count = 7;
    const int32_t lo = 5, hi = 10;
    TypeInto("0/0", [&] {
        ImGui::SetNextItemWidth(200);
        DragScalarClamped("##i", ImGuiDataType_S32, &count, 1.0f, &lo, &hi);
    });
    EXPECT_EQ(count, 7);
}

// A number typed into the step field (double click on its value) is held to its bounds when both
// are given, and taken as typed otherwise; an expression works there too.
TEST_F(NumericFieldsTest, ATypedStepValueIsHeldToItsBounds)
{
    struct Case
    {
        const char* text;
        bool bounded;
        int expected;
    } cases[] = {{"50", true, 10}, {"-3", true, 0}, {"50", false, 50}, {"2*3", true, 6}, {"nosuch", true, 7}};
    for (const Case& c : cases)
    {
        int value = 7;
        const int lo = 0, hi = 10;
        TypeInto(c.text, [&] {
            ImGui::SetNextItemWidth(200);
            InputIntStepper("##i", &value, c.bounded ? &lo : nullptr, c.bounded ? &hi : nullptr, nullptr);
        });
        EXPECT_EQ(value, c.expected) << c.text << (c.bounded ? " in 0..10" : "");
    }
}

namespace
{
// Tab and Shift+Tab leave typed input for the next or the previous field: the text typed into
// the field being left is what that field gets, whichever way the focus goes, and the field
// reached takes the next text.
TEST_F(NumericFieldsTest, TabAndShiftTabKeepTheTypedValueOfTheFieldLeft)
{
    for (bool back : {false, true})
    {
        SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
        float a = 1.0f, b = 2.0f;
        auto draw = [&] {
            ImGui::SetNextItemWidth(200);
            DragScalarClamped("##a", ImGuiDataType_Float, &a, 0.1f, nullptr, nullptr, "%.3f");
            ImGui::SetNextItemWidth(200);
            DragScalarClamped("##b", ImGuiDataType_Float, &b, 0.1f, nullptr, nullptr, "%.3f");
        };
        // Typed input on the first field (Tab) or the second (Shift+Tab).
        const float y = back ? 15.0f + ImGui::GetFrameHeightWithSpacing() : 15.0f;
        Frame(draw);
        MouseTo(50, y);
        ImGui::GetIO().DeltaTime = 0.5f;
        Frame(draw);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            MouseDown(true);
            Frame(draw);
            MouseDown(false);
            Frame(draw);
        }
        Type("5+1");
        Frame(draw);
        ImGui::GetIO().KeyShift = back;
        Key(9, true);
        Frame(draw);
        Key(9, false);
        ImGui::GetIO().KeyShift = false;
        Frame(draw);
        Frame(draw);
        // The field reached is in typed input with its own value.
        Type("7");
        Frame(draw);
        Key(UiKey_Enter, true);
        Frame(draw);
        Key(UiKey_Enter, false);
        Frame(draw);
        Frame(draw);
        EXPECT_FLOAT_EQ(back ? b : a, 6.0f) << "the field left keeps what was typed into it";
        EXPECT_FLOAT_EQ(back ? a : b, 7.0f) << "the field reached takes the next text";
    }
}
}  // namespace
