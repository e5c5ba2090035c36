// A projector's pose setup edited and solved as the user does it: points added, dragged,
// nudged and deleted in the "3DCal" view of the projector's editor in real Dear ImGui frames
// with synthetic input, "Calibrate" pressed in the panel beside it, every edit one undo step;
// and the solve's accuracy on a synthetic projector with twelve point pairs for each algorithm.
#include "stage/objects/ProjectorTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/Okul2Points.h"
#include "core/object/UndoApplier.h"
#include "calibration/pose/PoseEditorView.h"
#include "calibration/pose/PoseHelperSpheres.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "calibration/tracker/TrackerPointTestKit.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "platform/PreferencesStore.h"
#include "catalogue/VLayerWindow.h"
#include "platform_app/WindowImagePng.h"
#include "render/shaders/GlDraw.h"
#include "stage/ObjectsWindow.h"
#include "stage/ViewportSection.h"
#include "stage/ViewportSettings.h"
#include "support/HelperSphereRadiusGuard.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/Primitive.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "core/util/ClusterLink.h"
#include "stage/ContentDrawing.h"
#include "support/ImGuiOffscreen.h"
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"
#include "logic/ProjectorPictureNodes.h"
#include "graph/pins/TexturePins.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/CapturedLog.h"
#include "stage/StageViewport.h"
#include "panels/ViewportLabels.h"

#include <limits>
#include <imgui_internal.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace projectortest;

namespace
{
constexpr float kDeg = 0.017453292f;
struct TrueLens;

class PoseEditingTest : public uitest::PanelHarness<ProjectorFixture>
{
protected:
    void SetUp() override
    {
        uitest::PanelHarness<ProjectorFixture>::SetUp();
        InitUiStyle(1.0f); // the palette the view draws in
        unsigned char* pixels = nullptr;
        int fw = 0, fh = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        link = nullptr;
        // The points' own undo events, as the calibration's registration installs them.
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        p = AddProjector();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        io.KeyMap[ImGuiKey_Delete] = 127;
        io.KeyMap[ImGuiKey_Backspace] = 8;
        model = PoseModelOf(*p->PoseSetup);
        ASSERT_NE(model, nullptr);
        undo->ClearHistory();
    }
    void TearDown() override
    {
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        IsControlDown = false;
        IsShiftDown = false;
        uitest::PanelHarness<ProjectorFixture>::TearDown();
    }
    void Redraw() override { EditorFrame(); }
    // Walks the mouse down each drawn window whose letters (its text without spaces) hold
    // `letters`, `left` px in from its edge, until the field whose id `idIn` gives for that
    // window is under it; fieldX and fieldY stay as they were when no window shows it.
    void FindPanelField(const char* letters, float left, float& fieldX, float& fieldY,
                        const std::function<ImGuiID(ImGuiWindow*)>& idIn)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* w : g.Windows)
        {
            if (!w->WasActive || fieldY >= 0.0f || LettersDrawnInWindow(w).find(letters) == std::string::npos) continue;
            const ImGuiID id = idIn(w);
            for (float y = w->Pos.y + 2.0f; fieldY < 0.0f && y < w->Pos.y + w->Size.y; y += 3.0f)
            {
                Mouse(w->Pos.x + left, y, false);
                EditorFrame();
                if (g.HoveredId != id) continue;
                fieldX = w->Pos.x + left;
                fieldY = y;
            }
        }
    }
    void EditorFrame()
    {
        ImGui::NewFrame();
        p->DrawEditorWindow();
        ImGui::Render();
    }
    // A wide wall 6 m in front, observed by the projector (hidden from the stage when asked).
    VPrimitive* AddObservedWall(bool hidden = false)
    {
        VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -6.0f), PrimitiveType_Cube);
        root->AddActor(wall);
        wall->Size.SetSilently({40.0f, 40.0f, 0.5f});
        wall->UpdateWorldMatrix();
        if (hidden) wall->Hidden.SetSilently(true);
        p->AddObservedObjects({wall});
        return wall;
    }
    void OpenCalibrationTab()
    {
        p->OpenEditor();
        p->EditorTab = 1;
        EditorFrame();
        // Tall enough for the whole panel beside the view.
        ImGui::NewFrame();
        ImGui::SetWindowPos(p->NodeProgram().GetTitle().c_str(), ImVec2(0, 0));
        ImGui::SetWindowSize(p->NodeProgram().GetTitle().c_str(), ImVec2(1560, 1900));
        p->DrawEditorWindow();
        ImGui::Render();
        for (int i = 0; i < 2; ++i) EditorFrame();
        // Both halves in sight: a smaller zoom, the picture's left edge near the window's.
        VLayerWindow& window = p->NodeProgram();
        window.view->zoomLevel = 3.0f;
        EditorFrame();
        ImGuiWindow* editor = ImGui::FindWindowByName(window.GetTitle().c_str());
        ASSERT_NE(editor, nullptr);
        window.view->pan.x -= editor->Pos.x + 100.0f - model->ViewVirtualMin.x;
        for (int i = 0; i < 2; ++i) EditorFrame();
        ASSERT_GT(model->ViewVirtualMin.x, editor->Pos.x);
        ASSERT_LT(model->ViewProjectedMax.x, editor->Pos.x + editor->Size.x);
    }
    // A screen point of the virtual (left) or projected (right) half at a normalized position.
    glm::vec2 InVirtual(glm::vec2 n) const
    {
        return model->ViewVirtualMin + n * (model->ViewVirtualMax - model->ViewVirtualMin);
    }
    glm::vec2 InProjected(glm::vec2 n) const
    {
        return model->ViewProjectedMin + n * (model->ViewProjectedMax - model->ViewProjectedMin);
    }
    glm::vec2 ProjectedSize() const { return model->ViewProjectedMax - model->ViewProjectedMin; }
    void ClickAt(glm::vec2 at) { Click(at.x, at.y); }
    // A left-button drag from `from` in `steps` moves of `step`, released at the last place.
    void DragFrom(glm::vec2 from, glm::vec2 step, int steps)
    {
        Mouse(from.x, from.y, false);
        EditorFrame();
        Mouse(from.x, from.y, true);
        EditorFrame();
        glm::vec2 at = from;
        for (int k = 1; k <= steps; ++k)
        {
            at = from + step * static_cast<float>(k);
            Mouse(at.x, at.y, true);
            EditorFrame();
        }
        Mouse(at.x, at.y, false);
        EditorFrame();
        EditorFrame();
    }
    void PressKey(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        EditorFrame();
        io.KeysDown[key] = false;
        EditorFrame();
    }
    glm::vec2 Screen(const PoseProjectedPointData& q) const { return {q.screen[0], q.screen[1]}; }
    // A second projector at the pose `t`, whose twelve pairs become the setup's points (and,
    // when asked for, are handed out).
    VProjector* AddTruthWithPairs(const TrueLens& t, std::vector<glm::vec3>* worldsOut = nullptr,
                                  std::vector<glm::vec2>* screensOut = nullptr);

    HeadlessImGui imgui{ImVec2(1600, 2000)};
    VProjector* p = nullptr;
    PoseSetupModel* model = nullptr;
};

// The projector a solve should find: placed, turned, with its own lens.
struct TrueLens
{
    glm::vec3 position{2.0f, 3.0f, 8.0f};
    glm::quat rotation = glm::normalize(glm::angleAxis(0.3f, glm::vec3(0, 1, 0)) * glm::angleAxis(-0.2f, glm::vec3(1, 0, 0)));
    float hfov = 40.0f;
    float hshift = 10.0f;
    float vshift = -5.0f;
};

void PlaceProjector(VProjector& v, const TrueLens& t)
{
    v.Position.SetSilently(t.position);
    v.Rotation.SetSilently(t.rotation);
    v.HFov.SetSilently(t.hfov);
    v.UpdateVerticalFov();
    v.HShift.SetSilently(t.hshift);
    v.VShift.SetSilently(t.vshift);
    v.UpdateCamera(true);
    v.UpdateWorldMatrix();
}

// Twelve world points in front of `truth` at several depths, each paired with where `truth`
// shows it (normalized, y down).
void TwelvePairs(VProjector& truth, std::vector<glm::vec3>& worlds, std::vector<glm::vec2>& screens)
{
    const PerspectiveCamera camera = truth.GetWorldCamera();
    const float tanHalf = std::tan(camera.verticalFovDegrees * kDeg * 0.5f);
    const glm::vec2 res(truth.OutputSize());
    for (int i = 0; i < 12; ++i)
    {
        const glm::vec2 ndc(-0.8f + 0.53f * float(i % 4), -0.7f + 0.7f * float(i / 4));
        const float depth = 5.0f + 1.3f * float((i * 7) % 5);
        const glm::vec3 ray((ndc.x + camera.lensShift.x) * tanHalf * camera.aspect,
                            (ndc.y + camera.lensShift.y) * tanHalf, -1.0f);
        const glm::vec3 point = camera.eye + camera.orientation * (ray * depth);
        glm::vec2 pixel;
        truth.ProjectPoint(point, pixel);
        worlds.push_back(point);
        screens.emplace_back(pixel.x / res.x, 1.0f - pixel.y / res.y);
    }
}

void FillPairs(PoseSetupModel& m, const std::vector<glm::vec3>& worlds, const std::vector<glm::vec2>& screens)
{
    m.AutoAssignType = 1;
    for (size_t i = 0; i < worlds.size(); ++i) AddVirtualPoint(m, worlds[i], glm::vec2(0.5f), {1920, 1080});
    for (size_t i = 0; i < screens.size(); ++i) AddProjectedPoint(m, screens[i], {1920, 1080});
}

VProjector* PoseEditingTest::AddTruthWithPairs(const TrueLens& t, std::vector<glm::vec3>* worldsOut,
                                               std::vector<glm::vec2>* screensOut)
{
    VProjector* truth = AddProjector();
    PlaceProjector(*truth, t);
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> screens;
    TwelvePairs(*truth, worlds, screens);
    FillPairs(*model, worlds, screens);
    if (worldsOut) *worldsOut = worlds;
    if (screensOut) *screensOut = screens;
    return truth;
}

// Reads the 640x360 picture the projector's outputs show (its content texture, which holds
// the calibration picture even without an output node in the program) into rgba.
void ReadShownFrame(VProjector& p, std::vector<unsigned char>& rgba)
{
    const NodeTextureRef shown = p.GetContentTexture();
    ASSERT_TRUE(shown);
    const GlFboRef frame = shown->Framebuffer();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetWidth(), 640);
    rgba.assign(640 * 360 * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, frame->GetId());
    glReadPixels(0, 0, 640, 360, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The colour at (x, y) from the top-left, as the points are placed, of a frame ReadShownFrame read.
glm::ivec3 ShownPixel(const std::vector<unsigned char>& rgba, int x, int y)
{
    const unsigned char* q = &rgba[((359 - y) * 640 + x) * 4];
    return glm::ivec3(q[0], q[1], q[2]);
}
} // namespace

// Twelve pairs of a synthetic projector give its pose within 10 mm and 0.1°, and its field of
// view within 0.1°, whichever algorithm solves them; the projector starts 20 cm and 3° off.
TEST_F(PoseEditingTest, TwelvePairsGiveThePoseForEveryAlgorithm)
{
    const TrueLens t;
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> screens;
    const VProjector* truth = AddTruthWithPairs(t, &worlds, &screens);

    struct Case
    {
        int algorithm;
        bool lockLens; // the RANSAC path keeps its camera: the lens is locked to the true one
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}})
    {
        SCOPED_TRACE(c.algorithm);
        TrueLens start = t;
        start.position += glm::vec3(0.2f, 0.0f, 0.0f);
        start.rotation = glm::normalize(t.rotation * glm::angleAxis(3.0f * kDeg, glm::vec3(0, 1, 0)));
        start.hfov = c.lockLens ? t.hfov : 45.0f;
        start.hshift = c.lockLens ? t.hshift : 0.0f;
        start.vshift = c.lockLens ? t.vshift : 0.0f;
        PlaceProjector(*p, start);
        p->LockFL.SetSilently(c.lockLens);
        p->LockPP.SetSilently(c.lockLens);
        model->ResolveAlgorithm = c.algorithm;

        ASSERT_TRUE(CalibratePoseSetup(*p->PoseSetup, true));
        EXPECT_EQ(model->SolveStatus, PoseSolveStatus_Solved);
        EXPECT_LT(static_cast<float>(model->ResultError), 0.05f);
        p->UpdateWorldMatrix();
        const glm::vec3 placed(p->WorldMatrix[3]);
        const float positionError = glm::length(placed - t.position);
        const float angleError =
            glm::angle(glm::normalize(glm::quat_cast(glm::mat3(p->WorldMatrix))) * glm::inverse(t.rotation)) / kDeg;
        const float hfovError = std::fabs(p->HFov.current - truth->HFov.current);
        std::printf("algorithm %d: position %.3f mm, angle %.4f deg, HFOV %.4f deg, shift %.3f/%.3f %%\n",
                    c.algorithm, positionError * 1000.0f, angleError, hfovError,
                    std::fabs(p->HShift.current - t.hshift), std::fabs(p->VShift.current - t.vshift));
        EXPECT_LT(positionError, 0.010f);
        EXPECT_LT(angleError, 0.1f);
        EXPECT_LT(hfovError, 0.1f);
        EXPECT_NEAR(p->HShift.current, t.hshift, 0.2f);
        EXPECT_NEAR(p->VShift.current, t.vshift, 0.2f);
        // The virtual points now fall where the projected points are.
        for (size_t i = 0; i < worlds.size(); ++i)
            EXPECT_LT(PoseDistancePixels(model->VirtualPoints[i].projection, screens[i], {1920, 1080}), 0.5f) << i;
    }
}

// Too few pairs, or pairs a solve refuses, leave the projector where it was.
TEST_F(PoseEditingTest, ASolveThatFailsLeavesTheProjectorAlone)
{
    const TrueLens t;
    VProjector* truth = AddProjector();
    PlaceProjector(*truth, t);
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> screens;
    TwelvePairs(*truth, worlds, screens);
    worlds.resize(5);
    screens.resize(6);
    FillPairs(*model, worlds, screens);
    const glm::vec3 before = p->Position.current;
    EXPECT_FALSE(CalibratePoseSetup(*p->PoseSetup, true));
    EXPECT_EQ(model->SolveStatus, PoseSolveStatus_TooFewPoints);

    // Six of each, but only five paired.
    AddVirtualPoint(*model, worlds[0] + glm::vec3(0, 1, 0), glm::vec2(0.5f), {1920, 1080});
    model->ProjectedPoints[5].virtualPointId = -1;
    EXPECT_FALSE(CalibratePoseSetup(*p->PoseSetup, true));
    EXPECT_EQ(model->SolveStatus, PoseSolveStatus_TooFewPoints);

    // A field of view outside the valid range is refused.
    model->ProjectedPoints[5].virtualPointId = model->VirtualPoints[5].id;
    worlds.clear();
    screens.clear();
    TwelvePairs(*truth, worlds, screens);
    model->VirtualPoints.clear();
    model->ProjectedPoints.clear();
    FillPairs(*model, worlds, screens);
    p->VRange.SetSilently({50.0f, 90.0f});
    EXPECT_FALSE(CalibratePoseSetup(*p->PoseSetup, true));
    EXPECT_EQ(model->SolveStatus, PoseSolveStatus_FovOutOfRange);
    EXPECT_EQ(p->Position.current, before);
    EXPECT_TRUE(undo->History().empty());
}

