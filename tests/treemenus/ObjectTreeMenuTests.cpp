// The object tree's menu in real frames: what a right click on a row offers for the selection,
// entries chosen and their effect on the stage (one undo step each), the new-collection popup,
// "Put to Null parent", the delete confirmation, the viewport's right click and the cases in
// which the menu stays shut or an entry cannot act.
#include "treemenus/TreeMenuTestKit.h"
#include "treemenus/TreeMenuCommon.h"
#include "treemenus/TreeMenusRegistration.h"

#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/StageHierarchy.h"
#include "stage/StageDragDrop.h"
#include "stage/StageViewport.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/VFixture.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "ui/ScopedFlags.h"
#include "ui/CapturedLog.h"

#include <algorithm>
#include <filesystem>

namespace
{
using treemenutest::TreeMenuTest;
using stagetest::TestObject;

class ObjectTreeMenuTest : public TreeMenuTest
{
protected:
    // Opens the menu for the current Objects window selection as the viewport does.
    uint32_t OfferFor(const std::vector<ViewportActor*>& objects, const std::vector<VXObjectCollection*>& collections)
    {
        ObjectsWindow& w = GetObjectsWindow();
        w.ClearSelection();
        for (ViewportActor* a : objects) w.SelectActor(a, false, false);
        for (VXObjectCollection* c : collections) w.SelectCollection(c, false, false);
        RequestObjectTreeMenuFor(ObjectMenuContext_ViewportClick);
        Frame();
        const uint32_t offered = GetObjectTreeMenu().offered;
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
        return offered;
    }
    VXObjectCollection* Folder(const char* name, std::vector<ViewportActor*> members = {})
    {
        VXObjectCollection* c = NewObjectCollection(name);
        for (ViewportActor* a : members)
        {
            c->Children.Items().push_back(a);
            a->Collection.SetSilently(c);
        }
        GetObjectsWindow().ApplySearchFilter(ObjectsView_Objects);
        return c;
    }
};

TEST_F(ObjectTreeMenuTest, RightClickOnAProjectorRowOffersItsEntriesAndHideIsOneUndoStep)
{
    TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Cube");
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    RightClickRow(rows[0]);
    ASSERT_TRUE(PopupOpen("objects_child_context_menu"));
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{projector});
    const uint32_t expected = ObjectMenu_Organize | ObjectMenu_PutToNullParent | ObjectMenu_Hide | ObjectMenu_Lock |
                              ObjectMenu_ShowLabel | ObjectMenu_Focus | ObjectMenu_Duplicate | ObjectMenu_Delete |
                              ObjectMenu_Setup | ObjectMenu_LookAtTarget | ObjectMenu_ContentOverride | ObjectMenu_Export;
    EXPECT_EQ(GetObjectTreeMenu().offered, expected);
    EXPECT_GE(FindEntry("Setup"), 0.0f);
    EXPECT_GE(FindEntry("Put to Null parent"), 0.0f);
    EXPECT_LT(FindEntry("Unlink"), 0.0f);

    ASSERT_TRUE(ChooseEntry("Hide"));
    EXPECT_TRUE(projector->Hidden.current);
    EXPECT_FALSE(PopupOpen("objects_child_context_menu"));
    EXPECT_TRUE(GetObjectTreeMenu().clickConsumed);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(projector->Hidden.current);
}

TEST_F(ObjectTreeMenuTest, OfferedEntriesFollowTheSelection)
{
    TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "P");
    TestObject* canvas = Add(ViewportActorType_Canvas, glm::vec3(0.0f), "C");
    TestObject* thrower = Add(ViewportActorType_Thrower, glm::vec3(0.0f), "T");
    TestObject* cube = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Cube");
    VXObjectCollection* folder = Folder("F", {cube});

    // A projector with a canvas: no set-up, no look-at, no content entries.
    const uint32_t mixed = OfferFor({projector, canvas}, {});
    EXPECT_FALSE(mixed & (ObjectMenu_Setup | ObjectMenu_LookAtTarget | ObjectMenu_ContentOverride | ObjectMenu_Export));
    EXPECT_TRUE(mixed & ObjectMenu_PutToNullParent);
    // An object and a collection together: nothing that needs objects only.
    const uint32_t withFolder = OfferFor({thrower}, {folder});
    EXPECT_FALSE(withFolder & ObjectMenu_PutToNullParent);
    EXPECT_FALSE(withFolder & ObjectMenu_ContentOverride);
    EXPECT_TRUE(withFolder & ObjectMenu_SelectChildren);
    // An object in a folder can be unlinked; a primitive gets the render modes.
    const uint32_t member = OfferFor({cube}, {});
    EXPECT_TRUE(member & ObjectMenu_Unlink);
    EXPECT_TRUE(member & ObjectMenu_RenderMode);
    // A hidden, locked, labelled object offers the opposite entries.
    thrower->Hidden.SetSilently(true);
    thrower->Locked.SetSilently(true);
    thrower->ShowLabel = true;
    const uint32_t flags = OfferFor({thrower}, {});
    EXPECT_EQ(flags & 0xFC, ObjectMenu_Show | ObjectMenu_Unlock | ObjectMenu_HideLabel);
    // A lone folder with members: delete asks about the contents.
    EXPECT_TRUE(OfferFor({}, {folder}) & ObjectMenu_DeleteContents);
    // Nothing selected: only a new collection.
    EXPECT_EQ(OfferFor({}, {}), static_cast<uint32_t>(ObjectMenu_Organize));
}

