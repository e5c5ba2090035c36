// The Properties window in real Dear ImGui frames: the inspector it shows for the last
// selection by precedence, the read-only display of a gizmo drag, and the transform panel of a
// multiple selection where a typed offset moves every selected object in one undo step and an
// absolute rotation leaves locked objects alone.
#include "assets/library/AssetLibraryTestKit.h"
#include "stage/StageTestKit.h"
#include "support/TestMedia.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include "assets/library/AssetManager.h"
#include "stage/ObjectsWindow.h"
#include "stage/canvas/CanvasController.h"
#include "stage/StageHierarchy.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportMeasures.h"
#include "panels/settings/PropertiesWindow.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using stagetest::TestObject;

class PropertiesWindowTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        CreateHeadlessUiContext();
        GetObjectsWindow().ClearSelection();
        GetMeasureList().selected = -1;
        GetObjectsWindow().OffsetPosition = glm::vec3(0.0f);
        GetObjectsWindow().OffsetRotation = glm::vec3(0.0f);
        GetObjectsWindow().OffsetScale = glm::vec3(1.0f);
        GetTransformGizmo().Flags().dragging = false;
    }
    void TearDown() override
    {
        GetTransformGizmo().Flags().dragging = false;
        GetObjectsWindow().ClearSelection();
        GetMeasureList().selected = -1;
        ClearMeasures();
        ImGui::DestroyContext();
        StageTest::TearDown();
    }
    // One frame of the window's body in a 480 x 600 window at the top-left corner; the text it
    // drew.
    std::string Redraw()
    {
        root->UpdateTransforms();
        std::string text;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(480, 600));
        ImGui::Begin("PROPERTIES", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        text = TextDrawnBy([] { DrawPropertiesWindow(); });
        ImGui::End();
        ImGui::Render();
        return text;
    }
    void Mouse(float x, float y, bool down)
    {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        ImGui::GetIO().MouseDown[0] = down;
        Redraw();
    }
    // The distinct fields under the pointer at x, top to bottom.
    std::vector<float> RowsAt(float x)
    {
        std::vector<float> rows;
        ImGuiID last = 0;
        for (float y = 2.0f; y < 400.0f; y += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) rows.push_back(y + 2.0f);
            last = id;
        }
        return rows;
    }
    // Double click for typed input, the text, Enter.
    void TypeInto(float x, float y, const char* text)
    {
        Mouse(x, y, false);
        Mouse(x, y, true);
        Mouse(x, y, false);
        Mouse(x, y, true);
        Mouse(x, y, false);
        ImGuiIO& io = ImGui::GetIO();
        // Whatever the field held is selected; the typed text replaces it.
        io.AddInputCharactersUTF8(text);
        Redraw();
        io.KeysDown[UiKey_Enter] = true;
        Redraw();
        io.KeysDown[UiKey_Enter] = false;
        Redraw();
        Redraw();
    }
    void Select(std::initializer_list<TestObject*> objects)
    {
        for (TestObject* o : objects) GetObjectsWindow().SelectActor(o, false, true);
    }
    // The objects selected and drawn twice; the rows of the fields 30 px in from the left.
    std::vector<float> ShownRowsOf(std::initializer_list<TestObject*> objects)
    {
        Select(objects);
        Redraw();
        Redraw();
        return RowsAt(30.0f);
    }
    // The measure listed and selected, drawn twice; the rows of the fields at x.
    std::vector<float> ShownRowsOf(MeasureObject* measure, float x)
    {
        GetMeasureList().items.push_back(measure);
        GetMeasureList().selected = 0;
        Redraw();
        Redraw();
        return RowsAt(x);
    }
    // A null object "A" at (1, 0, 0) and one of uniform scale, "Uniform", at (-1, 0, 0), both
    // selected: the rows shown and the fields across the third, the offset "Scale" row.
    void AddScalePair(TestObject*& a, TestObject*& u, std::vector<float>& rows, std::vector<float>& fields)
    {
        a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
        u = Add(ViewportActorType_NullObject, {-1, 0, 0}, "Uniform");
        u->Uniform.SetSilently(true);
        rows = ShownRowsOf({a, u});
        ASSERT_GE(rows.size(), 6u);
        fields = FieldsAcross(rows[2]);
        ASSERT_GE(fields.size(), 3u);
    }
    // A press at (x, y), twelve frames moving 8 px right each, the release 96 px right, a redraw.
    void DragAcross(float x, float y)
    {
        Mouse(x, y, false);
        Mouse(x, y, true);
        for (int step = 1; step <= 12; ++step) Mouse(x + 8.0f * static_cast<float>(step), y, true);
        Mouse(x + 96.0f, y, false);
        Redraw();
    }
    // The distinct fields across the row at y, left to right.
    std::vector<float> FieldsAcross(float y)
    {
        std::vector<float> fields;
        ImGuiID last = 0;
        for (float x = 2.0f; x < 470.0f; x += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) fields.push_back(x + 6.0f);
            last = id;
        }
        return fields;
    }
};

// Where an object stands in the world: its world position and its world rotation.
struct WorldPose
{
    glm::vec3 position;
    glm::quat rotation;
};