// Automatic pairing by proximity takes the nearest unpaired point, distances counted in
// normalized units of the image against the "Snapping" value: a point 30 px away is taken as
// well as one 10 px away, and a new point with no free point left stays unpaired.
TEST_F(PoseEditingTest, PairingByProximityTakesTheNearestFreePoint)
{
    model->AutoAssignType = 2;
    const glm::ivec2 res(1920, 1080);
    AddProjectedPoint(*model, {0.5f, 0.5f}, res);
    AddProjectedPoint(*model, {0.2f, 0.2f}, res);
    struct Case
    {
        glm::vec2 at;
        int pairedProjected; // -1: none
    };
    // 10 px right of the first; 30 px right of the second; 5 px below the second (both taken).
    for (const Case c : {Case{{0.5f + 10.0f / 1920.0f, 0.5f}, 0}, Case{{0.2f + 30.0f / 1920.0f, 0.2f}, 1},
                         Case{{0.2f, 0.2f + 5.0f / 1080.0f}, -1}})
    {
        const int v = AddVirtualPoint(*model, glm::vec3(0.0f), c.at, res);
        int paired = -1;
        for (size_t i = 0; i < model->ProjectedPoints.size(); ++i)
            if (model->FindVirtualPoint(model->ProjectedPoints[i].virtualPointId) == v) paired = static_cast<int>(i);
        EXPECT_EQ(paired, c.pairedProjected) << c.at.x << ", " << c.at.y;
    }
    // The other way round: a projected point far from the only free virtual point still pairs.
    const int far = AddProjectedPoint(*model, {0.9f, 0.9f}, res);
    EXPECT_EQ(model->FindVirtualPoint(model->ProjectedPoints[static_cast<size_t>(far)].virtualPointId), 2);
}

// Pairing by order: a new virtual point takes the projected point at its own place only when
// that one is free, a new projected point takes the virtual point at its place even when another
// projected point already names it, and removing a virtual point lets go of every partner.
TEST_F(PoseEditingTest, PairingByOrderKeepsPairsAndARemovedVirtualPointLetsGoOfEveryPartner)
{
    model->AutoAssignType = 1;
    const glm::ivec2 res(1920, 1080);
    auto pairs = [&] {
        std::vector<int> out;
        for (const auto& q : model->ProjectedPoints) out.push_back(model->FindVirtualPoint(q.virtualPointId));
        return out;
    };
    auto add = [&](bool virtualPoint) {
        if (virtualPoint) AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.5f), res);
        else AddProjectedPoint(*model, glm::vec2(0.5f), res);
    };
    AddProjectedPoint(*model, {0.1f, 0.1f}, res);
    AddProjectedPoint(*model, {0.2f, 0.2f}, res);
    AddProjectedPoint(*model, {0.3f, 0.3f}, res);
    struct Step
    {
        const char* what;
        std::function<void()> edit;
        std::vector<int> pairs; // the virtual partner of each projected point, -1 none
    };
    const Step steps[] = {
        {"a virtual point takes the free projected point at its place", [&] { add(true); }, {0, -1, -1}},
        {"and the next one the next", [&] { add(true); }, {0, 1, -1}},
        {"the third projected point paired by hand", [&] { model->ProjectedPoints[2].virtualPointId = model->VirtualPoints[0].id; },
         {0, 1, 0}},
        {"a third virtual point leaves that pair alone", [&] { add(true); }, {0, 1, 0}},
        {"a fourth virtual point finds no projected point at its place", [&] { add(true); }, {0, 1, 0}},
        {"a fourth projected point takes the virtual point at its place", [&] { add(false); }, {0, 1, 0, 3}},
        {"the first projected point removed", [&] { RemoveProjectedPoint(*model, 0); }, {1, 0, 3}},
        {"a new projected point becomes a second partner of the fourth virtual point", [&] { add(false); },
         {1, 0, 3, 3}},
        {"removing that virtual point clears both pairs", [&] { RemoveVirtualPoint(*model, 3); }, {1, 0, -1, -1}},
        {"removing the first clears its pair and keeps the second's", [&] { RemoveVirtualPoint(*model, 0); },
         {0, -1, -1, -1}},
    };
    for (const Step& s : steps)
    {
        s.edit();
        EXPECT_EQ(pairs(), s.pairs) << s.what;
    }
}

// In the "3DCal" view: clicks on the right half add projected points, a click on the stage in
// the left half adds a virtual point where the projector's ray meets it; a drag moves a point,
// arrow keys nudge it one pixel, Delete removes it; each is one undo step.
TEST_F(PoseEditingTest, TheViewAddsDragsNudgesAndDeletesEachAsOneStep)
{
    // A wall in front of the projector, which it observes.
    VPrimitive* wall = AddObservedWall();
    undo->ClearHistory();
    model->CalOnChange = false;

    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ASSERT_GT(ProjectedSize().x, 50.0f) << "the view is drawn";

    ClickAt(InProjected({0.25f, 0.5f}));
    ASSERT_EQ(model->ProjectedPoints.size(), 1u);
    EXPECT_LT(glm::length((Screen(model->ProjectedPoints[0]) - glm::vec2(0.25f, 0.5f)) * ProjectedSize()), 1.01f);
    EXPECT_EQ(model->SelectedProjectedIndex, 0);
    EXPECT_EQ(undo->History().size(), 1u);

    ClickAt(InVirtual({0.5f, 0.5f}));
    ASSERT_EQ(model->VirtualPoints.size(), 1u);
    EXPECT_NEAR(model->VirtualPoints[0].World().z, -5.75f, 0.01f) << "on the wall's front";
    EXPECT_EQ(undo->History().size(), 2u);

    // A miss (the sky above the wall is not observed) adds nothing.
    p->RemoveObservedObjects({wall});
    undo->ClearHistory();
    ClickAt(InVirtual({0.8f, 0.2f}));
    EXPECT_EQ(model->VirtualPoints.size(), 1u);
    EXPECT_TRUE(undo->History().empty());

    // Drag the projected point 40 px to the right.
    DragFrom(InProjected(Screen(model->ProjectedPoints[0])), {10.0f, 0.0f}, 4);
    const glm::vec2 dragged = Screen(model->ProjectedPoints[0]);
    EXPECT_NEAR(dragged.x, 0.25f + 40.0f / ProjectedSize().x, 1e-4f);
    ASSERT_EQ(undo->History().size(), 1u) << "the drag is one step";
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(model->ProjectedPoints.size(), 1u);
    EXPECT_NEAR(Screen(model->ProjectedPoints[0]).x, 0.25f, 1e-5f);
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(Screen(model->ProjectedPoints[0]).x, dragged.x, 1e-5f);

    // Nudge it: select it (its button in the table), two presses of Right, one of Down.
    model->SelectedProjectedIndex = 0;
    undo->ClearHistory();
    const glm::vec2 away = InProjected({0.6f, 0.6f});
    Mouse(away.x, away.y, false);
    EditorFrame();
    PressKey(UiKey_Right);
    PressKey(UiKey_Right);
    PressKey(UiKey_Down);
    EXPECT_NEAR(Screen(model->ProjectedPoints[0]).x, dragged.x + 2.0f / 1920.0f, 1e-5f);
    EXPECT_NEAR(Screen(model->ProjectedPoints[0]).y, 0.5f + 1.0f / 1080.0f, 1e-5f);
    EXPECT_FALSE(undo->History().empty());

    // Delete removes the selected point; Backspace over the left half the last virtual one.
    model->SelectedProjectedIndex = 0;
    undo->ClearHistory();
    PressKey(127);
    EXPECT_TRUE(model->ProjectedPoints.empty());
    EXPECT_EQ(undo->History().size(), 1u);
    const glm::vec2 left = InVirtual({0.1f, 0.9f});
    Mouse(left.x, left.y, false);
    EditorFrame();
    PressKey(8);
    EXPECT_TRUE(model->VirtualPoints.empty());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->VirtualPoints.size(), 1u) << "undo brings it back";

    // With Ctrl held a click adds nothing.
    IsControlDown = true;
    ClickAt(InProjected({0.7f, 0.3f}));
    IsControlDown = false;
    EXPECT_TRUE(model->ProjectedPoints.empty());
}

// Delete or Backspace pressed while an arrow still nudges the selected point: the nudge is
// one step and the removal the next, so one undo gives the point back where it was nudged to
// and a second one where it was before.
TEST_F(PoseEditingTest, ARemovalWhileAnArrowIsHeldComesAfterTheNudgeAsItsOwnStep)
{
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ClickAt(InProjected({0.25f, 0.5f}));
    ASSERT_EQ(model->ProjectedPoints.size(), 1u);
    const glm::vec2 start = Screen(model->ProjectedPoints[0]);

    const struct
    {
        const char* name;
        int key;
    } cases[] = {{"Delete", 127}, {"Backspace", 8}};
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases)
    {
        ASSERT_EQ(model->ProjectedPoints.size(), 1u) << c.name;
        model->SelectedProjectedIndex = 0;
        undo->ClearHistory();
        const glm::vec2 away = InProjected({0.6f, 0.6f});
        Mouse(away.x, away.y, false);
        EditorFrame();
        io.KeysDown[UiKey_Right] = true;
        EditorFrame();
        EditorFrame();
        const glm::vec2 nudged = Screen(model->ProjectedPoints[0]);
        ASSERT_GT(nudged.x, start.x) << c.name << ": the held arrow nudges";
        PressKey(c.key);
        io.KeysDown[UiKey_Right] = false;
        EditorFrame();
        EditorFrame();
        EXPECT_TRUE(model->ProjectedPoints.empty()) << c.name;
        EXPECT_EQ(undo->History().size(), 2u) << c.name;

        ASSERT_TRUE(undo->Undo()) << c.name;
        ASSERT_EQ(model->ProjectedPoints.size(), 1u) << c.name << ": the removal's undo brings the point back";
        EXPECT_NEAR(Screen(model->ProjectedPoints[0]).x, nudged.x, 1e-5f) << c.name << ": where it was nudged to";
        ASSERT_TRUE(undo->Undo()) << c.name;
        ASSERT_EQ(model->ProjectedPoints.size(), 1u) << c.name;
        EXPECT_NEAR(Screen(model->ProjectedPoints[0]).x, start.x, 1e-5f) << c.name << ": the nudge's undo";
    }
}

