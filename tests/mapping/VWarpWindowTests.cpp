// The mesh warp editor in real Dear ImGui frames with synthetic mouse and keys over a real input
// texture: selection by press, Ctrl-press and rubber band, drags and nudge runs as one undo
// entry each, Ctrl+arrow neighbours (over the canvas only), Bezier helpers, "Reset point" from
// the point's menu, the panel's resets and limited fields, and the guards against a
// grid without area and against selected ids past the point list.
#include "mapping/VWarpWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/NodeTexture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/canvas/MappingRegistration.h"
#include "mapping/MappingEditorPointerTest.h"
#include "mapping/WarpBase.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "ui/VecConversions.h"
#include "ui/windows/MappingEditorFrame.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
constexpr int kTextureWidth = 400;
constexpr int kTextureHeight = 200;

class VWarpWindowTest : public MappingEditorPointerTest
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        imgui = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
        warp = CreateObjectWithNewId<WarpBase>();
        warp->InputTexture = NodeTexture::Create(kTextureWidth, kTextureHeight, GL_RGBA8);
        window = std::make_unique<VWarpWindow>(warp);
        window->DrivenByNode = true;
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(-40.0f, -40.0f);
        window->OpenEditor();
        Idle();
        undo->ClearHistory();
    }
    void TearDown() override
    {
        window.reset();
        ImGui::DestroyContext(imgui);
        IsControlDown = IsShiftDown = false;
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // One application frame: the keyboard snapshot, the editor, the end-of-frame band release.
    void Frame() override
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = false;
        ImGui::NewFrame();
        UpdateKeyboardState();
        window->DrawEditor();
        ImGui::Render();
        ReleaseSelectionDragWhenButtonUp();
    }
    void TapKey(int key, int heldFrames = 1)
    {
        for (int i = 0; i < heldFrames; ++i)
        {
            ImGui::GetIO().KeysDown[key] = true;
            Frame();
        }
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }

    MappingImage Image() const
    {
        return PlaceMappingImage(*window, window->CanvasOrigin, warp->InputTexture->GetWidth(),
                                 warp->InputTexture->GetHeight());
    }
    glm::vec2 Screen(glm::vec2 g) const { return Image().ToScreen(warp->Offset.Value() + warp->Scale.Value() * g); }
    glm::vec2 PointOnScreen(size_t i) const { return Screen(warp->Points()[i]->Position.Value()); }
    glm::vec2 Position(size_t i) const { return warp->Points()[i]->Position.Value(); }
    // Somewhere on the canvas away from every handle.
    glm::vec2 EmptySpot() const { return Image().origin + glm::vec2(-25.0f, -25.0f); }
    // The editor's settings panel, and the id seed of the items its side panel draws.
    ImGuiWindow* SettingsPanel(ImGuiID& seed) const
    {
        ImGuiWindow* panel = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, "/settingsArea") && std::strstr(w->RootWindow->Name, window->uniqueId))
                panel = w;
        seed = panel ? ImHashStr(window->uniqueId, 0, panel->ID) : 0;
        return panel;
    }

    vxapp::EglHeadlessContext context;
    ImGuiContext* imgui = nullptr;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    WarpBase* warp = nullptr;
    std::unique_ptr<VWarpWindow> window;
    bool ctrl = false;
};
}  // namespace

TEST_F(VWarpWindowTest, TheImageLiesAtTheCanvasMinusPanAtTheZoomedTextureSize)
{
    const MappingImage image = Image();
    EXPECT_EQ(image.origin, window->CanvasOrigin + glm::vec2(40.0f));
    EXPECT_EQ(image.width, 400.0f);
    EXPECT_EQ(image.height, 200.0f);
    window->view->zoomLevel = 5.0f;  // 41.67 %: both sizes truncated
    const MappingImage small = Image();
    EXPECT_EQ(small.height, std::trunc(200.0f * 5.0f / 12.0f));
    EXPECT_EQ(small.width, std::trunc(2.0f * small.height));
    EXPECT_EQ(std::string(window->GetTitle()).rfind("Mesh warp setup###", 0), 0u);
}

TEST_F(VWarpWindowTest, AClickWithoutMovementSelectsAndCommitsNothing)
{
    const glm::vec2 before = Position(4);
    Click(PointOnScreen(4));
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{4});
    EXPECT_EQ(warp->Engine->GetSelectedControlPoint(), 4u);
    EXPECT_EQ(Position(4), before);
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VWarpWindowTest, PressAndCtrlPressFollowTheSelectionRules)
{
    Click(PointOnScreen(4));
    ctrl = true;
    Click(PointOnScreen(0));
    Click(PointOnScreen(8));
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{4, 0, 8}));
    Click(PointOnScreen(0));  // Ctrl-press on a selected one removes it
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{4, 8}));
    ctrl = false;
    // A plain press on a member keeps the group, so that the group drags by any member.
    MouseAt(PointOnScreen(8), false);
    MouseAt(PointOnScreen(8), true);
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{4, 8}));
    MouseAt(PointOnScreen(8), false);
    Click(PointOnScreen(2));  // a plain press on another one selects it alone
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{2});
    Click(EmptySpot());  // a click on empty canvas clears
    EXPECT_TRUE(window->Selection.ids.empty());
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VWarpWindowTest, DraggingAGroupMovesEveryMemberAndUndoRestoresThemInOneStep)
{
    Click(PointOnScreen(4));
    ctrl = true;
    Click(PointOnScreen(5));
    ctrl = false;
    const glm::vec2 p4 = Position(4), p5 = Position(5), p0 = Position(0);
    Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(60.0f, 30.0f));
    const glm::vec2 moved = Position(4) - p4;
    EXPECT_GT(moved.x, 0.05f);
    EXPECT_GT(moved.y, 0.05f);
    EXPECT_NEAR(moved.x * 400.0f, moved.y * 200.0f * 2.0f, 1e-3f);  // 60 px right, 30 px down
    EXPECT_NEAR(Position(5).x - p5.x, moved.x, 1e-6f);
    EXPECT_NEAR(Position(5).y - p5.y, moved.y, 1e-6f);
    EXPECT_EQ(Position(0), p0);
    EXPECT_EQ(warp->Engine->GetControlPoint(4), Position(4));
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Position(4), p4);
    EXPECT_EQ(Position(5), p5);
}

