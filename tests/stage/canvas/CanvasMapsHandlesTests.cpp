// The canvas maps' handles and menus in real Dear ImGui frames with synthetic mouse and keys:
// snapping moves and edge resizes (not with Ctrl), the placed-area menu's fit and crop, the
// area clipboard, the toolbar of a placed area, the whole-object drag, moves between objects,
// cuts on a canvas, the splitter, a click on an empty object, the hover outlines of a canvas's
// eye and solo buttons, the warnings of a receiving object, and the layout made from a placed
// area's menu, whose window opens among the tool windows.
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"
#include "stage/StageHierarchy.h"
#include "stage/StageDragDrop.h"
#include "core/object/VXItemCollection.h"

#include "catalogue/NodeCatalogue.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/AreaToolbar.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "core/util/DragDropState.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "ui/WindowRegistry.h"
#include "stage/outputs/VideoOutputController.h"
#include "texnodes/TextureNodesRegistration.h"
#include "ui/UiStyle.h"
#include "platform_app/KeyCodes.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VThrower.h"
#include "ui/TreeContextMenus.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"
#include "ui/PopupInputKit.h"
#include "ui/Tooltips.h"
#include "ui/TooltipText.h"
#include "ui/DrawnImageQuads.h"
#include "render/shaders/DefaultTextures.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace objectstest;

namespace
{
// A thrower of the resolution on the stage. Throwers are off the canvas maps until shown
// there, as an operator does here.
VThrower* AddShownThrower(SceneRoot& root, glm::ivec2 resolution)
{
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently(resolution);
    thrower->ShownInCanvasMaps = true;
    root.AddActor(thrower);
    return thrower;
}

class CanvasMapsHandlesTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterOutputClasses();
        // One pixel to one screen pixel on both panes.
        controller->zoom = {24.0f, 24.0f};
        SetClipboardText("");
    }
    void TearDown() override
    {
        // A drag the window shared is not left to the next test.
        ClearDragPayload();
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    // One frame of the window; with noteKeyboard the pointer's moves are noted first, as the
    // program does before every frame (the hover timer of a tooltip restarts on a move).
    void Frame(bool noteKeyboard = false)
    {
        ui.Frame([noteKeyboard] {
            if (noteKeyboard) UpdateKeyboardState();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1800, 2300));
            ImGui::Begin("CANVAS MAPS");
            DrawCanvasMapsWindow();
            ImGui::End();
        });
    }
    void Click(ImVec2 at)
    {
        ui.Mouse(at, false);
        Frame();
        ui.Mouse(at, true);
        Frame();
        ui.Mouse(at, false);
        Frame();
    }
    void RightClick(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
    }
    static bool PopupOpen(const char* name) { return vxtest::PopupInput::PopupOpen(name); }
    // Press, move in steps with the button held (Ctrl held after the press when asked), release.
    void Drag(ImVec2 from, ImVec2 to, bool ctrlWhileMoving = false, bool shift = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = shift;
        ui.Mouse(from, false);
        Frame();
        ui.Mouse(from, true);
        Frame();
        io.KeyCtrl = ctrlWhileMoving;
        for (int i = 1; i <= 5; ++i)
        {
            ui.Mouse(ImVec2(from.x + (to.x - from.x) * i / 5.0f, from.y + (to.y - from.y) * i / 5.0f), true);
            Frame();
        }
        ui.Mouse(to, false);
        Frame();
        io.KeyCtrl = false;
        io.KeyShift = false;
    }
    void Key(int key, bool ctrl)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
        io.KeyCtrl = false;
    }
    const CanvasController::DrawnArea* Drawn(int side, const ContentArea* area) const
    {
        for (const auto& d : controller->DrawnAreas(side))
            if (d.area == area) return &d;
        return nullptr;
    }
    static ImVec2 Centre(const CanvasController::DrawnArea& d)
    {
        return ImVec2((d.min.x + d.max.x) / 2.0f, (d.min.y + d.max.y) / 2.0f);
    }
    // The child window of a pane, found by its own part of the name.
    static ImGuiWindow* Pane(const char* name)
    {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find(name) != std::string::npos) return w;
        return nullptr;
    }
    // The top-left corner of a box drawn on a pane (0 canvases, 1 receiving objects).
    glm::vec2 BoxOf(int side, size_t index = 0) const
    {
        const auto& boxes = controller->DrawnBoxes(side);
        return index < boxes.size() ? boxes[index].min : glm::vec2(-1000.0f);
    }
    VThrower* AddThrower(glm::ivec2 resolution) { return AddShownThrower(*root, resolution); }
    OutputContentArea* Place(ViewportActor& target, InputContentArea* input, glm::ivec2 at)
    {
        OutputContentArea* placed = target.ContentSources->CreateOutputArea(input, glm::vec2(0.0f), false);
        placed->UlDock.SetSilently(at);
        placed->UpdateRelativeRect();
        target.ContentSources->AddArea(placed);
        target.ContentSources->RelabelAreas();
        return placed;
    }
    static ImVec2 At(glm::vec2 p) { return ImVec2(p.x, p.y); }
    // A new thrower of the given resolution that receives a 100 x 100 cut of the canvas at its
    // top-left corner.
    VThrower* ThrowerShowingACut(VCanvas& canvas, glm::ivec2 resolution)
    {
        InputContentArea* cut = canvas.SourceEntry->AddAreaAt({0, 0}, {100, 100});
        VThrower* thrower = AddThrower(resolution);
        Place(*thrower, cut, {0, 0});
        return thrower;
    }
    // The box of the only receiving object, drawn with the pointer away from it.
    CanvasController::Box OnlyObjectBox(bool noteKeyboard = false)
    {
        ui.Mouse(ImVec2(5, 5), false);
        Frame(noteKeyboard);
        Frame(noteKeyboard);
        const auto& boxes = controller->DrawnBoxes(1);
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? CanvasController::Box{} : boxes[0];
    }

    HeadlessImGui ui{ImVec2(1920, 2400)};
};

// A held area snaps its right side onto the left side of an unselected area nearby; with Ctrl
// held while it moves it follows the mouse exactly. The release makes the move one undo step.
// A group's child has no folder of its own: it is in the folder of its group, and that folder
// disabled takes it off the canvas maps and the output maps alike.
TEST_F(CanvasMapsHandlesTest, AGroupsChildInADisabledFolderIsDisabledInTheMaps)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    VCanvas* group = AddCanvas("Group", {640, 360});
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    group->Collection.SetSilently(folder);
    canvas->Parent.SetSilently(group);
    EXPECT_FALSE(IsDisabledInCanvasMaps(canvas));
    EXPECT_FALSE(OutputMapObjectDisabled(canvas));
    EXPECT_FALSE(canvas->IsEffectivelyDisabled());

    folder->Disabled.SetSilently(true);
    EXPECT_TRUE(IsDisabledInCanvasMaps(canvas)) << "the canvas maps";
    EXPECT_TRUE(OutputMapObjectDisabled(canvas)) << "the output maps";
    EXPECT_TRUE(canvas->IsEffectivelyDisabled()) << "the canvas's own composite";
    folder->Disabled.SetSilently(false);
    canvas->Parent.SetSilently(nullptr);
    group->Collection.SetSilently(nullptr);
}