// "Add point here" in the view's menu adds the point where the right click was, on either half,
// also where the menu has to open above the click to fit on the screen.
TEST_F(PoseEditingTest, AddPointHereAddsWhereTheRightClickWas)
{
    AddObservedWall();
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = io.DisplaySize;
    const struct
    {
        const char* name;
        bool virtualHalf;
        glm::vec2 at;
        bool screenEndsBelow;  // the screen ends just below the click: the menu opens above it
    } cases[] = {
        {"virtual", true, {0.3f, 0.4f}, false},
        {"virtual, menu above", true, {0.6f, 0.8f}, true},
        {"projected", false, {0.4f, 0.3f}, false},
        {"projected, menu above", false, {0.7f, 0.85f}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const glm::vec2 click = c.virtualHalf ? InVirtual(c.at) : InProjected(c.at);
        io.DisplaySize = c.screenEndsBelow ? ImVec2(display.x, click.y + 8.0f) : display;
        const size_t virtuals = model->VirtualPoints.size(), projected = model->ProjectedPoints.size();
        Mouse(click.x, click.y, false);
        EditorFrame();
        io.MouseDown[1] = true;
        EditorFrame();
        io.MouseDown[1] = false;
        EditorFrame();
        ASSERT_FALSE(g.OpenPopupStack.empty());
        ImGuiWindow* menu = g.OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        if (c.screenEndsBelow)
        {
            EXPECT_LT(menu->Pos.y, click.y - 4.0f) << "the menu opens above the click";
        }
        const ImGuiID item = ImHashStr("Add point here", 0, menu->ID);
        float itemY = -1.0f;
        for (float y = menu->Pos.y + 2.0f; itemY < 0.0f && y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            Mouse(menu->Pos.x + 20.0f, y, false);
            EditorFrame();
            if (g.HoveredId == item) itemY = y;
        }
        ASSERT_GE(itemY, 0.0f) << "the menu has the item";
        Click(menu->Pos.x + 20.0f, itemY);
        EditorFrame();
        io.DisplaySize = display;
        // Within the pixel Dear ImGui rounds the pointer to.
        if (c.virtualHalf)
        {
            ASSERT_EQ(model->VirtualPoints.size(), virtuals + 1);
            const glm::vec2 size = model->ViewVirtualMax - model->ViewVirtualMin;
            EXPECT_LT(glm::length((model->VirtualPoints.back().projection - c.at) * size), 0.75f);
        }
        else
        {
            ASSERT_EQ(model->ProjectedPoints.size(), projected + 1);
            EXPECT_LT(glm::length((Screen(model->ProjectedPoints.back()) - c.at) * ProjectedSize()), 0.75f);
        }
    }
}

// A click or Enter on the canvas beside the two pictures (below, above or right of the output,
// below the projector's picture) adds no point: a projected point there would lie off the
// projector's image and still be paired and solved with.
TEST_F(PoseEditingTest, AClickBesideThePicturesAddsNoPoint)
{
    AddObservedWall();
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    const struct
    {
        const char* name;
        bool virtualHalf;
        glm::vec2 at;
    } cases[] = {
        {"below the output", false, {0.5f, 1.1f}},
        {"above the output", false, {0.5f, -0.1f}},
        {"right of the output", false, {1.05f, 0.5f}},
        {"below the picture", true, {0.5f, 1.1f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const glm::vec2 at = c.virtualHalf ? InVirtual(c.at) : InProjected(c.at);
        undo->ClearHistory();
        ClickAt(at);
        PressKey(UiKey_Enter);
        EXPECT_TRUE(model->ProjectedPoints.empty());
        EXPECT_TRUE(model->VirtualPoints.empty());
        EXPECT_TRUE(undo->History().empty());
    }
    // Inside the output a click still adds one.
    ClickAt(InProjected({0.5f, 0.9f}));
    EXPECT_EQ(model->ProjectedPoints.size(), 1u);
}

// A virtual point whose stored tracker pair names no tracker point (one that no longer exists)
// has no pair: it is moved on the stage like any unpaired point.
TEST_F(PoseEditingTest, APointWhosePairNamesNoTrackerPointDragsLikeAnUnpairedOne)
{
    AddObservedWall();
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ClickAt(InVirtual({0.5f, 0.5f}));
    ASSERT_EQ(model->VirtualPoints.size(), 1u);
    for (const int64_t stored : {int64_t(-1), int64_t(987654), int64_t(0)})
    {
        SCOPED_TRACE(stored);
        model->VirtualPoints[0].zovAdaruId = stored;
        const glm::vec2 before = model->VirtualPoints[0].projection;
        DragFrom(InVirtual(before), {10.0f, 0.0f}, 4);
        EXPECT_GT(model->VirtualPoints[0].projection.x, before.x + 0.5f * 40.0f / (model->ViewVirtualMax.x - model->ViewVirtualMin.x));
        EXPECT_NEAR(model->VirtualPoints[0].World().z, -5.75f, 0.01f) << "picked on the wall again";
    }
}

// The pose is set up against the objects the projector observes, seen or not: a wall hidden in
// the viewport (its own flag or a hidden folder above it) still takes a virtual point.
TEST_F(PoseEditingTest, AHiddenObservedObjectStillTakesAVirtualPoint)
{
    AddObservedWall(true);
    undo->ClearHistory();
    model->CalOnChange = false;

    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ClickAt(InVirtual({0.5f, 0.5f}));
    ASSERT_EQ(model->VirtualPoints.size(), 1u) << "a hidden observed object is picked";
    EXPECT_NEAR(model->VirtualPoints[0].World().z, -5.75f, 0.01f) << "on the wall's front";
    EXPECT_EQ(undo->History().size(), 1u);
}

// Every edit made in the view is one undo step of the points' own records, and undo and redo
// give the setup back exactly as it was written before and after the edit.
// The view's keys over the projected half: L shows and hides the labels, S switches the
// vertex snap (not with Ctrl), Enter adds a point where the mouse is and selects it, Escape
// lets go of the selection.
TEST_F(PoseEditingTest, TheViewsKeysSwitchLabelsAndSnapAddAPointAndClearTheSelection)
{
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    const glm::vec2 at = InProjected({0.3f, 0.4f});
    Mouse(at.x, at.y, false);
    EditorFrame();
    const bool snapBefore = GetVertexSnap();
    SetVertexSnap(false);
    const struct
    {
        const char* name;
        int key;
        bool ctrl;
        bool labels, snap;
    } keys[] = {
        {"L", 'l', false, true, false},
        {"L again", 'l', false, false, false},
        {"S", 's', false, false, true},
        {"Ctrl+S", 's', true, false, true},
        {"S again", 's', false, false, false},
    };
    model->MarkerLabels = false;
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.name);
        IsControlDown = k.ctrl;
        PressKey(k.key);
        IsControlDown = false;
        EXPECT_EQ(model->MarkerLabels, k.labels);
        EXPECT_EQ(GetVertexSnap(), k.snap);
    }
    SetVertexSnap(snapBefore);

    undo->ClearHistory();
    PressKey(UiKey_Enter);
    ASSERT_EQ(model->ProjectedPoints.size(), 1u);
    EXPECT_LT(glm::length((Screen(model->ProjectedPoints[0]) - glm::vec2(0.3f, 0.4f)) * ProjectedSize()), 1.01f);
    EXPECT_EQ(model->SelectedProjectedIndex, 0);
    EXPECT_EQ(undo->History().size(), 1u);
    PressKey(UiKey_Escape);
    EXPECT_EQ(model->SelectedProjectedIndex, -1);
    EXPECT_EQ(model->SelectedVirtualIndex, -1);
    EXPECT_EQ(model->ProjectedPoints.size(), 1u) << "Escape removes nothing";

    // With nothing selected the arrows move the pointer itself (the window puts it there before
    // the next frame): one pixel a press, ten with Shift, none with Ctrl; no point moves.
    const glm::vec2 point = Screen(model->ProjectedPoints[0]);
    const struct
    {
        const char* name;
        int key;
        bool shift, ctrl;
        ImVec2 moved;
    } arrows[] = {
        {"Right", UiKey_Right, false, false, ImVec2(1, 0)},
        {"Up", UiKey_Up, false, false, ImVec2(0, -1)},
        {"Shift+Left", UiKey_Left, true, false, ImVec2(-10, 0)},
        {"Ctrl+Down", UiKey_Down, false, true, ImVec2(0, 0)},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& a : arrows)
    {
        SCOPED_TRACE(a.name);
        const ImVec2 before = io.MousePos;
        IsShiftDown = a.shift;
        IsControlDown = a.ctrl;
        io.KeysDown[a.key] = true;
        EditorFrame();
        EXPECT_EQ(io.MousePos.x - before.x, a.moved.x);
        EXPECT_EQ(io.MousePos.y - before.y, a.moved.y);
        EXPECT_EQ(io.WantSetMousePos, a.moved.x != 0.0f || a.moved.y != 0.0f);
        io.KeysDown[a.key] = false;
        IsShiftDown = IsControlDown = false;
        EditorFrame();
    }
    EXPECT_EQ(Screen(model->ProjectedPoints[0]), point);
    EXPECT_EQ(model->SelectedProjectedIndex, -1);
}

// The labels switch a project stored is the one the editor opens with, either way, and the one
// it writes back.
TEST_F(PoseEditingTest, TheStoredLabelsSwitchIsTheOneTheEditorOpensWith)
{
    for (const bool stored : {true, false})
    {
        SCOPED_TRACE(stored);
        model->MarkerLabels = stored;
        p->PoseSetup->ShowLabels = !stored;  // what the previous project left in the switch
        ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
        EXPECT_EQ(model->MarkerLabels, stored);
        EXPECT_EQ(p->PoseSetup->ShowLabels, stored);
    }
}

TEST_F(PoseEditingTest, UndoAndRedoOfTheViewsEditsGiveTheSetupBackExactly)
{
    AddObservedWall();
    model->CalOnChange = false;
    model->AutoAssignType = 1;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());

    auto written = [&] { return p->PoseSetup->ContentJson(); };
    auto drag = [&](glm::vec2 from, glm::vec2 by) {
        Mouse(from.x, from.y, false);
        EditorFrame();
        Mouse(from.x, from.y, true);
        EditorFrame();
        for (int k = 1; k <= 4; ++k)
        {
            Mouse(from.x + by.x * k / 4.0f, from.y + by.y * k / 4.0f, true);
            EditorFrame();
        }
        Mouse(from.x + by.x, from.y + by.y, false);
        EditorFrame();
        EditorFrame();
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"click a projected point", [&] { ClickAt(InProjected({0.25f, 0.5f})); }},
        {"click a virtual point on the wall", [&] { ClickAt(InVirtual({0.5f, 0.5f})); }},
        {"drag the projected point", [&] { drag(InProjected(Screen(model->ProjectedPoints[0])), {40.0f, 10.0f}); }},
        {"nudge it",
         [&] {
             model->SelectedProjectedIndex = 0;
             const glm::vec2 away = InProjected({0.6f, 0.6f});
             Mouse(away.x, away.y, false);
             EditorFrame();
             PressKey(UiKey_Right); // a press and its release: one nudge
         }},
        {"delete the virtual point",
         [&] {
             const glm::vec2 left = InVirtual({0.1f, 0.9f});
             Mouse(left.x, left.y, false);
             EditorFrame();
             PressKey(8);
         }},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        undo->ClearHistory();
        const std::string before = written();
        step.act();
        const std::string after = written();
        ASSERT_NE(after, before);
        ASSERT_EQ(undo->History().size(), 1u) << "one step";
        EXPECT_EQ(undo->History().back().record.find("Points."), std::string::npos)
            << "the points are recorded by their own objects";
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(written(), before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(written(), after);
        EditorFrame();
        EXPECT_EQ(written(), after) << "a frame after the redo changes nothing";
    }
    EXPECT_TRUE(model->VirtualPoints.empty());
    ASSERT_EQ(model->ProjectedPoints.size(), 1u);
    EXPECT_EQ(model->ProjectedPoints[0].virtualPointId, -1) << "its pair went with the virtual point";
}

// "Calibrate" in the panel solves the pairs into the projector's pose as one undo step; the
// status line reports the error; undo puts the projector back.
TEST_F(PoseEditingTest, CalibrateInThePanelIsOneStepAndTheViewIsDrawn)
{
    const TrueLens t;
    AddTruthWithPairs(t);
    model->CalOnChange = false;
    TrueLens start = t;
    start.position += glm::vec3(0.2f, 0.1f, 0.0f);
    start.hfov = 44.0f;
    start.hshift = start.vshift = 0.0f;
    PlaceProjector(*p, start);
    ReprojectVirtualPoints(*model, *p);
    const glm::vec3 before = p->Position.current;
    undo->ClearHistory();

    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ASSERT_NE(model->CalibrateButtonMax, model->CalibrateButtonMin) << "the button is drawn";
    const glm::vec2 button = (model->CalibrateButtonMin + model->CalibrateButtonMax) * 0.5f;
    ClickAt(button);
    EXPECT_EQ(model->SolveStatus, PoseSolveStatus_Solved);
    EXPECT_LT(glm::length(p->Position.current - t.position), 0.01f);
    ASSERT_EQ(undo->History().size(), 1u) << "one step";
    char buffer[96];
    int colour = 0;
    EXPECT_EQ(std::string(PoseStatusText(model->SolveStatus, model->ResultError, buffer, sizeof buffer, colour))
                  .rfind("Last reprojection error: 0.0", 0),
              0u);

    // The picture of the view with the twelve pairs, to look at.
    {
        vxtest::ImGuiOffscreen target(1600, 2000);
        ASSERT_TRUE(target.Ready());
        target.NewFrame();
        const glm::vec2 over = InProjected({0.5f, 0.5f});
        Mouse(over.x, over.y, false);
        EditorFrame();
        const vxapp::WindowImage image = target.Draw(0.1f);
        const auto png = std::filesystem::path(::testing::TempDir()) / "pose-view.png";
        ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
        std::printf("pose view picture: %s\n", png.string().c_str());
    }

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Position.current, before);
    EXPECT_FLOAT_EQ(p->HFov.current, 44.0f);
}

// The panel's "Calibrate" solves only with six virtual and six projected points or more: below
// that in either list the button is off and a click changes nothing. "Update ZovAdaru points"
// without a virtual point says so and changes nothing either.
TEST_F(PoseEditingTest, ThePanelsCalibrateWantsSixOfEachAndUpdateWantsAPoint)
{
    const TrueLens t;
    VProjector* truth = AddProjector();
    PlaceProjector(*truth, t);
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> screens;
    TwelvePairs(*truth, worlds, screens);
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    {
        CapturedLog log;
        const glm::vec2 update = (model->UpdateTrackerButtonMin + model->UpdateTrackerButtonMax) * 0.5f;
        undo->ClearHistory();
        ClickAt(update);
        EXPECT_TRUE(log.Has("Okul", "No virtual points to update.")) << log.Text();
        EXPECT_TRUE(undo->History().empty());
    }
    const struct
    {
        size_t virtuals, projected;
        bool solves;
    } cases[] = {{5, 6, false}, {6, 5, false}, {6, 6, true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.virtuals) + " virtual, " + std::to_string(k.projected) + " projected");
        model->VirtualPoints.clear();
        model->ProjectedPoints.clear();
        model->AutoAssignType = 1;
        for (size_t i = 0; i < k.virtuals; ++i) AddVirtualPoint(*model, worlds[i], glm::vec2(0.5f), {1920, 1080});
        for (size_t i = 0; i < k.projected; ++i) AddProjectedPoint(*model, screens[i], {1920, 1080});
        model->SolveStatus = PoseSolveStatus_NotSolved;
        EditorFrame();
        undo->ClearHistory();
        LetASecondPass();
        ClickAt((model->CalibrateButtonMin + model->CalibrateButtonMax) * 0.5f);
        EXPECT_EQ(model->SolveStatus != PoseSolveStatus_NotSolved, k.solves);
        EXPECT_EQ(undo->History().size(), k.solves ? 1u : 0u);
    }
}

// "Max delta [px]" under "Adjust projected points": a number typed into it is one undo step
// when the field is left, whatever the number of keys, and undo gives the value before back.
TEST_F(PoseEditingTest, AMaxDeltaTypedIntoThePanelIsOneStep)
{
    p->FixProjectionPts.SetSilently(true);
    p->ReprojectionDelta.SetSilently(10);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    // The stepper's text field, under the projector's scope and its setup's in the panel's child.
    char scope[32];
    std::snprintf(scope, sizeof scope, "##pose_ui_%u", p->VXId());
    PoseEstimationSetup* setup = p->PoseSetup;
    float fieldY = -1.0f, fieldX = -1.0f;
    FindPanelField("Maxdelta[px]", 30.0f, fieldX, fieldY, [&](ImGuiWindow* w) {
        return ImHashStr("Max delta [px]", 0, ImHashData(&setup, sizeof setup, ImHashStr(scope, 0, w->ID)));
    });
    ASSERT_GE(fieldY, 0.0f) << "the field is drawn";
    undo->ClearHistory();
    LetASecondPass();
    Click(fieldX, fieldY);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyCtrl = true;
    io.KeysDown['A'] = true;
    EditorFrame();
    io.KeysDown['A'] = false;
    io.KeyCtrl = false;
    for (const char* key : {"2", "5"})
    {
        io.AddInputCharactersUTF8(key);
        EditorFrame();
    }
    io.KeysDown[UiKey_Enter] = true;
    EditorFrame();
    io.KeysDown[UiKey_Enter] = false;
    EditorFrame();
    EditorFrame();
    EXPECT_EQ(p->ReprojectionDelta.current, 25);
    ASSERT_EQ(undo->History().size(), 1u) << "one step for the typed number";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->ReprojectionDelta.current, 10);
}

// "Valid HFOV [deg]" of the pose panel's solve settings: a bound typed into it (Ctrl+click
// makes the field a text field) is one undo step, and undo gives the bound before back.
TEST_F(PoseEditingTest, AValidFieldOfViewTypedIntoThePanelIsOneStep)
{
    p->LockFL.SetSilently(false);
    p->VRange.SetSilently(glm::vec2(20.0f, 150.0f));
    model->ResolveAlgorithm = 0;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    char scope[32];
    std::snprintf(scope, sizeof scope, "##pose_ui_%u", p->VXId());
    PoseEstimationSetup* setup = p->PoseSetup;
    const int first = 0;
    float fieldX = -1.0f, fieldY = -1.0f;
    FindPanelField("ValidHFOV[deg]", 20.0f, fieldX, fieldY, [&](ImGuiWindow* w) {
        const ImGuiID label =
            ImHashStr("Valid HFOV [deg]##projector3dcal", 0, ImHashData(&setup, sizeof setup, ImHashStr(scope, 0, w->ID)));
        return ImHashData(&first, sizeof first, label);
    });
    ASSERT_GE(fieldY, 0.0f) << "the field is drawn";
    undo->ClearHistory();
    LetASecondPass();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    Click(fieldX, fieldY);
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeysDown['A'] = true;
    EditorFrame();
    io.KeysDown['A'] = false;
    io.KeyCtrl = false;
    io.AddInputCharactersUTF8("30");
    EditorFrame();
    io.KeysDown[UiKey_Enter] = true;
    EditorFrame();
    io.KeysDown[UiKey_Enter] = false;
    EditorFrame();
    EditorFrame();
    EXPECT_FLOAT_EQ(p->VRange.current.x, 30.0f);
    ASSERT_EQ(undo->History().size(), 1u) << "one step for the typed bound";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(p->VRange.current.x, 20.0f);
}

// The status line asks for a solve again as soon as the pairs change after one.
TEST_F(PoseEditingTest, TheStatusLineAsksForCalibrateAgainAfterThePointsChange)
{
    const TrueLens t;
    AddTruthWithPairs(t);
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    const auto status = [&] {
        char buffer[96];
        int colour = 0;
        return std::string(PoseStatusText(model->SolveStatus, model->ResultError, buffer, sizeof buffer, colour));
    };
    // The button moves down as the points list grows: it is found where the last frame drew it.
    const auto calibrate = [&] { ClickAt((model->CalibrateButtonMin + model->CalibrateButtonMax) * 0.5f); };
    calibrate();
    ASSERT_EQ(status().rfind("Last reprojection error: ", 0), 0u) << status();

    ClickAt(InProjected({0.9f, 0.9f}));
    ASSERT_EQ(model->ProjectedPoints.size(), 13u);
    EXPECT_EQ(status(), "Click calibrate.") << "a point added";

    calibrate();
    ASSERT_EQ(status().rfind("Last reprojection error: ", 0), 0u) << status();
    const glm::vec2 over = InProjected({0.5f, 0.5f});
    Mouse(over.x, over.y, false);
    EditorFrame();
    PressKey(8); // Backspace over the right half: the last projected point
    ASSERT_EQ(model->ProjectedPoints.size(), 12u);
    EXPECT_EQ(status(), "Click calibrate.") << "a point removed";
}

