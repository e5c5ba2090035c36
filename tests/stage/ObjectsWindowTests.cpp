// The object browser in real Dear ImGui frames: clicks and Ctrl+clicks on rows, a drag that
// reorders a collection, H on the selection, the search words, and the selection letting go of
// removed objects.
#include "stage/StageTestKit.h"

#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/canvas/CanvasController.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportMeasures.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "ui/Buttons.h"
#include "ui/CapturedLog.h"
#include "ui/Tooltips.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <algorithm>
#include <set>

namespace
{
using stagetest::StageTest;
using stagetest::TestObject;

constexpr int kKeyH = 'h', kKeyL = 'l';

class ObjectsWindowTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        ClearDragPayload();
        ImGui::DestroyContext();
        StageTest::TearDown();
    }

    // One frame of the Objects tool window at the top-left corner.
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        GetObjectsWindow().Draw(viewFlags);
        ImGui::End();
        ImGui::Render();
    }
    void Mouse(float y, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(kRowX, y);
        io.MouseDown[0] = down;
    }
    void Click(float y, bool ctrl = false)
    {
        ImGui::GetIO().KeyCtrl = ctrl;
        Mouse(y, false);
        Frame();
        Mouse(y, true);
        Frame();
        Mouse(y, false);
        Frame();
        Frame();
        ImGui::GetIO().KeyCtrl = false;
    }
    void Drag(float from, float to)
    {
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= 6; ++i)
        {
            Mouse(from + (to - from) * i / 6.0f, true);
            Frame();
        }
        Mouse(to, false);
        Frame();
        Frame();
    }
    void PressKey(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    // The y of each browser row from top to bottom, found by moving the pointer down the name
    // column: the first two items met are the header and the search field.
    std::vector<float> RowsY()
    {
        std::vector<float> ys;
        ImGuiID last = 0;
        int items = 0;
        for (float y = 1.0f; y < 400.0f; y += 2.0f)
        {
            Mouse(y, false);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0 || id == last) continue;
            last = id;
            if (++items > 2) ys.push_back(y + 3.0f);
        }
        Mouse(-100.0f, false);
        Frame();
        return ys;
    }
    std::vector<ViewportActor*> Selected() const { return GetObjectsWindow().SelectedObjects; }
    // The rig turned a quarter round z with the lamp linked under it and its row unfolded, the
    // history cleared; the lamp's world position, which an unlink keeps.
    glm::vec3 LinkUnderTurnedRig(TestObject* rig, TestObject* lamp)
    {
        rig->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
        rig->UpdateWorldMatrix();
        AttachActorToParent(lamp, rig, false);
        rig->Expanded = true;
        lamp->UpdateWorldMatrix();
        const glm::vec3 world = lamp->GetWorldPosition();
        undo->ClearHistory();
        return world;
    }

    static constexpr float kRowX = 120.0f;
    // The browser drawn: the Objects tool window's unless a test draws another view's.
    uint32_t viewFlags = kObjectsToolWindowFlags;
};

TEST_F(ObjectsWindowTest, ClickSelectsOneRowAndCtrlClickTogglesRows)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "Projector 1");
    TestObject* b = Add(3, glm::vec3(0.0f), "Thrower 1");
    TestObject* c = Add(9, glm::vec3(0.0f), "Null 1");
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 3u);

    Click(rows[1]);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{b});
    EXPECT_TRUE(b->Selected);

    Click(rows[0], true);
    Click(rows[2], true);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{b, a, c}));

    Click(rows[1], true);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{a, c}));
    EXPECT_FALSE(b->Selected);

    // A plain click keeps only the clicked row.
    Click(rows[2]);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{c});
    EXPECT_FALSE(a->Selected);
}

TEST_F(ObjectsWindowTest, ShiftClickSelectsTheRangeFromTheLastClickedRow)
{
    std::vector<TestObject*> objects;
    for (const char* name : {"A", "B", "C", "D", "E"}) objects.push_back(Add(4, glm::vec3(0.0f), name));
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 5u);
    Click(rows[3]);
    ImGui::GetIO().KeyShift = true;
    Click(rows[1]);
    ImGui::GetIO().KeyShift = false;
    Frame();
    std::vector<ViewportActor*> selected = Selected();
    std::sort(selected.begin(), selected.end());
    std::vector<ViewportActor*> expected{objects[1], objects[2], objects[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_FALSE(objects[0]->Selected);
    EXPECT_FALSE(objects[4]->Selected);
}

TEST_F(ObjectsWindowTest, AShiftClickInTheCanvasMapsPanelSelectsTheRangeOfItsOwnRows)
{
    // Each browser keeps its own row cursor: a click in the canvas maps' panel moves that
    // panel's cursor, and the Objects window's stays where it was.
    viewFlags = ObjectsView_CanvasMaps;
    std::vector<TestObject*> objects;
    for (const char* name : {"A", "B", "C", "D", "E"}) objects.push_back(Add(4, glm::vec3(0.0f), name));
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 5u);
    Click(rows[3]);
    ImGui::GetIO().KeyShift = true;
    Click(rows[1]);
    ImGui::GetIO().KeyShift = false;
    Frame();
    std::vector<bool> selected;
    for (TestObject* o : objects) selected.push_back(o->Selected);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true, true, false}));
    const TreeListState& objectsCursor = GetObjectsWindow().Cursor(kObjectsToolWindowFlags);
    EXPECT_EQ(objectsCursor.anchorRow, -1);
    EXPECT_FALSE(objectsCursor.rangeActive);
}

TEST_F(ObjectsWindowTest, DragWithinCollectionMovesTheRowBeforeTheTargetAsOneUndoStep)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    for (TestObject* o : {a, b, c}) MoveIntoObjectCollection(o, *stage);
    ASSERT_EQ(stage->Children.items, (std::vector<ViewportActor*>{a, b, c}));
    undo->ClearHistory();

    const std::vector<float> rows = RowsY();  // Stage, A, B, C
    ASSERT_EQ(rows.size(), 4u);
    Drag(rows[3], rows[1]);
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{c, a, b}));
    EXPECT_EQ(DragDropState().payload, nullptr);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{a, b, c}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{c, a, b}));
}

