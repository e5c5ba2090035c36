// Property editors: a drag leaves one undo entry; proportional and time conversions.
#include "UiTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXProperty.h"
#include "ui/PropertyEditors.h"

#include <cmath>
#include <memory>

namespace
{
class EditedThing : public VXObject
{
public:
    explicit EditedThing(uint32_t id)
        : VXObject(id, VXType_Device),
          Count(this, 1, 5, RecordPropertyChange, [this](VXCallbackPropertyBase&, void*, int) { ++seconds; })
    {
        AddProperty(&Count);
    }
    void WriteJson(JsonWriter& w) override
    {
        w.Key("Count");
        w.Int(Count.current);
    }
    VXProperty<int32_t> Count;
    int seconds = 0;
};

class PropertyEditorsTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        UiFrameTest::TearDown();
    }
    std::unique_ptr<UndoController> undo;
};

TEST_F(PropertyEditorsTest, DragLeavesOneUndoEntry)
{
    auto* thing = CreateObject<EditedThing>(77);
    ASSERT_NE(thing, nullptr);
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        DragIntProperty("##count", thing->Count, 1.0f, 0, 100);
    };
    MouseTo(50, 15);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    for (int step = 1; step <= 3; ++step)
    {
        MouseTo(50.0f + step * 10.0f, 15);
        Frame(draw);
    }
    EXPECT_GT(thing->Count.current, 5);
    EXPECT_TRUE(undo->History().empty());  // live while dragging
    EXPECT_GE(thing->seconds, 1);
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(thing->Count.previous, thing->Count.current);
}

TEST(PropertyEditorRules, ProportionalPairs)
{
    struct Case
    {
        glm::vec2 previous, start, edited, expect;
    } cases[] = {
        {{4, 2}, {4, 2}, {8, 2}, {8, 4}},
        {{0, 2}, {0, 2}, {8, 2}, {8, 10}},
        {{4, 2}, {4, 2}, {4, 3}, {6, 3}},
    };
    for (const Case& c : cases)
    {
        glm::vec2 committed = c.start, v = c.edited;
        ProportionalVec2(c.previous, committed, v);
        EXPECT_FLOAT_EQ(v.x, c.expect.x);
        EXPECT_FLOAT_EQ(v.y, c.expect.y);
        EXPECT_EQ(committed, v);
    }
    glm::ivec2 committed(1920, 1080), v(1000, 1080);
    ProportionalIVec2(glm::ivec2(1920, 1080), committed, v);
    EXPECT_EQ(v, glm::ivec2(1000, 563));
}

TEST(PropertyEditorRules, SecondsToHmsf)
{
    struct Case
    {
        float seconds;
        int h, m, s, f;
    } cases[] = {{75.48f, 0, 1, 15, 12}, {75.5f, 0, 1, 15, 13}, {-3661.0f, 1, 1, 1, 0}};
    for (const Case& c : cases)
    {
        const HmsfTime t = SecondsToHmsf(c.seconds, 25.0f);
        EXPECT_EQ(t.hours, c.h) << c.seconds;
        EXPECT_EQ(t.minutes, c.m) << c.seconds;
        EXPECT_EQ(t.seconds, c.s) << c.seconds;
        EXPECT_EQ(t.frames, c.f) << c.seconds;
    }
}
}  // namespace

namespace
{
TEST(PropertyEditorRules, FieldOfView)
{
    EXPECT_NEAR(VerticalFovFromHorizontal(90.0f, 1920.0f / 1080.0f), 58.7155f, 1e-3f);
    EXPECT_NEAR(ThrowRatioFromHorizontal(90.0f), 0.5f, 1e-5f);
}

class RemapThing : public VXObject
{
public:
    explicit RemapThing(uint32_t id) : VXObject(id, VXType_LayerVariable), Remap(this, 3, false, RecordPropertyChange)
    {
        AddProperty(&Remap);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<bool> Remap;
};

TEST_F(PropertyEditorsTest, RemapRowTogglesWithOneRecord)
{
    auto* thing = CreateObject<RemapThing>(78);
    auto draw = [&] { DrawRemapValueEditor(thing->Remap); };
    MouseTo(30, 15);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_TRUE(thing->Remap.current);
    EXPECT_EQ(undo->History().size(), 1u);
}

// A timecode property whose change callback counts live and recorded changes.
struct TimecodeFixture
{
    TimecodeFixture()
        : property(nullptr, 9, timecodeHMSF{}, [this](VXCallbackPropertyBase&, void*, int flags) {
              if (flags & PropFlag_Intermediate)
                  ++live;
              else
                  ++recorded;
          })
    {
    }
    VXProperty<timecodeHMSF> property;
    int live = 0, recorded = 0;
    bool negative = false;
};

TEST(PropertyEditorRules, TimecodeNormaliseAndClamp)
{
    // Frames beyond the rate carry into the seconds, the seconds into the minutes.
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 0, 59, 30}, 25.0f), (timecodeHMSF{0, 1, 0, 5}));
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 59, 59, 24}, 25.0f), (timecodeHMSF{0, 59, 59, 24}));
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{1, 59, 59, 60}, 29.97f), (timecodeHMSF{2, 0, 1, 2}));  // 29 frames a second
    timecodeHMSF t{30, 75, -1, 1200};
    ClampTimecode(t, timecodeHMSF{0, 0, 0, 0}, timecodeHMSF{23, 59, 59, 999});
    EXPECT_EQ(t, (timecodeHMSF{23, 59, 0, 999}));
    EXPECT_FLOAT_EQ(TimecodeSeconds(timecodeHMSF{0, 1, 15, 12}, 25.0f), 75.48f);
}

