// The "Canvas maps" window and the canvas browser in real Dear ImGui frames with synthetic
// mouse and keys: picking and band-selecting areas, deleting them as one undo step, and the
// browser's select-all, copy, paste and delete.
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"

#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "platform_app/KeyCodes.h"
#include "stage/ObjectsWindow.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "ui/HeadlessImGui.h"
#include "ui/PopupInputKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "treemenus/CanvasTreeMenu.h"

#include "ui/Tooltips.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <limits>

using namespace objectstest;

namespace
{
// The vertices drawn in the last frame in a colour, strictly inside the rectangle (lo, hi).
int DrawnVertices(ImU32 colour, glm::vec2 lo, glm::vec2 hi)
{
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour && v.pos.x > lo.x && v.pos.y > lo.y && v.pos.x < hi.x && v.pos.y < hi.y) ++count;
    return count;
}

class CanvasMapsWindowTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        RegisterOutputClasses();
        // One canvas pixel to one screen pixel.
        controller->zoom = {24.0f, 24.0f};
    }
    void TearDown() override
    {
        // A drag the window shared is not left to the next test.
        ClearDragPayload();
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1800, 2300));
            ImGui::Begin("CANVAS MAPS");
            DrawCanvasMapsWindow();
            ImGui::End();
        });
    }
    // One 100 x 100 area at (10, 10) of a 640 x 360 canvas, selected, with the pointer over it:
    // what arrow keys then move.
    InputContentArea* HoveredSelectedArea()
    {
        VCanvas* canvas = AddCanvas("Stage", {640, 360});
        InputContentArea* a = canvas->SourceEntry->AddAreaAt({10, 10}, {100, 100});
        a->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        ui.Mouse(Centre(*Drawn(0, a)), false);
        Frame();
        return a;
    }
    // The tool window, then the canvas tree's menu as the main window draws it after its windows.
    void BrowserFrame()
    {
        ui.Frame([this] {
            ClearTreeMenuActedFlags();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("CANVASES");
            DrawCanvasesWindow();
            ImGui::End();
            DrawCanvasTreeContextMenu();
        });
    }
    void Click(ImVec2 at, const std::function<void()>& frame)
    {
        ui.Mouse(at, false);
        frame();
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
    }
    void Key(int key, bool ctrl, const std::function<void()>& frame)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
        io.KeyCtrl = false;
    }
    const CanvasController::DrawnArea* Drawn(int side, const ContentArea* area) const
    {
        for (const auto& d : controller->DrawnAreas(side))
            if (d.area == area) return &d;
        return nullptr;
    }
    // The centres of the eye and solo buttons of the 20 px button row under a canvas's box.
    static ImVec2 EyeButtonUnder(const CanvasController::DrawnArea& box)
    {
        const float button = 20.0f;
        return ImVec2(box.min.x + button / 2.0f, box.max.y + 0.25f * button + button / 2.0f);
    }
    static ImVec2 SoloButtonUnder(const CanvasController::DrawnArea& box)
    {
        const ImVec2 eye = EyeButtonUnder(box);
        return ImVec2(eye.x + 1.25f * 20.0f, eye.y);
    }
    static ImVec2 Centre(const CanvasController::DrawnArea& d)
    {
        return ImVec2((d.min.x + d.max.x) / 2.0f, (d.min.y + d.max.y) / 2.0f);
    }
    // The start of a menu test: the pointer parked in the pane's corner, two frames drawn, and
    // the undo history emptied of the set-up.
    void StartMenuTest()
    {
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        Frame();
        undo->ClearHistory();
    }
    // One frame of the side panel in its window, 400 wide and 2000 high.
    void SettingsFrame()
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 2000));
            ImGui::Begin("Canvas maps settings");
            GetCanvasController()->DrawSettings();
            ImGui::End();
        });
    }
    // The y at which the pointer, moved down the side panel, first rests on the item with this
    // label under the ID `scope`; -1: nowhere.
    float FindInSettings(ImGuiID scope, const char* label)
    {
        const ImGuiID wanted = ImHashStr(label, 0, scope);
        for (float y = 2.0f; y < 1990.0f; y += 3.0f)
        {
            ui.Mouse(ImVec2(40.0f, y), false);
            SettingsFrame();
            SettingsFrame();
            if (GImGui->HoveredId == wanted) return y;
        }
        return -1.0f;
    }

    HeadlessImGui ui{ImVec2(1920, 2400)};
};

// A click picks an area; Delete over the pane marks it, the next frame step removes it with the
// area showing it on the projector, one undo step, and undo brings both back.
TEST_F(CanvasMapsWindowTest, ClickAnAreaDeleteItAndUndo)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* left = canvas->SourceEntry->AddAreaAt({0, 0}, {320, 360});
    InputContentArea* right = canvas->SourceEntry->AddAreaAt({320, 0}, {320, 360});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* shown = projector->ContentSources->CreateOutputArea(right, {0, 0}, false);
    projector->ContentSources->AddArea(shown);

    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, right);
    ASSERT_NE(d, nullptr) << "the canvas pane draws the cut area";
    EXPECT_FLOAT_EQ(d->max.x - d->min.x, 320.0f);
    ASSERT_NE(Drawn(1, shown), nullptr) << "the objects pane draws the projector's area";
    const ImVec2 at = Centre(*d);
    Click(at, [this] { Frame(); });
    EXPECT_EQ(right->SelectMode, 1);
    EXPECT_EQ(left->SelectMode, 0);

    const size_t steps = undo->History().size();
    Key(KeyCode_Delete, false, [this] { Frame(); });
    EXPECT_TRUE(controller->deleteRequested);
    EXPECT_EQ(right->SelectMode, 0) << "deleting clears every selection";
    controller->Update(true);
    controller->Update(false);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(canvas->SourceEntry->Areas[0], left);
    EXPECT_TRUE(projector->ContentSources->Blocks.empty());
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 2u);
    EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);
}

// A band over one corner of an area selects it; a band inside a large area selects nothing;
// Shift adds to what is selected.
TEST_F(CanvasMapsWindowTest, ABandSelectsAreasWithACornerInsideIt)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* big = canvas->SourceEntry->AddAreaAt({0, 0}, {400, 360});
    InputContentArea* small = canvas->SourceEntry->AddAreaAt({500, 100}, {100, 100});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* b = Drawn(0, big);
    const CanvasController::DrawnArea* s = Drawn(0, small);
    ASSERT_TRUE(b && s);

    // Inside the big one only: nothing.
    controller->SelectAreasInRect(b->min + glm::vec2(20.0f), b->min + glm::vec2(200.0f), 0);
    EXPECT_EQ(big->SelectMode, 0);
    // Over the small one's top-left corner.
    controller->SelectAreasInRect(s->min - glm::vec2(15.0f), s->min + glm::vec2(15.0f), 0);
    EXPECT_EQ(small->SelectMode, 1);
    EXPECT_EQ(big->SelectMode, 0);
    // Over the big one's bottom-right corner, drawn from bottom right to top left, with Shift.
    ImGui::GetIO().KeyShift = true;
    controller->SelectAreasInRect(b->max + glm::vec2(5.0f), b->max - glm::vec2(5.0f), 0);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(big->SelectMode, 1);
    EXPECT_EQ(small->SelectMode, 1);

    // The same with the mouse: a drag from empty space of the pane over the small one's corner,
    // without Shift, leaves only the small one selected.
    const ImVec2 from(s->max.x + 80.0f, s->max.y + 200.0f);  // outside the canvas
    const ImVec2 to(s->max.x - 10.0f, s->max.y - 10.0f);
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        ui.Mouse(ImVec2(from.x + (to.x - from.x) * i / 4.0f, from.y + (to.y - from.y) * i / 4.0f), true);
        Frame();
    }
    ui.Mouse(to, false);
    Frame();
    EXPECT_EQ(small->SelectMode, 1);
    EXPECT_EQ(big->SelectMode, 0);
}

// While dragged over a pane, the band is the output maps' one: palette colour 3, filled at a
// quarter of its strength and outlined in full.
TEST_F(CanvasMapsWindowTest, TheBandIsDrawnInTheOutputMapsColours)
{
    // The program's palette, whose colour the band takes, and its faces, built.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    AddCanvas("Stage", {640, 360});
    // Empty space of the CANVASES pane, above the canvas's row.
    const ImVec2 from(1200.0f, 300.0f), to(1100.0f, 200.0f);
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    ui.Mouse(ImVec2(1150.0f, 250.0f), true);
    Frame();
    ui.Mouse(to, true);
    Frame();
    // The vertices of a colour drawn in the last frame within a pixel and a half of a point.
    auto drawnAt = [](ImU32 colour, ImVec2 point) {
        return DrawnVertices(colour, glm::vec2(point.x, point.y) - glm::vec2(1.5f), glm::vec2(point.x, point.y) + glm::vec2(1.5f));
    };
    EXPECT_GT(drawnAt(PaletteColorU32(3, 0.25f), from), 0) << "the band's fill";
    EXPECT_GT(drawnAt(PaletteColorU32(3), to), 0) << "the band's outline";
    ui.Mouse(to, false);
    Frame();
    Frame();
    EXPECT_EQ(drawnAt(PaletteColorU32(3, 0.25f), from), 0) << "gone once released";
}