TEST_F(VWarpWindowTest, AtHalfScaleTheSameMovementMovesAPointTwiceAsFarInGridValues)
{
    const glm::vec2 p4 = Position(4);
    Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(40.0f, 0.0f));
    const float full = Position(4).x - p4.x;
    ASSERT_GT(full, 0.0f);
    ASSERT_TRUE(undo->Undo());
    warp->Scale.Set(glm::vec2(0.5f));
    warp->PushNodes();
    Idle();
    Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(40.0f, 0.0f));
    EXPECT_NEAR(Position(4).x - p4.x, 2.0f * full, 1e-5f);
}

// A point of a mirrored grid (a negative Scale) follows the mouse on the screen as on a plain
// one: the grid step of a movement is the movement over the image size times the scale, sign
// included.
TEST_F(VWarpWindowTest, OnAMirroredGridAPointFollowsTheMouse)
{
    const glm::vec2 p4 = Position(4), move(40.0f, 20.0f);
    const glm::vec2 screen4 = PointOnScreen(4);
    Drag(screen4, screen4 + move);
    const glm::vec2 plain = Position(4) - p4, plainOnScreen = PointOnScreen(4) - screen4;
    ASSERT_GT(plain.x, 0.0f);
    ASSERT_GT(plain.y, 0.0f);
    ASSERT_TRUE(undo->Undo());
    for (const glm::vec2 scale : {glm::vec2(-1.0f, 1.0f), glm::vec2(1.0f, -0.5f), glm::vec2(-0.5f, -0.5f)})
    {
        SCOPED_TRACE(testing::Message() << scale.x << ", " << scale.y);
        // Offset so that the mirrored grid still covers the image.
        warp->Offset.Set(glm::vec2(scale.x < 0.0f ? -scale.x : 0.0f, scale.y < 0.0f ? -scale.y : 0.0f));
        warp->Scale.Set(scale);
        warp->PushNodes();
        Idle();
        const glm::vec2 from = PointOnScreen(4);
        Drag(from, from + move);
        EXPECT_NEAR(Position(4).x - p4.x, plain.x / scale.x, 1e-4f);
        EXPECT_NEAR(Position(4).y - p4.y, plain.y / scale.y, 1e-4f);
        EXPECT_NEAR(PointOnScreen(4).x - from.x, plainOnScreen.x, 0.01f);
        EXPECT_NEAR(PointOnScreen(4).y - from.y, plainOnScreen.y, 0.01f);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Position(4), p4);
    }
}

TEST_F(VWarpWindowTest, ValuesDraggedPastTheImageEdgeStayOutsideIt)
{
    Drag(PointOnScreen(0), PointOnScreen(0) + glm::vec2(-30.0f, -30.0f));
    EXPECT_LT(Position(0).x, 0.0f);
    EXPECT_LT(Position(0).y, 0.0f);
    const glm::vec2 outside = Position(0);
    Idle(3);
    EXPECT_EQ(Position(0), outside);
    Drag(PointOnScreen(8), PointOnScreen(8) + glm::vec2(30.0f, 30.0f));
    EXPECT_GT(Position(8).x, 1.0f);
    EXPECT_GT(Position(8).y, 1.0f);
}

TEST_F(VWarpWindowTest, ARunOfArrowNudgesIsOneUndoEntry)
{
    Click(PointOnScreen(4));
    const glm::vec2 p4 = Position(4);
    MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);  // hovering the canvas
    ImGuiIO& io = ImGui::GetIO();
    // Right, Right, Down without letting go of every key in between: one run.
    io.KeysDown[UiKey_Right] = true;
    Frame();
    io.KeysDown[UiKey_Right] = false;
    io.KeysDown[UiKey_Down] = true;
    Frame();
    io.KeysDown[UiKey_Right] = true;
    Frame();
    EXPECT_TRUE(window->Nudge.open);
    EXPECT_TRUE(undo->History().empty());  // live until the keys are let go
    io.KeysDown[UiKey_Right] = io.KeysDown[UiKey_Down] = false;
    Frame();
    EXPECT_FALSE(window->Nudge.open);
    EXPECT_NEAR((Position(4).x - p4.x) * 400.0f, 2.0f, 1e-3f);
    EXPECT_NEAR((Position(4).y - p4.y) * 200.0f, 1.0f, 1e-3f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Position(4), p4);
}

