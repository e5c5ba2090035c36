// The warp-and-blend editor in real Dear ImGui frames with synthetic mouse and keys over a real
// output picture: clicks on the target point, drags of one class of points, Shift's axis lock,
// blend boundaries dragged in the canvas's own units, arrow-key nudge runs as one undo step,
// Shift+arrow navigation, Ctrl rubber bands and the settings that switch warping off.
#include "mapping/VWarpAndBlendWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/GlFbo.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "mapping/MappingEditorPointerTest.h"
#include "mapping/WarpAndBlend.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/KeyCodes.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/canvas/MappingRegistration.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "ui/windows/MappingEditorFrame.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// A wide picture, so that a mistake between the two axes shows.
constexpr int kOutputWidth = 400;
constexpr int kOutputHeight = 200;

class VWarpAndBlendWindowTest : public MappingEditorPointerTest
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
        SetKeyboardClock([] { return int64_t(0); });
        warp = CreateObjectWithNewId<WarpAndBlend>();
        warp->OutputFbo = GlFbo::Create(kOutputWidth, kOutputHeight, GlFbo::Format{});
        ASSERT_TRUE(warp->OutputFbo);
        window = std::make_unique<VWarpAndBlendWindow>(warp);
        window->DrivenByNode = true;
        window->OpenEditor();
        // Warping and soft edges on, a 3 x 3 grid: four corners and five grid points.
        warp->WEnabled.Set(true);
        warp->OnPropertyChanged(WarpAndBlend::Prop_WEnabled);
        warp->SEnabled.Set(true);
        warp->OnPropertyChanged(WarpAndBlend::Prop_SEnabled);
        warp->CommitSplits({1, 1});
        Idle();
        ASSERT_GT(window->DisplayedWidth, 0.0f);
        undo->ClearHistory();
    }
    void TearDown() override
    {
        window.reset();
        ImGui::DestroyContext(imgui);
        IsControlDown = IsShiftDown = false;
        SetKeyboardClock(nullptr);
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    void Frame() override
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        ImGui::NewFrame();
        UpdateKeyboardState();
        window->DrawEditor();
        ImGui::Render();
        ReleaseSelectionDragWhenButtonUp();
    }
    void HoldKey(int key, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            ImGui::GetIO().KeysDown[key] = true;
            Frame();
        }
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
        Frame();
    }

    glm::vec2 O() const { return window->PictureOrigin; }
    glm::vec2 S() const { return {window->DisplayedWidth, window->DisplayedHeight}; }
    glm::vec2 At(glm::vec2 normalised) const { return O() + normalised * S(); }
    glm::vec2 Point(size_t index) const { return warp->Engine->GetControlPoint(index); }
    glm::vec2 PointOnScreen(size_t index) const { return At(Point(index)); }
    // The point index at a place of the 3 x 3 grid (column, row).
    size_t IndexAt(size_t column, size_t row) const { return warp->IndexAtPlace(column * warp->Rows() + row); }
    size_t EntryOf(size_t index) const
    {
        for (size_t e = 0; e < warp->Points.Entries.size(); ++e)
            if (warp->Points.Entries[e].index == static_cast<int32_t>(index)) return e;
        ADD_FAILURE() << "no entry for point " << index;
        return 0;
    }
    bool IsSelected(size_t index) const { return warp->Points.Entries[EntryOf(index)].selected; }
    bool IsTarget(size_t index) const
    {
        return warp->TargetIsPoint() && warp->TargetEntry == static_cast<int32_t>(EntryOf(index));
    }
    glm::vec2 EmptySpot() const { return At({0.3f, 0.3f}); }

    ImGuiWindow* SidePanel() const
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "/settingsArea") && w->ParentWindow &&
                std::strstr(w->RootWindow->Name, window->uniqueId))
                return w;
        return nullptr;
    }
    // The panel's widgets live under the window's id.
    ImGuiID PanelSeed() const { return ImHashStr(window->uniqueId, 0, SidePanel() ? SidePanel()->ID : 0); }
    // Moves the mouse down the side panel (at `across` of its width) until ImGui reports the
    // item `id` hovered.
    bool HoverPanelItem(ImGuiID id, float across)
    {
        ImGuiWindow* panel = SidePanel();
        if (!panel) return false;
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y; y += 4.0f)
        {
            MouseAt({panel->Pos.x + panel->Size.x * across, y}, false);
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    }
    // A press and release where the mouse rests.
    void ClickHere()
    {
        const ImVec2 at = ImGui::GetIO().MousePos;
        MouseAt({at.x, at.y}, true);
        MouseAt({at.x, at.y}, false);
    }

    vxapp::EglHeadlessContext context;
    ImGuiContext* imgui = nullptr;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    WarpAndBlend* warp = nullptr;
    std::unique_ptr<VWarpAndBlendWindow> window;
    bool ctrl = false;
    bool shift = false;
};
}  // namespace