TEST_F(CanvasMapsHandlesTest, AMoveSnapsToAnotherAreaButNotWithCtrl)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({100, 100}, {100, 100});
    canvas->SourceEntry->AddAreaAt({400, 50}, {100, 100});
    const struct
    {
        bool ctrl;
        glm::ivec2 end;
    } cases[] = {{false, {300, 215}}, {true, {295, 215}}};
    for (const auto& c : cases)
    {
        a->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(0, a);
        ASSERT_NE(d, nullptr);
        const ImVec2 from(d->min.x + 30.0f, d->min.y + 60.0f);
        undo->ClearHistory();
        const size_t steps = 0;
        Drag(from, ImVec2(from.x + 195.0f, from.y + 115.0f), c.ctrl);
        EXPECT_EQ(a->UlDock.Value(), c.end) << "ctrl " << c.ctrl;
        EXPECT_EQ(undo->History().size(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(a->UlDock.Value(), glm::ivec2(100, 100));
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(a->UlDock.Value(), c.end);
        ASSERT_TRUE(undo->Undo());
        a->UpdateRelativeRect();
    }
}

// A drag moves the selected areas of the dragged area's own canvas or object with it; the
// selected areas of other canvases or objects stay where they are.
TEST_F(CanvasMapsHandlesTest, ADragMovesTheSelectedAreasOfItsOwnerOnly)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    VCanvas* other = AddCanvas("Side", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({100, 100}, {100, 100});
    InputContentArea* sibling = canvas->SourceEntry->AddAreaAt({400, 200}, {50, 50});
    InputContentArea* elsewhere = other->SourceEntry->AddAreaAt({50, 50}, {100, 100});
    VThrower* first = AddThrower({640, 360});
    VThrower* second = AddThrower({640, 360});
    OutputContentArea* placed = Place(*first, cut, {100, 100});
    OutputContentArea* placedSibling = Place(*first, sibling, {400, 200});
    OutputContentArea* placedElsewhere = Place(*second, elsewhere, {50, 50});
    const struct
    {
        int side;
        ContentArea *dragged, *alongside, *stays;
    } cases[] = {{0, cut, sibling, elsewhere}, {1, placed, placedSibling, placedElsewhere}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        for (ContentArea* a : {c.dragged, c.alongside, c.stays}) a->SelectMode = 1;
        const glm::ivec2 dragged = c.dragged->UlDock.Value(), alongside = c.alongside->UlDock.Value(),
                         stays = c.stays->UlDock.Value();
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(c.side, c.dragged);
        ASSERT_NE(d, nullptr);
        const ImVec2 from(d->min.x + 50.0f, d->min.y + 50.0f);
        undo->ClearHistory();
        Drag(from, ImVec2(from.x + 40.0f, from.y + 30.0f), true);
        EXPECT_EQ(c.dragged->UlDock.Value(), dragged + glm::ivec2(40, 30));
        EXPECT_EQ(c.alongside->UlDock.Value(), alongside + glm::ivec2(40, 30));
        EXPECT_EQ(c.stays->UlDock.Value(), stays) << "another owner's area stays";
        EXPECT_EQ(undo->History().size(), 1u);
        for (ContentArea* a : {c.dragged, c.alongside, c.stays}) a->SelectMode = 0;
    }
}

// The middle of the right edge of a selected area moves only that edge; it snaps to another
// area's side, not with Ctrl held; one undo step.
TEST_F(CanvasMapsHandlesTest, AnEdgeDragResizesOneSideAndSnapsButNotWithCtrl)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({100, 100}, {200, 100});
    canvas->SourceEntry->AddAreaAt({400, 50}, {100, 100});
    const struct
    {
        bool ctrl;
        glm::ivec2 size;
    } cases[] = {{false, {300, 100}}, {true, {295, 100}}};
    for (const auto& c : cases)
    {
        a->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(0, a);
        ASSERT_NE(d, nullptr);
        const ImVec2 from(d->max.x, (d->min.y + d->max.y) / 2.0f);
        undo->ClearHistory();
        const size_t steps = 0;
        ImGui::GetIO().KeyCtrl = c.ctrl;
        Drag(from, ImVec2(from.x + 95.0f, from.y + 30.0f), c.ctrl);
        EXPECT_EQ(a->Resolution.Value(), c.size) << "ctrl " << c.ctrl;
        EXPECT_EQ(a->UlDock.Value(), glm::ivec2(100, 100));
        EXPECT_EQ(undo->History().size(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(a->Resolution.Value(), glm::ivec2(200, 100));
        a->UpdateRelativeRect();
    }
}

// The placed-area menu: "Fit to target" of a Full HD area on a 1920 x 1200 object gives
// 1920 x 1080 at (0, 0); "Crop" gives 2133 x 1200; each is one undo step.
TEST_F(CanvasMapsHandlesTest, FitAndCropOfTheMappingMenu)
{
    controller->zoom = {2.4f, 2.4f};  // a tenth
    VCanvas* canvas = AddCanvas("Stage", {1920, 1080});
    InputContentArea* input = canvas->SourceEntry->AddAreaAt({0, 0}, {1920, 1080});
    VThrower* thrower = AddThrower({1920, 1200});
    OutputContentArea* placed = Place(*thrower, input, {100, 50});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    const float line = ImGui::GetTextLineHeight();
    const float gap = 8.0f;
    const struct
    {
        int row;  // below "Mapping:"
        glm::ivec2 ul, size;
    } cases[] = {{2, {0, 0}, {1920, 1080}}, {4, {0, 0}, {2133, 1200}}};
    for (const auto& c : cases)
    {
        const ImVec2 at = Centre(*Drawn(1, placed));
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
        ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty()) << "the placed-area menu opened";
        ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        undo->ClearHistory();
        const size_t steps = 0;
        Click(ImVec2(menu->Pos.x + 30.0f, menu->Pos.y + gap + c.row * (line + gap) + line / 2.0f));
        EXPECT_EQ(placed->UlDock.Value(), c.ul);
        EXPECT_EQ(placed->Resolution.Value(), c.size);
        EXPECT_EQ(undo->History().size(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(placed->UlDock.Value(), glm::ivec2(100, 50));
        EXPECT_EQ(placed->Resolution.Value(), glm::ivec2(1920, 1080));
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(placed->Resolution.Value(), c.size);
        ASSERT_TRUE(undo->Undo());
        placed->CornerCacheStale = true;
        placed->UpdateRelativeRect();
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
    }
}

// Ctrl+C and Ctrl+V over a pane: the copy lands 128 px right and down, selected, as one undo
// step, on the canvases' pane and on the objects' pane; the menu's "Duplicate" pastes at the
// next frame step.
TEST_F(CanvasMapsHandlesTest, CopyAndPasteOfAreasLand128PixelsOff)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({20, 30}, {100, 80});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {40, 10});

    cut->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ui.Mouse(At(BoxOf(0) + glm::vec2(300.0f, 300.0f)), false);
    Frame();
    Key(KeyCode_A + ('c' - 'a'), true);
    EXPECT_FALSE(GetClipboardText().empty());
    const size_t steps = undo->History().size();
    Key(KeyCode_A + ('v' - 'a'), true);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 2u);
    InputContentArea* copy = canvas->SourceEntry->Areas[1];
    EXPECT_EQ(copy->UlDock.Value(), glm::ivec2(148, 158));
    EXPECT_EQ(copy->Resolution.Value(), glm::ivec2(100, 80));
    EXPECT_EQ(copy->SelectMode, 1);
    EXPECT_EQ(cut->SelectMode, 0);
    EXPECT_EQ(thrower->ContentSources->Blocks.size(), 1u) << "a plain copy of a cut area takes no placements along";
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 2u);

    // The objects' pane.
    ClearSelections(SelectionSet_CanvasMaps);
    placed->SelectMode = 1;
    ui.Mouse(At(BoxOf(1) + glm::vec2(600.0f, 300.0f)), false);
    Frame();
    Key(KeyCode_A + ('c' - 'a'), true);
    Key(KeyCode_A + ('v' - 'a'), true);
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 2u);
    OutputContentArea* second = thrower->ContentSources->Blocks[1];
    EXPECT_EQ(second->UlDock.Value(), glm::ivec2(168, 138));
    EXPECT_EQ(second->InputArea, cut);
    EXPECT_EQ(undo->History().size(), steps + 2);

    // "Duplicate" of the menu: the copy waits for the frame step.
    controller->duplicateCount = -1;
    controller->CopySelectedAreas(false, true);
    controller->pasteRequested = true;
    controller->Update(true);
    controller->Update(false);
    EXPECT_FALSE(controller->pasteRequested);
    EXPECT_EQ(thrower->ContentSources->Blocks.size(), 3u);
}

