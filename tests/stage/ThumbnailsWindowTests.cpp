// The Thumbnails window in real Dear ImGui frames on a real stage: the column count a project
// gives is held to 1..32 (with a log line) before it reaches the tile tables, "Add" with a digit
// held makes a canvas of that preset at once, deleting a canvas with its folder is one undo
// step that one undo brings back whole, "Duplicate" puts a thrower's copy under the mouse, and
// a tile shows when this machine does not render its object.
#include "stage/ThumbnailsWindow.h"
#include "support/NamedIconSheet.h"

#include "ui/UiTestKit.h"
#include "core/object/UndoApplier.h"
#include "core/util/DragDropState.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "outputs/VideoOutputTestKit.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "stage/objects/ObjectsTestKit.h"
#include "ui/CapturedLog.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PopupInputKit.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/UiRegistration.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"

#include <glm/geometric.hpp>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace objectstest;

namespace
{
constexpr int kKeyDelete = 127;

class ThumbnailsWindowTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
        GetViewportSectionOptions() = ViewportSectionOptions{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        ImGui::DestroyContext();
        CanvasMapsTest::TearDown();
    }

    // A canvas folder of the name holding the canvases, in that order.
    VXObjectCollection* AddFolder(const char* name, std::initializer_list<VCanvas*> canvases)
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        folder->Name.SetText(name);
        CanvasCollectionList().push_back(folder);
        for (VCanvas* c : canvases)
        {
            c->Collection.SetSilently(folder);
            folder->Children.Items().push_back(c);
        }
        return folder;
    }

    // One frame of the tool window as the registry draws it, at the top-left corner.
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 500));
        ImGui::Begin("THUMBNAILS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawThumbnailsWindow();
        ImGui::End();
        ImGui::Render();
    }
    void Mouse(ImVec2 at, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
    }
    void Click(ImVec2 at)
    {
        Mouse(at, false);
        Frame();
        Mouse(at, true);
        Frame();
        Mouse(at, false);
        Frame();
    }
    // The id of a widget of the tile region, as its child window hashes it.
    static ImGuiID WidgetId(const char* label)
    {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("sources_table") != std::string::npos)
                return ImHashStr(label, 0, w->ID);
        return 0;
    }
    // Where the mouse hovers the widget, found by moving down the window's left side.
    ImVec2 FindWidget(const char* label)
    {
        const ImGuiID id = WidgetId(label);
        for (float y = 2.0f; y < 480.0f; y += 2.0f)
        {
            Mouse(ImVec2(20.0f, y), false);
            Frame();
            if (id && ImGui::GetCurrentContext()->HoveredIdPreviousFrame == id) return ImVec2(20.0f, y);
        }
        return ImVec2(-1.0f, -1.0f);
    }
    // A point inside the first tile: the first widget under the "Canvases" header.
    ImVec2 FindFirstTile()
    {
        const ImGuiID header = WidgetId("Canvases");
        for (float y = 2.0f; y < 480.0f; y += 2.0f)
        {
            Mouse(ImVec2(20.0f, y), false);
            Frame();
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredIdPreviousFrame;
            if (hovered && hovered != header) return ImVec2(20.0f, y + 20.0f);
        }
        return ImVec2(-1.0f, -1.0f);
    }
    // The column counts of the tile tables drawn in the last frame.
    static std::vector<int> TableColumns()
    {
        std::vector<int> counts;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int n = 0; n < g.Tables.GetMapSize(); ++n)
            if (ImGuiTable* t = g.Tables.TryGetMapData(n))
                if (t->LastFrameActive == g.FrameCount - 1 || t->LastFrameActive == g.FrameCount)
                    counts.push_back(t->ColumnsCount);
        return counts;
    }
};

TEST_F(ThumbnailsWindowTest, AProjectsColumnCountIsHeldInRangeBeforeTheTilesAreLaidOut)
{
    for (int i = 0; i < 5; ++i) AddCanvas(("Canvas " + std::to_string(i)).c_str());
    struct Case
    {
        const char* section;
        int columns;
        bool logged;
    };
    const Case cases[] = {
        {R"({"Cols": 0})", 1, true},       // would be a modulo by zero in the table
        {R"({"Cols": "x"})", 3, true},     // not a number: the present count stays
        {R"({"Cols": 1000})", 32, true},
        {R"({"Cols": 2.5})", 2, true},
        {R"({"Cols": 4})", 4, false},
    };
    for (const Case& c : cases)
    {
        GetViewportSectionOptions() = ViewportSectionOptions{};
        CapturedLog log;
        rapidjson::Document d = Parse(c.section);
        ASSERT_TRUE(ReadViewportSection(d)) << c.section;
        EXPECT_EQ(log.Has("Viewport", "thumbnail column count"), c.logged) << c.section;
        Frame();
        Frame();
        EXPECT_EQ(GetObjectsWindow().ThumbnailColumns, c.columns) << c.section;
        EXPECT_EQ(TableColumns(), std::vector<int>{c.columns}) << c.section;
    }
    // A count that slipped past the readers is still held by the table itself.
    GetViewportSectionOptions().columns = 0;
    Frame();
    EXPECT_EQ(TableColumns(), std::vector<int>{1});
    EXPECT_EQ(GetViewportSectionOptions().columns, 1) << "the field writes the held count back";
}

