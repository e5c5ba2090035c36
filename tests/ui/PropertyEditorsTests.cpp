// Property editors: a drag leaves one undo entry; proportional and time conversions.
#include "UiTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXProperty.h"
#include "ui/PropertyEditors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
class EditedThing : public VXObject
{
public:
    explicit EditedThing(uint32_t id)
        : VXObject(id, VXType_Device),
          Count(this, 1, 5, RecordPropertyChange, [this](VXCallbackPropertyBase&, void*, int) { ++seconds; }),
          Size(this, 2, glm::ivec2(640, 480), RecordPropertyChange),
          Level(this, 3, 10.0f, RecordPropertyChange),
          Place(this, 4, glm::vec2(1.0f, 2.0f), RecordPropertyChange),
          Spot(this, 5, glm::vec3(1.0f, 2.0f, 3.0f), RecordPropertyChange),
          Tint(this, 6, glm::vec3(0.2f, 0.3f, 0.4f), RecordPropertyChange),
          Offset(this, 7, timecodeHMSF{0, 0, 10, 5}, RecordPropertyChange),
          Negative(this, 8, false, RecordPropertyChange)
    {
        for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{&Count, &Size, &Level, &Place, &Spot, &Tint, &Offset, &Negative})
            AddProperty(p);
    }
    void WriteJson(JsonWriter& w) override
    {
        w.Key("Count");
        w.Int(Count.current);
    }
    VXProperty<int32_t> Count;
    VXProperty<glm::ivec2> Size;
    VXProperty<float> Level;
    VXProperty<glm::vec2> Place;
    VXProperty<glm::vec3> Spot;
    VXProperty<glm::vec3> Tint;
    VXProperty<timecodeHMSF> Offset;
    VXProperty<bool> Negative;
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

// One drag field of the table below on a property of EditedThing: whether the property moved
// from where it started, settled (its previous value is its current one) or is back there.
struct DraggedField
{
    const char* what;
    std::function<void(EditedThing&)> field;
    std::function<bool(EditedThing&)> moved, settled, atStart;
};
template <class T>
DraggedField Dragged(const char* what, VXProperty<T> EditedThing::*member, T start,
                     std::function<void(VXProperty<T>&)> field)
{
    return {what, [member, field](EditedThing& t) { field(t.*member); },
            [member, start](EditedThing& t) { return (t.*member).current != start; },
            [member](EditedThing& t) { return (t.*member).previous == (t.*member).current; },
            [member, start](EditedThing& t) { return (t.*member).current == start; }};
}