TEST_F(VWarpAndBlendWindowTest, ClickingTheTargetAgainLeavesNoTargetAndAnEmptyClickClearsTheSelection)
{
    const size_t centre = IndexAt(1, 1);
    Click(PointOnScreen(centre));
    EXPECT_TRUE(IsTarget(centre));
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_GridPoint);
    Click(PointOnScreen(centre));
    EXPECT_FALSE(warp->HasTarget());
    EXPECT_FALSE(IsSelected(centre));
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_None);

    const size_t corner = IndexAt(0, 0);
    Click(PointOnScreen(corner));
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_CornerPoint);
    Click(EmptySpot());
    EXPECT_FALSE(warp->HasTarget());
    EXPECT_FALSE(IsSelected(corner));
    EXPECT_TRUE(undo->History().empty()) << "selecting is no edit";
}

TEST_F(VWarpAndBlendWindowTest, ADragMovesOnlyTheSelectedPointsOfTheTargetsClassAsOneUndoStep)
{
    const size_t corner = IndexAt(0, 0), otherCorner = IndexAt(2, 2), grid = IndexAt(1, 0);
    Click(PointOnScreen(grid));
    shift = true;
    Click(PointOnScreen(otherCorner));
    shift = false;
    ASSERT_TRUE(IsSelected(grid));
    ASSERT_TRUE(IsSelected(otherCorner));
    // A grid point is shown inside the corners' perspective: its own (raw) value is what a move
    // would change.
    const glm::vec2 gridBefore = warp->Engine->GetControlPointRaw(grid), cornerBefore = Point(corner),
                    otherBefore = Point(otherCorner);
    // Dragging the selected corner: the other selected corner comes along, the grid point stays.
    Drag(PointOnScreen(otherCorner), PointOnScreen(otherCorner) + glm::vec2(-40.0f, -20.0f));
    EXPECT_NEAR(Point(otherCorner).x, otherBefore.x - 40.0f / S().x, 1e-3f);
    EXPECT_NEAR(Point(otherCorner).y, otherBefore.y - 20.0f / S().y, 1e-3f);
    EXPECT_EQ(warp->Engine->GetControlPointRaw(grid), gridBefore);
    EXPECT_EQ(Point(corner), cornerBefore);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(Point(otherCorner).x, otherBefore.x, 1e-5f);
    EXPECT_NEAR(Point(otherCorner).y, otherBefore.y, 1e-5f);
    EXPECT_FALSE(undo->Undo()) << "the whole drag is one step";
}

TEST_F(VWarpAndBlendWindowTest, ShiftLocksADragToItsLargerAxis)
{
    struct Case
    {
        glm::vec2 move;
        glm::vec2 moved;  // in screen pixels
    };
    const Case cases[] = {{{30.0f, 10.0f}, {30.0f, 0.0f}}, {{10.0f, 30.0f}, {0.0f, 30.0f}}};
    const size_t centre = IndexAt(1, 1);
    for (const Case& c : cases)
    {
        Click(EmptySpot());
        const glm::vec2 before = Point(centre);
        shift = true;
        Drag(PointOnScreen(centre), PointOnScreen(centre) + c.move);
        shift = false;
        EXPECT_NEAR((Point(centre).x - before.x) * S().x, c.moved.x, 0.05f) << c.move.x << ", " << c.move.y;
        EXPECT_NEAR((Point(centre).y - before.y) * S().y, c.moved.y, 0.05f) << c.move.x << ", " << c.move.y;
    }
}