// Top-level objects stand in the scene's own list: one dragged onto another's row goes just
// before it there, as one undo step.
TEST_F(ObjectsWindowTest, DragAmongTopLevelObjectsMovesTheRowBeforeTheTargetAsOneUndoStep)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    SceneRoot* scene = GetSceneRoot();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->ActorCollection.items, (std::vector<ViewportActor*>{a, b, c}));
    undo->ClearHistory();

    const std::vector<float> rows = RowsY();  // A, B, C
    ASSERT_EQ(rows.size(), 3u);
    Drag(rows[2], rows[0]);
    EXPECT_EQ(scene->ActorCollection.items, (std::vector<ViewportActor*>{c, a, b}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(scene->ActorCollection.items, (std::vector<ViewportActor*>{a, b, c}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(scene->ActorCollection.items, (std::vector<ViewportActor*>{c, a, b}));
    EXPECT_FALSE(undo->Redo());
}

// The children of a group are listed in the group's own order: one dragged onto a sibling's
// row goes just before it there, as one undo step, and stays the group's child.
TEST_F(ObjectsWindowTest, AChildDraggedOntoASiblingMovesBeforeItInItsGroup)
{
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* a = Add(4, glm::vec3(1.0f, 0.0f, 0.0f), "A");
    TestObject* b = Add(4, glm::vec3(2.0f, 0.0f, 0.0f), "B");
    TestObject* c = Add(4, glm::vec3(3.0f, 0.0f, 0.0f), "C");
    for (TestObject* o : {a, b, c}) AttachActorToParent(o, rig, false);
    rig->Expanded = true;
    undo->ClearHistory();
    ASSERT_EQ(rig->Children.items, (std::vector<ViewportActor*>{a, b, c}));

    const std::vector<float> rows = RowsY();  // Rig, A, B, C
    ASSERT_EQ(rows.size(), 4u);
    Drag(rows[3], rows[1]);
    EXPECT_EQ(rig->Children.items, (std::vector<ViewportActor*>{c, a, b}));
    EXPECT_EQ(c->Parent.current, rig);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(rig->Children.items, (std::vector<ViewportActor*>{a, b, c}));
}

TEST_F(ObjectsWindowTest, DropOntoARowOfAnotherCollectionDoesNotReorder)
{
    VXObjectCollection* left = NewObjectCollection("Left");
    VXObjectCollection* right = NewObjectCollection("Right");
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    MoveIntoObjectCollection(a, *left);
    MoveIntoObjectCollection(b, *right);
    const std::vector<float> rows = RowsY();  // Left, A, Right, B
    ASSERT_EQ(rows.size(), 4u);
    Drag(rows[3], rows[1]);
    EXPECT_EQ(left->Children.items, std::vector<ViewportActor*>{a});
    EXPECT_EQ(right->Children.items, std::vector<ViewportActor*>{b});
}

// A clicked folder selects what it holds; dragged onto another folder it moves there whole:
// its sub-folder and its objects stay inside it rather than landing beside it.
TEST_F(ObjectsWindowTest, AFolderDroppedIntoAnotherKeepsWhatItHolds)
{
    VXObjectCollection* top = NewObjectCollection("Top");
    VXObjectCollection* sub = NewObjectCollection("Sub");
    TestObject* lamp = Add(4, glm::vec3(0.0f), "Lamp");
    TestObject* box = Add(4, glm::vec3(0.0f), "Box");
    MoveIntoObjectCollection(sub, *top);
    MoveIntoObjectCollection(lamp, *top);
    MoveIntoObjectCollection(box, *sub);
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* bulb = Add(4, glm::vec3(1.0f, 0.0f, 0.0f), "Bulb");
    MoveIntoObjectCollection(rig, *top);
    AttachActorToParent(bulb, rig, false);
    VXObjectCollection* shelf = NewObjectCollection("Shelf");
    undo->ClearHistory();

    const std::vector<float> rows = RowsY();  // Top, Sub, Box, Lamp, Rig, Shelf
    ASSERT_EQ(rows.size(), 6u);
    Click(rows[0]);
    ASSERT_TRUE(GetObjectsWindow().IsSelected(sub)) << "a folder's click selects what it holds";
    ASSERT_TRUE(GetObjectsWindow().IsSelected(bulb));
    Drag(rows[0], rows[5]);
    EXPECT_EQ(bulb->Parent.current, rig) << "a null object's child stays with it";
    EXPECT_EQ(rig->Collection.current, top);
    EXPECT_EQ(top->Parent.current, shelf);
    EXPECT_EQ(shelf->Collections.items, std::vector<VXObjectCollection*>{top});
    EXPECT_EQ(sub->Parent.current, top);
    EXPECT_EQ(top->Collections.items, std::vector<VXObjectCollection*>{sub});
    EXPECT_EQ(lamp->Collection.current, top);
    EXPECT_EQ(box->Collection.current, sub);
    EXPECT_TRUE(shelf->Children.items.empty());
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(ObjectsWindowTest, HHidesTheSelectionAndShowsItAgainEachAnUndoStep)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    b->Hidden.SetSilently(true);
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 3u);
    Click(rows[0]);
    Click(rows[1], true);

    // The first selected row was shown, so both hide.
    PressKey(kKeyH);
    EXPECT_TRUE(a->Hidden.Value());
    EXPECT_TRUE(b->Hidden.Value());
    EXPECT_FALSE(c->Hidden.Value());
    PressKey(kKeyH);
    EXPECT_FALSE(a->Hidden.Value());
    EXPECT_FALSE(b->Hidden.Value());

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(a->Hidden.Value());
    EXPECT_TRUE(b->Hidden.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(a->Hidden.Value());
    EXPECT_TRUE(b->Hidden.Value());
}

TEST_F(ObjectsWindowTest, HWhileTypingInTheSearchFieldDoesNotHide)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    GetObjectsWindow().SelectActor(a, false, false);
    Frame();
    // The search field is the second item under the pointer.
    GetObjectsWindow().FocusSearch = true;
    Mouse(150.0f, false);
    Frame();
    Frame();
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ImGui::GetIO().AddInputCharactersUTF8("h");
    PressKey(kKeyH);
    EXPECT_FALSE(a->Hidden.Value());
    EXPECT_EQ(GetObjectsWindow().SearchText, "h");
}

TEST_F(ObjectsWindowTest, EscapeAndRemovalLeaveTheSelection)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(a, false, false);
    w.SelectActor(b, false, false);
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(a)));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{b});

    Mouse(200.0f, false);
    Frame();
    PressKey(27);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(b->Selected);
}