// A menu may close while one of its fields is being dragged (the program closes it, a shortcut
// takes the focus): the field is drawn no more and never sees its edit end. What the drag
// changed is still one undo step, and the property settles on it, for every drag editor.
TEST_F(PropertyEditorsTest, AFieldDraggedInAMenuThatClosesIsStillOneUndoStep)
{
    const DraggedField cases[] = {
        Dragged<glm::ivec2>("DragIVec2Property", &EditedThing::Size, glm::ivec2(640, 480),
                            [](VXProperty<glm::ivec2>& p) { DragIVec2Property("##field", p, 1.0f); }),
        Dragged<glm::ivec2>("DragResolutionProperty", &EditedThing::Size, glm::ivec2(640, 480),
                            [](VXProperty<glm::ivec2>& p) { DragResolutionProperty("##field", p); }),
        Dragged<float>("DragFloatProperty", &EditedThing::Level, 10.0f,
                       [](VXProperty<float>& p) { DragFloatProperty("##field", p, 1.0f); }),
        Dragged<float>("DragTimeProperty", &EditedThing::Level, 10.0f,
                       [](VXProperty<float>& p) { DragTimeProperty("##field", false, p, 25.0f); }),
        Dragged<int32_t>("DragIntProperty", &EditedThing::Count, 5,
                         [](VXProperty<int32_t>& p) { DragIntProperty("##field", p, 1.0f, 0, 1000); }),
        Dragged<int32_t>("DragIntRangeProperty", &EditedThing::Count, 5,
                         [](VXProperty<int32_t>& p) { DragIntRangeProperty("##field", p, 1.0f, 0, 1000); }),
        Dragged<glm::vec2>("DragVec2Property", &EditedThing::Place, glm::vec2(1.0f, 2.0f),
                           [](VXProperty<glm::vec2>& p) { DragVec2Property("##field", p, 1.0f); }),
        Dragged<glm::vec3>("DragVec3Property", &EditedThing::Spot, glm::vec3(1.0f, 2.0f, 3.0f),
                           [](VXProperty<glm::vec3>& p) { DragVec3Property("##field", p, 1.0f); }),
        Dragged<glm::vec3>("DragVec3Property uniform", &EditedThing::Spot, glm::vec3(1.0f, 2.0f, 3.0f),
                           [](VXProperty<glm::vec3>& p) { DragVec3Property("##field", p, 1.0f, nullptr, nullptr, true); }),
        Dragged<glm::vec3>("ColorEdit3Property", &EditedThing::Tint, glm::vec3(0.2f, 0.3f, 0.4f),
                           [](VXProperty<glm::vec3>& p) { ColorEdit3Property("##field", p); }),
        Dragged<timecodeHMSF>("DragTimecodeProperty as HMSF", &EditedThing::Offset, timecodeHMSF{0, 0, 10, 5},
                              [](VXProperty<timecodeHMSF>& p) { DragTimecodeProperty("##field", true, p, nullptr, 25.0f, ImTextureID{}); }),
        Dragged<timecodeHMSF>("DragTimecodeProperty as seconds", &EditedThing::Offset, timecodeHMSF{0, 0, 10, 5},
                              [](VXProperty<timecodeHMSF>& p) {
                                  auto& negative = static_cast<EditedThing*>(p.Owner)->Negative;
                                  DragTimecodeProperty("##field", false, p, &negative, 25.0f, ImTextureID{});
                              }),
    };
    // The largest texture the resolutions take, as a real GL context tells it.
    const int keptMax = MaxTextureSize;
    SetMaxTextureSize(16384);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* thing = CreateObject<EditedThing>(78);
        undo->ClearHistory();
        bool open = true, closeNow = false;
        ImVec2 field;
        auto menu = [&] {
            if (open && !ImGui::IsPopupOpen("field menu")) ImGui::OpenPopup("field menu");
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            if (!ImGui::BeginPopup("field menu")) return;
            ImGui::SetNextItemWidth(200);
            c.field(*thing);
            field = ImGui::GetItemRectMin() + ImVec2(20.0f, 5.0f);
            if (closeNow)
            {
                ImGui::CloseCurrentPopup();
                open = closeNow = false;
            }
            ImGui::EndPopup();
        };
        // Idle frames past the double-click time: the press starts a drag, not a typed edit.
        MouseTo(0, 0);
        for (int i = 0; i < 30; ++i) Frame(menu);
        MouseTo(field.x, field.y);
        Frame(menu);
        MouseDown(true);
        Frame(menu);
        for (int step = 1; step <= 3; ++step)
        {
            MouseTo(field.x + step * 10.0f, field.y);
            Frame(menu);
        }
        ASSERT_TRUE(c.moved(*thing));
        closeNow = true;
        for (int i = 0; i < 3; ++i) Frame(menu);
        MouseDown(false);
        for (int i = 0; i < 3; ++i) Frame(menu);
        EXPECT_FALSE(open);
        EXPECT_TRUE(c.moved(*thing));
        EXPECT_TRUE(c.settled(*thing)) << "the edit was never settled";
        EXPECT_EQ(undo->History().size(), 1u);
        EXPECT_TRUE(!undo->History().empty() && undo->Undo());
        EXPECT_TRUE(c.atStart(*thing));
        RemoveObject(thing);
    }
    SetMaxTextureSize(keptMax);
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

// A time too long for whole hours in an int (a typed 1e30, an infinity) shows as the longest
// time the fields hold, never as a wrapped count; a time that is no number shows as zero.
TEST(PropertyEditorRules, SecondsToHmsfOfHugeOrNoTime)
{
    struct Case
    {
        float seconds, fps;
        int h, m, s, f;
    } cases[] = {{1e30f, 25.0f, INT_MAX, 59, 59, 24},
                 {-1e30f, 25.0f, INT_MAX, 59, 59, 24},
                 {INFINITY, 30.0f, INT_MAX, 59, 59, 29},
                 {3.4e38f, 60.0f, INT_MAX, 59, 59, 59},
                 {NAN, 25.0f, 0, 0, 0, 0},
                 {7200.0f, 25.0f, 2, 0, 0, 0}};
    for (const Case& c : cases)
    {
        const HmsfTime t = SecondsToHmsf(c.seconds, c.fps);
        EXPECT_EQ(t.hours, c.h) << c.seconds;
        EXPECT_EQ(t.minutes, c.m) << c.seconds;
        EXPECT_EQ(t.seconds, c.s) << c.seconds;
        EXPECT_EQ(t.frames, c.f) << c.seconds;
    }
}
}  // namespace

