// The canvas tree's menu in real frames: what it offers for the canvas maps' selection, the
// delete confirmation, the new-canvas and new-collection popups, unlinking as one undo step and
// the view flags that keep out of the undo history.
#include "treemenus/TreeMenuTestKit.h"

#include "core/object/LiveEdits.h"
#include "core/object/VXItemCollection.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/objects/Canvas.h"
#include "ui/CanvasTreeMenuHooks.h"
#include "ui/CapturedLog.h"

namespace
{
using treemenutest::TreeMenuTest;

class CanvasTreeMenuTest : public TreeMenuTest
{
protected:
    CanvasController& Controller() { return *GetCanvasController(); }
    VXObjectCollection* Folder(const char* name, std::vector<ViewportActor*> members = {},
                               VXObjectCollection* parent = nullptr)
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        folder->Name.SetText(name);
        CanvasCollectionList().push_back(folder);
        for (ViewportActor* a : members)
        {
            folder->Children.Items().push_back(a);
            a->Collection.SetSilently(folder);
        }
        if (parent)
        {
            folder->Parent.SetSilently(parent);
            parent->Collections.Items().push_back(folder);
        }
        return folder;
    }
    ViewportActor* AddCanvas()
    {
        VCanvas* c = CreateCanvas(2);
        return c;
    }
    // The offered set of a right click in the canvas tree for the given selection.
    uint32_t OfferFor(const std::vector<ViewportActor*>& canvases, const std::vector<VXObjectCollection*>& folders)
    {
        Controller().ClearSelection();
        for (ViewportActor* a : canvases) Controller().SelectCanvas(a);
        for (VXObjectCollection* c : folders) Controller().SelectCanvasCollection(c, false);
        GetCanvasTreeMenu().RequestOpen();
        Mouse(200.0f, 100.0f);
        Frame();
        return GetCanvasTreeMenu().offered;
    }
    void Escape()
    {
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
    }
};

TEST_F(CanvasTreeMenuTest, NothingSelectedOffersANewCollectionAndANewCanvas)
{
    EXPECT_EQ(OfferFor({}, {}), static_cast<uint32_t>(CanvasMenu_Organize | CanvasMenu_CreateNew));
    ASSERT_TRUE(PopupOpen("canvas_child_context_menu"));
    EXPECT_FALSE(GetCanvasTreeMenu().addMode);
    EXPECT_GE(FindEntry("New collection"), 0.0f);
    EXPECT_GE(FindEntry("Create new"), 0.0f);
    EXPECT_LT(FindEntry("Delete"), 0.0f);
}

TEST_F(CanvasTreeMenuTest, OfferedEntriesFollowTheSelection)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    VXObjectCollection* top = Folder("Top", {a});
    VXObjectCollection* empty = Folder("Empty", {}, top);
    VXObjectCollection* loose = Folder("Loose");
    struct Case
    {
        const char* what;
        std::vector<ViewportActor*> canvases;
        std::vector<VXObjectCollection*> folders;
        uint32_t has, hasNot;
    } cases[] = {
        {"empty folder with a parent", {}, {empty},
         CanvasMenu_Duplicate | CanvasMenu_Delete | CanvasMenu_Organize | CanvasMenu_Unlink | CanvasMenu_Hide,
         CanvasMenu_Everything | CanvasMenu_SelectChildren | CanvasMenu_DuplicateWithChildren},
        {"empty folder at the top", {}, {loose}, CanvasMenu_Duplicate | CanvasMenu_Delete, CanvasMenu_Unlink | CanvasMenu_Everything},
        {"folder with members", {}, {top},
         CanvasMenu_DuplicateWithChildren | CanvasMenu_Everything | CanvasMenu_SelectChildren, CanvasMenu_Unlink},
        {"canvas in a folder", {a}, {}, CanvasMenu_Unlink | CanvasMenu_Export | CanvasMenu_ContentOverride, CanvasMenu_Everything},
        {"loose canvas", {b}, {}, CanvasMenu_Export | CanvasMenu_Delete, CanvasMenu_Unlink},
        {"two canvases", {a, b}, {}, CanvasMenu_Export, CanvasMenu_Unlink},
    };
    for (const Case& c : cases)
    {
        const uint32_t offered = OfferFor(c.canvases, c.folders);
        EXPECT_EQ(offered & c.has, c.has) << c.what;
        EXPECT_EQ(offered & c.hasNot, 0u) << c.what;
        Escape();
    }
    // A hidden first folder offers Show.
    top->ShownInCanvasMaps = false;
    EXPECT_TRUE(OfferFor({}, {top}) & CanvasMenu_Show);
}