WorldPose PoseOf(ViewportActor& a)
{
    a.UpdateWorldMatrix();
    glm::mat3 r(a.WorldMatrix);
    for (int c = 0; c < 3; ++c) r[c] = glm::normalize(r[c]);
    return {glm::vec3(a.WorldMatrix[3]), glm::normalize(glm::quat_cast(r))};
}

void ExpectSamePlace(const WorldPose& now, const WorldPose& was, const std::string& what)
{
    EXPECT_LT(glm::distance(now.position, was.position), 1e-4f)
        << what << ": at " << now.position.x << ", " << now.position.y << ", " << now.position.z;
    EXPECT_NEAR(std::abs(glm::dot(now.rotation, was.rotation)), 1.0f, 1e-5f) << what;
}

TEST_F(PropertiesWindowTest, ShowsTheLastSelectionByPrecedence)
{
    TestObject* crate = Add(ViewportActorType_NullObject, {1, 0, 0}, "Crate");
    TestObject* truss = Add(ViewportActorType_NullObject, {-1, 0, 0}, "Truss");
    crate->Locked.SetSilently(true);
    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    GetMeasureList().items.push_back(measure);

    // Nothing selected: the timeline elements' panel, which has nothing to show.
    std::string text = Redraw();
    EXPECT_EQ(text.find("objects selected."), std::string::npos) << text;
    EXPECT_EQ(text.find("Name"), std::string::npos) << text;

    // A measure selected: its properties.
    GetMeasureList().selected = 0;
    text = Redraw();
    EXPECT_NE(text.find("Distance over x"), std::string::npos) << text;

    // One stage object selected (locked, so its inspector is read-only): its inspector wins.
    Select({crate});
    text = Redraw();
    EXPECT_NE(text.find("Name: Crate"), std::string::npos) << text;
    EXPECT_EQ(text.find("Distance over x"), std::string::npos) << text;

    // A second (unlocked) one: the gizmo still counts one, so the window keeps to the single
    // inspectors; two free objects give the transform panel.
    crate->Locked.SetSilently(false);
    Select({truss});
    text = Redraw();
    EXPECT_NE(text.find("2 objects selected."), std::string::npos) << text;
    // The offset rows and the absolute rows.
    EXPECT_NE(text.find("Position"), text.rfind("Position")) << text;
    EXPECT_NE(text.find("Scale"), text.rfind("Scale")) << text;

    // While the gizmo is dragged: only the three read-only rows.
    GetTransformGizmo().Flags().dragging = true;
    text = Redraw();
    EXPECT_EQ(text.find("objects selected."), std::string::npos) << text;
    EXPECT_NE(text.find("Rotation"), std::string::npos) << text;
    EXPECT_EQ(text.find("Position"), text.rfind("Position")) << text;
}

// Renaming a measure in its inspector is one undo step, however many letters are typed, and
// undo gives the old name back.
TEST_F(PropertiesWindowTest, RenamingAMeasureIsOneUndoStep)
{
    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    measure->Name.SetText("Tape");
    // The "General" header, then the name field.
    const std::vector<float> rows = ShownRowsOf(measure, 200.0f);
    ASSERT_GE(rows.size(), 2u);
    const std::size_t steps = undo->History().size();
    // A double click selects the one word; the letters come one frame each.
    Mouse(200.0f, rows[1], false);
    Mouse(200.0f, rows[1], true);
    Mouse(200.0f, rows[1], false);
    Mouse(200.0f, rows[1], true);
    Mouse(200.0f, rows[1], false);
    ImGuiIO& io = ImGui::GetIO();
    for (const char* letter : {"T", "r", "u", "s", "s"})
    {
        io.AddInputCharactersUTF8(letter);
        Redraw();
    }
    io.KeysDown[UiKey_Enter] = true;
    Redraw();
    io.KeysDown[UiKey_Enter] = false;
    Redraw();
    Redraw();
    EXPECT_EQ(std::string(measure->Name.Text()), "Truss");
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(std::string(measure->Name.Text()), "Tape");
}