namespace
{
// A time shown as hours:minutes:seconds:frames at a rate that is not whole (29.97, 23.976) is
// split at the rounded rate, so its last frame of a second is frame 29 (or 23); an edit of any
// field keeps the frames as they show, where rebuilding at the cut-down rate carried that frame
// into the next second.
TEST_F(PropertyEditorsTest, AnHmsfEditAtAFractionalRateKeepsTheLastFrameOfASecond)
{
    struct Case
    {
        float fps, seconds;
        int frames;
    };
    float x = 20.0f;  // each press somewhere else on the field: two at one place are a double click
    for (const Case& c : {Case{29.97f, 10.967f, 29}, Case{23.976f, 5.96f, 23}, Case{25.0f, 5.96f, 24}})
    {
        SCOPED_TRACE(c.fps);
        x += 25.0f;
        float seconds = c.seconds;
        ASSERT_EQ(SecondsToHmsf(seconds, c.fps).frames, c.frames);
        auto draw = [&] {
            ImGui::SetNextItemWidth(400);
            DragTimeSeconds("##time", true, &seconds, c.fps);
        };
        // The hours field, the first of the four, dragged to the right.
        MouseTo(x, 15);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(x + 4.0f * float(step), 15);
            Frame(draw);
        }
        MouseDown(false);
        Frame(draw);
        Frame(draw);
        const HmsfTime t = SecondsToHmsf(seconds, c.fps);
        EXPECT_GE(t.hours, 1);
        EXPECT_EQ(t.minutes, 0);
        EXPECT_EQ(t.seconds, static_cast<int>(c.seconds));
        EXPECT_EQ(t.frames, c.frames) << seconds;
    }
}

// The frames field dragged below its first frame borrows from the seconds: 0:00:05:00 less a
// few frames is a time in the fifth second (0:00:04:xx), where the frames were taken off a second
// already given up and the time fell into the fourth.
TEST_F(PropertyEditorsTest, AnHmsfFramesFieldDraggedBelowZeroBorrowsOneSecond)
{
    float seconds = 5.0f;
    auto draw = [&] {
        ImGui::SetNextItemWidth(400);
        DragTimeSeconds("##time", true, &seconds, 25.0f);
    };
    // The frames field, the last of the four, dragged to the left.
    const float x = 360.0f;
    MouseTo(x, 15);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    for (int step = 1; step <= 3; ++step)
    {
        MouseTo(x - 2.0f * float(step), 15);
        Frame(draw);
    }
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    EXPECT_LT(seconds, 5.0f) << "the frames field was not dragged";
    EXPECT_GT(seconds, 4.0f) << "a frame below zero took a whole second more";
    const HmsfTime t = SecondsToHmsf(seconds, 25.0f);
    EXPECT_EQ(t.seconds, 4);
    EXPECT_NEAR(seconds, 4.0f + static_cast<float>(t.frames) / 25.0f, 1e-4f);
}

// A time edited as hours, minutes, seconds and frames cannot be shown below zero (the fields
// drop the sign): a field dragged below zero stops the time at zero, for a time property and a
// plain time alike, where it stored a negative time that the fields then showed without its
// sign (5 s less one hour read as 0:59:55) and the next frame of the drag started from that.
TEST_F(PropertyEditorsTest, AnHmsfTimeDraggedBelowZeroStopsAtZero)
{
    struct TimedThing : VXObject
    {
        explicit TimedThing(uint32_t id) : VXObject(id, VXType_Device), Fade(this, 1, 5.0f, RecordPropertyChange)
        {
            AddProperty(&Fade);
        }
        void WriteJson(JsonWriter&) override {}
        VXProperty<float> Fade;
    };
    auto* thing = CreateObject<TimedThing>(78);
    ASSERT_NE(thing, nullptr);
    float plain = 5.0f;
    struct Case
    {
        const char* editor;
        std::function<void()> draw;
        const float* value;
    } cases[] = {
        {"DragTimeProperty", [&] { DragTimeProperty("##fade", true, thing->Fade, 25.0f); }, &thing->Fade.current},
        {"DragTimeSeconds", [&] { DragTimeSeconds("##time", true, &plain, 25.0f); }, &plain},
    };
    float x = 40.0f;  // each press somewhere else on the field: two at one place are a double click
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.editor);
        x += 25.0f;
        auto draw = [&] {
            ImGui::SetNextItemWidth(400);
            c.draw();
        };
        // The hours field, the first of the four, dragged to the left.
        MouseTo(x, 15);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(x - 4.0f * float(step), 15);
            Frame(draw);
            EXPECT_GE(*c.value, 0.0f) << "while dragging, step " << step;
        }
        MouseDown(false);
        Frame(draw);
        Frame(draw);
        EXPECT_EQ(*c.value, 0.0f);
    }
    EXPECT_EQ(undo->History().size(), 1u) << "the property's edit is one entry";
}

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