TEST_F(VWarpWindowTest, CtrlArrowNeverMovesAndStepsASingleSelectionToItsNeighbourWithWrap)
{
    Click(PointOnScreen(4));
    MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);
    const glm::vec2 p4 = Position(4);
    ctrl = true;
    TapKey(UiKey_Right, 30);  // held long enough to repeat
    EXPECT_EQ(Position(4), p4);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{7});  // b + rows, once per press
    TapKey(UiKey_Right);  // the last column wraps to the first: b + rows - columns x rows
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{1});
    EXPECT_EQ(warp->Engine->GetSelectedControlPoint(), 1u);
    TapKey(UiKey_Up);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{0});
    TapKey(UiKey_Up);  // index 0 wraps to the last point
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{8});
    TapKey(UiKey_Left);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{5});
    TapKey(UiKey_Down);
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{6});
    EXPECT_EQ(Position(4), p4);
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VWarpWindowTest, RubberBandsSelectInsideEdgesIncludedAndACtrlBandLeavesTheSelection)
{
    // A band around the left column only.
    const glm::vec2 a = PointOnScreen(0) - glm::vec2(15.0f), b = PointOnScreen(2) + glm::vec2(15.0f);
    Drag(a, b);
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 1, 2}));

    ctrl = true;
    Drag(PointOnScreen(6) + glm::vec2(15.0f), PointOnScreen(8) + glm::vec2(-15.0f, 15.0f));
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{0, 1, 2}));
    ctrl = false;

    // Edges included, and running it twice (as the owner's draw and the canvas both do) gives
    // the same result.
    window->SelectRect(PointOnScreen(3), PointOnScreen(5));
    window->SelectRect(PointOnScreen(3), PointOnScreen(5));
    EXPECT_EQ(window->Selection.ids, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VWarpWindowTest, NoEditIsTakenWhileTheImageOrTheGridHasNoArea)
{
    // An 8 px high input at zoom level 1: H truncates to 0.
    warp->InputTexture = NodeTexture::Create(16, 8, GL_RGBA8);
    window->view->zoomLevel = 1.0f;
    Idle();
    ASSERT_FALSE(Image().HasArea());
    window->Selection.ids = {0, 4};
    MouseAt(Image().origin + glm::vec2(20.0f, 20.0f), false);
    TapKey(UiKey_Right);
    TapKey(UiKey_Down);
    for (size_t i = 0; i < warp->Points().size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(Position(i).x) && std::isfinite(Position(i).y));
    }
    EXPECT_EQ(Position(4), glm::vec2(0.5f));

    // A grid scaled to nothing on one axis.
    warp->InputTexture = NodeTexture::Create(kTextureWidth, kTextureHeight, GL_RGBA8);
    window->view->zoomLevel = 12.0f;
    warp->Scale.Set(glm::vec2(1.0f, 0.0f));
    Idle();
    window->Selection.ids = {4};
    MouseAt(Image().origin + glm::vec2(20.0f, 20.0f), false);
    TapKey(UiKey_Right);
    EXPECT_EQ(Position(4), glm::vec2(0.5f));
}

// A new subdivision keeps the points where the user put them, and undo and redo of it bring
// back each grid with its points in place, in the object and in the engine alike.
// "Reset everything" on a finer, moved and scaled grid is one undo step that gives back the
// grid, its points and the scale, in the object and in the engine alike.
TEST_F(VWarpWindowTest, UndoOfResetEverythingGivesBackTheGridItsPointsAndTheScale)
{
    window->CommitSplits(2, 1);  // 5 x 3
    const glm::vec2 moved(0.8f, 0.1f);
    window->MovePoint(7, moved);
    warp->Scale.Set(glm::vec2(0.5f), PropFlag_Edit);
    undo->ClearHistory();
    window->ResetGrid(true);
    ASSERT_EQ(warp->Points().size(), 9u);
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(1.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(undo->Undo()) << "one step";
    Idle();
    ASSERT_EQ(warp->Points().size(), 15u);
    EXPECT_EQ(warp->SplitsW.Value(), 2);
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(0.5f));
    EXPECT_EQ(Position(7), moved);
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 15u);
    EXPECT_EQ(warp->Engine->GetControlPoint(7), glm::vec2(0.5f) * moved);
}

TEST_F(VWarpWindowTest, UndoAndRedoOfASplitChangeKeepTheMovedPoints)
{
    const glm::vec2 moved(0.8f, 0.1f);
    window->MovePoint(4, moved);  // the middle of 3 x 3
    undo->ClearHistory();
    window->CommitSplits(2, 1);  // 5 x 3: the middle is column 2, row 1
    ASSERT_EQ(warp->Points().size(), 15u);
    EXPECT_EQ(Position(7), moved);
    ASSERT_TRUE(undo->Undo());
    Idle();
    ASSERT_EQ(warp->Points().size(), 9u);
    EXPECT_EQ(warp->SplitsW.Value(), 1);
    EXPECT_EQ(Position(4), moved);
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 9u);
    EXPECT_EQ(warp->Engine->GetControlPoint(4), moved);
    ASSERT_TRUE(undo->Redo());
    Idle();
    ASSERT_EQ(warp->Points().size(), 15u);
    EXPECT_EQ(warp->SplitsW.Value(), 2);
    EXPECT_EQ(Position(7), moved);
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 15u);
    EXPECT_EQ(warp->Engine->GetControlPoint(7), moved);
}

