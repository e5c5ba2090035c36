// The Resolution and Camera properties variables: a clamped pixel size with its DMX centre
// rule and truncation, a bound outside pair of ints; a camera record fed raw by DMX over
// exactly the eleven channel groups it claims.
#include "TypedVariableTestKit.h"

#include "variables/VCameraPropertiesVariable.h"
#include "variables/VResolutionVariable.h"

using vartest::TypedVariableTest;

TEST_F(TypedVariableTest, ResolutionStaysInsideItsRange)
{
    auto* r = Make<VResolutionVariable>(VariableType_Resolution);
    EXPECT_STREQ(r->NameText(), "Resolution 0");
    EXPECT_EQ(r->Value(), glm::ivec2(1920, 1080));
    EXPECT_EQ(r->Minimum(), glm::ivec2(-3840));
    EXPECT_EQ(r->Maximum(), glm::ivec2(3840));
    r->SetValue({5000, 200}, true);
    EXPECT_EQ(r->Value(), glm::ivec2(3840, 200));
    r->Pin()->minimum.SetSilently({4000, 0});
    r->SetValue({100, 100}, true);
    EXPECT_EQ(r->Value(), glm::ivec2(3840, 100));  // min above max: the maximum
    float h = 0.0f;
    ASSERT_TRUE(r->GetComponentValue(1, h));
    EXPECT_EQ(h, 100.0f);
    ASSERT_TRUE(r->GetComponentValue(5, h));
    EXPECT_EQ(h, 3840.0f);  // any other index is the width
    EXPECT_EQ(r->GetRange(9), r->GetRange(0));
    ASSERT_EQ(r->curveSet->curves.size(), 2u);
    EXPECT_FLOAT_EQ(r->curveSet->curves[0]->color[1], 0.39f);
    EXPECT_FLOAT_EQ(r->curveSet->curves[1]->color[0], 0.75f);
}