TEST_F(ThumbnailsWindowTest, AddWithADigitHeldMakesThatPresetsCanvasAsOneUndoStep)
{
    Frame();
    const ImVec2 add = FindWidget("Add");
    ASSERT_GE(add.y, 0.0f) << "the Add button was not found";
    const size_t steps = undo->History().size();

    // "2" held: the second preset at once, no menu.
    ImGui::GetIO().KeysDown[UiKey_1 + 1] = true;
    Click(add);
    ImGui::GetIO().KeysDown[UiKey_1 + 1] = false;
    Frame();
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    auto* canvas = AsCanvas(root->CanvasCollection.Items()[0]);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(1920, 1200));
    EXPECT_FALSE(vxtest::PopupInput::PopupOpen("canvas_preview_canvas_context_menu"));
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(root->CanvasCollection.Empty());

    // "5" is no preset: the menu opens instead and nothing is made yet.
    ImGui::GetIO().KeysDown[UiKey_1 + 4] = true;
    Click(add);
    ImGui::GetIO().KeysDown[UiKey_1 + 4] = false;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(root->CanvasCollection.Empty());
    EXPECT_TRUE(vxtest::PopupInput::PopupOpen("canvas_preview_canvas_context_menu"));
}

// A right click on the canvases' part of the window, beside the tiles, offers the canvas
// presets; a right click elsewhere (below the canvases) does not; a preset picked from the menu
// makes that canvas as one undo step.
TEST_F(ThumbnailsWindowTest, ARightClickBesideTheCanvasTilesOffersThePresetsAndMakesThePickedOne)
{
    constexpr const char* kMenu = "canvas_preview_canvas_context_menu";
    AddCanvas("Main");
    GetViewportSectionOptions().columns = 3;
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    auto rightClick = [&](ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[1] = false;
        Frame();
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
    };

    struct Case
    {
        const char* where;
        ImVec2 at;
        bool opens;
    };
    const Case cases[] = {
        {"on the tile row, in the empty third column", ImVec2(500.0f, tile.y), true},
        {"below the canvases, under the Projectors header", ImVec2(500.0f, 400.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        rightClick(c.at);
        EXPECT_EQ(vxtest::PopupInput::PopupOpen(kMenu), c.opens);
        ImGui::ClosePopupsExceptModals();
        Frame();
    }

    rightClick(ImVec2(500.0f, tile.y));
    ASSERT_TRUE(vxtest::PopupInput::PopupOpen(kMenu));
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    const ImGuiID fullHd = ImHashStr("Full HD", 0, popup->ID);
    ImVec2 item(-1.0f, -1.0f);
    for (float y = popup->Pos.y + 1.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f)
    {
        Mouse(ImVec2(popup->Pos.x + 10.0f, y), false);
        Frame();
        if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == fullHd)
        {
            item = ImVec2(popup->Pos.x + 10.0f, y);
            break;
        }
    }
    ASSERT_GE(item.y, 0.0f) << "the Full HD entry was not found";
    const size_t canvases = root->CanvasCollection.Size();
    const size_t steps = undo->History().size();
    Click(item);
    Frame();
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    auto* made = AsCanvas(root->CanvasCollection.Items().back());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetResolution(), glm::ivec2(1920, 1080));
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_FALSE(vxtest::PopupInput::PopupOpen(kMenu));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), canvases);
}

TEST_F(ThumbnailsWindowTest, DeletingACanvasWithItsFolderIsOneUndoStep)
{
    VCanvas* kept = AddCanvas("Kept");
    VCanvas* gone = AddCanvas("Gone");
    VXObjectCollection* folder = AddFolder("Stage left", {gone});
    const uint32_t goneId = gone->VXId(), folderId = folder->VXId();
    const size_t steps = undo->History().size();

    controller->SelectCanvasCollection(folder, true);
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    // Delete over the window's empty part, no item active.
    Mouse(ImVec2(300, 400), false);
    Frame();
    ImGui::GetIO().KeysDown[kKeyDelete] = true;
    Frame();
    ImGui::GetIO().KeysDown[kKeyDelete] = false;
    Frame();

    EXPECT_EQ(FindObjectById(goneId), nullptr);
    EXPECT_EQ(FindObjectById(folderId), nullptr);
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(undo->History().size(), steps + 1) << "canvas and folder go in one step";
    EXPECT_FALSE(undo->InTransaction());

    ASSERT_TRUE(undo->Undo());
    auto* back = AsCanvas(FindObjectById(goneId));
    ASSERT_NE(back, nullptr);
    auto* backFolder = dynamic_cast<VXObjectCollection*>(FindObjectById(folderId));
    ASSERT_NE(backFolder, nullptr);
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(back->Collection.current, backFolder);
    EXPECT_TRUE(std::find(CanvasCollectionList().begin(), CanvasCollectionList().end(), backFolder) !=
                CanvasCollectionList().end());
    EXPECT_NE(FindObjectById(kept->VXId()), nullptr);
}