TEST_F(VWarpWindowTest, SelectedIdsPastThePointListAreDroppedBeforeUse)
{
    window->CommitSplits(2, 1);  // 5 x 3
    ASSERT_EQ(warp->Points().size(), 15u);
    Idle();
    Click(PointOnScreen(14));
    ctrl = true;
    Click(PointOnScreen(13));
    ctrl = false;
    ASSERT_EQ(window->Selection.ids, (std::vector<int32_t>{14, 13}));
    ASSERT_TRUE(undo->Undo());  // back to 3 x 3: both ids are past the list
    ASSERT_EQ(warp->Points().size(), 9u);
    MouseAt(Image().origin + glm::vec2(20.0f, 20.0f), false);
    TapKey(UiKey_Right);
    EXPECT_TRUE(window->SelectedIds().empty());
    // Reset with Ctrl held keeps the selection through ClearSelection, but not its stale ids.
    window->Selection.ids = {8, 10000 * 9 + 1};
    IsControlDown = true;
    window->CommitSplits(1, 2);
    window->Selection.ids = {14};
    window->ResetGrid(true);
    IsControlDown = false;
    EXPECT_TRUE(window->Selection.ids.empty());
}

TEST_F(VWarpWindowTest, InBezierModeAPointCarriesItsHelpersUnlessOneOfThemIsSelected)
{
    warp->Mode.Set(warping::WarpMode_Bezier);
    warp->InitHandlesIfUnset();
    Idle();
    const glm::vec2 h4 = warp->Points()[4]->Handle(1).Value();
    Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(40.0f, 0.0f));
    const float moved = Position(4).x - 0.5f;
    ASSERT_GT(moved, 0.0f);
    EXPECT_NEAR(warp->Points()[4]->Handle(1).Value().x - h4.x, moved, 1e-6f);
    ASSERT_TRUE(undo->Undo());
    undo->ClearHistory();

    // The point with its own right helper selected: the helper moves once, the others stay.
    const glm::vec2 h0 = warp->Points()[4]->Handle(0).Value();
    window->Selection.ids = {4, VWarpWindow::kHandleIdStride * 5 + 1};
    window->MoveSelection(glm::vec2(0.1f, 0.0f));
    window->CommitSelection();
    EXPECT_NEAR(Position(4).x, 0.6f, 1e-6f);
    EXPECT_NEAR(warp->Points()[4]->Handle(1).Value().x, h4.x + 0.1f, 1e-6f);
    EXPECT_EQ(warp->Points()[4]->Handle(0).Value(), h0);
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(VWarpWindowTest, HiddenBorderHelpersAreNotDrawnButABandSelectsThem)
{
    warp->Mode.Set(warping::WarpMode_Bezier);
    warp->InitHandlesIfUnset();
    // The top-left point's up helper points out of the grid: not shown, yet it has a position.
    EXPECT_FALSE(warp->HasHandle(0, 0));
    EXPECT_FALSE(warp->HasHandle(0, 3));
    EXPECT_TRUE(warp->HasHandle(0, 1));
    warp->Points()[0]->Handle(0).Set(glm::vec2(-0.1f, -0.1f));
    Idle();
    const glm::vec2 hidden = Screen(glm::vec2(-0.1f, -0.1f));
    window->SelectRect(hidden - glm::vec2(3.0f), hidden + glm::vec2(3.0f));
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{VWarpWindow::kHandleIdStride * 1 + 0});
}

TEST_F(VWarpWindowTest, ResetPointPutsAPointAtTheMeanOfItsNeighboursOrItsCorner)
{
    window->MovePoint(4, {0.8f, 0.1f});
    window->MovePoint(1, {0.1f, 0.4f});  // the left neighbour of the middle point
    window->MovePoint(6, {0.7f, 0.2f});  // the top-right corner
    undo->ClearHistory();
    window->ResetPoint(4);
    const glm::vec2 mean = (Position(3) + Position(5) + Position(1) + Position(7)) * 0.25f;
    EXPECT_NEAR(Position(4).x, mean.x, 1e-6f);
    EXPECT_NEAR(Position(4).y, mean.y, 1e-6f);
    EXPECT_EQ(undo->History().size(), 1u);
    window->ResetPoint(6);
    EXPECT_EQ(Position(6), glm::vec2(1.0f, 0.0f));
    window->ResetPoint(1);  // first column: midway between the points above and below
    EXPECT_EQ(Position(1), (Position(0) + Position(2)) * 0.5f);
    EXPECT_EQ(warp->Engine->GetControlPoint(6), glm::vec2(1.0f, 0.0f));
}

TEST_F(VWarpWindowTest, TheSplitLevelsAreKeptWithinOneToSix)
{
    window->CommitSplits(9, 1);
    EXPECT_EQ(warp->SplitsW.Value(), 6);
    window->CommitSplits(0, 1);
    EXPECT_EQ(warp->SplitsW.Value(), 1);
}

TEST_F(VWarpWindowTest, TwoEditorsShareTheVisibleTitleAndKeepTheirOwnState)
{
    auto* other = CreateObjectWithNewId<WarpBase>();
    VWarpWindow second(other);
    const std::string a = window->GetTitle(), b = second.GetTitle();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, a.find("###")), b.substr(0, b.find("###")));
    window->Selection.ids = {3};
    EXPECT_TRUE(second.Selection.ids.empty());
    EXPECT_TRUE(window->IsOverlayRendered() == warp->Render.Value());
}

