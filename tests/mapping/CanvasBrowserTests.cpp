// The canvas browser of the "Canvases" tool window in real Dear ImGui frames with synthetic mouse
// and keys, drawn with the canvas tree's menu after it as the main window does: the new-item
// popup, the keyboard range, select all and clearing, the filter, the keys that go through the
// tree menu, the copy, paste and duplicate keys, a row's buttons, a drag into a folder, the wide
// mode and the "Add" button.
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"

#include "core/object/VXItemCollection.h"
#include "platform_app/KeyCodes.h"
#include "stage/objects/ObjectsTestKit.h"
#include "ui/HeadlessImGui.h"
#include "ui/Tooltips.h"
#include "ui/TreeContextMenus.h"
#include "treemenus/CanvasTreeMenu.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace objectstest;

namespace
{
constexpr const char* kWindow = "CANVASES";

class CanvasBrowserTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        GetCanvasTreeMenu() = ComplexCanvasWindowContextMenu{};
        GetNewCanvasInputs() = NewCanvasInputs{};
        SetTooltipClock([this] { return now; });
        // The keys the text field reads, as the window back end maps them.
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_A] = KeyCode_A;
        io.KeyMap[ImGuiKey_Delete] = KeyCode_Delete;
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeyMap[ImGuiKey_Escape] = KeyCode_Escape;
    }
    void TearDown() override
    {
        SetTooltipClock(nullptr);
        GetCanvasTreeMenu() = ComplexCanvasWindowContextMenu{};
        CanvasMapsTest::TearDown();
    }

    // One frame as the program draws it: the update's step, the tool window, then the tree menu.
    void Frame()
    {
        ui.Frame([this] {
            ClearTreeMenuActedFlags();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 600));
            ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            DrawCanvasesWindow();
            ImGui::End();
            DrawCanvasTreeContextMenu();
        });
    }
    void Mouse(ImVec2 at, int button = -1)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == button;
    }
    void Click(ImVec2 at, int button = 0)
    {
        Mouse(at);
        Frame();
        Mouse(at, button);
        Frame();
        Mouse(at);
        Frame();
    }
    void Key(int key, bool ctrl = false, bool shift = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
        io.KeyCtrl = false;
        io.KeyShift = false;
        Frame();
    }

    // The items met moving the pointer down the window at x, top to bottom, each by a y on it.
    std::vector<float> ItemsAt(float x)
    {
        std::vector<float> ys;
        ImGuiID last = 0;
        for (float y = 1.0f; y < 300.0f; y += 2.0f)
        {
            Mouse(ImVec2(x, y));
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0 || id == last) continue;
            last = id;
            ys.push_back(y + 3.0f);
        }
        Mouse(kEmpty);
        Frame();
        return ys;
    }
    // The rows' y: the items at the name column after the header and the search field, without
    // the "Add" button at the end.
    std::vector<float> RowsY()
    {
        std::vector<float> items = ItemsAt(kRowX);
        if (items.size() < 3) return {};
        return std::vector<float>(items.begin() + 2, items.end() - 1);
    }

    static ImGuiWindow* OpenPopupWindow()
    {
        ImGuiContext& g = *GImGui;
        for (int i = g.OpenPopupStack.Size - 1; i >= 0; --i)
            if (ImGuiWindow* w = g.OpenPopupStack[i].Window) return w;
        return nullptr;
    }
    // The tree menu opens its popups outside any window, under the implicit window's id.
    static bool MenuPopupOpen(const char* name)
    {
        ImGuiWindow* implicit = ImGui::FindWindowByName("Debug##Default");
        if (!implicit) return false;
        const ImGuiID id = ImHashStr(name, 0, implicit->ID);
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
            if (p.PopupId == id) return true;
        return false;
    }
    // The browser's own popup, opened inside the controls table of the window.
    static bool BrowserPopupOpen()
    {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
            if (p.Window && p.Window->ParentWindow && std::string(p.Window->ParentWindow->Name) == kWindow) return true;
        return false;
    }
    // Clicks the entry of the open popup with this label; false when it has none.
    bool ChooseEntry(const char* label)
    {
        ImGuiWindow* popup = OpenPopupWindow();
        if (!popup) return false;
        const ImGuiID wanted = ImHashStr(label, 0, popup->ID);
        const float x = popup->Pos.x + 24.0f;
        for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f)
        {
            Mouse(ImVec2(x, y));
            Frame();
            Frame();
            if (GImGui->HoveredId != wanted) continue;
            Mouse(ImVec2(x, y), 0);
            Frame();
            Mouse(ImVec2(x, y));
            Frame();
            Frame();
            return true;
        }
        return false;
    }
    // The new-item button: the first item after the header in the buttons column.
    ImVec2 NewItemButton()
    {
        const std::vector<float> items = ItemsAt(kButtonX);
        return ImVec2(kButtonX, items.size() > 1 ? items[1] : -1.0f);
    }
    VXObjectCollection* Folder(const char* name, const std::vector<ViewportActor*>& members)
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        folder->Name.SetText(name);
        CanvasCollectionList().push_back(folder);
        for (ViewportActor* a : members)
        {
            folder->Children.items.push_back(a);
            a->Collection.current = folder;
        }
        return folder;
    }
    std::vector<ViewportActor*> Selected() const { return controller->selectedCanvases; }

    static constexpr float kRowX = 100.0f;
    static constexpr float kButtonX = 16.0f;
    const ImVec2 kEmpty{200.0f, 560.0f};
    float width = 300.0f;
    int64_t now = 0;
    HeadlessImGui ui{ImVec2(1920, 1080)};
};

