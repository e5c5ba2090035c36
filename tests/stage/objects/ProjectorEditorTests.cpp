// The projector's inspector fields and editor window in real Dear ImGui frames with synthetic
// input, and the operations that apply a pose: a flagged pose, and a pose solved by OpenCV from
// points that a synthetic projector sees, stored under a turned and scaled parent.
#include "stage/objects/ProjectorTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "core/object/UndoController.h"
#include "catalogue/VLayerWindow.h"
#include "logic/ProjectorTextureNodes.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "ui/KeyboardState.h"
#include "ui/ScopedFlags.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>

#include <imgui_internal.h>
#include <opencv2/calib3d.hpp>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace projectortest;

namespace
{
constexpr float kDeg = 0.017453292f;

class ProjectorEditorTest : public uitest::PanelHarness<ProjectorFixture>
{
protected:
    void SetUp() override
    {
        uitest::PanelHarness<ProjectorFixture>::SetUp();
        p = AddProjector();
        undo->ClearHistory();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    }
    void TearDown() override
    {
        IsControlDown = IsShiftDown = false;
        GetSelectionDrag() = SelectionDrag{};
        uitest::PanelHarness<ProjectorFixture>::TearDown();
    }
    void Redraw() override
    {
        if (panel)
            PanelFrame(panelSize, panel);
        else
            EditorFrame();
    }
    void EditorFrame()
    {
        ImGui::NewFrame();
        p->DrawEditorWindow();
        ImGui::Render();
    }
    // Double-clicks the field under `label` (searched down to maxY) and types `text` with Enter.
    bool TypeIntoField(const char* label, const char* text, float maxY)
    {
        const float y = FindItem(label, ImVec2(420, 600), 40.0f, maxY);
        if (y < 0.0f) return false;
        Mouse(40.0f, y + 1.0f, false);
        ImGui::GetIO().DeltaTime = 0.5f;  // earlier clicks do not count towards this double-click
        Redraw();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        Click(40.0f, y + 1.0f);
        Click(40.0f, y + 1.0f);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        TypeAndEnter("");
        return true;
    }
    ImGuiWindow* EditorWindow() { return ImGui::FindWindowByName(p->NodeProgram().GetTitle().c_str()); }
    // The editor opened on its second tab, the calibration canvas, and drawn; its window.
    ImGuiWindow* OpenOnTheCalibrationCanvas()
    {
        p->OpenEditor();
        p->EditorTab = 1;
        EditorFrame();
        EditorFrame();
        return EditorWindow();
    }

    HeadlessImGui imgui{ImVec2(1600, 2000)};
    VProjector* p = nullptr;
    std::function<void()> panel;
    ImVec2 panelSize{420, 600};
};

float Vfov(float hfovDeg, float aspect)
{
    return 2.0f * std::atan(std::tan(hfovDeg * kDeg * 0.5f) / aspect) / kDeg;
}
}  // namespace

TEST_F(ProjectorEditorTest, TypingANewResolutionKeepsTheHorizontalAngleAndTheThrowRatio)
{
    ASSERT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
    const float throwRatio = p->ThrowRatio.current;
    EXPECT_NEAR(p->HFov.current, 43.0214f, 1e-3f);
    panel = [this] { p->DrawResolutionField("Resolution"); };
    // The height is the second of the pair: double-click it, type, Enter.
    const float x = 200.0f, y = 12.0f;
    Click(x, y);
    Click(x, y);
    TypeAndEnter("1200");
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1200));
    EXPECT_NEAR(p->HFov.current, 43.0214f, 1e-3f);
    EXPECT_NEAR(p->VFov.current, 27.676f, 1e-3f);
    EXPECT_FLOAT_EQ(p->ThrowRatio.current, throwRatio);
    ASSERT_GE(undo->History().size(), 1u);
    // Undo gives the old resolution back and the vertical angle follows it.
    while (undo->Undo()) {}
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_NEAR(p->VFov.current, Vfov(43.0214f, 1920.0f / 1080.0f), 1e-3f);

    // With Ctrl held the other side follows, so the picture keeps its aspect and both angles
    // stay; the edit is still one undo step.
    undo->ClearHistory();
    IsControlDown = true;
    Click(40.0f, y);
    Click(40.0f, y);
    TypeAndEnter("3840");
    IsControlDown = false;
    EXPECT_EQ(p->Resolution.current, glm::ivec2(3840, 2160));
    EXPECT_NEAR(p->HFov.current, 43.0214f, 1e-3f);
    EXPECT_NEAR(p->VFov.current, Vfov(43.0214f, 1920.0f / 1080.0f), 1e-3f);
    EXPECT_FLOAT_EQ(p->ThrowRatio.current, throwRatio);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_FALSE(undo->Undo());
}