// A measure's name that fills its 31 bytes with a two-byte letter at the end shows in the
// inspector's 30-letter field cut before that letter, not through it: an edit of the name keeps
// it whole UTF-8.
TEST_F(PropertiesWindowTest, AMeasuresLongNameIsCutBeforeALetterThatDoesNotFit)
{
    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    // "Measure a" and eleven letters of two bytes each: 31 bytes, the last letter in bytes 29 and 30.
    std::string name = "Measure a";
    for (int i = 0; i < 11; ++i) name += "\xC3\xA9";
    ASSERT_EQ(name.size(), 31u);
    measure->Name.SetText(name);
    ASSERT_EQ(std::string(measure->Name.Text()), name);
    const std::vector<float> rows = ShownRowsOf(measure, 200.0f);
    ASSERT_GE(rows.size(), 2u);
    // A double click on the first word selects it; the typed word replaces it.
    TypeInto(30.0f, rows[1], "Tape");
    std::string expected = "Tape a";
    for (int i = 0; i < 10; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(std::string(measure->Name.Text()), expected);
}

// A measure's end typed in its inspector moves as every number field of the inspectors does: an
// expression is worked out, a number no float holds leaves the end where it was, and each typed
// value is one undo step with the distance read anew.
TEST_F(PropertiesWindowTest, AMeasuresTypedEndTakesNumbersAndExpressionsAndNoInfinity)
{
    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    measure->Point2.SetSilently({0.0f, 0.0f, 4.0f});
    measure->point1Placed = measure->point2Placed = true;
    measure->UpdateLabel();
    // The "General" header, the name, then the first field of "Point 1".
    const std::vector<float> rows = ShownRowsOf(measure, 30.0f);
    ASSERT_GE(rows.size(), 3u);
    struct Case
    {
        const char* typed;
        float x;
        bool recorded;
    };
    const Case cases[] = {
        {"3", 3.0f, true},
        {"1e39", 3.0f, false},
        {"-1/0", 3.0f, false},
        {"1+2*2", 5.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Frames enough for the field's next double click not to meet the last one.
        for (int i = 0; i < 30; ++i) Redraw();
        const std::size_t steps = undo->History().size();
        TypeInto(30.0f, rows[2], c.typed);
        EXPECT_EQ(measure->Point1.Value().x, c.x);
        EXPECT_EQ(undo->History().size(), steps + (c.recorded ? 1u : 0u));
        char label[32];
        std::snprintf(label, sizeof label, "%.5f m", std::sqrt(c.x * c.x + 16.0));
        EXPECT_EQ(measure->labelText, label);
    }
}

TEST_F(PropertiesWindowTest, ATypedOffsetMovesEverySelectedObjectInOneUndoStep)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 2, 0}, "B");
    const std::vector<float> rows = ShownRowsOf({a, b});
    ASSERT_GE(rows.size(), 6u);
    const std::size_t steps = undo->History().size();
    TypeInto(30.0f, rows[0], "2");
    EXPECT_FLOAT_EQ(a->Position.current.x, 3.0f);
    EXPECT_FLOAT_EQ(b->Position.current.x, 1.0f);
    EXPECT_FLOAT_EQ(b->Position.current.y, 2.0f);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(GetObjectsWindow().OffsetPosition, glm::vec3(0.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(a->Position.current.x, 1.0f);
    EXPECT_FLOAT_EQ(b->Position.current.x, -1.0f);
}

TEST_F(PropertiesWindowTest, AnAbsoluteRotationTurnsTheFreeObjectsAndNotTheLockedOne)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    TestObject* locked = Add(ViewportActorType_NullObject, {0, 0, 3}, "Locked");
    locked->Locked.SetSilently(true);
    const std::vector<float> rows = ShownRowsOf({a, b, locked});
    ASSERT_GE(rows.size(), 6u);
    // The y field of "Rotation##abs": the second field across its row.
    std::vector<float> fields;
    ImGuiID last = 0;
    for (float x = 2.0f; x < 470.0f; x += 2.0f)
    {
        Mouse(x, rows[4], false);
        Redraw();
        const ImGuiID id = GImGui->HoveredId;
        if (id != 0 && id != last) fields.push_back(x + 6.0f);
        last = id;
    }
    ASSERT_GE(fields.size(), 3u);
    const std::size_t steps = undo->History().size();
    TypeInto(fields[1], rows[4], "90");
    const glm::quat turned = glm::quat(glm::vec3(0.0f, glm::radians(90.0f), 0.0f));
    for (TestObject* o : {a, b})
        EXPECT_NEAR(std::abs(glm::dot(o->Rotation.current, turned)), 1.0f, 1e-4f) << o->Name.Text();
    EXPECT_NEAR(std::abs(locked->Rotation.current.w), 1.0f, 1e-6f);
    EXPECT_EQ(undo->History().size(), steps + 1);
}

// "Position##abs" puts every free selected object at the typed point, in one undo step, and
// leaves a locked one where it stood; the row keeps the point after the release.
TEST_F(PropertiesWindowTest, AnAbsolutePositionPlacesTheFreeObjectsAndKeepsThePoint)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 2, 0}, "B");
    TestObject* locked = Add(ViewportActorType_NullObject, {0, 0, 3}, "Locked");
    locked->Locked.SetSilently(true);
    const std::vector<float> rows = ShownRowsOf({a, b, locked});
    ASSERT_GE(rows.size(), 6u);
    const std::vector<float> fields = FieldsAcross(rows[3]);
    ASSERT_GE(fields.size(), 3u);
    const std::size_t steps = undo->History().size();
    TypeInto(fields[0], rows[3], "5");
    for (TestObject* o : {a, b}) EXPECT_EQ(o->Position.current, glm::vec3(5, 0, 0)) << o->Name.Text();
    EXPECT_EQ(locked->Position.current, glm::vec3(0, 0, 3));
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(GetObjectsWindow().OffsetPosition, glm::vec3(5, 0, 0)) << "the absolute row keeps its point";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->Position.current, glm::vec3(1, 0, 0));
    EXPECT_EQ(b->Position.current, glm::vec3(-1, 2, 0));
}