TEST_F(VWarpAndBlendWindowTest, ABoundaryHandleMovesItsBoundaryByTheCanvasFractionItIsDragged)
{
    // Top (1) down by a quarter of the height, left (0) right by a tenth of the width.
    struct Case
    {
        int boundary;
        glm::vec2 move;  // as fractions of the shown picture
        float value;
    };
    const Case cases[] = {{1, {0.0f, 0.25f}, 0.25f}, {0, {0.1f, 0.0f}, 0.1f}};
    // The plain four-corner grid: a 3 x 3 grid has points on the edges' middles, over the
    // handles' first places, and the points take the press first.
    warp->CommitSplits({0, 0});
    Idle();
    undo->ClearHistory();
    // ImGui puts the mouse on whole pixels.
    const float pixel = 1.0f / std::min(S().x, S().y);
    for (const Case& c : cases)
    {
        const glm::vec2 handle = At(warp->BlendHandle(c.boundary));
        Drag(handle, handle + c.move * S());
        EXPECT_NEAR(warp->BlendPoints.Points[static_cast<size_t>(c.boundary)].value, c.value, pixel) << c.boundary;
        EXPECT_NEAR(warp->Engine->Edges[c.boundary], c.value, pixel) << c.boundary;
        EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
        ASSERT_TRUE(undo->Undo());
        EXPECT_NEAR(warp->BlendPoints.Points[static_cast<size_t>(c.boundary)].value, 0.0f, 1e-6f) << c.boundary;
        EXPECT_FALSE(undo->Undo()) << "the drag is one step";
    }
}

// A Shift-locked drag leaves the pointer off its point: released over a boundary handle, the
// release ends the drag and is no click on the handle.
TEST_F(VWarpAndBlendWindowTest, APointDragReleasedOverABoundaryHandleKeepsThePointAsTheTarget)
{
    warp->BlendPoints.Points[0].value = 0.25f;
    warp->BlendPoints.ApplyToWarp();
    warp->BlendPoints.Commit();
    Idle();
    undo->ClearHistory();
    const size_t centre = IndexAt(1, 1);
    const glm::vec2 handle = At(warp->BlendHandle(0));
    shift = true;
    Drag(PointOnScreen(centre), handle + glm::vec2(0.0f, 6.0f));
    shift = false;
    EXPECT_NEAR(Point(centre).x, 0.25f, 1.0f / S().x);
    EXPECT_NEAR(Point(centre).y, 0.5f, 1e-6f);
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_GridPoint);
    EXPECT_TRUE(IsSelected(centre));
    EXPECT_TRUE(IsTarget(centre));
    EXPECT_FALSE(warp->TargetIsBlend);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(Point(centre).x, 0.5f, 1e-6f);
    EXPECT_FALSE(undo->Undo()) << "the drag is one step";
    // The pointer was over the handle: a click there takes the boundary.
    Click(handle + glm::vec2(0.0f, 6.0f));
    EXPECT_TRUE(warp->TargetIsBlend);
}

TEST_F(VWarpAndBlendWindowTest, AnArrowKeyNudgesTheSelectionOneOutputPixelAndTheRunUndoesAsOneStep)
{
    const size_t centre = IndexAt(1, 1);
    Click(PointOnScreen(centre));
    const glm::vec2 before = Point(centre);
    // Held over the canvas; ImGui's key repeat has not started within these frames.
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    HoldKey(UiKey_Right, 3);
    HoldKey(UiKey_Down, 1);
    EXPECT_NEAR((Point(centre).x - before.x) * kOutputWidth, 1.0f, 1e-3f);
    EXPECT_NEAR((Point(centre).y - before.y) * kOutputHeight, 1.0f, 1e-3f);
    EXPECT_FALSE(warp->Nudging);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR((Point(centre).y - before.y) * kOutputHeight, 0.0f, 1e-3f);
    EXPECT_NEAR((Point(centre).x - before.x) * kOutputWidth, 1.0f, 1e-3f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(Point(centre).x, before.x, 1e-5f);
    EXPECT_FALSE(undo->Undo()) << "each run is one step";
}

// A point and a boundary whose floats need more than the undo record's eight decimal places cut
// from their exact values: undoing their nudges gives back exactly the floats they had.
TEST_F(VWarpAndBlendWindowTest, UndoingANudgeGivesBackTheExactPlaceAndBoundary)
{
    warp->CommitSplits({0, 0});
    warp->Engine->SetControlPoint(0, {0.0999f, 0.0036f});
    warp->BlendPoints.Points[2].value = 0.90036f;
    warp->BlendPoints.Points[3].value = 0.0036f;  // the bottom boundary, near the top
    warp->BlendPoints.ApplyToWarp();
    warp->BlendPoints.PreviousValues = warp->BlendPoints.Values();
    Idle();
    undo->ClearHistory();
    const glm::vec2 raw = warp->Engine->GetControlPointRaw(0);
    const std::array<float, 4> blend = warp->BlendPoints.Values();

    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    Click(PointOnScreen(0));
    ASSERT_TRUE(IsTarget(0));
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    HoldKey(UiKey_Right, 1);
    ASSERT_NE(warp->Engine->GetControlPointRaw(0), raw);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPointRaw(0), raw);
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPointRaw(0), raw);

    Click(At(warp->BlendHandle(3)));
    ASSERT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    HoldKey(UiKey_Down, 1);
    ASSERT_NE(warp->BlendPoints.Values(), blend);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->BlendPoints.Values(), blend);
}