// The field stops at the largest size the GPU makes a texture of, as start-up tells it, so its
// framebuffers take every size it gives: a width typed past the limit is held at the limit, the
// framebuffers are made at it, and the edit is one undo step.
TEST_F(ProjectorEditorTest, AWidthTypedPastTheGpuLimitStopsThereAndIsOneUndoStep)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    GLint largestDepth = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largestDepth);
    ASSERT_GT(largest, 0);
    if (largestDepth < largest) GTEST_SKIP() << "this GPU takes smaller depth buffers than textures";
    const int kept = MaxTextureSize;
    SetMaxTextureSize(largest);
    // Put back however the test ends: a later test would otherwise meet this GPU limit.
    ScopeExit restore([kept] { SetMaxTextureSize(kept); });
    p->UpdateFrame();
    ASSERT_NE(p->CurrentFramebuffer(), nullptr);
    panel = [this] { p->DrawResolutionField("Resolution"); };
    Click(40.0f, 12.0f);
    Click(40.0f, 12.0f);
    TypeAndEnter(std::to_string(largest + 1000).c_str());
    EXPECT_EQ(p->Resolution.current, glm::ivec2(largest, 1080));
    p->UpdateFrame();
    EXPECT_EQ(p->Resolution.current, glm::ivec2(largest, 1080));
    ASSERT_NE(p->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(p->CurrentFramebuffer()->GetWidth(), largest);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_FALSE(undo->Undo());
}

TEST_F(ProjectorEditorTest, PInTheCalibrationCanvasTogglesCalibrationPointsAsOneStepButNotWithCtrl)
{
    ImGuiWindow* window = OpenOnTheCalibrationCanvas();
    ASSERT_NE(window, nullptr);
    const ImVec2 centre(window->Pos.x + window->Size.x * 0.4f, window->Pos.y + window->Size.y * 0.5f);
    Mouse(centre.x, centre.y, false);
    EditorFrame();
    EditorFrame();
    ImGuiIO& io = ImGui::GetIO();
    auto pressP = [&] {
        io.KeysDown['p'] = true;
        EditorFrame();
        io.KeysDown['p'] = false;
        EditorFrame();
    };
    pressP();
    EXPECT_TRUE(p->RenderCalibrationPoints.current);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(p->RenderCalibrationPoints.current);

    IsControlDown = true;
    io.KeyCtrl = true;
    pressP();
    EXPECT_FALSE(p->RenderCalibrationPoints.current) << "Ctrl+P is not the toggle";
    IsControlDown = false;
    io.KeyCtrl = false;

    // H puts the view back where a new window starts.
    p->NodeProgram().view->pan = glm::vec2(10.0f, 10.0f);
    io.KeysDown['h'] = true;
    EditorFrame();
    io.KeysDown['h'] = false;
    EditorFrame();
    EXPECT_EQ(p->NodeProgram().view->pan, glm::vec2(-512.0f, -256.0f));
    EXPECT_FLOAT_EQ(p->NodeProgram().view->zoomLevel, 1.0f);
}

