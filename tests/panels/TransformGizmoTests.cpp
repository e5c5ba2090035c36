// The transform gizmo driven through real Dear ImGui frames of the "Viewport" window: a press
// on a handle and a held drag move, turn or copy the selection, and the release is one undo
// step. The stage is the tests' own small one, with its viewport made by the stage's start-up.
#include "stage/StageTestKit.h"
#include "ui/HeadlessImGui.h"
#include "core/object/MasterObjectList.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/NodeTexture.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StagePicking.h"
#include "stage/StageViewport.h"
#include "stage/TransformGizmo.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VThrower.h"
#include "ui/KeyboardState.h"
#include "panels/ViewportMouse.h"
#include "panels/ViewportWindow.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <epoxy/gl.h>
#include <vector>

namespace
{
using stagetest::TestObject;

class TransformGizmoTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        viewport = GetStageViewport();
        ASSERT_NE(viewport, nullptr);
        GetGizmoSettings() = GizmoSettings{};
        IsShiftDown = false;
        viewport->LookAt({4.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
        Frame();
        Frame();
        ASSERT_GT(viewport->width, 600);
    }
    void TearDown() override
    {
        IsShiftDown = false;
        GetGizmoSettings() = GizmoSettings{};
        GetObjectsWindow().ClearSelection();
        StageTest::TearDown();
        // The shared programs belong to this test's context.
        for (GlProgramRef& program : BuiltinShaderPrograms()) program.reset();
    }

    // One application frame: the stage's transforms and the gizmo's step as the update runs
    // them, then a 640 x 400 "Viewport" window at the top-left corner.
    void Frame()
    {
        root->UpdateTransforms();
        GetTransformGizmo().Update();
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    }
    // Dear ImGui takes the mouse in whole pixels.
    void MouseAt(glm::vec2 pixel, bool down)
    {
        pixel = glm::floor(pixel);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(static_cast<float>(viewport->screenOrigin.x) + pixel.x,
                             static_cast<float>(viewport->screenOrigin.y) + pixel.y);
        io.MouseDown[0] = down;
        Frame();
    }
    // Hover, press, then the held mouse moved to `to` in steps.
    void DragFrom(glm::vec2 from, glm::vec2 to, int steps = 4)
    {
        MouseAt(from, false);
        MouseAt(from, true);
        for (int i = 1; i <= steps; ++i) MouseAt(from + (to - from) * (static_cast<float>(i) / steps), true);
    }
    void Release(glm::vec2 at) { MouseAt(at, false); }

    // A point of the gizmo (its own space, before the size factor) in viewport pixels.
    glm::vec2 GizmoPixel(const glm::mat4& matrix, glm::vec3 local)
    {
        glm::vec2 out(0.0f);
        EXPECT_TRUE(viewport->camera.WorldToPixels(glm::vec3(matrix * glm::vec4(local, 1.0f)),
                                                   glm::vec2(viewport->width, viewport->height), out));
        return glm::floor(out);
    }
    // A press on the X ring, half way round from its Y to its Z end, that starts the gizmo's
    // drag; `press` is where it pressed.
    void PressOnTheXRing(glm::vec2& press)
    {
        TransformGizmo& gizmo = GetTransformGizmo();
        press = GizmoPixel(gizmo.handleMatrices[0], {0.0f, 0.925f * 0.7071f, 0.925f * 0.7071f});
        MouseAt(press, false);
        MouseAt(press, true);
        ASSERT_TRUE(gizmo.IsDragging());
        ASSERT_EQ(gizmo.hoveredHandle, GizmoHandle_X);
    }
    TestObject* Selected(glm::vec3 position)
    {
        TestObject* o = Add(ViewportActorType_Primitive, position, "Box");
        o->Position.Accept();
        GetObjectsWindow().SelectActor(o, false, false);
        Frame();
        return o;
    }
    // The x where the mouse ray at a pixel passes closest to the x axis through `through`.
    float ClosestOnXAxis(glm::vec2 pixel, glm::vec3 through)
    {
        const StageRay ray =
            CameraRayAt(PickView{&viewport->camera, glm::vec2(viewport->width, viewport->height)}, pixel);
        // Two lines P0 + s u and Q0 + t v: the textbook closest-point parameter s.
        const glm::vec3 u(1.0f, 0.0f, 0.0f), v = ray.direction, w0 = through - ray.origin;
        const float a = glm::dot(u, u), b = glm::dot(u, v), c = glm::dot(v, v), d = glm::dot(u, w0),
                    e = glm::dot(v, w0);
        return through.x + (b * e - c * d) / (a * c - b * b);
    }

    // The viewport picture's colour at a pixel (y down from the top).
    glm::vec3 PictureAt(glm::vec2 pixel)
    {
        const unsigned texture = viewport->GetImageTexture();
        std::vector<uint8_t> rgba(static_cast<size_t>(viewport->width) * static_cast<size_t>(viewport->height) * 4u);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        const int x = static_cast<int>(pixel.x), y = viewport->height - 1 - static_cast<int>(pixel.y);
        const uint8_t* p =
            &rgba[(static_cast<size_t>(y) * static_cast<size_t>(viewport->width) + static_cast<size_t>(x)) * 4u];
        return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    }

    vxapp::EglHeadlessContext context;
    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport* viewport = nullptr;
};
}  // namespace