// Clearing the selection lets go of every object, of the areas cut out of a source's picture
// and placed on a surface (so that the maps' handles are not left grabbed), and of a measure
// still being placed, which leaves the stage.
TEST_F(ObjectsWindowTest, ClearingTheSelectionLetsGoOfTheAreasAndOfAMeasureBeingPlaced)
{
    // The stage's own canvases, which carry a picture that areas are cut out of.
    RegisterCanvasAndPrimitiveKinds();
    auto* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    ASSERT_TRUE(canvas->SourceEntry && canvas->SourceEntry->DefaultArea);
    InputContentArea* cut = canvas->SourceEntry->AddAreaAt(glm::ivec2(0, 0), glm::ivec2(32, 36));
    ASSERT_NE(cut, nullptr);
    TestObject* surface = Add(ViewportActorType_VideoScreen, glm::vec3(0.0f), "Wall");
    surface->CapabilityFlags = CapabilityFlags_ReceivesContent;
    surface->CreateContentHolders();
    ASSERT_TRUE(surface->ContentSources);
    OutputContentArea* placed = surface->ContentSources->CreateOutputArea(cut, glm::vec2(0.0f), false);
    surface->ContentSources->AddArea(placed);
    canvas->SourceEntry->DefaultArea->SelectMode = 1;
    cut->SelectMode = 1;
    placed->SelectMode = 1;

    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(surface, false, false);
    w.SelectActor(canvas, false, false);
    ToggleMeasureMode();
    MeasureObject* measure = PendingMeasure();
    ASSERT_NE(measure, nullptr);
    const uint32_t measureId = measure->VXId();
    GetMeasureList().selected = 0;

    w.ClearSelection();
    EXPECT_TRUE(w.SelectedObjects.empty());
    EXPECT_FALSE(surface->Selected);
    EXPECT_FALSE(canvas->Selected);
    EXPECT_EQ(canvas->SourceEntry->DefaultArea->SelectMode, 0);
    EXPECT_EQ(cut->SelectMode, 0);
    EXPECT_EQ(placed->SelectMode, 0);
    EXPECT_FALSE(IsMeasureModeActive());
    EXPECT_EQ(FindObjectById(measureId), nullptr) << "the measure being placed is gone";
    EXPECT_EQ(GetMeasureList().selected, -1);
    ClearStage();
    UnregisterCanvasAndPrimitiveKinds();
}

TEST_F(ObjectsWindowTest, TheStageResetEmptiesTheSelectionAndTheSearchBeforeTheObjectsGo)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    VXObjectCollection* folder = NewObjectCollection("F");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(a, false, false);
    w.SelectCollection(folder, false, false);
    w.SearchText = "a";
    for (const Registrar::ResetEntry& e : registrar->Resets())
        if (e.step == 15) e.work();
    EXPECT_TRUE(w.SelectedObjects.empty());
    EXPECT_TRUE(w.SelectedCollections.empty());
    EXPECT_TRUE(w.SearchText.empty());
    // A frame over the emptied stage draws no row and touches nothing that is gone.
    Frame();
    EXPECT_TRUE(RowsY().empty());
}

TEST_F(ObjectsWindowTest, SearchWordsMarkObjectsAndTheirContainers)
{
    VXObjectCollection* stageFolder = NewObjectCollection("Stage");
    TestObject* left = Add(9, glm::vec3(0.0f), "Left");
    TestObject* right = Add(9, glm::vec3(0.0f), "Right");
    MoveIntoObjectCollection(left, *stageFolder);
    MoveIntoObjectCollection(right, *stageFolder);
    TestObject* screen2 = Add(1, glm::vec3(0.0f), "Video screen 2");
    TestObject* screen12 = Add(1, glm::vec3(0.0f), "Video screen 12");
    TestObject* projector = Add(4, glm::vec3(0.0f), "Beamer");
    TestObject* okulCam = Add(19, glm::vec3(0.0f), "Cam A");
    TestObject* model = Add(12, glm::vec3(0.0f), "Car");
    TestObject* umlaut = Add(13, glm::vec3(0.0f), "\xC3\x84rger");

    struct Case
    {
        const char* search;
        std::set<ViewportActor*> shown;
        bool folderShown;
    };
    const std::vector<Case> cases = {
        {"", {left, right, screen2, screen12, projector, okulCam, model, umlaut}, true},
        {"screen", {screen2, screen12}, false},
        {"video", {screen2, screen12}, false},
        {"3d", {model}, false},
        {"okul", {okulCam}, false},
        {"projector", {projector, okulCam}, false},
        {"ject", {projector, okulCam}, false},
        {"screen 2", {screen2, screen12}, false},
        {"2  screen", {screen2, screen12}, false},
        {"LEFT", {left}, true},
        {"stage", {}, true},
        {"\xC3\x84rg", {umlaut}, false},
        {"\xC3\xA4rg", {umlaut}, false},  // letters beyond ASCII match in either case
        {"\xC3\xA4RG", {umlaut}, false},
    };
    ObjectsWindow& w = GetObjectsWindow();
    for (const Case& c : cases)
    {
        w.SearchText = c.search;
        w.ApplySearchFilter(ObjectsView_Objects);
        std::set<ViewportActor*> shown;
        for (ViewportActor* a : {(ViewportActor*)left, (ViewportActor*)right, (ViewportActor*)screen2,
                                 (ViewportActor*)screen12, (ViewportActor*)projector,
                                 (ViewportActor*)okulCam, (ViewportActor*)model, (ViewportActor*)umlaut})
            if (a->SearchMatch[SearchMatchSlot(ObjectsView_Objects)]) shown.insert(a);
        EXPECT_EQ(shown, c.shown) << "search '" << c.search << "'";
        EXPECT_EQ(stageFolder->UpdateMarkers[SearchMatchSlot(ObjectsView_Objects)] != 0, c.folderShown) << "search '" << c.search << "'";
        // The map editors' views keep their own results.
        EXPECT_EQ(screen2->SearchMatch[SearchMatchSlot(ObjectsView_CanvasMaps)], 1) << "search '" << c.search << "'";
    }
}

TEST_F(ObjectsWindowTest, SearchFieldFiltersTheRows)
{
    Add(4, glm::vec3(0.0f), "Projector 1");
    Add(3, glm::vec3(0.0f), "Thrower 1");
    Add(3, glm::vec3(0.0f), "Thrower 2");
    ASSERT_EQ(RowsY().size(), 3u);
    GetObjectsWindow().FocusSearch = true;
    Frame();
    Frame();
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ImGui::GetIO().AddInputCharactersUTF8("thro");
    Frame();
    Frame();
    EXPECT_EQ(GetObjectsWindow().SearchText, "thro");
    EXPECT_EQ(RowsY().size(), 2u);
}

TEST_F(ObjectsWindowTest, SelectionOperations)
{
    VXObjectCollection* folder = NewObjectCollection("F");
    VXObjectCollection* sub = NewObjectCollection("G");
    TestObject* group = Add(9, glm::vec3(0.0f), "Group");
    TestObject* child = Add(4, glm::vec3(0.0f), "Child");
    TestObject* loose = Add(0, glm::vec3(0.0f), "Canvas");
    AttachActorToParent(child, group, false);
    MoveIntoObjectCollection(group, *folder);
    MoveIntoObjectCollection(sub, *folder);
    ObjectsWindow& w = GetObjectsWindow();

    // A second select does not duplicate, but still takes the children.
    w.SelectActor(group, false, false);
    w.SelectActor(group, true, false);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{group, child}));
    EXPECT_EQ(w.GetSingleSelectedActor(), nullptr);

    w.ClearSelection();
    w.SelectCollection(folder, false, false);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(w.SelectedCollections, std::vector<VXObjectCollection*>{folder});
    w.SelectCollection(folder, true, false);
    EXPECT_EQ(w.SelectedCollections, (std::vector<VXObjectCollection*>{folder, sub}));
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{group, child}));

    // Select all takes canvases too, first.
    w.SelectAll();
    ASSERT_FALSE(Selected().empty());
    EXPECT_EQ(Selected().front(), loose);
    EXPECT_TRUE(w.SelectedCollections.empty());
}