// A canvas the Objects window has selected, alone of its folder's canvases, goes through the
// canvas maps in the same step; undo gives it back in its folder at its place, beside the one
// that stayed.
TEST_F(ThumbnailsWindowTest, ACanvasDeletedFromItsFolderInTheObjectsWindowComesBackInItByOneUndo)
{
    VCanvas* gone = AddCanvas("Gone");
    VCanvas* kept = AddCanvas("Kept");
    VXObjectCollection* folder = AddFolder("Stage left", {gone, kept});
    const uint32_t goneId = gone->VXId();
    const size_t steps = undo->History().size();
    GetObjectsWindow().SelectActor(gone, false, false);
    DeleteSelectionAsUndoStep();

    EXPECT_EQ(FindObjectById(goneId), nullptr);
    EXPECT_EQ(folder->Children.items, std::vector<ViewportActor*>{kept});
    EXPECT_EQ(undo->History().size(), steps + 1);

    ASSERT_TRUE(undo->Undo());
    auto* back = AsCanvas(FindObjectById(goneId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Collection.current, folder);
    EXPECT_EQ(folder->Children.items, (std::vector<ViewportActor*>{back, kept}));
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
}

// Escape clears every selection only for the window the mouse is over.
TEST_F(ThumbnailsWindowTest, EscapeOverTheWindowDeselectsEverything)
{
    struct Case
    {
        const char* name;
        ImVec2 mouse;
        bool cleared;
    };
    const Case cases[] = {
        {"over the window", ImVec2(300, 480), true},
        {"outside the window", ImVec2(900, 650), false},
    };
    VCanvas* canvas = AddCanvas("Main");
    VCanvas* other = AddCanvas("Other");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetObjectsWindow().SelectActor(other, false, false);
        controller->SelectCanvas(canvas);
        ASSERT_FALSE(GetObjectsWindow().SelectedObjects.empty());
        ASSERT_FALSE(controller->selectedCanvases.empty());
        Mouse(c.mouse, false);
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
        EXPECT_EQ(GetObjectsWindow().SelectedObjects.empty(), c.cleared);
        EXPECT_EQ(controller->selectedCanvases.empty(), c.cleared);
        EXPECT_EQ(canvas->Selected, !c.cleared);
        DeselectEverything();
        Frame();
    }
}

TEST_F(ThumbnailsWindowTest, ATilesDeleteRequestIsDroppedWhileTheMouseIsElsewhere)
{
    VCanvas* canvas = AddCanvas("Main");
    const uint32_t id = canvas->VXId();
    GetObjectsWindow().PendingDelete = canvas;
    Mouse(ImVec2(900, 650), false);  // outside the window
    Frame();
    EXPECT_EQ(GetObjectsWindow().PendingDelete, nullptr);
    EXPECT_NE(FindObjectById(id), nullptr);
    // Over the window the same request deletes it.
    GetObjectsWindow().PendingDelete = canvas;
    Mouse(ImVec2(300, 400), false);
    Frame();
    EXPECT_EQ(FindObjectById(id), nullptr);
}

TEST_F(ThumbnailsWindowTest, ATileSelectsForTheCanvasMapsAndItsMenuDeletesAsOneStep)
{
    VCanvas* kept = AddCanvas("Kept");
    GetObjectsWindow().SelectActor(kept, false, false);
    VCanvas* canvas = AddCanvas("Main");
    const uint32_t id = canvas->VXId();
    GetViewportSectionOptions().columns = 1;
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    // The first tile is "Kept"; the second lies below it, one tile height further on.
    Click(tile);
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    EXPECT_EQ(controller->selectedCanvases[0], kept);
    EXPECT_TRUE(kept->Selected);
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty()) << "the click starts a new selection";
    const float tileHeight = (600.0f - 2.0f * ImGui::GetStyle().WindowPadding.x) / 1.778f;
    const ImVec2 second(tile.x, tile.y + tileHeight + 2.0f * ImGui::GetTextLineHeightWithSpacing());
    const size_t steps = undo->History().size();

    // Right click: the tile's menu; its "Delete" removes the canvas as one step.
    Mouse(second, false);
    Frame();
    ImGui::GetIO().MouseDown[1] = true;
    Frame();
    ImGui::GetIO().MouseDown[1] = false;
    Frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty()) << "no tile menu";
    ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID deleteId = ImHashStr("Delete", 0, menu->ID);
    ImVec2 entry(-1.0f, -1.0f);
    for (float y = menu->Pos.y; y < menu->Pos.y + menu->Size.y && entry.y < 0.0f; y += 2.0f)
    {
        Mouse(ImVec2(menu->Pos.x + 30.0f, y), false);
        Frame();
        if (g.HoveredIdPreviousFrame == deleteId) entry = ImVec2(menu->Pos.x + 30.0f, y);
    }
    ASSERT_GE(entry.y, 0.0f) << "no Delete entry";
    Click(entry);
    Mouse(ImVec2(300, 480), false);
    Frame();
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_NE(FindObjectById(kept->VXId()), nullptr) << "only the tile's own canvas goes";
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NE(FindObjectById(id), nullptr);
}