// A rotation typed into the offset row turns the selection about its centre: each object
// goes round the pivot and turns by the same angle; the release is one undo step and the row
// reads zero again.
TEST_F(PropertiesWindowTest, AnOffsetRotationTurnsTheSelectionAboutItsCentreInOneUndoStep)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    const std::vector<float> rows = ShownRowsOf({a, b});
    ASSERT_GE(rows.size(), 6u);
    const std::vector<float> fields = FieldsAcross(rows[1]);
    ASSERT_GE(fields.size(), 3u);
    const std::size_t steps = undo->History().size();
    TypeInto(fields[1], rows[1], "90");
    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // (1, 0, 0) turned a quarter about y is (0, 0, -1).
    EXPECT_LT(glm::distance(PoseOf(*a).position, glm::vec3(0, 0, -1)), 1e-4f);
    EXPECT_LT(glm::distance(PoseOf(*b).position, glm::vec3(0, 0, 1)), 1e-4f);
    for (TestObject* o : {a, b})
        EXPECT_NEAR(std::abs(glm::dot(o->Rotation.current, turned)), 1.0f, 1e-4f) << o->Name.Text();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(GetObjectsWindow().OffsetRotation, glm::vec3(0.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(b->Position.current, glm::vec3(-1, 0, 0)), 1e-5f);
    for (TestObject* o : {a, b}) EXPECT_NEAR(std::abs(o->Rotation.current.w), 1.0f, 1e-6f) << o->Name.Text();
}

// Factors typed into the offset "Scale" row multiply each object's committed size and spread
// the objects from the centre; an object of uniform scale takes the largest factor on all
// three axes. Each release is one undo step and the row returns to 1, 1, 1, so factor 2 on x,
// then on y, then on z doubles every object.
TEST_F(PropertiesWindowTest, OffsetScaleFactorsMultiplyTheCommittedSizeAndUniformTakesTheLargest)
{
    TestObject* a = nullptr;
    TestObject* u = nullptr;
    std::vector<float> rows, fields;
    ASSERT_NO_FATAL_FAILURE(AddScalePair(a, u, rows, fields));
    const std::size_t steps = undo->History().size();
    const struct
    {
        int axis;
        glm::vec3 sizeA, sizeU;
    } cases[] = {
        {0, {2, 1, 1}, {2, 2, 2}},
        {1, {2, 2, 1}, {4, 4, 4}},
        {2, {2, 2, 2}, {8, 8, 8}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE("factor 2 on axis " + std::to_string(cases[i].axis));
        for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
        TypeInto(fields[static_cast<std::size_t>(cases[i].axis)], rows[2], "2");
        EXPECT_EQ(a->Size.current, cases[i].sizeA);
        EXPECT_EQ(u->Size.current, cases[i].sizeU);
        EXPECT_EQ(GetObjectsWindow().OffsetScale, glm::vec3(1.0f));
        EXPECT_EQ(undo->History().size(), steps + i + 1);
    }
    // The first factor moved A twice as far from the centre on x.
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(2, 0, 0)), 1e-4f);
    for (std::size_t i = 0; i < std::size(cases); ++i) ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(u->Size.current, glm::vec3(1.0f));
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(u->Position.current, glm::vec3(-1, 0, 0)), 1e-5f);
}

// A factor of 0 typed into the offset "Scale" row flattens nothing: the objects keep their size
// and place, and the row is ready for the next factor, which still scales them.
TEST_F(PropertiesWindowTest, AZeroOffsetScaleLeavesTheObjectsAsTheyWere)
{
    TestObject* a = nullptr;
    TestObject* u = nullptr;
    std::vector<float> rows, fields;
    ASSERT_NO_FATAL_FAILURE(AddScalePair(a, u, rows, fields));
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    TypeInto(fields[0], rows[2], "0");
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(u->Size.current, glm::vec3(1.0f));
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_EQ(GetObjectsWindow().OffsetScale, glm::vec3(1.0f));
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    TypeInto(fields[0], rows[2], "2");
    EXPECT_EQ(a->Size.current, glm::vec3(2.0f, 1.0f, 1.0f));
}

// A drag of the offset "Scale" row spreads the objects from the centre the drag started at, as
// the gizmo does: an object of uniform scale takes the largest factor and so moves the mean of
// the selection, which must not carry the centre along from frame to frame.
TEST_F(PropertiesWindowTest, AnOffsetScaleDragSpreadsFromTheCentreItStartedAt)
{
    TestObject* a = nullptr;
    TestObject* u = nullptr;
    std::vector<float> rows, fields;
    ASSERT_NO_FATAL_FAILURE(AddScalePair(a, u, rows, fields));
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    // The y factor dragged up over many frames; x and z stay 1.
    const float x = fields[1], y = rows[2];
    DragAcross(x, y);
    const float f = a->Size.current.y;
    ASSERT_GT(f, 1.3f) << "the drag scaled nothing";
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f, f, 1.0f));
    EXPECT_EQ(u->Size.current, glm::vec3(f));
    // From the centre (0, 0, 0): A keeps its x (factor 1 there), the uniform object goes f times
    // as far out on the other side.
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(1, 0, 0)), 1e-4f)
        << a->Position.current.x << ", " << a->Position.current.y << ", " << a->Position.current.z;
    EXPECT_LT(glm::distance(u->Position.current, glm::vec3(-f, 0, 0)), 1e-4f)
        << u->Position.current.x << ", " << u->Position.current.y << ", " << u->Position.current.z;
}