// The toolbar over a selected placed area: turn clockwise and flip horizontally, each one undo
// step; undo and redo take them back and again.
TEST_F(CanvasMapsHandlesTest, TheToolbarTurnsAndFlipsAPlacedArea)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {200, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {100, 100});
    placed->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    // Buttons 20 wide every 25 px, 30 px above the area's top-left corner.
    auto button = [&](int index) { return ImVec2(d->min.x + index * 25.0f + 10.0f, d->min.y - 30.0f + 10.0f); };

    const size_t steps = undo->History().size();
    Click(button(0));
    EXPECT_FLOAT_EQ(placed->Rot.Value(), 90.0f);
    EXPECT_EQ(placed->Resolution.Value(), glm::ivec2(100, 200));
    EXPECT_EQ(undo->History().size(), steps + 1);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    d = Drawn(1, placed);
    Click(button(2));
    EXPECT_TRUE(placed->FlipH.Value());
    EXPECT_FALSE(placed->FlipV.Value());
    EXPECT_EQ(undo->History().size(), steps + 2);
    EXPECT_EQ(placed->SelectMode, 1) << "the toolbar leaves the selection";

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(placed->FlipH.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(placed->Rot.Value(), 0.0f);
    EXPECT_EQ(placed->Resolution.Value(), glm::ivec2(200, 100));
    ASSERT_TRUE(undo->Redo());
    EXPECT_FLOAT_EQ(placed->Rot.Value(), 90.0f);
}

// Dragging an object's "dstToSrcButton" onto a canvas maps the whole object: a cut area of the
// object's size at (0, 0) and a placement covering the object, as one undo step.
TEST_F(CanvasMapsHandlesTest, TheWholeObjectDragMapsItOntoACanvas)
{
    VCanvas* canvas = AddCanvas("Stage", {1280, 400});
    VThrower* thrower = AddThrower({640, 360});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const glm::vec2 target = BoxOf(1);
    const ImVec2 button(target.x + 640.0f + 10.0f, target.y + 10.0f);
    const ImVec2 onCanvas = At(BoxOf(0) + glm::vec2(300.0f, 200.0f));
    const size_t steps = undo->History().size();
    Drag(button, onCanvas);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    InputContentArea* cut = canvas->SourceEntry->Areas[0];
    EXPECT_EQ(cut->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(cut->Resolution.Value(), glm::ivec2(640, 360));
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u);
    OutputContentArea* placed = thrower->ContentSources->Blocks[0];
    EXPECT_EQ(placed->InputArea, cut);
    EXPECT_EQ(placed->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(placed->Resolution.Value(), glm::ivec2(640, 360));
    EXPECT_EQ(placed->Letter, 'A');
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(canvas->SourceEntry->Areas.empty());
    EXPECT_TRUE(thrower->ContentSources->Blocks.empty());

    // A click without a drag opens the object's menu instead.
    Frame();
    Click(button);
    EXPECT_TRUE(PopupOpen("opendstToSrcButtonMenu"));
    EXPECT_TRUE(canvas->SourceEntry->Areas.empty());
}

// A selected placed area held and dropped on another object moves there (one undo step), and
// undo puts it back on the first object where it was.
TEST_F(CanvasMapsHandlesTest, APlacedAreaDroppedOnAnotherObjectMovesThere)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    controller->padding = 8;
    VThrower* first = AddThrower({640, 100});
    VThrower* second = AddThrower({640, 100});
    OutputContentArea* placed = Place(*first, cut, {50, 0});
    placed->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(controller->DrawnBoxes(1).size(), 2u);
    const glm::vec2 secondBox = BoxOf(1, 1);
    const ImVec2 drop = At(secondBox + glm::vec2(320.0f, 50.0f));
    const size_t steps = undo->History().size();
    Drag(Centre(*d), drop);
    EXPECT_TRUE(first->ContentSources->Blocks.empty());
    ASSERT_EQ(second->ContentSources->Blocks.size(), 1u);
    OutputContentArea* moved = second->ContentSources->Blocks[0];
    EXPECT_EQ(moved->InputArea, cut);
    EXPECT_EQ(moved->UlDock.Value(), glm::ivec2(270, 0)) << "centred on the drop point";
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(first->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(first->ContentSources->Blocks[0]->UlDock.Value(), glm::ivec2(50, 0));
    EXPECT_TRUE(second->ContentSources->Blocks.empty());
}

// Shift + drag on a canvas cuts a new area out of it, one undo step; a plain click afterwards
// selects the canvas again.
TEST_F(CanvasMapsHandlesTest, AShiftDragCutsAnAreaOutOfACanvas)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const glm::vec2 box = BoxOf(0);
    const size_t steps = undo->History().size();
    Drag(At(box + glm::vec2(100.0f, 50.0f)), At(box + glm::vec2(300.0f, 250.0f)), false, true);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    const InputContentArea* cut = canvas->SourceEntry->Areas[0];
    EXPECT_NEAR(cut->UlDock.Value().x, 100, 1);
    EXPECT_NEAR(cut->UlDock.Value().y, 50, 1);
    EXPECT_NEAR(cut->Resolution.Value().x, 200, 1);
    EXPECT_NEAR(cut->Resolution.Value().y, 200, 1);
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(canvas->SourceEntry->Areas.empty());
}

// The bar between the panes moves the split with the mouse, kept between 0.1 and 0.9.
TEST_F(CanvasMapsHandlesTest, TheSplitterSharesTheHeightOut)
{
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ImGuiWindow* upper = Pane("canvasSetup_content");
    ASSERT_NE(upper, nullptr);
    const ImVec2 bar(upper->Pos.x + 200.0f, upper->Pos.y + upper->Size.y + ImGui::GetStyle().ItemSpacing.y + 3.0f);
    Drag(bar, ImVec2(bar.x, bar.y + 400.0f));
    EXPECT_GT(controller->split, 0.6f);
    EXPECT_LT(controller->split, 0.75f);
    Frame();
    upper = Pane("canvasSetup_content");
    const ImVec2 moved(upper->Pos.x + 200.0f, upper->Pos.y + upper->Size.y + ImGui::GetStyle().ItemSpacing.y + 3.0f);
    Drag(moved, ImVec2(moved.x, moved.y + 2000.0f));
    EXPECT_FLOAT_EQ(controller->split, 0.9f);
}

// The arrow under a canvas drags the whole canvas onto an object: a placement of the default
// area, one undo step. A canvas drawn 60 px wide has no eye and no solo button, but its arrow
// still works.
TEST_F(CanvasMapsHandlesTest, TheArrowUnderACanvasMapsTheWholeCanvas)
{
    const struct
    {
        glm::ivec2 size;
        bool buttons;
    } cases[] = {{{640, 200}, true}, {{60, 40}, false}};
    for (const auto& c : cases)
    {
        VCanvas* canvas = AddCanvas("Stage", c.size);
        VThrower* thrower = AddThrower({640, 360});
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        ASSERT_EQ(controller->DrawnBoxes(0).size(), 1u);
        const CanvasController::Box box = controller->DrawnBoxes(0)[0];
        EXPECT_EQ(box.buttons, c.buttons) << c.size.x;
        const ImVec2 arrow(box.max.x - 10.0f, box.max.y + 10.0f);
        const ImVec2 drop = At(BoxOf(1) + glm::vec2(100.0f, 100.0f));
        undo->ClearHistory();
        Drag(arrow, drop);
        ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u) << c.size.x;
        EXPECT_EQ(thrower->ContentSources->Blocks[0]->InputArea, canvas->SourceEntry->DefaultArea);
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(thrower->ContentSources->Blocks.empty());
        RemoveObject(thrower);
        RemoveObject(canvas);
    }
}

// With Alt held, a drag from a cut area or from a canvas carries that area onto a receiving
// object, where it is placed at the drop point in one undo step, and leaves it where it was.
TEST_F(CanvasMapsHandlesTest, AnAltDragCarriesAnAreaToAnObjectWithoutMovingIt)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({200, 50}, {100, 100});
    VThrower* thrower = AddThrower({640, 360});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, cut);
    ASSERT_NE(d, nullptr);
    const struct
    {
        const char* name;
        ImVec2 from;
        InputContentArea* carried;
    } cases[] = {{"cut area", Centre(*d), cut},
                 {"canvas", At(BoxOf(0) + glm::vec2(40.0f, 40.0f)), canvas->SourceEntry->DefaultArea}};
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        undo->ClearHistory();
        const ImVec2 drop = At(BoxOf(1) + glm::vec2(100.0f, 100.0f));
        io.KeyAlt = IsAltDown = true;
        Drag(c.from, drop);
        io.KeyAlt = IsAltDown = false;
        Frame();
        ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u);
        EXPECT_EQ(thrower->ContentSources->Blocks[0]->InputArea, c.carried);
        EXPECT_EQ(cut->UlDock.Value(), glm::ivec2(200, 50)) << "the carried area stays";
        EXPECT_EQ(canvas->SourceEntry->Areas.size(), 1u) << "no cut was made";
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(thrower->ContentSources->Blocks.empty());
    }
}