TEST_F(VWarpAndBlendWindowTest, ShiftArrowsStepTheTargetToItsNeighbourAndStopAtTheEdge)
{
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    Click(PointOnScreen(IndexAt(1, 1)));
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    struct Case
    {
        int key;
        size_t column, row;
    };
    const Case cases[] = {{UiKey_Right, 2, 1}, {UiKey_Right, 2, 1}, {UiKey_Up, 2, 0}, {UiKey_Left, 1, 0}};
    shift = true;
    for (const Case& c : cases)
    {
        const glm::vec2 before = Point(IndexAt(c.column, c.row));
        HoldKey(c.key, 1);
        EXPECT_TRUE(IsTarget(IndexAt(c.column, c.row))) << c.column << ", " << c.row;
        EXPECT_EQ(Point(IndexAt(c.column, c.row)), before) << "navigation moves nothing";
        size_t selected = 0;
        for (const auto& e : warp->Points.Entries) selected += e.selected ? 1 : 0;
        EXPECT_EQ(selected, 1u);
    }
    shift = false;
    EXPECT_TRUE(undo->History().empty()) << "navigation is no edit";
}

TEST_F(VWarpAndBlendWindowTest, ACtrlRubberBandTakesTheEnclosedPointsOutOfTheSelection)
{
    // A band over the whole picture selects all nine points.
    Drag(O() - glm::vec2(30.0f), O() + S() + glm::vec2(30.0f));
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(IsSelected(i)) << i;
    // With Ctrl, a band over the left column takes its three points out.
    ctrl = true;
    Drag(O() - glm::vec2(30.0f), At({0.2f, 1.0f}) + glm::vec2(0.0f, 30.0f));
    ctrl = false;
    for (size_t row = 0; row < 3; ++row)
    {
        EXPECT_FALSE(IsSelected(IndexAt(0, row))) << row;
        EXPECT_TRUE(IsSelected(IndexAt(1, row))) << row;
        EXPECT_TRUE(IsSelected(IndexAt(2, row))) << row;
    }
}

TEST_F(VWarpAndBlendWindowTest, CtrlASelectsEveryPointWithTheLastAsTheTarget)
{
    ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
    ctrl = true;
    HoldKey(KeyCode_A, 1);
    ctrl = false;
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(IsSelected(i)) << i;
    EXPECT_EQ(warp->TargetEntry, static_cast<int32_t>(warp->Points.Entries.size() - 1));
    EXPECT_TRUE(warp->TargetIsPoint());
    EXPECT_TRUE(undo->History().empty());
}