// A canvas hidden by its eye is not drawn and cannot be picked; its areas on targets stay.
TEST_F(CanvasMapsWindowTest, AHiddenCanvasIsNotDrawn)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    canvas->ShownInCanvasMaps = false;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    EXPECT_EQ(Drawn(0, area), nullptr);
}

// The cut areas of a disabled canvas are not outlined and take neither a click, a right click
// nor a band; the canvas's own box and its buttons stay, so that it can be enabled again.
TEST_F(CanvasMapsWindowTest, TheAreasOfADisabledCanvasCannotBePicked)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 100}, {200, 100});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    const ImVec2 at = Centre(*d);
    const glm::vec2 before = d->min, after = d->max;

    canvas->Disabled.SetSilently(true);
    Frame();
    EXPECT_EQ(Drawn(0, area), nullptr) << "no outline on a disabled canvas";
    Click(at, [this] { Frame(); });
    EXPECT_EQ(area->SelectMode, 0) << "a click does not pick it";
    EXPECT_EQ(canvas->SourceEntry->DefaultArea->SelectMode, 0) << "nor the disabled canvas's own area";
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = true;
    Frame();
    io.MouseDown[1] = false;
    Frame();
    EXPECT_EQ(area->SelectMode, 0) << "a right click does not pick it";
    EXPECT_TRUE(controller->contextInputAreas.empty()) << "nor makes it the subject of the area menu";
    Key(KeyCode_Escape, false, [this] { Frame(); });
    ASSERT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    controller->SelectAreasInRect(before - glm::vec2(10.0f), after + glm::vec2(10.0f), 0);
    EXPECT_EQ(area->SelectMode, 0) << "a band does not pick it";

    canvas->Disabled.SetSilently(false);
    Frame();
    Click(at, [this] { Frame(); });
    EXPECT_EQ(area->SelectMode, 1) << "enabled again, it is picked as before";
}

// A canvas's label names it and what fills it, in the colour that tells what its picture is:
// yellow while it is disabled or shows its override, red while nothing was rendered into it.
TEST_F(CanvasMapsWindowTest, ACanvasLabelColourTellsWhatItsPictureIs)
{
    // The program's palette, whose colours the labels take, and its faces, built.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    controller->padding = 4;
    // The topmost glyph drawn in the colour above the canvas; FLT_MAX when none is.
    auto lettersAbove = [](ImU32 colour, glm::vec2 at) {
        const ImDrawData* data = ImGui::GetDrawData();
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        float top = FLT_MAX;
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour && (v.uv.x != white.x || v.uv.y != white.y) && v.pos.x >= at.x - 1.0f &&
                    v.pos.x <= at.x + 640.0f && v.pos.y >= at.y - 120.0f && v.pos.y < at.y)
                    top = std::min(top, v.pos.y);
        return top;
    };
    struct Case
    {
        const char* what;
        ContentState state;
        bool disabled;
        int palette;
    } cases[] = {
        {"rendered", ContentState_Nodes, false, 2},
        {"nothing rendered", ContentState_None, false, 14},
        {"an override shown", ContentState_Override, false, 13},
        {"disabled", ContentState_Nodes, true, 13},
    };
    ui.Mouse(ImVec2(1700, 2200), false);
    for (const Case& c : cases)
    {
        canvas->ContentState = c.state;
        canvas->Disabled.SetSilently(c.disabled);
        Frame();
        const glm::vec2 at = controller->DrawnBoxes(0).at(0).min;
        EXPECT_LT(lettersAbove(PaletteColorU32(c.palette), at), at.y) << c.what;
        for (int other : {2, 13, 14})
            if (other != c.palette)
            {
                EXPECT_EQ(lettersAbove(PaletteColorU32(other), at), FLT_MAX) << c.what << ": not in " << other;
            }
    }
}

// Pointing at a cut area lights it and every placement showing it on the objects; pointing at a
// placement lights the cut area it shows. The topmost of two overlapping cut areas is the one.
TEST_F(CanvasMapsWindowTest, PointingAtAnAreaLightsItsOtherSide)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* under = canvas->SourceEntry->AddAreaAt({0, 0}, {320, 360});
    InputContentArea* over = canvas->SourceEntry->AddAreaAt({200, 0}, {320, 360});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* shownUnder = projector->ContentSources->CreateOutputArea(under, {0, 0}, false);
    projector->ContentSources->AddArea(shownUnder);
    OutputContentArea* shownOver = projector->ContentSources->CreateOutputArea(over, {0, 0}, false);
    shownOver->UlDock.SetSilently({1000, 500});
    projector->ContentSources->AddArea(shownOver);
    auto lit = [this](int side, const ContentArea* area) {
        const CanvasController::DrawnArea* d = Drawn(side, area);
        return d && d->lit;
    };

    ui.Mouse(ImVec2(1700, 2200), false);
    Frame();
    ASSERT_TRUE(Drawn(0, under) && Drawn(0, over) && Drawn(1, shownUnder) && Drawn(1, shownOver));
    EXPECT_FALSE(lit(0, under) || lit(0, over) || lit(1, shownUnder) || lit(1, shownOver)) << "nothing pointed at";

    // Where both cut areas lie: the later one is on top.
    const CanvasController::DrawnArea* o = Drawn(0, over);
    ui.Mouse(ImVec2(o->min.x + 20.0f, (o->min.y + o->max.y) / 2.0f), false);
    Frame();
    Frame();
    EXPECT_TRUE(lit(0, over));
    EXPECT_TRUE(lit(1, shownOver)) << "its placement lights up";
    EXPECT_FALSE(lit(1, shownUnder)) << "the area under it is not the one pointed at";

    // On the placement of the lower one: that cut area lights up.
    const CanvasController::DrawnArea* p = Drawn(1, shownUnder);
    ui.Mouse(ImVec2(p->min.x + 5.0f, p->min.y + 5.0f), false);
    Frame();
    Frame();
    EXPECT_TRUE(lit(1, shownUnder));
    EXPECT_TRUE(lit(0, under));
    EXPECT_FALSE(lit(0, over));
}

// Pointing at a canvas clear of its cut areas, or at the arrow under it, lights the placements
// of the canvas's whole picture; pointing elsewhere lights none.
TEST_F(CanvasMapsWindowTest, PointingAtACanvasLightsThePlacementsOfItsWholePicture)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* whole = projector->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
    whole->UlDock.SetSilently({1000, 500});
    projector->ContentSources->AddArea(whole);
    ui.Mouse(ImVec2(1700, 2200), false);
    Frame();
    ASSERT_EQ(controller->DrawnBoxes(0).size(), 1u);
    const CanvasController::Box box = controller->DrawnBoxes(0)[0];
    const struct
    {
        const char* where;
        ImVec2 at;
        bool lit;
    } cases[] = {{"away", ImVec2(1700, 2200), false},
                 {"on the canvas", ImVec2(box.max.x - 40.0f, box.max.y - 40.0f), true},
                 {"on its arrow", ImVec2(box.max.x - 10.0f, box.max.y + 10.0f), true}};
    for (const auto& c : cases)
    {
        ui.Mouse(c.at, false);
        Frame();
        Frame();
        const CanvasController::DrawnArea* d = Drawn(1, whole);
        ASSERT_NE(d, nullptr) << c.where;
        EXPECT_EQ(d->lit, c.lit) << c.where;
    }
}

// A folder hidden in the canvas maps hides its canvases and those of its sub-folders; a canvas
// hidden there keeps its areas on the objects it feeds.
TEST_F(CanvasMapsWindowTest, HiddenFoldersHideTheirCanvasesAndAHiddenCanvasKeepsItsPlacements)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100});
    auto* top = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    auto* sub = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    sub->Parent.SetSilently(top);
    top->Collections.Items().push_back(sub);
    CanvasCollectionList().push_back(top);
    CanvasCollectionList().push_back(sub);
    canvas->Collection.SetSilently(sub);
    sub->Children.Items().push_back(canvas);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* placed = projector->ContentSources->CreateOutputArea(area, {0, 0}, false);
    projector->ContentSources->AddArea(placed);

    const struct
    {
        bool top, sub, canvas, drawn;
    } cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    ui.Mouse(ImVec2(5, 5), false);
    for (const auto& c : cases)
    {
        top->ShownInCanvasMaps = c.top;
        sub->ShownInCanvasMaps = c.sub;
        canvas->ShownInCanvasMaps = c.canvas;
        Frame();
        SCOPED_TRACE(testing::Message() << "folder " << c.top << ", sub-folder " << c.sub << ", canvas " << c.canvas);
        EXPECT_EQ(Drawn(0, area) != nullptr, c.drawn);
        EXPECT_NE(Drawn(1, placed), nullptr) << "the placement on the projector stays";
        EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);
    }
}