TEST_F(ObjectTreeMenuTest, PutToNullParentMakesTheNullAtTheMeanOnTheFloorAsOneUndoStep)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(2.0f, 5.0f, 0.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(4.0f, 1.0f, 6.0f), "B");
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    GetObjectsWindow().SelectActor(a, false, false);
    RightClickRow(rows[1]);
    ASSERT_EQ(GetObjectsWindow().SelectedObjects.size(), 2u);
    const size_t before = root->ActorCollection.Size();
    ASSERT_TRUE(ChooseEntry("Put to Null parent"));

    ASSERT_EQ(root->ActorCollection.Size(), before + 1);
    ViewportActor* null = a->Parent.current;
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->Type, ViewportActorType_NullObject);
    EXPECT_EQ(b->Parent.current, null);
    EXPECT_NEAR(null->Position.current.x, 3.0f, 1e-5f);
    EXPECT_NEAR(null->Position.current.y, 0.0f, 1e-5f);
    EXPECT_NEAR(null->Position.current.z, 3.0f, 1e-5f);
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{null});
    // The children keep their place in the world.
    EXPECT_NEAR(a->GetWorldPosition().y, 5.0f, 1e-4f);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->ActorCollection.Size(), before);
    EXPECT_EQ(a->Parent.current, nullptr);
    EXPECT_EQ(b->Parent.current, nullptr);
}

// The new null object stands on the floor below the middle of the objects where the world has
// them: an object inside a group counts at its place in the world, not at its place in its group.
TEST_F(ObjectTreeMenuTest, PutToNullParentTakesTheMeanOfWherePartsOfGroupsStand)
{
    TestObject* group = Add(ViewportActorType_NullObject, glm::vec3(10.0f, 0.0f, 10.0f), "Group");
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(12.0f, 5.0f, 10.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(4.0f, 1.0f, 6.0f), "B");
    std::vector<VDragDropItem*> items{a};
    VDragDropItemCollection payload(items);
    DropItemsOnGroupActor(&payload, group);
    ASSERT_EQ(a->Parent.current, group);
    ASSERT_NEAR(a->GetWorldPosition().x, 12.0f, 1e-4f);
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectsWindow().SelectActor(b, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_PutToNullParent);
    Frame();
    ViewportActor* null = b->Parent.current;
    ASSERT_NE(null, nullptr);
    ASSERT_NE(null, group);
    EXPECT_NEAR(null->GetWorldPosition().x, 8.0f, 1e-4f);
    EXPECT_NEAR(null->GetWorldPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(null->GetWorldPosition().z, 8.0f, 1e-4f);
    EXPECT_NEAR(a->GetWorldPosition().x, 12.0f, 1e-4f) << "the objects keep their place in the world";
}

TEST_F(ObjectTreeMenuTest, PutToNullParentWithTheRealNullObjectIsOneStepThatRedoMakesAgain)
{
    RegisterMarkerAndNullKinds();
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(1.0f, 2.0f, 0.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(3.0f, 0.0f, 2.0f), "B");
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectsWindow().SelectActor(b, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_PutToNullParent);
    Frame();
    auto* null = dynamic_cast<VNullObject*>(a->Parent.current);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(b->Parent.current, null);
    EXPECT_STREQ(null->Name.Text(), "Null object 0");
    EXPECT_EQ(null->Children.items.size(), 2u);
    const uint32_t id = null->VXId();

    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(a->Parent.current, nullptr);
    EXPECT_FALSE(Undo()) << "one step";
    ASSERT_TRUE(Redo());
    auto* again = dynamic_cast<VNullObject*>(a->Parent.current);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), id);
    EXPECT_EQ(b->Parent.current, again);
    EXPECT_NEAR(a->GetWorldPosition().y, 2.0f, 1e-4f);
}

TEST_F(ObjectTreeMenuTest, PutToNullParentWithoutNullObjectsLogsAndChangesNothing)
{
    UnregisterStageObjectMaker(ViewportActorType_NullObject);
    CapturedLog log;
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(1.0f), "A");
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_PutToNullParent);
    const size_t before = root->ActorCollection.Size();
    Frame();
    EXPECT_EQ(root->ActorCollection.Size(), before);
    EXPECT_EQ(a->Parent.current, nullptr);
    EXPECT_TRUE(log.Has("Viewport", "not available"));
}

TEST_F(ObjectTreeMenuTest, AddToCollectionMovesTheSelectionIntoTheNamedCollection)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    Add(ViewportActorType_Primitive, glm::vec3(0.0f), "B");
    const std::vector<float> rows = RowsY();
    RightClickRow(rows[0]);
    ASSERT_TRUE(ChooseEntry("Add to collection"));
    ASSERT_TRUE(PopupOpen("context_for_add_library_vpmenu"));
    EXPECT_EQ(GetObjectTreeMenu().name, "Collection 0");
    TypeAndEnter("Stage left");

    EXPECT_FALSE(PopupOpen("context_for_add_library_vpmenu"));
    ASSERT_EQ(ObjectCollectionList().size(), 1u);
    VXObjectCollection* made = ObjectCollectionList().front();
    EXPECT_STREQ(made->Name.Text(), "Stage left");
    EXPECT_EQ(a->Collection.current, made);
    EXPECT_EQ(made->Children.items, std::vector<ViewportActor*>{a});
}

// "Add to collection" is one undo step: undo takes the new collection away and gives the
// object back to the top level, redo makes both again.
TEST_F(ObjectTreeMenuTest, AddToCollectionIsOneUndoStepThatRedoMakesAgain)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    undo->ClearHistory();
    RightClickRow(RowsY()[0]);
    ASSERT_TRUE(ChooseEntry("Add to collection"));
    TypeAndEnter("Stage left");
    ASSERT_EQ(ObjectCollectionList().size(), 1u);
    ASSERT_EQ(a->Collection.current, ObjectCollectionList().front());

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(ObjectCollectionList().empty());
    EXPECT_EQ(a->Collection.current, nullptr);
    EXPECT_FALSE(Undo()) << "one step";
    Frame();  // the tree drawn without the collection

    ASSERT_TRUE(Redo());
    ASSERT_EQ(ObjectCollectionList().size(), 1u);
    VXObjectCollection* again = ObjectCollectionList().front();
    EXPECT_STREQ(again->Name.Text(), "Stage left");
    EXPECT_EQ(a->Collection.current, again);
    EXPECT_EQ(again->Children.items, std::vector<ViewportActor*>{a});
    Frame();
}