// The edit record of a setup holds its members before and after: applied it puts them back
// whole, and a record of another kind is refused with the setup unchanged.
TEST_F(PoseEditingTest, AnEditRecordPutsTheMembersBackAndABadOneChangesNothing)
{
    {
        PoseSetupEdit edit(*p->PoseSetup);
        AddProjectedPoint(*model, {0.1f, 0.2f}, {1920, 1080});
        AddProjectedPoint(*model, {0.3f, 0.4f}, {1920, 1080});
    }
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(model->ProjectedPoints.empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(model->ProjectedPoints.size(), 2u);
    EXPECT_FLOAT_EQ(model->ProjectedPoints[1].screen[1], 0.4f);

    rapidjson::Document bad;
    bad.Parse(R"({"Points.Projected": 7})");
    Logger logger;
    SetLogger(&logger);
    EXPECT_FALSE(p->PoseSetup->RestoreContent(bad));
    SetLogger(nullptr);
    EXPECT_NE(logger.WindowText().find("is not a list"), std::string::npos);
    EXPECT_EQ(model->ProjectedPoints.size(), 2u);
}

// With "Render calibration points" on, the projector's frame is the calibration picture: the
// background, a filled circle at a paired point, a ring at an unpaired one, the crosshair at
// the editor's mouse.
TEST_F(PoseEditingTest, TheProjectorShowsTheCalibrationPictureOfItsPoints)
{
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    p->CalibrationCircleRadius.SetSilently(10.0f);
    p->CalibrationLineThickness.SetSilently(2.0f);
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.25f), {640, 360});
    model->AutoAssignType = 1;
    AddProjectedPoint(*model, {0.25f, 0.25f}, {640, 360}); // paired with the virtual point
    model->AutoAssignType = 0;
    AddProjectedPoint(*model, {0.75f, 0.75f}, {640, 360});
    p->PoseSetup->CursorPosition.SetSilently({0.5f, 0.5f});
    p->RenderCalibrationPoints.SetSilently(true);
    p->UpdateFrame();
    // What the outputs show, although the projector's program has no output node.
    std::vector<unsigned char> rgba;
    ASSERT_NO_FATAL_FAILURE(ReadShownFrame(*p, rgba));
    auto at = [&](int x, int y) { return ShownPixel(rgba, x, y); };
    const glm::ivec3 blue(0, 0, 255), yellow(255, 255, 0);
    EXPECT_EQ(at(40, 300), blue) << "background";
    EXPECT_EQ(at(160, 90), yellow) << "filled: the paired point";
    EXPECT_EQ(at(480, 270), blue) << "a ring: the unpaired point's centre is open";
    EXPECT_EQ(at(480 + 10, 270), yellow) << "on the ring";
    EXPECT_EQ(at(320, 20), yellow) << "the crosshair's column";
    EXPECT_EQ(at(600, 180), yellow) << "the crosshair's row";
    EXPECT_EQ(at(320 + 10, 180), blue) << "an open ring around the mouse";
    EXPECT_EQ(at(320, 180), yellow) << "and a dot on it";
}

// A projector's capture texture is its pose setup's calibration picture, the circles without
// the crosshair the outputs add, once the setup has drawn one: what the editor shows while the
// points are rendered and what the projected point popup magnifies.
TEST_F(PoseEditingTest, AProjectorsCaptureTextureIsItsPoseSetupsCalibrationPicture)
{
    EXPECT_EQ(p->GetCaptureTexture(), nullptr) << "no picture drawn yet";
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.25f), {640, 360});
    model->AutoAssignType = 1;
    AddProjectedPoint(*model, {0.25f, 0.25f}, {640, 360});
    p->PoseSetup->CursorPosition.SetSilently({0.5f, 0.5f});
    p->RenderCalibrationPoints.SetSilently(true);
    p->UpdateFrame();
    const NodeTextureRef capture = p->GetCaptureTexture();
    ASSERT_TRUE(capture);
    const GlFboRef picture = capture->Framebuffer();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(glm::ivec2(picture->GetWidth(), picture->GetHeight()), glm::ivec2(640, 360));
    // One pixel, (x, y) from the top-left.
    auto colourAt = [&picture](int x, int y) {
        unsigned char q[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, picture->GetId());
        glReadPixels(x, 359 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, q);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return glm::ivec3(q[0], q[1], q[2]);
    };
    EXPECT_EQ(colourAt(160, 90), glm::ivec3(255, 255, 0)) << "the paired point";
    EXPECT_EQ(colourAt(320, 20), glm::ivec3(0, 0, 255)) << "no crosshair";
    EXPECT_NE(capture->GetId(), p->GetContentTexture()->GetId()) << "the outputs' picture is another";
}

// A circle radius typed far beyond the picture draws a disc that covers it all: the drawing
// never takes a radius or a ring width it cannot draw.
TEST_F(PoseEditingTest, AHugeCircleRadiusCoversThePictureInsteadOfFailingTheDraw)
{
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    p->CalibrationLineThickness.SetSilently(2.0f);
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.25f), {640, 360});
    model->AutoAssignType = 1;
    AddProjectedPoint(*model, {0.25f, 0.25f}, {640, 360}); // paired: a filled disc
    model->AutoAssignType = 0;
    AddProjectedPoint(*model, {0.75f, 0.75f}, {640, 360}); // unpaired: a ring
    model->SelectedProjectedIndex = 1;                      // and the selection's second ring
    p->PoseSetup->CursorPosition.SetSilently({-1.0f, -1.0f});
    p->RenderCalibrationPoints.SetSilently(true);
    for (const float radius : {40000.0f, 5.0e9f, 3.0e38f})
    {
        p->CalibrationCircleRadius.SetSilently(radius);
        p->PoseSetup->RequestRedraw();
        p->UpdateFrame();
        std::vector<unsigned char> rgba;
        ASSERT_NO_FATAL_FAILURE(ReadShownFrame(*p, rgba)) << radius;
        for (const glm::ivec2 at : {glm::ivec2(0, 0), glm::ivec2(639, 359), glm::ivec2(160, 90), glm::ivec2(480, 270)})
            EXPECT_EQ(ShownPixel(rgba, at.x, at.y), glm::ivec3(255, 255, 0)) << radius << " at " << at.x << ", " << at.y;
    }
}

// A radius or thickness read far beyond the picture (or no finite number) draws the crosshair
// as wide as the picture: a radius covers it in the circle colour with the ring and dot at the
// mouse still there, a thickness covers it with the dot.
TEST_F(PoseEditingTest, AHugeRadiusOrThicknessDrawsTheCrosshairAcrossThePicture)
{
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    p->PoseSetup->CursorPosition.SetSilently({0.5f, 0.5f});
    p->RenderCalibrationPoints.SetSilently(true);
    const glm::ivec3 blue(0, 0, 255), yellow(255, 255, 0);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float radius, thickness;
        glm::ivec3 corner, ring, mouse;
    } cases[] = {
        {3.0e38f, 2.0f, yellow, blue, yellow},
        {inf, 2.0f, yellow, blue, yellow},
        {10.0f, 3.0e38f, yellow, yellow, yellow},
        {10.0f, inf, yellow, yellow, yellow},
    };
    for (const Case& c : cases)
    {
        p->CalibrationCircleRadius.SetSilently(c.radius);
        p->CalibrationLineThickness.SetSilently(c.thickness);
        p->PoseSetup->RequestRedraw();
        p->UpdateFrame();
        std::vector<unsigned char> rgba;
        ASSERT_NO_FATAL_FAILURE(ReadShownFrame(*p, rgba));
        auto at = [&](int x, int y) { return ShownPixel(rgba, x, y); };
        const std::string label = std::to_string(c.radius) + " / " + std::to_string(c.thickness);
        EXPECT_EQ(at(40, 300), c.corner) << label;
        EXPECT_EQ(at(320 + 10, 180 + 10), c.ring) << label;
        EXPECT_EQ(at(320, 180), c.mouse) << label;
    }
}

// On a machine that does not show the projector its output is downsampled, and the
// calibration picture with it: circles, rings and their line widths are halved; off, the
// outputs show the program's result again.
TEST_F(PoseEditingTest, TheCalibrationPictureIsDownsampledWithTheProjector)
{
    StandInMachineEntry here;  // on 127.0.0.1
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    DefaultClusterLink().enabled = true;
    GetContentDrawingHooks().downsamplePower = [] { return 1; };
    p->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    p->WorkOn.Set({"10.0.0.2"}, PropFlag_FromRecord);
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    p->CalibrationCircleRadius.SetSilently(20.0f);
    p->CalibrationLineThickness.SetSilently(4.0f);
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.25f), {640, 360});
    model->AutoAssignType = 1;
    AddProjectedPoint(*model, {0.25f, 0.25f}, {640, 360});
    model->AutoAssignType = 0;
    AddProjectedPoint(*model, {0.75f, 0.75f}, {640, 360});
    p->PoseSetup->CursorPosition.SetSilently({-1.0f, -1.0f});  // no crosshair
    p->RenderCalibrationPoints.SetSilently(true);
    p->UpdateFrame();
    const NodeTextureRef shown = p->GetContentTexture();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->GetWidth(), 320);
    ASSERT_EQ(shown->GetHeight(), 180);
    std::vector<unsigned char> rgba(320 * 180 * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, shown->Framebuffer()->GetId());
    glReadPixels(0, 0, 320, 180, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto at = [&](int x, int y) {
        const unsigned char* q = &rgba[((179 - y) * 320 + x) * 4];
        return glm::ivec3(q[0], q[1], q[2]);
    };
    const glm::ivec3 blue(0, 0, 255), yellow(255, 255, 0);
    EXPECT_EQ(at(80, 45), yellow) << "the paired point's disc";
    EXPECT_EQ(at(80 + 8, 45), yellow) << "its radius halved: 10 px";
    EXPECT_EQ(at(80 + 13, 45), blue);
    EXPECT_EQ(at(240, 135), blue) << "the unpaired point's open centre";
    EXPECT_EQ(at(240 + 10, 135), yellow) << "on its ring";
    EXPECT_EQ(at(240 + 18, 135), blue) << "the ring, as wide as its radius, halved: 5 to 15 px out";
    p->RenderCalibrationPoints.SetSilently(false);
    p->UpdateFrame();
    EXPECT_FALSE(p->GetContentTexture()) << "the program without an output node shows nothing";
    GetContentDrawingHooks() = ContentDrawingHooks{};
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

// The projector's Projected points node hands on the circles of the points, as drawn for the
// projector's picture but without the crosshair.
TEST_F(PoseEditingTest, TheProjectedPointsNodeHandsOnTheCirclesOfThePoints)
{
    p->BuildDefaultNodeProgram();
    auto* points = dynamic_cast<VXProjectedPointsNode*>(p->ProjectedPointsNode);
    ASSERT_NE(points, nullptr);
    p->Resolution.SetSilently({640, 360});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 1.0f});
    p->CalibrationCircleColor.SetSilently({1.0f, 1.0f, 0.0f});
    p->CalibrationCircleRadius.SetSilently(10.0f);
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.25f), {640, 360});
    model->AutoAssignType = 1;
    AddProjectedPoint(*model, {0.25f, 0.25f}, {640, 360});
    model->AutoAssignType = 0;
    p->PoseSetup->CursorPosition.SetSilently({0.5f, 0.5f});
    // Before any picture was drawn the node hands on none.
    p->UpdateFrame();
    points->Update(nullptr);
    EXPECT_FALSE(points->texturePin->texture);

    p->RenderCalibrationPoints.SetSilently(true);
    p->UpdateFrame();  // draws the picture,
    p->UpdateFrame();  // and the program runs after it each frame
    points->Update(nullptr);
    const NodeTextureRef texture = points->texturePin->texture;
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetWidth(), 640);
    ASSERT_EQ(texture->GetHeight(), 360);
    ASSERT_TRUE(texture->Framebuffer());
    std::vector<unsigned char> rgba(640 * 360 * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, texture->Framebuffer()->GetId());
    glReadPixels(0, 0, 640, 360, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto at = [&](int x, int y) {
        const unsigned char* q = &rgba[((359 - y) * 640 + x) * 4];
        return glm::ivec3(q[0], q[1], q[2]);
    };
    EXPECT_EQ(at(160, 90), glm::ivec3(255, 255, 0)) << "the paired point";
    EXPECT_EQ(at(40, 300), glm::ivec3(0, 0, 255)) << "background";
    EXPECT_EQ(at(600, 180), glm::ivec3(0, 0, 255)) << "no crosshair";
}

// "Render wireframe" lays the observed objects' edges over the calibration picture in white.
TEST_F(PoseEditingTest, TheWireframeOfTheObservedObjectsGoesOverTheCalibrationPicture)
{
    p->Resolution.SetSilently({320, 180});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 0.0f});
    VPrimitive* box = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -5.0f), PrimitiveType_Cube);
    root->AddActor(box);
    box->UpdateWorldMatrix();
    p->AddObservedObjects({box});
    p->RenderCalibrationPoints.SetSilently(true);
    auto whitePixels = [&] {
        p->UpdateFrame();
        const GlFboRef frame = p->GetContentTexture()->Framebuffer();
        std::vector<unsigned char> rgba(320 * 180 * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, frame->GetId());
        glReadPixels(0, 0, 320, 180, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int white = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200) ++white;
        return white;
    };
    p->PoseSetup->CursorPosition.SetSilently({-1.0f, -1.0f}); // no crosshair in the picture
    EXPECT_EQ(whitePixels(), 0);
    p->RenderWireframe.SetSilently(true);
    model->CalibrationViewDirty = true;
    EXPECT_GT(whitePixels(), 100) << "the cube's edges";
}

// The wireframe shows each observed object's tracker-follow points too, in the colour
// opposite its own, as the viewport does.
TEST_F(PoseEditingTest, TheWireframeShowsTheTrackerFollowPointsOfTheObservedObjects)
{
    p->Resolution.SetSilently({320, 180});
    p->CalibrationBackground.SetSilently({0.0f, 0.0f, 0.0f});
    VPrimitive* box = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -5.0f), PrimitiveType_Cube);
    root->AddActor(box);
    box->Color.SetSilently({1.0f, 0.0f, 0.0f});
    box->UpdateWorldMatrix();
    p->AddObservedObjects({box});
    ZovAdaruPoint* point = CreateObjectWithNewId<ZovAdaruPoint>();
    point->Pos.SetSilently(glm::vec3(0.0f));
    box->TrackFolObjPts.items.push_back(point);
    box->TrackFolRender.SetSilently(true);
    box->RebuildSpheres();
    const int radius = HelperSphereRadius();
    HelperSphereRadius() = 300;
    GetObjectsWindow().BuildHelperSphere();
    HelperSphereRadius() = radius;
    p->RenderCalibrationPoints.SetSilently(true);
    p->RenderWireframe.SetSilently(true);
    p->PoseSetup->CursorPosition.SetSilently({-1.0f, -1.0f});
    model->CalibrationViewDirty = true;
    p->UpdateFrame();
    const GlFboRef frame = p->GetContentTexture()->Framebuffer();
    std::vector<unsigned char> rgba(320 * 180 * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, frame->GetId());
    glReadPixels(0, 0, 320, 180, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int cyan = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] < 60 && rgba[i + 1] > 150 && rgba[i + 2] > 150) ++cyan;
    EXPECT_GT(cyan, 20) << "the sphere at the box's centre";
    box->TrackFolObjPts.items.clear();
    RemoveObject(point);
    GetObjectsWindow().BuildHelperSphere();
}