// The browser: Ctrl+A selects every canvas, Ctrl+C and Ctrl+V paste copies as one undo step,
// Delete removes the selection as one step.
TEST_F(CanvasMapsWindowTest, TheBrowserSelectsCopiesPastesAndDeletesByKey)
{
    AddCanvas("Front", {64, 36});
    AddCanvas("Back", {64, 36});
    const ImVec2 inside(200, 300);
    ui.Mouse(inside, false);
    BrowserFrame();
    Key(KeyCode_A, true, [this] { BrowserFrame(); });
    ASSERT_EQ(controller->selectedCanvases.size(), 2u);

    Key(KeyCode_A + ('c' - 'a'), true, [this] { BrowserFrame(); });
    const size_t steps = undo->History().size();
    Key(KeyCode_A + ('v' - 'a'), true, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(controller->selectedCanvases.size(), 2u) << "the copies are selected";

    // Delete goes through the canvas tree's menu, which deletes at once.
    Key(KeyCode_Delete, false, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(undo->History().size(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
}

// Ctrl+D with nothing selected duplicates nothing: it neither pastes what was copied earlier
// nor empties the clipboard that holds it.
TEST_F(CanvasMapsWindowTest, DuplicateWithNothingSelectedLeavesTheStageAndTheClipboard)
{
    AddCanvas("Front", {64, 36});
    AddCanvas("Back", {64, 36});
    const ImVec2 inside(200, 300);
    ui.Mouse(inside, false);
    BrowserFrame();
    Key(KeyCode_A, true, [this] { BrowserFrame(); });
    Key(KeyCode_A + ('c' - 'a'), true, [this] { BrowserFrame(); });
    const std::string copied = GetClipboardText();
    ASSERT_NE(copied.find("\"Canvas\""), std::string::npos);
    controller->ClearSelection();
    const size_t steps = undo->History().size();

    Key(KeyCode_A + ('d' - 'a'), true, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(undo->History().size(), steps);
    EXPECT_EQ(GetClipboardText(), copied);

    // With canvases selected it duplicates them and gives the clipboard back what it held.
    Key(KeyCode_A, true, [this] { BrowserFrame(); });
    Key(KeyCode_A + ('d' - 'a'), true, [this] { BrowserFrame(); });
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(GetClipboardText(), copied);
}

// A press on a selected area and a drag move it and the other selected area together, in canvas
// pixels; the release makes the move one undo step.
TEST_F(CanvasMapsWindowTest, DraggingSelectedAreasMovesThemAsOneStep)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({10, 10}, {100, 100});
    InputContentArea* b = canvas->SourceEntry->AddAreaAt({300, 50}, {100, 100});
    a->SelectMode = 1;
    b->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const ImVec2 from = Centre(*Drawn(0, a));
    const ImVec2 to(from.x + 50.0f, from.y + 20.0f);
    const size_t steps = undo->History().size();
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    for (int i = 1; i <= 5; ++i)
    {
        ui.Mouse(ImVec2(from.x + (to.x - from.x) * i / 5.0f, from.y + (to.y - from.y) * i / 5.0f), true);
        Frame();
    }
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(60, 30)) << "the areas follow the mouse while it is held";
    EXPECT_EQ(undo->History().size(), steps) << "nothing is recorded before the release";
    ui.Mouse(to, false);
    Frame();
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(60, 30));
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(350, 70));
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(10, 10));
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(300, 50));
}

// An arrow held with key repeat moves the selected area a pixel per press; the run is one undo
// step once the arrow is released.
TEST_F(CanvasMapsWindowTest, ANudgeRunIsOneUndoStep)
{
    InputContentArea* a = HoveredSelectedArea();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyRepeatDelay = 0.05f;
    io.KeyRepeatRate = 0.02f;
    const size_t steps = undo->History().size();
    io.KeysDown[KeyCode_Right] = true;
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_GT(a->UlDock.Value().x, 12) << "the repeat moved it further than one pixel";
    EXPECT_EQ(undo->History().size(), steps);
    io.KeysDown[KeyCode_Right] = false;
    Frame();
    io.KeysDown[KeyCode_Down] = true;
    Frame();
    io.KeysDown[KeyCode_Down] = false;
    Frame();
    const glm::ivec2 moved = a->UlDock.Value();
    EXPECT_EQ(moved.y, 11);
    EXPECT_EQ(undo->History().size(), steps + 2) << "two runs, two steps";
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(10, 10));
}

// An arrow press nudges the selected cut area as the output maps nudge theirs: a pixel, ten
// with Shift, none while Ctrl is held.
TEST_F(CanvasMapsWindowTest, AnArrowNudgesAPixelTenWithShiftAndNoneWithCtrl)
{
    InputContentArea* a = HoveredSelectedArea();
    ImGuiIO& io = ImGui::GetIO();
    struct Case
    {
        bool shift, ctrl;
        int moved;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 10}, Case{false, true, 0}})
    {
        const int before = a->UlDock.Value().x;
        IsShiftDown = io.KeyShift = c.shift;
        IsControlDown = io.KeyCtrl = c.ctrl;
        io.KeysDown[KeyCode_Right] = true;
        Frame();
        io.KeysDown[KeyCode_Right] = false;
        Frame();
        IsShiftDown = io.KeyShift = IsControlDown = io.KeyCtrl = false;
        EXPECT_EQ(a->UlDock.Value().x - before, c.moved) << "shift " << c.shift << ", ctrl " << c.ctrl;
    }
}

// A nudged area's relative rectangle and corners follow its pixels, so that the output maps,
// which draw a canvas's areas and start their drags from them, show and move it from where the
// nudge left it.
TEST_F(CanvasMapsWindowTest, ANudgedAreaIsDrawnAndDraggedFromItsNewPlaceElsewhere)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({64, 36}, {128, 72});
    a->SelectMode = 1;
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ui.Mouse(Centre(*Drawn(0, a)), false);
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    for (int key : {KeyCode_Right, KeyCode_Right, KeyCode_Down})
    {
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    }
    ASSERT_EQ(a->UlDock.Value(), glm::ivec2(66, 37));
    EXPECT_FLOAT_EQ(a->RelRect.x, 66.0f / 640.0f);
    EXPECT_FLOAT_EQ(a->RelRect.y, 37.0f / 360.0f);
    ASSERT_EQ(a->CornerCache.size(), 4u);
    EXPECT_FLOAT_EQ(a->CornerCache[0].x, 66.0f / 640.0f);
    EXPECT_FLOAT_EQ(a->CornerCache[2].y, (37.0f + 72.0f) / 360.0f);

    // A drag step of the output maps moves the area from its nudged place.
    IsControlDown = true;
    glm::vec2 moved(0.0f);
    a->MoveWithSnap(glm::vec2(0.0f), {}, moved);
    IsControlDown = false;
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(66, 37));
}

// Areas stored at the far ends of the pixel range (a file saturates larger numbers to them, a
// typed corner may be there) stay at those ends when an arrow or a drag of the selection pushes
// them further: they never wrap round to the other end.
TEST_F(CanvasMapsWindowTest, NudgesAndDragsStopAtTheEndsOfThePixelRange)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({10, 10}, {100, 100});
    InputContentArea* far = canvas->SourceEntry->AddAreaAt({300, 50}, {100, 100});
    a->SelectMode = 1;
    far->SelectMode = 1;
    ImGuiIO& io = ImGui::GetIO();
    struct Case
    {
        glm::ivec2 start;
        int key;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {{kMax - 1, 50}, KeyCode_Right, {kMax, 50}},
        {{kMin + 1, 50}, KeyCode_Left, {kMin, 50}},
        {{300, kMax}, KeyCode_Down, {300, kMax}},
        {{300, kMin}, KeyCode_Up, {300, kMin}},
    };
    for (const Case& c : cases)
    {
        far->UlDock.SetSilently(c.start);
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        ui.Mouse(Centre(*Drawn(0, a)), false);
        Frame();
        // Two presses: the first may take the area to the end, the second must leave it there.
        for (int press = 0; press < 2; ++press)
        {
            io.KeysDown[c.key] = true;
            Frame();
            io.KeysDown[c.key] = false;
            Frame();
        }
        EXPECT_EQ(far->UlDock.Value(), c.expected) << "from " << c.start.x << ", " << c.start.y;
    }

    // A drag of the selection by (50, 20) pixels takes the far area to the end and no further.
    a->UlDock.SetSilently({10, 10});
    far->UlDock.SetSilently({kMax - 20, 50});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const ImVec2 from = Centre(*Drawn(0, a));
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    for (int i = 1; i <= 5; ++i)
    {
        ui.Mouse(ImVec2(from.x + 10.0f * i, from.y + 4.0f * i), true);
        Frame();
    }
    ui.Mouse(ImVec2(from.x + 50.0f, from.y + 20.0f), false);
    Frame();
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(60, 30));
    EXPECT_EQ(far->UlDock.Value(), glm::ivec2(kMax, 70));
}