// Ctrl+G with one collection and no object selected nests the new collection in it, as one
// undo step.
TEST_F(ObjectTreeMenuTest, CtrlGOnALoneCollectionNestsTheNewOneInItAsOneUndoStep)
{
    VXObjectCollection* outer = Folder("Outer");
    GetObjectsWindow().SelectCollection(outer, false, false);
    undo->ClearHistory();
    GetObjectsWindow().RequestCollectionShortcut(false, ObjectMenuContext_ViewportClick);
    Frame();
    ASSERT_TRUE(PopupOpen("context_for_add_library_vpmenu"));
    TypeAndEnter("Inner");
    ASSERT_EQ(ObjectCollectionList().size(), 2u);
    VXObjectCollection* inner = ObjectCollectionList().back();
    EXPECT_STREQ(inner->Name.Text(), "Inner");
    EXPECT_EQ(inner->Parent.current, outer);
    EXPECT_EQ(outer->Collections.items, std::vector<VXObjectCollection*>{inner});

    ASSERT_TRUE(Undo());
    EXPECT_EQ(ObjectCollectionList(), std::vector<VXObjectCollection*>{outer});
    EXPECT_TRUE(outer->Collections.items.empty());
    Frame();
}

TEST_F(ObjectTreeMenuTest, AnEmptyCollectionNameBecomesEmptyInBrackets)
{
    GetObjectTreeMenu().RequestRun(ObjectMenu_Organize);
    Frame();
    ASSERT_TRUE(PopupOpen("context_for_add_library_vpmenu"));
    TypeAndEnter("");
    ASSERT_EQ(ObjectCollectionList().size(), 1u);
    EXPECT_STREQ(ObjectCollectionList().front()->Name.Text(), "(empty)");
}

TEST_F(ObjectTreeMenuTest, DeleteOfACollectionWithContentsAsksFirstAndThenTakesTheMembers)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    VXObjectCollection* folder = Folder("F", {a});
    std::vector<ViewportActor*> deletedObjects;
    std::vector<VXObjectCollection*> deletedFolders;
    bool inStep = false;
    GetObjectTreeMenuHooks().deleteSelected = [&] {
        deletedObjects = GetObjectsWindow().SelectedObjects;
        deletedFolders = GetObjectsWindow().SelectedCollections;
        inStep = GetUndoController()->InTransaction();
    };
    GetObjectsWindow().SelectCollection(folder, false, false);
    // The Delete key's request: the menu opens with the two delete entries only.
    GetObjectTreeMenu().RequestRun(ObjectMenu_Delete | ObjectMenu_DeleteContents);
    Mouse(200.0f, 100.0f);
    Frame();
    ASSERT_TRUE(PopupOpen("objects_child_context_menu"));
    EXPECT_EQ(GetObjectTreeMenu().offered, static_cast<uint32_t>(ObjectMenu_Delete | ObjectMenu_DeleteContents));
    EXPECT_TRUE(deletedFolders.empty());
    ASSERT_TRUE(ChooseEntry("Delete entire collection"));
    EXPECT_EQ(deletedFolders, std::vector<VXObjectCollection*>{folder});
    EXPECT_EQ(deletedObjects, std::vector<ViewportActor*>{a});
    EXPECT_TRUE(inStep);
}

TEST_F(ObjectTreeMenuTest, DeleteWithoutTheDeletionPartLogsAndKeepsTheObjects)
{
    CapturedLog log;
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_Delete);
    Frame();
    EXPECT_TRUE(log.Has("Viewport", "not available"));
    EXPECT_EQ(root->ActorCollection.Size(), 1u);
}

TEST_F(ObjectTreeMenuTest, NoMenuOpensWhileASurfacePickRuns)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    GetObjectTreeMenuHooks().surfacePickActive = [] { return true; };
    const std::vector<float> rows = RowsY();
    RightClickRow(rows[0]);
    EXPECT_FALSE(PopupOpen("objects_child_context_menu"));
    EXPECT_EQ(GetObjectTreeMenu().offered, 0u);
    EXPECT_TRUE(GetObjectsWindow().IsSelected(a));
}

TEST_F(ObjectTreeMenuTest, ARenderModeWithNothingThatTakesOneChangesNothingButEndsTheMenu)
{
    TestObject* p = Add(ViewportActorType_Projector, glm::vec3(0.0f), "P");
    p->AllowedRenderModes = {0, 1, 2};
    GetObjectsWindow().SelectActor(p, false, false);
    const int32_t before = p->RenderMode.current;
    GetObjectTreeMenu().chosenRenderMode = (before + 1) % 3;
    Frame();
    EXPECT_EQ(p->RenderMode.current, before);
    EXPECT_EQ(GetObjectTreeMenu().chosenRenderMode, ComplexObjectWindowContextMenu::kNoRenderMode);
    EXPECT_TRUE(GetObjectTreeMenu().clickConsumed);
}