// "Draw helper spheres" puts a sphere in the projector's colour at every virtual point; a new
// helper sphere radius has the spheres made again.
TEST_F(PoseEditingTest, HelperSpheresAreDrawnAtTheVirtualPoints)
{
    AddVirtualPoint(*model, glm::vec3(0.0f, 0.0f, -0.3f), glm::vec2(0.5f), {1920, 1080});
    GetObjectsWindow().BuildHelperSphere();
    const GlFboRef target = GlFbo::Create(64, 64, GlFbo::Format{0x8058, 0, true});
    ASSERT_NE(target, nullptr);
    auto greenPixels = [&] {
        target->Bind();
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glmat::ScopedMatrices scope;
        glmat::SetProjection(glm::perspective(glm::radians(20.0f), 1.0f, 0.01f, 10.0f));
        glmat::SetModelView(glm::mat4(1.0f));
        p->Color.SetSilently({0.0f, 1.0f, 0.0f});
        GetProjectorCalibrationLink().DrawPoseHelpers(*p->PoseSetup, *p);
        std::vector<unsigned char> rgba(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int green = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i + 1] > 60 && rgba[i] < 40) ++green;
        return green;
    };
    EXPECT_EQ(greenPixels(), 0) << "off by default";
    model->Helpers = true;
    EXPECT_GT(greenPixels(), 4);
    // The calibration's registration binds the radius hook.
    model->HelpersDirty = false;
    registrar->Register(Subsystem_Okul, RegisterCalibration, UnregisterCalibration);
    ASSERT_TRUE(GetViewportSettingsHooks().rebuildCalibrationSpheres);
    GetViewportSettingsHooks().rebuildCalibrationSpheres();
    EXPECT_TRUE(model->HelpersDirty);
}

// While the panel draws the helper spheres it offers their radius: a typed radius is the
// stored preference and the setup's spheres are made again at it.
TEST_F(PoseEditingTest, ThePanelSetsTheHelperSphereRadiusWhileTheSpheresAreDrawn)
{
    const vxtest::ScopedAppFolders folders;
    const vxtest::HelperSphereRadiusGuard radius(10);
    AddVirtualPoint(*model, glm::vec3(0.0f, 0.0f, -0.3f), glm::vec2(0.5f), {1920, 1080});
    registrar->Register(Subsystem_Okul, RegisterCalibration, UnregisterCalibration);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    EXPECT_EQ(model->HelperRadiusFieldMin, model->HelperRadiusFieldMax) << "no field while the spheres are off";

    model->Helpers = true;
    EditorFrame();
    ASSERT_NE(model->HelperRadiusFieldMin, model->HelperRadiusFieldMax) << "the field is drawn";
    model->HelpersDirty = false;
    const glm::vec2 field(model->HelperRadiusFieldMin.x + 20.0f,
                          0.5f * (model->HelperRadiusFieldMin.y + model->HelperRadiusFieldMax.y));
    RetypeAt(field.x, field.y, "25");
    EditorFrame();
    EXPECT_EQ(HelperSphereRadius(), 25);
    int32_t stored = 0;
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.ReadInt("HelpSphereRadius", stored, false));
    store.Close();
    EXPECT_EQ(stored, 25);
    EXPECT_TRUE(model->HelpersDirty) << "the spheres are made again at the new radius";
}

// The stage viewport keeps its picture of a still stage of projectors, and the pose setup's
// helper spheres belong to it: showing them, moving a point and hiding them each draw at once.
TEST_F(PoseEditingTest, TheViewportDrawsAgainWhenAProjectorsHelperSpheresChange)
{
    const vxtest::HelperSphereRadiusGuard radius(150);
    StageViewport viewport;
    viewport.Resize(320, 180);
    viewport.LookAt({0.0f, 1.0f, 3.0f}, {0.0f, 1.0f, 0.0f});
    AddVirtualPoint(*model, glm::vec3(0.8f, 1.0f, 0.0f), glm::vec2(0.5f), {1920, 1080});
    p->Color.SetSilently({0.0f, 1.0f, 0.0f});
    struct Frame
    {
        bool drawn;
        std::vector<unsigned char> pixels;
    };
    auto draw = [&] {
        root->UpdateTransforms();
        const GlFbo* picture = GlFbo::FindByColourTexture(viewport.GetImageTexture());
        const uint64_t before = picture ? picture->Generation() : 0;
        viewport.DrawFrame();
        picture = GlFbo::FindByColourTexture(viewport.GetImageTexture());
        Frame frame{!picture || picture->Generation() != before, {}};
        frame.pixels.resize(320u * 180u * 4u);
        glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        return frame;
    };
    draw();
    draw();
    const Frame still = draw();
    ASSERT_FALSE(still.drawn) << "a still stage of a projector keeps its picture";
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"shown", [&] { model->Helpers = true; }},
        {"moved",
         [&] {
             model->VirtualPoints[0].world[0] = PoseNumber(-0.8);
             model->HelpersDirty = true;
         }},
        {"hidden", [&] { model->Helpers = false; }},
    };
    std::vector<unsigned char> last = still.pixels;
    for (const Change& change : changes)
    {
        change.make();
        const Frame changed = draw();
        EXPECT_TRUE(changed.drawn) << change.what;
        EXPECT_TRUE(changed.pixels != last) << change.what;
        draw();
        EXPECT_FALSE(draw().drawn) << change.what;
        last = changed.pixels;
    }
}

// A projector read from a project whose pose setup holds a short array: the point is logged
// and left out, the other points and the projector are read as stored, and the remaining
// twelve pairs still solve.
TEST_F(PoseEditingTest, AShortArrayInAStoredSetupIsLoggedAndLeftOut)
{
    const TrueLens t;
    VProjector* truth = AddProjector();
    PlaceProjector(*truth, t);
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> screens;
    TwelvePairs(*truth, worlds, screens);
    std::string virtuals, projected;
    for (int i = 0; i < 12; ++i)
    {
        char v[200], q[200];
        std::snprintf(v, sizeof v, R"({"VXId": %d, "VXType": 40, "WorldPos": [%.7f, %.7f, %.7f], "Name": "P%d"},)",
                      8001 + i, worlds[i].x, worlds[i].y, worlds[i].z, i);
        std::snprintf(q, sizeof q, R"({"VXId": %d, "VXType": 41, "ScreenPos": [%.7f, %.7f], "VirtualPoint": %d},)",
                      8101 + i, screens[i].x, screens[i].y, 8001 + i);
        virtuals += v;
        projected += q;
    }
    virtuals += R"({"VXId": 8050, "VXType": 40, "WorldPos": [1, 2], "Name": "short"})";
    projected += R"({"VXId": 8150, "VXType": 41, "ScreenPos": [0.5], "VirtualPoint": 8050})";
    const std::string text = R"({"VXId": 7999, "VXType": 0, "Type": 4, "Name": "Stored", "Pos": [1, 2, 3], "PoseSetup": {"VXId": 8000, "VXType": 22,
        "Points.Virtual": [)" + virtuals + R"(], "Points.Projected": [)" + projected + R"(]}})";
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    Logger logger;
    SetLogger(&logger);
    ViewportActor* made = CreateStageObject(doc, false);
    SetLogger(nullptr);
    auto* stored = dynamic_cast<VProjector*>(made);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Position.current, glm::vec3(1, 2, 3));
    EXPECT_NE(logger.WindowText().find("virtual point 8050 has no usable \"WorldPos\""), std::string::npos);
    EXPECT_NE(logger.WindowText().find("projected point 8150 has no usable \"ScreenPos\""), std::string::npos);
    PoseSetupModel* m = PoseModelOf(*stored->PoseSetup);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->VirtualPoints.size(), 12u);
    EXPECT_EQ(m->ProjectedPoints.size(), 12u);
    EXPECT_TRUE(CalibratePoseSetup(*stored->PoseSetup, true));
    stored->UpdateWorldMatrix();
    EXPECT_LT(glm::length(glm::vec3(stored->WorldMatrix[3]) - t.position), 0.01f);
}