// Without a folder in the selection the first canvas decides between Show and Hide, so a canvas
// hidden from the canvas maps can be shown again from the menu.
TEST_F(CanvasTreeMenuTest, TheFirstSelectedCanvasDecidesShowOrHide)
{
    ViewportActor* hidden = AddCanvas();
    ViewportActor* shown = AddCanvas();
    hidden->ShownInCanvasMaps = false;
    struct Case
    {
        const char* what;
        std::vector<ViewportActor*> canvases;
        uint32_t has, hasNot;
    } cases[] = {
        {"a hidden canvas", {hidden}, CanvasMenu_Show, CanvasMenu_Hide},
        {"a shown canvas", {shown}, CanvasMenu_Hide, CanvasMenu_Show},
        {"hidden first, then shown", {hidden, shown}, CanvasMenu_Show, CanvasMenu_Hide},
        {"shown first, then hidden", {shown, hidden}, CanvasMenu_Hide, CanvasMenu_Show},
    };
    for (const Case& c : cases)
    {
        const uint32_t offered = OfferFor(c.canvases, {});
        EXPECT_EQ(offered & c.has, c.has) << c.what;
        EXPECT_EQ(offered & c.hasNot, 0u) << c.what;
        Escape();
    }
    // Choosing "Show" brings the hidden canvas back to the canvas maps.
    OfferFor({hidden}, {});
    ASSERT_TRUE(ChooseEntry("Show"));
    EXPECT_TRUE(hidden->ShownInCanvasMaps);
}

TEST_F(CanvasTreeMenuTest, DeleteOfAFolderWithContentsAsksWhichDeleteIsMeant)
{
    ViewportActor* a = AddCanvas();
    VXObjectCollection* folder = Folder("F", {a});
    Controller().SelectCanvasCollection(folder, false);
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Delete | CanvasMenu_Everything);
    Mouse(200.0f, 100.0f);
    Frame();
    ASSERT_TRUE(PopupOpen("canvas_child_context_menu"));
    EXPECT_EQ(GetCanvasTreeMenu().offered, static_cast<uint32_t>(CanvasMenu_Delete | CanvasMenu_Everything));
    EXPECT_EQ(root->CanvasCollection.Size(), 1u) << "nothing is deleted before the choice";
    // "Delete" is a submenu: hovering it opens "Everything".
    ASSERT_GE(FindEntry("Delete"), 0.0f);
    Frame();
    ASSERT_TRUE(ChooseEntry("Everything"));
    EXPECT_EQ(root->CanvasCollection.Size(), 0u);
    EXPECT_TRUE(std::find(CanvasCollectionList().begin(), CanvasCollectionList().end(), folder) == CanvasCollectionList().end());
    // One step brings folder and canvas back.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(CanvasCollectionList().size(), 1u);
}

TEST_F(CanvasTreeMenuTest, CreateNewProposesTheNextNameAndMakesOneCanvasInOneStep)
{
    for (int i = 0; i < 3; ++i) AddCanvas();
    undo->ClearHistory();
    OfferFor({}, {});
    ASSERT_TRUE(ChooseEntry("Create new"));
    ASSERT_TRUE(PopupOpen("context_for_add_canvas_menu"));
    EXPECT_EQ(GetNewCanvasInputs().name, "Canvas 3");
    EXPECT_EQ(GetNewCanvasInputs().resolution[0], 1920);
    EXPECT_EQ(GetNewCanvasInputs().resolution[1], 1080);
    // The width field has the keyboard: the typed width, then Enter adds the canvas.
    TypeAndEnter("1280");
    EXPECT_FALSE(PopupOpen("context_for_add_canvas_menu"));
    ASSERT_EQ(root->CanvasCollection.Size(), 4u);
    ViewportActor* made = root->CanvasCollection.Items().back();
    EXPECT_STREQ(made->Name.Text(), "Canvas 3");
    EXPECT_EQ(made->GetResolution(), glm::ivec2(1280, 1080));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 3u);
}

TEST_F(CanvasTreeMenuTest, TheNewCanvasResolutionIsHeldToTheTextureLimit)
{
    const int kept = MaxTextureSize;
    MaxTextureSize = 4096;
    GetCanvasTreeMenu().RequestRun(CanvasMenu_CreateNew);
    Frame();
    GetNewCanvasInputs().resolution[0] = 0;
    GetNewCanvasInputs().resolution[1] = 1 << 30;
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    MaxTextureSize = kept;
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    const glm::ivec2 r = root->CanvasCollection.Items().back()->GetResolution();
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 4096);
}