// Two null objects that hold each other as children (lists a file or a peer's records left):
// selecting with children, alone or through their folder, takes each object once and ends.
TEST_F(ObjectsWindowTest, SelectingGroupsThatHoldEachOtherTakesEachObjectOnce)
{
    VXObjectCollection* folder = NewObjectCollection("F");
    TestObject* a = Add(9, glm::vec3(0.0f), "A");
    TestObject* b = Add(9, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    AttachActorToParent(b, a, false);
    AttachActorToParent(c, b, false);
    b->Children.items.push_back(a);
    MoveIntoObjectCollection(a, *folder);
    ObjectsWindow& w = GetObjectsWindow();

    w.SelectActor(b, true, true);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{b, c, a}));
    EXPECT_TRUE(a->Selected && b->Selected && c->Selected);

    w.ClearSelection();
    w.SelectCollection(folder, true, true);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{a, b, c}));

    // Both groups open in the browser: the folder, A, B under it and C under B, each once.
    a->Expanded = b->Expanded = true;
    Frame();
    EXPECT_EQ(RowsY().size(), 4u);
    b->Children.items.pop_back();
}

// Two folders whose lists hold each other while neither is the other's parent (a ring a peer's
// records can leave): selecting one with its contents takes each folder and member once and
// ends, and the browser draws each folder's row once a frame.
TEST_F(ObjectsWindowTest, FoldersThatHoldEachOtherAreSelectedAndDrawnOnceEach)
{
    VXObjectCollection* a = NewObjectCollection("A");
    VXObjectCollection* b = NewObjectCollection("B");
    TestObject* inA = Add(4, glm::vec3(0.0f), "In A");
    TestObject* inB = Add(4, glm::vec3(0.0f), "In B");
    MoveIntoObjectCollection(inA, *a);
    MoveIntoObjectCollection(inB, *b);
    a->Collections.items.push_back(b);
    b->Collections.items.push_back(a);
    ASSERT_EQ(a->Parent.current, nullptr);
    ASSERT_EQ(b->Parent.current, nullptr);
    ObjectsWindow& w = GetObjectsWindow();

    w.SelectCollection(a, true, true);
    EXPECT_EQ(w.SelectedCollections, (std::vector<VXObjectCollection*>{a, b}));
    // A folder's sub-folders are taken before its own members.
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{inB, inA}));
    EXPECT_TRUE(inA->Selected && inB->Selected);

    // Both folders are at the top: each is drawn there or under the other, once, with its member.
    Frame();
    EXPECT_EQ(w.Cursor(viewFlags).rowCounter, 4);
    a->Collections.items.clear();
    b->Collections.items.clear();
}

// A new or pasted stage object takes a name clear of the stage's objects and of its folders:
// the names the real registration compares are both.
TEST_F(ObjectsWindowTest, NewObjectNamesAreClearOfObjectsAndFolders)
{
    Add(4, glm::vec3(0.0f), "Truss");
    NewObjectCollection("Rig");
    NewObjectCollection("Truss 3");
    struct Case
    {
        const char* asked;
        const char* given;
    } cases[] = {{"Rig", "Rig 1"}, {"Rig 7", "Rig 1"}, {"Truss", "Truss 4"}, {"Screen", "Screen"}};
    for (const Case& c : cases) EXPECT_EQ(MakeUniqueObjectName(c.asked, 0), c.given) << c.asked;
}

TEST_F(ObjectsWindowTest, RegistrationBindsTheBrowser)
{
    const auto& bodies = registrar->WindowBodies();
    EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](const auto& e) { return e.window == 22; }));
    TestObject* a = Add(4, glm::vec3(0.0f), "Projector 1");
    GetObjectsWindow().SelectActor(a, false, false);
    ClearSelections(SelectionSet_Objects);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(MakeUniqueObjectName("Projector 1", 0), "Projector 2");
    GetObjectsWindow().SelectActor(a, false, false);
    std::vector<VXObjectCollection*> folders;
    std::vector<ViewportActor*> objects;
    GetStageDragDropHooks().objectsWindowSelection(folders, objects);
    EXPECT_EQ(objects, std::vector<ViewportActor*>{a});
}
// Under its panel the Objects window counts the stage's object collections and stage objects:
// both when there are both, the collections alone without objects, the objects alone otherwise
// (also none), each word singular for one.
TEST_F(ObjectsWindowTest, TheStatusLineCountsTheStagesCollectionsAndObjects)
{
    const auto& bodies = registrar->WindowBodies();
    const auto body = std::find_if(bodies.begin(), bodies.end(), [](const auto& e) { return e.window == 22; });
    ASSERT_NE(body, bodies.end());
    struct Case
    {
        int collections, objects;
        const char* line;
    } cases[] = {
        {0, 0, "0 objects"},     {0, 1, "1 object"},
        {0, 3, "3 objects"},     {1, 0, "1 collection"},
        {2, 0, "2 collections"}, {1, 1, "1 collection, 1 object"},
        {2, 3, "2 collections, 3 objects"},
    };
    for (const Case& c : cases)
    {
        ClearStage();
        for (int i = 0; i < c.collections; ++i) NewObjectCollection("Folder " + std::to_string(i));
        for (int i = 0; i < c.objects; ++i) Add(4, glm::vec3(static_cast<float>(i), 0.0f, 0.0f), "Projector");
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        std::string text = TextDrawnBy([&] { body->draw(); });
        ImGui::End();
        ImGui::Render();
        // The line is the last text the window shows, after the panel's rows.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const std::string line = c.line;
        const bool last = text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0;
        const char before = text.size() > line.size() ? text[text.size() - line.size() - 1] : ' ';
        EXPECT_TRUE(last && (before == ' ' || before == '\n'))
            << c.collections << " collections, " << c.objects << " objects: \"" << text << "\"";
    }
}

}  // namespace

namespace
{
// A member dropped onto a null object in its own collection leaves the member list while that
// list's rows are being drawn: the frame of the drop still draws every row once, as the next
// frame does, and the member is the null object's child.
TEST_F(ObjectsWindowTest, DropOntoANullObjectOfTheSameCollectionDrawsEachRowOnce)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    TestObject* null = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* d = Add(4, glm::vec3(1.0f, 0.0f, 0.0f), "D");
    TestObject* e = Add(4, glm::vec3(2.0f, 0.0f, 0.0f), "E");
    for (TestObject* o : {null, d, e}) MoveIntoObjectCollection(o, *stage);
    undo->ClearHistory();