// An object with a timecode and its sign as two properties, recorded by the real undo
// controller; the change callbacks also count live and recorded changes of the timecode.
class TimecodeThing : public VXObject
{
public:
    explicit TimecodeThing(uint32_t id)
        : VXObject(id, VXType_Device),
          Time(this, 1, timecodeHMSF{},
               [this](VXCallbackPropertyBase& p, void* change, int flags) {
                   if (flags & PropFlag_Intermediate)
                       ++live;
                   else
                       ++recorded;
                   RecordPropertyChange(p, change, flags);
               }),
          Negative(this, 2, false, RecordPropertyChange)
    {
        AddProperty(&Time);
        AddProperty(&Negative);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<timecodeHMSF> Time;
    VXProperty<bool> Negative;
    int live = 0, recorded = 0;
};

TEST(PropertyEditorRules, TimecodeNormaliseAndClamp)
{
    // Frames beyond the rate carry into the seconds, the seconds into the minutes.
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 0, 59, 30}, 25.0f), (timecodeHMSF{0, 1, 0, 5}));
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 59, 59, 24}, 25.0f), (timecodeHMSF{0, 59, 59, 24}));
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{1, 59, 59, 60}, 29.97f), (timecodeHMSF{2, 0, 1, 0}));  // 30 frames a second
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 0, 10, 29}, 29.97f), (timecodeHMSF{0, 0, 10, 29}));
    // Frames below zero borrow from the seconds, the seconds from the minutes.
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 0, 5, -3}, 30.0f), (timecodeHMSF{0, 0, 4, 27}));
    EXPECT_EQ(NormaliseTimecode(timecodeHMSF{0, 1, 0, -1}, 25.0f), (timecodeHMSF{0, 0, 59, 24}));
    timecodeHMSF t{30, 75, -1, 1200};
    ClampTimecode(t, timecodeHMSF{0, 0, 0, 0}, timecodeHMSF{23, 59, 59, 999});
    EXPECT_EQ(t, (timecodeHMSF{23, 59, 0, 999}));
    EXPECT_FLOAT_EQ(TimecodeSeconds(timecodeHMSF{0, 1, 15, 12}, 25.0f), 75.48f);
}

class TimecodeEditorTest : public PropertyEditorsTest
{
protected:
    void SetUp() override
    {
        PropertyEditorsTest::SetUp();
        t = CreateObject<TimecodeThing>(79);
        ASSERT_NE(t, nullptr);
    }
    void Draw(bool asHmsf)
    {
        ImGui::SetNextItemWidth(400);
        DragTimecodeProperty("##tc", asHmsf, t->Time, &t->Negative, fps, nullptr, lowest);
    }
    float fps = 25.0f;
    const timecodeHMSF* lowest = nullptr;  // the default bounds when none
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
            *duringDrag = t->Time.current;
        MouseDown(false);
        Frame(draw);
        Frame(draw);
    }
    // A click on the sign check box, which follows the field on the same line.
    void ClickSign()
    {
        auto draw = [&] { Draw(true); };
        MouseTo(8.0f + 400.0f + ImGui::GetStyle().ItemSpacing.x + 5.0f, 15);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        Frame(draw);
    }
    TimecodeThing* t = nullptr;
};

TEST_F(TimecodeEditorTest, FramesDraggedPastTheRateCarryOnRelease)
{
    t->Time.SetSilently(timecodeHMSF{0, 0, 59, 20});
    // The frames field is the last of the four, in the right quarter of the 400 pixels.
    timecodeHMSF raw;
    DragField(true, ImVec2(360, 15), 16.0f, &raw);
    EXPECT_EQ(raw.seconds, 59);
    EXPECT_GE(raw.frames, 25);  // live: the dragged value as it stands
    EXPECT_GE(t->live, 1);
    EXPECT_EQ(t->recorded, 1);   // one recorded change on release
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(t->Time.current, NormaliseTimecode(raw, 25.0f));
    EXPECT_EQ(t->Time.current.minutes, 1);
    EXPECT_LT(t->Time.current.frames, 25);
}

// At a fractional rate a timecode counts the frames of the rate rounded (30 at 29.97, 24 at
// 23.976), so its last frame stays where it is when another field is edited, and a time past
// the latest allowed one stops at that second's last frame.
TEST_F(TimecodeEditorTest, AtAFractionalRateTheLastFrameOfASecondStays)
{
    struct Case
    {
        float fps;
        timecodeHMSF start;
        ImVec2 from;  // the hours field is the first of the four
        float dx;
        timecodeHMSF expected;
    };
    const Case cases[] = {
        {29.97f, {0, 0, 10, 29}, ImVec2(50, 15), 16.0f, {16, 0, 10, 29}},
        {23.976f, {1, 0, 5, 23}, ImVec2(50, 15), 16.0f, {17, 0, 5, 23}},
        {29.97f, {23, 59, 59, 20}, ImVec2(360, 15), 16.0f, {23, 59, 59, 29}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fps);
        fps = c.fps;
        t->Time.SetSilently(c.start);
        undo->ClearHistory();
        ImGui::GetIO().DeltaTime = 0.5f;  // well after the last case's click
        Frame([&] { Draw(true); });
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        DragField(true, c.from, c.dx);
        EXPECT_EQ(t->Time.current.minutes, c.expected.minutes);
        EXPECT_EQ(t->Time.current.seconds, c.expected.seconds);
        EXPECT_EQ(t->Time.current.frames, c.expected.frames);
        if (c.expected.hours == 23) EXPECT_EQ(t->Time.current.hours, 23);
        else EXPECT_GT(t->Time.current.hours, c.start.hours);
        EXPECT_EQ(undo->History().size(), 1u);
    }
}