// Each entry of the new-item popup asks the canvas tree's menu for its section, whose own popup
// then opens: the name of a new collection (which starts empty) or the new canvas's inputs.
TEST_F(CanvasBrowserTest, TheNewItemPopupOpensTheTreeMenusSections)
{
    struct Case
    {
        const char* entry;
        const char* section;
    };
    const Case cases[] = {{"New collection", "context_for_add_library_menu"}, {"New canvas", "context_for_add_canvas_menu"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        Frame();
        const ImVec2 button = NewItemButton();
        ASSERT_GT(button.y, 0.0f);
        Click(button);
        ASSERT_TRUE(BrowserPopupOpen());
        ASSERT_TRUE(ChooseEntry(c.entry));
        EXPECT_FALSE(BrowserPopupOpen());
        EXPECT_TRUE(MenuPopupOpen(c.section));
        EXPECT_FALSE(GetCanvasTreeMenu().addMode || GetCanvasTreeMenu().nestMode) << "nothing is moved into it";
        // Escape leaves the section's popup.
        Key(KeyCode_Escape);
        EXPECT_FALSE(MenuPopupOpen(c.section));
    }
}

TEST_F(CanvasBrowserTest, EscapeClosesTheNewItemPopup)
{
    Frame();
    Click(NewItemButton());
    ASSERT_TRUE(BrowserPopupOpen());
    Key(KeyCode_Escape);
    EXPECT_FALSE(BrowserPopupOpen());
    EXPECT_FALSE(GetCanvasTreeMenu().runRequest);
}

// Down and Up move a one-row selection; with Shift the far end moves and the rows between the two
// ends are selected.
TEST_F(CanvasBrowserTest, ArrowsMoveTheRangeAndShiftExtendsIt)
{
    ViewportActor* a = AddCanvas("A");
    ViewportActor* b = AddCanvas("B");
    ViewportActor* c = AddCanvas("C");
    Mouse(kEmpty);
    Frame();
    Frame();
    EXPECT_EQ(controller->canvasListState.rowCounter, 3);
    EXPECT_EQ(controller->canvasListState.anchorRow, 0) << "clamped into the rows";

    using List = std::vector<ViewportActor*>;
    struct Step
    {
        int key;
        bool shift;
        List selected;
    };
    const Step steps[] = {
        {KeyCode_Down, false, {b}},
        {KeyCode_Down, false, {c}},
        {KeyCode_Up, false, {b}},
        {KeyCode_Up, true, {a, b}},
        {KeyCode_Down, true, {b}},
        {KeyCode_Down, true, {b, c}},
        {KeyCode_Up, false, {a}},
    };
    for (const Step& s : steps)
    {
        Key(s.key, false, s.shift);
        List got = Selected();
        std::sort(got.begin(), got.end(), [](auto* x, auto* y) { return std::string(x->Name.Text()) < y->Name.Text(); });
        EXPECT_EQ(got, s.selected) << (s.key == KeyCode_Up ? "Up" : "Down") << (s.shift ? " with Shift" : "");
    }
    EXPECT_FALSE(controller->canvasListState.rangeActive) << "the range ends once the rows took it";
}

// Ctrl+A selects every canvas and folder; Escape, or a click where no row is, clears the canvas
// selection, while a click on a row selects that row.
TEST_F(CanvasBrowserTest, CtrlASelectsAllAndEscapeOrAClickOnNoRowClears)
{
    ViewportActor* a = AddCanvas("A");
    AddCanvas("B");
    VXObjectCollection* folder = Folder("F", {AddCanvas("C")});
    Mouse(kEmpty);
    Frame();

    Key(KeyCode_A, true);
    EXPECT_EQ(controller->selectedCanvases.size(), 3u);
    ASSERT_EQ(controller->selectedCanvasCollections.size(), 1u);
    EXPECT_EQ(controller->selectedCanvasCollections.front(), folder);
    Key(KeyCode_Escape);
    EXPECT_TRUE(controller->selectedCanvases.empty());
    EXPECT_TRUE(controller->selectedCanvasCollections.empty());

    Key(KeyCode_A, true);
    Click(kEmpty);
    EXPECT_TRUE(controller->selectedCanvases.empty());
    EXPECT_TRUE(controller->selectedCanvasCollections.empty());

    // The folder's row comes first with its member under it, then the canvases in no folder.
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 4u);
    Click(ImVec2(kRowX, rows[2]));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{a});
    // A click on the folder's row selects it with what it holds.
    Click(ImVec2(kRowX, rows[0]));
    EXPECT_EQ(controller->selectedCanvasCollections, std::vector<VXObjectCollection*>{folder});
    EXPECT_EQ(controller->selectedCanvases.size(), 1u);
}