// One primitive selected: the "Render mode" submenu lists its modes, and the one chosen is set
// as one undo step. With two selected the modes are entries of the menu itself.
TEST_F(ObjectTreeMenuTest, ARenderModeChosenInTheMenuIsSetAsOneUndoStep)
{
    BuildObjectRenderModeList();
    TestObject* cube = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Cube");
    TestObject* ball = Add(ViewportActorType_Primitive, glm::vec3(1.0f), "Ball");
    for (TestObject* p : {cube, ball})
    {
        p->AllowedRenderModes = {0, 1, 2};
        p->RenderMode.SetSilently(0);
    }
    undo->ClearHistory();
    struct Case
    {
        std::vector<ViewportActor*> selected;
        const char* submenu;  // null: the modes are entries of the menu
        const char* mode;
        int32_t value;
    } cases[] = {{{cube}, "Render mode", "Wireframe", 2}, {{cube, ball}, nullptr, "Unshaded", 1}};
    for (const Case& c : cases)
    {
        ObjectsWindow& w = GetObjectsWindow();
        w.ClearSelection();
        for (ViewportActor* a : c.selected) w.SelectActor(a, false, false);
        RequestObjectTreeMenuFor(ObjectMenuContext_ViewportClick);
        Mouse(200.0f, 60.0f);
        Frame();
        ASSERT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_RenderMode) << c.mode;
        if (c.submenu)
        {
            ASSERT_TRUE(ChooseEntry(c.submenu)) << c.mode;
        }
        ASSERT_TRUE(ChooseEntry(c.mode)) << c.mode;
        for (ViewportActor* a : c.selected) EXPECT_EQ(a->RenderMode.current, c.value) << c.mode;
        EXPECT_EQ(GetObjectTreeMenu().chosenRenderMode, ComplexObjectWindowContextMenu::kNoRenderMode);
        ASSERT_TRUE(Undo()) << c.mode;
        for (ViewportActor* a : c.selected) EXPECT_EQ(a->RenderMode.current, 0) << c.mode;
        EXPECT_FALSE(Undo()) << "one step: " << c.mode;
    }
}

TEST_F(ObjectTreeMenuTest, LockAndLabelEntriesActOnTheWholeSelection)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "B");
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectsWindow().SelectActor(b, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_Lock);
    Frame();
    EXPECT_TRUE(a->Locked.current && b->Locked.current);
    GetObjectTreeMenu().RequestRun(ObjectMenu_ShowLabel);
    Frame();
    EXPECT_TRUE(a->ShowLabel && b->ShowLabel);
    // One step for the lock, none for the labels.
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(a->Locked.current || b->Locked.current);
    EXPECT_TRUE(a->ShowLabel);
}

TEST_F(ObjectTreeMenuTest, UnlinkTakesAnObjectOutOfItsCollectionAndUndoPutsItBack)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    VXObjectCollection* folder = Folder("F", {a});
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectTreeMenu().context = ObjectMenuContext_ViewportClick;
    GetObjectTreeMenu().RequestRun(ObjectMenu_Unlink);
    Frame();
    EXPECT_EQ(a->Collection.current, nullptr);
    EXPECT_TRUE(folder->Children.items.empty());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Collection.current, folder);
    EXPECT_EQ(folder->Children.items, std::vector<ViewportActor*>{a});
}

// An object unlinked from its group keeps its place in the world, and one undo puts it back
// under the group where it stood: its place within the group comes back with the link.
TEST_F(ObjectTreeMenuTest, UnlinkFromAGroupKeepsTheWorldPlaceAndUndoPutsTheObjectBackWhereItStood)
{
    TestObject* group = Add(ViewportActorType_NullObject, glm::vec3(10.0f, 0.0f, 10.0f), "Group");
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(12.0f, 5.0f, 10.0f), "A");
    std::vector<VDragDropItem*> items{a};
    VDragDropItemCollection payload(items);
    DropItemsOnGroupActor(&payload, group);
    ASSERT_EQ(a->Parent.current, group);
    a->UpdateWorldMatrix();
    const glm::vec3 world = a->GetWorldPosition();
    const glm::vec3 local = a->Position.current;
    ASSERT_NEAR(world.x, 12.0f, 1e-4f);
    undo->ClearHistory();
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectTreeMenu().context = ObjectMenuContext_ViewportClick;
    GetObjectTreeMenu().RequestRun(ObjectMenu_Unlink);
    Frame();
    EXPECT_EQ(a->Parent.current, nullptr);
    a->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(a->GetWorldPosition(), world), 0.0f, 1e-4f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Parent.current, group);
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{a});
    a->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(a->Position.current, local), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(a->GetWorldPosition(), world), 0.0f, 1e-4f) << "where it stood";
    EXPECT_FALSE(Undo()) << "one step";
}

TEST_F(ObjectTreeMenuTest, ViewportRightClickOnAnUnselectedObjectSelectsItAloneAndOpensTheMenu)
{
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "B");
    GetObjectsWindow().SelectActor(b, false, false);
    StageViewport viewport;
    glm::vec2 asked{-1.0f};
    GetObjectTreeMenuHooks().objectAtViewportPixel = [&](StageViewport&, glm::vec2 pixel) -> ViewportActor* {
        asked = pixel;
        return pixel.x < 100.0f ? a : nullptr;
    };
    EXPECT_FALSE(OpenObjectMenuAtViewportClick(viewport, glm::vec2(300.0f, 40.0f)));
    EXPECT_FALSE(GetObjectTreeMenu().openRequest);
    ASSERT_TRUE(OpenObjectMenuAtViewportClick(viewport, glm::vec2(50.0f, 40.0f)));
    EXPECT_EQ(asked, glm::vec2(50.0f, 40.0f));
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{a});
    EXPECT_EQ(GetObjectTreeMenu().context, static_cast<uint32_t>(ObjectMenuContext_ViewportClick));
    Frame();
    EXPECT_TRUE(PopupOpen("objects_child_context_menu"));
    EXPECT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_Setup);
}