TEST_F(VWarpWindowTest, WithoutAnInputOrWhileBypassedNoHandleIsOffered)
{
    window->DrivenByNode = false;
    Idle();
    const glm::vec2 p4 = Position(4);
    Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(40.0f, 0.0f));
    EXPECT_EQ(Position(4), p4);
    warp->InputTexture.reset();
    window->DrivenByNode = true;
    Idle();
    window->Selection.Clear();
    window->SelectRect(glm::vec2(-1e5f), glm::vec2(1e5f));
    EXPECT_TRUE(window->Selection.ids.empty());
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VWarpWindowTest, UndoAndRedoOfAGroupedPointEditPutTheEnginesPointsInPlaceAtOnce)
{
    // Each grouped edit raises the edit counter at its start and at its end; undoing or redoing
    // it ends with the counter, which pushes the points into the engine without waiting for a
    // processed frame (none runs here: only the editor draws).
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"drag of a group",
         [this] {
             Click(PointOnScreen(4));
             ctrl = true;
             Click(PointOnScreen(5));
             ctrl = false;
         },
         [this] { Drag(PointOnScreen(4), PointOnScreen(4) + glm::vec2(60.0f, 30.0f)); }},
        {"run of nudges",
         [this] {
             Click(PointOnScreen(4));
             MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);
         },
         [this] { TapKey(UiKey_Right, 3); }},
        {"reset point", [this] { window->MovePoint(4, {0.8f, 0.1f}); }, [this] { window->ResetPoint(4); }},
    };
    auto near = [](glm::vec2 a, glm::vec2 b) { return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f; };
    // The engine holds every point and handle as value x Scale + Offset.
    auto engineMatches = [&](size_t i) {
        const glm::vec2 o = warp->Offset.Value(), s = warp->Scale.Value();
        const AdvancedWarpNode& p = *warp->Points()[i];
        bool same = near(warp->Engine->GetControlPoint(i), o + s * p.Position.Value());
        for (int k = 0; k < 4; ++k) same = same && near(warp->Engine->GetHandle(i, k), o + s * p.Handle(k).Value());
        return same;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        warp->Mode.Set(warping::WarpMode_Bezier);
        warp->InitHandlesIfUnset();
        warp->Offset.Set(glm::vec2(0.1f, 0.05f));
        warp->Scale.Set(glm::vec2(0.8f, 0.9f));
        warp->PushNodes();
        Idle();
        c.prepare();
        undo->ClearHistory();
        const glm::vec2 before = Position(4), beforeHandle = warp->Points()[4]->Handle(1).Value();
        const int32_t counter = warp->EditCounter.Value();

        c.edit();
        ASSERT_EQ(undo->History().size(), 1u);
        EXPECT_EQ(warp->EditCounter.Value(), counter + 2);
        const glm::vec2 moved = Position(4), movedHandle = warp->Points()[4]->Handle(1).Value();
        ASSERT_NE(moved, before);
        EXPECT_NE(movedHandle, beforeHandle);  // the handles travel with their point

        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(warp->EditCounter.Value(), counter);
        EXPECT_EQ(Position(4), before);
        for (size_t i = 0; i < warp->Points().size(); ++i) EXPECT_TRUE(engineMatches(i)) << i;
        EXPECT_TRUE(near(warp->Engine->GetControlPoint(4), glm::vec2(0.1f, 0.05f) + glm::vec2(0.8f, 0.9f) * before));

        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(warp->EditCounter.Value(), counter + 2);
        EXPECT_EQ(Position(4), moved);
        EXPECT_EQ(warp->Points()[4]->Handle(1).Value(), movedHandle);
        for (size_t i = 0; i < warp->Points().size(); ++i) EXPECT_TRUE(engineMatches(i)) << i;
        EXPECT_TRUE(near(warp->Engine->GetControlPoint(4), glm::vec2(0.1f, 0.05f) + glm::vec2(0.8f, 0.9f) * moved));
    }
}

TEST_F(VWarpWindowTest, AGroupedEditThatMovesNothingLeavesNoUndoStep)
{
    // The middle point of a regular grid is already at the mean of its neighbours.
    window->ResetPoint(4);
    // A nudge run over a selection whose image has no area moves nothing.
    warp->InputTexture = NodeTexture::Create(16, 8, GL_RGBA8);
    window->view->zoomLevel = 1.0f;
    Idle();
    window->Selection.ids = {4};
    MouseAt(Image().origin + glm::vec2(20.0f, 20.0f), false);
    TapKey(UiKey_Right);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_EQ(warp->EditCounter.Value(), 0);
}

TEST_F(VWarpWindowTest, CtrlArrowsPressedOffTheEditorLeaveThePointSelection)
{
    Click(PointOnScreen(4));
    ASSERT_EQ(window->Selection.ids, std::vector<int32_t>{4});
    // On the screen but off the editor, as while typing in a field of another window, where
    // Ctrl with an arrow jumps by words.
    const ImGuiWindow* editor = ImGui::FindWindowByName(window->GetTitle().c_str());
    ASSERT_NE(editor, nullptr);
    const glm::vec2 off(editor->Pos.x + editor->Size.x + 5.0f, editor->Pos.y + editor->Size.y + 5.0f);
    ASSERT_LT(off.x, ImGui::GetIO().DisplaySize.x);
    ASSERT_LT(off.y, ImGui::GetIO().DisplaySize.y);
    MouseAt(off, false);
    ctrl = true;
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Left, UiKey_Right})
    {
        TapKey(key);
        EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{4}) << "key " << key;
        EXPECT_EQ(warp->Engine->GetSelectedControlPoint(), 4u) << "key " << key;
    }
    // Over the canvas the same key walks the selection.
    MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);
    TapKey(UiKey_Down);
    ctrl = false;
    EXPECT_EQ(window->Selection.ids, std::vector<int32_t>{5});
}