// Ctrl+A pressed while a drag or an arrow-key run moves the selection waits for the gesture to
// end: the run moves the points it started with and undoes as one step, where taking every
// point mid-run moved points that the run's snapshot never held and no undo put back.
TEST_F(VWarpAndBlendWindowTest, CtrlADuringADragOrANudgeLeavesTheRunItsOwnPoints)
{
    enum Run { DragRun, NudgeRun };
    ImGuiIO& io = ImGui::GetIO();
    const size_t corner = IndexAt(0, 0);
    for (Run run : {DragRun, NudgeRun})
    {
        SCOPED_TRACE(run == DragRun ? "drag" : "nudge");
        Click(EmptySpot());
        undo->ClearHistory();
        std::vector<glm::vec2> before;
        for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) before.push_back(warp->Engine->GetControlPointRaw(i));
        auto pressCtrlA = [&] {
            ctrl = true;
            io.KeysDown[KeyCode_A] = true;
            Frame();
            io.KeysDown[KeyCode_A] = false;
            Frame();
            ctrl = false;
        };
        const glm::vec2 from = PointOnScreen(corner);
        if (run == DragRun)
        {
            MouseAt(from, false);
            MouseAt(from, true);
            for (int i = 1; i <= 5; ++i) MouseAt(from + glm::vec2(4.0f * static_cast<float>(i), 2.0f * static_cast<float>(i)), true);
            ASSERT_TRUE(warp->Dragging);
            pressCtrlA();
            for (int i = 6; i <= 10; ++i) MouseAt(from + glm::vec2(4.0f * static_cast<float>(i), 2.0f * static_cast<float>(i)), true);
            MouseAt(from + glm::vec2(40.0f, 20.0f), false);
            Idle();
        }
        else
        {
            Click(from);
            ASSERT_TRUE(IsTarget(corner));
            io.MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
            io.KeysDown[UiKey_Right] = true;
            Frame();
            Frame();
            ASSERT_TRUE(warp->Nudging);
            pressCtrlA();
            // A second arrow while the first is still held goes on with the same run.
            io.KeysDown[UiKey_Down] = true;
            Frame();
            io.KeysDown[UiKey_Down] = false;
            Frame();
            io.KeysDown[UiKey_Right] = false;
            Idle();
        }
        EXPECT_FALSE(warp->Dragging || warp->Nudging);
        EXPECT_NE(warp->Engine->GetControlPointRaw(corner), before[corner]) << "the run moved its point";
        for (size_t i = 0; i < before.size(); ++i)
            if (i != corner)
            {
                EXPECT_EQ(warp->Engine->GetControlPointRaw(i), before[i]) << "point " << i << " was not in the run";
            }
        ASSERT_TRUE(undo->Undo());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(glm::distance(warp->Engine->GetControlPointRaw(i), before[i]), 0.0f, 1e-5f) << "point " << i;
        EXPECT_FALSE(undo->Undo()) << "the run is one step";
        // Once the run is over, Ctrl+A takes every point.
        io.MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
        pressCtrlA();
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(IsSelected(i)) << i;
    }
}

// Ctrl+A typed into the target's "XY" field selects the field's text: the target and the
// selection stay, so the number typed next lands on the point being edited, as one undo step.
TEST_F(VWarpAndBlendWindowTest, CtrlATypedIntoTheManualEditFieldKeepsTheTargetItEdits)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = KeyCode_A;  // as the main window maps it, for the field's own Ctrl+A
    const size_t centre = IndexAt(1, 1);
    Click(PointOnScreen(centre));
    ASSERT_TRUE(IsTarget(centre));
    std::vector<glm::vec2> before;
    for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) before.push_back(Point(i));
    // The x number of "XY" under "Manual edit:" becomes a text field on a double click.
    const ImGuiID xy = ImHashStr("XY", 0, ImHashStr("ManualEdit", 0, PanelSeed()));
    const int component = 0;
    const ImGuiID x = ImHashStr("", 0, ImHashData(&component, sizeof(component), xy));
    ASSERT_TRUE(HoverPanelItem(x, 0.1f));
    ClickHere();
    ClickHere();
    ASSERT_TRUE(io.WantTextInput) << "the field takes typing";
    ctrl = true;
    io.KeysDown[KeyCode_A] = true;
    Frame();
    io.KeysDown[KeyCode_A] = false;
    ctrl = false;
    Frame();
    EXPECT_TRUE(IsTarget(centre)) << "the target stays";
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(IsSelected(i), i == centre) << i;
    io.AddInputCharactersUTF8("0.125");
    Frame();
    io.KeysDown[UiKey_Enter] = true;
    Frame();
    io.KeysDown[UiKey_Enter] = false;
    Idle();
    EXPECT_FALSE(io.WantTextInput);
    EXPECT_NEAR(Point(centre).x, 0.125f, 1e-4f);
    for (size_t i = 0; i < before.size(); ++i)
        if (i != centre)
        {
            EXPECT_EQ(Point(i), before[i]) << i;
        }
    ASSERT_EQ(undo->History().size(), 1u);
    undo->Undo();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(glm::distance(Point(i), before[i]), 0.0f, 1e-5f) << i;
}