// A right click on the arrow under a canvas opens the menu of the canvas's whole area, as a
// right click on the canvas itself does, not the pane's own menu.
TEST_F(CanvasMapsHandlesTest, ARightClickOnTheArrowUnderACanvasOpensTheMenuOfItsWholeArea)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ASSERT_EQ(controller->DrawnBoxes(0).size(), 1u);
    const CanvasController::Box box = controller->DrawnBoxes(0)[0];
    RightClick(ImVec2(box.max.x - 10.0f, box.max.y + 10.0f));
    EXPECT_TRUE(PopupOpen("HandleCanvasInputSubAreaContextMenu"));
    EXPECT_FALSE(PopupOpen("canvas_window_context_menu"));
    EXPECT_EQ(controller->contextInputAreas, std::vector<InputContentArea*>{canvas->SourceEntry->DefaultArea});
}

// A drag begun in the canvas maps and let go while the window was not drawn (closed or behind
// another tab meanwhile) is over once something is dropped on a stage object in the viewport:
// shown again, the window does not place the old drag's canvas on the object under the pointer,
// nor open the menu of an object whose button was held.
TEST_F(CanvasMapsHandlesTest, ADropInTheViewportEndsADragLeftInTheCanvasMaps)
{
    enum class Held
    {
        CanvasArrow,
        ObjectButton
    };
    for (const Held held : {Held::CanvasArrow, Held::ObjectButton})
    {
        SCOPED_TRACE(held == Held::CanvasArrow ? "canvas arrow" : "object button");
        VCanvas* canvas = AddCanvas("Stage", {640, 200});
        VThrower* thrower = AddThrower({640, 360});
        VThrower* other = AddThrower({320, 180});
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        ASSERT_EQ(controller->DrawnBoxes(0).size(), 1u);
        const CanvasController::Box box = controller->DrawnBoxes(0)[0];
        const glm::vec2 target = BoxOf(1);
        const ImVec2 press = held == Held::CanvasArrow ? ImVec2(box.max.x - 10.0f, box.max.y + 10.0f)
                                                       : ImVec2(target.x + 640.0f + 10.0f, target.y + 10.0f);
        ui.Mouse(press, false);
        Frame();
        ui.Mouse(press, true);
        Frame();
        ui.Mouse(ImVec2(press.x + 20.0f, press.y + 20.0f), true);
        Frame();
        // The window goes while the button is held; the button comes up elsewhere.
        auto away = [&](bool down) {
            ui.Mouse(ImVec2(1900, 2390), down);
            ui.Frame([] {});
        };
        away(true);
        away(false);
        away(false);
        // The viewport's drop of another stage object onto the thrower.
        ASSERT_TRUE(DropOnViewportActor(other, thrower));
        // Shown again, with the pointer resting on the thrower's box (on the button pressed).
        ui.Mouse(held == Held::CanvasArrow ? At(target + glm::vec2(100.0f, 100.0f)) : press, false);
        Frame();
        Frame();
        EXPECT_TRUE(thrower->ContentSources->Blocks.empty()) << "no canvas placed by the old drag";
        EXPECT_FALSE(PopupOpen("opendstToSrcButtonMenu"));
        ImGui::ClosePopupsExceptModals();
        Frame();
        RemoveObject(other);
        RemoveObject(thrower);
        RemoveObject(canvas);
    }
}

// Two placements on an object, the second from a disabled canvas: a move of the first does
// not snap to the second's corners, which it does while that canvas is enabled.
TEST_F(CanvasMapsHandlesTest, AreasOfADisabledCanvasGiveNoSnapPoints)
{
    VCanvas* shown = AddCanvas("Shown", {640, 100});
    VCanvas* other = AddCanvas("Other", {640, 100});
    InputContentArea* a = shown->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    InputContentArea* b = other->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* first = Place(*thrower, a, {100, 100});
    Place(*thrower, b, {400, 50});
    const struct
    {
        bool disabled;
        glm::ivec2 end;
    } cases[] = {{false, {300, 215}}, {true, {295, 215}}};
    for (const auto& c : cases)
    {
        other->Disabled.SetSilently(c.disabled);
        first->UlDock.SetSilently({100, 100});
        first->UpdateRelativeRect();
        first->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(1, first);
        ASSERT_NE(d, nullptr);
        const ImVec2 from(d->min.x + 30.0f, d->min.y + 60.0f);
        Drag(from, ImVec2(from.x + 195.0f, from.y + 115.0f));
        EXPECT_EQ(first->UlDock.Value(), c.end) << "disabled " << c.disabled;
    }
}

// A new thrower is left off the OBJECTS pane until it is shown in the canvas maps; the other
// receiving objects are on it from the start.
TEST_F(CanvasMapsHandlesTest, AThrowerIsOffTheObjectsPaneUntilShownThere)
{
    AddCanvas("Stage", {640, 200});
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently({640, 360});
    root->AddActor(thrower);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    EXPECT_FALSE(thrower->ShownInCanvasMaps);
    EXPECT_TRUE(projector->ShownInCanvasMaps);
    EXPECT_TRUE(thrower->ShownInOutputMaps) << "the output maps are not concerned";
    auto onPane = [this](const ViewportActor* object) {
        for (const auto& box : controller->DrawnBoxes(1))
            if (box.object == object) return true;
        return false;
    };
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    EXPECT_FALSE(onPane(thrower));
    EXPECT_TRUE(onPane(projector));
    thrower->ShownInCanvasMaps = true;
    Frame();
    EXPECT_TRUE(onPane(thrower));
    EXPECT_TRUE(onPane(projector));
}

// A click on an empty part of an object clears every selection, with Shift or Ctrl held too;
// a right click there opens the object's own menu.
TEST_F(CanvasMapsHandlesTest, AClickOnAnEmptyObjectClearsAndARightClickOpensItsMenu)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {0, 0});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const ImVec2 empty = At(BoxOf(1) + glm::vec2(400.0f, 250.0f));
    ImGuiIO& io = ImGui::GetIO();
    const struct
    {
        const char* name;
        bool shift, ctrl;
    } keys[] = {{"no key", false, false}, {"Shift", true, false}, {"Ctrl", false, true}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.name);
        cut->SelectMode = 1;
        placed->SelectMode = 1;
        controller->SelectCanvas(canvas);
        io.KeyShift = k.shift;
        io.KeyCtrl = k.ctrl;
        Click(empty);
        io.KeyShift = io.KeyCtrl = false;
        EXPECT_EQ(cut->SelectMode, 0);
        EXPECT_EQ(placed->SelectMode, 0);
        EXPECT_TRUE(controller->selectedCanvases.empty());
    }

    RightClick(empty);
    EXPECT_TRUE(PopupOpen("HandleTargetAreaArrowButton_custom_context_menu"));
    EXPECT_FALSE(PopupOpen("targets_window_context_menu"));
}

// The colours drawn within a pixel and a half of a point in the last frame.
std::vector<ImU32> ColoursAt(ImVec2 point)
{
    const ImDrawData* data = ImGui::GetDrawData();
    std::vector<ImU32> colours;
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (std::fabs(v.pos.x - point.x) <= 1.5f && std::fabs(v.pos.y - point.y) <= 1.5f &&
                std::find(colours.begin(), colours.end(), v.col) == colours.end())
                colours.push_back(v.col);
    return colours;
}