TEST_F(VWarpWindowTest, ARightClickOnAPointOffersResetPointWhichPutsItAtTheMeanOfItsNeighbours)
{
    window->MovePoint(4, {0.8f, 0.1f});
    undo->ClearHistory();
    Idle();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = Im(PointOnScreen(4));
    Frame();
    io.MouseDown[1] = true;
    Frame();
    io.MouseDown[1] = false;
    Frame();
    ImGuiWindow* menu = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr) << "mesh_point_menu is open";
    const ImGuiID item = ImHashStr("Reset point", 0, menu->ID);
    bool hovered = false;
    for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && !hovered; y += 3.0f)
    {
        MouseAt({menu->Pos.x + menu->Size.x * 0.5f, y}, false);
        hovered = GImGui->HoveredId == item;
    }
    ASSERT_TRUE(hovered);
    MouseAt(Gl(io.MousePos), true);
    MouseAt(Gl(io.MousePos), false);
    const glm::vec2 mean = (Position(3) + Position(5) + Position(1) + Position(7)) * 0.25f;
    EXPECT_NEAR(Position(4).x, mean.x, 1e-6f);
    EXPECT_NEAR(Position(4).y, mean.y, 1e-6f);
    EXPECT_EQ(undo->History().size(), 1u);
    Idle();
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the menu closes";
}

TEST_F(VWarpWindowTest, ThePanelsResetsAndItsDownsampleAndSplitFieldsKeepTheirLimits)
{
    ImGuiID seed = 0;
    ImGuiWindow* panel = SettingsPanel(seed);
    ASSERT_NE(panel, nullptr);
    // Moves the pointer down the panel until `label` is hovered; false when it is not shown.
    auto hover = [&](const char* label, float across = 0.5f) {
        const ImGuiID id = ImHashStr(label, 0, seed);
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y; y += 3.0f)
        {
            MouseAt({panel->Pos.x + panel->Size.x * across, y}, false);
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    };
    auto press = [&](const char* label, float across = 0.5f) {
        if (!hover(label, across)) return false;
        MouseAt(Gl(ImGui::GetIO().MousePos), true);
        MouseAt(Gl(ImGui::GetIO().MousePos), false);
        return true;
    };

    EXPECT_TRUE(hover("Reset")) << "an untouched grid offers Reset alone";
    EXPECT_FALSE(hover("Reset grid"));
    EXPECT_FALSE(hover("Reset everything"));

    warp->Scale.SetSilently({0.5f, 0.5f});
    window->MovePoint(4, {0.8f, 0.1f});
    undo->ClearHistory();
    Idle();
    // "Reset grid" puts the points back and keeps the scale.
    ASSERT_TRUE(press("Reset grid"));
    EXPECT_EQ(Position(4), glm::vec2(0.5f));
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(0.5f));
    EXPECT_EQ(undo->History().size(), 1u);
    // "Reset everything" also takes the scale back; then only "Reset" is offered.
    ASSERT_TRUE(press("Reset everything"));
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(1.0f));
    EXPECT_EQ(undo->History().size(), 2u);
    EXPECT_FALSE(hover("Reset grid"));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(0.5f));
    Idle();

    // "Details downsample" keeps within 1..128 whatever is typed.
    const struct
    {
        const char* typed;
        int stored;
    } cases[] = {{"500", 128}, {"0", 1}, {"7", 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(press("Details downsample", 0.15f));  // its text all selected
        for (const char* k = c.typed; *k; ++k)
        {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
            Frame();
        }
        TapKey(UiKey_Enter);
        EXPECT_EQ(warp->Downscale.Value(), c.stored);
    }

    // The split fields keep within 1..6 when they are left, each a grid of its own level.
    const struct
    {
        const char* field;
        const char* typed;
        int width, height;
    } splits[] = {{"Width splits##mwarp", "9", 6, 1}, {"Width splits##mwarp", "0", 1, 1}, {"Height splits##mwarp", "2", 1, 2}};
    for (const auto& c : splits)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        ASSERT_TRUE(press(c.field, 0.15f));
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c.typed[0]));
        Frame();
        TapKey(UiKey_Enter);
        EXPECT_EQ(warp->SplitsW.Value(), c.width);
        EXPECT_EQ(warp->SplitsH.Value(), c.height);
        EXPECT_EQ(warp->Points().size(), static_cast<size_t>(((1 << c.width) + 1) * ((1 << c.height) + 1)));
    }
}

TEST_F(VWarpWindowTest, ANudgeRunningWhenTheSelectionChangesIsOneUndoStepOfThePointsItMoved)
{
    // A table of the ways the selection changes while Right is still held.
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a press on another point", [&] { Click(PointOnScreen(0)); }},
        {"a click on empty canvas", [&] { Click(EmptySpot()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(PointOnScreen(4));
        ASSERT_EQ(window->Selection.ids, std::vector<int32_t>{4});
        undo->ClearHistory();
        const glm::vec2 p4 = Position(4);
        MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);
        ImGui::GetIO().KeysDown[UiKey_Right] = true;
        Frame();
        ASSERT_NE(Position(4), p4);
        c.change();
        ImGui::GetIO().KeysDown[UiKey_Right] = false;
        Idle();
        ASSERT_EQ(undo->History().size(), 1u) << "the nudge is one step";
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Position(4), p4);
        EXPECT_EQ(warp->Engine->GetControlPoint(4), p4);
    }
}