// Vertices of the last frame drawn in the selection frame's colour.
int SelectionFrameVertices()
{
    const ImU32 colour = PaletteColorU32(3);
    int count = 0;
    if (ImDrawData* data = ImGui::GetDrawData())
        for (int n = 0; n < data->CmdListsCount; ++n)
            for (const ImDrawVert& v : data->CmdLists[n]->VtxBuffer)
                if (v.col == colour) ++count;
    return count;
}

// A tile clicked selects its canvas for the canvas maps; the stage's selection cleared
// elsewhere (a double click in the viewport, hiding the virtual objects) is not theirs: the
// tile keeps its selection frame as long as the canvas maps hold the canvas, and a Delete over
// the window removes only what it shows selected.
TEST_F(ThumbnailsWindowTest, ClearingTheStagesSelectionLeavesTheCanvasMapsTilesSelected)
{
    VCanvas* main = AddCanvas("Main");
    VCanvas* other = AddCanvas("Other");
    GetViewportSectionOptions().columns = 1;
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    Mouse(ImVec2(300, 480), false);
    Frame();
    const int unframed = SelectionFrameVertices();
    Click(tile);
    ASSERT_TRUE(controller->IsCanvasSelected(main));
    Mouse(ImVec2(300, 480), false);
    Frame();
    const int framed = SelectionFrameVertices();
    ASSERT_GT(framed, unframed) << "the clicked tile is framed";

    // The viewport's double click on the other canvas: the stage's selection starts anew.
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(other, false, false);
    Frame();
    EXPECT_TRUE(controller->IsCanvasSelected(main));
    EXPECT_TRUE(main->Selected) << "the canvas maps still hold the canvas";
    EXPECT_TRUE(other->Selected);
    EXPECT_GT(SelectionFrameVertices(), framed) << "both tiles are framed";

    // Cleared again: the canvas maps' canvas keeps its frame, the stage's goes.
    objects.ClearSelection();
    Frame();
    EXPECT_TRUE(main->Selected);
    EXPECT_FALSE(other->Selected);
    EXPECT_EQ(SelectionFrameVertices(), framed);
    // Deselecting everything lets go of both.
    DeselectEverything();
    Frame();
    EXPECT_FALSE(main->Selected);
    EXPECT_EQ(SelectionFrameVertices(), unframed);
}

// The reverse: the canvas maps letting go of their selection (a click on another tile, another
// editor taking the selection) leave selected what the stage's selection still holds, so its
// tile keeps its frame while the gizmo and Delete still act on it.
TEST_F(ThumbnailsWindowTest, ClearingTheCanvasMapsSelectionLeavesTheStagesObjectsSelected)
{
    VCanvas* main = AddCanvas("Main");
    VCanvas* other = AddCanvas("Other");
    GetViewportSectionOptions().columns = 1;
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    Mouse(ImVec2(300, 480), false);
    Frame();
    const int unframed = SelectionFrameVertices();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.SelectActor(main, false, false);
    controller->SelectCanvas(main);
    controller->SelectCanvas(other);
    ASSERT_TRUE(controller->IsCanvasSelected(main));
    Frame();
    const int bothFramed = SelectionFrameVertices();
    ASSERT_GT(bothFramed, unframed) << "both tiles are framed";

    controller->ClearSelection();
    Frame();
    EXPECT_FALSE(controller->IsCanvasSelected(main));
    EXPECT_TRUE(main->Selected) << "the stage's selection still holds the canvas";
    EXPECT_FALSE(other->Selected);
    const int oneFramed = SelectionFrameVertices();
    EXPECT_GT(oneFramed, unframed) << "the stage's canvas keeps its frame";
    EXPECT_LT(oneFramed, bothFramed);

    DeselectEverything();
    Frame();
    EXPECT_FALSE(main->Selected);
    EXPECT_EQ(SelectionFrameVertices(), unframed);
}