// Typing into the x of "XY" and going straight on to its y keeps both numbers in the undo
// history: undoing everything gives the point back its place before either.
TEST_F(VWarpAndBlendWindowTest, TypingBothNumbersOfTheManualEditFieldUndoesBackToTheStart)
{
    ImGuiIO& io = ImGui::GetIO();
    const size_t centre = IndexAt(1, 1);
    Click(PointOnScreen(centre));
    ASSERT_TRUE(IsTarget(centre));
    const glm::vec2 start = Point(centre);
    const ImGuiID xy = ImHashStr("XY", 0, ImHashStr("ManualEdit", 0, PanelSeed()));
    for (int component = 0; component < 2; ++component)
    {
        const ImGuiID id = ImHashStr("", 0, ImHashData(&component, sizeof(component), xy));
        bool found = false;
        for (float across = 0.05f; across < 0.9f && !found; across += 0.05f) found = HoverPanelItem(id, across);
        ASSERT_TRUE(found) << component;
        ClickHere();
        ClickHere();
        ASSERT_TRUE(io.WantTextInput) << component;
        io.AddInputCharactersUTF8(component == 0 ? "0.125" : "0.25");
        Frame();
    }
    io.KeysDown[UiKey_Enter] = true;
    Frame();
    io.KeysDown[UiKey_Enter] = false;
    Idle();
    EXPECT_NEAR(Point(centre).x, 0.125f, 1e-4f);
    EXPECT_NEAR(Point(centre).y, 0.25f, 1e-4f);
    while (!undo->History().empty() && undo->Undo()) {}
    EXPECT_NEAR(glm::distance(Point(centre), start), 0.0f, 1e-5f);
}

// The settings panel's buttons and switches, clicked where the operator clicks them: each click
// is one undo step that the engine follows at once, and undo puts the values back.
TEST_F(VWarpAndBlendWindowTest, ThePanelsResetsAndSwitchesAreOneUndoStepEach)
{
    struct Case
    {
        const char* label;
        float across;  // where along the panel's width the item is pressed
        std::function<void()> setUp;
        std::function<void()> check;
    };
    const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Case cases[] = {
        {"Reset warp", 0.5f,
         [&] {
             warp->CommitSplits({2, 1});
             warp->Engine->SetControlPoint(0, {0.1f, 0.2f});
             warp->Points.CommitAll();
         },
         [&] {
             EXPECT_EQ(warp->Splits.Value(), glm::ivec2(0, 0));
             ASSERT_EQ(warp->Engine->GetNumControlPoints(), 4u);
             for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(glm::distance(Point(i), corners[i]), 0.0f, 1e-5f) << i;
         }},
        {"Reset blend", 0.5f,
         [&] {
             const float values[4] = {0.2f, 0.1f, 0.7f, 0.8f};
             for (size_t k = 0; k < 4; ++k) warp->BlendPoints.Points[k].value = values[k];
             warp->BlendPoints.Commit();
             warp->BlendPoints.ApplyToWarp();
             warp->LuminanceValue.Set(0.9f, PropFlag_Edit);
             warp->Exponent.Set(5.0f, PropFlag_Edit);
         },
         [&] {
             const float values[4] = {0.0f, 0.0f, 1.0f, 1.0f};
             for (size_t k = 0; k < 4; ++k) EXPECT_EQ(warp->BlendPoints.Points[k].value, values[k]) << k;
             EXPECT_EQ(warp->Engine->GetBlendEdges(), glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));
             EXPECT_EQ(warp->LuminanceValue.Value(), 0.5f);
             EXPECT_EQ(warp->Engine->Luminance, glm::vec3(0.5f));
             EXPECT_EQ(warp->Exponent.Value(), 2.0f);
             EXPECT_EQ(warp->Engine->Exponent, 2.0f);
         },
         },
        {"Enable##warping", 0.05f, [] {},
         [&] {
             EXPECT_FALSE(warp->WEnabled.Value());
             EXPECT_FALSE(warp->Engine->WarpEnabled);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        c.setUp();
        Idle();
        undo->ClearHistory();
        std::vector<glm::vec2> before;
        for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) before.push_back(Point(i));
        const glm::ivec2 splits = warp->Splits.Value();
        const float boundary = warp->BlendPoints.Points[2].value, exponent = warp->Exponent.Value();
        const bool warping = warp->WEnabled.Value();
        ASSERT_TRUE(HoverPanelItem(ImHashStr(c.label, 0, PanelSeed()), c.across));
        ClickHere();
        Idle();
        c.check();
        EXPECT_EQ(undo->History().size(), 1u);
        undo->Undo();
        Idle();
        EXPECT_EQ(warp->Splits.Value(), splits);
        ASSERT_EQ(warp->Engine->GetNumControlPoints(), before.size());
        for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(glm::distance(Point(i), before[i]), 0.0f, 1e-5f) << i;
        EXPECT_EQ(warp->BlendPoints.Points[2].value, boundary);
        EXPECT_EQ(warp->Exponent.Value(), exponent);
        EXPECT_EQ(warp->WEnabled.Value(), warping);
        // The engine follows the undo as it followed the click.
        EXPECT_EQ(warp->Engine->WarpEnabled, warping);
        EXPECT_EQ(warp->Engine->Exponent, std::clamp(exponent, 1.0f, 100.0f));
        EXPECT_EQ(warp->Engine->GetBlendEdges()[2], 1.0f - boundary);
        EXPECT_EQ(warp->Engine->Luminance, glm::vec3(warp->LuminanceValue.Value()));
    }
}