// While an area is dragged, thin lines run through the points it may snap to (the owner's edges
// and centre, the other areas' corners) across the whole canvas or object; without a drag there
// are none.
TEST_F(CanvasMapsHandlesTest, ADragDrawsThinLinesThroughItsSnapPoints)
{
    // The program's palette, whose colour the lines are drawn in, and its faces, built.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({100, 100}, {100, 100});
    canvas->SourceEntry->AddAreaAt({400, 50}, {100, 100});
    a->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const glm::vec2 box = BoxOf(0);
    const CanvasController::DrawnArea* d = Drawn(0, a);
    ASSERT_NE(d, nullptr);
    // The lower ends of the canvas's vertical centre line and of the line through the other
    // area's left edge (a line's points are its ends).
    const ImVec2 onCentre(box.x + 320.0f, box.y + 360.0f), onCorner(box.x + 400.0f, box.y + 360.0f);
    auto thin = [](ImVec2 at) {
        const std::vector<ImU32> colours = ColoursAt(at);
        return std::find(colours.begin(), colours.end(), PaletteColorU32(26)) != colours.end();
    };
    EXPECT_FALSE(thin(onCentre));
    const ImVec2 from(d->min.x + 30.0f, d->min.y + 30.0f);
    ImGuiIO& io = ImGui::GetIO();
    ui.Mouse(from, true);
    Frame();
    io.KeyCtrl = true;
    ui.Mouse(ImVec2(from.x + 7.0f, from.y + 3.0f), true);
    Frame();
    EXPECT_TRUE(thin(onCentre)) << "the centre line";
    EXPECT_TRUE(thin(onCorner)) << "the other area's left edge";
    ui.Mouse(ImVec2(from.x + 7.0f, from.y + 3.0f), false);
    Frame();
    io.KeyCtrl = false;
    Frame();
    EXPECT_FALSE(thin(onCentre)) << "gone with the release";
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(107, 103)) << "the area was dragged";
}

// The eye and the solo button under a canvas are outlined while the pointer is over them, and
// the canvas's default area holds their hover code (17 and 18) for that frame only.
TEST_F(CanvasMapsHandlesTest, TheEyeAndSoloButtonsAreOutlinedWhileHovered)
{
    // The program's palette (whose grey the outline is drawn in) and its faces, built.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* whole = canvas->SourceEntry->DefaultArea;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::Box box = controller->DrawnBoxes(0).at(0);
    ASSERT_TRUE(box.buttons);
    const float side = 20.0f * UiScale;
    const ImU32 outline = PaletteColorU32(28);
    const struct
    {
        const char* name;
        glm::vec2 at;
        int32_t code;
    } buttons[] = {{"eye", box.eye, 17}, {"solo", box.solo, 18}};
    for (const auto& b : buttons)
    {
        SCOPED_TRACE(b.name);
        // The far corner of the button's square, where only the outline is drawn.
        const ImVec2 corner(b.at.x + side, b.at.y + side);
        auto outlined = [&] {
            const std::vector<ImU32> colours = ColoursAt(corner);
            return std::find(colours.begin(), colours.end(), outline) != colours.end();
        };
        EXPECT_EQ(whole->HoverCode, 0);
        EXPECT_FALSE(outlined());
        ui.Mouse(At(b.at + glm::vec2(side * 0.5f)), false);
        Frame();
        Frame();
        EXPECT_EQ(whole->HoverCode, b.code);
        EXPECT_TRUE(outlined());
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        Frame();
    }
    EXPECT_EQ(whole->HoverCode, 0);
}

// Ctrl+G over the canvases asks the canvas tree's menu for a new folder, as the canvas list's
// Ctrl+G does: the selected canvases go into it, or, for one folder chosen alone, the new
// folder goes inside that one; with nothing chosen the folder starts empty.
TEST_F(CanvasMapsHandlesTest, CtrlGOverTheCanvasesAsksForANewFolder)
{
    ViewportActor* stage = AddCanvas("Stage", {640, 200});
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();
    struct Case
    {
        const char* what;
        bool canvas, folder;
        bool addMode, nestMode;
    } cases[] = {
        {"a selected canvas", true, false, true, false},
        {"a lone folder", false, true, false, true},
        {"a canvas and a folder", true, true, true, false},
        {"nothing selected", false, false, true, false},
    };
    for (const Case& c : cases)
    {
        controller->ClearSelection();
        if (c.canvas) controller->SelectCanvas(stage);
        if (c.folder) controller->SelectCanvasCollection(folder, false);
        ui.Mouse(At(BoxOf(0) + glm::vec2(700.0f, 50.0f)), false);
        Frame();
        menu.Clear();
        menu.runRequest = false;
        Key(KeyCode_A + ('g' - 'a'), true);
        EXPECT_TRUE(menu.runRequest) << c.what;
        EXPECT_NE(menu.offered & CanvasMenu_Organize, 0u) << c.what;
        EXPECT_EQ(menu.addMode, c.addMode) << c.what;
        EXPECT_EQ(menu.nestMode, c.nestMode) << c.what;
    }
    menu.Clear();
    menu.runRequest = false;
    controller->ClearSelection();
}

// "Show Fixture pixel coordinates" marks the pixels of fixtures the fixtures' layout gives, on
// fixtures only and only while it is on.
TEST_F(CanvasMapsHandlesTest, FixturePixelsAreMarkedWhileTheSettingIsOn)
{
    stagetest::TestObject* fixture = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), ViewportActorType_Fixture, 0x1D);
    root->AddActor(fixture);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    ASSERT_TRUE(fixture->ContentSources && projector->ContentSources);
    int asked = 0;
    GetCanvasMapsHooks().fixturePixels = [&](const ViewportActor& o) {
        ++asked;
        EXPECT_EQ(&o, fixture);
        return std::vector<FixturePixelMark>{{{-0.25f, 0.0f}, 0, true, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)},
                                             {{0.25f, 0.0f}, 3, false, glm::vec4(1.0f)}};
    };
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    EXPECT_EQ(asked, 0) << "off by default";
    controller->showFixturePixelCoordinates = true;
    Frame();
    EXPECT_EQ(asked, 1);
    GetCanvasMapsHooks().fixturePixels = nullptr;
    Frame();
}

// Each button of a placed area's toolbar names what it does once the pointer has rested on it
// for the tooltip delay; the layout button says what a click would do (a new layout is in use).
TEST_F(CanvasMapsHandlesTest, TheToolbarButtonsNameTheirActionsAfterTheDelay)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {200, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {100, 100});
    placed->CreateLayout();
    ASSERT_TRUE(placed->UseLayout.Value()) << "a new layout is in use";
    placed->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame(true);
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    const glm::vec2 corner = d->min;
    const char* const texts[] = {"Rotate clockwise", "Rotate counter clockwise", "Flip\nHorizontal", "Flip\nVertical",
                                 "Layout\nDisable layout", "Reset\nReset to defaults"};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(texts[i]);
        ui.Mouse(ImVec2(corner.x + i * 25.0f + 10.0f, corner.y - 30.0f + 10.0f), false);
        Frame(true);
        Frame(true);
        EXPECT_EQ(LastTooltipText(), "") << "not at once";
        now += kTooltipDelayNs;
        Frame(true);
        Frame(true);
        EXPECT_EQ(LastTooltipText(), texts[i]);
        EXPECT_EQ(placed->HoverCode, AreaToolbar_RotateClockwise + i);
    }
    SetTooltipClock(nullptr);
}

// While a handle of a placed area is dragged, a tooltip shows the area's size at once.
TEST_F(CanvasMapsHandlesTest, AResizedAreaShowsItsSizeWhileTheHandleIsDragged)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {200, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {100, 100});
    placed->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    const ImVec2 corner(d->max.x, d->max.y);
    ui.Mouse(corner, false);
    Frame();
    ui.Mouse(corner, true);
    Frame();
    ui.Mouse(ImVec2(corner.x + 30.0f, corner.y + 20.0f), true);
    Frame();
    ui.Mouse(ImVec2(corner.x + 30.0f, corner.y + 20.0f), true);
    Frame();
    const glm::ivec2 size = placed->Resolution.Value();
    EXPECT_NE(size, glm::ivec2(200, 100)) << "the drag resized the area";
    EXPECT_EQ(LastTooltipText(), "W: " + std::to_string(size.x) + " px\nH: " + std::to_string(size.y) + " px");
    ui.Mouse(ImVec2(corner.x + 30.0f, corner.y + 20.0f), false);
    Frame();
    Frame();
    EXPECT_EQ(LastTooltipText(), "") << "gone with the release";
}