// The canvas drawn without its picture (the input unwired by an undo or a peer, the node
// bypassed) reaches neither the handles nor the arrow keys; a drag or a run of nudges under way
// then is still one undo step of its own, taken at once, and nothing is left for the picture's
// return to commit.
TEST_F(VWarpWindowTest, APointEditCutShortByThePictureGoingIsStillItsOwnUndoStep)
{
    enum Cut { InputGoesMidRun, BypassedMidRun, InputGoesMidDrag };
    const NodeTextureRef input = warp->InputTexture;
    ImGuiIO& io = ImGui::GetIO();
    for (Cut cut : {InputGoesMidRun, BypassedMidRun, InputGoesMidDrag})
    {
        SCOPED_TRACE(cut);
        warp->InputTexture = input;
        window->DrivenByNode = true;
        Idle();
        Click(PointOnScreen(4));
        ASSERT_EQ(window->Selection.ids, std::vector<int32_t>{4});
        undo->ClearHistory();
        const glm::vec2 before = Position(4);
        if (cut == InputGoesMidDrag)
        {
            MouseAt(PointOnScreen(4), true);
            MouseAt(PointOnScreen(4) + glm::vec2(20.0f, 10.0f), true);
            MouseAt(PointOnScreen(4) + glm::vec2(10.0f, 10.0f), true);
            ASSERT_TRUE(window->DragOpen);
        }
        else
        {
            MouseAt(PointOnScreen(4) + glm::vec2(30.0f, 30.0f), false);  // hovering the canvas
            io.KeysDown[UiKey_Right] = true;
            Frame();
            ASSERT_TRUE(window->Nudge.open);
        }
        ASSERT_NE(Position(4), before);
        if (cut == BypassedMidRun)
            window->DrivenByNode = false;
        else
            warp->InputTexture = nullptr;
        Frame();
        io.KeysDown[UiKey_Right] = false;
        io.MouseDown[0] = false;
        Frame();
        Frame();
        EXPECT_FALSE(window->Nudge.open) << "the run ends";
        EXPECT_FALSE(window->DragOpen) << "the drag ends";
        EXPECT_EQ(undo->History().size(), 1u) << "what was moved is one undo step";
        const glm::vec2 moved = Position(4);
        warp->InputTexture = input;
        window->DrivenByNode = true;
        Idle(3);
        EXPECT_EQ(undo->History().size(), 1u) << "the picture's return commits nothing more";
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Position(4), before) << "and undo takes it back";
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(Position(4), moved);
        ASSERT_TRUE(undo->Undo());
    }
}

// The "-" and "+" buttons of the split fields step the grid by one level, with Ctrl by six, and
// each press is one undo step of a new grid within 1..6; those of "Details downsample" step by
// one, with Ctrl by 128, within 1..128.
TEST_F(VWarpWindowTest, TheStepButtonsOfTheSplitAndDownsampleFieldsKeepTheirLimits)
{
    ImGuiID seed = 0;
    ImGuiWindow* panel = SettingsPanel(seed);
    ASSERT_NE(panel, nullptr);
    // Presses the field's step button `sign` (with Ctrl when asked); false when it is not shown.
    auto step = [&](const char* field, const char* sign, bool withCtrl) {
        const ImGuiID id = ImHashStr(sign, 0, ImHashStr(field, 0, seed));
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y; y += 3.0f)
            for (float x = panel->Pos.x + 2.0f; x < panel->Pos.x + panel->Size.x; x += 4.0f)
            {
                MouseAt({x, y}, false);
                if (GImGui->HoveredId != id) continue;
                ctrl = withCtrl;
                MouseAt({x, y}, true);
                MouseAt({x, y}, false);
                ctrl = false;
                Idle();
                return true;
            }
        return false;
    };
    const struct
    {
        const char* field;
        const char* sign;
        bool withCtrl;
        int width, height, downscale;
    } cases[] = {
        {"Width splits##mwarp", "+", false, 2, 1, 16},  {"Height splits##mwarp", "+", false, 2, 2, 16},
        {"Width splits##mwarp", "-", false, 1, 2, 16},  {"Width splits##mwarp", "-", false, 1, 2, 16},
        {"Width splits##mwarp", "+", true, 6, 2, 16},   {"Width splits##mwarp", "+", false, 6, 2, 16},
        {"Details downsample", "+", false, 6, 2, 17},   {"Details downsample", "-", true, 6, 2, 1},
        {"Details downsample", "+", true, 6, 2, 128},
    };
    ASSERT_EQ(warp->SplitsW.Value(), 1);
    ASSERT_EQ(warp->SplitsH.Value(), 1);
    ASSERT_EQ(warp->Downscale.Value(), 16);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.sign + (c.withCtrl ? " with Ctrl" : ""));
        const bool changes = c.width != warp->SplitsW.Value() || c.height != warp->SplitsH.Value() ||
                             c.downscale != warp->Downscale.Value();
        const size_t steps = undo->History().size();
        ASSERT_TRUE(step(c.field, c.sign, c.withCtrl));
        EXPECT_EQ(warp->SplitsW.Value(), c.width);
        EXPECT_EQ(warp->SplitsH.Value(), c.height);
        EXPECT_EQ(warp->Downscale.Value(), c.downscale);
        EXPECT_EQ(warp->Points().size(), static_cast<size_t>(((1 << c.width) + 1) * ((1 << c.height) + 1)));
        EXPECT_EQ(undo->History().size(), steps + (changes ? 1u : 0u));
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Downscale.Value(), 1) << "the last step undone alone";
    EXPECT_EQ(warp->SplitsW.Value(), 6);
}