TEST_F(ObjectTreeMenuTest, AMenuThatActedCannotOpenAgainInTheSameFrame)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    GetObjectsWindow().SelectActor(a, false, false);
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    menu.RequestRun(ObjectMenu_Hide);
    ImGui::NewFrame();
    DrawObjectsTreeContextMenu();
    EXPECT_TRUE(menu.acted);
    // A second request within the frame opens nothing.
    menu.RequestOpen();
    DrawObjectsTreeContextMenu();
    EXPECT_EQ(menu.offered, 0u);
    EXPECT_FALSE(PopupOpen("objects_child_context_menu"));
    ImGui::Render();
    ClearTreeMenuActedFlags();
    EXPECT_FALSE(menu.acted);
}
}  // namespace

namespace
{
TEST_F(ObjectTreeMenuTest, DuplicateCopiesWithFreshIdsAndPastesInOneStep)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    GetObjectsWindow().SelectActor(a, false, false);
    std::vector<std::string> calls;
    SetClipboardText("");
    ImGui::SetClipboardText("kept");
    GetObjectTreeMenuHooks().copySelectionToClipboard = [&] {
        calls.push_back(FreshPinIdFlag ? "copy with fresh ids" : "copy");
        SetClipboardText("{\"Objects\":[]}");
    };
    GetObjectTreeMenuHooks().pasteFromClipboard = [&] {
        calls.push_back(GetUndoController()->InTransaction() ? "paste in step" : "paste");
    };
    GetObjectTreeMenu().RequestRun(ObjectMenu_Duplicate);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"copy with fresh ids", "paste in step"}));
    EXPECT_EQ(GetClipboardText(), "") << "the copy does not stay on the stage's clipboard: it was empty before";
    EXPECT_STREQ(ImGui::GetClipboardText(), "kept") << "the text fields' clipboard is not the stage's";
    EXPECT_FALSE(FreshPinIdFlag);
}

// "Duplicate" goes through the stage's clipboard as the program binds it, but what the operator
// had copied stays: the stage's clipboard holds the earlier copy afterwards, and in
// remote-support mode (where the stage's clipboard also fills the system one) the system
// clipboard keeps the operator's own text.
TEST_F(ObjectTreeMenuTest, DuplicateKeepsWhatTheOperatorHadCopied)
{
    GetObjectTreeMenuHooks().copySelectionToClipboard = [] { GetObjectsWindow().CopySelectionToClipboard(false); };
    GetObjectTreeMenuHooks().pasteFromClipboard = [] { GetObjectsWindow().PasteFromClipboard(); };
    SetSystemClipboardHook([](const std::string& text) {
        if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(text.c_str());
    });
    struct Unhook
    {
        ~Unhook()
        {
            SetSystemClipboardHook(nullptr);
            SetRemoteSupportMode(false);
        }
    } unhook;
    for (const bool support : {false, true})
    {
        SCOPED_TRACE(support ? "remote support" : "plain");
        SetRemoteSupportMode(false);
        TestObject* earlier = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Earlier");
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(earlier, false, false);
        GetObjectsWindow().CopySelectionToClipboard(false);
        const std::string copied = GetClipboardText();
        ASSERT_FALSE(copied.empty());
        ImGui::SetClipboardText("the operator's own text");
        SetRemoteSupportMode(support);
        TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(2.0f), "A");
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(a, false, false);
        const size_t before = root->ActorCollection.Size();
        GetObjectTreeMenu().RequestRun(ObjectMenu_Duplicate);
        Frame();
        EXPECT_EQ(root->ActorCollection.Size(), before + 1) << "the duplicate is made";
        EXPECT_EQ(GetClipboardText(), copied) << "the stage's clipboard holds the earlier copy";
        EXPECT_STREQ(ImGui::GetClipboardText(), "the operator's own text");
    }
}

// A "Duplicate" that finds the selection empty when it runs (the object it was opened for was
// deleted meanwhile, by a peer or an undo) copies nothing, so it pastes nothing either: what the
// operator had copied earlier is not brought onto the stage in its place.
TEST_F(ObjectTreeMenuTest, DuplicateWithNothingSelectedPastesNothing)
{
    RegisterTreeMenus(*registrar);
    struct Unbind
    {
        ~Unbind() { UnregisterTreeMenus(); }
    } unbind;
    TestObject* earlier = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Earlier");
    ObjectsWindow& w = GetObjectsWindow();
    w.ClearSelection();
    w.SelectActor(earlier, false, false);
    w.CopySelectionToClipboard(false);
    const std::string copied = GetClipboardText();
    ASSERT_FALSE(copied.empty());
    w.ClearSelection();
    undo->ClearHistory();
    const size_t before = root->ActorCollection.Size();
    for (const uint32_t entry : {ObjectMenu_Duplicate, ObjectMenu_DuplicateWithChildren})
    {
        SCOPED_TRACE(entry == ObjectMenu_Duplicate ? "Duplicate" : "Duplicate with children");
        GetObjectTreeMenu().RequestRun(entry);
        Frame();
        EXPECT_EQ(root->ActorCollection.Size(), before) << "nothing is pasted";
        EXPECT_FALSE(Undo()) << "nothing is recorded";
        EXPECT_EQ(GetClipboardText(), copied);
    }
}