// A frames field dragged below zero, where the bounds let it (a timecode pin's minimum may
// hold negative frames), borrows from the seconds on release: the time kept is the dragged
// one, with frames between 0 and the rate, not the seconds counted down with the frames left
// negative (a second short of the drag).
TEST_F(TimecodeEditorTest, FramesDraggedBelowZeroBorrowFromTheSecondsOnRelease)
{
    const timecodeHMSF minimum{0, 0, 0, -500};
    lowest = &minimum;
    const timecodeHMSF starts[] = {{0, 0, 5, 2}, {0, 1, 0, 2}, {1, 0, 0, 2}};
    for (const timecodeHMSF& start : starts)
    {
        SCOPED_TRACE(start.seconds + 60 * start.minutes + 3600 * start.hours);
        t->Time.SetSilently(start);
        undo->ClearHistory();
        ImGui::GetIO().DeltaTime = 0.5f;  // well after the last case's click
        Frame([&] { Draw(true); });
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        timecodeHMSF raw;
        DragField(true, ImVec2(360, 15), -16.0f, &raw);
        ASSERT_LT(raw.frames, 0);  // live: the dragged value as it stands
        EXPECT_GE(t->Time.current.frames, 0);
        EXPECT_LT(t->Time.current.frames, 25);
        EXPECT_FLOAT_EQ(TimecodeSeconds(t->Time.current, fps), TimecodeSeconds(raw, fps));
        EXPECT_EQ(undo->History().size(), 1u);
    }
}

TEST_F(TimecodeEditorTest, TogglingTheSignIsOneUndoEntry)
{
    t->Time.SetSilently(timecodeHMSF{0, 0, 5, 0});
    ClickSign();
    EXPECT_TRUE(t->Negative.current);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(t->recorded, 0);  // the timecode itself did not change
    EXPECT_EQ(t->Time.current, (timecodeHMSF{0, 0, 5, 0}));

    // The entry is the sign's own: undo and redo move it, and only it.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(t->Negative.current);
    EXPECT_EQ(t->Time.current, (timecodeHMSF{0, 0, 5, 0}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(t->Negative.current);

    // Toggling back is a second entry of its own.
    ClickSign();
    EXPECT_FALSE(t->Negative.current);
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(t->Negative.current);
}

TEST_F(TimecodeEditorTest, SecondsModeWritesTheWholeDragOnRelease)
{
    t->Time.SetSilently(timecodeHMSF{0, 0, 10, 0});
    timecodeHMSF during;
    DragField(false, ImVec2(200, 15), 20.0f, &during);
    // The property follows the drag (what the live edits carry); the release records it once.
    EXPECT_EQ(during, t->Time.current);
    EXPECT_GE(t->live, 1);
    EXPECT_EQ(t->recorded, 1);
    EXPECT_EQ(undo->History().size(), 1u);
    // Every frame's movement counts, not only the last one's.
    EXPECT_GE(TimecodeSeconds(t->Time.current, 25.0f), 25.0f);
    EXPECT_FALSE(t->Negative.current);
}

// A time carried or dragged past the latest one the bounds allow (23:59:59 and the last frame
// of its second by default) stops there: the hours are not cut back to 23 on their own, which
// would leave an hour earlier than where the edit began, and no hour beyond the bound is kept.
TEST_F(TimecodeEditorTest, AnEditPastTheLatestTimeStopsAtIt)
{
    struct Case
    {
        bool asHmsf;
        timecodeHMSF start;
        ImVec2 from;
        float dx;
    };
    const Case cases[] = {
        {true, {23, 59, 59, 20}, ImVec2(360, 15), 16.0f},  // the frames carried past the second
        {false, {23, 59, 59, 0}, ImVec2(200, 15), 20.0f},  // the seconds dragged past the day
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asHmsf ? "hours, minutes, seconds, frames" : "seconds");
        t->Time.SetSilently(c.start);
        undo->ClearHistory();
        DragField(c.asHmsf, c.from, c.dx);
        EXPECT_EQ(t->Time.current, (timecodeHMSF{23, 59, 59, 24}));
        EXPECT_EQ(undo->History().size(), 1u);
    }
}

TEST_F(TimecodeEditorTest, SecondsDraggedBelowZeroSetTheSignInTheSameEntry)
{
    t->Time.SetSilently(timecodeHMSF{0, 0, 2, 0});
    DragField(false, ImVec2(200, 15), -20.0f);
    EXPECT_TRUE(t->Negative.current);
    EXPECT_GT(TimecodeSeconds(t->Time.current, 25.0f), 10.0f);  // the magnitude
    EXPECT_EQ(t->recorded, 1);
    ASSERT_EQ(undo->History().size(), 1u);
    // One undo takes back both the value and the sign.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(t->Negative.current);
    EXPECT_EQ(t->Time.current, (timecodeHMSF{0, 0, 2, 0}));
}
}  // namespace