TEST_F(TypedVariableTest, ResolutionDmxRemapsWithTheCentreRuleAndTruncates)
{
    struct Case
    {
        const char* what;
        int varSize;
        bool remap;
        glm::ivec2 minimum, maximum;
        std::vector<uint8_t> bytes;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {"8 bit, symmetric: 128 is the centre, 255 the top", BitDepth_8Bit, true, {-100, -100}, {100, 100}, {128, 255}, {0, 100}},
        {"8 bit, symmetric: 127 is the centre too, 0 the bottom", BitDepth_8Bit, true, {-100, -100}, {100, 100}, {127, 0}, {0, -100}},
        {"8 bit, 0..4096: 128 / 255 * 4096 = 2056.03", BitDepth_8Bit, true, {0, 0}, {4096, 4096}, {128, 0}, {2056, 0}},
        {"16 bit raw, clamped into the range", BitDepth_16Bit, false, {0, 0}, {3840, 3840}, {0x07, 0x80, 0xff, 0xff}, {1920, 3840}},
        {"32 bit raw beyond the int range saturates before the clamp", BitDepth_32Bit, false, {-3840, -3840},
         {3840, 3840}, {0xff, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00}, {3840, 3840}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetVariableDmxInput().Clear();
        auto* r = Make<VResolutionVariable>(VariableType_Resolution);
        r->Pin()->minimum.SetSilently(c.minimum);
        r->Pin()->maximum.SetSilently(c.maximum);
        r->Normalize.SetSilently(c.remap);
        ListenToDmx(*r, 40, c.varSize);
        Dmx(40, c.bytes);
        r->Update();
        EXPECT_EQ(r->Value(), c.expected);
        EXPECT_EQ(r->DmxChannelCount(), 2 * (c.varSize + 1));
    }
}

TEST_F(TypedVariableTest, ResolutionRangeOfOneComponentRemapsItsCurveAndIsOneUndoableEdit)
{
    auto* r = Make<VResolutionVariable>(VariableType_Resolution);
    const size_t before = undo->History().size();
    r->SetRange({0.0f, 2000.0f}, -1);
    EXPECT_EQ(undo->History().size(), before);
    EXPECT_EQ(r->GetRange(1), (std::pair<float, float>{0.0f, 2000.0f}));
    // The curve key at 0.5 of 0..2000 (1000) keeps its absolute value in 0..4000.
    r->SetRange({0.0f, 4000.0f}, 1);
    EXPECT_GT(undo->History().size(), before);
    EXPECT_EQ(r->GetRange(1), (std::pair<float, float>{0.0f, 4000.0f}));
    EXPECT_EQ(r->GetRange(0), (std::pair<float, float>{0.0f, 2000.0f}));
    EXPECT_NEAR(r->curveSet->curves[1]->Points.keys.front()->value, 0.25, 1e-9);
    EXPECT_NEAR(r->curveSet->curves[0]->Points.keys.front()->value, 0.5, 1e-9);
}

TEST_F(TypedVariableTest, ResolutionBoundToAnOutsidePairShowsItAndCannotBeRemoved)
{
    auto* r = Make<VResolutionVariable>(VariableType_Resolution);
    int32_t size[2] = {1280, 720};
    r->BindValuePointer(size);
    EXPECT_FALSE(r->Removable);
    EXPECT_EQ(r->Value(), glm::ivec2(1280, 720));
    r->SetValue({9999, 600}, true);
    EXPECT_EQ(size[0], 3840);
    EXPECT_EQ(size[1], 600);
    size[1] = -9000;  // changed by its owner
    r->ReapplyValue();
    EXPECT_EQ(size[1], -3840);
}

TEST_F(TypedVariableTest, ResolutionCopiesAndTakesOverANodeInput)
{
    auto* a = Make<VResolutionVariable>(VariableType_Resolution);
    auto* b = Make<VResolutionVariable>(VariableType_Resolution);
    auto* camera = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    a->SetValue({3000, 2000}, true);
    b->Pin()->maximum.SetSilently({2560, 2560});
    EXPECT_TRUE(a->CopyValueTo(b));
    EXPECT_EQ(b->Value(), glm::ivec2(2560, 2000));
    EXPECT_FALSE(a->CopyValueTo(camera));
    VXResolutionInput pin("Size", nullptr, 0);
    pin.value.SetSilently({640, 480});
    pin.dragRate.SetSilently(3);
    ASSERT_TRUE(b->SetFromInput(&pin, true));
    EXPECT_EQ(b->Value(), glm::ivec2(640, 480));
    EXPECT_EQ(b->Pin()->defaultValue.Value(), glm::ivec2(640, 480));
    EXPECT_EQ(b->Minimum(), glm::ivec2(1, 1));  // the node pin's range
    EXPECT_EQ(b->Pin()->dragRate.Value(), 3);
    std::string text;
    ASSERT_TRUE(b->DefaultComponentAsText(1, text));
    EXPECT_EQ(text, "480");
}

TEST_F(TypedVariableTest, CameraPropertiesStartFromTheInitialRecord)
{
    auto* c = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    EXPECT_STREQ(c->NameText(), "Capture prop 0");
    const auto f = CameraPropertyFloats(c->GetValue());
    const std::array<float, 14> initial = {0, 0, 0, 0, 0, 0, 1, 35, 1.778f, 0.01f, 100, 10, 8, 1};
    EXPECT_EQ(f, initial);
    ASSERT_EQ(c->curveSet->curves.size(), 13u);
    float v = -1.0f;
    ASSERT_TRUE(c->GetComponentValue(7, v));
    EXPECT_EQ(v, 35.0f);
    v = -1.0f;
    ASSERT_TRUE(c->GetComponentValue(11, v));
    EXPECT_EQ(v, -1.0f);  // not a component: left as it was
    EXPECT_EQ(c->GetRange(3), (std::pair<float, float>{0.0f, 1.0f}));
}

TEST_F(TypedVariableTest, CameraPropertiesDmxReadsRawNumbersFromItsElevenGroupsOnly)
{
    auto* c = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    ListenToDmx(*c, 0, BitDepth_8Bit);
    EXPECT_EQ(c->DmxChannelCount(), 11);
    // Channels 11-13 belong to the next DMX variable; the record's last three floats stay.
    Dmx(0, {255, 0, 0, 0, 0, 0, 1, 35, 2, 0, 50, 77, 77, 77});
    c->Update();
    const auto f = CameraPropertyFloats(c->GetValue());
    const std::array<float, 14> expected = {255, 0, 0, 0, 0, 0, 1, 35, 2, 0, 50, 10, 8, 1};
    EXPECT_EQ(f, expected);
    c->VarSize.SetSilently(BitDepth_16Bit);
    EXPECT_EQ(c->DmxChannelCount(), 22);

    // The groups end exactly at the end of the buffer: read; one channel further: nothing.
    auto* edge = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    ListenToDmx(*edge, 512 - 11, BitDepth_8Bit);
    Dmx(512 - 11, std::vector<uint8_t>(11, 9));
    edge->Update();
    EXPECT_EQ(edge->GetValue().farClip, 9.0f);
    auto* past = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    ListenToDmx(*past, 512 - 10, BitDepth_8Bit);
    Dmx(512 - 10, std::vector<uint8_t>(10, 9));
    past->Update();
    EXPECT_EQ(past->GetValue().position[0], 0.0f);
}

TEST_F(TypedVariableTest, CameraPropertiesCopyAllFourteenFloats)
{
    auto* a = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    auto* b = Make<VCameraPropertiesVariable>(VariableType_CameraProperties);
    CaptureProperties record;
    record.fieldOfView = 60.0f;
    record.lastFactor = 3.0f;
    a->SetValue(record);
    ASSERT_TRUE(a->CopyValueTo(b));
    EXPECT_EQ(CameraPropertyFloats(b->GetValue()), CameraPropertyFloats(record));
    VCapturePropertiesInput pin("Camera", nullptr);
    pin.value.nearClip = 0.5f;
    const size_t before = undo->History().size();
    ASSERT_TRUE(b->SetFromInput(&pin, false));
    EXPECT_EQ(b->GetValue().nearClip, 0.5f);
    EXPECT_EQ(undo->History().size(), before);  // never an undo record
}