TEST_F(CanvasTreeMenuTest, AddToCollectionPutsTheSelectedCanvasesIntoTheNewFolder)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    OfferFor({a, b}, {});
    ASSERT_TRUE(ChooseEntry("Add to collection"));
    ASSERT_TRUE(PopupOpen("context_for_add_library_menu"));
    EXPECT_EQ(GetCanvasTreeMenu().name, "Collection 0");
    TypeAndEnter("");
    ASSERT_EQ(CanvasCollectionList().size(), 1u);
    VXObjectCollection* made = CanvasCollectionList().front();
    EXPECT_STREQ(made->Name.Text(), "(empty)");
    EXPECT_EQ(a->Collection.current, made);
    EXPECT_EQ(b->Collection.current, made);
}

// The folder made by the popup and the moves into it are one step: undone, the folder is off the
// canvas maps' list (nothing there points at it any more) and the canvases are loose again; redone,
// it is listed once, holding both.
TEST_F(CanvasTreeMenuTest, UndoOfAddToCollectionTakesTheNewFolderOffTheListAndRedoBringsItBack)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    undo->ClearHistory();
    OfferFor({a, b}, {});
    ASSERT_TRUE(ChooseEntry("Add to collection"));
    TypeAndEnter("Pair");
    ASSERT_EQ(CanvasCollectionList().size(), 1u);
    const unsigned madeId = CanvasCollectionList().front()->VXId();
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(CanvasCollectionList().empty());
    EXPECT_EQ(FindObjectById(madeId), nullptr);
    EXPECT_EQ(a->Collection.current, nullptr);
    EXPECT_EQ(b->Collection.current, nullptr);
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    // The menu's next proposal counts the folders that are there.
    OfferFor({}, {});
    ASSERT_TRUE(ChooseEntry("New collection"));
    EXPECT_EQ(GetCanvasTreeMenu().name, "Collection 0");
    Escape();
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(CanvasCollectionList().size(), 1u);
    VXObjectCollection* back = CanvasCollectionList().front();
    EXPECT_EQ(back->VXId(), madeId);
    EXPECT_STREQ(back->Name.Text(), "Pair");
    EXPECT_EQ(a->Collection.current, back);
    EXPECT_EQ(b->Collection.current, back);
    EXPECT_EQ(back->Children.items.size(), 2u);
}

TEST_F(CanvasTreeMenuTest, UnlinkOfTwoCanvasesIsUndoneInOneStep)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    VXObjectCollection* folder = Folder("F", {a, b});
    undo->ClearHistory();
    Controller().SelectCanvas(a);
    Controller().SelectCanvas(b);
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Unlink);
    Frame();
    EXPECT_EQ(a->Collection.current, nullptr);
    EXPECT_EQ(b->Collection.current, nullptr);
    EXPECT_TRUE(folder->Children.items.empty());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Collection.current, folder);
    EXPECT_EQ(b->Collection.current, folder);
    EXPECT_EQ(folder->Children.items.size(), 2u);
}

TEST_F(CanvasTreeMenuTest, HideIsViewStateAndEnableDisableAreUndoable)
{
    ViewportActor* a = AddCanvas();
    VXObjectCollection* folder = Folder("F", {a});
    undo->ClearHistory();
    Controller().SelectCanvasCollection(folder, false);
    Controller().SelectCanvas(a);
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Hide);
    Frame();
    EXPECT_FALSE(folder->ShownInCanvasMaps);
    EXPECT_FALSE(a->ShownInCanvasMaps) << "selected canvases are hidden with the folders";
    EXPECT_FALSE(Undo()) << "the view flag leaves no undo step";
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Show);
    Frame();
    EXPECT_TRUE(folder->ShownInCanvasMaps);
    EXPECT_TRUE(a->ShownInCanvasMaps);
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Disable);
    Frame();
    EXPECT_TRUE(folder->Disabled.current);
    EXPECT_TRUE(a->Disabled.current);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(folder->Disabled.current);
    EXPECT_FALSE(a->Disabled.current);
}