// "Duplicate with children" on a group copies the group with what it holds, through the stage's
// own clipboard as the program binds it, and one undo takes every copy away again.
TEST_F(ObjectTreeMenuTest, DuplicateWithChildrenCopiesTheGroupAndWhatItHoldsAsOneStep)
{
    RegisterMarkerAndNullKinds();
    GetObjectTreeMenuHooks().copySelectionToClipboard = [] { GetObjectsWindow().CopySelectionToClipboard(false); };
    GetObjectTreeMenuHooks().pasteFromClipboard = [] { GetObjectsWindow().PasteFromClipboard(); };
    ViewportActor* group = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f));
    ASSERT_NE(group, nullptr);
    group->Name.SetText("Group");
    root->AddActor(group);
    TestObject* child = Add(ViewportActorType_Primitive, glm::vec3(1.0f), "Child");
    std::vector<VDragDropItem*> items{child};
    VDragDropItemCollection payload(items);
    DropItemsOnGroupActor(&payload, group);
    ASSERT_EQ(child->Parent.current, group);
    undo->ClearHistory();
    const size_t before = root->ActorCollection.Size();
    ASSERT_TRUE(OfferFor({group}, {}) & ObjectMenu_DuplicateWithChildren);
    GetObjectsWindow().SelectActor(group, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_DuplicateWithChildren);
    Frame();
    ASSERT_EQ(root->ActorCollection.Size(), before + 2);
    ViewportActor* copy = nullptr;
    for (ViewportActor* a : root->ActorCollection.Items())
        if (a != group && a->Type == ViewportActorType_NullObject) copy = a;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Children.items.size(), 1u) << "the copy holds the copy of the child";
    if (!copy->Children.items.empty())
    {
        EXPECT_NE(copy->Children.items.front(), child);
    }
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{child}) << "the original keeps its own";
    ASSERT_TRUE(Undo());
    EXPECT_EQ(root->ActorCollection.Size(), before);
    EXPECT_FALSE(Undo()) << "one step";
}

TEST_F(ObjectTreeMenuTest, FocusLeavesTheLastSelectedObjectAloneAndFramesIt)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "B");
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectsWindow().SelectActor(b, false, false);
    std::vector<ViewportActor*> framed;
    GetObjectTreeMenuHooks().frameSelection = [&] { framed = GetObjectsWindow().SelectedObjects; };
    GetObjectTreeMenu().RequestRun(ObjectMenu_Focus);
    Frame();
    EXPECT_EQ(framed, std::vector<ViewportActor*>{b});
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);
}

TEST_F(ObjectTreeMenuTest, SelectChildrenOfANullObjectSelectsTheWholeGroup)
{
    TestObject* group = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Group");
    TestObject* child = Add(ViewportActorType_Primitive, glm::vec3(1.0f), "Child");
    std::vector<VDragDropItem*> items{child};
    VDragDropItemCollection payload(items);
    DropItemsOnGroupActor(&payload, group);
    ASSERT_EQ(child->Parent.current, group);
    EXPECT_TRUE(OfferFor({group}, {}) & (ObjectMenu_SelectChildren | ObjectMenu_DuplicateWithChildren));
    GetObjectsWindow().SelectActor(group, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_SelectChildren);
    Frame();
    EXPECT_TRUE(GetObjectsWindow().IsSelected(group));
    EXPECT_TRUE(GetObjectsWindow().IsSelected(child));
}
}  // namespace

namespace
{
TEST_F(ObjectTreeMenuTest, InTheCanvasContextHideChangesOnlyTheViewFlag)
{
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "P");
    VXObjectCollection* folder = Folder("F", {a});
    undo->ClearHistory();
    GetCanvasController()->SelectObjectCollection(folder, false);
    GetObjectTreeMenu().context = ObjectMenuContext_Canvas | ObjectMenuContext_ObjectList;
    GetObjectTreeMenu().RequestOpen();
    Mouse(200.0f, 100.0f);
    Frame();
    EXPECT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_Hide);
    EXPECT_FALSE(GetObjectTreeMenu().offered & (ObjectMenu_Lock | ObjectMenu_Delete));
    ASSERT_TRUE(ChooseEntry("Hide"));
    EXPECT_FALSE(folder->ShownInCanvasMaps);
    EXPECT_FALSE(folder->Hidden.current) << "the stage's own flag stays";
    EXPECT_FALSE(Undo()) << "the view flag leaves no undo step";
    EXPECT_FALSE(folder->ShownInCanvasMaps);
}

// A single receiving object of the canvas maps, or a single object of the output maps' list,
// offers Show or Hide by that window's own view flag, and the entry changes only that flag: the
// output maps' list carries the choice out at its next draw. Neither leaves an undo step.
TEST_F(ObjectTreeMenuTest, InTheCanvasAndOutputContextsOneObjectOffersShowOrHideByItsViewFlag)
{
    RegisterOutputClasses();
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    extraWindow = [outputs] {
        ImGui::SetNextWindowPos(ImVec2(520, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 300));
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        outputs->DrawObjectsList();
        ImGui::End();
    };
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "P");
    undo->ClearHistory();
    struct Context
    {
        uint32_t bits;
        bool ViewportActor::*flag;
    } contexts[] = {
        {ObjectMenuContext_Canvas, &ViewportActor::ShownInCanvasMaps},
        {ObjectMenuContext_Output, &ViewportActor::ShownInOutputMaps},
    };
    struct Case
    {
        bool shown;
        uint32_t has, hasNot;
        const char* choose;
        bool after;
    } cases[] = {
        {true, ObjectMenu_Hide, ObjectMenu_Show, "Hide", false},
        {false, ObjectMenu_Show, ObjectMenu_Hide, "Show", true},
    };
    for (const Context& context : contexts)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(context.bits);
            a->*context.flag = c.shown;
            GetCanvasController()->selectedObjects.clear();
            outputs->SelectedObjects.clear();
            if (context.bits == ObjectMenuContext_Canvas)
                GetCanvasController()->selectedObjects = {a};
            else
                outputs->SelectedObjects = {a};
            GetObjectTreeMenu().context = context.bits | ObjectMenuContext_ObjectList;
            GetObjectTreeMenu().RequestOpen();
            Mouse(200.0f, 100.0f);
            Frame();
            const uint32_t offered = GetObjectTreeMenu().offered;
            EXPECT_EQ(offered & c.has, c.has) << c.choose;
            EXPECT_EQ(offered & c.hasNot, 0u) << c.choose;
            EXPECT_FALSE(offered & (ObjectMenu_Lock | ObjectMenu_Unlock)) << "the stage's lock is the viewport's";
            ASSERT_TRUE(ChooseEntry(c.choose));
            EXPECT_EQ(a->*context.flag, c.after) << c.choose;
            EXPECT_FALSE(a->Hidden.current) << "the stage's own flag stays";
            Frame();
        }
    EXPECT_FALSE(Undo()) << "the view flags leave no undo step";
    EXPECT_TRUE(a->ShownInCanvasMaps);
    EXPECT_TRUE(a->ShownInOutputMaps);
    extraWindow = nullptr;
    outputs->SelectedObjects.clear();
    DestroyVideoOutputController();
    UnregisterOutputClasses();
}