// A scale drag cut short by the panel going for some frames (the gizmo's live values shown
// instead) keeps no centre for later: the next drag spreads the objects from where their
// centre is then.
TEST_F(PropertiesWindowTest, AScaleDragCutShortLeavesNoCentreForTheNextOne)
{
    TestObject* a = nullptr;
    TestObject* u = nullptr;
    std::vector<float> rows, fields;
    ASSERT_NO_FATAL_FAILURE(AddScalePair(a, u, rows, fields));
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    const float x = fields[1], y = rows[2];
    const std::size_t steps = undo->History().size();
    Mouse(x, y, false);
    Mouse(x, y, true);
    for (int step = 1; step <= 4; ++step) Mouse(x + 8.0f * static_cast<float>(step), y, true);
    ASSERT_GT(a->Size.current.y, 1.0f) << "the drag scaled nothing";
    // The panel shows the gizmo's live values instead for a frame, and the button comes up.
    GetTransformGizmo().Flags().dragging = true;
    Mouse(x + 40.0f, y, true);
    Mouse(x + 40.0f, y, true);
    Mouse(x + 40.0f, y, true);
    GetTransformGizmo().Flags().dragging = false;
    Mouse(x + 40.0f, y, false);
    Redraw();
    // What the cut-short drag did is one undo step, and the row is back at unit factors.
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(GetObjectsWindow().OffsetScale, glm::vec3(1.0f));

    // The objects are put elsewhere, their centre now (10, 0, 0).
    for (auto [o, at] : {std::pair{a, glm::vec3(11, 0, 0)}, std::pair{u, glm::vec3(9, 0, 0)}})
    {
        o->Position.SetSilently(at);
        o->Position.Commit();
        o->Size.SetSilently(glm::vec3(1.0f));
        o->Size.Commit();
    }
    Redraw();
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    DragAcross(x, y);
    const float f = a->Size.current.y;
    ASSERT_GT(f, 1.3f) << "the drag scaled nothing";
    EXPECT_EQ(GetObjectsWindow().OffsetScale, glm::vec3(1.0f));
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f, f, 1.0f));
    EXPECT_EQ(u->Size.current, glm::vec3(f));
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(11, 0, 0)), 1e-4f)
        << a->Position.current.x << ", " << a->Position.current.y << ", " << a->Position.current.z;
    EXPECT_LT(glm::distance(u->Position.current, glm::vec3(10.0f - f, 0, 0)), 1e-4f)
        << u->Position.current.x << ", " << u->Position.current.y << ", " << u->Position.current.z;
}