// Two objects of one name holding label markup keep two tiles: each tile is its object's, its
// name is shown whole under it, and a click on either selects that object alone.
TEST_F(ThumbnailsWindowTest, NamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VCanvas* first = AddCanvas("Stage###wall");
    VCanvas* second = AddCanvas("Stage###wall");
    GetViewportSectionOptions().columns = 2;
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    std::string shown;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("sources_table") != std::string::npos) shown += LettersDrawnInWindow(w);
    EXPECT_EQ(vxtest::CountOf(shown, "Stage###wall"), 2u) << shown;
    // The second tile is beside the first, half the window further on.
    Click(ImVec2(tile.x + 300.0f, tile.y));
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    EXPECT_EQ(controller->selectedCanvases[0], second);
    Click(tile);
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    EXPECT_EQ(controller->selectedCanvases[0], first);
}

// A double click on a tile opens where its object is edited: the canvas maps for a canvas, the
// projector's own editor for a projector.
TEST_F(ThumbnailsWindowTest, ADoubleClickOnATileOpensItsObjectsEditor)
{
    BuildWindowRegistry();
    WindowRegistryEntry* maps = RegistryEntry(Window_CanvasMaps);
    ASSERT_TRUE(maps && maps->window);
    const bool mapsWereOpen = maps->window->open;
    auto doubleClick = [&](ImVec2 at) {
        Mouse(at, false);
        Frame();
        for (int i = 0; i < 2; ++i)
        {
            Mouse(at, true);
            Frame();
            Mouse(at, false);
            Frame();
        }
    };
    struct Case
    {
        const char* what;
        std::function<ViewportActor*()> make;
        std::function<bool(ViewportActor*)> opened;
    };
    const Case cases[] = {
        {"canvas", [&]() -> ViewportActor* { return AddCanvas("Main"); },
         [&](ViewportActor*) { return maps->window->open; }},
        {"projector",
         [&]() -> ViewportActor* {
             auto* p = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f));
             root->AddActor(p);
             return p;
         },
         [](ViewportActor* a) { return static_cast<VProjector*>(a)->EditorOpen(); }},
    };
    for (const Case& c : cases)
    {
        maps->window->open = false;
        ViewportActor* object = c.make();
        Frame();
        ImVec2 tile(-1.0f, -1.0f);
        // The only tile: the first widget below the header of its kind's table.
        const ImGuiID header = WidgetId(object->Type == ViewportActorType_Canvas ? "Canvases" : "Projectors");
        bool pastHeader = false;
        for (float y = 2.0f; y < 480.0f && tile.y < 0.0f; y += 2.0f)
        {
            Mouse(ImVec2(20.0f, y), false);
            Frame();
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredIdPreviousFrame;
            if (hovered == header) pastHeader = true;
            else if (pastHeader && hovered && hovered != WidgetId("Add")) tile = ImVec2(20.0f, y + 10.0f);
        }
        ASSERT_GE(tile.y, 0.0f) << c.what << ": no tile";
        EXPECT_FALSE(c.opened(object)) << c.what;
        doubleClick(tile);
        EXPECT_TRUE(c.opened(object)) << c.what;
        ClearStage();
    }
    maps->window->open = mapsWereOpen;
}

TEST_F(ThumbnailsWindowTest, DraggingATileMakesItsObjectTheDragPayload)
{
    VCanvas* canvas = AddCanvas("Main");
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    Mouse(tile, true);
    Frame();
    EXPECT_EQ(DragDropState().payload, nullptr) << "a press alone drags nothing";
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(ImVec2(tile.x + 30.0f * i, tile.y + 10.0f * i), true);
        Frame();
    }
    EXPECT_EQ(DragDropState().payload, static_cast<VDragDropItem*>(canvas));
    Mouse(ImVec2(tile.x + 120.0f, tile.y + 40.0f), false);
    Frame();
    ClearDragPayload();
}

TEST(ThumbnailTileSize, PortraitAndWideContentKeepTheirAspect)
{
    struct Case
    {
        float aspect, width, height;
    };
    const float cell = 177.8f;
    const Case cases[] = {
        {0.0f, cell, 100.0f},                       // no texture
        {1080.0f / 1920.0f, 56.25f, 100.0f},        // portrait: default height, narrower
        {3840.0f / 1080.0f, cell, cell / 3.5556f},  // wide: full width, lower
    };
    for (const Case& c : cases)
    {
        float w = 0.0f, h = 0.0f;
        ThumbnailTileSize(cell, c.aspect, w, h);
        EXPECT_NEAR(w, c.width, 0.05f) << c.aspect;
        EXPECT_NEAR(h, c.height, 0.05f) << c.aspect;
    }
}
}  // namespace


// A tile's click selects for the canvas maps, so it moves the canvas maps' row cursor (the
// browser's canvases list reads it for Shift ranges), not a cursor of the Objects window.
TEST_F(ThumbnailsWindowTest, ATileClickStampsTheCanvasMapsRowCursor)
{
    AddCanvas("Main");
    Frame();
    const ImVec2 tile = FindFirstTile();
    ASSERT_GE(tile.y, 0.0f) << "no tile found";
    TreeListState& canvasRows = controller->canvasListState;
    canvasRows.anchorRow = -1;
    canvasRows.rowCounter = 7;  // the row the canvases list would be drawing
    const TreeListState objectsRows = GetObjectsWindow().Cursor(ObjectsView_CanvasMaps);
    Click(tile);
    EXPECT_EQ(canvasRows.anchorRow, 7);
    EXPECT_EQ(GetObjectsWindow().Cursor(ObjectsView_CanvasMaps).anchorRow, objectsRows.anchorRow)
        << "the Objects window's own cursor is not the tile's";
}