TEST_F(TransformGizmoTest, ArrowDragMovesAlongXByTheRayAxisDistanceAndOneUndoPutsItBack)
{
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    TransformGizmo& gizmo = GetTransformGizmo();
    ASSERT_EQ(viewport->gizmo.targetCount, 1);
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 to = from + glm::vec2(90.0f, 25.0f);
    DragFrom(from, to);
    EXPECT_TRUE(viewport->gizmo.pressTaken);
    EXPECT_EQ(gizmo.hoveredHandle, GizmoHandle_X);
    EXPECT_TRUE(gizmo.IsDragging());
    EXPECT_NE(viewport->dragMode, ViewportDrag_Rectangle);
    const float expected = ClosestOnXAxis(to, start) - ClosestOnXAxis(from, start);
    EXPECT_GT(std::fabs(expected), 0.2f);
    EXPECT_NEAR(box->Position.current.x - start.x, expected, 1e-3f);
    EXPECT_NEAR(box->Position.current.y, start.y, 1e-5f);
    EXPECT_NEAR(box->Position.current.z, start.z, 1e-5f);
    char text[64];
    gizmo.FormatStatusText(text, sizeof(text));
    char want[64];
    std::snprintf(want, sizeof(want), "Translate: %+.3f,+0.000,+0.000", gizmo.dragValue.x);
    EXPECT_STREQ(text, want);
    // A mode key (R) pressed while the button is held sets the next drag's mode; this drag stays
    // a move, and its status says so.
    GetGizmoSettings().mode = GizmoMode_Rotate;
    gizmo.FormatStatusText(text, sizeof(text));
    EXPECT_STREQ(text, want);
    GetGizmoSettings().mode = GizmoMode_Translate;
    Release(to);
    EXPECT_FALSE(gizmo.IsDragging());

    // The whole drag is one undo step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::distance(box->Position.current, start), 0.0f, 1e-6f);
    EXPECT_FALSE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(box->Position.current.x - start.x, expected, 1e-3f);
}