TEST_F(VWarpAndBlendWindowTest, WithWarpingOffNoPointReactsWhileTheBoundariesStillDo)
{
    warp->WEnabled.Set(false);
    warp->OnPropertyChanged(WarpAndBlend::Prop_WEnabled);
    Idle();
    const size_t centre = IndexAt(1, 1);
    const glm::vec2 before = Point(centre);
    Drag(PointOnScreen(centre), PointOnScreen(centre) + glm::vec2(30.0f, 30.0f));
    EXPECT_EQ(Point(centre), before);
    // The right boundary's handle sits on the middle point of the right edge, which no longer
    // takes the press.
    const glm::vec2 handle = At(warp->BlendHandle(2));
    Drag(handle, handle - glm::vec2(0.2f * S().x, 0.0f));
    EXPECT_NEAR(warp->BlendPoints.Points[2].value, 0.8f, 1.0f / S().x);
}

// Arrow keys pressed while a side-panel field takes typing are the field's (its text cursor),
// also when the pointer rests over the canvas: no point or boundary moves, no nudge step is
// recorded and Shift with an arrow does not choose another point or boundary.
TEST_F(VWarpAndBlendWindowTest, ArrowKeysTypedIntoAFieldLeaveThePointsTheBoundariesAndTheTargetAlone)
{
    ImGuiIO& io = ImGui::GetIO();
    // The red number of "Edit color", under the "UI" header, becomes a text field on a double click.
    ASSERT_TRUE(HoverPanelItem(ImHashStr("UI", 0, PanelSeed()), 0.5f));
    ClickHere();
    const ImGuiID red = ImHashStr("##X", 0, ImHashStr("Edit color", 0, PanelSeed()));
    struct Case
    {
        const char* what;
        bool boundary, shift;
    };
    const Case cases[] = {{"point, Right", false, false},
                          {"point, Shift+Right", false, true},
                          {"boundary, Right", true, false},
                          {"boundary, Shift+Right", true, true}};
    float across = 0.03f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(EmptySpot());
        if (c.boundary)
        {
            // The left boundary's handle, moved off the middle point of the left edge first.
            warp->CommitSplits({0, 0});
            Idle();
            Click(At(warp->BlendHandle(0)));
        }
        else
            Click(PointOnScreen(IndexAt(1, 1)));
        ASSERT_TRUE(warp->HasTarget());
        const int32_t target = warp->TargetEntry;
        std::vector<glm::vec2> before;
        for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) before.push_back(Point(i));
        const float boundaryBefore = warp->BlendPoints.Points[0].value;
        undo->ClearHistory();
        // Each case presses at a place of its own, so that its first press makes no double
        // click with the last press of the case before.
        ASSERT_TRUE(HoverPanelItem(red, across));
        across += 0.04f;
        ClickHere();
        ClickHere();
        ASSERT_TRUE(io.WantTextInput) << "the field takes typing";
        MouseAt(EmptySpot(), false);  // the pointer rests over the canvas
        shift = c.shift;
        io.KeysDown[UiKey_Right] = true;
        Frame();
        Frame();
        io.KeysDown[UiKey_Right] = false;
        Frame();
        shift = false;
        io.KeysDown[UiKey_Escape] = true;
        Frame();
        io.KeysDown[UiKey_Escape] = false;
        Idle();
        EXPECT_FALSE(io.WantTextInput);
        EXPECT_FALSE(warp->Nudging);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Point(i), before[i]) << i;
        EXPECT_EQ(warp->BlendPoints.Points[0].value, boundaryBefore);
        EXPECT_TRUE(undo->History().empty()) << "no nudge step";
        EXPECT_EQ(warp->TargetIsBlend, c.boundary);
        EXPECT_EQ(warp->TargetEntry, target) << "the target stays";
    }
}