// "Mode##wmode" chosen in the panel sets the mode as one undo step, the engine draws with it at
// once and Bezier gets its helpers; "Reset Bezier helpers" puts moved helpers back as one step.
TEST_F(VWarpWindowTest, TheModeComboAndResetBezierHelpersAreOneUndoStepEach)
{
    ImGuiID seed = 0;
    ImGuiWindow* panel = SettingsPanel(seed);
    ASSERT_NE(panel, nullptr);
    // Clicks the item `id` of `area`; false when it is not shown there.
    auto click = [&](ImGuiWindow* area, ImGuiID id) {
        for (float y = area->Pos.y + 2.0f; y < area->Pos.y + area->Size.y; y += 3.0f)
        {
            MouseAt({area->Pos.x + area->Size.x * 0.5f, y}, false);
            if (GImGui->HoveredId != id) continue;
            MouseAt({area->Pos.x + area->Size.x * 0.5f, y}, true);
            MouseAt({area->Pos.x + area->Size.x * 0.5f, y}, false);
            Idle();
            return true;
        }
        return false;
    };
    // An older file's flat list of places: the points come without helpers.
    rapidjson::Document older;
    older.Parse(R"({"Nodes": [0,0, 0,0.5, 0,1, 0.5,0, 0.5,0.5, 0.5,1, 1,0, 1,0.5, 1,1]})");
    warp->ReadJson(older);
    ASSERT_EQ(warp->Points()[4]->Handle(1).Value(), glm::vec2(0.0f));
    ASSERT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);
    ASSERT_TRUE(click(panel, ImHashStr("Mode##wmode", 0, seed)));
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Active) << "the combo opened its list";
    const int bezierRow = 2;
    ASSERT_TRUE(click(list, ImHashStr("Bezier", 0, ImHashData(&bezierRow, sizeof bezierRow, list->ID))));
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Bezier);
    EXPECT_EQ(warp->Engine->Mode, warping::WarpMode_Bezier);
    EXPECT_NE(warp->Points()[4]->Handle(0).Value(), glm::vec2(0.0f)) << "Bezier has its helpers";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(warp->Engine->GetHandle(4, k), warp->Points()[4]->Handle(k).Value()) << "the engine curves with helper " << k;
    EXPECT_EQ(undo->History().size(), 1u);

    const glm::vec2 rest = warp->Points()[4]->Handle(1).Value();
    warp->Points()[4]->Handle(1).SetSilently(rest + glm::vec2(0.1f, 0.2f));
    ASSERT_TRUE(click(panel, ImHashStr("Reset Bezier helpers", 0, seed)));
    EXPECT_EQ(warp->Points()[4]->Handle(1).Value(), rest);
    EXPECT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Points()[4]->Handle(1).Value(), rest + glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Bezier);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);
    EXPECT_EQ(warp->Engine->Mode, warping::WarpMode_Linear) << "the engine follows the undo";
}

// Typing the x of "Offset" or "Scale", Tab to its y, typing that and leaving: both numbers are
// taken, and undoing everything gives the grid back the pair it had before either.
TEST_F(VWarpWindowTest, TypingBothNumbersOfAPairFieldUndoesBackToTheStart)
{
    ImGuiID seed = 0;
    ImGuiWindow* panel = SettingsPanel(seed);
    ASSERT_NE(panel, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    const struct
    {
        const char* field;
        VXProperty<glm::vec2>* property;
    } cases[] = {{"Offset", &warp->Offset}, {"Scale", &warp->Scale}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        undo->ClearHistory();
        const glm::vec2 start = c.property->Value();
        const int component = 0;
        const ImGuiID x = ImHashStr("", 0, ImHashData(&component, sizeof(component), ImHashStr(c.field, 0, seed)));
        bool found = false;
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y && !found; y += 3.0f)
        {
            MouseAt({panel->Pos.x + panel->Size.x * 0.1f, y}, false);
            found = GImGui->HoveredId == x;
        }
        ASSERT_TRUE(found);
        const glm::vec2 at = Gl(io.MousePos);
        for (int click = 0; click < 2; ++click)
        {
            MouseAt(at, true);
            MouseAt(at, false);
        }
        ASSERT_TRUE(io.WantTextInput) << "the x takes typing";
        io.AddInputCharactersUTF8("0.375");
        Frame();
        TapKey(9);  // Tab, on to the y
        ASSERT_TRUE(io.WantTextInput) << "the y takes typing";
        io.AddInputCharactersUTF8("0.625");
        Frame();
        TapKey(UiKey_Enter);
        Idle();
        EXPECT_FALSE(io.WantTextInput);
        EXPECT_NEAR(c.property->Value().x, 0.375f, 1e-5f);
        EXPECT_NEAR(c.property->Value().y, 0.625f, 1e-5f);
        while (!undo->History().empty() && undo->Undo()) {}
        EXPECT_EQ(c.property->Value(), start);
        Idle();
    }
}