// The X arrow moves the selection along the world's X in the global system; in the local system
// along the object's own X, unless several objects are selected, whose pivot keeps the world's
// axes. A turned object (a quarter turn about Y: its X is the world's -Z) shows which.
TEST_F(TransformGizmoTest, TheArrowFollowsTheObjectsOwnAxisOnlyInTheLocalSystemWithOneObject)
{
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    struct Case
    {
        const char* what;
        bool global;
        int objects;
        glm::vec3 along;
    };
    const Case cases[] = {
        {"one object, global", true, 1, {1, 0, 0}},
        {"one object, local", false, 1, {0, 0, -1}},
        {"two objects, local", false, 2, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetObjectsWindow().ClearSelection();
        ClearStage();
        undo->ClearHistory();
        GetGizmoSettings().globalSystem = c.global;
        std::vector<TestObject*> boxes;
        for (int i = 0; i < c.objects; ++i)
        {
            TestObject* box = Add(ViewportActorType_Primitive, {0.5f, 1.0f, -0.5f - 0.2f * float(i)}, "Box");
            box->Rotation.SetSilently(quarter);
            box->Position.Accept();
            GetObjectsWindow().SelectActor(box, false, false);
            boxes.push_back(box);
        }
        Frame();
        TransformGizmo& gizmo = GetTransformGizmo();
        ASSERT_EQ(viewport->gizmo.targetCount, c.objects);
        const glm::vec3 arrow = glm::normalize(glm::mat3(gizmo.gizmoMatrix) * glm::vec3(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(glm::distance(arrow, c.along), 0.0f, 1e-4f) << "the arrow's direction";
        const std::vector<glm::vec3> starts = [&] {
            std::vector<glm::vec3> s;
            for (TestObject* b : boxes) s.push_back(b->Position.current);
            return s;
        }();
        const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
        DragFrom(from, from + glm::vec2(-60.0f, 40.0f));
        ASSERT_EQ(gizmo.hoveredHandle, GizmoHandle_X);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const glm::vec3 moved = boxes[i]->Position.current - starts[i];
            ASSERT_GT(glm::length(moved), 0.05f) << "the drag moved the box";
            EXPECT_NEAR(glm::distance(glm::normalize(moved), c.along * glm::sign(glm::dot(moved, c.along))), 0.0f, 1e-3f)
                << moved.x << ", " << moved.y << ", " << moved.z;
        }
        Release(from + glm::vec2(-60.0f, 40.0f));
        ASSERT_TRUE(undo->Undo());
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_NEAR(glm::distance(boxes[i]->Position.current, starts[i]), 0.0f, 1e-6f);
    }
}

// A press on a handle released where it was, in every mode, moves nothing and leaves no undo
// step behind; the handle's press is the gizmo's, so it does not reach the selection either.
TEST_F(TransformGizmoTest, APressOnAHandleReleasedInPlaceRecordsNothing)
{
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    TransformGizmo& gizmo = GetTransformGizmo();
    const int modeBefore = GetGizmoSettings().mode;
    struct Case
    {
        int mode;
        glm::vec3 handlePoint;  // a point of one of the mode's handles, gizmo space
    };
    for (const Case& c : {Case{GizmoMode_Translate, {0.6f, 0.0f, 0.0f}}, Case{GizmoMode_Scale, {0.6f, 0.0f, 0.0f}},
                          Case{GizmoMode_Scale, {0.0f, 0.0f, 0.0f}}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        GetGizmoSettings().mode = c.mode;
        Frame();
        const glm::vec2 at = GizmoPixel(gizmo.gizmoMatrix, c.handlePoint);
        MouseAt(at, false);
        MouseAt(at, true);
        EXPECT_TRUE(viewport->gizmo.pressTaken);
        Release(at);
        EXPECT_FALSE(gizmo.IsDragging());
        EXPECT_EQ(box->Position.current, start);
        EXPECT_EQ(box->Size.current, glm::vec3(1.0f));
        EXPECT_FALSE(undo->Undo()) << "nothing was recorded";
        EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{box});
    }
    GetGizmoSettings().mode = modeBefore;
}

TEST_F(TransformGizmoTest, TheHandlesAreDrawnInTheirColoursAndTheHoveredOneInYellow)
{
    Selected({0.0f, 0.5f, 0.0f});
    TransformGizmo& gizmo = GetTransformGizmo();
    MouseAt({5.0f, 5.0f}, false);
    const glm::vec2 x = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 y = GizmoPixel(gizmo.gizmoMatrix, {0.0f, 0.6f, 0.0f});
    const glm::vec2 z = GizmoPixel(gizmo.gizmoMatrix, {0.0f, 0.0f, 0.6f});
    EXPECT_NEAR(glm::distance(PictureAt(x), glm::vec3(1, 0, 0)), 0.0f, 0.02f);
    EXPECT_NEAR(glm::distance(PictureAt(y), glm::vec3(0, 1, 0)), 0.0f, 0.02f);
    EXPECT_NEAR(glm::distance(PictureAt(z), glm::vec3(0, 0, 1)), 0.0f, 0.02f);
    MouseAt(x, false);
    MouseAt(x, false);  // the next frame's update sees the mouse there
    EXPECT_EQ(gizmo.hoveredHandle, GizmoHandle_X);
    EXPECT_NEAR(glm::distance(PictureAt(x), glm::vec3(1, 1, 0)), 0.0f, 0.02f);
    if (const char* folder = std::getenv("VX_TEST_PICTURES"))
        WriteTextureAsPng(std::filesystem::path(folder) / "gizmo.png",
                          GlTextureView{viewport->GetImageTexture(), viewport->width, viewport->height});
    // Nothing selected: no gizmo.
    GetObjectsWindow().ClearSelection();
    MouseAt({5.0f, 5.0f}, false);
    EXPECT_EQ(viewport->gizmo.targetCount, 0);
    EXPECT_GT(glm::distance(PictureAt(x), glm::vec3(1, 0, 0)), 0.3f);
}

TEST_F(TransformGizmoTest, APlaneSquareMovesInItsPlaneToWhereTheRayMeetsIt)
{
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    TransformGizmo& gizmo = GetTransformGizmo();
    // The middle of the square normal to z (the x-y plane through the pivot).
    const glm::vec2 from = GizmoPixel(gizmo.handleMatrices[2], {0.5f, 0.5f, 0.0f});
    const glm::vec2 to = from + glm::vec2(-60.0f, 30.0f);
    DragFrom(from, to);
    ASSERT_EQ(gizmo.hoveredHandle, GizmoHandle_PlaneZ);
    bool axes[3] = {false, false, true};
    gizmo.GetHandleAxes(axes);
    EXPECT_TRUE(axes[0] && axes[1] && !axes[2]);
    // The guide lines of the two axes run from border to border of the picture.
    for (int k = 0; k < 2; ++k)
        for (const glm::vec2& end : gizmo.axisGuides[k])
        {
            EXPECT_GE(end.x, -0.5f);
            EXPECT_GE(end.y, -0.5f);
            EXPECT_LE(end.x, viewport->width + 0.5f);
            EXPECT_LE(end.y, viewport->height + 0.5f);
            const float w = static_cast<float>(viewport->width), h = static_cast<float>(viewport->height);
            const bool onBorder = std::fabs(end.x) < 0.5f || std::fabs(end.y) < 0.5f || std::fabs(end.x - w) < 0.5f ||
                                  std::fabs(end.y - h) < 0.5f;
            EXPECT_TRUE(onBorder) << end.x << ", " << end.y;
        }
    const PickView view{&viewport->camera, glm::vec2(viewport->width, viewport->height)};
    auto onPlane = [&](glm::vec2 pixel) {
        const StageRay ray = CameraRayAt(view, pixel);
        return ray.At((start.z - ray.origin.z) / ray.direction.z);
    };
    const glm::vec3 expected = start + onPlane(to) - onPlane(from);
    EXPECT_NEAR(glm::distance(box->Position.current, expected), 0.0f, 1e-3f);
    EXPECT_NEAR(box->Position.current.z, start.z, 1e-5f);
    Release(to);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::distance(box->Position.current, start), 0.0f, 1e-6f);
}

TEST_F(TransformGizmoTest, APressBesideTheHandlesIsLeftToNavigationAndSelection)
{
    Selected({0.0f, 0.0f, 0.0f});
    // Top right, away from the handles and from the toolbar column at the left edge.
    DragFrom({520.0f, 20.0f}, {560.0f, 60.0f});
    EXPECT_FALSE(viewport->gizmo.pressTaken);
    EXPECT_FALSE(GetTransformGizmo().IsDragging());
    EXPECT_EQ(viewport->dragMode, ViewportDrag_Rectangle);
    Release({560.0f, 60.0f});
    EXPECT_FALSE(undo->Undo());
}

// Only the left button drags a handle: a right press on one looks around as anywhere else
// (and the wheel then sets the fly speed), a middle press pans; the gizmo stays drawn and
// nothing moves.
TEST_F(TransformGizmoTest, OnlyTheLeftButtonDragsAHandle)
{
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    TransformGizmo& gizmo = GetTransformGizmo();
    struct Case
    {
        int button;  // Dear ImGui's order: left, right, middle
        bool drags;
        bool looks;
    };
    // The right button last: its release opens the viewport's context menu.
    for (const Case& c : {Case{0, true, false}, Case{2, false, false}, Case{1, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        const glm::vec2 at = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
        ImGuiIO& io = ImGui::GetIO();
        MouseAt(at, false);
        io.MouseDown[c.button] = true;
        Frame();
        EXPECT_EQ(gizmo.IsDragging(), c.drags);
        EXPECT_EQ(viewport->gizmo.dragActive, c.drags);
        EXPECT_EQ(viewport->lookMode, c.looks);
        io.MouseDown[c.button] = false;
        Frame();
        EXPECT_FALSE(gizmo.IsDragging());
        EXPECT_FALSE(viewport->lookMode);
        EXPECT_EQ(box->Position.current, start);
    }
}


// With a selection the orbit camera turns round the selection's pivot, not round the point the
// camera itself looks at: a right drag keeps the eye's distance to the selected box, while the
// distance to the camera's own pivot (the origin) changes. Without a selection the camera's own
// pivot is the centre.
TEST_F(TransformGizmoTest, ARightDragOrbitsTheCameraRoundTheSelectionsPivot)
{
    const glm::vec3 boxAt(2.0f, 0.5f, -1.0f);
    struct Case
    {
        bool select;
        glm::vec3 centre;  // what the eye keeps its distance to
        glm::vec3 other;   // what it does not
    };
    for (const Case& c : {Case{true, boxAt, glm::vec3(0.0f)}, Case{false, glm::vec3(0.0f), boxAt}})
    {
        SCOPED_TRACE(c.select ? "with a selection" : "without");
        GetObjectsWindow().ClearSelection();
        TestObject* box = Selected(boxAt);
        if (!c.select) GetObjectsWindow().ClearSelection();
        viewport->LookAt({4.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
        Frame();
        ASSERT_EQ(viewport->gizmo.targetCount, c.select ? 1 : 0);
        const float keep = glm::distance(viewport->camera.eye, c.centre);
        const float change = glm::distance(viewport->camera.eye, c.other);
        // Beside the gizmo's handles, in empty space.
        const glm::vec2 from(60.0f, 60.0f);
        ImGuiIO& io = ImGui::GetIO();
        MouseAt(from, false);
        io.MouseDown[1] = true;
        for (int i = 1; i <= 4; ++i) MouseAt(from + glm::vec2(20.0f * static_cast<float>(i), 0.0f), false);
        ASSERT_TRUE(viewport->lookMode);
        EXPECT_NEAR(glm::distance(viewport->camera.eye, c.centre), keep, 1e-3f);
        EXPECT_GT(std::fabs(glm::distance(viewport->camera.eye, c.other) - change), 0.05f);
        // The up vector stays up: the turn is about the world's up and the camera's right.
        EXPECT_GT(viewport->camera.Up().y, 0.0f);
        io.MouseDown[1] = false;
        MouseAt(from, false);
        EXPECT_EQ(box->Position.current, boxAt);
    }
}

// The edit keys wait for the drag's release: Ctrl+V pressed while a handle is dragged pastes
// nothing (a paste takes the selection, and the dragged objects' move would never be recorded),
// so the drag goes on with what it holds and its release is the one undo step it always is.
TEST_F(TransformGizmoTest, CtrlVWhileAHandleIsDraggedPastesNothingAndTheMoveIsOneStep)
{
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    GetObjectsWindow().CopySelectionToClipboard(true);
    ASSERT_FALSE(GetClipboardText().empty());
    undo->ClearHistory();
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 mid = from + glm::vec2(45.0f, 10.0f), to = from + glm::vec2(90.0f, 20.0f);
    DragFrom(from, mid);
    ASSERT_TRUE(gizmo.IsDragging());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown['v'] = true;
    MouseAt(mid, true);
    io.KeysDown['v'] = false;
    MouseAt(mid, true);
    io.KeyCtrl = false;
    for (int i = 1; i <= 4; ++i) MouseAt(mid + (to - mid) * (static_cast<float>(i) / 4.0f), true);
    Release(to);
    EXPECT_EQ(root->ActorCollection.items, std::vector<ViewportActor*>{box}) << "a paste during the drag";
    const float expected = ClosestOnXAxis(to, start) - ClosestOnXAxis(from, start);
    EXPECT_NEAR(box->Position.current.x - start.x, expected, 1e-3f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::distance(box->Position.current, start), 0.0f, 1e-6f);

    // Once let go, Ctrl+V over the picture pastes as ever.
    io.KeyCtrl = true;
    io.KeysDown['v'] = true;
    MouseAt(to, false);
    io.KeysDown['v'] = false;
    io.KeyCtrl = false;
    MouseAt(to, false);
    EXPECT_EQ(root->ActorCollection.items.size(), 2u);
}

// While a handle is dragged the wheel leaves the camera where it is (the handles would jump
// under the mouse); once the drag is let go the same step dollies again.
TEST_F(TransformGizmoTest, TheWheelDoesNotZoomWhileAHandleIsDragged)
{
    Selected({0.5f, 1.0f, -0.5f});
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 at = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    MouseAt(at, false);
    MouseAt(at, true);
    ASSERT_TRUE(gizmo.IsDragging());
    const glm::vec3 eye = viewport->camera.eye;
    const float distance = viewport->camera.pivotDistance;
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = 1.0f;
    MouseAt(at, true);
    io.MouseWheel = 0.0f;
    EXPECT_EQ(viewport->camera.eye, eye);
    EXPECT_FLOAT_EQ(viewport->camera.pivotDistance, distance);
    Release(at);
    ASSERT_FALSE(gizmo.IsDragging());
    io.MouseWheel = 1.0f;
    MouseAt(at, false);
    io.MouseWheel = 0.0f;
    EXPECT_LT(viewport->camera.pivotDistance, distance);
}
// While tracker-follow points are placed the gizmo is neither drawn nor pressed: a drag from
// where its X arrow would be leaves the selected object in place, and a click there adds a point.
TEST_F(TransformGizmoTest, WhilePointsArePlacedTheHiddenGizmoTakesNoPress)
{
    GetViewportMouseHooks().addSurfacePoint = [](ViewportActor& target, glm::vec3 point) {
        target.AddZovAdaruPoint(point);
    };
    TestObject* box = Selected({0.0f, 0.0f, 0.0f});
    auto square = std::make_shared<TriangleMesh>();
    square->positions = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    square->indices = {0, 1, 2, 0, 2, 3};
    box->Mesh = square;
    box->MeshBuilt = true;
    box->BoundsHalfExtents = glm::vec3(2.0f, 2.0f, 0.0f);
    Frame();
    Frame();
    undo->ClearHistory();
    SurfacePointPlacing() = {1, box};
    const glm::vec2 arrow = GizmoPixel(GetTransformGizmo().gizmoMatrix, {0.6f, 0.0f, 0.0f});

    DragFrom(arrow, arrow + glm::vec2(80.0f, 0.0f));
    EXPECT_FALSE(GetTransformGizmo().IsDragging());
    Release(arrow + glm::vec2(80.0f, 0.0f));
    EXPECT_EQ(box->Position.current, glm::vec3(0.0f));
    for (int i = 0; i < 30; ++i) Frame();  // the next press is no double click

    MouseAt(arrow, false);
    MouseAt(arrow, true);
    MouseAt(arrow, false);
    EXPECT_EQ(box->TrackFolObjPts.items.size(), 1u);
    EXPECT_EQ(box->Position.current, glm::vec3(0.0f));
    SurfacePointPlacing() = {};
    GetViewportMouseHooks().addSurfacePoint = nullptr;
}

// A turn of the mouse around the gizmo's centre on screen, `degrees` from the press point.
TEST_F(TransformGizmoTest, RotationSnapsToTheIncrementAndNonPositiveIncrementsDoNotSnap)
{
    struct Case
    {
        int increment;
        float firstTurn;   // degrees of mouse turn, then the turn applied after it
        float firstApplied;
        float secondTurn;
        float secondApplied;
    };
    const Case cases[] = {
        {5, 4.0f, 0.0f, 11.0f, 10.0f},   // 4 degrees wait; at 11 a 10 degree step lands
        {15, 11.0f, 0.0f, 16.0f, 15.0f},
        {0, 4.0f, 4.0f, 11.0f, 11.0f},   // no snapping: the turn as it is
        {-5, 4.0f, 4.0f, 11.0f, 11.0f},
        // Turning the other way waits the same: nothing before a whole increment is reached.
        {5, -4.5f, 0.0f, -11.0f, 10.0f},
        {15, -14.5f, 0.0f, -16.0f, 15.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.increment);
        GetObjectsWindow().ClearSelection();
        ClearStage();
        undo->ClearHistory();
        GetGizmoSettings().mode = GizmoMode_Rotate;
        GetGizmoSettings().rotationIncrement = c.increment;
        TestObject* box = Selected({0.0f, 0.5f, 0.0f});
        TransformGizmo& gizmo = GetTransformGizmo();
        glm::vec2 press(0.0f);
        ASSERT_NO_FATAL_FAILURE(PressOnTheXRing(press));
        const glm::vec2 centre = gizmo.centreOnScreen;
        // Far out, so that whole pixels hold the angle to a few tenths of a degree.
        const float radius = 150.0f;
        const float start = std::atan2(press.y - centre.y, press.x - centre.x);
        auto turnTo = [&](float degrees) {
            const float a = start + glm::radians(degrees);
            MouseAt(centre + radius * glm::vec2(std::cos(a), std::sin(a)), true);
        };
        auto applied = [&] { return glm::degrees(glm::angle(box->Rotation.current)); };
        turnTo(c.firstTurn);
        EXPECT_NEAR(applied(), c.firstApplied, 0.4f);
        turnTo(c.secondTurn);
        EXPECT_NEAR(applied(), c.secondApplied, 0.4f);
        EXPECT_NEAR(std::fabs(gizmo.dragValue.x), c.secondApplied, 0.4f);
        if (c.increment > 0)
        {
            EXPECT_EQ(std::fmod(std::fabs(gizmo.dragValue.x), static_cast<float>(c.increment)), 0.0f);
        }
        if (c.secondApplied > 0.0f)
        {
            const glm::vec3 axis = glm::axis(box->Rotation.current);
            EXPECT_NEAR(std::fabs(axis.x), 1.0f, 1e-3f);
        }
        Release(centre + radius * glm::vec2(std::cos(start + glm::radians(c.secondTurn)),
                                            std::sin(start + glm::radians(c.secondTurn))));
        ASSERT_TRUE(undo->Undo());
        EXPECT_NEAR(glm::degrees(glm::angle(box->Rotation.current)), 0.0f, 1e-3f);
    }
}

// A ring turns the selection the way the mouse goes round the pivot on screen, from whichever
// side the camera sees the ring's axis: clockwise on screen is clockwise as the camera sees it,
// and the status text gives the turn with the sign the object took it.
TEST_F(TransformGizmoTest, ARingTurnsTheSelectionTheWayTheMouseGoesRoundThePivotOnScreen)
{
    struct Case
    {
        glm::vec3 eyeOffset;  // from the pivot
        float mouseTurn;      // degrees, clockwise on screen (y runs down)
    };
    const Case cases[] = {
        {{6.0f, 3.0f, 4.0f}, 22.0f},
        {{6.0f, 3.0f, 4.0f}, -22.0f},
        {{-6.0f, 3.0f, 4.0f}, 22.0f},
        {{-6.0f, 3.0f, -4.0f}, -22.0f},
    };
    const glm::vec3 pivot(0.0f, 0.5f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.eyeOffset.x << "," << c.eyeOffset.z << " turn " << c.mouseTurn);
        GetObjectsWindow().ClearSelection();
        ClearStage();
        undo->ClearHistory();
        GetGizmoSettings().mode = GizmoMode_Rotate;
        GetGizmoSettings().rotationIncrement = 5;
        TestObject* box = Selected(pivot);
        viewport->LookAt(pivot + c.eyeOffset, pivot);
        Frame();
        TransformGizmo& gizmo = GetTransformGizmo();
        glm::vec2 press(0.0f);
        ASSERT_NO_FATAL_FAILURE(PressOnTheXRing(press));
        const glm::vec2 centre = gizmo.centreOnScreen;
        const float a = std::atan2(press.y - centre.y, press.x - centre.x) + glm::radians(c.mouseTurn);
        MouseAt(centre + 150.0f * glm::vec2(std::cos(a), std::sin(a)), true);
        // Seen from the camera's side of the X axis, a clockwise turn is a negative one about the
        // axis pointing at the camera (22 degrees snap to 20).
        const glm::vec3 towardCamera(c.eyeOffset.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
        const glm::quat q = box->Rotation.current;
        const float turned = glm::degrees(2.0f * std::atan2(glm::dot(glm::vec3(q.x, q.y, q.z), towardCamera), q.w));
        EXPECT_NEAR(turned, c.mouseTurn > 0.0f ? -20.0f : 20.0f, 0.01f);
        EXPECT_NEAR(glm::length(glm::cross(glm::axis(q), glm::vec3(1.0f, 0.0f, 0.0f))), 0.0f, 1e-3f);
        // The running value the status text shows is the turn the selection took: its degrees
        // about +X, the sign the inspector's rotation then reads.
        EXPECT_NEAR(gizmo.dragValue.x, glm::degrees(2.0f * std::atan2(q.x, q.w)), 0.01f);
        Release(centre + 150.0f * glm::vec2(std::cos(a), std::sin(a)));
    }
}

// Shift held at a press on a handle copies the selection with the first movement: a press
// released where it was made copies nothing and records nothing.
TEST_F(TransformGizmoTest, AShiftPressReleasedInPlaceCopiesNothing)
{
    TestObject* box = Selected({0.0f, 1.0f, 0.0f});
    const glm::vec2 at = GizmoPixel(GetTransformGizmo().gizmoMatrix, {0.6f, 0.0f, 0.0f});
    IsShiftDown = true;
    MouseAt(at, false);
    MouseAt(at, true);
    MouseAt(at, true);
    IsShiftDown = false;
    Release(at);
    EXPECT_EQ(root->ActorCollection.items, std::vector<ViewportActor*>{box});
    EXPECT_FALSE(undo->Undo()) << "nothing was recorded";
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{box});
}

TEST_F(TransformGizmoTest, ShiftDragMovesCopiesAndLeavesTheOriginalsInPlace)
{
    const glm::vec3 start(0.0f, 1.0f, 0.0f);
    TestObject* box = Selected(start);
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 to = from + glm::vec2(80.0f, 0.0f);
    IsShiftDown = true;
    MouseAt(from, false);
    MouseAt(from, true);
    IsShiftDown = false;  // only the press counts
    for (int i = 1; i <= 4; ++i) MouseAt(from + (to - from) * (static_cast<float>(i) / 4.0f), true);
    ASSERT_EQ(root->ActorCollection.items.size(), 2u);
    ViewportActor* copy = root->ActorCollection.items[1];
    EXPECT_NE(copy, box);
    EXPECT_NE(copy->VXId(), box->VXId());
    // Made as every duplicate is made: a name of its own.
    EXPECT_STREQ(copy->Name.Text(), "Box 1");
    EXPECT_EQ(box->Position.current, start);
    EXPECT_FALSE(box->Selected);
    EXPECT_TRUE(copy->Selected);
    const float expected = ClosestOnXAxis(to, start) - ClosestOnXAxis(from, start);
    EXPECT_NEAR(copy->Position.current.x - start.x, expected, 1e-3f);
    Release(to);

    // The copy's move, then the copy itself.
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::distance(copy->Position.current, start), 0.0f, 1e-6f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->ActorCollection.items.size(), 1u);
    EXPECT_EQ(box->Position.current, start);
}

// An object picked in the canvas maps or the thumbnails carries the selected flag outside the
// Objects window's list; the gizmo sits on it, and a Shift drag copies it like any selection.
TEST_F(TransformGizmoTest, ShiftDragCopiesWhatTheCanvasMapsSelected)
{
    const glm::vec3 start(0.0f, 1.0f, 0.0f);
    TestObject* box = Add(ViewportActorType_Primitive, start, "Box");
    box->Position.Accept();
    box->Selected = true;  // as the canvas maps' selection marks it
    Frame();
    TransformGizmo& gizmo = GetTransformGizmo();
    ASSERT_EQ(gizmo.Flags().targetCount, 1);
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 to = from + glm::vec2(80.0f, 0.0f);
    IsShiftDown = true;
    MouseAt(from, false);
    MouseAt(from, true);
    IsShiftDown = false;
    for (int i = 1; i <= 4; ++i) MouseAt(from + (to - from) * (static_cast<float>(i) / 4.0f), true);
    ASSERT_EQ(root->ActorCollection.items.size(), 2u) << "a copy is made";
    ViewportActor* copy = root->ActorCollection.items[1];
    EXPECT_EQ(box->Position.current, start) << "the original stays in place";
    EXPECT_GT(copy->Position.current.x, start.x) << "the copy moves";
    Release(to);
}

// A Shift drag duplicates as the menus and Ctrl+W do: a thrower's copy shares no picture name
// and no DMX index with its original, and a group brings its selected child along.
TEST_F(TransformGizmoTest, ShiftDragCopiesAreMadeAsTheDuplicateMakesThem)
{
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 0.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->ShareName.SetText("Left");
    thrower->DMXIndex.SetSilently(5);
    TestObject* child = Add(ViewportActorType_Primitive, {0.0f, 0.0f, 0.0f}, "Child");
    AttachActorToParent(child, thrower, false);
    thrower->Position.Accept();
    GetObjectsWindow().SelectActor(thrower, true, false);
    Frame();
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    IsShiftDown = true;
    MouseAt(from, false);
    MouseAt(from, true);
    IsShiftDown = false;
    MouseAt(from + glm::vec2(20.0f, 0.0f), true);
    Release(from + glm::vec2(20.0f, 0.0f));
    ASSERT_EQ(root->ActorCollection.items.size(), 4u);
    auto* copy = dynamic_cast<VThrower*>(root->ActorCollection.items[2]);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->ShareName.Text(), "Left.copy");
    EXPECT_EQ(copy->DMXIndex.current, -1);
    EXPECT_EQ(thrower->DMXIndex.current, 5);
    ViewportActor* childCopy = root->ActorCollection.items[3];
    EXPECT_EQ(childCopy->Parent.current, copy);
    EXPECT_EQ(child->Parent.current, thrower);
    UnregisterThrowerKind();
}

TEST_F(TransformGizmoTest, ACopyOfAChildKeepsItsParentAndItsPlaceInTheWorld)
{
    TestObject* group = Add(ViewportActorType_NullObject, {1.0f, 0.0f, -1.0f}, "Group");
    group->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    group->Size.SetSilently({2.0f, 2.0f, 2.0f});
    TestObject* child = Add(ViewportActorType_Primitive, {0.0f, 0.0f, 0.0f}, "Child");
    AttachActorToParent(child, group, false);
    root->UpdateTransforms();
    const glm::vec3 world(child->WorldMatrix[3]);
    GetObjectsWindow().SelectActor(child, false, false);
    Frame();
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    IsShiftDown = true;
    MouseAt(from, false);
    MouseAt(from, true);
    IsShiftDown = false;
    MouseAt(from + glm::vec2(1.0f, 0.0f), true);
    Release(from + glm::vec2(1.0f, 0.0f));
    ASSERT_EQ(root->ActorCollection.items.size(), 3u);
    ViewportActor* copy = root->ActorCollection.items[2];
    EXPECT_EQ(copy->Parent.current, group);
    root->UpdateTransforms();
    EXPECT_LT(glm::distance(glm::vec3(copy->WorldMatrix[3]), world), 0.05f);
    EXPECT_EQ(glm::vec3(child->WorldMatrix[3]), world);
}

TEST_F(TransformGizmoTest, ARayAlongAPlaneHandleSkipsTheStep)
{
    // Looking straight along -x at the height of the pivot, which stands half a millimetre off
    // the eye's x-y plane: the centre ray runs along the plane handle normal to z, and meeting
    // that plane would put the point kilometres away.
    const glm::vec3 start(0.0f, 1.0f, 0.0005f);
    TestObject* box = Selected(start);
    viewport->LookAt({6.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Frame();
    TransformGizmo& gizmo = GetTransformGizmo();
    ViewportGizmoFlags& flags = viewport->gizmo;
    ASSERT_EQ(flags.targetCount, 1);
    gizmo.dragMode = GizmoMode_Translate;
    gizmo.hoveredHandle = GizmoHandle_PlaneZ;
    gizmo.planeNormal = {0.0f, 0.0f, 1.0f};
    gizmo.anchor = start;
    gizmo.previousDragPoint = start;
    gizmo.havePreviousPoint = true;
    gizmo.dragValue = glm::vec3(0.0f);
    flags.dragging = true;
    flags.cursor = glm::vec2(viewport->width, viewport->height) * 0.5f;
    glm::vec3 point(0.0f);
    EXPECT_FALSE(gizmo.ComputeDragPoint(point));
    EXPECT_TRUE(gizmo.Drag(flags.cursor));
    EXPECT_EQ(box->Position.current, start);
    EXPECT_EQ(gizmo.dragValue, glm::vec3(0.0f));
    // Turned off the plane the step is taken again, to a point in front of the eye.
    gizmo.Drag(flags.cursor + glm::vec2(60.0f, 0.0f));
    EXPECT_LT(glm::distance(box->Position.current, start), 10.0f);
    EXPECT_NE(box->Position.current, start);
    flags.dragging = false;
}

TEST_F(TransformGizmoTest, TheCentreBoxScalesByExpOfTheHorizontalDistance)
{
    GetGizmoSettings().mode = GizmoMode_Scale;
    struct Case
    {
        float dx;
        float factor;
    };
    for (const Case& c : {Case{250.0f, std::exp(1.0f)}, Case{-250.0f, std::exp(-1.0f)}})
    {
        SCOPED_TRACE(c.dx);
        GetObjectsWindow().ClearSelection();
        ClearStage();
        TestObject* box = Selected({0.0f, 0.5f, 0.0f});
        TransformGizmo& gizmo = GetTransformGizmo();
        const glm::vec2 centre = GizmoPixel(gizmo.gizmoMatrix, glm::vec3(0.0f));
        DragFrom(centre, centre + glm::vec2(c.dx, 40.0f), 5);
        ASSERT_EQ(gizmo.hoveredHandle, GizmoHandle_Centre);
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(box->Size.current[axis], c.factor, 1e-3f);
        EXPECT_NEAR(glm::distance(box->Position.current, glm::vec3(0.0f, 0.5f, 0.0f)), 0.0f, 1e-5f);
        Release(centre + glm::vec2(c.dx, 40.0f));
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(box->Size.current, glm::vec3(1.0f));
    }
}

TEST_F(TransformGizmoTest, PlaneSquaresAndRingsTurnToTheCamerasSide)
{
    TestObject* box = Selected({0.0f, 0.5f, 0.0f});
    TransformGizmo& gizmo = GetTransformGizmo();
    for (int octant = 0; octant < 8; ++octant)
    {
        const glm::vec3 side(octant & 1 ? -1.0f : 1.0f, octant & 2 ? -1.0f : 1.0f, octant & 4 ? -1.0f : 1.0f);
        SCOPED_TRACE(octant);
        viewport->LookAt(box->Position.current + side * glm::vec3(4.0f, 3.0f, 5.0f), box->Position.current);
        Frame();
        for (int axis = 0; axis < 3; ++axis)
        {
            // The middle of each square and of each quarter ring, seen from the pivot.
            glm::vec3 local(0.0f);
            local[(axis + 1) % 3] = 0.5f;
            local[(axis + 2) % 3] = 0.5f;
            const glm::vec3 offset =
                glm::vec3(gizmo.handleMatrices[axis] * glm::vec4(local, 1.0f)) - box->Position.current;
            for (int k = 1; k <= 2; ++k)
            {
                const int other = (axis + k) % 3;
                EXPECT_GT(offset[other] * side[other], 0.0f) << "handle " << axis << " along " << other;
            }
        }
    }
}

namespace
{
// A stage object with content, so that the viewport shows its label and thumbnail when it is
// the one selected.
class ContentBox : public TestObject
{
public:
    ContentBox(uint32_t id, const glm::vec3& p) : TestObject(id, p, ViewportActorType_VideoScreen) {}
    std::shared_ptr<NodeTexture> GetContentTexture() override { return texture; }
    std::shared_ptr<NodeTexture> texture;
};

struct Quad
{
    ImVec2 pos, uv;
    bool operator==(const Quad& o) const { return pos.x == o.pos.x && pos.y == o.pos.y && uv.x == o.uv.x && uv.y == o.uv.y; }
};

// What the frame drew over the picture that samples a texture: glyphs and pictures, not shapes
// (those use the font atlas's white pixel).
std::vector<Quad> TexturedVertices()
{
    std::vector<Quad> out;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "ViewportWindow"))
            for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                if (v.uv.x != white.x || v.uv.y != white.y) out.push_back({v.pos, v.uv});
    return out;
}

// The box around the vertices of `now` that `before` does not hold.
ImRect AddedBox(const std::vector<Quad>& now, const std::vector<Quad>& before)
{
    ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const Quad& q : now)
        if (std::find(before.begin(), before.end(), q) == before.end()) box.Add(q.pos);
    return box;
}
}  // namespace

// While a gizmo drag runs its values are shown in the picture; the selected object's label and
// thumbnail stand in the picture's lower-left corner. The two never lie over each other.
TEST_F(TransformGizmoTest, TheDragValuesAreNotDrawnOverTheSelectedObjectsLabel)
{
    auto* screen = CreateObjectWithNewId<ContentBox>(glm::vec3(0.5f, 1.0f, -0.5f));
    screen->Name.SetText("Screen with a long enough name");
    root->AddActor(screen);
    GetObjectsWindow().SelectActor(screen, false, false);
    Frame();
    Frame();
    const std::vector<Quad> bare = TexturedVertices();
    screen->texture = NodeTexture::Create(1920, 1080, GL_RGBA8);
    ASSERT_TRUE(screen->texture);
    Frame();
    const std::vector<Quad> labelled = TexturedVertices();
    const ImRect label = AddedBox(labelled, bare);
    ASSERT_LT(label.Min.x, label.Max.x) << "no label drawn";

    TransformGizmo& gizmo = GetTransformGizmo();
    ASSERT_EQ(viewport->gizmo.targetCount, 1);
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    DragFrom(from, from + glm::vec2(60.0f, 10.0f));
    ASSERT_TRUE(gizmo.IsDragging());
    const ImRect values = AddedBox(TexturedVertices(), labelled);
    ASSERT_LT(values.Min.x, values.Max.x) << "no drag values drawn";
    EXPECT_FALSE(values.Overlaps(label)) << "drag values " << values.Min.x << "," << values.Min.y << " - " << values.Max.x
                                         << "," << values.Max.y << " over the label " << label.Min.x << ","
                                         << label.Min.y << " - " << label.Max.x << "," << label.Max.y;
    Release(from + glm::vec2(60.0f, 10.0f));
}

// A project reset puts the gizmo back to moving along the world axes, whatever it was left at.
TEST_F(TransformGizmoTest, AProjectResetReturnsToTranslateInTheGlobalSystem)
{
    GetGizmoSettings().mode = GizmoMode_Rotate;
    GetGizmoSettings().globalSystem = false;
    for (const Registrar::ResetEntry& reset : registrar->Resets()) reset.work();
    EXPECT_EQ(GetGizmoSettings().mode, GizmoMode_Translate);
    EXPECT_TRUE(GetGizmoSettings().globalSystem);
}

// A scale handle stretches its own axis alone, by the distance the mouse ray travels along that
// axis from the press, counted from the size the drag began with; the status text shows the
// factors.
TEST_F(TransformGizmoTest, AScaleHandleStretchesItsAxisByTheDistanceAlongIt)
{
    GetGizmoSettings().mode = GizmoMode_Scale;
    const glm::vec3 start(0.5f, 1.0f, -0.5f);
    TestObject* box = Selected(start);
    box->Uniform.SetSilently(false);
    TransformGizmo& gizmo = GetTransformGizmo();
    const glm::vec2 from = GizmoPixel(gizmo.gizmoMatrix, {0.6f, 0.0f, 0.0f});
    const glm::vec2 to = from + glm::vec2(80.0f, 20.0f);
    DragFrom(from, to);
    ASSERT_EQ(gizmo.hoveredHandle, GizmoHandle_X);
    const float along = ClosestOnXAxis(to, start) - ClosestOnXAxis(from, start);
    EXPECT_GT(std::fabs(along), 0.2f);
    EXPECT_NEAR(box->Size.current.x, 1.0f + along, 2e-3f);
    EXPECT_NEAR(box->Size.current.y, 1.0f, 1e-5f);
    EXPECT_NEAR(box->Size.current.z, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(box->Position.current, start), 0.0f, 1e-5f) << "the pivot is the object's own place";
    char text[64];
    gizmo.FormatStatusText(text, sizeof(text));
    char want[64];
    std::snprintf(want, sizeof(want), "Scale: %+.3f,+1.000,+1.000", gizmo.dragValue.x);
    EXPECT_STREQ(text, want);
    Release(to);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(box->Size.current, glm::vec3(1.0f));
}