// The eye and solo buttons below a canvas: Shift + solo leaves this canvas enabled and the
// others disabled as one undo step, a plain solo click toggles only this one; Shift + eye
// leaves only this canvas shown, with no undo step.
TEST_F(CanvasMapsWindowTest, EyeAndSoloShiftClicks)
{
    VCanvas* canvases[3] = {AddCanvas("One", {640, 60}), AddCanvas("Two", {640, 60}), AddCanvas("Three", {640, 60})};
    controller->padding = 8;  // all three inside the pane
    // An area over the whole of the second canvas gives its box on screen.
    InputContentArea* whole = canvases[1]->SourceEntry->AddAreaAt({0, 0}, {640, 60});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* box = Drawn(0, whole);
    ASSERT_NE(box, nullptr);
    const ImVec2 eye = EyeButtonUnder(*box), solo = SoloButtonUnder(*box);

    const size_t steps = undo->History().size();
    ImGui::GetIO().KeyShift = true;
    Click(solo, [this] { Frame(); });
    ImGui::GetIO().KeyShift = false;
    EXPECT_TRUE(canvases[0]->Disabled.Value());
    EXPECT_FALSE(canvases[1]->Disabled.Value());
    EXPECT_TRUE(canvases[2]->Disabled.Value());
    EXPECT_EQ(undo->History().size(), steps + 1);
    Click(solo, [this] { Frame(); });
    EXPECT_TRUE(canvases[1]->Disabled.Value());
    EXPECT_TRUE(canvases[0]->Disabled.Value()) << "a plain click leaves the others";
    EXPECT_EQ(undo->History().size(), steps + 2);

    ImGui::GetIO().KeyShift = true;
    Click(eye, [this] { Frame(); });
    ImGui::GetIO().KeyShift = false;
    EXPECT_FALSE(canvases[0]->ShownInCanvasMaps);
    EXPECT_TRUE(canvases[1]->ShownInCanvasMaps);
    EXPECT_FALSE(canvases[2]->ShownInCanvasMaps);
    EXPECT_EQ(undo->History().size(), steps + 2) << "the eye is a view setting";
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    for (VCanvas* c : canvases) EXPECT_FALSE(c->Disabled.Value());
}

// Every canvas the solo button enables or disables lets go of the override picture it holds, so
// that the picture is drawn again for its new state; a canvas the click leaves as it was keeps it.
TEST_F(CanvasMapsWindowTest, TheSoloButtonReleasesTheOverridePictureOfEachCanvasItChanges)
{
    VCanvas* canvases[3] = {AddCanvas("One", {640, 60}), AddCanvas("Two", {640, 60}), AddCanvas("Three", {640, 60})};
    controller->padding = 8;
    for (VCanvas* c : canvases) ASSERT_NE(c->OverrideFrame, nullptr) << c->Name.Text();
    InputContentArea* whole = canvases[1]->SourceEntry->AddAreaAt({0, 0}, {640, 60});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* box = Drawn(0, whole);
    ASSERT_NE(box, nullptr);
    const ImVec2 solo = SoloButtonUnder(*box);
    struct Case
    {
        const char* what;
        bool shift;
        bool released[3];
    };
    const Case cases[] = {
        {"Shift: the other two are disabled, this one stays enabled", true, {true, false, true}},
        {"plain: this one alone is disabled", false, {false, true, false}},
        {"Shift with every canvas disabled: only this one changes", true, {false, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (VCanvas* canvas : canvases) canvas->OverrideFrame->Drawn = true;
        ImGui::GetIO().KeyShift = c.shift;
        Click(solo, [this] { Frame(); });
        ImGui::GetIO().KeyShift = false;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(canvases[i]->OverrideFrame->Drawn, !c.released[i]) << canvases[i]->Name.Text();
    }
}
// A canvas hidden or disabled by another canvas's eye or solo button (Shift) takes its picked
// areas out of the selection: no longer drawn or offered, Delete leaves them.
TEST_F(CanvasMapsWindowTest, AnAreaPickedOnACanvasTheEyeOrSoloOfAnotherTakesAwayIsNotDeleted)
{
    for (const bool eyeButton : {true, false})
    {
        SCOPED_TRACE(eyeButton ? "eye" : "solo");
        VCanvas* first = AddCanvas("One", {640, 60});
        VCanvas* second = AddCanvas("Two", {640, 60});
        controller->padding = 8;
        InputContentArea* picked = first->SourceEntry->AddAreaAt({0, 0}, {320, 60});
        InputContentArea* whole = second->SourceEntry->AddAreaAt({0, 0}, {640, 60});
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* pickedBox = Drawn(0, picked);
        ASSERT_NE(pickedBox, nullptr);
        Click(Centre(*pickedBox), [this] { Frame(); });
        ASSERT_EQ(picked->SelectMode, 1);

        const CanvasController::DrawnArea* box = Drawn(0, whole);
        ASSERT_NE(box, nullptr);
        const ImVec2 eye = EyeButtonUnder(*box), solo = SoloButtonUnder(*box);
        ImGui::GetIO().KeyShift = true;
        Click(eyeButton ? eye : solo, [this] { Frame(); });
        ImGui::GetIO().KeyShift = false;
        ASSERT_EQ(eyeButton ? !first->ShownInCanvasMaps : first->Disabled.Value(), true);
        controller->Update(true);
        controller->Update(false);
        Frame();

        Key(KeyCode_Delete, false, [this] { Frame(); });
        controller->Update(true);
        controller->Update(false);
        EXPECT_EQ(first->SourceEntry->Areas, std::vector<InputContentArea*>{picked});

        first->ShownInCanvasMaps = true;
        first->Disabled.SetSilently(false);
        controller->ClearSelection();
        ClearStage();
    }
}

// The eye's tooltip waits the tooltip delay like the program's other buttons: a pointer passing
// over it shows nothing, one resting on it shows "Hide".
TEST_F(CanvasMapsWindowTest, TheEyeTooltipWaitsItsDelay)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    VCanvas* canvas = AddCanvas("One", {640, 60});
    controller->padding = 8;
    InputContentArea* whole = canvas->SourceEntry->AddAreaAt({0, 0}, {640, 60});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* box = Drawn(0, whole);
    ASSERT_NE(box, nullptr);
    const ImVec2 eye = EyeButtonUnder(*box);
    ui.Mouse(eye, false);
    Frame();
    Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    EXPECT_FALSE(tip && tip->Active) << "shown at once";
    now += kTooltipDelayNs;
    Frame();
    Frame();
    tip = ImGui::FindWindowByName("##Tooltip_00");
    SetTooltipClock(nullptr);
    EXPECT_TRUE(tip && tip->Active) << "not shown after the delay";
}
// The area menu in real frames: a right click on a cut area, "Add to object" and the thrower
// place the area on the thrower at its own pixel position as one undo step; "Delete canvas" on
// the whole canvas removes the canvas as one undo step.
TEST_F(CanvasMapsWindowTest, TheAreaMenuAddsToAnObjectAndDeletesTheCanvas)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    VThrower* projector = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    projector->Resolution.SetSilently({640, 360});
    projector->ShownInCanvasMaps = true;  // throwers are off the canvas maps until shown there
    projector->Name.SetText("Projector 1");
    root->AddActor(projector);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const ImVec2 at = Centre(*Drawn(0, area));
    const float line = ImGui::GetTextLineHeight();
    const float gap = 8.0f;  // the menus' padding and item spacing
    auto popup = [] { return ImGui::GetCurrentContext()->OpenPopupStack.back().Window; };
    auto rightClick = [&](ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
    };
    rightClick(at);
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    EXPECT_EQ(area->SelectMode, 1);
    ImGuiWindow* menu = popup();
    // The second row, "Add to object" (under "Mapping:"), opens its list on hover.
    const ImVec2 addTo(menu->Pos.x + 30.0f, menu->Pos.y + gap + (line + gap) + line / 2.0f);
    ui.Mouse(addTo, false);
    for (int i = 0; i < 4; ++i) Frame();
    ImGuiWindow* list = popup();
    ASSERT_NE(list, menu) << "the list of objects opened";
    const size_t steps = undo->History().size();
    const ImVec2 first(list->Pos.x + 30.0f, list->Pos.y + gap + line / 2.0f);
    Click(first, [this] { Frame(); });
    ASSERT_EQ(projector->ContentSources->Blocks.size(), 1u);
    OutputContentArea* placed = projector->ContentSources->Blocks[0];
    EXPECT_EQ(placed->InputArea, area);
    EXPECT_EQ(placed->UlDock.Value(), glm::ivec2(100, 40));
    EXPECT_EQ(placed->Letter, 'A');
    EXPECT_EQ(undo->History().size(), steps + 1);

    // A projector that shows no canvases (outside legacy mode) is listed but takes nothing.
    auto* plain = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    ASSERT_FALSE(LegacySourcesEnabled());
    root->AddActor(plain);
    rightClick(at);
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    menu = popup();
    ui.Mouse(ImVec2(menu->Pos.x + 30.0f, menu->Pos.y + gap + (line + gap) + line / 2.0f), false);
    for (int i = 0; i < 4; ++i) Frame();
    list = popup();
    ASSERT_NE(list, menu);
    Click(ImVec2(list->Pos.x + 30.0f, list->Pos.y + gap + (line + gap) + line / 2.0f), [this] { Frame(); });
    ASSERT_NE(plain->ContentSources, nullptr);
    EXPECT_TRUE(plain->ContentSources->Blocks.empty()) << "the projector took a canvas area";
    EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);

    // The whole canvas: its menu ends with "Duplicate canvas" and "Delete canvas".
    const glm::vec2 corner = Drawn(0, area)->min - glm::vec2(50.0f, 20.0f);  // on the canvas, off the area
    rightClick(ImVec2(corner.x, corner.y));
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    menu = popup();
    // Rows: "Mapping:", Create a subarea, Add to object, Unmap from objects, separator, "Edit:",
    // the canvas's own ("Content:", "Content override", "Export texture"), separator,
    // Duplicate canvas, Delete canvas.
    const float separator = 1.0f + gap;
    const ImVec2 del(menu->Pos.x + 30.0f, menu->Pos.y + gap + 9.0f * (line + gap) + 2.0f * separator + line / 2.0f);
    const uint32_t id = canvas->VXId();
    Click(del, [this] { Frame(); });
    EXPECT_EQ(FindObjectById(id), nullptr) << "the canvas went";
    EXPECT_TRUE(projector->ContentSources->Blocks.empty()) << "with its area on the projector";
    EXPECT_EQ(undo->History().size(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NE(FindObjectById(id), nullptr);
}
// The arrow of a cut area dragged onto a thrower on the objects pane places the area there,
// flush with the nearer side of the drop point, as one undo step; the cut area stays put. The
// object decides, as with "Add to object": a projector that shows no canvases (outside legacy
// mode) takes nothing and records nothing.
TEST_F(CanvasMapsWindowTest, DraggingAnAreasArrowOntoAnObjectMapsIt)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently({640, 360});
    thrower->ShownInCanvasMaps = true;  // throwers are off the canvas maps until shown there
    root->AddActor(thrower);
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    projector->Resolution.SetSilently({640, 360});
    ASSERT_FALSE(LegacySourcesEnabled());
    root->AddActor(projector);
    controller->zoom = {24.0f, 12.0f};  // the objects drawn at half size
    const struct
    {
        ViewportActor* target;
        bool takes;
    } cases[] = {{thrower, true}, {projector, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target->Name.Text());
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(0, area);
        ASSERT_NE(d, nullptr);
        const ImVec2 arrow(d->max.x - 10.0f, d->max.y - 10.0f);  // inside the bottom-right corner
        // The object's box on the objects pane.
        const auto& boxes = controller->DrawnBoxes(1);
        const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.object == c.target; });
        ASSERT_NE(box, boxes.end());
        const ImVec2 drop(box->min.x + 300.0f, box->min.y + 150.0f);
        ASSERT_NE(c.target->ContentSources, nullptr);
        const size_t before = c.target->ContentSources->Blocks.size();
        const size_t steps = undo->History().size();
        ui.Mouse(arrow, false);
        Frame();
        ui.Mouse(arrow, true);
        Frame();
        for (int i = 1; i <= 6; ++i)
        {
            ui.Mouse(ImVec2(arrow.x + (drop.x - arrow.x) * i / 6.0f, arrow.y + (drop.y - arrow.y) * i / 6.0f), true);
            Frame();
        }
        ui.Mouse(drop, false);
        Frame();
        EXPECT_EQ(area->UlDock.Value(), glm::ivec2(100, 40)) << "the cut area stays on the canvas";
        if (!c.takes)
        {
            EXPECT_EQ(c.target->ContentSources->Blocks.size(), before) << "the object took a canvas area";
            EXPECT_EQ(undo->History().size(), steps);
            continue;
        }
        ASSERT_EQ(c.target->ContentSources->Blocks.size(), before + 1);
        OutputContentArea* placed = c.target->ContentSources->Blocks.back();
        EXPECT_EQ(placed->InputArea, area);
        EXPECT_EQ(placed->Resolution.Value(), glm::ivec2(200, 100));
        // Dropped at (600, 300) of 640 x 360: flush with the right and bottom sides.
        EXPECT_EQ(placed->UlDock.Value(), glm::ivec2(440, 260));
        EXPECT_EQ(undo->History().size(), steps + 1);
    }
}
// A cut area's arrow sits inside its bottom-right corner, as in the output maps: it shows while
// the area is pointed at (green while the arrow itself is), and a press on the area's top-right
// corner picks the area rather than carrying it off.
TEST_F(CanvasMapsWindowTest, AnAreasArrowShowsInsideItsBottomRightCornerWhilePointedAt)
{
    // The program's palette, whose colours the arrow is drawn in.
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const CanvasController::DrawnArea* d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    const glm::vec2 lo = d->max - glm::vec2(20.0f), hi = d->max;
    // The vertices of the colour drawn in the last frame within the arrow's square.
    auto drawnIn = [&](ImU32 colour) { return DrawnVertices(colour, lo, hi); };
    EXPECT_EQ(drawnIn(PaletteColorU32(28)), 0) << "not pointed at";
    ui.Mouse(ImVec2((d->min.x + d->max.x) / 2.0f, (d->min.y + d->max.y) / 2.0f), false);
    Frame();
    Frame();
    EXPECT_GT(drawnIn(PaletteColorU32(28)), 0) << "pointed at";
    ui.Mouse(ImVec2(hi.x - 10.0f, hi.y - 10.0f), false);
    Frame();
    Frame();
    EXPECT_GT(drawnIn(PaletteColorU32(3)), 0) << "the arrow under the mouse";

    // A press and move from the top-right corner moves the area itself.
    const ImVec2 from(d->max.x - 10.0f, d->min.y + 10.0f);
    ui.Mouse(from, false);
    Frame();
    ui.Mouse(from, true);
    Frame();
    for (int i = 1; i <= 5; ++i)
    {
        ui.Mouse(ImVec2(from.x, from.y + 4.0f * static_cast<float>(i)), true);
        Frame();
    }
    ui.Mouse(ImVec2(from.x, from.y + 20.0f), false);
    Frame();
    EXPECT_EQ(area->SelectMode, 1);
    EXPECT_EQ(area->UlDock.Value(), glm::ivec2(100, 60));
}