    const std::vector<float> rows = RowsY();  // Stage, Rig, D, E
    ASSERT_EQ(rows.size(), 4u);
    Mouse(rows[2], false);
    Frame();
    Mouse(rows[2], true);
    Frame();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(rows[2] + (rows[1] - rows[2]) * i / 6.0f, true);
        Frame();
    }
    Mouse(rows[1], false);
    Frame();
    const int drawnInTheDropFrame = GetObjectsWindow().Cursor(kObjectsToolWindowFlags).rowCounter;
    ASSERT_EQ(d->Parent.current, null);
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{null, e}));
    Frame();
    const int drawnAfter = GetObjectsWindow().Cursor(kObjectsToolWindowFlags).rowCounter;
    EXPECT_EQ(drawnInTheDropFrame, drawnAfter);
    EXPECT_EQ(undo->History().size(), 1u);
}
}  // namespace

namespace
{
// A child dragged from under its null object onto a top-level row is unlinked: it leaves its
// parent, stays where it stood in the world, the log says so, and it is one undo step.
TEST_F(ObjectsWindowTest, AChildDroppedOnATopLevelRowIsUnlinkedWhereItStands)
{
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(2.0f, 0.0f, 0.0f), "Rig");
    TestObject* lamp = Add(4, glm::vec3(3.0f, 1.0f, 0.0f), "Lamp");
    TestObject* floor = Add(4, glm::vec3(0.0f), "Floor");
    const glm::vec3 world = LinkUnderTurnedRig(rig, lamp);

    const std::vector<float> rows = RowsY();  // Rig, Lamp (its child), Floor
    ASSERT_EQ(rows.size(), 3u);
    CapturedLog log;
    Drag(rows[1], rows[2]);
    EXPECT_EQ(lamp->Parent.current, nullptr);
    EXPECT_TRUE(rig->Children.items.empty());
    EXPECT_TRUE(floor->Children.items.empty()) << "dropped on the Floor's row, not under the Floor";
    lamp->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(lamp->GetWorldPosition(), world), 1e-4f);
    EXPECT_TRUE(log.Has("Viewport", "\"Lamp\" unlinked")) << log.Text();
    // A routine edit: an information line, not a warning that marks the status line and the
    // front panel.
    EXPECT_NE(log.Text().find("[info][Viewport] \"Lamp\" unlinked"), std::string::npos) << log.Text();
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(lamp->Parent.current, rig);
    lamp->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(lamp->GetWorldPosition(), world), 1e-4f);
}

// A child of a null object that stands in a collection is listed in that collection: dropped on
// a top-level row of the same collection it is unlinked where it stands and stays in the
// collection, just before that row; a row of another collection takes no such drop.
TEST_F(ObjectsWindowTest, AChildDroppedOnARowOfItsGroupsCollectionIsUnlinkedIntoIt)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    VXObjectCollection* other = NewObjectCollection("Other");
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(2.0f, 0.0f, 0.0f), "Rig");
    TestObject* lamp = Add(4, glm::vec3(3.0f, 1.0f, 0.0f), "Lamp");
    TestObject* floor = Add(4, glm::vec3(0.0f), "Floor");
    TestObject* wall = Add(4, glm::vec3(0.0f, 0.0f, 4.0f), "Wall");
    for (TestObject* o : {rig, floor}) MoveIntoObjectCollection(o, *stage);
    MoveIntoObjectCollection(wall, *other);
    const glm::vec3 world = LinkUnderTurnedRig(rig, lamp);

    std::vector<float> rows = RowsY();  // Stage, Rig, Lamp (its child), Floor, Other, Wall
    ASSERT_EQ(rows.size(), 6u);
    CapturedLog log;
    Drag(rows[2], rows[5]);
    EXPECT_EQ(lamp->Parent.current, rig) << "another collection's row takes no unlink";
    EXPECT_EQ(other->Children.items, std::vector<ViewportActor*>{wall});
    EXPECT_EQ(undo->History().size(), 0u);

    Drag(rows[2], rows[3]);
    EXPECT_EQ(lamp->Parent.current, nullptr);
    EXPECT_TRUE(rig->Children.items.empty());
    EXPECT_EQ(lamp->Collection.current, stage);
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{rig, lamp, floor}));
    lamp->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(lamp->GetWorldPosition(), world), 1e-4f);
    EXPECT_TRUE(log.Has("Viewport", "\"Lamp\" unlinked")) << log.Text();
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(lamp->Parent.current, rig);
    EXPECT_EQ(lamp->Collection.current, nullptr);
    EXPECT_EQ(stage->Children.items, (std::vector<ViewportActor*>{rig, floor}));
}
}  // namespace

namespace
{
// A row dragged under a collapsed null object is not drawn when the mouse is released; shown
// again, it must not start a drag of its own at the next press elsewhere: a click on another
// row then selects that row and moves nothing.
TEST_F(ObjectsWindowTest, ARowHiddenByItsDropStartsNoDragAtTheNextPress)
{
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* d = Add(4, glm::vec3(1.0f, 0.0f, 0.0f), "D");
    TestObject* e = Add(4, glm::vec3(2.0f, 0.0f, 0.0f), "E");
    std::vector<float> rows = RowsY();  // Rig, D, E
    ASSERT_EQ(rows.size(), 3u);
    Drag(rows[1], rows[0]);
    ASSERT_EQ(d->Parent.current, rig);
    ASSERT_EQ(DragDropState().payload, nullptr);
    rig->Expanded = true;
    rows = RowsY();  // Rig, D (its child), E
    ASSERT_EQ(rows.size(), 3u);
    undo->ClearHistory();

    Mouse(rows[2], false);
    Frame();
    Mouse(rows[2], true);
    Frame();
    EXPECT_EQ(DragDropState().payload, nullptr) << "a press without a move starts no drag";
    Mouse(rows[2], false);
    Frame();
    Frame();
    EXPECT_EQ(d->Parent.current, rig);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{e});
    EXPECT_EQ(undo->History().size(), 0u);
}
}  // namespace