// The warnings of a receiving object: a canvas that runs elsewhere feeding an object that runs
// here is bit 1, an override on the object bit 2; with neither there is none.
TEST_F(CanvasMapsHandlesTest, MachineMismatchAndOverrideAreWarningsOfTheObject)
{
    struct Case
    {
        bool elsewhere;
        int32_t override;
        int warning;
    };
    const Case cases[] = {{false, 0, 0}, {true, 0, 1}, {false, 1, 2}, {true, 1, 3}};
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    VThrower* thrower = ThrowerShowingACut(*canvas, {640, 360});
    for (const Case& c : cases)
    {
        // The distribution may put the canvas on another machine.
        canvas->ShownOnMachines = c.elsewhere ? std::vector<std::string>{"10.9.9.9"} : std::vector<std::string>{};
        thrower->Override.SetSilently(c.override);
        EXPECT_EQ(controller->TargetWarning(*thrower), c.warning) << c.elsewhere << " " << c.override;
    }
}

// The warnings drawn: a striped strip under the object's box whose tooltip, after the pointer
// rested on it for the tooltip delay, names each warning on a line of its own under "Warning".
TEST_F(CanvasMapsHandlesTest, TheWarningStripNamesEachWarningAfterTheDelay)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    VThrower* thrower = ThrowerShowingACut(*canvas, {640, 360});
    canvas->ShownOnMachines = {"10.9.9.9"};  // the canvas is rendered on another machine
    struct Case
    {
        int32_t override;
        const char* lines;
    };
    const Case cases[] = {
        {0, "Source and target machine mismatch"},
        {1, "Source and target machine mismatch\nActive override"},
    };
    for (const Case& c : cases)
    {
        thrower->Override.SetSilently(c.override);
        const CanvasController::Box box = OnlyObjectBox(true);
        const ImVec2 strip((box.min.x + box.max.x) / 2.0f, box.max.y + 6.0f);
        ui.Mouse(strip, false);
        Frame(true);
        Frame(true);
        EXPECT_EQ(LastTooltipText(), "") << "shown at once";
        now += kTooltipDelayNs;
        Frame(true);
        Frame(true);
        const std::string text = LastTooltipText();
        EXPECT_EQ(text.rfind("Warning\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.lines), std::string::npos) << text;
        if (c.override == 0)
        {
            EXPECT_EQ(text.find("Active override"), std::string::npos) << text;
        }
    }
    SetTooltipClock(nullptr);
}

// The strip itself is the shared stripe texture under the object's box, tinted in the warning
// colour: its scale is kept up to 960 px of box width and stretched beyond; an object without
// a warning has no strip.
TEST_F(CanvasMapsHandlesTest, TheWarningStripShowsTheStripeTextureUnderTheBox)
{
    // The default pictures belong to this test's context.
    const bool ownDefaults = !DefaultTextures().StripeTexture;
    if (ownDefaults) CreateBasicTextures();
    const unsigned stripes = DefaultTextures().StripeTexture->GetId();
    // The program's palette (whose warning colour tints the strip) and its faces, built.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    struct Case
    {
        int width;
        int32_t override;
        float u;  // the texture coordinate at the strip's right end; < 0: no strip
    };
    const Case cases[] = {{480, 1, 0.5f}, {1200, 1, 1.0f}, {480, 0, -1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " px, override " << c.override);
        VCanvas* canvas = AddCanvas("Stage", {640, 360});
        VThrower* thrower = ThrowerShowingACut(*canvas, {c.width, 200});
        thrower->Override.SetSilently(c.override);
        const CanvasController::Box box = OnlyObjectBox();
        const std::vector<vxtest::DrawnImageQuad> drawn = vxtest::DrawnImageQuads(stripes);
        if (c.u < 0.0f)
            EXPECT_TRUE(drawn.empty());
        else
        {
            ASSERT_EQ(drawn.size(), 1u);
            const vxtest::DrawnImageQuad& strip = drawn[0];
            EXPECT_NEAR(strip.min.x, box.min.x, 0.5f);
            EXPECT_NEAR(strip.max.x, box.max.x, 0.5f);
            EXPECT_NEAR(strip.min.y, box.max.y, 0.5f);
            EXPECT_NEAR(strip.max.y, box.max.y + 12.0f, 0.5f);
            EXPECT_FLOAT_EQ(strip.uvMin.x, 0.0f);
            EXPECT_FLOAT_EQ(strip.uvMin.y, 0.0f);
            EXPECT_NEAR(strip.uvMax.x, c.u, 1e-4f);
            EXPECT_FLOAT_EQ(strip.uvMax.y, 1.0f);
            EXPECT_EQ(strip.tint, PaletteColorU32(13));
        }
        RemoveObject(thrower);
        RemoveObject(canvas);
        Frame();
    }
    if (ownDefaults) ReleaseDefaultTextures();
}

// The same window with the output maps, which draw every area's layout window among the tool
// windows, and the real nodes that a new layout is made of.
class CanvasMapsLayoutWindowTest : public CanvasMapsHandlesTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsHandlesTest::SetUp());
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        outputs = CreateVideoOutputController(nullptr);
        ASSERT_NE(outputs, nullptr);
    }
    void TearDown() override
    {
        DestroyVideoOutputController();
        CanvasMapsHandlesTest::TearDown();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    // The canvas maps window, then the tool windows' step that draws the areas' layouts.
    void FrameWithLayouts()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1800, 2300));
            ImGui::Begin("CANVAS MAPS");
            DrawCanvasMapsWindow();
            ImGui::End();
            outputs->DrawEditorsAndKeyboardNotice();
        });
    }
    VideoOutputController* outputs = nullptr;
};

// "Create layout" in a placed area's menu gives the area a layout and opens its window, which
// is drawn among the tool windows while it is open.
TEST_F(CanvasMapsLayoutWindowTest, CreateLayoutInAPlacedAreasMenuOpensTheLayoutsWindow)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    VThrower* thrower = AddThrower({640, 360});
    thrower->Name.SetText("Left");
    OutputContentArea* placed = Place(*thrower, cut, {20, 20});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);

    // The menu of the placed area, and in it the item that makes a layout.
    auto openMenu = [&]() -> ImGuiWindow* {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = Centre(*Drawn(1, placed));
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
        return ImGui::GetCurrentContext()->OpenPopupStack.empty() ? nullptr
                                                                  : ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    };
    auto findItem = [&](ImGuiWindow* menu, const char* label) {
        const ImGuiID wanted = menu->GetID(label);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            ui.Mouse(ImVec2(menu->Pos.x + 40.0f, y), false);
            Frame();
            if (ImGui::GetCurrentContext()->HoveredId == wanted) return ImVec2(menu->Pos.x + 40.0f, y);
        }
        return ImVec2(-1.0f, -1.0f);
    };
    ImGuiWindow* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the placed-area menu opened";
    const ImVec2 create = findItem(menu, "Create layout");
    ASSERT_GE(create.x, 0.0f) << "the menu offers \"Create layout\"";
    Click(create);
    ContentAreaWindowEditor* layout = AreaLayoutOf(*placed);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->nodes.size(), 4u) << "the default program";
    EXPECT_TRUE(layout->open);

    const std::string title = layout->GetTitle();
    EXPECT_EQ(title.substr(0, title.find("###")), "Area: Stage->Left");
    FrameWithLayouts();
    FrameWithLayouts();
    ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    ASSERT_NE(window, nullptr) << "the layout's window is drawn";
    EXPECT_TRUE(window->Active);

    // Closed, it is no longer drawn; the area keeps its layout.
    layout->open = false;
    FrameWithLayouts();
    EXPECT_FALSE(window->Active);
    EXPECT_EQ(AreaLayoutOf(*placed), layout);
}

// A double click on a placed area that has a layout opens the layout's window again.
TEST_F(CanvasMapsLayoutWindowTest, ADoubleClickOnAPlacedAreaWithALayoutOpensItsWindow)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    VThrower* thrower = AddThrower({640, 360});
    OutputContentArea* placed = Place(*thrower, cut, {20, 20});
    placed->CreateLayout();
    ContentAreaWindowEditor* layout = AreaLayoutOf(*placed);
    ASSERT_NE(layout, nullptr);
    layout->open = false;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(1, placed);
    ASSERT_NE(d, nullptr);
    const ImVec2 at = Centre(*d);
    ui.Mouse(at, false);
    Frame();
    for (int i = 0; i < 2; ++i)
    {
        ui.Mouse(at, true);
        Frame();
        ui.Mouse(at, false);
        Frame();
    }
    EXPECT_TRUE(layout->open);
}
}  // namespace