// A corner handle of a selected area resizes it; the moved edge snaps to the corner of another
// area nearby, not with Ctrl held; the release makes the resize one undo step.
TEST_F(CanvasMapsWindowTest, ACornerDragResizesAndSnapsButNotWithCtrl)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 360});
    InputContentArea* a = canvas->SourceEntry->AddAreaAt({100, 100}, {200, 100});
    canvas->SourceEntry->AddAreaAt({400, 50}, {100, 100});
    const struct
    {
        bool ctrl;
        glm::ivec2 size;
    } cases[] = {{false, {300, 102}}, {true, {295, 102}}};
    for (const auto& c : cases)
    {
        a->Resolution.Set({200, 100});
        a->UpdateRelativeRect();
        a->SelectMode = 1;
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
        const CanvasController::DrawnArea* d = Drawn(0, a);
        ASSERT_NE(d, nullptr);
        const ImVec2 from(d->max.x, d->max.y);
        const ImVec2 to(from.x + 95.0f, from.y + 2.0f);
        ImGui::GetIO().KeyCtrl = c.ctrl;
        ui.Mouse(from, false);
        Frame();
        ui.Mouse(from, true);
        Frame();
        for (int i = 1; i <= 5; ++i)
        {
            ui.Mouse(ImVec2(from.x + (to.x - from.x) * i / 5.0f, from.y + (to.y - from.y) * i / 5.0f), true);
            Frame();
        }
        ui.Mouse(to, false);
        Frame();
        ImGui::GetIO().KeyCtrl = false;
        EXPECT_EQ(a->Resolution.Value(), c.size) << "ctrl " << c.ctrl;
        EXPECT_EQ(a->UlDock.Value(), glm::ivec2(100, 100));
        // One undo takes the whole drag back.
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(a->Resolution.Value(), glm::ivec2(200, 100)) << "ctrl " << c.ctrl;
    }
}
}  // namespace

// The side panel holds the canvas browser, then the receiving objects' tree in the canvas maps'
// own view: a projector is listed there (a row of the canvas maps' row state), a canvas is not.
TEST_F(CanvasMapsWindowTest, TheSidePanelListsTheReceivingObjects)
{
    AddCanvas("Stage", {640, 200});
    Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    ui.Frame([this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 900));
        ImGui::Begin("Canvas maps settings");
        controller->DrawSettings();
        ImGui::End();
    });
    EXPECT_EQ(GetObjectsWindow().Cursor(ObjectsView_CanvasMaps).rowCounter, 1);
    EXPECT_EQ(GetObjectsWindow().Cursor(ObjectsView_Objects).rowCounter, 0);
}

// A lone canvas picked in the Objects window shows its inspector below the side panel's
// sections (the panel grows by it); a projector picked there, or nothing, adds nothing.
TEST_F(CanvasMapsWindowTest, TheSidePanelShowsTheInspectorOfALonePickedCanvas)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    // The panel's height as drawn with this object picked (none: nothing picked).
    auto panelHeight = [this](ViewportActor* picked) {
        GetObjectsWindow().ClearSelection();
        if (picked) GetObjectsWindow().SelectActor(picked, false, false);
        float height = 0.0f;
        for (int frame = 0; frame < 2; ++frame)
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(400, 2000));
                ImGui::Begin("Canvas maps settings");
                controller->DrawSettings();
                height = ImGui::GetCursorPosY();
                ImGui::End();
            });
        return height;
    };
    const float bare = panelHeight(nullptr);
    EXPECT_EQ(panelHeight(projector), bare);
    EXPECT_GT(panelHeight(canvas), bare + 3.0f * ImGui::GetFrameHeight());
    GetObjectsWindow().ClearSelection();
}