// A saved fallback applied later puts the projector back where it was (one undo step) and its
// points back as they were, paired as they were.
// A fallback renamed in its menu (a right click on it in the panel's list) is one undo step
// however many letters are typed, and undo gives its old name back.
// The pair column of "Virtual points" is wide enough at the editor's usual width for its
// header and a pair's name in its combo.
TEST_F(PoseEditingTest, TheVirtualPointsPairColumnHasRoomForItsCombo)
{
    AddVirtualPoint(*model, {0.0f, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiTable* found = nullptr;
    for (int i = 0; i < g.Tables.GetMapSize() && !found; ++i)
    {
        ImGuiTable* table = g.Tables.TryGetMapData(i);
        if (table && table->ColumnsCount == 4 && table->LastFrameActive >= g.FrameCount - 1 &&
            std::string(ImGui::TableGetColumnName(table, 1)) == "ZovAdaru pair")
            found = table;
    }
    ASSERT_NE(found, nullptr);
    const float pairWidth = found->Columns[1].WidthGiven;
    EXPECT_GE(pairWidth, ImGui::CalcTextSize("ZovAdaru pair").x + ImGui::GetFrameHeight())
        << "table " << found->OuterRect.GetWidth() << " px, name " << found->Columns[0].WidthGiven << ", pos "
        << found->Columns[2].WidthGiven;
}

// A virtual point's name typed into its row of "Virtual points" is the point's name once the
// field is left, by Enter or by a click into another row's field above or below it, each as
// one undo step; the other points keep theirs.
TEST_F(PoseEditingTest, AVirtualPointsNameTypedInItsRowIsKeptHoweverTheFieldIsLeft)
{
    for (float x : {-1.0f, 1.0f}) AddVirtualPoint(*model, {x, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The rows' name fields, top to bottom, down the middle of the table's first column.
    auto nameFields = [&] {
        std::vector<std::pair<ImGuiID, float>> rows;
        for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        {
            ImGuiTable* table = g.Tables.TryGetMapData(i);
            if (!table || table->ColumnsCount != 4 || table->LastFrameActive < g.FrameCount - 1) continue;
            if (std::string(ImGui::TableGetColumnName(table, 1)) != "ZovAdaru pair") continue;
            const float x = (table->Columns[0].MinX + table->Columns[0].MaxX) * 0.5f;
            rows = ItemsDown(x, table->OuterRect.Min.y, table->OuterRect.Max.y);
            if (!rows.empty()) rows.erase(rows.begin());  // the column's header
            break;
        }
        return rows;
    };
    const std::vector<std::pair<ImGuiID, float>> rows = nameFields();
    ASSERT_EQ(rows.size(), 2u) << "one name field a point";
    const float x = [&] {
        for (int i = 0; i < g.Tables.GetMapSize(); ++i)
            if (ImGuiTable* table = g.Tables.TryGetMapData(i))
                if (table->ColumnsCount == 4 && std::string(ImGui::TableGetColumnName(table, 1)) == "ZovAdaru pair")
                    return (table->Columns[0].MinX + table->Columns[0].MaxX) * 0.5f;
        return 0.0f;
    }();
    const struct
    {
        int row;
        const char* typed;
        int leaveTo;  // -1: Enter, else the row whose field is clicked
    } cases[] = {{0, "Front", -1}, {1, "Back", 0}, {0, "Left", 1}};
    std::string names[2] = {"Point 1", "Point 2"};
    ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';  // Ctrl+A selects what the field held
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.typed);
        undo->ClearHistory();
        LetASecondPass();
        const float y = rows[static_cast<size_t>(k.row)].second + 2.0f;
        Click(x, y);
        Click(x, y);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        EditorFrame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(k.typed);
        EditorFrame();
        ASSERT_EQ(g.ActiveId, rows[static_cast<size_t>(k.row)].first);
        if (k.leaveTo < 0)
        {
            io.KeysDown[UiKey_Enter] = true;
            EditorFrame();
            io.KeysDown[UiKey_Enter] = false;
        }
        else
        {
            LetASecondPass();
            Click(x, rows[static_cast<size_t>(k.leaveTo)].second + 2.0f);
        }
        EditorFrame();
        EditorFrame();
        names[k.row] = k.typed;
        EXPECT_EQ(model->VirtualPoints[0].name, names[0]);
        EXPECT_EQ(model->VirtualPoints[1].name, names[1]);
        EXPECT_EQ(undo->History().size(), 1u) << "the rename is one step";
        if (k.leaveTo >= 0)
        {
            // Out of the other field again without typing: nothing more changes.
            PressKey(UiKey_Escape);
            EXPECT_EQ(undo->History().size(), 1u);
        }
    }
    ASSERT_TRUE(undo->Undo());
    model = PoseModelOf(*p->PoseSetup);
    EXPECT_EQ(model->VirtualPoints[0].name, "Front");
}

// A virtual point's position typed into its "Pos" field (Ctrl+click turns the field into a
// text field) is one undo step however the field is left: by a click into the "Pos" of the row
// above, or by a click into the view that adds a projected point (a step of its own after it).
// Undo gives the point's position back.
TEST_F(PoseEditingTest, APositionTypedIntoARowIsOneStepHoweverTheFieldIsLeft)
{
    for (float x : {-1.0f, 1.0f}) AddVirtualPoint(*model, {x, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiTable* table = nullptr;
    for (int i = 0; !table && i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i))
            if (t->ColumnsCount == 4 && t->LastFrameActive >= g.FrameCount - 1 &&
                std::string(ImGui::TableGetColumnName(t, 1)) == "ZovAdaru pair")
                table = t;
    ASSERT_NE(table, nullptr);
    // The first component of each row's "Pos", top to bottom.
    const float x = table->Columns[2].MinX + (table->Columns[2].MaxX - table->Columns[2].MinX) * 0.15f;
    std::vector<std::pair<ImGuiID, float>> rows = ItemsDown(x, table->OuterRect.Min.y, table->OuterRect.Max.y);
    if (!rows.empty()) rows.erase(rows.begin());  // the column's header
    ASSERT_EQ(rows.size(), 2u);
    const glm::vec2 rowAbove(x, rows[0].second + 2.0f);
    const struct
    {
        const char* leaveBy;
        glm::vec2 at;
        size_t steps;
        size_t projected;
    } cases[] = {{"the row above", rowAbove, 1, 0}, {"the view", InProjected({0.3f, 0.4f}), 2, 1}};
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 'A';
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.leaveBy);
        model->VirtualPoints[1].world[0] = PoseNumber(1.0f);
        model->ProjectedPoints.clear();
        undo->ClearHistory();
        LetASecondPass();
        io.KeyCtrl = true;
        Click(x, rows[1].second + 2.0f);
        io.KeysDown['A'] = true;
        EditorFrame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8("2.5");
        EditorFrame();
        EXPECT_FLOAT_EQ(model->VirtualPoints[1].world[0], 2.5f);
        LetASecondPass();
        ClickAt(k.at);
        EditorFrame();
        EXPECT_FLOAT_EQ(model->VirtualPoints[1].world[0], 2.5f);
        EXPECT_FLOAT_EQ(model->VirtualPoints[0].world[0], -1.0f);
        EXPECT_EQ(model->ProjectedPoints.size(), k.projected);
        ASSERT_EQ(undo->History().size(), k.steps) << "the typed position is a step of its own";
        for (size_t step = 0; step < k.steps; ++step) ASSERT_TRUE(undo->Undo());
        model = PoseModelOf(*p->PoseSetup);
        EXPECT_FLOAT_EQ(model->VirtualPoints[1].world[0], 1.0f);
        EXPECT_FLOAT_EQ(model->VirtualPoints[0].world[0], -1.0f);
        EXPECT_TRUE(model->ProjectedPoints.empty());
    }
}

// A name typed into the lower row and left by Ctrl+click into the upper row's "Pos", where a
// position is then typed: two steps, the name's and the position's, undone one at a time.
TEST_F(PoseEditingTest, ANameLeftForAPositionAboveMakesTwoSteps)
{
    for (float x : {-1.0f, 1.0f}) AddVirtualPoint(*model, {x, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiTable* table = nullptr;
    for (int i = 0; !table && i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i))
            if (t->ColumnsCount == 4 && t->LastFrameActive >= g.FrameCount - 1 &&
                std::string(ImGui::TableGetColumnName(t, 1)) == "ZovAdaru pair")
                table = t;
    ASSERT_NE(table, nullptr);
    auto column = [&](int c, float at) { return table->Columns[c].MinX + (table->Columns[c].MaxX - table->Columns[c].MinX) * at; };
    std::vector<std::pair<ImGuiID, float>> rows = ItemsDown(column(0, 0.5f), table->OuterRect.Min.y, table->OuterRect.Max.y);
    if (!rows.empty()) rows.erase(rows.begin());
    ASSERT_EQ(rows.size(), 2u);
    undo->ClearHistory();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 'A';
    auto selectAllAndType = [&](const char* text) {
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        EditorFrame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(text);
        EditorFrame();
    };
    LetASecondPass();
    Click(column(0, 0.5f), rows[1].second + 2.0f);
    Click(column(0, 0.5f), rows[1].second + 2.0f);
    selectAllAndType("Back");
    LetASecondPass();
    io.KeyCtrl = true;
    Click(column(2, 0.15f), rows[0].second + 2.0f);
    io.KeyCtrl = false;
    selectAllAndType("3.5");
    io.KeysDown[UiKey_Enter] = true;
    EditorFrame();
    io.KeysDown[UiKey_Enter] = false;
    EditorFrame();
    EditorFrame();
    EXPECT_EQ(model->VirtualPoints[1].name, "Back");
    EXPECT_FLOAT_EQ(model->VirtualPoints[0].world[0], 3.5f);
    ASSERT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    model = PoseModelOf(*p->PoseSetup);
    EXPECT_FLOAT_EQ(model->VirtualPoints[0].world[0], -1.0f);
    EXPECT_EQ(model->VirtualPoints[1].name, "Back");
    ASSERT_TRUE(undo->Undo());
    model = PoseModelOf(*p->PoseSetup);
    EXPECT_EQ(model->VirtualPoints[1].name, "Point 2");
}

// A projected point's pair list names each virtual point with the tracker point it follows:
// "Point 1 (Front)" for a paired one, the name alone for one without (the label as the
// panel's narrow column shows it).
TEST_F(PoseEditingTest, TheProjectedPairListNamesTheTrackerPointOfEachVirtualPoint)
{
    VPrimitive* truss = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -6.0f), PrimitiveType_Plane);
    root->AddActor(truss);
    truss->UpdateWorldMatrix();
    VXObject* front = trackertest::AddTrackerPoint(*truss, "Front", glm::vec3(0.0f));
    p->AddObservedObjects({truss});
    model->AutoAssignType = 1;
    AddVirtualPoint(*model, {0.0f, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    AddVirtualPoint(*model, {1.0f, 0.0f, -6.0f}, glm::vec2(0.6f), {1920, 1080});
    model->VirtualPoints[0].zovAdaruId = front->VXId();
    AddProjectedPoint(*model, glm::vec2(0.5f), {1920, 1080});
    AddProjectedPoint(*model, glm::vec2(0.6f), {1920, 1080});
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    EditorFrame();
    // The letters every window of the editor drew (a glyph each, spaces drawing none).
    std::string text;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->WasActive) text += LettersDrawnInWindow(w) + "\n";
    // Each row: its button, then its pair's label (cut to the column), then its position.
    EXPECT_NE(text.find("Point1Point1("), std::string::npos) << text;
    EXPECT_NE(text.find("Point2Point20.600"), std::string::npos) << text;
}

TEST_F(PoseEditingTest, RenamingAFallbackIsOneStep)
{
    const auto saved = model->SaveFallback(PoseOwnerPoseOf(*p), "Morning", 0);
    // One word, which the double click that opens the field for typing selects whole.
    saved->name = "Morning";
    const std::string before = saved->name;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The list's row of the fallback: a child window of the editor holding a row of that name.
    ImGuiWindow* list = nullptr;
    ImGuiID row = 0;
    for (ImGuiWindow* w : g.Windows)
    {
        if (!w->Active || !(w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
        const ImGuiID id = NameRowId(w, 0);
        for (float y = w->Pos.y + 1.0f; !list && y < w->Pos.y + w->Size.y && w->Size.y < 400.0f; y += 3.0f)
        {
            Mouse(w->Pos.x + 20.0f, y, false);
            EditorFrame();
            if (g.HoveredId == id)
            {
                list = w;
                row = id;
            }
        }
        if (list) break;
    }
    ASSERT_NE(list, nullptr) << "the fallback is listed";
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = true;
    EditorFrame();
    io.MouseDown[1] = false;
    EditorFrame();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID field = ImHashStr("Name", 0, menu->ID);
    float fieldY = -1.0f;
    for (float y = menu->Pos.y + 2.0f; fieldY < 0.0f && y < menu->Pos.y + menu->Size.y; y += 3.0f)
    {
        Mouse(menu->Pos.x + 30.0f, y, false);
        EditorFrame();
        if (g.HoveredId == field) fieldY = y;
    }
    ASSERT_GE(fieldY, 0.0f) << "the menu has its name field";
    undo->ClearHistory();
    // The name selected by a double click and retyped letter by letter, one a frame, then Enter.
    LetASecondPass();
    Click(menu->Pos.x + 30.0f, fieldY);
    Click(menu->Pos.x + 30.0f, fieldY);
    ASSERT_EQ(g.ActiveId, field);
    ImGuiIO& keys = ImGui::GetIO();
    for (const char* letter : {"E", "v", "e", "n", "i", "n", "g"})
    {
        keys.AddInputCharactersUTF8(letter);
        EditorFrame();
    }
    keys.KeysDown[UiKey_Enter] = true;
    EditorFrame();
    keys.KeysDown[UiKey_Enter] = false;
    EditorFrame();
    EditorFrame();
    EXPECT_EQ(saved->name, "Evening");
    EXPECT_EQ(undo->History().size(), 1u) << "the rename is one step";
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(model->Fallbacks.size(), 1u);
    EXPECT_EQ(model->Fallbacks[0]->name, before);

    // Escape closes the menu; "Delete" in it takes the fallback out of the list.
    PressKey(UiKey_Escape);
    EXPECT_TRUE(g.OpenPopupStack.empty());
    LetASecondPass();
    const auto rowAt = [&]() -> float {
        for (float y = list->Pos.y + 1.0f; y < list->Pos.y + list->Size.y; y += 3.0f)
        {
            Mouse(list->Pos.x + 20.0f, y, false);
            EditorFrame();
            if (g.HoveredId == row) return y;
        }
        return -1.0f;
    };
    ASSERT_GE(rowAt(), 0.0f);
    io.MouseDown[1] = true;
    EditorFrame();
    io.MouseDown[1] = false;
    EditorFrame();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID remove = ImHashStr("Delete", 0, menu->ID);
    bool deleted = false;
    for (float y = menu->Pos.y + 2.0f; !deleted && y < menu->Pos.y + menu->Size.y; y += 3.0f)
    {
        Mouse(menu->Pos.x + 30.0f, y, false);
        EditorFrame();
        if (g.HoveredId != remove) continue;
        Click(menu->Pos.x + 30.0f, y);
        deleted = true;
    }
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(model->Fallbacks.empty());
    EXPECT_EQ(model->SelectedFallback, nullptr);
}

// A projector's points are typed: its panel offers no "Source" choice, and a marker source
// stored in its setup stays as stored.
TEST_F(PoseEditingTest, AProjectorsPanelOffersNoPointsSourceAndKeepsTheStoredOne)
{
    for (int stored : {0, 1})
    {
        SCOPED_TRACE(stored);
        model->SelectionMode = stored;
        ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
        ImGuiContext& g = *ImGui::GetCurrentContext();
        bool panelDrawn = false;
        for (ImGuiWindow* w : g.Windows)
        {
            if (!w->WasActive) continue;
            const std::string letters = LettersDrawnInWindow(w);
            if (letters.find("Projectedpoints") == std::string::npos) continue;
            panelDrawn = true;
            EXPECT_EQ(letters.find("Source"), std::string::npos) << w->Name;
        }
        EXPECT_TRUE(panelDrawn);
        EXPECT_EQ(model->SelectionMode, stored);
    }
}

// "Save fallback" names the new fallback after its place in the list and keeps it with "OK" as
// one undo step; "Cancel" and Escape keep nothing. "Restore fallback" waits for a chosen one
// and then puts its pose back.
TEST_F(PoseEditingTest, SaveFallbackKeepsTheNamedPoseAndRestoreFallbackPutsItBack)
{
    const TrueLens t;
    PlaceProjector(*p, t);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    char scope[32];
    std::snprintf(scope, sizeof scope, "##pose_ui_%u", p->VXId());
    PoseEstimationSetup* setup = p->PoseSetup;
    const auto panelButton = [&](const char* letters, const char* label, float& x, float& y) {
        x = y = -1.0f;
        FindPanelField(letters, 30.0f, x, y, [&](ImGuiWindow* w) {
            return ImHashStr(label, 0, ImHashData(&setup, sizeof setup, ImHashStr(scope, 0, w->ID)));
        });
    };
    float saveX, saveY, restoreX, restoreY;
    panelButton("Savefallback", "Save fallback", saveX, saveY);
    ASSERT_GE(saveY, 0.0f) << "the button is drawn";
    panelButton("Restorefallback", "Restore fallback", restoreX, restoreY);
    ASSERT_GE(restoreY, 0.0f) << "the button is drawn";
    // The popup's own button, under the mouse somewhere in it.
    const auto clickInPopup = [&](const char* label) {
        // An auto-sized popup takes its size in the frames after it opens.
        EditorFrame();
        EditorFrame();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y; y += 3.0f)
            for (float x = popup->Pos.x + 10.0f; x < popup->Pos.x + popup->Size.x; x += 20.0f)
            {
                Mouse(x, y, false);
                EditorFrame();
                if (g.HoveredId != id) continue;
                Click(x, y);
                return true;
            }
        return false;
    };

    // Restore waits for a chosen fallback.
    undo->ClearHistory();
    LetASecondPass();
    Click(restoreX, restoreY);
    EXPECT_TRUE(undo->History().empty());

    // Cancel, then Escape: nothing kept.
    for (bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        LetASecondPass();
        Click(saveX, saveY);
        ASSERT_FALSE(g.OpenPopupStack.empty()) << "the name popup opens";
        if (escape)
            PressKey(UiKey_Escape);
        else
            ASSERT_TRUE(clickInPopup("Cancel"));
        EditorFrame();
        EXPECT_TRUE(g.OpenPopupStack.empty());
        EXPECT_TRUE(model->Fallbacks.empty());
        EXPECT_TRUE(undo->History().empty());
    }

    // OK keeps the pose under the offered name "Fallback 1" (after the time it was kept), as one
    // step; the next one is offered as the second.
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    LetASecondPass();
    Click(saveX, saveY);
    ASSERT_TRUE(clickInPopup("OK"));
    EditorFrame();
    EXPECT_TRUE(g.OpenPopupStack.empty());
    ASSERT_EQ(model->Fallbacks.size(), 1u);
    EXPECT_TRUE(endsWith(model->Fallbacks[0]->name, " - Fallback 1")) << model->Fallbacks[0]->name;
    ASSERT_EQ(undo->History().size(), 1u) << "the save is one step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(model->Fallbacks.empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(model->Fallbacks.size(), 1u);
    // The listed fallback moves the buttons below the list.
    EditorFrame();
    panelButton("Savefallback", "Save fallback", saveX, saveY);
    LetASecondPass();
    Click(saveX, saveY);
    ASSERT_TRUE(clickInPopup("OK"));
    EditorFrame();
    ASSERT_EQ(model->Fallbacks.size(), 2u);
    EXPECT_TRUE(endsWith(model->Fallbacks[1]->name, " - Fallback 2")) << model->Fallbacks[1]->name;

    // Chosen and restored after the projector moved: the saved pose is back, as one step.
    model->SelectedFallback = model->Fallbacks[0];
    TrueLens moved = t;
    moved.position += glm::vec3(1.0f, 0.0f, 0.0f);
    PlaceProjector(*p, moved);
    undo->ClearHistory();
    EditorFrame();
    panelButton("Restorefallback", "Restore fallback", restoreX, restoreY);
    LetASecondPass();
    Click(restoreX, restoreY);
    p->UpdateWorldMatrix();
    EXPECT_LT(glm::length(glm::vec3(p->WorldMatrix[3]) - t.position), 1e-3f);
    EXPECT_EQ(undo->History().size(), 1u) << "the restore is one step";
}

// A fallback renamed in its popup (a right click on it in the list) takes the typed name as
// one undo step, whether the name field is left with Enter or by a click beside the popup that
// closes it; undo gives the old name back.
TEST_F(PoseEditingTest, AFallbackRenamedInItsPopupIsOneStepHoweverThePopupIsLeft)
{
    const TrueLens t;
    PlaceProjector(*p, t);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 'A';  // Ctrl+A selects what the field held
    const struct
    {
        const char* typed;
        bool byEnter;  // else by a click beside the popup
    } cases[] = {{"Stage left", true}, {"Stage right", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        model->Fallbacks.clear();
        model->SelectedFallback.reset();
        const std::string before = model->SaveFallback(PoseOwnerPoseOf(*p), "A", 0)->name;
        undo->ClearHistory();
        EditorFrame();
        // The list's first row, right-clicked: the list is the child eight frames high.
        ImGuiWindow* list = nullptr;
        for (ImGuiWindow* w : g.Windows)
            if (w->WasActive && (w->Flags & ImGuiWindowFlags_ChildWindow) &&
                std::abs(w->Size.y - ImGui::GetFrameHeight() * 8.0f) < 1.0f)
                list = w;
        ASSERT_NE(list, nullptr) << "the fallback list is drawn";
        const float rowX = list->Pos.x + 20.0f, rowY = list->Pos.y + ImGui::GetFrameHeight() * 0.5f;
        LetASecondPass();
        Mouse(rowX, rowY, false);
        EditorFrame();
        io.MouseDown[1] = true;
        EditorFrame();
        io.MouseDown[1] = false;
        EditorFrame();
        EditorFrame();
        ASSERT_FALSE(g.OpenPopupStack.empty()) << "the rename popup opens";
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        const ImGuiID field = ImHashStr("Name", 0, popup->ID);
        float fieldX = -1.0f, fieldY = -1.0f;
        for (float y = popup->Pos.y + 2.0f; fieldY < 0.0f && y < popup->Pos.y + popup->Size.y; y += 3.0f)
        {
            Mouse(popup->Pos.x + 20.0f, y, false);
            EditorFrame();
            if (g.HoveredId == field) fieldX = popup->Pos.x + 20.0f, fieldY = y;
        }
        ASSERT_GE(fieldY, 0.0f) << "the name field is drawn";
        OpenAndSelectAll(fieldX, fieldY);
        io.AddInputCharactersUTF8(c.typed);
        EditorFrame();
        ASSERT_EQ(g.ActiveId, field);
        if (c.byEnter)
        {
            io.KeysDown[UiKey_Enter] = true;
            EditorFrame();
            io.KeysDown[UiKey_Enter] = false;
        }
        else
        {
            // Beside every window: the popup closes.
            LetASecondPass();
            Click(io.DisplaySize.x - 4.0f, io.DisplaySize.y - 4.0f);
            EXPECT_TRUE(g.OpenPopupStack.empty()) << "the click beside it closes the popup";
        }
        EditorFrame();
        EditorFrame();
        ASSERT_EQ(model->Fallbacks.size(), 1u);
        EXPECT_EQ(model->Fallbacks[0]->name, c.typed);
        EXPECT_EQ(undo->History().size(), 1u) << "the rename is one step";
        ASSERT_TRUE(undo->Undo());
        model = PoseModelOf(*p->PoseSetup);
        ASSERT_EQ(model->Fallbacks.size(), 1u);
        EXPECT_EQ(model->Fallbacks[0]->name, before);
        // The popup may still be open after Enter: closed before the next case.
        if (!g.OpenPopupStack.empty()) PressKey(UiKey_Escape);
    }
}

TEST_F(PoseEditingTest, AFallbackAppliedPutsThePoseAndThePairsBackAsOneStep)
{
    const TrueLens t;
    PlaceProjector(*p, t);
    AddTruthWithPairs(t);
    ReprojectVirtualPoints(*model, *p);
    // Pairs out of index order: projected 0 with virtual 1 and the other way round.
    std::swap(model->ProjectedPoints[0].virtualPointId, model->ProjectedPoints[1].virtualPointId);
    const auto saved = model->SaveFallback(PoseOwnerPoseOf(*p), "A", 0);

    TrueLens moved = t;
    moved.position += glm::vec3(1.0f, 0.0f, 0.0f);
    moved.hfov = 50.0f;
    PlaceProjector(*p, moved);
    model->ProjectedPoints.clear();
    undo->ClearHistory();

    ApplyPoseFallback(*p->PoseSetup, *saved);
    p->UpdateWorldMatrix();
    EXPECT_LT(glm::length(glm::vec3(p->WorldMatrix[3]) - t.position), 1e-3f);
    EXPECT_NEAR(p->HFov.current, t.hfov, 0.01f);
    ASSERT_EQ(model->VirtualPoints.size(), 12u);
    ASSERT_EQ(model->ProjectedPoints.size(), 12u);
    EXPECT_EQ(model->FindVirtualPoint(model->ProjectedPoints[0].virtualPointId), 1);
    EXPECT_EQ(model->FindVirtualPoint(model->ProjectedPoints[1].virtualPointId), 0);
    EXPECT_EQ(model->FindVirtualPoint(model->ProjectedPoints[5].virtualPointId), 5);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(p->HFov.current, 50.0f, 0.01f);
    EXPECT_TRUE(model->ProjectedPoints.empty());
}

// A fallback read from a project file is applied only in its usable parts: a zero turn, a
// position beyond a float's range or an angle with no finite lens leave the projector's own
// value, and the rest of the pose still applies.
TEST_F(PoseEditingTest, AStoredFallbackOfAnUnusablePoseLeavesThoseParts)
{
    const TrueLens t;
    PlaceProjector(*p, t);
    p->UpdateWorldMatrix();
    const glm::vec3 position = p->Position.current;
    const glm::quat rotation = p->Rotation.current;
    const float hfov = p->HFov.current;
    struct Case
    {
        const char* what;
        const char* pose;
        bool keepsPosition, keepsRotation, keepsHFov;
    };
    const Case cases[] = {
        {"zero turn", "[2, 3, 4, 0, 0, 0, 0, 30, 0, 0]", false, true, false},
        {"position past a float", "[1e39, 3, 4, 0, 0, 0, 1, 30, 0, 0]", true, false, false},
        {"no angle", "[2, 3, 4, 0, 0, 0, 1, 0, 0, 0]", false, false, true},
        {"straight angle", "[2, 3, 4, 0, 0, 0, 1, 180, 0, 0]", false, false, true},
        {"angle past a float", "[2, 3, 4, 0, 0, 0, 1, 1e39, 0, 0]", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlaceProjector(*p, t);
        const std::string text = std::string(R"({"Points.Fallbacks": [{"Name": "stored", "Pose": )") + c.pose +
                                 R"(, "Virtual": [], "Projected": []}]})";
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError());
        model->Fallbacks.clear();
        ASSERT_TRUE(model->ReadJson(doc));
        ASSERT_EQ(model->Fallbacks.size(), 1u);
        ApplyPoseFallback(*p->PoseSetup, *model->Fallbacks.back());
        p->UpdateWorldMatrix();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(p->Position.current[i]));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(p->Rotation.current[i]));
        EXPECT_TRUE(std::isfinite(p->HFov.current));
        EXPECT_TRUE(std::isfinite(p->ThrowRatio.current));
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(p->WorldMatrix[i][k]));
        if (c.keepsPosition)
            EXPECT_EQ(p->Position.current, position);
        else
            EXPECT_LT(glm::length(p->Position.current - glm::vec3(2, 3, 4)), 1e-4f);
        if (c.keepsRotation)
        {
            EXPECT_EQ(p->Rotation.current, rotation);
        }
        if (c.keepsHFov)
        {
            EXPECT_EQ(p->HFov.current, hfov);
        }
    }
}

