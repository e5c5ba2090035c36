// The Properties window in real Dear ImGui frames: the inspector it shows for the last
// selection by precedence, the read-only display of a gizmo drag, and the transform panel of a
// multiple selection where a typed offset moves every selected object in one undo step and an
// absolute rotation leaves locked objects alone.
#include "stage/StageTestKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include "stage/ObjectsWindow.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportMeasures.h"
#include "panels/settings/PropertiesWindow.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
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
};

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

TEST_F(PropertiesWindowTest, ATypedOffsetMovesEverySelectedObjectInOneUndoStep)
{
    TestObject* a = Add(ViewportActorType_NullObject, {1, 0, 0}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {-1, 2, 0}, "B");
    Select({a, b});
    Redraw();
    Redraw();
    const std::vector<float> rows = RowsAt(30.0f);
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
    Select({a, b, locked});
    Redraw();
    Redraw();
    const std::vector<float> rows = RowsAt(30.0f);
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
}  // namespace