// An area dragged by its arrow, or a placed area held (or one held with it), can go while the
// button is down (an undo, a peer's record). The drop then places or moves nothing of what went,
// nor another area made meanwhile, which may even sit where the gone one was in memory.
enum Gone
{
    Gone_Arrowed,   // a cut area dragged by its arrow
    Gone_Held,      // the placed area held
    Gone_HeldWith,  // another selected placed area moved with the held one
};
class CanvasMapsAreaGoneTest : public CanvasMapsHandlesTest, public ::testing::WithParamInterface<Gone>
{
};

TEST_P(CanvasMapsAreaGoneTest, AnAreaThatGoesWhileDraggedIsNeitherPlacedNorMovedByTheDrop)
{
    const Gone gone = GetParam();
    {
        const bool hold = gone != Gone_Arrowed;
        VCanvas* canvas = AddCanvas("Stage", {640, 360});
        InputContentArea* cut = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
        controller->padding = 8;
        VThrower* first = AddThrower({640, 100});
        VThrower* second = AddThrower({640, 100});
        OutputContentArea* placed = Place(*first, cut, {50, 0});
        OutputContentArea* with = gone == Gone_HeldWith ? Place(*first, cut, {300, 0}) : nullptr;
        placed->SelectMode = hold ? 1 : 0;
        if (with) with->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = hold ? Drawn(1, placed) : Drawn(0, cut);
        ASSERT_NE(d, nullptr);
        const ImVec2 from = hold ? Centre(*d) : ImVec2(d->max.x - 10.0f, d->max.y - 10.0f);
        glm::vec2 secondBox(-1000.0f);
        for (const auto& b : controller->DrawnBoxes(1))
            if (b.object == second) secondBox = b.min;
        ASSERT_NE(secondBox, glm::vec2(-1000.0f));
        const ImVec2 drop = At(secondBox + glm::vec2(320.0f, 50.0f));
        ui.Mouse(from, false);
        Frame();
        ui.Mouse(from, true);
        Frame();
        InputContentArea* later = nullptr;
        OutputContentArea* laterPlaced = nullptr;
        for (int i = 1; i <= 6; ++i)
        {
            if (i == 3)
            {
                // Gone mid-drag, and another made in its stead.
                if (gone == Gone_Arrowed)
                {
                    first->ContentSources->RemoveArea(placed);
                    canvas->SourceEntry->RemoveArea(cut);
                    later = canvas->SourceEntry->AddAreaAt({0, 200}, {100, 100});
                }
                else
                {
                    first->ContentSources->RemoveArea(gone == Gone_Held ? placed : with);
                    laterPlaced = Place(*first, cut, {400, 0});
                }
            }
            ui.Mouse(ImVec2(from.x + (drop.x - from.x) * i / 6.0f, from.y + (drop.y - from.y) * i / 6.0f), true);
            Frame();
        }
        ui.Mouse(drop, false);
        Frame();
        if (gone == Gone_Arrowed)
        {
            EXPECT_TRUE(second->ContentSources->Blocks.empty());
            EXPECT_TRUE(first->ContentSources->Blocks.empty());
            EXPECT_EQ(later->UlDock.Value(), glm::ivec2(0, 200));
        }
        else
        {
            // The held area still there moves; what went and what was made meanwhile do not.
            if (gone == Gone_Held)
                EXPECT_TRUE(second->ContentSources->Blocks.empty());
            else
            {
                ASSERT_EQ(second->ContentSources->Blocks.size(), 1u);
                EXPECT_EQ(second->ContentSources->Blocks[0]->InputArea, cut);
            }
            ASSERT_EQ(first->ContentSources->Blocks.size(), 1u);
            EXPECT_EQ(first->ContentSources->Blocks[0], laterPlaced);
            EXPECT_EQ(laterPlaced->UlDock.Value(), glm::ivec2(400, 0)) << "the area made meanwhile stays";
        }
        Frame();
    }
}
INSTANTIATE_TEST_SUITE_P(EachDrag, CanvasMapsAreaGoneTest, ::testing::Values(Gone_Arrowed, Gone_Held, Gone_HeldWith));

// An area being resized by a handle can go while the button is down; an area made meanwhile (which
// may sit where the gone one was in memory) is not resized by the rest of the drag, and the
// release records nothing.
TEST_F(CanvasMapsHandlesTest, AnAreaThatGoesWhileResizedLeavesTheAreaMadeMeanwhileAlone)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({100, 100}, {200, 100});
    a->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, a);
    ASSERT_NE(d, nullptr);
    const ImVec2 from(d->max.x, (d->min.y + d->max.y) / 2.0f);
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    InputContentArea* later = nullptr;
    for (int i = 1; i <= 6; ++i)
    {
        if (i == 3)
        {
            canvas->SourceEntry->RemoveArea(a);
            later = canvas->SourceEntry->AddAreaAt({100, 100}, {200, 100});
            undo->ClearHistory();
        }
        ui.Mouse(ImVec2(from.x + 15.0f * i, from.y), true);
        Frame();
    }
    ui.Mouse(ImVec2(from.x + 90.0f, from.y), false);
    Frame();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Resolution.Value(), glm::ivec2(200, 100));
    EXPECT_TRUE(undo->History().empty());
}

namespace
{
// The canvas maps beside the output maps, both as the program registers their window bodies,
// drawn in one frame that ends as the main window's does (a drop stays readable for the frame
// after the release).
class CanvasMapsBesideOutputMapsTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
        ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
        outputs = GetVideoOutputController();
        ASSERT_NE(outputs, nullptr);
        controller->zoom = {24.0f, 24.0f};
        controller->padding = 8;  // the canvas and the object inside their panes
        IsAltDown = false;
    }
    void TearDown() override
    {
        IsAltDown = false;
        ClearDragPayload();
        CanvasMapsTest::TearDown();
    }
    static const Registrar::WindowEntry* Body(const Registrar& r, int window)
    {
        for (const Registrar::WindowEntry& e : r.WindowBodies())
            if (e.window == window) return &e;
        return nullptr;
    }
    void Frame()
    {
        const Registrar::WindowEntry* maps = Body(*registrar, 0);
        const Registrar::WindowEntry* outs = Body(*registrar, Window_OutputMaps);
        ASSERT_NE(maps, nullptr);
        ASSERT_NE(outs, nullptr);
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 1200));
            ImGui::Begin("CANVAS MAPS");
            maps->draw();
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(1100, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 1200));
            ImGui::Begin("OUTPUT MAPS");
            outs->draw();
            ImGui::End();
            EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
        });
    }
    // A press at `from`, five moves to `drop` and the release there, with Alt held throughout
    // when `alt`; Alt is let go a frame after the release. The first move carries `carried` out
    // of `sourceWindow` (0 for the canvas maps).
    void DragInSteps(glm::vec2 from, glm::vec2 drop, bool alt, const VDragDropItem* carried, int32_t sourceWindow)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyAlt = IsAltDown = alt;
        ui.Mouse(ImVec2(from.x, from.y), false);
        Frame();
        ui.Mouse(ImVec2(from.x, from.y), true);
        Frame();
        for (int i = 1; i <= 5; ++i)
        {
            const glm::vec2 p = from + (drop - from) * (static_cast<float>(i) / 5.0f);
            ui.Mouse(ImVec2(p.x, p.y), true);
            Frame();
            if (i == 1)
            {
                EXPECT_EQ(DragDropState().payload, carried);
                EXPECT_EQ(DragDropState().sourceWindow, sourceWindow);
            }
        }
        ui.Mouse(ImVec2(drop.x, drop.y), false);
        Frame();
        io.KeyAlt = IsAltDown = false;
        Frame();
    }

    VideoOutputController* outputs = nullptr;
    HeadlessImGui ui{ImVec2(1920, 1300)};
};