// The side panel's "UI" section, closed at first: each of its three boxes switches its view
// setting, and a padding typed below 8 is held to 8.
TEST_F(CanvasMapsWindowTest, TheSidePanelsUiSectionSwitchesTheViewAndHoldsThePadding)
{
    const auto panel = [this] { SettingsFrame(); };
    panel();
    ImGuiWindow* window = ImGui::FindWindowByName("Canvas maps settings");
    ASSERT_NE(window, nullptr);
    auto find = [&](const char* label) { return FindInSettings(window->ID, label); };
    EXPECT_LT(find("Show labels##videoOutputLabels"), 0.0f) << "the section starts closed";
    const float header = find("UI");
    ASSERT_GE(header, 0.0f);
    Click(ImVec2(40.0f, header), panel);

    const struct
    {
        const char* label;
        bool CanvasController::*flag;
        bool before;
    } boxes[] = {
        {"Show labels##videoOutputLabels", &CanvasController::showLabels, true},
        {"Indicate top left corner##videoOutputIndicator", &CanvasController::indicateTopLeft, false},
        {"Show Fixture pixel coordinates", &CanvasController::showFixturePixelCoordinates, false},
    };
    for (const auto& box : boxes)
    {
        SCOPED_TRACE(box.label);
        EXPECT_EQ(controller->*box.flag, box.before);
        const float y = find(box.label);
        ASSERT_GE(y, 0.0f);
        // The box sits at the row's left; the label runs on to its right.
        Click(ImVec2(12.0f, y), panel);
        EXPECT_EQ(controller->*box.flag, !box.before);
    }

    const float field = find("Padding##videoOutputLayoutPadding");
    ASSERT_GE(field, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& [typed, held] : {std::pair{"3", 8}, std::pair{"40", 40}, std::pair{"-5", 8}})
    {
        SCOPED_TRACE(typed);
        io.KeyCtrl = true;
        Click(ImVec2(120.0f, field), panel);  // Ctrl+click: typed input
        io.KeysDown['A'] = true;
        panel();
        io.KeysDown['A'] = io.KeyCtrl = false;
        io.AddInputCharactersUTF8(typed);
        panel();
        io.KeysDown[UiKey_Enter] = true;
        panel();
        io.KeysDown[UiKey_Enter] = false;
        panel();
        panel();
        EXPECT_EQ(controller->padding, held);
    }
}

// The side panel's inspector of a lone picked canvas is the canvas's own: no place or scale,
// but "Disabled" and "Never downsample", each click one undo step; the whole canvas's menu
// offers "Content override", whose "White" shows the test picture on the canvas, and
// "Export texture".
TEST_F(CanvasMapsWindowTest, ACanvasHasItsOwnInspectorAndContentMenu)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    GetObjectsWindow().ClearSelection();
    GetObjectsWindow().SelectActor(canvas, false, false);
    const auto panel = [this] { SettingsFrame(); };
    panel();
    ImGuiWindow* window = ImGui::FindWindowByName("Canvas maps settings");
    ASSERT_NE(window, nullptr);
    const int owner = static_cast<int>(canvas->VXId());
    const ImGuiID scope = ImHashData(&owner, sizeof owner, window->ID);
    auto find = [&](const char* label) { return FindInSettings(scope, label); };
    EXPECT_LT(find("Position"), 0.0f) << "a canvas has no place on the stage";
    EXPECT_GE(find("Name"), 0.0f);
    const size_t steps = undo->History().size();
    for (const char* label : {"Disabled", "Never downsample"})
    {
        SCOPED_TRACE(label);
        const float y = find(label);
        ASSERT_GE(y, 0.0f);
        Click(ImVec2(40.0f, y), panel);
    }
    EXPECT_TRUE(canvas->Disabled.Value());
    EXPECT_TRUE(canvas->NeverDownsample.Value());
    EXPECT_EQ(undo->History().size(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(canvas->Disabled.Value());
    GetObjectsWindow().ClearSelection();

    // The whole canvas's menu in the canvas maps.
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const glm::vec2 corner = Drawn(0, area)->min - glm::vec2(50.0f, 20.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(corner.x, corner.y);
    Frame();
    io.MouseDown[1] = true;
    Frame();
    io.MouseDown[1] = false;
    Frame();
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    auto hoverDown = [&](ImGuiWindow* in, const char* label) {
        const ImGuiID wanted = ImHashStr(label, 0, in->ID);
        for (float y = in->Pos.y + 2.0f; y < in->Pos.y + in->Size.y; y += 3.0f)
        {
            ui.Mouse(ImVec2(in->Pos.x + 30.0f, y), false);
            Frame();
            Frame();
            if (GImGui->HoveredId == wanted) return y;
        }
        return -1.0f;
    };
    EXPECT_GE(hoverDown(menu, "Export texture"), 0.0f);
    ASSERT_GE(hoverDown(menu, "Content override"), 0.0f);
    for (int i = 0; i < 4; ++i) Frame();
    ImGuiWindow* overrides = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    ASSERT_NE(overrides, menu) << "the sub-menu opened";
    const float white = hoverDown(overrides, "White");
    ASSERT_GE(white, 0.0f);
    Click(ImVec2(overrides->Pos.x + 30.0f, white), [this] { Frame(); });
    EXPECT_EQ(canvas->Override.Value(), ContentOverride_White);
    canvas->FrameRenderCount = 0;
    canvas->ResetFrameContent();
    canvas->UpdateFrame();
    EXPECT_EQ(canvas->ContentState, ContentState_Override);
}

// "Add to object" offers only the receiving objects shown in the canvas maps: with a new
// thrower alone the list holds no object (its one row, "No suitable objects", maps nothing);
// once the thrower is shown there it is the list's first row and takes the area.
TEST_F(CanvasMapsWindowTest, AddToObjectOffersOnlyObjectsShownInTheCanvasMaps)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
    thrower->Resolution.SetSilently({640, 360});
    root->AddActor(thrower);
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const float line = ImGui::GetTextLineHeight();
    const float gap = 8.0f;
    auto popup = [] { return ImGui::GetCurrentContext()->OpenPopupStack.back().Window; };
    auto chooseFirstObject = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = Centre(*Drawn(0, area));
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
        if (ImGui::GetCurrentContext()->OpenPopupStack.empty()) return false;
        ImGuiWindow* menu = popup();
        ui.Mouse(ImVec2(menu->Pos.x + 30.0f, menu->Pos.y + gap + (line + gap) + line / 2.0f), false);
        for (int i = 0; i < 4; ++i) Frame();
        ImGuiWindow* list = popup();
        if (list == menu) return false;
        Click(ImVec2(list->Pos.x + 30.0f, list->Pos.y + gap + line / 2.0f), [this] { Frame(); });
        ui.Mouse(ImVec2(5, 5), false);
        for (int i = 0; i < 2; ++i) Frame();
        return true;
    };
    const size_t steps = undo->History().size();
    ASSERT_TRUE(chooseFirstObject()) << "the area menu and its list opened";
    EXPECT_TRUE(thrower->ContentSources->Blocks.empty()) << "a thrower off the canvas maps was offered";
    EXPECT_EQ(undo->History().size(), steps);

    thrower->ShownInCanvasMaps = true;
    ImGui::ClosePopupsExceptModals();
    Frame();
    ASSERT_TRUE(chooseFirstObject());
    ASSERT_EQ(thrower->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(thrower->ContentSources->Blocks[0]->InputArea, area);
    EXPECT_EQ(undo->History().size(), steps + 1);
}

// F over a pane brings that pane home (pan (-128, -64), zoom 2) and leaves the other pane's
// view; Ctrl+F does not.
TEST_F(CanvasMapsWindowTest, FOverAPaneBringsOnlyThatPaneHome)
{
    AddCanvas("Stage", {640, 200});
    Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    controller->zoom = {24.0f, 24.0f};
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    ASSERT_FALSE(controller->DrawnBoxes(0).empty());
    ASSERT_FALSE(controller->DrawnBoxes(1).empty());
    const glm::vec2 canvasAt = controller->DrawnBoxes(0)[0].min + glm::vec2(20.0f, 20.0f);
    const glm::vec2 targetAt = controller->DrawnBoxes(1)[0].min + glm::vec2(20.0f, 20.0f);
    const glm::vec2 home(-128.0f, -64.0f);
    const glm::vec2 away(-100.0f, -50.0f);
    const int f = KeyCode_A + ('f' - 'a');
    const struct
    {
        const char* name;
        glm::vec2 at;
        bool ctrl;
        bool contentHome, targetHome;
    } cases[] = {
        {"F over the canvases", canvasAt, false, true, false},
        {"F over the objects", targetAt, false, false, true},
        {"Ctrl+F over the canvases", canvasAt, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->panContent = controller->panTarget = away;
        controller->zoom = {24.0f, 24.0f};
        ui.Mouse(ImVec2(c.at.x, c.at.y), false);
        Frame();
        Key(f, c.ctrl, [this] { Frame(); });
        EXPECT_EQ(controller->panContent, c.contentHome ? home : away);
        EXPECT_EQ(controller->zoom.x, c.contentHome ? 2.0f : 24.0f);
        EXPECT_EQ(controller->panTarget, c.targetHome ? home : away);
        EXPECT_EQ(controller->zoom.y, c.targetHome ? 2.0f : 24.0f);
    }
}

// The area menu's "Unmap from objects" takes the area off every object showing it, and the whole
// canvas's "Create a subarea" cuts its upper-left quarter; each is one undo step.
TEST_F(CanvasMapsWindowTest, UnmapFromObjectsAndCreateASubareaAreOneStepEach)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    stagetest::TestObject* first = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    stagetest::TestObject* second = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 2");
    for (ViewportActor* p : {static_cast<ViewportActor*>(first), static_cast<ViewportActor*>(second)})
        p->ContentSources->AddArea(p->ContentSources->CreateOutputArea(area, {0, 0}, false));
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const float line = ImGui::GetTextLineHeight();
    const float gap = 8.0f;
    auto chooseRow = [&](glm::vec2 at, int row) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(at.x, at.y);
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
        ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
        ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
        Click(ImVec2(menu->Pos.x + 30.0f, menu->Pos.y + gap + static_cast<float>(row) * (line + gap) + line / 2.0f),
              [this] { Frame(); });
        ui.Mouse(ImVec2(5, 5), false);
        Frame();
    };
    // A cut area's menu: "Mapping:", Add to object, Unmap from objects.
    const size_t steps = undo->History().size();
    const CanvasController::DrawnArea* d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    chooseRow((d->min + d->max) * 0.5f, 2);
    EXPECT_TRUE(first->ContentSources->Blocks.empty());
    EXPECT_TRUE(second->ContentSources->Blocks.empty());
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(first->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(second->ContentSources->Blocks.size(), 1u);

    // The whole canvas's menu: "Mapping:", Create a subarea, ...
    const size_t areas = canvas->SourceEntry->Areas.size();
    const glm::vec2 onCanvas = Drawn(0, area)->min - glm::vec2(50.0f, 20.0f);
    chooseRow(onCanvas, 1);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), areas + 1);
    const InputContentArea* quarter = canvas->SourceEntry->Areas.back();
    EXPECT_EQ(quarter->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(quarter->Resolution.Value(), glm::ivec2(320, 100));
    EXPECT_EQ(undo->History().size(), steps + 1) << "the undone unmap's redo entry gave way to the new step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), areas);
}

