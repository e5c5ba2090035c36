// The Vec2 and Vec3 variables: per-component limits, DMX input component by component, ranges
// and copies.
#include "TypedVariableTestKit.h"

#include "variables/VVectorVariables.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"

#include <cmath>

using vartest::TypedVariableTest;

TEST_F(TypedVariableTest, VectorComponentsStayInTheirOwnRanges)
{
    // Limits are set on the pin before the value is written, because the clamp happens in
    // SetValue: x = 5 is cut to its maximum 1, and y = -20 to its minimum -10. Different limits
    // per component show that neither borrows the other's.
    auto* v = Make<VVec2Variable>(VariableType_Vec2);
    v->Pin()->minimum.SetSilently({0.0f, -10.0f});
    v->Pin()->maximum.SetSilently({1.0f, 10.0f});
    v->SetValue({5.0f, -20.0f}, true);
    EXPECT_EQ(v->Value(), glm::vec2(1.0f, -10.0f));
    auto* w = Make<VVec3Variable>(VariableType_Vec3);
    w->SetValue({-500.0f, 5.0f, 500.0f}, true);
    EXPECT_EQ(w->Value(), glm::vec3(-100.0f, 5.0f, 100.0f));  // the default float range
}

TEST_F(TypedVariableTest, VectorDmxReadsEachComponentFromItsChannels)
{
    struct Case
    {
        const char* what;
        int varSize;
        bool normalize;
        glm::vec3 minimum, maximum;
        std::vector<uint8_t> bytes;
        glm::vec3 expected;
    };
    // Raw 16 bit input takes the high byte first, so {0x01, 0x00} is 256; the limits of ±1000 are
    // wide enough not to cut it. In the normalized case byte 128 gives 128/255 ≈ 0.502 on y's 0..1
    // range, but exactly 0 on x's -1..1 range, where plain scaling would give about 0.004 and miss
    // the 1e-4 tolerance. On z, 255 reaches the maximum of 100.
    const Case cases[] = {
        {"16 bit raw: x 100-101, y 102-103, z 104-105", BitDepth_16Bit, false, glm::vec3(-1000.0f), glm::vec3(1000.0f),
         {0x00, 0x01, 0x00, 0x02, 0x01, 0x00}, {1.0f, 2.0f, 256.0f}},
        {"8 bit: the centre rule applies to the symmetric component only", BitDepth_8Bit, true, {-1.0f, 0.0f, 0.0f},
         {1.0f, 1.0f, 100.0f}, {128, 128, 255}, {0.0f, 0.502f, 100.0f}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new variable, so limits and the normalize flag don't carry over from
        // the previous one.
        auto* v = Make<VVec3Variable>(VariableType_Vec3);
        v->Pin()->minimum.SetSilently(c.minimum);
        v->Pin()->maximum.SetSilently(c.maximum);
        v->Normalize.SetSilently(c.normalize);
        ListenToDmx(*v, 100, c.varSize);
        Dmx(100, c.bytes);
        // The value is read only after Update, which has to follow the DMX bytes.
        v->Update();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v->Value()[i], c.expected[i], 1e-4f) << c.what << " component " << i;
    }
    auto* v2 = Make<VVec2Variable>(VariableType_Vec2);
    v2->VarSize.SetSilently(BitDepth_16Bit);
    // Two components of two bytes each take four channels.
    EXPECT_EQ(v2->DmxChannelCount(), 4);
}

TEST_F(TypedVariableTest, VectorRangeOfEveryComponentAtOnce)
{
    auto* v = Make<VVec3Variable>(VariableType_Vec3);
    const size_t before = undo->History().size();
    // Component -1 addresses all components at once; an index from 0 addresses just one.
    v->SetRange({0.0f, 10.0f}, -1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(v->GetRange(i), (std::pair<float, float>{0.0f, 10.0f}));
    }
    // Setting the range this way adds no entry to the undo history.
    EXPECT_EQ(undo->History().size(), before);
    v->SetRange({-1.0f, 1.0f}, 1);
    EXPECT_EQ(v->GetRange(1), (std::pair<float, float>{-1.0f, 1.0f}));
    // Changing y alone must leave z with the range it got from the -1 call.
    EXPECT_EQ(v->GetRange(2), (std::pair<float, float>{0.0f, 10.0f}));
    float y = 0.0f;
    // Each number lies inside its component's range, so y comes back as 0.5 without being clamped.
    v->SetValue({1.0f, 0.5f, 2.0f}, true);
    ASSERT_TRUE(v->GetComponentValue(1, y));
    EXPECT_EQ(y, 0.5f);
}