namespace
{
// A wide Objects list shows in each collection's settings column what it holds, with the plural
// only where the count is not one.
TEST_F(ObjectsWindowTest, ACollectionsSettingsColumnCountsItsObjectsAndCollections)
{
    VXObjectCollection* one = NewObjectCollection("One");
    VXObjectCollection* empty = NewObjectCollection("Empty");
    VXObjectCollection* mixed = NewObjectCollection("Mixed");
    VXObjectCollection* folders = NewObjectCollection("Folders");
    MoveIntoObjectCollection(Add(4, glm::vec3(0.0f), "A"), *one);
    MoveIntoObjectCollection(Add(4, glm::vec3(0.0f), "B"), *mixed);
    MoveIntoObjectCollection(Add(4, glm::vec3(0.0f), "C"), *mixed);
    MoveIntoObjectCollection(NewObjectCollection("Inner"), *mixed);
    MoveIntoObjectCollection(NewObjectCollection("F1"), *folders);
    MoveIntoObjectCollection(NewObjectCollection("F2"), *folders);
    ASSERT_EQ(mixed->Collections.Size(), 1u);
    ASSERT_EQ(folders->Collections.Size(), 2u);
    (void)empty;
    for (VXObjectCollection* c : ObjectCollectionList()) c->Open = false;

    std::string text;
    for (int i = 0; i < 2; ++i)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 400));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        text = TextDrawnBy([] { GetObjectsWindow().Draw(kObjectsToolWindowFlags); });
        ImGui::End();
        ImGui::Render();
    }
    for (const char* shown : {"| 1 object |", "0 objects", "1 collection, 2 objects", "2 collections"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
    for (const char* never : {"1 objects", "1 collections", "0 collections"})
        EXPECT_EQ(text.find(never), std::string::npos) << never << " in:\n" << text;
}

// Resting the pointer on a collection's icon names what it holds: its member objects and
// sub-collections together, "object" without the plural ending for exactly one.
TEST_F(ObjectsWindowTest, ACollectionsIconTooltipCountsWhatItHolds)
{
    VXObjectCollection* empty = NewObjectCollection("Empty");
    VXObjectCollection* one = NewObjectCollection("One");
    VXObjectCollection* two = NewObjectCollection("Two");
    MoveIntoObjectCollection(Add(4, glm::vec3(0.0f), "A"), *one);
    MoveIntoObjectCollection(Add(4, glm::vec3(0.0f), "B"), *two);
    MoveIntoObjectCollection(NewObjectCollection("Inner"), *two);
    for (VXObjectCollection* c : ObjectCollectionList()) c->Open = false;
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 3u) << "three closed top-level collections";

    const struct
    {
        VXObjectCollection* collection;
        const char* line;  // as drawn, without the spaces
    } cases[] = {{empty, "0objectsinthiscollection"}, {one, "1objectinthiscollection"}, {two, "2objectsinthiscollection"}};
    for (size_t row = 0; row < 3; ++row)
    {
        // Along the row, the pointer rests on each place until the icon's tooltip shows.
        std::string letters;
        for (float x = 1.0f; x < 200.0f && letters.find("inthiscollection") == std::string::npos; x += 3.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(x, rows[row]);
            Frame();
            now += 2'000'000'000;
            Frame();
            ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            letters = tip && tip->Active ? LettersDrawnInWindow(tip) : std::string();
        }
        EXPECT_NE(letters.find("Objectcollection"), std::string::npos) << letters;
        EXPECT_NE(letters.find(cases[row].line), std::string::npos) << cases[row].collection->Name.Text() << ": " << letters;
        ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
        Frame();
    }
    SetTooltipClock(nullptr);
}
}  // namespace

// L over the Objects window: with a selection the selected objects' labels go off together when
// any of them shows one, on together otherwise; with none the window's own Show labels option
// flips and is kept as a preference.
TEST_F(ObjectsWindowTest, LSwitchesTheSelectionsLabelsTogetherOrTheShowLabelsOption)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    ObjectsWindow& w = GetObjectsWindow();
    Mouse(200.0f, false);
    Frame();

    const struct
    {
        bool aBefore, bBefore, after;
    } cases[] = {
        {true, false, false},   // one of the two labelled: both off
        {true, true, false},
        {false, false, true},   // none labelled: both on
    };
    w.SelectActor(a, false, false);
    w.SelectActor(b, false, false);
    c->ShowLabel = true;
    for (const auto& k : cases)
    {
        a->ShowLabel = k.aBefore;
        b->ShowLabel = k.bBefore;
        const bool option = w.ShowLabels;
        PressKey(kKeyL);
        EXPECT_EQ(a->ShowLabel, k.after) << k.aBefore << k.bBefore;
        EXPECT_EQ(b->ShowLabel, k.after) << k.aBefore << k.bBefore;
        EXPECT_TRUE(c->ShowLabel) << "an object outside the selection keeps its label";
        EXPECT_EQ(w.ShowLabels, option) << "the option stays while objects are selected";
    }

    w.ClearSelection();
    a->ShowLabel = false;
    for (int i = 0; i < 2; ++i)
    {
        const bool option = w.ShowLabels;
        PressKey(kKeyL);
        EXPECT_EQ(w.ShowLabels, !option);
        bool stored = option;
        ASSERT_TRUE(ReadBoolPreference("ShowLabels", stored));
        EXPECT_EQ(stored, !option) << "the option is kept for the next start";
        EXPECT_FALSE(a->ShowLabel);
    }
}

// The viewport shows no canvas label: a selected canvas neither decides nor takes the switch, and
// with only canvases selected L switches the Show labels option as with nothing selected.
TEST_F(ObjectsWindowTest, LLeavesSelectedCanvasesOutOfTheLabelSwitch)
{
    TestObject* canvas = Add(0, glm::vec3(0.0f), "Canvas");
    TestObject* projector = Add(4, glm::vec3(0.0f), "Projector");
    ObjectsWindow& w = GetObjectsWindow();
    Mouse(200.0f, false);
    Frame();

    canvas->ShowLabel = true;
    projector->ShowLabel = false;
    w.SelectActor(canvas, false, false);
    w.SelectActor(projector, false, false);
    const bool option = w.ShowLabels;
    PressKey(kKeyL);
    EXPECT_TRUE(projector->ShowLabel) << "the only label the viewport can show was off";
    EXPECT_TRUE(canvas->ShowLabel);
    EXPECT_EQ(w.ShowLabels, option);

    w.ClearSelection();
    w.SelectActor(canvas, false, false);
    PressKey(kKeyL);
    EXPECT_EQ(w.ShowLabels, !option);
    EXPECT_TRUE(canvas->ShowLabel);
    EXPECT_TRUE(projector->ShowLabel);
}

namespace
{
// A collection's click takes the collection with what it holds, Shift held or not: a Shift
// click on it after a click on one of its members keeps every member selected, and no range
// of rows drops the members below the collection's row in the frames after.
TEST_F(ObjectsWindowTest, AShiftClickOnACollectionSelectsItWithEveryMember)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    TestObject* d = Add(4, glm::vec3(0.0f), "D");
    TestObject* e = Add(4, glm::vec3(0.0f), "E");
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    for (TestObject* o : {d, e}) MoveIntoObjectCollection(o, *stage);
    const std::vector<float> rows = RowsY();  // Stage, D, E, A
    ASSERT_EQ(rows.size(), 4u);
    Click(rows[1]);
    ASSERT_EQ(Selected(), std::vector<ViewportActor*>{d});
    ImGui::GetIO().KeyShift = true;
    Click(rows[0]);
    ImGui::GetIO().KeyShift = false;
    Frame();
    Frame();
    EXPECT_TRUE(GetObjectsWindow().IsSelected(stage));
    EXPECT_TRUE(d->Selected);
    EXPECT_TRUE(e->Selected);
    EXPECT_FALSE(a->Selected);
}
}  // namespace