// A right click on the empty canvases pane opens its menu: a held digit picks a preset and
// makes a canvas of its size as one undo step; "Return home" of the objects pane's menu brings
// only that pane home.
TEST_F(CanvasMapsWindowTest, ThePanesMenusAddACanvasByPresetAndBringThePaneHome)
{
    auto rightClick = [&](ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
    };
    // The menu open on top, told by the pane it was opened in: "" when none is open.
    auto openMenu = []() -> std::string {
        const ImGuiContext* g = ImGui::GetCurrentContext();
        if (g->OpenPopupStack.empty()) return std::string();
        const ImGuiID id = g->OpenPopupStack.back().PopupId;
        for (ImGuiWindow* w : g->Windows)
            for (const char* menu : {"canvas_window_context_menu", "targets_window_context_menu"})
                if (ImHashStr(menu, 0, w->ID) == id) return menu;
        return "another";
    };
    const struct
    {
        int key;
        glm::ivec2 size;
    } presets[] = {{UiKey_1, {3840, 2160}}, {UiKey_1 + 1, {1920, 1200}}, {UiKey_1 + 2, {1920, 1080}}, {UiKey_1 + 3, {1280, 720}}};
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    // Far right of the canvases pane: no canvas is drawn there at this zoom.
    const ImVec2 empty(1200.0f, 300.0f);
    for (const auto& p : presets)
    {
        SCOPED_TRACE(p.key - UiKey_0);
        controller->zoom = {0.5f, 0.5f};
        const size_t before = root->CanvasCollection.Items().size();
        const size_t steps = undo->History().size();
        rightClick(empty);
        ASSERT_EQ(openMenu(), "canvas_window_context_menu");
        ImGui::GetIO().KeysDown[p.key] = true;
        Frame();
        ImGui::GetIO().KeysDown[p.key] = false;
        Frame();
        ASSERT_EQ(root->CanvasCollection.Items().size(), before + 1);
        VCanvas* made = root->CanvasCollection.Items().back();
        EXPECT_EQ(made->GetResolution(), p.size);
        EXPECT_EQ(undo->History().size(), steps + 1);
        EXPECT_EQ(openMenu(), "") << "the choice closes the menu";
    }

    // The objects pane's menu holds "Return home" alone.
    controller->panContent = controller->panTarget = glm::vec2(-10.0f, -20.0f);
    controller->zoom = {5.0f, 7.0f};
    float targetsTop = 0.0f;
    ui.Frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1800, 2300));
        ImGui::Begin("CANVAS MAPS");
        DrawCanvasMapsWindow();
        ImGui::End();
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("canvasSetup_targets") != std::string::npos) targetsTop = w->Pos.y;
    });
    ASSERT_GT(targetsTop, 0.0f);
    rightClick(ImVec2(1200.0f, targetsTop + 300.0f));
    ASSERT_EQ(openMenu(), "targets_window_context_menu");
    ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    const float gap = 8.0f;
    Click(ImVec2(menu->Pos.x + 20.0f, menu->Pos.y + gap + ImGui::GetTextLineHeight() / 2.0f), [this] { Frame(); });
    EXPECT_EQ(controller->panTarget, glm::vec2(-128.0f, -64.0f));
    EXPECT_EQ(controller->zoom.y, 2.0f);
    EXPECT_EQ(controller->panContent, glm::vec2(-10.0f, -20.0f)) << "the canvases pane keeps its view";
    EXPECT_EQ(controller->zoom.x, 5.0f);
}

// Folders that hold each other in their lists, as a peer's records of those lists can leave
// them: each pane draws every folder once, so each area is drawn once and the frame ends, where
// the tree walked every path through the ring.
TEST_F(CanvasMapsWindowTest, FoldersThatHoldEachOtherAreDrawnOnceEach)
{
    auto ring = [](VXObjectType kind) {
        std::vector<VXObjectCollection*> folders;
        for (int i = 0; i < 3; ++i)
        {
            auto* folder = CreateObjectWithNewId<VXObjectCollection>(kind);
            (kind == VXType_CanvasCollection ? CanvasCollectionList() : ObjectCollectionList()).push_back(folder);
            folders.push_back(folder);
        }
        // Each folder lists the next, the last the first.
        for (size_t i = 0; i < folders.size(); ++i) folders[i]->Collections.Items().push_back(folders[(i + 1) % folders.size()]);
        return folders;
    };
    const std::vector<VXObjectCollection*> canvasFolders = ring(VXType_CanvasCollection);
    const std::vector<VXObjectCollection*> objectFolders = ring(VXType_ObjectCollection);
    std::vector<InputContentArea*> cuts;
    std::vector<OutputContentArea*> placed;
    for (size_t i = 0; i < canvasFolders.size(); ++i)
    {
        VCanvas* canvas = AddCanvas("Stage", {320, 180});
        canvas->Collection.SetSilently(canvasFolders[i]);
        canvasFolders[i]->Children.Items().push_back(canvas);
        cuts.push_back(canvas->SourceEntry->AddAreaAt({0, 0}, {100, 100}));
        stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector");
        projector->Collection.SetSilently(objectFolders[i]);
        objectFolders[i]->Children.Items().push_back(projector);
        placed.push_back(projector->ContentSources->CreateOutputArea(cuts.back(), {0, 0}, false));
        projector->ContentSources->AddArea(placed.back());
    }
    // The panes alone: the side panel's browser lists the folders by rows of its own.
    ui.Mouse(ImVec2(5, 5), false);
    ui.Frame([this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1800, 2300));
        ImGui::Begin("CANVAS MAPS");
        if (ImGui::BeginChild("canvasSetup_main")) controller->DrawMain();
        ImGui::EndChild();
        ImGui::End();
    });
    auto timesDrawn = [this](int side, const ContentArea* area) {
        const auto& drawn = controller->DrawnAreas(side);
        return std::count_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.area == area; });
    };
    for (InputContentArea* cut : cuts) EXPECT_EQ(timesDrawn(0, cut), 1);
    for (OutputContentArea* area : placed) EXPECT_EQ(timesDrawn(1, area), 1);
    for (VXObjectCollection* folder : canvasFolders) folder->Collections.Items().clear();
    for (VXObjectCollection* folder : objectFolders) folder->Collections.Items().clear();
}