// "Adjust projected points": a projected point a few pixels off its pair's reprojection is
// moved towards it (within the delta), one farther off is left where the user put it.
TEST_F(PoseEditingTest, AdjustingMovesOnlyProjectedPointsWithinTheDelta)
{
    const TrueLens t;
    VProjector* truth = AddProjector();
    PlaceProjector(*truth, t);
    struct Case
    {
        float offPixels;
        bool adjusted;
    };
    for (const Case c : {Case{3.0f, true}, Case{15.0f, false}})
    {
        SCOPED_TRACE(c.offPixels);
        std::vector<glm::vec3> worlds;
        std::vector<glm::vec2> screens;
        TwelvePairs(*truth, worlds, screens);
        const glm::vec2 truly = screens[2];
        screens[2].x += c.offPixels / 1920.0f;
        model->VirtualPoints.clear();
        model->ProjectedPoints.clear();
        FillPairs(*model, worlds, screens);
        PlaceProjector(*p, t);
        p->FixProjectionPts.SetSilently(true);
        p->ReprojectionDelta.SetSilently(5);
        model->ResolveAlgorithm = 0;
        ASSERT_TRUE(CalibratePoseSetup(*p->PoseSetup, true));
        const float fromTruth = PoseDistancePixels(Screen(model->ProjectedPoints[2]), truly, {1920, 1080});
        if (c.adjusted)
            EXPECT_LT(fromTruth, 1.5f) << "moved most of the way from 3 px";
        else
            EXPECT_NEAR(Screen(model->ProjectedPoints[2]).x, screens[2].x, 1e-6f);
    }
}

// On the cluster's Primary the mouse over the projected half reaches the other machines as a
// live edit of the cursor, and a drag in progress as one of the points; a Secondary connected
// to the Primary leaves its cursor to the Primary's; with the cluster off it is only written.
TEST_F(PoseEditingTest, TheCursorAndADragInProgressReachTheOtherMachines)
{
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    // This machine's entry holds its link to the Primary, as a follower's does.
    class LinkedEntry : public StandInMachineEntry
    {
    public:
        int32_t DataConnectionState() const override { return linked ? kDataConnectionConnected : 0; }
        bool linked = false;
    } local;
    MachineEntryList().insert(MachineEntryList().begin(), &local);
    DefaultClusterLink().enabled = true;
    auto queued = [&](uint32_t propertyId) {
        for (const auto& e : undo->PendingLiveEdits())
            if (e->property->Owner == p->PoseSetup && e->property->PropertyId == propertyId) return true;
        return false;
    };
    const glm::vec2 over = InProjected({0.3f, 0.6f});
    Mouse(over.x, over.y, false);
    EditorFrame();
    EditorFrame();
    EXPECT_NEAR(p->PoseSetup->CursorPosition.current.x, 0.3f, 0.01f);
    EXPECT_TRUE(queued(kPoseSetupCursorPositionId)) << "the Primary sends its cursor";

    // A drag of a projected point is sent while it lasts.
    {
        PoseSetupEdit edit(*p->PoseSetup);
        AddProjectedPoint(*model, {0.3f, 0.6f}, {1920, 1080});
    }
    undo->DropAllLiveEdits();
    Mouse(over.x, over.y, true);
    EditorFrame();
    Mouse(over.x + 20.0f, over.y, true);
    EditorFrame();
    EXPECT_TRUE(queued(kPoseSetupPointsRecordId)) << "the drag in progress";
    Mouse(over.x + 20.0f, over.y, false);
    EditorFrame();

    // A Secondary linked to its Primary keeps the Primary's cursor. The link is the Secondary's
    // own entry's: the entry it keeps of the Primary holds none.
    StandInMachineEntry primary;
    local.SetRole(MachineRole_Secondary);
    local.linked = true;
    MachineEntryList().push_back(&primary);
    const glm::vec2 before = p->PoseSetup->CursorPosition.current;
    const glm::vec2 elsewhere = InProjected({0.8f, 0.2f});
    Mouse(elsewhere.x, elsewhere.y, false);
    EditorFrame();
    EditorFrame();
    EXPECT_EQ(p->PoseSetup->CursorPosition.current, before);

    MachineEntryList().erase(std::remove(MachineEntryList().begin(), MachineEntryList().end(), &primary),
                             MachineEntryList().end());
    MachineEntryList().erase(MachineEntryList().begin());
    DefaultClusterLink().enabled = false;
    undo->DropAllLiveEdits();
    EditorFrame();
    EXPECT_NEAR(p->PoseSetup->CursorPosition.current.x, 0.8f, 0.01f) << "alone, it is only written";
}

// With Ctrl held the wheel moves the projector along its view, one unit a notch; the move is
// one undo step once the wheel rests. Without Ctrl the wheel leaves it alone.
TEST_F(PoseEditingTest, CtrlAndTheWheelMoveTheProjectorAsOneStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    undo->ClearHistory();
    const glm::vec3 start = p->Position.current;
    const glm::vec2 over = InVirtual({0.5f, 0.5f});
    Mouse(over.x, over.y, false);
    EditorFrame();
    ImGuiIO& io = ImGui::GetIO();
    IsControlDown = true;
    io.KeyCtrl = true;
    for (int i = 0; i < 2; ++i)
    {
        io.MouseWheel = 1.0f;
        EditorFrame();
    }
    io.MouseWheel = 0.0f;
    EditorFrame();
    IsControlDown = false;
    io.KeyCtrl = false;
    EXPECT_NEAR(glm::length(p->Position.current - start), 2.0f, 1e-4f);
    EXPECT_LT(p->Position.current.z, start.z) << "forward is down -Z";
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::length(p->Position.current - start), 1e-5f);

    io.MouseWheel = 1.0f;
    EditorFrame();
    io.MouseWheel = 0.0f;
    EditorFrame();
    EXPECT_LT(glm::length(p->Position.current - start), 1e-5f) << "without Ctrl the canvas zooms instead";

    // A right drag with Ctrl orbits the point five units ahead: the projector keeps its
    // distance to it and still looks at it.
    undo->ClearHistory();
    p->UpdateWorldMatrix(); // as the stage's frame step does after the undo
    p->UpdateCamera(false);
    const glm::vec3 pivot = start + glm::vec3(0.0f, 0.0f, -5.0f);
    IsControlDown = true;
    io.KeyCtrl = true;
    io.MouseDown[1] = true;
    EditorFrame();
    for (int k = 1; k <= 6; ++k)
    {
        io.MousePos = ImVec2(over.x + 15.0f * k, over.y);
        EditorFrame();

    }
    io.MouseDown[1] = false;
    EditorFrame();
    EditorFrame();
    IsControlDown = false;
    io.KeyCtrl = false;
    EXPECT_GT(glm::length(p->Position.current - start), 0.5f);
    EXPECT_NEAR(glm::length(p->Position.current - pivot), 5.0f, 1e-3f);
    const glm::vec3 looks = glm::normalize(p->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f));
    EXPECT_GT(glm::dot(looks, glm::normalize(pivot - p->Position.current)), 0.9999f);
    EXPECT_EQ(undo->History().size(), 1u);
}

// With "Calibrate on change" a drag of a projected point solves as it goes; its undo puts the
// projector back where it was before the drag, not where the last solve of the drag left it.
TEST_F(PoseEditingTest, UndoingADragThatSolvedAsItWentPutsTheProjectorBack)
{
    const TrueLens t;
    AddTruthWithPairs(t);
    TrueLens start = t;
    start.position += glm::vec3(0.3f, 0.0f, 0.0f);
    start.hfov = 44.0f;
    start.hshift = start.vshift = 0.0f;
    PlaceProjector(*p, start);
    model->CalOnChange = true;
    const glm::vec3 before = p->Position.current;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    undo->ClearHistory();

    DragFrom(InProjected(Screen(model->ProjectedPoints[5])), {3.0f, 0.0f}, 3);
    EXPECT_GT(glm::length(p->Position.current - before), 0.1f) << "solved on the way";
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::length(p->Position.current - before), 1e-4f);
    EXPECT_NEAR(p->HFov.current, 44.0f, 1e-3f);
}

// The panel's tracker buttons over an observed object that lists three tracker points: one in
// front of the projector, one behind a wall it also observes, one behind the projector itself.
// "Grab ZovAdaru points" with "Grab only visible points" takes the first alone, without it the
// others too, each paired and placed where its object puts it; once the object moved, "Update
// ZovAdaru points" moves the pairs with it. Each press is one undo step.
TEST_F(PoseEditingTest, TrackerPointsAreGrabbedAndFollowedFromThePanel)
{
    const TrueLens t;
    PlaceProjector(*p, t);
    const PerspectiveCamera camera = p->GetWorldCamera();
    const auto along = [&](float metres) { return camera.eye + camera.orientation * glm::vec3(0.0f, 0.0f, -metres); };
    const glm::vec3 ahead = along(6.0f), hiddenAt = along(10.0f), behind = along(-6.0f);
    // The points' object stands behind the projector, out of its view.
    VPrimitive* truss = CreateObjectWithNewId<VPrimitive>(behind, PrimitiveType_Plane);
    truss->Name.SetText("Truss");
    root->AddActor(truss);
    truss->UpdateWorldMatrix();
    VXObject* front = trackertest::AddTrackerPoint(*truss, "Front", ahead - behind);
    VXObject* back = trackertest::AddTrackerPoint(*truss, "Back", glm::vec3(0.0f));
    VXObject* hidden = trackertest::AddTrackerPoint(*truss, "Hidden", hiddenAt - behind);
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(along(8.0f), PrimitiveType_Cube);
    root->AddActor(wall);
    wall->Size.SetSilently({40.0f, 40.0f, 0.5f});
    wall->Rotation.SetSilently(camera.orientation);
    wall->UpdateWorldMatrix();
    p->AddObservedObjects({truss, wall});
    undo->ClearHistory();
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    ASSERT_NE(model->GrabTrackerButtonMin, model->GrabTrackerButtonMax) << "the button is drawn";
    auto press = [&](glm::vec2 min, glm::vec2 max) {
        ClickAt((min + max) * 0.5f);
        EditorFrame();
    };
    auto near = [](const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b) < 1e-4f; };

    model->FilterVisiblePoints = true;
    press(model->GrabTrackerButtonMin, model->GrabTrackerButtonMax);
    ASSERT_EQ(model->VirtualPoints.size(), 1u);
    EXPECT_EQ(model->VirtualPoints[0].zovAdaruId, int64_t(front->VXId()));
    EXPECT_EQ(model->VirtualPoints[0].name, "Point 1");
    EXPECT_TRUE(near(model->VirtualPoints[0].World(), ahead));
    EXPECT_NEAR(model->VirtualPoints[0].projection.x, 0.5f, 0.2f) << "near the middle of the view";
    EXPECT_EQ(undo->History().size(), 1u);

    model->FilterVisiblePoints = false;
    press(model->GrabTrackerButtonMin, model->GrabTrackerButtonMax);
    ASSERT_EQ(model->VirtualPoints.size(), 3u) << "the point in front is not taken twice";
    EXPECT_EQ(model->VirtualPoints[1].zovAdaruId, int64_t(back->VXId()));
    EXPECT_TRUE(near(model->VirtualPoints[1].World(), behind));
    EXPECT_EQ(model->VirtualPoints[2].zovAdaruId, int64_t(hidden->VXId()));
    EXPECT_TRUE(near(model->VirtualPoints[2].World(), hiddenAt));
    EXPECT_EQ(undo->History().size(), 2u);

    const glm::vec3 step(0.5f, -0.25f, 0.0f);
    truss->Position.SetSilently(behind + step);
    truss->UpdateWorldMatrix();
    press(model->UpdateTrackerButtonMin, model->UpdateTrackerButtonMax);
    EXPECT_TRUE(near(model->VirtualPoints[0].World(), ahead + step));
    EXPECT_TRUE(near(model->VirtualPoints[1].World(), behind + step));
    EXPECT_TRUE(near(model->VirtualPoints[2].World(), hiddenAt + step));
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    model = PoseModelOf(*p->PoseSetup);
    EXPECT_TRUE(near(model->VirtualPoints[0].World(), ahead));

    // The points are freed with their object: what the pairs must name again is kept by id.
    const struct
    {
        int64_t id;
        const char* name;
    } paired[] = {{int64_t(front->VXId()), "Front"}, {int64_t(back->VXId()), "Back"}, {int64_t(hidden->VXId()), "Hidden"}};

    // The observed object goes: the pairs to its points go with it.
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(truss, false, false);
    DeleteSelectionAsUndoStep();
    objects.ClearSelection();
    model = PoseModelOf(*p->PoseSetup);
    ASSERT_EQ(model->VirtualPoints.size(), 3u);
    for (const auto& v : model->VirtualPoints) EXPECT_EQ(v.zovAdaruId, -1) << v.name;
    // Undoing the deletion brings the object with its points back, and the pairs with them.
    ASSERT_TRUE(undo->Undo());
    model = PoseModelOf(*p->PoseSetup);
    ASSERT_EQ(model->VirtualPoints.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(model->VirtualPoints[i].zovAdaruId, paired[i].id) << paired[i].name;
        VXObject* restored = FindObjectById(static_cast<uint32_t>(paired[i].id));
        ASSERT_NE(restored, nullptr) << paired[i].name;
        EXPECT_STREQ(restored->GetName(), paired[i].name);
    }
}