TEST_F(CanvasTreeMenuTest, DuplicateGoesThroughTheCanvasClipboardOrLogsWithoutIt)
{
    ViewportActor* a = AddCanvas();
    Controller().SelectCanvas(a);
    // The canvas maps bind the real duplicate; without it the entry only logs.
    const auto bound = GetCanvasTreeMenuHooks().duplicateSelected;
    GetCanvasTreeMenuHooks().duplicateSelected = nullptr;
    {
        CapturedLog log;
        GetCanvasTreeMenu().RequestRun(CanvasMenu_Duplicate);
        Frame();
        EXPECT_TRUE(log.Has("Canvas maps", "not available"));
    }
    int calls = 0;
    bool inStep = false;
    GetCanvasTreeMenuHooks().duplicateSelected = [&] {
        ++calls;
        inStep = GetUndoController()->InTransaction();
    };
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Duplicate);
    Frame();
    GetCanvasTreeMenuHooks().duplicateSelected = bound;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(inStep);

    // The bound duplicate makes one copy of the selected canvas, as one undo step.
    if (!bound) return;
    SceneRoot* root = GetSceneRoot();
    ASSERT_NE(root, nullptr);
    const size_t canvases = root->CanvasCollection.Size();
    Controller().ClearSelection();
    Controller().SelectCanvas(a);
    GetCanvasTreeMenu().RequestRun(CanvasMenu_Duplicate);
    Frame();
    EXPECT_EQ(root->CanvasCollection.Size(), canvases + 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), canvases);
}
}  // namespace

namespace
{
TEST_F(CanvasTreeMenuTest, LongNamesAreCutToThirtyOneBytesOnACharacterBoundary)
{
    // 15 two-byte letters and one more: the cut falls inside the 16th letter.
    std::string name;
    for (int i = 0; i < 16; ++i) name += "\xC3\xA9";
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();
    menu.SetName(name);
    EXPECT_EQ(menu.name.size(), 30u);
    EXPECT_EQ(menu.name, name.substr(0, 30));
    GetNewCanvasInputs().name = "x" + name;
    GetCanvasTreeMenu().RequestRun(CanvasMenu_CreateNew);
    Frame();
    GetNewCanvasInputs().name = "x" + name;
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(std::string(root->CanvasCollection.Items().back()->Name.Text()), "x" + name.substr(0, 30));
}
}  // namespace

namespace
{
TEST_F(CanvasTreeMenuTest, AContentOverrideChosenForTwoCanvasesIsOneUndoStep)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    ASSERT_TRUE(a->HasCapability(CapabilityFlags_HasContentOverride));
    const int32_t before = a->Override.Value();
    undo->ClearHistory();
    OfferFor({a, b}, {});
    ASSERT_TRUE(PopupOpen("canvas_child_context_menu"));
    // Two canvases: the modes are a submenu of the menu.
    ASSERT_TRUE(ChooseEntry("Content override"));
    ASSERT_TRUE(ChooseEntry("White"));
    Frame();
    EXPECT_EQ(a->Override.Value(), 2);
    EXPECT_EQ(b->Override.Value(), 2);
    EXPECT_EQ(GetCanvasTreeMenu().chosenOverride, ComplexWindowContextMenu::kNoOverride);
    EXPECT_FALSE(PopupOpen("canvas_child_context_menu"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Override.Value(), before);
    EXPECT_EQ(b->Override.Value(), before);
    EXPECT_FALSE(Undo()) << "both canvases in one step";
}

TEST_F(CanvasTreeMenuTest, OneCanvasSetsItsOverrideInItsOwnSectionOfTheMenu)
{
    // One canvas: its own content-override section, where a choice is made at once (and the
    // section's settings of that mode follow), one undo step.
    ViewportActor* a = AddCanvas();
    const int32_t before = a->Override.Value();
    undo->ClearHistory();
    OfferFor({a}, {});
    ASSERT_TRUE(PopupOpen("canvas_child_context_menu"));
    ASSERT_TRUE(ChooseEntry("Content override"));
    ASSERT_TRUE(ChooseEntry("Black"));
    EXPECT_EQ(a->Override.Value(), 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Override.Value(), before);
}
}  // namespace

namespace
{
// "Select children" takes every folder below the chosen ones and every canvas they hold, at any
// depth; a selected canvas that also sits in a chosen folder is listed once.
TEST_F(CanvasTreeMenuTest, SelectChildrenTakesTheFoldersContentsAtEveryDepth)
{
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    ViewportActor* loose = AddCanvas();
    VXObjectCollection* top = Folder("Top", {a});
    VXObjectCollection* sub = Folder("Sub", {b}, top);
    EXPECT_TRUE(OfferFor({a, loose}, {top}) & CanvasMenu_SelectChildren);
    ASSERT_TRUE(ChooseEntry("Select children"));
    const auto& folders = Controller().selectedCanvasCollections;
    const auto& canvases = Controller().selectedCanvases;
    EXPECT_EQ(std::count(folders.begin(), folders.end(), top), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), sub), 1);
    for (ViewportActor* c : {a, b, loose})
    {
        EXPECT_EQ(std::count(canvases.begin(), canvases.end(), c), 1) << c->Name.Text();
        EXPECT_TRUE(c->Selected) << c->Name.Text();
    }
}