class TimecodeEditorTest : public UiFrameTest
{
protected:
    void Draw(bool asHmsf)
    {
        ImGui::SetNextItemWidth(400);
        DragTimecodeProperty("##tc", asHmsf, t.property, &t.negative, 25.0f, nullptr);
    }
    // Press at `from`, move right by `dx` in four steps, release.
    void DragField(bool asHmsf, ImVec2 from, float dx, timecodeHMSF* duringDrag = nullptr)
    {
        auto draw = [&] { Draw(asHmsf); };
        MouseTo(from.x, from.y);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(from.x + dx * float(step) / 4.0f, from.y);
            Frame(draw);
        }
        if (duringDrag)
            *duringDrag = t.property.current;
        MouseDown(false);
        Frame(draw);
        Frame(draw);
    }
    TimecodeFixture t;
};

TEST_F(TimecodeEditorTest, FramesDraggedPastTheRateCarryOnRelease)
{
    t.property.SetSilently(timecodeHMSF{0, 0, 59, 20});
    // The frames field is the last of the four, in the right quarter of the 400 pixels.
    timecodeHMSF raw;
    DragField(true, ImVec2(360, 15), 16.0f, &raw);
    EXPECT_EQ(raw.seconds, 59);
    EXPECT_GE(raw.frames, 25);  // live: the dragged value as it stands
    EXPECT_GE(t.live, 1);
    EXPECT_EQ(t.recorded, 1);   // one recorded change on release
    EXPECT_EQ(t.property.current, NormaliseTimecode(raw, 25.0f));
    EXPECT_EQ(t.property.current.minutes, 1);
    EXPECT_LT(t.property.current.frames, 25);
}

TEST_F(TimecodeEditorTest, NegativeCheckBoxTogglesTheSignWithOneRecord)
{
    t.property.SetSilently(timecodeHMSF{0, 0, 5, 0});
    auto draw = [&] { Draw(true); };
    // The check box follows the field on the same line.
    const float x = 8.0f + 400.0f + ImGui::GetStyle().ItemSpacing.x + 5.0f;
    MouseTo(x, 15);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_TRUE(t.negative);
    EXPECT_EQ(t.recorded, 1);
    EXPECT_EQ(t.property.current, (timecodeHMSF{0, 0, 5, 0}));
}

TEST_F(TimecodeEditorTest, SecondsModeWritesTheWholeDragOnRelease)
{
    t.property.SetSilently(timecodeHMSF{0, 0, 10, 0});
    timecodeHMSF during;
    DragField(false, ImVec2(200, 15), 20.0f, &during);
    EXPECT_EQ(during, (timecodeHMSF{0, 0, 10, 0}));  // the property waits for the release
    EXPECT_GE(t.live, 1);
    EXPECT_EQ(t.recorded, 1);
    // Every frame's movement counts, not only the last one's.
    EXPECT_GE(TimecodeSeconds(t.property.current, 25.0f), 25.0f);
    EXPECT_FALSE(t.negative);
}

TEST_F(TimecodeEditorTest, SecondsDraggedBelowZeroSetTheSign)
{
    t.property.SetSilently(timecodeHMSF{0, 0, 2, 0});
    DragField(false, ImVec2(200, 15), -20.0f);
    EXPECT_TRUE(t.negative);
    EXPECT_GT(TimecodeSeconds(t.property.current, 25.0f), 10.0f);  // the magnitude
    EXPECT_EQ(t.recorded, 1);
}
}  // namespace