// A stored tracker pair that names no tracker point once the project has loaded (its point was
// not in the file) ends unpaired: a tracker point made afterwards, which takes the free id as
// new objects do after a project reset, is not taken for it, and the point keeps the place the
// file gave it. A stored pair whose tracker point is there stays paired.
TEST_F(PoseEditingTest, AStoredTrackerPairThatNamesNothingAfterTheLoadStaysUnpaired)
{
    VPrimitive* truss = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -6.0f), PrimitiveType_Plane);
    root->AddActor(truss);
    truss->UpdateWorldMatrix();
    VXObject* kept = trackertest::AddTrackerPoint(*truss, "Kept", glm::vec3(0.0f));
    p->AddObservedObjects({truss});
    ResetObjectIdCounter();
    const uint32_t freeId = AllocateObjectId(nullptr);
    ResetObjectIdCounter();
    const std::string stored =
        R"({"Points.Virtual": [{"VXId": 777001, "VXType": 40, "WorldPos": [1, 2, 3], "Name": "Lost", "ZovAdaru": )" +
        std::to_string(freeId) + R"(}, {"VXId": 777002, "VXType": 40, "WorldPos": [4, 5, 6], "Name": "Held", "ZovAdaru": )" +
        std::to_string(kept->VXId()) + "}]}";
    rapidjson::Document doc;
    doc.Parse(stored.c_str());
    ASSERT_FALSE(doc.HasParseError());
    p->PoseSetup->ReadJson(doc);
    ResolveStageObjectsAfterLoad(); // the load's last step
    p->UpdateFrame();
    model = PoseModelOf(*p->PoseSetup);
    ASSERT_EQ(model->VirtualPoints.size(), 2u);
    EXPECT_EQ(PairedTrackerPoint(model->VirtualPoints[1]), kept);

    VXObject* later = trackertest::AddTrackerPoint(*truss, "Later", glm::vec3(0.5f, 0.0f, 0.0f));
    ASSERT_EQ(later->VXId(), freeId) << "the free id is taken again";
    EXPECT_EQ(PairedTrackerPoint(model->VirtualPoints[0]), nullptr);
    EXPECT_EQ(UpdateTrackerPairs(*model, *p), 1) << "only the held pair follows its point";
    EXPECT_EQ(model->VirtualPoints[0].World(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(PairedTrackerPoint(model->VirtualPoints[1]), kept);
}

// While the setup draws its helper spheres "... with labels", the viewport numbers its points
// where they stand: 01, 02. The editor view's own "Show labels" has no say in it, nor do the
// labels without the spheres.
TEST_F(PoseEditingTest, TheViewportNumbersThePosePointsWhileTheHelperSpheresHaveLabels)
{
    const std::vector<glm::vec3> worlds = {{1.0f, 0.0f, -2.0f}, {-1.0f, 0.5f, -2.0f}};
    for (const glm::vec3& w : worlds) AddVirtualPoint(*model, w, glm::vec2(0.5f), {1920, 1080});
    StageViewport viewport;
    viewport.Resize(400, 300);
    viewport.LookAt({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, -2.0f});
    const struct
    {
        const char* name;
        bool helpers, helperLabels, editorLabels;
        bool numbered;
    } cases[] = {
        {"editor labels alone", false, false, true, false},
        {"spheres without labels", true, false, true, false},
        {"labels without spheres", false, true, true, false},
        {"spheres with labels", true, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        model->Helpers = c.helpers;
        model->HelperLabels = c.helperLabels;
        model->MarkerLabels = c.editorLabels;
        p->PoseSetup->ShowLabels = c.editorLabels;
        ImGui::NewFrame();
        const std::vector<ViewportLabelEntry> labels =
            DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), false, false, false);
        ImGui::Render();
        std::vector<std::string> texts;
        std::vector<glm::vec3> where;
        for (const ViewportLabelEntry& e : labels)
        {
            texts.push_back(e.text);
            where.emplace_back(e.position[0], e.position[1], e.position[2]);
        }
        if (!c.numbered)
        {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"01", "02"}));
        ASSERT_EQ(where.size(), 2u);
        EXPECT_NEAR(glm::distance(where[0], worlds[0]), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(where[1], worlds[1]), 0.0f, 1e-4f);
    }
    p->PoseSetup->ShowLabels = false;
    model->Helpers = model->HelperLabels = false;
}

// The view names its two halves and, with labels on, a point that follows a tracker point by
// that tracker point's name, an unpaired one by its own.
TEST_F(PoseEditingTest, TheViewNamesItsHalvesAndATrackedPointsLabelIsItsTrackerPoint)
{
    model->CalOnChange = false;
    const TrueLens t;
    PlaceProjector(*p, t);
    const PerspectiveCamera camera = p->GetWorldCamera();
    const glm::vec3 ahead = camera.eye + camera.orientation * glm::vec3(0.0f, 0.0f, -6.0f);
    VPrimitive* truss = CreateObjectWithNewId<VPrimitive>(ahead, PrimitiveType_Plane);
    root->AddActor(truss);
    truss->UpdateWorldMatrix();
    VXObject* front = trackertest::AddTrackerPoint(*truss, "Front", glm::vec3(0.0f));
    AddVirtualPoint(*model, ahead + glm::vec3(0.5f, 0.0f, 0.0f), glm::vec2(0.3f, 0.5f), {1920, 1080});
    AddVirtualPoint(*model, ahead, glm::vec2(0.5f, 0.5f), {1920, 1080});
    model->VirtualPoints[1].zovAdaruId = int64_t(front->VXId());
    p->PoseSetup->ShowLabels = true;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    EditorFrame();
    std::string letters;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive) letters += LettersDrawnInWindow(w);
    // Spaces draw no glyph: the names come just before the counts.
    EXPECT_NE(letters.find("VirtualProjectedVirtualpoints:2"), std::string::npos) << letters;
    EXPECT_NE(letters.find("[Point1]"), std::string::npos) << letters;
    EXPECT_NE(letters.find("[Front]"), std::string::npos) << letters;
    EXPECT_EQ(letters.find("[Point2]"), std::string::npos) << letters;
    p->PoseSetup->ShowLabels = false;
}

// Delete over the view takes the selected point of the list the right half shows, and the
// status line then asks for a solve again, as after any change of the lists.
TEST_F(PoseEditingTest, DeleteInTheViewAsksForASolveAgainInEitherMode)
{
    model->CalOnChange = false;
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    const struct
    {
        const char* name;
        int mode;
    } modes[] = {{"Manual", 0}, {"Optitrack", 1}};
    for (const auto& c : modes)
    {
        SCOPED_TRACE(c.name);
        model->SelectionMode = c.mode;
        OptitrackPointData marker;
        marker.name = "3";
        if (c.mode == 1) model->OptitrackPoints.push_back(marker);
        else AddProjectedPoint(*model, {0.4f, 0.4f}, {1920, 1080});
        EditorFrame();
        model->SolveStatus = PoseSolveStatus_Solved; // as a solve left it
        model->SelectedProjectedIndex = 0;
        undo->ClearHistory();
        const glm::vec2 at = InProjected({0.7f, 0.7f});
        Mouse(at.x, at.y, false);
        EditorFrame();
        PressKey(127);
        EXPECT_TRUE(model->OptitrackPoints.empty());
        EXPECT_TRUE(model->ProjectedPoints.empty());
        EXPECT_EQ(model->SelectedProjectedIndex, -1);
        EXPECT_EQ(model->SolveStatus, PoseSolveStatus_NotSolved);
        EXPECT_EQ(undo->History().size(), 1u);
    }
    model->SelectionMode = 0;
}

// A middle drag with Ctrl pans the projector across its own view: right and down move the eye
// left and down, as the orbit moves it, by the drag's share of the half's size times
// 4 tan(vfov / 2) (the width's share also times the aspect); the pan keeps the turn and is one
// undo step.
TEST_F(PoseEditingTest, CtrlAndAMiddleDragPanTheProjectorAsOneStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    undo->ClearHistory();
    const glm::vec3 start = p->Position.current;
    const glm::quat turn = p->Rotation.current;
    const glm::vec3 right = turn * glm::vec3(1.0f, 0.0f, 0.0f), up = turn * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec2 half = model->ViewVirtualMax - model->ViewVirtualMin;
    const float s = 4.0f * std::tan(p->VFov.current * kDeg * 0.5f);
    const float aspect = p->GetAspectRatio();
    const glm::vec2 over = InVirtual({0.4f, 0.4f});
    ImGuiIO& io = ImGui::GetIO();
    Mouse(over.x, over.y, false);
    EditorFrame();
    IsControlDown = true;
    io.KeyCtrl = true;
    io.MouseDown[2] = true;
    EditorFrame();
    for (int k = 1; k <= 6; ++k)
    {
        io.MousePos = ImVec2(over.x + 10.0f * k, over.y + 5.0f * k);
        EditorFrame();
    }
    io.MouseDown[2] = false;
    EditorFrame();
    EditorFrame();
    IsControlDown = false;
    io.KeyCtrl = false;
    const glm::vec3 moved = p->Position.current - start;
    EXPECT_NEAR(glm::dot(moved, right), -60.0f / half.x * aspect * s, 1e-3f);
    EXPECT_NEAR(glm::dot(moved, up), -30.0f / half.y * s, 1e-3f);
    EXPECT_NEAR(glm::dot(moved, turn * glm::vec3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-4f);
    EXPECT_GT(std::abs(glm::dot(p->Rotation.current, turn)), 0.99999f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::length(p->Position.current - start), 1e-5f);
}

// Names the user gives (tracker points, virtual points, fallbacks) are shown whole wherever the
// panel lists them, also when they hold "##": the pair combos' previews and lists, and the
// fallback list, each row under its own id.
TEST_F(PoseEditingTest, NamesHoldingLabelMarkupAreShownWholeInThePanel)
{
    VPrimitive* truss = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -6.0f), PrimitiveType_Plane);
    root->AddActor(truss);
    truss->UpdateWorldMatrix();
    VXObject* rigA = trackertest::AddTrackerPoint(*truss, "Rig ##A", glm::vec3(0.0f));
    trackertest::AddTrackerPoint(*truss, "Rig ##B", glm::vec3(1.0f, 0.0f, 0.0f));
    p->AddObservedObjects({truss});
    AddVirtualPoint(*model, {0.0f, 0.0f, -6.0f}, glm::vec2(0.5f), {1920, 1080});
    AddVirtualPoint(*model, {1.0f, 0.0f, -6.0f}, glm::vec2(0.6f), {1920, 1080});
    model->VirtualPoints[0].name = "Left ##1";
    model->VirtualPoints[1].name = "Left ##2";
    model->VirtualPoints[0].zovAdaruId = rigA->VXId();
    AddProjectedPoint(*model, glm::vec2(0.5f), {1920, 1080});
    model->ProjectedPoints[0].virtualPointId = model->VirtualPoints[1].id ? int64_t(model->VirtualPoints[1].id) : -3;
    const auto first = model->SaveFallback(PoseOwnerPoseOf(*p), "Show ##A", 0);
    const auto second = model->SaveFallback(PoseOwnerPoseOf(*p), "Show ##B", 0);
    ASSERT_NO_FATAL_FAILURE(OpenCalibrationTab());
    EditorFrame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::string text;
    for (ImGuiWindow* w : g.Windows)
        if (w->WasActive) text += LettersDrawnInWindow(w) + "\n";
    // The drawn letters carry no spaces.
    EXPECT_NE(text.find("Rig##A"), std::string::npos) << "the pair's preview\n" << text;
    EXPECT_NE(text.find("Left##2"), std::string::npos) << "the projected point's pair\n" << text;
    EXPECT_NE(text.find("Show##A"), std::string::npos) << text;
    EXPECT_NE(text.find("Show##B"), std::string::npos) << text;

    // The fallback list's rows are the fallbacks' own: a click on the second selects it.
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : g.Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_ChildWindow) && LettersDrawnInWindow(w).find("Show##B") != std::string::npos)
            list = w;
    ASSERT_NE(list, nullptr);
    float rowY = -1.0f;
    for (float y = list->Pos.y + 1.0f; rowY < 0.0f && y < list->Pos.y + list->Size.y; y += 2.0f)
    {
        Mouse(list->Pos.x + 20.0f, y, false);
        EditorFrame();
        if (g.HoveredId == NameRowId(list, 1)) rowY = y;
    }
    ASSERT_GE(rowY, 0.0f) << "the second fallback has its own row";
    Click(list->Pos.x + 20.0f, rowY);
    EXPECT_EQ(model->SelectedFallback, second);
    EXPECT_NE(model->SelectedFallback, first);

    // The list a pair combo opens on, found down its table's pair column.
    auto comboList = [&](const char* column) -> std::string {
        for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        {
            ImGuiTable* table = g.Tables.TryGetMapData(i);
            if (!table || table->ColumnsCount != 4 || table->LastFrameActive < g.FrameCount - 1 ||
                std::string(ImGui::TableGetColumnName(table, 1)) != column)
                continue;
            const float x = (table->Columns[1].MinX + table->Columns[1].MaxX) * 0.5f;
            for (float y = table->OuterRect.Min.y + ImGui::GetFrameHeight() + 2.0f; y < table->OuterRect.Max.y; y += 3.0f)
            {
                Mouse(x, y, false);
                EditorFrame();
                if (g.HoveredId == 0) continue;
                LetASecondPass();
                Click(x, y);
                EditorFrame();  // the list has its size from its second frame on
                const std::string letters = LettersOfTopPopup();
                LetASecondPass();
                Click(x, y);  // closes it again
                return letters;
            }
        }
        return std::string();
    };
    const std::string pairs = comboList("ZovAdaru pair");
    EXPECT_NE(pairs.find("NoneRig##ARig##B"), std::string::npos) << "[" << pairs << "]";
    ASSERT_TRUE(g.OpenPopupStack.empty());
    const std::string virtuals = comboList("Virtual pair");
    EXPECT_NE(virtuals.find("NoneLeft##1(Rig##A)Left##2"), std::string::npos) << "[" << virtuals << "]";
}