namespace
{
class NamedThing : public VXObject
{
public:
    explicit NamedThing(uint32_t id)
        : VXObject(id, VXType_Device), Short(this, 71, "ab", RecordPropertyChange), Long(this, 72, "", RecordPropertyChange)
    {
        AddProperty(&Short);
        AddProperty(&Long);
    }
    void WriteJson(JsonWriter&) override {}
    VXSizedStringProperty<32> Short;
    VXSizedStringProperty<64> Long;
};
}

TEST_F(PropertyEditorsTest, SizedTextFieldsTakeThirtyOrSixtyTwoCharactersAndCommitOnLeaving)
{
    char otherBuffer[16] = "";
    auto* thing = CreateObject<NamedThing>(78);
    struct Case
    {
        bool wide;
        size_t room;
    };
    for (const Case& c : {Case{false, 30}, Case{true, 62}})
    {
        bool focus = true;
        bool leave = false;
        auto draw = [&] {
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            if (c.wide) InputSizedString64("##long", thing->Long);
            else InputSizedString32("##short", thing->Short);
            if (leave) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##other", otherBuffer, sizeof(otherBuffer));
        };
        const size_t before = undo->History().size();
        Frame(draw);
        Frame(draw);
        Type(std::string(80, 'x').c_str());
        Frame(draw);
        const char* text = c.wide ? thing->Long.Text() : thing->Short.Text();
        EXPECT_EQ(std::string(text).size(), c.room) << c.wide;
        EXPECT_EQ(undo->History().size(), before);  // nothing recorded while typing
        leave = true;
        Frame(draw);
        leave = false;
        Frame(draw);
        EXPECT_EQ(undo->History().size(), before + 1) << c.wide;
    }
}

// A default name formatted to the field's full 31 characters is one more than can be typed:
// entering the field and leaving it without a key keeps the whole name and records nothing.
TEST_F(PropertyEditorsTest, AFullLengthNameSurvivesAVisitToItsField)
{
    char otherBuffer[16] = "";
    auto* thing = CreateObject<NamedThing>(79);
    thing->Short.SetFormatted("%s", std::string(31, 'n').c_str());
    ASSERT_EQ(std::string(thing->Short.Text()).size(), 31u);
    bool focus = true, leave = false;
    auto draw = [&] {
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        InputSizedString32("##short", thing->Short);
        if (leave) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##other", otherBuffer, sizeof(otherBuffer));
    };
    const size_t before = undo->History().size();
    Frame(draw);
    Frame(draw);
    Frame(draw);
    leave = true;
    Frame(draw);
    leave = false;
    Frame(draw);
    EXPECT_EQ(std::string(thing->Short.Text()), std::string(31, 'n'));
    EXPECT_EQ(undo->History().size(), before);
}