namespace
{
// The window over a stage of throwers, with the process-wide viewport the paste of a duplicate
// aims through covering the screen.
class ThumbnailsThrowerTest : public ThumbnailsWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThumbnailsWindowTest::SetUp());
        RegisterThrowerKind();
        viewport = GetStageViewport();
        ASSERT_NE(viewport, nullptr);
        viewport->Resize(1280, 720);
        viewport->LookAt({0.0f, 6.0f, 8.0f}, {0.0f, 0.0f, 0.0f});
        viewport->screenOrigin = {0, 0};
        atlasBefore = IconAtlasTexture;
    }
    void TearDown() override
    {
        IconAtlasTexture = atlasBefore;
        MachineEntryList().clear();
        ThumbnailsWindowTest::TearDown();
        UnregisterThrowerKind();
    }
    VThrower* AddThrower(const glm::vec3& at, const char* name)
    {
        auto* thrower = CreateObjectWithNewId<VThrower>(at, ThrowerShape_Perspective, 2);
        thrower->Name.SetText(name);
        root->AddActor(thrower);
        return thrower;
    }
    // The first tile under the "Throwers" header: its id and the screen rectangle it takes,
    // found by moving the mouse over it.
    bool FindThrowerTile(ImGuiID& id, ImVec2& min, ImVec2& max)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        Frame();
        const ImGuiID header = WidgetId("Throwers");
        id = 0;
        bool pastHeader = false;
        for (float y = 2.0f; y < 480.0f; y += 1.0f)
        {
            Mouse(ImVec2(20.0f, y), false);
            Frame();
            const ImGuiID hovered = g.HoveredIdPreviousFrame;
            if (hovered == header) pastHeader = true;
            else if (pastHeader && !id && hovered) { id = hovered; min.y = y; }
            if (id && hovered == id) max.y = y;
            if (id && hovered != id) break;
        }
        if (!id) return false;
        const float middle = 0.5f * (min.y + max.y);
        min.x = -1.0f;
        for (float x = 2.0f; x < 598.0f; x += 1.0f)
        {
            Mouse(ImVec2(x, middle), false);
            Frame();
            if (g.HoveredIdPreviousFrame != id) continue;
            if (min.x < 0.0f) min.x = x;
            max.x = x;
        }
        Mouse(ImVec2(300.0f, 490.0f), false);
        Frame();
        return min.x >= 0.0f;
    }
    // The icon quads of the tile region drawn in the last frame (drawn from the icon atlas),
    // as their centres.
    std::vector<ImVec2> IconCentres() const
    {
        std::vector<ImVec2> centres;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        {
            if (std::string(w->Name).find("sources_table") == std::string::npos || !w->Active) continue;
            const ImDrawList& list = *w->DrawList;
            for (const ImDrawCmd& cmd : list.CmdBuffer)
            {
                if (cmd.TextureId != IconAtlasTexture) continue;
                for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6)
                {
                    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
                    for (unsigned k = 0; k < 6; ++k)
                    {
                        const ImVec2 p = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])].pos;
                        lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
                        hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
                    }
                    centres.push_back(ImVec2(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y)));
                }
            }
        }
        return centres;
    }

    StageViewport* viewport = nullptr;
    ImTextureID atlasBefore = nullptr;
};
}  // namespace