namespace
{
// The marks in the list's own drawing in the colour of an active button: the lowest and the
// highest point they reach on the screen (none: both 0).
struct MarkSpan
{
    float top = 0.0f, bottom = 0.0f;
    bool any = false;
};

MarkSpan DropMarksDrawn()
{
    MarkSpan span;
    const ImGuiWindow* window = ImGui::FindWindowByName("OBJECTS");
    if (!window) return span;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
    {
        if (v.col != colour) continue;
        span.top = span.any ? std::min(span.top, v.pos.y) : v.pos.y;
        span.bottom = span.any ? std::max(span.bottom, v.pos.y) : v.pos.y;
        span.any = true;
    }
    return span;
}

// While stage objects are dragged over a row, the row shows where they would go: a frame
// round a null object or a collection they would move into, a bar across the top edge of a row
// they would be placed before, nothing where the release does nothing. The press itself draws
// an arrow from where it began.
TEST_F(ObjectsWindowTest, ADraggedRowMarksWhereItsDropWouldGo)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    TestObject* inside = Add(4, glm::vec3(0.0f), "Inside");
    MoveIntoObjectCollection(inside, *stage);
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* d = Add(4, glm::vec3(0.0f), "D");
    TestObject* e = Add(4, glm::vec3(0.0f), "E");
    TestObject* f = Add(4, glm::vec3(0.0f), "F");
    const std::vector<float> rows = RowsY();  // Stage, Inside, Rig, D, E, F
    ASSERT_EQ(rows.size(), 6u);
    const float height = ImGui::GetFrameHeight();

    // D, then E with Ctrl: a drag of several objects led by a stage object.
    Click(rows[3]);
    Click(rows[4], true);
    ASSERT_EQ(Selected().size(), 2u);
    Mouse(rows[3], false);
    Frame();
    Mouse(rows[3], true);
    Frame();
    Mouse(rows[3] - 20.0f, true);
    Frame();
    const ImDrawList* front = ImGui::GetForegroundDrawList();
    EXPECT_GT(front->VtxBuffer.Size, 0) << "the arrow of the held press";
    ASSERT_NE(DragDropState().payload, nullptr);

    const struct
    {
        float y;
        bool mark, frame;
        const char* what;
    } cases[] = {
        {rows[2], true, true, "into the null object"},
        {rows[0], true, true, "into the collection"},
        {rows[5], true, false, "before a row of the same list"},
        {rows[3], false, false, "onto the row that leads the drag"},
        {rows[1], false, false, "onto a row of another collection"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mouse(c.y, true);
        Frame();
        const MarkSpan span = DropMarksDrawn();
        ASSERT_EQ(span.any, c.mark) << span.top << " to " << span.bottom;
        if (!c.mark) continue;
        EXPECT_LE(span.top, c.y);
        EXPECT_GT(span.top, c.y - height);
        if (c.frame)
            EXPECT_GT(span.bottom - span.top, height * 0.8f);
        else
            EXPECT_LT(span.bottom - span.top, height * 0.3f);
    }
    Mouse(rows[2], false);
    Frame();
    EXPECT_EQ(d->Parent.current, rig);
    EXPECT_EQ(e->Parent.current, rig);
    EXPECT_EQ(f->Parent.current, nullptr);
    ClearDragPayload();

    // A drag led by a collection marks no object row, and a null object over its own row does
    // not go into itself: neither drop does anything.
    const auto dragFrom = [&](float y, float over) {
        Mouse(y, false);
        Frame();
        Mouse(y, true);
        Frame();
        Mouse(y - 20.0f, true);
        Frame();
        EXPECT_NE(DragDropState().payload, nullptr);
        Mouse(over, true);
        Frame();
        const bool marked = DropMarksDrawn().any;
        Mouse(over, false);
        Frame();
        Frame();
        return marked;
    };
    const std::vector<float> now = RowsY();  // Stage, Inside, Rig (holding D and E, closed), F
    ASSERT_EQ(now.size(), 4u);
    Click(now[0]);
    Click(now[3], true);
    ASSERT_TRUE(GetObjectsWindow().IsSelected(stage));
    EXPECT_FALSE(dragFrom(now[0], now[2])) << "a collection and an object over a null object";
    EXPECT_EQ(f->Parent.current, nullptr);
    EXPECT_EQ(inside->Parent.current, nullptr);
    Click(now[2]);
    EXPECT_FALSE(dragFrom(now[2] + 4.0f, now[2])) << "a null object over its own row";
    EXPECT_EQ(rig->Parent.current, nullptr);
}
}  // namespace

namespace
{
// A 3D model whose file is missing stands out in the list: its icon in the warning tint and a
// frame of that tint round its name. The other rows draw nothing in that tint.
// The canvas-map editor shows an object only while its own flag and every collection up the
// chain it is listed under are shown: a group's child by its group's collection, a collection's
// parents however many there are.
TEST_F(ObjectsWindowTest, TheCanvasMapsShowAnObjectOnlyWhereEveryCollectionAboveItIsShown)
{
    VXObjectCollection* outer = NewObjectCollection("Outer");
    VXObjectCollection* inner = NewObjectCollection("Inner");
    MoveIntoObjectCollection(inner, *outer);
    TestObject* rig = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Rig");
    TestObject* member = Add(4, glm::vec3(1.0f, 0.0f, 0.0f), "Member");
    TestObject* child = Add(4, glm::vec3(2.0f, 0.0f, 0.0f), "Child");
    TestObject* loose = Add(4, glm::vec3(3.0f, 0.0f, 0.0f), "Loose");
    for (TestObject* o : {rig, member}) MoveIntoObjectCollection(o, *inner);
    AttachActorToParent(child, rig, false);
    ASSERT_EQ(child->Collection.current, nullptr);
    struct Case
    {
        bool outerShown, innerShown, ownShown;
        const ViewportActor* object;
        bool shown;
    };
    const Case cases[] = {
        {true, true, true, member, true},   {true, true, false, member, false}, {true, false, true, member, false},
        {false, true, true, member, false}, {true, true, true, child, true},    {false, true, true, child, false},
        {true, false, true, child, false},  {false, false, true, loose, true},
    };
    for (const Case& c : cases)
    {
        outer->ShownInCanvasMaps = c.outerShown;
        inner->ShownInCanvasMaps = c.innerShown;
        for (TestObject* o : {member, child, loose}) o->ShownInCanvasMaps = c.ownShown;
        const std::string what = std::string(c.object->Name.Text()) + (c.outerShown ? " outer" : " -outer") +
                                 (c.innerShown ? " inner" : " -inner") + (c.ownShown ? " own" : " -own");
        EXPECT_EQ(IsActorShownInCanvasMap(c.object), c.shown) << what;
        EXPECT_EQ(IsShownInCanvasMaps(c.object), c.shown) << what << " (the editor)";
    }
    EXPECT_FALSE(IsCollectionChainShownInCanvasMap(inner)) << "the outer collection is hidden";

    // Canvas folders nest as deep as they like, however few object collections there are.
    std::vector<VXObjectCollection*> folders;
    for (int depth = 0; depth < 4; ++depth)
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        if (!folders.empty())
        {
            folder->Parent.SetSilently(folders.back());
            folders.back()->Collections.items.push_back(folder);
        }
        CanvasCollectionList().push_back(folder);
        folders.push_back(folder);
    }
    folders.front()->ShownInCanvasMaps = false;
    EXPECT_FALSE(IsCollectionChainShownInCanvasMap(folders.back())) << "the outermost canvas folder is hidden";
    folders.front()->ShownInCanvasMaps = true;
    EXPECT_TRUE(IsCollectionChainShownInCanvasMap(folders.back()));
}

