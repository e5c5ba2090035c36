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
}  // namespace