// A click on empty canvas while an arrow key is still held clears the selection in the middle
// of the nudge run: the run ends there as its own undo step, and the editor takes clicks again.
TEST_F(VWarpAndBlendWindowTest, AClickThatClearsTheSelectionDuringANudgeEndsTheRunAsOneUndoStep)
{
    struct Case
    {
        const char* what;
        bool boundary;
    };
    const Case cases[] = {{"a point", false}, {"a boundary", true}};
    const size_t centre = IndexAt(1, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        undo->ClearHistory();
        const glm::vec2 before = Point(centre);
        const float boundaryBefore = warp->BlendPoints.Points[0].value;
        if (c.boundary)
        {
            // The left boundary's handle, moved off the middle point of the left edge first.
            warp->CommitSplits({0, 0});
            Idle();
            undo->ClearHistory();
            Click(At(warp->BlendHandle(0)));
            ASSERT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
        }
        else
            Click(PointOnScreen(centre));
        ImGui::GetIO().MousePos = ImVec2(EmptySpot().x, EmptySpot().y);
        ImGui::GetIO().KeysDown[UiKey_Right] = true;
        Frame();
        Frame();
        ASSERT_TRUE(warp->Nudging);
        MouseAt(EmptySpot(), true);
        MouseAt(EmptySpot(), false);
        ImGui::GetIO().KeysDown[UiKey_Right] = false;
        Idle();
        EXPECT_FALSE(warp->HasTarget());
        EXPECT_FALSE(warp->Nudging) << "the run is over";
        if (c.boundary)
            EXPECT_NEAR(warp->BlendPoints.Points[0].value, boundaryBefore + 1.0f / kOutputWidth, 1e-5f);
        else
            EXPECT_NEAR((Point(centre).x - before.x) * kOutputWidth, 1.0f, 1e-3f);
        ASSERT_TRUE(undo->Undo()) << "the run is a step";
        if (c.boundary)
            EXPECT_NEAR(warp->BlendPoints.Points[0].value, boundaryBefore, 1e-6f);
        else
            EXPECT_NEAR(Point(centre).x, before.x, 1e-5f);

        // Clicks are taken again.
        const glm::vec2 corner = c.boundary ? PointOnScreen(0) : PointOnScreen(centre);
        Click(corner);
        EXPECT_TRUE(warp->HasTarget());
        Click(EmptySpot());
    }
}

// The picture goes in the middle of a drag or a nudge run (the node lost its input, or its
// output could not be made): the gesture still ends when the button or the key is let go, as
// its own undo step, and the editor takes clicks again once the picture is back.
TEST_F(VWarpAndBlendWindowTest, AnEditCutShortByThePictureGoingStillEndsAsItsOwnUndoStep)
{
    enum Cut { PictureGoesMidDrag, PictureGoesMidNudge };
    const GlFboRef picture = warp->OutputFbo;
    ImGuiIO& io = ImGui::GetIO();
    const size_t centre = IndexAt(1, 1);
    for (Cut cut : {PictureGoesMidDrag, PictureGoesMidNudge})
    {
        SCOPED_TRACE(cut == PictureGoesMidDrag ? "mid drag" : "mid nudge");
        warp->OutputFbo = picture;
        Idle();
        Click(EmptySpot());
        Click(PointOnScreen(centre));
        ASSERT_TRUE(IsTarget(centre));
        undo->ClearHistory();
        const glm::vec2 before = Point(centre);
        if (cut == PictureGoesMidDrag)
        {
            const glm::vec2 at = PointOnScreen(centre);
            MouseAt(at, true);
            MouseAt(at + glm::vec2(20.0f, 10.0f), true);
            MouseAt(at + glm::vec2(30.0f, 10.0f), true);
            ASSERT_TRUE(warp->Dragging);
        }
        else
        {
            MouseAt(EmptySpot(), false);
            io.KeysDown[UiKey_Right] = true;
            Frame();
            ASSERT_TRUE(warp->Nudging);
        }
        ASSERT_NE(Point(centre), before);
        warp->OutputFbo = nullptr;
        Frame();
        io.KeysDown[UiKey_Right] = false;
        io.MouseDown[0] = false;
        Frame();
        Frame();
        EXPECT_FALSE(warp->Dragging) << "the drag ends";
        EXPECT_FALSE(warp->Nudging) << "the run ends";
        const glm::vec2 moved = Point(centre);
        ASSERT_TRUE(undo->Undo()) << "the edit is a step";
        EXPECT_NEAR(Point(centre).x, before.x, 1e-5f);
        ASSERT_TRUE(undo->Redo());
        EXPECT_NEAR(Point(centre).x, moved.x, 1e-5f);

        warp->OutputFbo = picture;
        Idle();
        Click(EmptySpot());
        Click(PointOnScreen(centre));
        EXPECT_TRUE(IsTarget(centre)) << "clicks are taken again";
    }
}