TEST_F(TypedVariableTest, VectorCopiesOnlyIntoTheSameKind)
{
    auto* a = Make<VVec2Variable>(VariableType_Vec2);
    auto* b = Make<VVec2Variable>(VariableType_Vec2);
    auto* c = Make<VVec3Variable>(VariableType_Vec3);
    a->SetValue({50.0f, -5.0f}, true);
    // The lower maximum on the target shows that a copy obeys the receiver's limits: 50 arrives as
    // 10, while -5 passes unchanged.
    b->Pin()->maximum.SetSilently({10.0f, 10.0f});
    EXPECT_TRUE(a->CopyValueTo(b));
    EXPECT_EQ(b->Value(), glm::vec2(10.0f, -5.0f));
    // A Vec2 is refused by a Vec3 target, and the refusal is reported through the return value.
    EXPECT_FALSE(a->CopyValueTo(c));
    std::string text;
    // The current value becomes the default first, so component 1 then reads as y = -5, written
    // with three decimals.
    a->SetCurrentAsDefault(true);
    ASSERT_TRUE(a->DefaultComponentAsText(1, text));
    EXPECT_EQ(text, "-5.000");
}

TEST_F(TypedVariableTest, VectorCurveKeyTakesTheWiredValueWhenThePinIsConnected)
{
    auto* v = Make<VVec2Variable>(VariableType_Vec2);
    ASSERT_NE(v->curveSet, nullptr);
    // One curve per component; the assertion stops the test before the indexing below could run
    // out of bounds.
    ASSERT_EQ(v->curveSet->curves.size(), 2u);
    // The own value 0 would be keyed as 0.5 on both curves, so it can't be mistaken for the wired
    // one.
    v->SetValue({0.0f, 0.0f}, true);
    VVec2Output wire("Out", nullptr);
    wire.value = {50.0f, -50.0f};
    v->Pin()->Connect(&wire);
    v->RecordCurveKey(0.0);  // range -100..100
    // Keys hold the position within the range: (50 + 100) / 200 = 0.75 for x and (-50 + 100) / 200
    // = 0.25 for y.
    EXPECT_NEAR(v->curveSet->curves[0]->Points.keys.front()->value, 0.75, 1e-6);
    EXPECT_NEAR(v->curveSet->curves[1]->Points.keys.front()->value, 0.25, 1e-6);
    // The wire is a local object, so it is unlinked from the pin while it still exists.
    v->Pin()->Disconnect(&wire);
}

// The float, integer and colour variables key what their pin shows too: a wired pin's incoming
// value, not the own value under it.
TEST_F(TypedVariableTest, ScalarAndColourCurveKeysTakeTheWiredValueWhenThePinIsConnected)
{
    auto* f = Make<VFloatVariable>(VariableType_Float);
    ASSERT_TRUE(f->curveSet && !f->curveSet->curves.empty());
    f->Pin()->minimum.SetSilently(0.0f);
    f->Pin()->maximum.SetSilently(100.0f);
    // With limits 0..100 the own value would be keyed as 0.1 and the wired 75 as 0.75, so the key
    // tells which one was used.
    f->SetValue(10.0f, true);
    VXFloatOutput floatWire("Out", nullptr);
    floatWire.value = 75.0f;
    f->Pin()->Connect(&floatWire);
    f->RecordCurveKey(0.0);
    EXPECT_NEAR(f->curveSet->curves[0]->Points.keys.front()->value, 0.75, 1e-6) << "float";
    f->Pin()->Disconnect(&floatWire);

    auto* n = Make<VIntegerVariable>(VariableType_Integer);
    ASSERT_TRUE(n->curveSet && !n->curveSet->curves.empty());
    n->Pin()->minimum.SetSilently(0);
    n->Pin()->maximum.SetSilently(100);
    n->SetValue(10, true);
    VIntegerOutput intWire("Out", nullptr);
    intWire.value = 25;
    n->Pin()->Connect(&intWire);
    n->RecordCurveKey(0.0);
    // The integer is keyed as a fraction of its range, 25 / 100 = 0.25, not rounded to a whole
    // number.
    EXPECT_NEAR(n->curveSet->curves[0]->Points.keys.front()->value, 0.25, 1e-6) << "integer";
    n->Pin()->Disconnect(&intWire);

    auto* c = Make<VColorVariable>(VariableType_Color);
    ASSERT_TRUE(c->curveSet && c->curveSet->curves.size() == 4u);
    c->SetValue(PinColor(0.0f, 0.0f, 0.0f, 0.0f), true);
    VColorOutput colourWire("Out", nullptr);
    // Four different components, none equal to the own value of 0, so a swapped or unwired curve
    // would show up.
    colourWire.value = PinColor(0.5f, 0.25f, 1.0f, 0.75f);
    c->Pin()->Connect(&colourWire);
    c->RecordCurveKey(0.0);
    // Colour components are keyed unchanged, one curve each, in the order they are passed to
    // PinColor.
    const float expected[] = {0.5f, 0.25f, 1.0f, 0.75f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->curveSet->curves[static_cast<size_t>(i)]->Points.keys.front()->value, expected[i], 1e-6)
            << "colour " << i;
    c->Pin()->Disconnect(&colourWire);
}