// A factor typed into one field of a row and Tab to the next: each factor scales the size once,
// and each field left after its edit is one undo step. The same for the offset position, whose
// step on x is not taken again when y is typed.
TEST_F(PropertiesWindowTest, TabbingAcrossARowKeepsTheValuesTheEditStartedFrom)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    const std::vector<float> rows = ShownRowsOf({a, b});
    ASSERT_GE(rows.size(), 6u);
    const struct
    {
        std::size_t row;
        glm::vec3 sizeA, positionA;
    } cases[] = {
        {2, {2, 3, 1}, {2, 0, 0}},  // Scale: the factors spread A from the centre on x
        {0, {2, 3, 1}, {4, 3, 0}},  // Position: x by 2, then y by 3
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases)
    {
        SCOPED_TRACE("row " + std::to_string(c.row));
        const std::vector<float> fields = FieldsAcross(rows[c.row]);
        ASSERT_GE(fields.size(), 3u);
        const std::size_t steps = undo->History().size();
        for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
        // Double click for typed input on x, "2", Tab to y, "3", Enter.
        Mouse(fields[0], rows[c.row], false);
        Mouse(fields[0], rows[c.row], true);
        Mouse(fields[0], rows[c.row], false);
        Mouse(fields[0], rows[c.row], true);
        Mouse(fields[0], rows[c.row], false);
        io.AddInputCharactersUTF8("2");
        Redraw();
        io.KeysDown[9] = true;
        Redraw();
        io.KeysDown[9] = false;
        Redraw();
        io.AddInputCharactersUTF8("3");
        Redraw();
        io.KeysDown[UiKey_Enter] = true;
        Redraw();
        io.KeysDown[UiKey_Enter] = false;
        Redraw();
        Redraw();
        EXPECT_EQ(a->Size.current, c.sizeA);
        EXPECT_EQ(b->Size.current, c.sizeA);
        EXPECT_LT(glm::distance(a->Position.current, c.positionA), 1e-4f)
            << a->Position.current.x << ", " << a->Position.current.y << ", " << a->Position.current.z;
        EXPECT_EQ(undo->History().size(), steps + 2);
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f));
    EXPECT_LT(glm::distance(a->Position.current, glm::vec3(1, 0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(b->Position.current, glm::vec3(-1, 0, 0)), 1e-5f);
}

// "Scale##abs" sets the typed size on every free selected object and leaves a locked one as
// it was, in one undo step.
TEST_F(PropertiesWindowTest, AnAbsoluteScaleSetsTheSizeOfTheFreeObjectsOnly)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    TestObject* locked = Add(ViewportActorType_NullObject, {0, 0, 3}, "Locked");
    b->Size.SetSilently(glm::vec3(4, 5, 6));
    locked->Locked.SetSilently(true);
    const std::vector<float> rows = ShownRowsOf({a, b, locked});
    ASSERT_GE(rows.size(), 6u);
    const std::vector<float> fields = FieldsAcross(rows[5]);
    ASSERT_GE(fields.size(), 3u);
    const std::size_t steps = undo->History().size();
    TypeInto(fields[2], rows[5], "3");
    EXPECT_EQ(a->Size.current, glm::vec3(1, 1, 3));
    EXPECT_EQ(b->Size.current, glm::vec3(1, 1, 3)) << "the absolute row sets, it does not multiply";
    EXPECT_EQ(locked->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(b->Size.current, glm::vec3(4, 5, 6));
}

// After an absolute size, the offset "Scale" row starts again from unit factors: a factor typed
// into x scales x alone and leaves the size the absolute row gave on z as it is.
TEST_F(PropertiesWindowTest, AnOffsetScaleAfterAnAbsoluteScaleMultipliesOnlyTheTypedAxis)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    const std::vector<float> rows = ShownRowsOf({a, b});
    ASSERT_GE(rows.size(), 6u);
    const std::vector<float> absolute = FieldsAcross(rows[5]);
    const std::vector<float> offset = FieldsAcross(rows[2]);
    ASSERT_GE(absolute.size(), 3u);
    ASSERT_GE(offset.size(), 3u);
    TypeInto(absolute[2], rows[5], "3");
    ASSERT_EQ(a->Size.current, glm::vec3(1, 1, 3));
    EXPECT_EQ(GetObjectsWindow().OffsetScale, glm::vec3(1.0f)) << "the factors are back at unit scale";
    for (int k = 0; k < 60; ++k) Mouse(470.0f, 590.0f, false);
    TypeInto(offset[0], rows[2], "2");
    EXPECT_EQ(a->Size.current, glm::vec3(2, 1, 3));
    EXPECT_EQ(b->Size.current, glm::vec3(2, 1, 3));
}

// The offset scale spreads the objects from the selection's centre in the world, also one whose
// (unselected) parent is turned: its offset is taken into the parent's space.
TEST_F(PropertiesWindowTest, AnOffsetScaleSpreadsAChildOfATurnedParentFromTheCentreInTheWorld)
{
    TestObject* parent = Add(ViewportActorType_NullObject, {0, 0, 0}, "Parent");
    TestObject* child = Add(ViewportActorType_NullObject, {1, 0, 0}, "Child");
    TestObject* other = Add(ViewportActorType_NullObject, {0, -1, 0}, "Other");
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    parent->UpdateWorldMatrix();
    AttachActorToParent(child, parent, false);
    // One metre along the parent's x, which the parent turns onto the world's y.
    child->Position.SetSilently(glm::vec3(1, 0, 0));
    for (TestObject* o : {child, other}) o->Uniform.SetSilently(true);
    Select({child, other});
    Redraw();
    Redraw();
    ASSERT_LT(glm::distance(PoseOf(*child).position, glm::vec3(0, 1, 0)), 1e-4f);
    const std::vector<float> rows = RowsAt(30.0f);
    ASSERT_GE(rows.size(), 6u);
    TypeInto(30.0f, rows[2], "2");
    EXPECT_LT(glm::distance(PoseOf(*child).position, glm::vec3(0, 2, 0)), 1e-4f)
        << "at " << PoseOf(*child).position.x << ", " << PoseOf(*child).position.y;
    EXPECT_LT(glm::distance(PoseOf(*other).position, glm::vec3(0, -2, 0)), 1e-4f);
    EXPECT_EQ(child->Size.current, glm::vec3(2.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::distance(PoseOf(*child).position, glm::vec3(0, 1, 0)), 1e-4f);
}

// While the gizmo drags, the row of its mode shows the drag's values and the other two zeros.
TEST_F(PropertiesWindowTest, TheLiveDragShowsTheGizmoValuesInTheRowOfItsMode)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 0, 0}, "B");
    Select({a, b});
    TransformGizmo& gizmo = GetTransformGizmo();
    gizmo.Flags().dragging = true;
    gizmo.dragValue = glm::vec3(0.25f, 45.0f, 7.5f);
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        gizmo.dragMode = mode;
        const std::string text = Redraw();
        const std::size_t position = text.find("Position"), rotation = text.find("Rotation"), scale = text.find("Scale");
        ASSERT_NE(position, std::string::npos) << text;
        ASSERT_NE(rotation, std::string::npos) << text;
        ASSERT_NE(scale, std::string::npos) << text;
        const std::size_t shown = text.find("45.000");
        ASSERT_NE(shown, std::string::npos) << text;
        EXPECT_EQ(text.find("45.000", shown + 1), std::string::npos) << text;
        // Each row's values are drawn before its label.
        const std::size_t rowStart[] = {0, position, rotation};
        EXPECT_GT(shown, rowStart[mode]) << text;
        EXPECT_LT(shown, mode == 0 ? position : mode == 1 ? rotation : scale) << text;
    }
    gizmo.dragMode = GizmoMode_Translate;
    gizmo.dragValue = glm::vec3(0.0f);
}