// An object's name is the user's: "Add to object" shows it whole, a "##" in it being no label
// markup that hides the rest, and each name is its own row.
TEST_F(CanvasMapsWindowTest, AddToObjectShowsObjectNamesWhole)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    auto thrower = [this](const char* name) {
        VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
        t->Resolution.SetSilently({640, 360});
        t->ShownInCanvasMaps = true;  // throwers are off the canvas maps until shown there
        t->Name.SetText(name);
        root->AddActor(t);
        return t;
    };
    VThrower* first = thrower("LED ##1");
    VThrower* second = thrower("LED ##2");
    ui.Mouse(ImVec2(5, 5), false);
    Frame();
    const float line = ImGui::GetTextLineHeight();
    const float gap = 8.0f;  // the menus' padding and item spacing
    auto popup = [] { return ImGui::GetCurrentContext()->OpenPopupStack.back().Window; };
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = Centre(*Drawn(0, area));
    Frame();
    io.MouseDown[1] = true;
    Frame();
    io.MouseDown[1] = false;
    Frame();
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    ImGuiWindow* menu = popup();
    // "Add to object", the second row under "Mapping:", opens its list on hover.
    ui.Mouse(ImVec2(menu->Pos.x + 30.0f, menu->Pos.y + gap + (line + gap) + line / 2.0f), false);
    for (int i = 0; i < 4; ++i) Frame();
    ImGuiWindow* list = popup();
    ASSERT_NE(list, menu) << "the list of objects opened";
    const std::string names = LettersOfTopPopup();
    EXPECT_NE(names.find("LED##1"), std::string::npos) << names;
    EXPECT_NE(names.find("LED##2"), std::string::npos) << names;

    // The pointer goes down the list to the second object's row and chooses it.
    const ImGuiID row = NameRowId(list, 1);
    float y = -1.0f;
    for (float at = list->Pos.y + 2.0f; at < list->Pos.y + list->Size.y && y < 0.0f; at += 2.0f)
    {
        ui.Mouse(ImVec2(list->Pos.x + 30.0f, at), false);
        Frame();
        if (ImGui::GetCurrentContext()->HoveredId == row) y = at;
    }
    ASSERT_GE(y, 0.0f) << "no row of the list is the second object's";
    Click(ImVec2(list->Pos.x + 30.0f, y), [this] { Frame(); });
    EXPECT_TRUE(first->ContentSources->Blocks.empty());
    ASSERT_EQ(second->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(second->ContentSources->Blocks[0]->InputArea, area);
}

namespace
{
// Gestures on the window's popups through the fixture's own frames.
class CanvasMenus : public vxtest::PopupInput
{
public:
    explicit CanvasMenus(std::function<void()> frame) : mFrame(std::move(frame)) {}
    void Frame() override { mFrame(); }

private:
    std::function<void()> mFrame;
};

// The OK of the dialog on top: it lies in the dialog's button row, a child of the dialog.
ImGuiID DialogOkId(ImGuiWindow* dialog)
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == dialog && std::string(w->Name).find("active_dialog") != std::string::npos)
            return w->GetID("OK");
    return 0;
}
}  // namespace

// "Duplicate multiple" from a cut area's menu opens its dialog with one copy and both offsets at
// the area's width; two copies asked for land one and two widths to the right on the canvas,
// each with a copy of the placement showing the original, one and two widths on along the
// object, all in one undo step.
TEST_F(CanvasMapsWindowTest, DuplicateMultipleCopiesACutAreaAndItsPlacementsInOneStep)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({20, 40}, {100, 50});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    OutputContentArea* placed = projector->ContentSources->CreateOutputArea(area, {0, 0}, false);
    projector->ContentSources->AddArea(placed);
    placed->UlDock.SetSilently({5, 6});
    CanvasMenus menus([this] { Frame(); });
    StartMenuTest();
    const CanvasController::DrawnArea* d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    // Left of the middle, clear of the area's arrow in its bottom-right corner.
    const ImVec2 on(d->min.x + 10.0f, d->min.y + 10.0f);
    menus.Click(on, 1);
    ASSERT_TRUE(menus.PopupOpen("HandleCanvasInputSubAreaContextMenu"));
    ASSERT_TRUE(menus.ChooseInTopPopup("Duplicate multiple"));
    Frame();
    ASSERT_TRUE(menus.PopupOpen("HandleCanvasInputSubAreaDeepCopyContextMenu"));
    EXPECT_EQ(controller->duplicateCount, 1);
    EXPECT_EQ(controller->duplicateSourceOffset, glm::ivec2(100, 0));
    EXPECT_EQ(controller->duplicateTargetOffset, glm::ivec2(100, 0));

    controller->duplicateCount = 2;
    ImGuiWindow* dialog = menus.TopPopup();
    ASSERT_NE(dialog, nullptr);
    const ImGuiID ok = DialogOkId(dialog);
    ASSERT_NE(ok, 0u);
    ASSERT_TRUE(menus.ChooseInTopPopup(ok, true));
    Frame();
    EXPECT_FALSE(menus.PopupOpen("HandleCanvasInputSubAreaDeepCopyContextMenu"));
    controller->Update(true);
    controller->Update(false);

    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 3u);
    ASSERT_EQ(projector->ContentSources->Blocks.size(), 3u);
    for (int k = 1; k <= 2; ++k)
    {
        const InputContentArea* copy = canvas->SourceEntry->Areas[static_cast<size_t>(k)];
        EXPECT_EQ(copy->UlDock.Value(), glm::ivec2(20 + 100 * k, 40)) << k;
        EXPECT_EQ(copy->Resolution.Value(), glm::ivec2(100, 50)) << k;
        const OutputContentArea* shown = nullptr;
        for (const OutputContentArea* b : projector->ContentSources->Blocks)
            if (b->InputArea == copy) shown = b;
        ASSERT_NE(shown, nullptr) << k;
        EXPECT_EQ(shown->UlDock.Value(), glm::ivec2(5 + 100 * k, 6)) << k;
    }
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);
}

// "Duplicate canvas" from a whole canvas's menu makes one copy of that canvas alone, whatever
// else was picked, as one undo step that takes the copy away again.
TEST_F(CanvasMapsWindowTest, DuplicateCanvasFromItsMenuCopiesThatCanvasAsOneStep)
{
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* mark = canvas->SourceEntry->AddAreaAt({500, 150}, {10, 10});
    VCanvas* other = AddCanvas("Floor", {320, 100});
    InputContentArea* cut = other->SourceEntry->AddAreaAt({10, 10}, {50, 50});
    cut->SelectMode = 1;  // picked before the menu opened
    controller->SelectCanvas(other);
    CanvasMenus menus([this] { Frame(); });
    StartMenuTest();
    const size_t before = root->CanvasCollection.Items().size();
    const CanvasController::DrawnArea* d = Drawn(0, mark);
    ASSERT_NE(d, nullptr);
    // On the first canvas, off its cut area.
    menus.Click(ImVec2(d->min.x - 100.0f, d->min.y - 100.0f), 1);
    ASSERT_TRUE(menus.PopupOpen("HandleCanvasInputSubAreaContextMenu"));
    ASSERT_TRUE(menus.ChooseInTopPopup("Duplicate canvas"));
    Frame();
    ASSERT_EQ(root->CanvasCollection.Items().size(), before + 1);
    VCanvas* copy = root->CanvasCollection.Items().back();
    EXPECT_NE(copy, canvas);
    EXPECT_EQ(copy->GetResolution(), glm::ivec2(640, 200));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Items().size(), before);
}

// "Unmap from objects" takes a canvas area off the receiving objects only: a video output that
// shows the same area keeps it, as the output maps' own "Unmap from outputs" leaves the objects.
TEST_F(CanvasMapsWindowTest, UnmapFromObjectsLeavesTheAreaOnVideoOutputs)
{
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    VCanvas* canvas = AddCanvas("Stage", {640, 200});
    InputContentArea* area = canvas->SourceEntry->AddAreaAt({100, 40}, {200, 100});
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    projector->ContentSources->AddArea(projector->ContentSources->CreateOutputArea(area, {0, 0}, false));
    VideoOutput* output = outputs->AddVideoOutput(1920, 1080);
    output->AddArea(output->CreateOutputArea(area, {0, 0}, false));
    output->AddArea(output->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false));
    CanvasMenus menus([this] { Frame(); });
    StartMenuTest();
    // The cut area's menu, then the whole canvas's.
    const CanvasController::DrawnArea* d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    menus.Click(ImVec2(d->min.x + 10.0f, d->min.y + 10.0f), 1);
    ASSERT_TRUE(menus.PopupOpen("HandleCanvasInputSubAreaContextMenu"));
    ASSERT_TRUE(menus.ChooseInTopPopup("Unmap from objects"));
    EXPECT_TRUE(projector->ContentSources->Blocks.empty());
    ASSERT_EQ(output->Blocks.size(), 2u) << "the output lost its areas";
    EXPECT_EQ(output->Blocks[0]->InputArea, area);
    EXPECT_EQ(undo->History().size(), 1u);
    menus.Mouse(ImVec2(5, 5));
    Frame();
    d = Drawn(0, area);
    ASSERT_NE(d, nullptr);
    menus.Click(ImVec2(d->min.x - 50.0f, d->min.y - 20.0f), 1);
    ASSERT_TRUE(menus.PopupOpen("HandleCanvasInputSubAreaContextMenu"));
    ASSERT_TRUE(menus.ChooseInTopPopup("Unmap from objects"));
    EXPECT_EQ(output->Blocks.size(), 2u) << "the output lost the whole canvas";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(projector->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks.size(), 2u);
    DestroyVideoOutputController();
}