namespace
{
class TextThing : public VXObject
{
public:
    explicit TextThing(uint32_t id)
        : VXObject(id, VXType_Device), Plain(this, 1, "", RecordPropertyChange), Pin(this, 2, "", RecordPropertyChange)
    {
        AddProperty(&Plain);
        AddProperty(&Pin);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<std::string> Plain;
    VXPtrOverrideStringProperty Pin;
};
}

// A text property's field takes no "|" (typed or in a longer run of text), has no length limit
// of its own, edits a redirected 32-byte text with room for 31 characters, and records one
// change when it is left.
TEST_F(PropertyEditorsTest, TextFieldsRefuseTheBarAndKeepTheirRoom)
{
    char outside[32] = "";
    auto* thing = CreateObject<TextThing>(79);
    enum Which { Plain, Own, Outside };
    struct Case
    {
        Which which;
        std::string typed;
        std::string expected;
    };
    const std::string longRun(40, 'x');
    const Case cases[] = {
        {Plain, "a|b||c", "abc"},
        {Plain, longRun + "|" + longRun, longRun + longRun},
        {Own, "|left|right", "leftright"},
        {Outside, "x|y", "xy"},
        {Outside, longRun, std::string(31, 'x')},
    };
    char otherBuffer[16] = "";
    for (const Case& c : cases)
    {
        thing->Plain.SetSilently("");
        thing->Pin.AttachBuffer(c.which == Outside ? outside : nullptr);
        std::memset(outside, 0, sizeof outside);
        thing->Pin.SetSilently("");
        bool focus = true, leave = false;
        auto draw = [&] {
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            if (c.which == Plain) InputTextProperty(thing->Plain);
            else InputTextProperty(thing->Pin);
            if (leave) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##other", otherBuffer, sizeof(otherBuffer));
        };
        const size_t before = undo->History().size();
        Frame(draw);
        Frame(draw);
        Type(c.typed.c_str());
        Frame(draw);
        const std::string text = c.which == Plain ? thing->Plain.current : thing->Pin.CurrentText();
        EXPECT_EQ(text, c.expected) << c.typed;
        leave = true;
        Frame(draw);
        leave = false;
        Frame(draw);
        EXPECT_EQ(undo->History().size(), before + 1) << c.typed;
    }
}

// The field-of-view editor as the projector inspector uses it: each field reports "changed"
// while it is dragged and "committed" on release with its own code, and keeps the other two
// values in step with it; a frame without an edit reports -1.
TEST_F(PropertyEditorsTest, FieldOfViewFieldsReportTheirCodesAndKeepTheOthersInStep)
{
    const glm::ivec2 res(1920, 1080);
    float h = 90.0f, v = 58.7155f, throwRatio = 0.5f;
    std::vector<int> codes;
    glm::vec2 top(0.0f);
    float rowStep = 0.0f, frameHeight = 0.0f;
    auto draw = [&] {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        top = glm::vec2(at.x, at.y);
        rowStep = ImGui::GetFrameHeightWithSpacing();
        frameHeight = ImGui::GetFrameHeight();
        codes.push_back(DrawFieldOfViewEditor(res, h, v, throwRatio));
    };
    Frame(draw);
    EXPECT_EQ(codes.back(), -1);
    struct Case
    {
        int row;
        int changed, committed;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 2, 3}, Case{2, 4, 5}})
    {
        SCOPED_TRACE(c.row);
        const float y = top.y + c.row * rowStep + frameHeight * 0.5f;
        MouseTo(top.x + 40.0f, y);
        Frame(draw);
        codes.clear();
        MouseDown(true);
        Frame(draw);
        for (int step = 1; step <= 3; ++step)
        {
            MouseTo(top.x + 40.0f + step * 6.0f, y);
            Frame(draw);
        }
        MouseDown(false);
        Frame(draw);
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes.back(), c.committed);
        EXPECT_NE(std::find(codes.begin(), codes.end(), c.changed), codes.end());
        for (int code : codes) EXPECT_TRUE(code == -1 || code == c.changed || code == c.committed) << code;
        EXPECT_NEAR(v, VerticalFovFromHorizontal(h, 1920.0f / 1080.0f), 1e-3f);
        EXPECT_NEAR(throwRatio, ThrowRatioFromHorizontal(h), 1e-4f);
        Frame(draw);
        EXPECT_EQ(codes.back(), -1);
    }
    EXPECT_NE(h, 90.0f);
}