// "Duplicate with children" on a folder that holds canvases copies the folder with them, as one
// undo step.
TEST_F(CanvasTreeMenuTest, DuplicateWithChildrenCopiesTheFolderAndItsCanvases)
{
    if (!GetCanvasTreeMenuHooks().duplicateSelected) GTEST_SKIP() << "the canvas maps are not registered";
    ViewportActor* a = AddCanvas();
    ViewportActor* b = AddCanvas();
    VXObjectCollection* folder = Folder("Pair", {a, b});
    undo->ClearHistory();
    EXPECT_TRUE(OfferFor({}, {folder}) & CanvasMenu_DuplicateWithChildren);
    ASSERT_TRUE(ChooseEntry("Duplicate with children"));
    Frame();
    EXPECT_EQ(root->CanvasCollection.Size(), 4u);
    ASSERT_EQ(CanvasCollectionList().size(), 2u);
    VXObjectCollection* copy = CanvasCollectionList().back();
    EXPECT_NE(copy, folder);
    EXPECT_EQ(copy->Children.items.size(), 2u);
    EXPECT_EQ(folder->Children.items.size(), 2u) << "the original keeps its canvases";
    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 2u);
    EXPECT_EQ(CanvasCollectionList().size(), 1u);
}
}  // namespace

// A peer's record that would set a folder's parent to a folder below it is refused. Should two
// folders still name each other as parents (set directly below), moving a canvas of one of them
// into a new folder still ends, and the canvas is moved.
TEST_F(CanvasTreeMenuTest, AddToCollectionEndsWhenFoldersNameEachOtherAsParents)
{
    ViewportActor* a = AddCanvas();
    VXObjectCollection* outer = Folder("Outer", {a});
    VXObjectCollection* inner = Folder("Inner", {}, outer);
    constexpr uint32_t kParent = 60;  // a folder's Parent
    ApplyLiveEditsMessage(objectstest::LiveEditMessage(*outer, kParent, "0", std::to_string(inner->VXId())));
    EXPECT_EQ(outer->Parent.current, nullptr) << "the record would put the folder inside itself";
    outer->Parent.SetSilently(inner);
    ASSERT_EQ(inner->Parent.current, outer);

    OfferFor({a}, {});
    ASSERT_TRUE(ChooseEntry("Add to collection"));
    TypeAndEnter("Moved");
    ASSERT_EQ(CanvasCollectionList().size(), 3u);
    VXObjectCollection* made = CanvasCollectionList().back();
    EXPECT_STREQ(made->Name.Text(), "Moved");
    EXPECT_EQ(a->Collection.current, made);
    EXPECT_TRUE(outer->Children.items.empty());
    outer->Parent.SetSilently(nullptr);
}

// Ctrl+G on one folder chosen alone asks for a folder inside it: the new folder is listed with
// the others, its parent is the chosen one, which lists it, and one undo step takes it away.
TEST_F(CanvasTreeMenuTest, NestModePutsTheNewFolderInsideTheChosenOne)
{
    VXObjectCollection* outer = Folder("Outer");
    undo->ClearHistory();
    Controller().SelectCanvasCollection(outer, false);
    Controller().RequestFolderForSelection();
    ASSERT_TRUE(GetCanvasTreeMenu().nestMode);
    Frame();
    ASSERT_TRUE(PopupOpen("context_for_add_library_menu"));
    EXPECT_EQ(GetCanvasTreeMenu().name, "Collection 1");
    TypeAndEnter("Inner");
    ASSERT_EQ(CanvasCollectionList().size(), 2u);
    VXObjectCollection* inner = CanvasCollectionList().back();
    EXPECT_STREQ(inner->Name.Text(), "Inner");
    EXPECT_EQ(inner->Parent.current, outer);
    ASSERT_EQ(outer->Collections.items.size(), 1u);
    EXPECT_EQ(outer->Collections.items.front(), inner);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(CanvasCollectionList().size(), 1u);
    EXPECT_TRUE(outer->Collections.items.empty());
    EXPECT_FALSE(Undo()) << "the folder and its move are one step";
}