// The "3DCal" tab shows the pose view in place of the node program: a click or a drag over the
// pictures (the pose setup's own gestures), Escape, '.' and Shift+A there leave the hidden
// program's selection, comments and add-node menu alone, which the program's tab still takes.
TEST_F(ProjectorEditorTest, ThePoseViewLeavesTheHiddenProgramsSelectionCommentsAndMenuAlone)
{
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    program.ApplyPendingEdits();
    ASSERT_NE(p->InputNode, nullptr);
    program.ClearSelection();
    SetElementSelected(*p->InputNode, true);
    undo->ClearHistory();
    ImGuiWindow* window = OpenOnTheCalibrationCanvas();
    ASSERT_NE(window, nullptr);
    const glm::vec2 from(window->Pos.x + window->Size.x * 0.15f, window->Pos.y + window->Size.y * 0.1f);
    const glm::vec2 to(window->Pos.x + window->Size.x * 0.6f, window->Pos.y + window->Size.y * 0.6f);
    const auto selected = [&] {
        std::vector<VLayerNode*> out;
        for (VLayerNode* node : program.nodes)
            if (IsElementSelected(*node)) out.push_back(node);
        return out;
    };
    const std::vector<VLayerNode*> kept{p->InputNode};
    ImGuiIO& io = ImGui::GetIO();
    const auto press = [&](int key) {
        io.KeysDown[key] = true;
        EditorFrame();
        io.KeysDown[key] = false;
        EditorFrame();
    };

    // A press over the pictures dragged across the program's nodes (they lie under the
    // pictures, only not drawn) and released.
    Mouse(from.x, from.y, false);
    EditorFrame();
    Mouse(from.x, from.y, true);
    EditorFrame();
    for (int i = 1; i <= 6; ++i)
    {
        const glm::vec2 at = from + (to - from) * (float(i) / 6.0f);
        Mouse(at.x, at.y, true);
        EditorFrame();
    }
    EXPECT_NE(GetSelectionDrag().owner, &program) << "no rubber band over the pose view";
    Mouse(to.x, to.y, false);
    EditorFrame();
    ReleaseSelectionDragWhenButtonUp();
    EditorFrame();
    EXPECT_EQ(selected(), kept) << "the click clears nothing and the drag selects nothing in the program";

    press(UiKey_Escape);
    EXPECT_EQ(selected(), kept) << "Escape over the pose view";
    press('.');
    EXPECT_TRUE(program.comments.empty() && program.pendingComments.empty()) << "'.' over the pose view";
    EXPECT_TRUE(undo->History().empty());
    const glm::vec2 menuPosition = program.menuPosition;
    IsShiftDown = io.KeyShift = true;
    press('a');
    IsShiftDown = io.KeyShift = false;
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "Shift+A over the pose view";
    EXPECT_EQ(program.menuPosition, menuPosition);

    // In the program's own tab '.' adds its comment, as one step.
    p->EditorTab = 0;
    EditorFrame();
    EditorFrame();
    press('.');
    EXPECT_EQ(program.comments.size() + program.pendingComments.size(), 1u);
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(ProjectorEditorTest, TheTabButtonsSwitchBetweenTheProgramAndTheCalibrationCanvas)
{
    p->OpenEditor();
    EXPECT_TRUE(p->EditorOpen());
    EditorFrame();
    EditorFrame();
    ImGuiWindow* window = EditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(std::string(window->Name).find("Projector editor: Projector 0"), std::string::npos);
    // The second button of the narrow column at the left.
    const ImVec2 inside(window->Pos.x + 20.0f, window->Pos.y + ImGui::GetFrameHeight() * 2.0f + 20.0f);
    Mouse(inside.x, inside.y, false);
    EditorFrame();
    Mouse(inside.x, inside.y, true);
    EditorFrame();
    Mouse(inside.x, inside.y, false);
    EditorFrame();
    EXPECT_EQ(p->EditorTab, 1);
    EXPECT_EQ(p->NodeProgram().view->pan, glm::vec2(-512.0f, -256.0f)) << "the canvas starts at its reset view";
    EXPECT_FLOAT_EQ(p->NodeProgram().view->zoomLevel, 1.0f);
}

TEST_F(ProjectorEditorTest, AFlaggedPoseSetsOnlyItsPartsAndAnAspectOnlyWhenItIsAPositiveNumber)
{
    struct Case
    {
        const char* what;
        float aspect;
        glm::ivec2 resolution;
    };
    const Case cases[] = {
        {"1.6", 1.6f, {1920, 1200}},
        {"the camera's own", 1920.0f / 1080.0f, {1920, 1080}},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), {1920, 1080}},
        {"infinite", std::numeric_limits<float>::infinity(), {1920, 1080}},
        {"zero", 0.0f, {1920, 1080}},
        {"negative", -2.0f, {1920, 1080}},
    };
    for (const Case& c : cases)
    {
        p->Resolution.SetSilently({1920, 1080});
        p->UpdateVerticalFov();
        CapturePose pose;
        pose.aspect = c.aspect;
        pose.position = {9, 9, 9};
        EXPECT_TRUE(p->ApplyPose(pose, ApplyPose_Aspect)) << c.what;
        EXPECT_EQ(p->Resolution.current, c.resolution) << c.what;
        EXPECT_EQ(p->Position.current, glm::vec3(0.0f)) << c.what << ": the position is not flagged";
        // The horizontal angle stays and the vertical one follows the new aspect.
        EXPECT_NEAR(p->VFov.current, Vfov(p->HFov.current, float(c.resolution.x) / float(c.resolution.y)), 1e-3f)
            << c.what;
    }
    {
        // An angle and an aspect in one pose: the picture has both.
        p->Resolution.SetSilently({1920, 1080});
        CapturePose both;
        both.hfovDegrees = 60.0f;
        both.aspect = 1.6f;
        p->ApplyPose(both, ApplyPose_HFov | ApplyPose_Aspect);
        EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1200));
        EXPECT_FLOAT_EQ(p->HFov.current, 60.0f);
        EXPECT_NEAR(p->VFov.current, Vfov(60.0f, 1.6f), 1e-3f);
        p->Resolution.SetSilently({1920, 1080});
        p->UpdateVerticalFov();
    }
    CapturePose pose;
    pose.position = {1, 2, 3};
    pose.rotation = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    pose.hfovDegrees = 50.0f;
    pose.nearClip = 0.5f;
    pose.farClip = 40.0f;
    p->ApplyPose(pose, ApplyPose_Position | ApplyPose_Rotation | ApplyPose_HFov | ApplyPose_Near | ApplyPose_Far);
    EXPECT_EQ(p->Position.current, pose.position);
    EXPECT_FLOAT_EQ(p->HFov.current, 50.0f);
    EXPECT_NEAR(p->VFov.current, Vfov(50.0f, 1920.0f / 1080.0f), 1e-3f);
    EXPECT_FLOAT_EQ(p->Near.current, 0.5f);
    EXPECT_FLOAT_EQ(p->Far.current, 40.0f);
    EXPECT_NEAR(glm::vec3(p->WorldMatrix[3]).z, 3.0f, 1e-5f) << "the world matrix follows";
    EXPECT_TRUE(undo->History().empty()) << "silent";

    // A pose from node pins after a division by zero upstream: its NaN and infinite parts (and
    // a rotation of four zeros) leave the projector's own; a usable far plane still applies.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CapturePose broken;
    broken.position = {nan, 1, 2};
    broken.rotation = glm::quat(0.0f, 0.0f, 0.0f, 0.0f);
    broken.hfovDegrees = inf;
    broken.nearClip = nan;
    broken.farClip = 60.0f;
    const glm::quat rotation = p->Rotation.current;
    p->ApplyPose(broken, ApplyPose_Position | ApplyPose_Rotation | ApplyPose_HFov | ApplyPose_Near | ApplyPose_Far);
    EXPECT_EQ(p->Position.current, pose.position);
    EXPECT_EQ(p->Rotation.current, rotation);
    EXPECT_FLOAT_EQ(p->HFov.current, 50.0f);
    EXPECT_FLOAT_EQ(p->Near.current, 0.5f);
    EXPECT_FLOAT_EQ(p->Far.current, 60.0f);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(p->WorldMatrix[col][row])) << col << row;
}