// A video screen's row shows the icon of its shape, as the add menu and the toolbar list it.
TEST_F(ObjectsWindowTest, AVideoScreensRowShowsTheIconOfItsShape)
{
    // Icons are drawn only from an atlas; the frames are never rendered, so any id stands in.
    const ImTextureID atlas = IconAtlasTexture;
    IconAtlasTexture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1));
    const std::pair<int32_t, int> cases[] = {{VideoScreenShape_Flat, 20}, {1, 64}, {2, 48}, {3, 63}};
    for (const auto& [shape, icon] : cases)
    {
        ClearStage();
        auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 32), shape);
        root->AddActor(screen);
        Frame();
        // The corners drawn with an icon's first texture corner.
        const auto corners = [](int of) {
            ImVec2 uv0, uv1;
            IconUvPair(of, uv0, uv1);
            int n = 0;
            if (const ImGuiWindow* window = ImGui::FindWindowByName("OBJECTS"))
                for (const ImDrawVert& v : window->DrawList->VtxBuffer) n += v.uv.x == uv0.x && v.uv.y == uv0.y ? 1 : 0;
            return n;
        };
        EXPECT_GT(corners(icon), 0) << "shape " << shape << ", icon " << icon;
        if (icon != 20)
        {
            EXPECT_EQ(corners(20), 0) << "shape " << shape << " shown as a flat screen";
        }
    }
    IconAtlasTexture = atlas;
}

TEST_F(ObjectsWindowTest, AModelWithoutItsFileIsMarkedInItsRow)
{
    Add(4, glm::vec3(0.0f), "Projector");
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->Name.SetText("Set piece");
    root->AddActor(model);
    const ImU32 warning = ImGui::GetColorU32(ImVec4(1.0f, 0.65f, 0.2f, 1.0f));
    const auto warned = [&]() {
        Frame();
        int count = 0;
        if (const ImGuiWindow* window = ImGui::FindWindowByName("OBJECTS"))
            for (const ImDrawVert& v : window->DrawList->VtxBuffer) count += v.col == warning ? 1 : 0;
        return count;
    };
    ASSERT_FALSE(model->Placeholder);
    EXPECT_EQ(warned(), 0);
    // Its load finds no file: it stands as its placeholder cube.
    model->LoadPending = true;
    model->UpdateFrame();
    model->LoadPending = false;
    ASSERT_TRUE(model->Placeholder);
    // The icon (a textured quad, 4 points) and the frame round the name (a stroke of more).
    EXPECT_GT(warned(), 4);
}
}  // namespace

TEST_F(ObjectsWindowTest, AFlagToggleFollowsTheFirstSelectedItemOverObjectsAndCollections)
{
    // The new value is the inverse of the first selected item that has the flag, objects before
    // collections; everything selected then takes it, as one undo step.
    struct Case
    {
        const char* what;
        uint32_t flag;
        bool objectsBefore[2];   // which of the two objects is selected is given by `select`
        bool select[2];
        bool folderBefore;
        bool selectFolder;
        bool after;              // the value every selected item holds afterwards
    };
    const Case cases[] = {
        {"first object shown: both hide", PropId_Hidden, {false, true}, {true, true}, false, false, true},
        {"first object hidden: both show", PropId_Hidden, {true, false}, {true, true}, false, false, false},
        {"an object goes before a hidden collection", PropId_Hidden, {false, false}, {true, false}, true, true, true},
        {"a collection alone", PropId_Hidden, {false, false}, {false, false}, false, true, true},
        {"locking follows the same rule", PropId_Locked, {true, false}, {true, true}, false, true, false},
    };
    for (const Case& c : cases)
    {
        ClearStage();
        GetObjectsWindow().ClearSelection();
        TestObject* objects[2] = {Add(4, glm::vec3(0.0f), "A"), Add(4, glm::vec3(0.0f), "B")};
        VXObjectCollection* folder = NewObjectCollection("Folder");
        auto flagOf = [&](VXObjectCollection* f) -> VXSimpleCallbackProperty<bool>& {
            return c.flag == PropId_Hidden ? f->Hidden : f->Locked;
        };
        auto objectFlag = [&](ViewportActor* o) -> VXSimpleCallbackProperty<bool>& {
            return c.flag == PropId_Hidden ? o->Hidden : o->Locked;
        };
        for (int i = 0; i < 2; ++i) objectFlag(objects[i]).SetSilently(c.objectsBefore[i]);
        flagOf(folder).SetSilently(c.folderBefore);
        ObjectsWindow& w = GetObjectsWindow();
        for (int i = 0; i < 2; ++i)
            if (c.select[i]) w.SelectActor(objects[i], false, false);
        if (c.selectFolder) w.SelectCollection(folder, false, false);
        undo->ClearHistory();

        w.ToggleSelectionFlag(c.flag);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(objectFlag(objects[i]).Value(), c.select[i] ? c.after : c.objectsBefore[i]) << c.what << " " << i;
        EXPECT_EQ(flagOf(folder).Value(), c.selectFolder ? c.after : c.folderBefore) << c.what;
        EXPECT_EQ(undo->History().size(), 1u) << c.what;

        ASSERT_TRUE(undo->Undo()) << c.what;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(objectFlag(objects[i]).Value(), c.objectsBefore[i]) << c.what << " " << i;
        EXPECT_EQ(flagOf(folder).Value(), c.folderBefore) << c.what;
    }
    // With nothing selected nothing changes and no step is made.
    ClearStage();
    GetObjectsWindow().ClearSelection();
    undo->ClearHistory();
    GetObjectsWindow().ToggleSelectionFlag(PropId_Hidden);
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(ObjectsWindowTest, ARightClickOnAnUnselectedRowAddsItToTheSelection)
{
    // The tree menu that opens then acts on both.
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    Click(rows[0]);
    ASSERT_EQ(Selected(), std::vector<ViewportActor*>{a});

    ImGuiIO& io = ImGui::GetIO();
    Mouse(rows[1], false);
    Frame();
    io.MouseDown[1] = true;
    Frame();
    io.MouseDown[1] = false;
    Frame();
    Frame();
    std::vector<ViewportActor*> selected = Selected();
    std::sort(selected.begin(), selected.end());
    std::vector<ViewportActor*> expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
}