// A canvas selected in the canvas maps, with no stage object selected, shows its inspector
// ahead of a selected measure.
TEST_F(PropertiesWindowTest, ACanvasSelectedInTheCanvasMapsShowsItsInspector)
{
    CreateCanvasController();
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Screen");
    // Locked, so that the inspector writes the name as text.
    canvas->Locked.SetSilently(true);
    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    GetMeasureList().items.push_back(measure);
    GetMeasureList().selected = 0;
    GetCanvasController()->selectedCanvases = {canvas};
    std::string text = Redraw();
    EXPECT_NE(text.find("Name: Screen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Distance over x"), std::string::npos) << text;
    // Two canvases selected: no single inspector, the measure shows.
    TestObject* other = Add(ViewportActorType_Canvas, {2, 0, 0}, "Wall");
    other->Locked.SetSilently(true);
    GetCanvasController()->selectedCanvases = {canvas, other};
    text = Redraw();
    EXPECT_EQ(text.find("Name: "), std::string::npos) << text;
    EXPECT_NE(text.find("Distance over x"), std::string::npos) << text;
    GetCanvasController()->selectedCanvases.clear();
    DestroyCanvasController();
}
}  // namespace

// A Locked child of a selected parent stays where it stands in the world whatever the panel
// does to its parent, by offset or by absolute values, selected itself or not; each edit is
// one undo step, and undoing them brings the parent and the child back to their own values.
TEST_F(PropertiesWindowTest, ALockedChildKeepsItsPlaceUnderEveryEditOfItsParentAndUndoReturnsAll)
{
    for (const bool childSelected : {false, true})
    {
        SCOPED_TRACE(childSelected ? "the child selected too" : "the child not selected");
        GetObjectsWindow().ClearSelection();
        ClearStage();
        undo->ClearHistory();
        GetObjectsWindow().OffsetPosition = glm::vec3(0.0f);
        GetObjectsWindow().OffsetRotation = glm::vec3(0.0f);
        GetObjectsWindow().OffsetScale = glm::vec3(1.0f);
        TestObject* parent = Add(ViewportActorType_NullObject, {1, 0, 0}, "Parent");
        TestObject* other = Add(ViewportActorType_NullObject, {-1, 0, 0}, "Other");
        TestObject* child = Add(ViewportActorType_NullObject, {1, 1, 0}, "Child");
        parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
        AttachActorToParent(child, parent, false);
        child->Locked.SetSilently(true);
        if (childSelected)
            Select({parent, other, child});
        else
            Select({parent, other});
        Redraw();
        Redraw();
        ASSERT_NE(Redraw().find("2 objects selected."), std::string::npos);
        const WorldPose childAt = PoseOf(*child);
        const glm::vec3 childPosition = child->Position.current;
        const glm::quat childRotation = child->Rotation.current;
        const glm::vec3 parentPosition = parent->Position.current;
        const glm::quat parentRotation = parent->Rotation.current;

        const std::vector<float> rows = RowsAt(30.0f);
        ASSERT_GE(rows.size(), 6u);
        const std::vector<float> rotationFields = FieldsAcross(rows[4]);
        ASSERT_GE(rotationFields.size(), 3u);
        // An offset moves the child back by the parent's step; its undo takes both back.
        TypeInto(30.0f, rows[0], "2");
        ExpectSamePlace(PoseOf(*child), childAt, "Offset Position x 2");
        EXPECT_LT(glm::distance(PoseOf(*parent).position, glm::vec3(3, 0, 0)), 1e-4f);
        ASSERT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        ExpectSamePlace(PoseOf(*child), childAt, "Offset Position x 2 undone");
        EXPECT_LT(glm::distance(child->Position.current, childPosition), 1e-5f) << "the child's own offset is back";
        EXPECT_LT(glm::distance(parent->Position.current, parentPosition), 1e-5f);
        undo->ClearHistory();
        // The pointer rests away long enough that the next press on the field starts afresh
        // rather than counting as a further click of the last one.
        for (int i = 0; i < 60; ++i) Mouse(470.0f, 590.0f, false);

        const struct
        {
            const char* what;
            float x, y;
            const char* text;
        } edits[] = {
            {"Offset Position x 2", 30.0f, rows[0], "2"},
            {"Position##abs x 5", 30.0f, rows[3], "5"},
            {"Rotation##abs y 90", rotationFields[1], rows[4], "90"},
            {"Scale##abs x 2", 30.0f, rows[5], "2"},
        };
        for (const auto& e : edits)
        {
            TypeInto(e.x, e.y, e.text);
            ExpectSamePlace(PoseOf(*child), childAt, e.what);
        }
        EXPECT_EQ(undo->History().size(), 4u);
        // The parent took every edit.
        EXPECT_LT(glm::distance(PoseOf(*parent).position, glm::vec3(5, 0, 0)), 1e-4f);
        EXPECT_NEAR(std::abs(glm::dot(PoseOf(*parent).rotation, glm::quat(glm::vec3(0, glm::radians(90.0f), 0)))), 1.0f,
                    1e-5f);
        EXPECT_EQ(parent->Size.current, glm::vec3(2, 1, 1));
        EXPECT_EQ(child->Size.current, glm::vec3(1)) << "a Locked object keeps its size";

        for (auto e = std::rbegin(edits); e != std::rend(edits); ++e)
        {
            ASSERT_TRUE(undo->Undo()) << e->what;
            ExpectSamePlace(PoseOf(*child), childAt, std::string(e->what) + " undone");
        }
        EXPECT_LT(glm::distance(parent->Position.current, parentPosition), 1e-5f);
        EXPECT_NEAR(std::abs(glm::dot(parent->Rotation.current, parentRotation)), 1.0f, 1e-6f);
        EXPECT_EQ(parent->Size.current, glm::vec3(1));
        EXPECT_LT(glm::distance(child->Position.current, childPosition), 1e-5f) << "the child's own offset is back";
        EXPECT_NEAR(std::abs(glm::dot(child->Rotation.current, childRotation)), 1.0f, 1e-6f);
    }
}