// A pose's horizontal angle comes from node pins (a tracker's lens over the network): an angle
// of 0, 180 degrees or beyond is no lens, and the projector keeps the one it had while the rest
// of the pose applies.
TEST_F(ProjectorEditorTest, APoseWhoseAngleIsNoLensKeepsTheAngleAndAppliesTheRest)
{
    for (const float angle : {0.0f, -30.0f, 180.0f, 200.0f, 1e30f})
    {
        SCOPED_TRACE(angle);
        p->HFov.SetSilently(50.0f);
        p->UpdateVerticalFov();
        p->UpdateThrowRatio();
        p->UpdateCamera(true);
        const float vfov = p->VFov.current, ratio = p->ThrowRatio.current;
        CapturePose pose;
        pose.position = {1, 2, 3};
        pose.hfovDegrees = angle;
        EXPECT_TRUE(p->ApplyPose(pose, ApplyPose_Position | ApplyPose_HFov));
        EXPECT_EQ(p->Position.current, pose.position);
        EXPECT_FLOAT_EQ(p->HFov.current, 50.0f);
        EXPECT_FLOAT_EQ(p->VFov.current, vfov);
        EXPECT_FLOAT_EQ(p->ThrowRatio.current, ratio);
        glm::vec2 pixel;
        p->ProjectPoint(glm::vec3(1, 2, -7), pixel);
        EXPECT_TRUE(std::isfinite(pixel.x) && std::isfinite(pixel.y)) << "the lens still projects";
    }
}