namespace
{
class ScaledThing : public VXObject
{
public:
    explicit ScaledThing(uint32_t id)
        : VXObject(id, VXType_Device), Scale(this, 1, glm::vec3(2.0f, 4.0f, 8.0f), RecordPropertyChange)
    {
        AddProperty(&Scale);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<glm::vec3> Scale;
};
}

// A three-number property dragged on its first field: uniform mode gives all three the dragged
// value; with Ctrl (proportional editing) the other two keep their ratios to it; plain, only x
// moves. Each drag is one undo entry.
TEST_F(PropertyEditorsTest, ThreeNumberDragsUniformProportionalOrPlain)
{
    enum Form { Plain, Proportional, Uniform };
    int next = 80;
    for (Form form : {Plain, Proportional, Uniform})
    {
        SCOPED_TRACE(form);
        auto* thing = CreateObject<ScaledThing>(next++);
        auto draw = [&] {
            ImGui::SetNextItemWidth(300);
            ProportionalEditActive = form == Proportional;
            DragVec3Property("##scale", thing->Scale, 0.1f, nullptr, nullptr, form == Uniform);
            EndProportionalEdit();
        };
        const size_t before = undo->History().size();
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 0.5f;  // well after any earlier click
        MouseTo(40, 15);
        Frame(draw);
        io.DeltaTime = 1.0f / 60.0f;
        MouseDown(true);
        Frame(draw);
        for (int step = 1; step <= 4; ++step)
        {
            MouseTo(40.0f + step * 10.0f, 15);
            Frame(draw);
        }
        MouseDown(false);
        Frame(draw);
        Frame(draw);
        const glm::vec3 v = thing->Scale.current;
        ASSERT_NE(v.x, 2.0f);
        if (form == Uniform)
        {
            EXPECT_EQ(v.y, v.x);
            EXPECT_EQ(v.z, v.x);
        }
        else if (form == Proportional)
        {
            EXPECT_NEAR(v.y, v.x * 2.0f, 1e-4f);
            EXPECT_NEAR(v.z, v.x * 4.0f, 1e-4f);
        }
        else
        {
            EXPECT_EQ(v.y, 4.0f);
            EXPECT_EQ(v.z, 8.0f);
        }
        EXPECT_EQ(undo->History().size(), before + 1);
    }
}

namespace
{
class SizedThing : public VXObject
{
public:
    explicit SizedThing(uint32_t id)
        : VXObject(id, VXType_Device), Resolution(this, 1, glm::ivec2(1920, 1080), RecordPropertyChange)
    {
        AddProperty(&Resolution);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<glm::ivec2> Resolution;
};
}

// With Ctrl held a resolution keeps its aspect, but never past its bounds: 1 to the largest
// texture the GPU makes, for both numbers. A 1920 x 1080 whose height is dragged up would take
// its width past that (a framebuffer the GPU cannot make): the width stops at the largest
// texture. The same for the float and integer pairs with the bounds their callers give.
TEST_F(PropertyEditorsTest, ProportionalEditingStaysWithinTheBounds)
{
    const int keptMax = MaxTextureSize;
    SetMaxTextureSize(1200);
    auto* thing = CreateObject<SizedThing>(90);
    auto draw = [&] {
        ImGui::SetNextItemWidth(200);
        ProportionalEditActive = true;
        DragResolutionProperty("##size", thing->Resolution);
        EndProportionalEdit();
    };
    // The height field is the right one of the two: drag it to the right.
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.5f;
    MouseTo(150, 15);
    Frame(draw);
    io.DeltaTime = 1.0f / 60.0f;
    MouseDown(true);
    Frame(draw);
    for (int step = 1; step <= 4; ++step)
    {
        MouseTo(150.0f + step * 10.0f, 15);
        Frame(draw);
    }
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    const glm::ivec2 v = thing->Resolution.current;
    EXPECT_GT(v.y, 1080);
    EXPECT_LE(v.y, 1200);
    EXPECT_EQ(v.x, 1200) << "the width followed the height past the largest texture";
    SetMaxTextureSize(keptMax);

    // The rules themselves, for pairs with bounds.
    glm::vec2 committed(4, 2), fv(4, 90);
    ProportionalVec2(glm::vec2(4, 2), committed, fv, glm::vec2(0, 0), glm::vec2(100, 100));
    EXPECT_EQ(fv, glm::vec2(100, 90));
    glm::ivec2 ic(100, 50), iv(100, 2000000000);
    ProportionalIVec2(glm::ivec2(100, 50), ic, iv, glm::ivec2(1, 1), glm::ivec2(INT32_MAX, INT32_MAX));
    EXPECT_EQ(iv, glm::ivec2(INT32_MAX, 2000000000)) << "a width past the integers stops at the largest one";
}

// A colour typed into the editor's number fields takes any finite number; a number no float
// holds ("1e39" reads as an infinity) leaves the colour as it was, with no record, as the
// program's other number fields do: an infinite colour reaches the shaders as no colour at all.
TEST_F(PropertyEditorsTest, AColourFieldKeepsANumberNoFloatHoldsOut)
{
    struct Case
    {
        const char* typed;
        float red;
        size_t records;
    };
    const Case cases[] = {
        {"0.25", 0.25f, 1}, {"1e39", 2.0f, 0}, {"-1e39", 2.0f, 0}, {"3e38", 3e38f, 1},
    };
    int next = 95;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        auto* thing = CreateObject<ScaledThing>(next++);
        bool focus = true;
        auto draw = [&] {
            ImGui::SetNextItemWidth(300);
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            ColorEdit3Property("##colour", thing->Scale, ImGuiColorEditFlags_Float);
        };
        const size_t before = undo->History().size();
        Frame(draw);
        Frame(draw);
        Type(c.typed);
        Frame(draw);
        Key(UiKey_Enter, true);
        Frame(draw);
        Key(UiKey_Enter, false);
        Frame(draw);
        Frame(draw);
        const glm::vec3 v = thing->Scale.current;
        EXPECT_EQ(v.x, c.red);
        EXPECT_EQ(v.y, 4.0f);
        EXPECT_EQ(v.z, 8.0f);
        EXPECT_EQ(undo->History().size(), before + c.records);
    }
}