// Two screens selected: the "Content override" submenu lists the modes, and the one chosen is
// set on both as one undo step; the menu then holds no chosen mode any more.
TEST_F(ObjectTreeMenuTest, AContentOverrideChosenFromTheSubmenuSetsEverySelectedScreenAsOneStep)
{
    std::vector<ViewportActor*> screens;
    for (const char* name : {"Left", "Right"})
    {
        ViewportActor* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 32));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->HasCapability(CapabilityFlags_HasContentOverride));
        screen->Name.SetText(name);
        root->AddActor(screen);
        screens.push_back(screen);
    }
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    for (ViewportActor* a : screens) w.SelectActor(a, false, false);
    RequestObjectTreeMenuFor(ObjectMenuContext_ViewportClick);
    Mouse(200.0f, 60.0f);
    Frame();
    ASSERT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_ContentOverride);
    ASSERT_TRUE(ChooseEntry("Content override"));
    ASSERT_TRUE(ChooseEntry("Black"));
    for (ViewportActor* a : screens) EXPECT_EQ(a->Override.current, 1) << a->Name.Text();
    EXPECT_EQ(GetObjectTreeMenu().chosenOverride, ComplexWindowContextMenu::kNoOverride);
    EXPECT_FALSE(PopupOpen("objects_child_context_menu"));
    ASSERT_TRUE(Undo());
    for (ViewportActor* a : screens) EXPECT_EQ(a->Override.current, 0) << a->Name.Text();
    EXPECT_FALSE(Undo()) << "one step";
    RemoveAllStageObjects();
    Frame();
}

// "Look at target" turns every selected thrower towards what it observes, and one undo turns
// them all back: the menu's action is one step however many devices it turns.
TEST_F(ObjectTreeMenuTest, LookAtTargetTurnsEverySelectedDeviceAsOneUndoStep)
{
    TestObject* target = Add(ViewportActorType_Primitive, glm::vec3(0.0f, 0.0f, -10.0f), "Target");
    target->UpdateWorldMatrix();
    std::vector<VThrower*> throwers;
    for (float x : {-4.0f, 4.0f})
    {
        VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(x, 0.0f, 0.0f), ThrowerShape_Perspective, 2);
        root->AddActor(t);
        t->Rotation.SetSilently(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        t->AddObservedObjects({target});
        throwers.push_back(t);
    }
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    for (VThrower* t : throwers) w.SelectActor(t, false, false);
    ASSERT_TRUE(OfferFor({throwers[0], throwers[1]}, {}) & ObjectMenu_LookAtTarget);
    GetObjectTreeMenu().RequestRun(ObjectMenu_LookAtTarget);
    Frame();
    for (VThrower* t : throwers)
    {
        EXPECT_TRUE(t->LookAtMode);
        const glm::vec3 forward = t->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_NEAR(glm::dot(forward, glm::normalize(target->GetWorldPosition() - t->Position.current)), 1.0f, 1e-4f);
    }
    ASSERT_TRUE(Undo());
    for (VThrower* t : throwers)
        EXPECT_NEAR(std::abs(glm::dot(t->Rotation.current, glm::quat(1.0f, 0.0f, 0.0f, 0.0f))), 1.0f, 1e-5f);
    EXPECT_FALSE(Undo()) << "one step";
    ASSERT_TRUE(Redo());
    for (VThrower* t : throwers)
    {
        const glm::vec3 forward = t->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_NEAR(glm::dot(forward, glm::normalize(target->GetWorldPosition() - t->Position.current)), 1.0f, 1e-4f);
    }
}

// Undoing "Look at target" ends the look-at mode with the turn: the follow step the device runs
// each frame leaves the rotation the undo gave back, where it turned the device again.
TEST_F(ObjectTreeMenuTest, UndoingLookAtTargetEndsTheFollowingWithTheTurn)
{
    TestObject* target = Add(ViewportActorType_Primitive, glm::vec3(0.0f, 0.0f, -10.0f), "Target");
    target->UpdateWorldMatrix();
    VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(-2.0f, 0.0f, 0.0f), ThrowerShape_Perspective, 2);
    root->AddActor(t);
    t->Rotation.SetSilently(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->AddObservedObjects({target});
    t->UpdateWorldMatrix();
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(t, false, false);
    GetObjectTreeMenu().RequestRun(ObjectMenu_LookAtTarget);
    Frame();
    ASSERT_TRUE(t->LookAtMode);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(t->LookAtMode);
    t->UpdateLookAt();
    EXPECT_NEAR(std::abs(glm::dot(t->Rotation.current, glm::quat(1.0f, 0.0f, 0.0f, 0.0f))), 1.0f, 1e-5f)
        << "the follow step turned the device back to the target";
    // Redone, the device aims again; the menu's next use turns the following on again.
    ASSERT_TRUE(Redo());
    const glm::vec3 forward = t->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(glm::dot(forward, glm::normalize(target->GetWorldPosition() - t->Position.current)), 1.0f, 1e-4f);
    GetObjectTreeMenu().RequestRun(ObjectMenu_LookAtTarget);
    Frame();
    EXPECT_TRUE(t->LookAtMode);
}