// Typing into the search field lists only the canvases whose name holds every word, and the
// folders above a match; emptying it lists everything again.
TEST_F(CanvasBrowserTest, TheFilterHidesRowsThatDoNotMatch)
{
    AddCanvas("Front wall");
    AddCanvas("Back wall");
    AddCanvas("Floor");
    VXObjectCollection* folder = Folder("Stage", {AddCanvas("Ceiling")});
    Mouse(kEmpty);
    Frame();
    EXPECT_EQ(controller->canvasListState.rowCounter, 5) << "the open folder lists its member";

    struct Case
    {
        const char* text;
        int rows;
        bool folderListed;
    };
    const Case cases[] = {{"wall", 2, false}, {"FL", 1, false}, {"ceil", 2, true}, {"back  wall", 1, false}, {"", 5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Ctrl+F puts the keyboard into the field, which selects what it holds; typing replaces it.
        Mouse(kEmpty);
        Key(KeyCode_A + ('f' - 'a'), true);
        ImGuiIO& io = ImGui::GetIO();
        if (*c.text)
        {
            io.AddInputCharactersUTF8(c.text);
        }
        else
        {
            io.KeysDown[KeyCode_Delete] = true;
        }
        Frame();
        io.KeysDown[KeyCode_Delete] = false;
        Frame();
        EXPECT_EQ(controller->canvasListState.filterText, c.text);
        EXPECT_EQ(controller->canvasListState.rowCounter, c.rows);
        EXPECT_EQ(controller->MatchesCanvasFilter(folder), c.folderListed);
        // Leave the field so that the next case starts from the list.
        Click(kEmpty);
    }
}

// Delete, Ctrl+G and a right click where no row is go through the canvas tree's menu: a plain
// delete runs at once as one undo step, a folder with content makes the menu ask first, Ctrl+G
// asks for a new folder that takes the selection (or, for a lone folder, goes inside it).
TEST_F(CanvasBrowserTest, KeysAndTheRightClickGoThroughTheTreeMenu)
{
    ViewportActor* a = AddCanvas("A");
    ViewportActor* b = AddCanvas("B");
    VXObjectCollection* folder = Folder("F", {AddCanvas("C")});
    Mouse(kEmpty);
    Frame();
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();

    controller->SelectCanvas(a);
    undo->ClearHistory();
    Key(KeyCode_Delete);
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_FALSE(controller->IsCanvasSelected(a));
    EXPECT_EQ(undo->History().size(), 1u);

    controller->SelectCanvasCollection(folder, false);
    Key(KeyCode_Delete);
    EXPECT_TRUE(MenuPopupOpen("canvas_child_context_menu")) << "Everything or Collections only";
    EXPECT_EQ(menu.offered, CanvasMenu_Delete | CanvasMenu_Everything);
    EXPECT_EQ(CanvasCollectionList().size(), 1u);
    Key(KeyCode_Escape);
    ASSERT_FALSE(MenuPopupOpen("canvas_child_context_menu"));

    struct Case
    {
        bool lonelyFolder;
        bool addMode;
        bool nestMode;
    };
    for (const Case c : {Case{true, false, true}, Case{false, true, false}})
    {
        controller->SelectAllCanvases(true);
        if (c.lonelyFolder)
            controller->SelectCanvasCollection(folder, false);
        else
            controller->SelectCanvas(b);
        Key(KeyCode_A + ('g' - 'a'), true);
        EXPECT_TRUE(MenuPopupOpen("context_for_add_library_menu"));
        EXPECT_EQ(menu.addMode, c.addMode);
        EXPECT_EQ(menu.nestMode, c.nestMode);
        Key(KeyCode_Escape);
    }

    controller->SelectAllCanvases(true);
    Click(kEmpty, 1);
    EXPECT_TRUE(MenuPopupOpen("canvas_child_context_menu"));
    EXPECT_EQ(menu.offered, CanvasMenu_Organize | CanvasMenu_CreateNew) << "nothing selected";
}

// A row's buttons act on the canvas maps' selection through the canvas tree's menu: the first
// hides the row's canvas in the canvas maps, the next disables it.
TEST_F(CanvasBrowserTest, ARowsButtonsHideAndDisableItsCanvas)
{
    ViewportActor* a = AddCanvas("A");
    ViewportActor* b = AddCanvas("B");
    Frame();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    // The buttons right of the name, left to right: the row's name spans the row under them.
    Mouse(ImVec2(kRowX, rows[0]));
    Frame();
    Frame();
    const ImGuiID name = GImGui->HoveredId;
    ImGuiID last = name;
    std::vector<float> buttons;
    for (float x = kRowX; x < width; x += 1.0f)
    {
        Mouse(ImVec2(x, rows[0]));
        Frame();
        Frame();
        const ImGuiID id = GImGui->HoveredId;
        if (id == 0 || id == last || id == name) continue;
        last = id;
        buttons.push_back(x + 2.0f);
    }
    // The last three: show or hide, enable or disable, delete.
    ASSERT_GE(buttons.size(), 3u);
    buttons.erase(buttons.begin(), buttons.end() - 3);
    Click(ImVec2(buttons[0], rows[0]));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{a});
    EXPECT_FALSE(a->ShownInCanvasMaps);
    EXPECT_TRUE(b->ShownInCanvasMaps);
    Click(ImVec2(buttons[1], rows[0]));
    EXPECT_TRUE(a->Disabled.current);
    EXPECT_FALSE(b->Disabled.current);
}