// Each mapping window pastes only its own copies. A canvas maps copy that names itself the output
// maps', though every tag in it names a canvas and an object of the canvas maps, makes nothing
// there; nor does a real copy of the output maps. Neither logs a word nor clears the selection;
// the copy as the canvas maps wrote it lands.
TEST_F(CanvasMapsBesideOutputMapsTest, EachMapsWindowPastesOnlyItsOwnCopies)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    VThrower* thrower = AddShownThrower(*root, {320, 180});
    VideoOutput* output = outputs->AddVideoOutput(1920, 1080);
    for (ContentSourceCollection* target : {thrower->ContentSources.get(), static_cast<ContentSourceCollection*>(output)})
        target->AddArea(target->CreateOutputArea(cut, glm::vec2(0.0f), false));
    OutputContentArea* placed = thrower->ContentSources->Blocks[0];

    output->Blocks[0]->SelectMode = 1;
    ASSERT_TRUE(outputs->CopySelectedAreas(false, true));
    const std::string outputMapsCopy = GetClipboardText();
    ClearSelections(SelectionSet_OutputMaps);
    placed->SelectMode = 1;
    ASSERT_TRUE(controller->CopySelectedAreas(false, true));
    const std::string own = GetClipboardText();
    ASSERT_NE(own.find("\"CanvasController\""), std::string::npos);
    const std::string relabelled = "{\"Source\": \"OutputController\", \"Data\": " + own.substr(own.find("{\"Copy\""));

    const struct
    {
        const char* what;
        std::string text;
        size_t placedAfter;
    } cases[] = {
        {"the canvas maps' copy named the output maps'", relabelled, 1},
        {"a copy of the output maps", outputMapsCopy, 1},
        {"the canvas maps' own copy", own, 2},
    };
    vxtest::LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Reset();
        SetClipboardText(c.text);
        controller->PasteAreas();
        EXPECT_EQ(thrower->ContentSources->Blocks.size(), c.placedAfter);
        EXPECT_EQ(output->Blocks.size(), 1u);
        EXPECT_EQ(canvas->SourceEntry->Areas.size(), 1u);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(placed->SelectMode, c.placedAfter == 1 ? 1 : 0) << "a paste that makes areas selects only those";
    }
}

// What the canvas maps drag is the editor's shared drag: an area's arrow, the arrow under a
// canvas and an Alt drag carry their area, and a video output in the output maps takes it where
// it is let go, as one undo step; the canvas maps place nothing themselves. A receiving object's
// button carries its target list, which no video output takes.
TEST_F(CanvasMapsBesideOutputMapsTest, ADragOutOfTheCanvasMapsLandsOnAVideoOutput)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({200, 50}, {100, 100});
    VThrower* thrower = AddShownThrower(*root, {320, 180});
    VideoOutput* output = outputs->AddVideoOutput(1920, 1080);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    Frame();
    ASSERT_EQ(controller->DrawnBoxes(0).size(), 1u);
    ASSERT_EQ(controller->DrawnBoxes(1).size(), 1u);
    const CanvasController::Box box = controller->DrawnBoxes(0)[0];
    const CanvasController::Box object = controller->DrawnBoxes(1)[0];
    const CanvasController::DrawnArea* d = nullptr;
    for (const auto& a : controller->DrawnAreas(0))
        if (a.area == cut) d = &a;
    ASSERT_NE(d, nullptr);
    const glm::vec2 cutMax = d->max, cutCentre = (d->min + d->max) * 0.5f;
    ASSERT_EQ(outputs->DrawnPositions.count(output), 1u);
    const glm::vec2 drop = outputs->DrawnPositions.at(output) + glm::vec2(20.0f, 20.0f);

    const struct
    {
        const char* what;
        glm::vec2 from;
        bool alt;
        VDragDropItem* carried;
        InputContentArea* placed;
    } cases[] = {
        {"the arrow of a cut area", cutMax - glm::vec2(10.0f), false, cut, cut},
        {"the arrow under the canvas", box.max + glm::vec2(-10.0f, 10.0f), false, canvas->SourceEntry->DefaultArea,
         canvas->SourceEntry->DefaultArea},
        {"Alt on a cut area", cutCentre, true, cut, cut},
        {"Alt on the canvas", box.min + glm::vec2(40.0f, 40.0f), true, canvas->SourceEntry->DefaultArea,
         canvas->SourceEntry->DefaultArea},
        {"the object's button", object.dstToSrc + glm::vec2(10.0f), false, thrower->ContentSources.get(), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        undo->ClearHistory();
        DragInSteps(c.from, drop, c.alt, c.carried, 0);
        EXPECT_EQ(DragDropState().payload, nullptr) << "the drag is over";
        EXPECT_TRUE(thrower->ContentSources->Blocks.empty());
        EXPECT_EQ(cut->UlDock.Value(), glm::ivec2(200, 50)) << "the carried area stays";
        if (!c.placed)
        {
            EXPECT_TRUE(output->Blocks.empty());
            EXPECT_TRUE(undo->History().empty());
            continue;
        }
        ASSERT_EQ(output->Blocks.size(), 1u);
        EXPECT_EQ(output->Blocks[0]->InputArea, c.placed);
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(output->Blocks.empty());
    }
}
}  // namespace

namespace
{
// An area dragged out of the output maps' objects pane (its arrow, the arrow under its canvas, an
// Alt drag) and let go over a receiving object in the canvas maps is placed on that object where
// it is let go, as one undo step; the video output and the carried area stay as they were.
TEST_F(CanvasMapsBesideOutputMapsTest, ADragOutOfTheOutputMapsLandsOnAReceivingObject)
{
    // Made as the program makes a canvas, so that the output maps list it among their objects.
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(400, 200));
    canvas->Name.SetText("Stage");
    ASSERT_TRUE(AddStageObject(canvas));
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt({200, 50}, {100, 100});
    VThrower* thrower = AddShownThrower(*root, {320, 180});
    VideoOutput* output = outputs->AddVideoOutput(1920, 1080);
    // One pixel to one screen pixel on the output maps' objects pane, the canvas near its top.
    outputs->ContentZoom = 24.0f;
    outputs->Padding = 8;
    outputs->ContentPan = glm::vec2(0.0f);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    Frame();
    ASSERT_EQ(controller->DrawnBoxes(1).size(), 1u);
    const CanvasController::Box object = controller->DrawnBoxes(1)[0];
    ASSERT_EQ(outputs->DrawnPositions.count(canvas->SourceEntry), 1u);
    const glm::vec2 at = outputs->DrawnPositions.at(canvas->SourceEntry);
    const glm::vec2 drawn = at + glm::vec2(400.0f, 200.0f);
    ASSERT_GT(cut->ViewScale.x, 0.0f);
    const glm::vec2 cutMin = at + glm::vec2(cut->CornerCache[0]) * cut->ViewScale;
    const glm::vec2 cutMax = at + glm::vec2(cut->CornerCache[2]) * cut->ViewScale;
    ASSERT_LT(drawn.x, 1900.0f) << "the canvas is drawn whole inside the output maps";
    // Let go a quarter of the way down the object: (40, 45) of its 320 x 180 pixels.
    const glm::vec2 drop = object.min + glm::vec2(40.0f, 45.0f);

    const struct
    {
        const char* what;
        glm::vec2 from;
        bool alt;
        InputContentArea* carried;
        glm::ivec2 placedAt;  // the object's placement by the relative point
    } cases[] = {
        {"the arrow of a cut area", cutMax - glm::vec2(10.0f), false, cut, {0, 80}},
        {"the arrow under the canvas", drawn + glm::vec2(-10.0f, 10.0f), false, canvas->SourceEntry->DefaultArea, {40, 45}},
        {"Alt on a cut area", (cutMin + cutMax) * 0.5f, true, cut, {0, 80}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        undo->ClearHistory();
        DragInSteps(c.from, drop, c.alt, c.carried, Window_OutputMaps);
        EXPECT_EQ(DragDropState().payload, nullptr) << "the drag is over";
        EXPECT_TRUE(output->Blocks.empty());
        EXPECT_EQ(cut->UlDock.Value(), glm::ivec2(200, 50)) << "the carried area stays";
        EXPECT_EQ(thrower->ContentSources->Blocks.size(), 1u);
        if (thrower->ContentSources->Blocks.size() != 1u) continue;
        OutputContentArea* placed = thrower->ContentSources->Blocks[0];
        EXPECT_EQ(placed->InputArea, c.carried);
        EXPECT_EQ(placed->UlDock.Value(), c.placedAt);
        EXPECT_EQ(placed->Letter, 'A');
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(thrower->ContentSources->Blocks.empty());
    }
}
}  // namespace