TEST_F(ThumbnailsThrowerTest, DuplicateLandsOneCopyUnderTheMouseAtTheThrowersHeight)
{
    VThrower* thrower = AddThrower({1.0f, 2.0f, -1.0f}, "Left");
    Frame();
    ImGuiID tile = 0;
    ImVec2 min, max;
    ASSERT_TRUE(FindThrowerTile(tile, min, max)) << "no thrower tile";
    const ImVec2 onTile(0.5f * (min.x + max.x), 0.5f * (min.y + max.y));

    // Right click: the tile's menu, and its "Duplicate".
    Mouse(onTile, false);
    Frame();
    ImGui::GetIO().MouseDown[1] = true;
    Frame();
    ImGui::GetIO().MouseDown[1] = false;
    Frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty()) << "no tile menu";
    ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID duplicateId = ImHashStr("Duplicate", 0, menu->ID);
    ImVec2 entry(-1.0f, -1.0f);
    for (float y = menu->Pos.y; y < menu->Pos.y + menu->Size.y && entry.y < 0.0f; y += 2.0f)
    {
        Mouse(ImVec2(menu->Pos.x + 30.0f, y), false);
        Frame();
        if (g.HoveredIdPreviousFrame == duplicateId) entry = ImVec2(menu->Pos.x + 30.0f, y);
    }
    ASSERT_GE(entry.y, 0.0f) << "no Duplicate entry";
    const size_t steps = undo->History().size();
    Click(entry);

    std::vector<ViewportActor*> throwers;
    CollectActorsOfTypes(throwers, {ViewportActorType_Thrower});
    ASSERT_EQ(throwers.size(), 2u) << "one copy";
    ViewportActor* copy = throwers[0] == thrower ? throwers[1] : throwers[0];
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{copy}) << "the copy alone selected";
    // Under the mouse, on the plane of the thrower's height.
    const glm::vec3 expected = viewport->RayHitOnPlane(glm::vec2(entry.x, entry.y), glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_NEAR(copy->Position.current.x, expected.x, 1e-3f);
    EXPECT_NEAR(copy->Position.current.y, 2.0f, 1e-4f);
    EXPECT_NEAR(copy->Position.current.z, expected.z, 1e-3f);
    EXPECT_GT(glm::distance(copy->Position.current, thrower->Position.current), 0.5f) << "not on the original";
    EXPECT_EQ(undo->History().size(), steps + 1);
}

TEST_F(ThumbnailsThrowerTest, AnObjectThisMachineDoesNotRenderShowsTheExclusionIconOnItsTile)
{
    const vxtest::NamedIconSheet sheet(0x7a7a);
    vxtest::TestMachine local("127.0.0.1", MachineRole_Primary);
    MachineEntryList() = {&local};
    VThrower* thrower = AddThrower({0.0f, 1.0f, 0.0f}, "Left");
    thrower->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    ImGuiID tile = 0;
    ImVec2 min, max;
    ASSERT_TRUE(FindThrowerTile(tile, min, max)) << "no thrower tile";
    const ImVec2 centre(0.5f * (min.x + max.x), 0.5f * (min.y + max.y));
    auto iconsOnTile = [&] {
        Frame();
        int n = 0;
        for (const ImVec2& c : IconCentres()) n += std::abs(c.x - centre.x) <= 2.0f && std::abs(c.y - centre.y) <= 2.0f;
        return n;
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> workOn;
        int icons;
    };
    const Case cases[] = {
        {"runs on another machine only", {"10.0.0.2"}, 1},
        {"runs here", {"127.0.0.1", "10.0.0.2"}, 0},
        {"runs everywhere", {}, 0},
    };
    for (const Case& c : cases)
    {
        thrower->WorkOn.SetSilently(c.workOn);
        EXPECT_EQ(iconsOnTile(), c.icons) << c.what;
    }
}

// The remove button beside "Add" explains itself with its icon's own tooltip, "Delete", the
// same as every delete icon, and at once, as an icon whose tooltip has no text does; the
// built-in text of that number belongs to the timeline's Stop.
TEST_F(ThumbnailsWindowTest, TheRemoveButtonShowsTheDeleteIconsTooltipAtOnce)
{
    // The tooltip tables as the start-up installs them with the user interface.
    BuildActionTable();
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&] { return now; });
    Frame();
    const ImVec2 add = FindWidget("Add");
    ASSERT_GE(add.y, 0.0f) << "the Add button was not found";
    const ImGuiID remove = ImHashStr("#image", 0, WidgetId("canvas_remove"));
    ImVec2 at(-1.0f, -1.0f);
    for (float x = 600.0f; x > 300.0f && at.x < 0.0f; x -= 2.0f)
    {
        Mouse(ImVec2(x, add.y), false);
        Frame();
        if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == remove) at = ImVec2(x, add.y);
    }
    ASSERT_GE(at.x, 0.0f) << "the remove button was not found";
    // No time passes: the tooltip is there at once and, once laid out, as wide as its one line.
    for (int frame = 0; frame < 3; ++frame) Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    const bool shown = tip && tip->Active;
    const float width = shown ? tip->ContentSize.x : 0.0f;
    SetTooltipClock(nullptr);
    ui.reset();
    ActionTable.clear();
    ASSERT_TRUE(shown) << "no tooltip";
    EXPECT_NEAR(width, ImGui::CalcTextSize("Delete").x, 1.0f);
}