// A canvas row dragged onto a folder row moves the canvas into that folder as one undo step.
TEST_F(CanvasBrowserTest, ACanvasDraggedOntoAFolderMovesIn)
{
    VXObjectCollection* folder = Folder("F", {});
    ViewportActor* a = AddCanvas("A");
    AddCanvas("B");
    Frame();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 3u);
    undo->ClearHistory();
    Mouse(ImVec2(kRowX, rows[1]));
    Frame();
    Mouse(ImVec2(kRowX, rows[1]), 0);
    Frame();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(ImVec2(kRowX, rows[1] + (rows[0] - rows[1]) * static_cast<float>(i) / 6.0f), 0);
        Frame();
    }
    Mouse(ImVec2(kRowX, rows[0]));
    Frame();
    Frame();
    EXPECT_EQ(a->Collection.current, folder);
    ASSERT_EQ(folder->Children.items.size(), 1u);
    EXPECT_EQ(folder->Children.items.front(), a);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->Collection.current, nullptr);
}

// The settings column shows only where the list has room for it.
TEST_F(CanvasBrowserTest, AWideBrowserGetsTheSettingsColumn)
{
    AddCanvas("A");
    for (const auto& [w, columns] : {std::pair{300.0f, 5}, std::pair{600.0f, 6}})
    {
        width = w;
        Frame();
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
        ASSERT_NE(window, nullptr);
        ImGuiTable* table = ImGui::TableFindByID(ImHashStr("table2", 0, window->ID));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->ColumnsCount, columns) << "width " << w;
    }
}