TEST_F(ProjectorEditorTest, APoseSolvedFromTwelvePointsIsStoredUnderARotatedParentAndUndone)
{
    // The truth: a synthetic projector somewhere on the stage, with its lens.
    VProjector* truth = AddProjector();
    truth->Position.SetSilently({2.0f, 3.0f, 8.0f});
    truth->Rotation.SetSilently(glm::normalize(glm::angleAxis(0.3f, glm::vec3(0, 1, 0)) *
                                               glm::angleAxis(-0.2f, glm::vec3(1, 0, 0))));
    truth->HFov.SetSilently(40.0f);
    truth->UpdateVerticalFov();
    truth->HShift.SetSilently(10.0f);
    truth->VShift.SetSilently(-5.0f);
    truth->UpdateCamera(true);
    truth->UpdateWorldMatrix();

    // Twelve points in front of it at several depths, spread over the image: each on the ray of
    // a chosen point of the image, so that it is seen.
    std::vector<cv::Point3f> world;
    std::vector<cv::Point2f> image;
    const float W = 1920.0f, H = 1080.0f;
    const PerspectiveCamera camera = truth->GetWorldCamera();
    const float tanHalf = std::tan(camera.verticalFovDegrees * kDeg * 0.5f);
    for (int i = 0; i < 12; ++i)
    {
        const glm::vec2 ndc(-0.8f + 0.53f * float(i % 4), -0.7f + 0.7f * float(i / 4));
        const float depth = 5.0f + 1.3f * float((i * 7) % 5);
        const glm::vec3 ray((ndc.x + camera.lensShift.x) * tanHalf * camera.aspect,
                            (ndc.y + camera.lensShift.y) * tanHalf, -1.0f);
        const glm::vec3 point = camera.eye + camera.orientation * (ray * depth);
        glm::vec2 pixel;
        ASSERT_TRUE(truth->ProjectPoint(point, pixel)) << i;
        world.emplace_back(point.x, point.y, point.z);
        image.emplace_back(pixel.x, H - pixel.y);  // OpenCV counts rows from the top
    }
    // The lens as a camera matrix: square pixels, the principal point moved by the shifts.
    const double f = H / (2.0 * double(tanHalf));
    const double sh = truth->HShift.current / 100.0, sv = truth->VShift.current / 100.0;
    const cv::Matx33d K(f, 0, W * 0.5 * (1.0 - sh), 0, f, H * 0.5 * (1.0 + sv), 0, 0, 1);
    cv::Vec3d rvec, tvec;
    ASSERT_TRUE(cv::solvePnP(world, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    // OpenCV's camera looks down +Z with y down; the projector's down -Z with y up.
    glm::mat3 rotation(1.0f);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rotation[col][row] = float(R(col, row)) * (col == 0 ? 1.0f : -1.0f);  // R^T * flip
    const cv::Vec3d eye = -(R.t() * tvec);
    const glm::vec3 position{static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
    const glm::quat orientation = glm::normalize(glm::quat_cast(rotation));
    const float vfov = float(2.0 * std::atan(H / (2.0 * K(1, 1))) / kDeg);
    const float hShift = float(1.0 - 2.0 * K(0, 2) / W);
    const float vShift = float(2.0 * K(1, 2) / H - 1.0);

    // The projector to place hangs under a turned, moved and scaled parent.
    VPrimitive* parent = CreateObjectWithNewId<VPrimitive>(glm::vec3(1.0f, -2.0f, 0.5f), PrimitiveType_Plane);
    root->AddActor(parent);
    parent->Rotation.SetSilently(glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f))));
    parent->Size.SetSilently({2.0f, 2.0f, 2.0f});
    parent->UpdateWorldMatrix();
    p->Parent.SetSilently(parent);
    p->UpdateWorldMatrix();
    const glm::vec3 positionBefore = p->Position.current;
    const float hfovBefore = p->HFov.current;
    // A live edit in between (a drag not yet released) is not what undo gives back.
    p->HShift.Store(33.0f);

    ASSERT_TRUE(p->ApplyCalibratedPose(position, orientation, vfov, hShift, vShift, true));
    p->UpdateWorldMatrix();
    const glm::vec3 placed(p->WorldMatrix[3]);
    EXPECT_LT(glm::length(placed - truth->Position.current), 0.001f) << "within 1 mm";
    const glm::quat placedTurn = glm::quat_cast(glm::mat3(p->WorldMatrix));
    EXPECT_LT(glm::angle(glm::normalize(placedTurn) * glm::inverse(truth->Rotation.current)) / kDeg, 0.05f);
    EXPECT_NEAR(p->VFov.current, truth->VFov.current, 0.05f);
    EXPECT_NEAR(p->HFov.current, truth->HFov.current, 0.05f);
    EXPECT_NEAR(p->HShift.current, truth->HShift.current, 0.05f);
    EXPECT_NEAR(p->VShift.current, truth->VShift.current, 0.05f);
    EXPECT_NE(p->Position.current, placed) << "stored relative to the parent";

    ASSERT_EQ(undo->History().size(), 1u) << "one step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Position.current, positionBefore);
    EXPECT_EQ(p->Rotation.current, glm::quat(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(p->HFov.current, hfovBefore);
    EXPECT_NEAR(p->VFov.current, Vfov(hfovBefore, 1920.0f / 1080.0f), 1e-3f);
    EXPECT_FLOAT_EQ(p->HShift.current, 0.0f);
    EXPECT_FLOAT_EQ(p->VShift.current, 0.0f);
}

// A solved pose's vertical angle becomes a horizontal one at the aspect of what the projector
// renders: its resolution while it has no output yet.
TEST_F(ProjectorEditorTest, ASolvedPoseTakesItsAspectFromTheResolutionWithoutAnOutput)
{
    ASSERT_EQ(p->Output, nullptr);
    p->Resolution.Set(glm::ivec2(1920, 1200));
    const float hfovBefore = p->HFov.current;
    ASSERT_TRUE(p->ApplyCalibratedPose(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 30.0f, 0.0f, 0.0f, false));
    const float expected = 2.0f * std::atan(std::tan(15.0f * kDeg) * 1.6f) / kDeg;
    EXPECT_NEAR(p->HFov.current, expected, 1e-3f) << "before " << hfovBefore;
    EXPECT_NEAR(p->VFov.current, 30.0f, 1e-3f);
}

TEST_F(ProjectorEditorTest, PosePointsComeFromThePoseSetupWhileItHasSome)
{
    std::vector<glm::vec3> positions;
    EXPECT_FALSE(p->CollectPosePoints(positions));
    link->points = {{1, 2, 3}, {4, 5, 6}};
    positions = {{0, 0, 0}};
    EXPECT_TRUE(p->CollectPosePoints(positions));
    ASSERT_EQ(positions.size(), 3u) << "appended";
    EXPECT_EQ(positions[2], glm::vec3(4, 5, 6));
}

TEST_F(ProjectorEditorTest, TypedClipPlanesStayOnTheirSideAndATypedGpuIndexIsBroughtIntoRange)
{
    struct Case
    {
        const char* label;
        const char* typed;
        float expectNear, expectFar;
    };
    p->Near.SetSilently(0.5f);
    p->Far.SetSilently(100.0f);
    const Case cases[] = {
        {"Near clip [m]", "2", 2.0f, 100.0f},
        // The planes stay one step apart: on one plane the projection has no depth and is
        // infinite, and the projector would show nothing.
        {"Near clip [m]", "500", 99.99f, 100.0f},
        {"Far clip [m]", "50", 99.99f, 100.0f},
        {"Far clip [m]", "2000", 99.99f, 1000.0f},
    };
    panel = [this] {
        ImGui::SetNextItemOpen(true);
        p->DrawTypeSection();
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(TypeIntoField(c.label, c.typed, 580.0f)) << c.label;
        EXPECT_FLOAT_EQ(p->Near.current, c.expectNear) << c.label << " " << c.typed;
        EXPECT_FLOAT_EQ(p->Far.current, c.expectFar) << c.label << " " << c.typed;
    }
    EXPECT_FLOAT_EQ(p->Camera.nearClip, 99.99f) << "the camera follows";

    EXPECT_EQ(p->GpuIndex.current, -1) << "shown as it is until edited";
    p->GpuIndex.SetSilently(3);
    panel = [this] { p->DrawNDisplaySection(); };
    ASSERT_TRUE(TypeIntoField("GPU index", "-1", 300.0f));
    EXPECT_EQ(p->GpuIndex.current, 0);
}

// Where one plane stands at the end of the other's range, that field's range shrinks to a single
// distance: a value typed there still stays on its side of the other plane.
TEST_F(ProjectorEditorTest, AClipPlaneAtTheEndOfItsRangeStillKeepsTheOtherOnItsSide)
{
    struct Case
    {
        float startNear, startFar;
        const char* label;
        const char* typed;
        float expectNear, expectFar;
    };
    const Case cases[] = {
        {0.01f, 0.02f, "Near clip [m]", "5", 0.01f, 0.02f},
        {999.99f, 1000.0f, "Far clip [m]", "50", 999.99f, 1000.0f},
        {999.99f, 1000.0f, "Far clip [m]", "5000", 999.99f, 1000.0f},
    };
    panel = [this] {
        ImGui::SetNextItemOpen(true);
        p->DrawTypeSection();
    };
    for (const Case& c : cases)
    {
        p->Near.SetSilently(c.startNear);
        p->Far.SetSilently(c.startFar);
        ASSERT_TRUE(TypeIntoField(c.label, c.typed, 580.0f)) << c.label;
        EXPECT_FLOAT_EQ(p->Near.current, c.expectNear) << c.label << " " << c.typed;
        EXPECT_FLOAT_EQ(p->Far.current, c.expectFar) << c.label << " " << c.typed;
        EXPECT_LT(p->Near.committed, p->Far.committed) << c.label << " " << c.typed;
    }
}

TEST_F(ProjectorEditorTest, TheLegacyChoiceIsOfferedOnlyWhileCanvasSourcesAreEnabled)
{
    panel = [this] { p->DrawInspector(); };
    panelSize = ImVec2(420, 2000);
    // The two choices share a row; the second starts right of the first.
    const auto find = [&](const char* label, float x = 14.0f) {
        return FindItemUnder(static_cast<int>(p->VXId()), label, x, 1990.0f);
    };
    EXPECT_LT(find("Viewport"), 0.0f);
    EXPECT_GE(find("Render calibration points"), 0.0f);
    SetLegacySourcesEnabled(true);
    ASSERT_GE(find("Viewport"), 0.0f);
    const float y = find("Canvases (Legacy)", 160.0f);
    ASSERT_GE(y, 0.0f);
    Click(160.0f, y + 1.0f);
    EXPECT_FALSE(p->RenderViewport.current);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->RenderViewport.current);
    SetLegacySourcesEnabled(false);
}

// "Mask textures" names each mask the automatic blend made, or says there is none.
TEST_F(ProjectorEditorTest, TheMaskTexturesSayWhichMasksTheBlendMade)
{
    struct Case
    {
        bool depth;
        std::vector<const char*> shown, absent;
    };
    const Case cases[] = {
        {false, {"Mask textures", "No blend mask", "No depth mask"}, {"Depth mask:", "Blend mask:"}},
        {true, {"Mask textures", "No blend mask", "Depth mask:"}, {"No depth mask", "Blend mask:"}},
    };
    for (const Case& c : cases)
    {
        p->depthImage = c.depth ? GlFbo::Create(64, 32, GlFbo::Format{}) : nullptr;
        if (c.depth)
        {
            ASSERT_NE(p->depthImage, nullptr);
        }
        std::string text;
        PanelFrame(panelSize, [&] {
            ImGui::LogToBuffer();
            p->DrawMaskSection();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        for (const char* line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << line << " in: " << text;
        for (const char* line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << " in: " << text;
    }
    p->depthImage = nullptr;
}

TEST_F(ProjectorEditorTest, SetupInTheObjectMenuOpensTheEditorAndAsksForItsFocus)
{
    EXPECT_FALSE(p->EditorOpen());
    panel = [this] {
        if (ImGui::BeginMenu("Object", true))
        {
            p->DrawContentContextMenu();
            ImGui::EndMenu();
        }
    };
    // Open the menu, then the first entry below it.
    Click(20.0f, 12.0f);
    Redraw();
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    Click(menu->Pos.x + 20.0f, menu->Pos.y + 12.0f);
    EXPECT_TRUE(p->EditorOpen());
}

// "Look at target" in the object menu turns the projector to the first object it observes (not
// to the middle of them all) as one undo step and shows a check mark while the mode is on; the
// next use turns the mode off and leaves the aim.
TEST_F(ProjectorEditorTest, LookAtTargetInTheObjectMenuAimsAtTheFirstObservedObjectAndTogglesTheMode)
{
    p->Position.SetSilently({0, 0, 5});
    p->UpdateWorldMatrix();
    p->UpdateCamera(true);
    TestObject* first = Add(ViewportActorType_Primitive, {3, 0, 5}, "First");
    TestObject* second = Add(ViewportActorType_Primitive, {-3, 0, 5}, "Second");
    for (TestObject* o : {first, second}) o->UpdateWorldMatrix();
    ASSERT_TRUE(p->TryAddObservedObjects({first, second}));
    undo->ClearHistory();
    panel = [this] {
        if (ImGui::BeginMenu("Object", true))
        {
            p->DrawContentContextMenu();
            ImGui::EndMenu();
        }
    };
    auto choose = [this](const char* label) {
        Click(20.0f, 12.0f);
        Redraw();
        ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
        if (!menu) return false;
        const ImGuiID wanted = ImHashStr(label, 0, menu->ID);
        for (float y = menu->Pos.y + 1.0f; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            Mouse(menu->Pos.x + 30.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId != wanted) continue;
            Click(menu->Pos.x + 30.0f, y);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(choose("Look at target"));
    EXPECT_TRUE(p->LookAtMode);
    const glm::vec3 forward = p->Rotation.current * glm::vec3(0, 0, -1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
    EXPECT_EQ(undo->History().size(), 1u);

    const glm::quat aimed = p->Rotation.current;
    ASSERT_TRUE(choose("Look at target"));
    EXPECT_FALSE(p->LookAtMode);
    EXPECT_EQ(p->Rotation.current, aimed);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::angle(p->Rotation.current), 0.0f, 1e-4f);
}

// The inspector's "Lumens" field and the calibration picture's style fields: each typed value
// is one undo step, lumens are held in 0 .. 98301, a style edit asks the pose setup to draw its
// picture again, and the wireframe's line thickness is offered only while "Render wireframe"
// is on.
TEST_F(ProjectorEditorTest, LumensAndTheCalibrationPicturesStyleAreTypedAsOneStepEach)
{
    panel = [this] { p->DrawInspector(); };
    panelSize = ImVec2(420, 2000);
    p->RenderCalibrationPoints.SetSilently(true);
    const auto find = [&](const char* label) { return FindItemUnder(static_cast<int>(p->VXId()), label, 40.0f, 1990.0f); };
    const auto type = [&](const char* label, const char* text) {
        const float y = find(label);
        ASSERT_GE(y, 0.0f) << label;
        RetypeAt(40.0f, y + 1.0f, text);
    };
    struct Case
    {
        const char* label;
        const char* typed;
        std::function<float()> value;
        float expected;
        bool redraws;
    };
    const Case cases[] = {
        {"Lumens", "7000", [this] { return static_cast<float>(p->Lumens.current); }, 7000.0f, false},
        {"Lumens", "120000", [this] { return static_cast<float>(p->Lumens.current); }, 98301.0f, false},
        {"Lumens", "-5", [this] { return static_cast<float>(p->Lumens.current); }, 0.0f, false},
        {"Circle radius##projector3dcal", "7", [this] { return p->CalibrationCircleRadius.current; }, 7.0f, true},
        {"Line thickness##projector3dcal", "3.5", [this] { return p->CalibrationLineThickness.current; }, 3.5f, true},
    };
    for (const Case& c : cases)
    {
        undo->ClearHistory();
        p->PoseSetup->RedrawRequested = false;
        type(c.label, c.typed);
        EXPECT_FLOAT_EQ(c.value(), c.expected) << c.label << " " << c.typed;
        EXPECT_EQ(undo->History().size(), 1u) << c.label << " " << c.typed;
        EXPECT_EQ(p->PoseSetup->RedrawRequested, c.redraws) << c.label;
    }
    // Undo gives the value before the last typed one back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(p->CalibrationLineThickness.current, 2.0f);

    EXPECT_LT(find("Line thickness##wf"), 0.0f) << "hidden while the wireframe is off";
    const float box = find("Render wireframe");
    ASSERT_GE(box, 0.0f);
    undo->ClearHistory();
    LetASecondPass();
    Click(40.0f, box + 1.0f);
    EXPECT_TRUE(p->RenderWireframe.current);
    EXPECT_EQ(undo->History().size(), 1u);
    type("Line thickness##wf", "4");
    EXPECT_FLOAT_EQ(p->WireframeLineThickness.current, 4.0f);

    // With the calibration points off the style fields go.
    p->RenderCalibrationPoints.SetSilently(false);
    EXPECT_LT(find("Circle radius##projector3dcal"), 0.0f);
    EXPECT_GE(find("Lumens"), 0.0f);
}

// The "Mask objects" table: a surface's "+" makes it a mask and its "-" lets it go, each one
// undo step; a mask is no longer offered on the left.
TEST_F(ProjectorEditorTest, TheMaskTableAddsAndRemovesAMaskAsOneStepEach)
{
    VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, 2.0f), PrimitiveType_Plane);
    root->AddActor(plane);
    panel = [this] { p->DrawInspector(); };
    panelSize = ImVec2(420, 2000);
    // The button's id as the table makes it: the projector's scope, the mask table, its cell in
    // the column, the row.
    const auto buttonId = [&](int column, const char* label) {
        ImGuiID id = 0;
        PanelFrame(panelSize, [&] {
            ImGui::PushID(static_cast<int>(p->VXId()));
            ImGui::PushID("masks");
            if (ImGui::BeginTable("MaskObjectsTable", 2, ImGuiTableFlags_BordersInnerV))
            {
                ImGui::TableSetupColumn(" Available##MaskObjectsTable");
                ImGui::TableSetupColumn("Selected##MaskObjectsTable");
                ImGui::TableHeadersRow();
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(column);
                ImGui::PushID(0);
                id = ImGui::GetID(label);
                ImGui::PopID();
                ImGui::EndTable();
            }
            ImGui::PopID();
            ImGui::PopID();
        });
        return id;
    };
    const auto press = [&](int column, const char* label, float x) {
        const ImGuiID wanted = buttonId(column, label);
        for (const auto& [id, y] : ItemsDown(x, 0.0f, 1990.0f))
            if (id == wanted)
            {
                LetASecondPass();
                Click(x, y + 1.0f);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(press(0, "+##add", 14.0f)) << "the plane is offered";
    ASSERT_EQ(p->MaskObjects.Size(), 1u);
    EXPECT_EQ(p->MaskObjects.Items()[0], plane);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_FALSE(press(0, "+##add", 14.0f)) << "a mask is not offered again";

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->MaskObjects.Empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(p->MaskObjects.Size(), 1u);

    undo->ClearHistory();
    ASSERT_TRUE(press(1, "-##remove", 226.0f));
    EXPECT_TRUE(p->MaskObjects.Empty());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->MaskObjects.Size(), 1u);
}