// The "Columns" bar under the tiles is there while the window is taller than the bar and its
// spacing, and gone in a shorter window, whose whole height the tiles take.
TEST_F(ThumbnailsWindowTest, AWindowTooShortForTheColumnBarHasNoColumnsField)
{
    AddCanvas("Canvas 0");
    auto columnBarDrawn = [](float height) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, height));
        ImGui::Begin("THUMBNAILS", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar);
        DrawThumbnailsWindow();
        const int frame = ImGui::GetFrameCount();
        ImGui::End();
        ImGui::Render();
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("sources_cols") != std::string::npos && w->LastFrameActive == frame)
                return true;
        return false;
    };
    const ImGuiStyle& style = ImGui::GetStyle();
    const float bar = 26.0f * UiScale;
    // The window's padding above and below comes on top of the available height.
    const float padding = 2.0f * style.WindowPadding.y;
    struct Case
    {
        float available;
        bool shown;
    };
    for (const Case& c : {Case{400.0f, true}, Case{bar + style.ItemSpacing.y + 4.0f, true},
                          Case{bar + style.ItemSpacing.y - 4.0f, false}, Case{10.0f, false}})
    {
        columnBarDrawn(c.available + padding);
        EXPECT_EQ(columnBarDrawn(c.available + padding), c.shown) << "available " << c.available;
    }
}

// The tiles fill the rows of their table from the left: with 4 columns six throwers take two
// rows, the second holding two tiles; with 6 columns one full row; with 1 column six rows.
TEST_F(ThumbnailsThrowerTest, TilesFillTheirTableRowByRow)
{
    for (int i = 0; i < 6; ++i) AddThrower({static_cast<float>(i), 1.0f, 0.0f}, ("T" + std::to_string(i)).c_str());
    struct Case
    {
        int columns, rows, lastRowTiles;
    };
    for (const Case& c : {Case{4, 2, 2}, Case{6, 1, 6}, Case{1, 6, 1}, Case{32, 1, 6}})
    {
        GetViewportSectionOptions().columns = c.columns;
        Frame();
        Frame();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        std::vector<ImGuiTable*> drawn;
        for (int n = 0; n < g.Tables.GetMapSize(); ++n)
            if (ImGuiTable* t = g.Tables.TryGetMapData(n))
                if (t->LastFrameActive == g.FrameCount - 1 || t->LastFrameActive == g.FrameCount) drawn.push_back(t);
        ASSERT_EQ(drawn.size(), 1u) << "only the throwers' table: no canvases, no projectors";
        EXPECT_EQ(drawn[0]->ColumnsCount, c.columns);
        EXPECT_EQ(drawn[0]->CurrentRow + 1, c.rows) << c.columns << " columns";
        EXPECT_EQ(drawn[0]->CurrentColumn + 1, c.lastRowTiles) << c.columns << " columns";
    }
}

// A thrower's tile clicked and Delete pressed over the window: the thrower goes, as one undo
// step that brings it back, and no selection keeps it afterwards. Its menu shows "DEL" for this.
TEST_F(ThumbnailsThrowerTest, DeleteAfterATileClickRemovesTheTilesThrowerAsOneStep)
{
    VThrower* kept = AddThrower({-2.0f, 1.0f, 0.0f}, "Kept");
    VThrower* thrower = AddThrower({1.0f, 2.0f, -1.0f}, "Left");
    const uint32_t keptId = kept->VXId(), id = thrower->VXId();
    GetViewportSectionOptions().columns = 2;
    Frame();
    ImGuiID tile = 0;
    ImVec2 min, max;
    ASSERT_TRUE(FindThrowerTile(tile, min, max)) << "no thrower tile";
    // The first tile is "Kept", the second lies right of it in the same row.
    const ImVec2 second(max.x + 0.5f * (max.x - min.x), 0.5f * (min.y + max.y));
    Click(second);
    ASSERT_TRUE(thrower->Selected) << "the click selects the tile's thrower";
    ASSERT_FALSE(kept->Selected);
    const size_t steps = undo->History().size();

    ImGui::GetIO().KeysDown[kKeyDelete] = true;
    Frame();
    ImGui::GetIO().KeysDown[kKeyDelete] = false;
    Frame();

    EXPECT_EQ(FindObjectById(id), nullptr) << "Delete over the window removes the selected tile's thrower";
    EXPECT_NE(FindObjectById(keptId), nullptr);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_FALSE(undo->InTransaction());
    const auto& held = controller->selectedObjects;
    EXPECT_TRUE(std::find(held.begin(), held.end(), thrower) == held.end()) << "no selection keeps the removed thrower";
    Frame();
    ASSERT_TRUE(undo->Undo());
    EXPECT_NE(FindObjectById(id), nullptr);
}

// "Duplicate" on a canvas's tile gives a second canvas, one undo step, and only the copy is
// selected.
TEST_F(ThumbnailsWindowTest, DuplicateOnACanvasTileMakesOneCopyAsOneStep)
{
    VCanvas* canvas = AddCanvas("Main");
    Mouse(ImVec2(300, 300), false);
    Frame();
    const size_t steps = undo->History().size();
    GetObjectsWindow().PendingDuplicate = canvas;
    Frame();
    EXPECT_EQ(GetObjectsWindow().PendingDuplicate, nullptr);
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    VCanvas* copy = nullptr;
    for (VCanvas* c : root->CanvasCollection.Items())
        if (c != canvas) copy = c;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_FALSE(canvas->Selected);
    EXPECT_TRUE(copy->Selected);
}