// Folders whose lists hold each other (a ring a peer's records can leave) each get one row a
// frame, with their member under it, and the frame ends.
TEST_F(CanvasBrowserTest, FoldersThatHoldEachOtherGetOneRowEach)
{
    VXObjectCollection* a = Folder("A", {AddCanvas("One")});
    VXObjectCollection* b = Folder("B", {AddCanvas("Two")});
    VXObjectCollection* c = Folder("C", {AddCanvas("Three")});
    // A is at the top and lists B, B lists C, and C lists A again.
    a->Collections.items.push_back(b);
    b->Collections.items.push_back(c);
    c->Collections.items.push_back(a);
    b->Parent.current = a;
    c->Parent.current = b;
    Mouse(kEmpty);
    Frame();
    Frame();
    EXPECT_EQ(controller->canvasListState.rowCounter, 6) << "three folders and their three canvases";
    for (VXObjectCollection* folder : {a, b, c}) folder->Collections.items.clear();
}

// "Add" asks the tree menu for a new canvas; resting on it shows "Add canvas" after the delay.
TEST_F(CanvasBrowserTest, TheAddButtonAsksForANewCanvasAndExplainsItself)
{
    Frame();
    const std::vector<float> items = ItemsAt(kRowX);
    ASSERT_EQ(items.size(), 3u) << "header, search field and Add";
    const ImVec2 add(kRowX, items.back());
    Mouse(add);
    Frame();
    Frame();
    auto tooltipShown = [] {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip && tooltip->Active;
    };
    EXPECT_FALSE(tooltipShown());
    now += kTooltipDelayNs + 1;
    Frame();
    EXPECT_TRUE(tooltipShown());

    Click(add);
    EXPECT_TRUE(MenuPopupOpen("context_for_add_canvas_menu"));
}
}  // namespace

// Ctrl+C copies the chosen canvases (no undo step), Ctrl+V pastes a copy named after the next
// free number, chosen alone, as one undo step, and Ctrl+D duplicates the choice as one undo
// step and leaves what was copied on the clipboard.
TEST_F(CanvasBrowserTest, CtrlCCtrlVAndCtrlDCopyPasteAndDuplicateAsOneStepEach)
{
    ViewportActor* wall = AddCanvas("Wall 1");
    Mouse(kEmpty);
    Frame();
    SetClipboardText("");
    undo->ClearHistory();

    controller->SelectCanvas(wall);
    Key('c', true);
    const std::string copied = GetClipboardText();
    EXPECT_NE(copied.find("\"Source\":\"Canvas\""), std::string::npos) << copied;
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_TRUE(undo->History().empty()) << "a copy changes nothing";

    Key('v', true);
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    ViewportActor* pasted = root->CanvasCollection.Items().back();
    EXPECT_STREQ(pasted->Name.Text(), "Wall 2");
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{pasted});
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);

    controller->ClearSelection();
    controller->SelectCanvas(wall);
    Key('d', true);
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_STREQ(root->CanvasCollection.Items().back()->Name.Text(), "Wall 2");
    EXPECT_EQ(undo->History().size(), 1u) << "the undone paste's step gave way to the duplicate's";
    EXPECT_EQ(GetClipboardText(), copied) << "the duplicate leaves the copy";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    SetClipboardText("");
}