// "Export" on a row writes the object's content as a PNG named after it into the project's
// Exports folder, for each kind the menu offers it for.
TEST_F(ObjectTreeMenuTest, ExportWritesTheContentOfTheChosenObjectIntoTheExportsFolder)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vxp");
    RegisterFixtureKind();
    struct Case
    {
        const char* name;
        std::function<ViewportActor*()> make;
    };
    const Case cases[] = {
        {"Wash", [] { return CreateObjectWithNewId<VFixture>(glm::vec3(0.0f), nullptr, glm::vec3(0.0f)); }},
        {"Wall", [] { return CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 32)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ViewportActor* object = c.make();
        ASSERT_NE(object, nullptr);
        object->Name.SetText(c.name);
        root->AddActor(object);
        ASSERT_NE(object->GetContentTexture(), nullptr);
        const std::vector<float> rows = RowsY();
        ASSERT_EQ(rows.size(), 1u);
        RightClickRow(rows[0]);
        ASSERT_TRUE(GetObjectTreeMenu().offered & ObjectMenu_Export);
        ASSERT_TRUE(ChooseEntry("Export"));
        std::vector<std::filesystem::path> written;
        if (std::filesystem::is_directory(folder / "Exports"))
            for (const auto& entry : std::filesystem::directory_iterator(folder / "Exports"))
                if (entry.path().filename().string().rfind(c.name, 0) == 0 && entry.path().extension() == ".png")
                    written.push_back(entry.path());
        EXPECT_EQ(written.size(), 1u) << "one picture named after the object";
        RemoveAllStageObjects();
        Frame();
    }
    UnregisterFixtureKind();
    SetCurrentProjectPath({});
}
}  // namespace

namespace
{
// The two delete entries of a collection with contents, as the stage deletes: "Delete
// collections only" takes the folders and leaves what they held on the stage at the top level;
// "Delete entire collection" takes the members and sub-folders with them. Either is one step
// that undo gives back whole, members in their folders.
TEST_F(ObjectTreeMenuTest, DeletingACollectionOnlyOrWithItsContentsIsOneStepThatUndoGivesBack)
{
    // The deletion as the program binds it.
    RegisterTreeMenus(*registrar);
    struct Unbind
    {
        ~Unbind() { UnregisterTreeMenus(); }
    } unbind;
    for (const bool whole : {false, true})
    {
        SCOPED_TRACE(whole ? "entire collection" : "collections only");
        TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
        TestObject* b = Add(ViewportActorType_Primitive, glm::vec3(1.0f), "B");
        VXObjectCollection* inner = Folder("Inner", {b});
        VXObjectCollection* outer = Folder("Outer", {a});
        MoveIntoObjectCollection(inner, *outer);
        ASSERT_EQ(inner->Parent.current, outer);
        undo->ClearHistory();
        const size_t objects = root->ActorCollection.Size(), folders = ObjectCollectionList().size();
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectCollection(outer, false, false);
        GetObjectTreeMenu().RequestRun(ObjectMenu_Delete | ObjectMenu_DeleteContents);
        Mouse(200.0f, 100.0f);
        Frame();
        ASSERT_TRUE(ChooseEntry(whole ? "Delete entire collection" : "Delete collections only"));
        if (whole)
        {
            EXPECT_EQ(root->ActorCollection.Size(), objects - 2);
            EXPECT_EQ(ObjectCollectionList().size(), folders - 2);
        }
        else
        {
            EXPECT_EQ(root->ActorCollection.Size(), objects);
            EXPECT_EQ(ObjectCollectionList().size(), folders - 1);
            EXPECT_EQ(a->Collection.current, nullptr);
            EXPECT_EQ(inner->Parent.current, nullptr);
            EXPECT_EQ(b->Collection.current, inner);
        }
        ASSERT_TRUE(Undo());
        EXPECT_FALSE(Undo()) << "one step";
        ASSERT_EQ(root->ActorCollection.Size(), objects);
        ASSERT_EQ(ObjectCollectionList().size(), folders);
        VXObjectCollection* back = nullptr;
        for (VXObjectCollection* c : ObjectCollectionList())
            if (std::string(c->Name.Text()) == "Outer") back = c;
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Children.items.size(), 1u);
        EXPECT_STREQ(back->Children.items.front()->Name.Text(), "A");
        EXPECT_EQ(back->Children.items.front()->Collection.current, back);
        ASSERT_EQ(back->Collections.items.size(), 1u);
        EXPECT_EQ(back->Collections.items.front()->Parent.current, back);
        ASSERT_EQ(back->Collections.items.front()->Children.items.size(), 1u);
        EXPECT_STREQ(back->Collections.items.front()->Children.items.front()->Name.Text(), "B");
        // The next round starts from an empty stage.
        GetObjectsWindow().ClearSelection();
        for (VXObjectCollection* c : std::vector<VXObjectCollection*>(ObjectCollectionList()))
            GetObjectsWindow().SelectCollection(c, true, false);
        treemenu::InUndoStep([] { GetObjectsWindow().DeleteSelected(); });
        ASSERT_EQ(root->ActorCollection.Size(), 0u);
        undo->ClearHistory();
    }
}
}  // namespace