namespace
{
// The asset branch needs the assets subsystem plugged in; its stage holds no object.
class PropertiesWindowAssetsTest : public AssetLibraryTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AssetLibraryTest::SetUp());
        CreateHeadlessUiContext();
        GetObjectsWindow().ClearSelection();
        GetMeasureList().selected = -1;
        vxtest::MakeTestStill(folder / "logo.png");
        std::filesystem::copy_file(folder / "logo.png", folder / "backdrop.png");
        for (const char* name : {"logo.png", "backdrop.png"})
        {
            VAsset* asset = am->ImportFile(folder / name, nullptr);
            ASSERT_NE(asset, nullptr) << name;
            assets.push_back(asset);
        }
    }
    void TearDown() override
    {
        am->selectedAssets.clear();
        am->selectedCollections.clear();
        GetMeasureList().selected = -1;
        ClearMeasures();
        ImGui::DestroyContext();
        AssetLibraryTest::TearDown();
    }
    std::string Redraw()
    {
        std::string text;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(480, 600));
        ImGui::Begin("PROPERTIES", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        text = TextDrawnBy([] { DrawPropertiesWindow(); });
        ImGui::End();
        ImGui::Render();
        return text;
    }
    std::vector<VAsset*> assets;
};

// Assets selected in the project, with no stage object, canvas or measure selected, show the
// asset details; a selected measure comes first; nothing selected shows no asset.
TEST_F(PropertiesWindowAssetsTest, SelectedAssetsShowTheirDetailsAfterAMeasure)
{
    EXPECT_EQ(Redraw().find("assets selected"), std::string::npos);
    am->selectedAssets = {assets[0], assets[1]};
    std::string text = Redraw();
    EXPECT_NE(text.find("2 assets selected"), std::string::npos) << text;

    MeasureObject* measure = CreateMeasureObject(0);
    ASSERT_NE(measure, nullptr);
    GetMeasureList().items.push_back(measure);
    GetMeasureList().selected = 0;
    text = Redraw();
    EXPECT_EQ(text.find("assets selected"), std::string::npos) << text;
    EXPECT_NE(text.find("Distance over x"), std::string::npos) << text;
}
}  // namespace

// A size of zero typed into the absolute row leaves a parent nothing to place a locked child
// under: the child must keep a place that is a number, where it stood.
TEST_F(PropertiesWindowTest, AZeroAbsoluteSizeKeepsALockedChildWhereItStood)
{
    TestObject* parent = Add(ViewportActorType_NullObject, {1, 0, 0}, "Parent");
    TestObject* other = Add(ViewportActorType_NullObject, {-1, 0, 0}, "Other");
    TestObject* child = Add(ViewportActorType_NullObject, {1, 1, 0}, "Child");
    AttachActorToParent(child, parent, false);
    child->Locked.SetSilently(true);
    Select({parent, other});
    Redraw();
    Redraw();
    const WorldPose childAt = PoseOf(*child);
    const std::vector<float> rows = RowsAt(30.0f);
    ASSERT_GE(rows.size(), 6u);
    const std::vector<float> fields = FieldsAcross(rows[5]);
    ASSERT_GE(fields.size(), 3u);
    TypeInto(fields[0], rows[5], "0");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(std::isfinite(child->Position.current[i])) << i;
        EXPECT_TRUE(std::isfinite(child->WorldMatrix[3][i])) << i;
    }
    const WorldPose after = PoseOf(*child);
    EXPECT_LT(glm::length(after.position - childAt.position), 1e-4f);
}
