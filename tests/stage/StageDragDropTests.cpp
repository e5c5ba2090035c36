// What the stage accepts of a drag and what drops on stage objects and folders do; the drag
// record's lifecycle runs in real Dear ImGui frames with the mouse pressed and released.
#include "stage/ObservingTestObject.h"
#include "stage/StageTestKit.h"

#include "ui/HeadlessImGui.h"
#include "stage/StageDragDrop.h"
#include "stage/outputs/ContentSource.h"

using namespace stagetest;

class StageDragDropTest : public StageTest
{
protected:
    void TearDown() override
    {
        ClearDragPayload();
        StageTest::TearDown();
    }
    VXObjectCollection* Folder(VXObjectCollection* parent = nullptr, VXObjectType kind = VXType_ObjectCollection)
    {
        auto* f = CreateObjectWithNewId<VXObjectCollection>(kind);
        if (parent)
        {
            f->Parent.SetSilently(parent);
            parent->Collections.items.push_back(f);
        }
        ObjectCollectionList().push_back(f);
        return f;
    }
};

TEST_F(StageDragDropTest, StageObjectsAreAcceptedOnObjectsByTheirTypes)
{
    struct Case
    {
        int32_t dragged, target;
        bool accepted;
    };
    const Case cases[] = {
        {ViewportActorType_Canvas, ViewportActorType_NullObject, false},
        {ViewportActorType_Projector, ViewportActorType_NullObject, true},
        {ViewportActorType_Primitive, ViewportActorType_FixturePlacement, true},
        {ViewportActorType_Canvas, ViewportActorType_Thrower, true},
        {ViewportActorType_Canvas, ViewportActorType_Primitive, false},
        {ViewportActorType_Thrower, ViewportActorType_Model3D, true},
        {ViewportActorType_Thrower, ViewportActorType_Projector, false},
        {ViewportActorType_Primitive, ViewportActorType_Projector, true},
        {ViewportActorType_VideoScreen, ViewportActorType_Okul, true},
        {ViewportActorType_VortrackSensor, ViewportActorType_VortrackSystem, true},
        {ViewportActorType_Projector, ViewportActorType_OkulSystem, true},
        {ViewportActorType_Marker, ViewportActorType_Projector, false},
    };
    for (const Case& c : cases)
    {
        TestObject* dragged = Add(c.dragged);
        TestObject* target = Add(c.target);
        bool accepted = !c.accepted;
        EXPECT_TRUE(CanDropActorOnActor(dragged, target, accepted));
        EXPECT_EQ(accepted, c.accepted) << c.dragged << " onto " << c.target;

        // Through the payload the same answer, as a single item and as the first of several.
        SetDragPayload(dragged);
        accepted = !c.accepted;
        EXPECT_TRUE(CanDropPayloadOnActor(target, accepted));
        EXPECT_EQ(accepted, c.accepted);
        SetDragPayload(new VDragDropItemCollection({dragged, target}));
        accepted = !c.accepted;
        EXPECT_TRUE(CanDropPayloadOnActor(target, accepted));
        EXPECT_EQ(accepted, c.accepted);
        ClearDragPayload();
        ClearStage();
    }
}

TEST_F(StageDragDropTest, OverItselfNoIndicatorAndSpecialDragsFirst)
{
    TestObject* a = Add(ViewportActorType_Primitive);
    bool accepted = true;
    SetDragPayload(a);
    EXPECT_FALSE(CanDropPayloadOnActor(a, accepted)) << "an object dragged over itself shows nothing";
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(CanDropPayloadOnActor(nullptr, accepted));

    // A DMX drag is taken by timelines and node windows whatever the payload, not by the viewport.
    DragDropState().dmxUniverse = 2;
    DragDropState().dmxChannel = 10;
    for (auto [target, expected] : {std::pair{DropTarget_Timeline, true}, {DropTarget_NodeWindow, true},
                                    {DropTarget_Viewport, false}})
    {
        EXPECT_TRUE(CanDropPayloadOn(target, accepted));
        EXPECT_EQ(accepted, expected) << target;
    }
    ClearDragPayload();

    // A new object out of the toolbar is accepted by the viewport and by any object in it.
    DragDropState().newObjectType = ViewportActorType_Projector;
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_Viewport, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_Timeline, accepted));
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(CanDropPayloadOnActor(a, accepted));
    EXPECT_TRUE(accepted);
    ClearDragPayload();

    // Stage objects go to node windows and timelines, not into the viewport as such.
    SetDragPayload(a);
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_NodeWindow, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_Viewport, accepted));
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(CanDropPayloadOn(7, accepted)) << "an unknown target decides nothing";
    EXPECT_FALSE(CanDropItemOn(nullptr, DropTarget_Timeline, accepted));
}

TEST_F(StageDragDropTest, DropsOnObjectsParentOrObserve)
{
    TestObject* group = Add(ViewportActorType_NullObject, {1, 0, 0});
    TestObject* projector = AddObservingTestObject(*root, ViewportActorType_Projector, {3, 2, 1});
    TestObject* canvas = Add(ViewportActorType_Canvas);
    projector->UpdateWorldMatrix();
    const glm::vec3 world = projector->GetWorldPosition();

    DropItemsOnGroupActor(projector, group);
    EXPECT_EQ(projector->Parent.current, group) << "a projector dropped on a null object becomes its child";
    projector->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(projector->GetWorldPosition(), world), 0.0f, 1e-5f) << "keeping its place";
    DropItemsOnGroupActor(canvas, group);
    EXPECT_EQ(canvas->Parent.current, nullptr) << "canvases are no group members";
    DropItemsOnGroupActor(group, projector);
    EXPECT_EQ(group->Parent.current, nullptr) << "only groups take drops";

    TestObject* screen = Add(ViewportActorType_Primitive);
    TestObject* other = Add(ViewportActorType_Primitive);
    EXPECT_TRUE(DropOnViewportActor(screen, projector));
    EXPECT_EQ(projector->ObservedObjects.Items(), std::vector<ViewportActor*>{screen});
    VDragDropItemCollection several({other, projector, canvas});
    EXPECT_TRUE(DropOnViewportActor(&several, projector));
    EXPECT_EQ(projector->ObservedObjects.Items(), (std::vector<ViewportActor*>{screen, other}))
        << "the objects of a collection, not the target itself";
    EXPECT_FALSE(DropOnViewportActor(projector, projector));
    EXPECT_FALSE(DropOnViewportActor(nullptr, projector));
}

// A stage object that takes content areas, keeping those it is given, and observed objects.
class AreaTaker : public ObservingTestObject
{
public:
    using ObservingTestObject::ObservingTestObject;
    bool CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2*, bool) override
    {
        received.insert(received.end(), areas.begin(), areas.end());
        return true;
    }
    std::vector<InputContentArea*> received;
};

// Canvases dragged out of a list come as several items: over a fixture the drop is shown as
// taken, and the drop hands the fixture each canvas's content as a single canvas's drop does.
TEST_F(StageDragDropTest, CanvasesDraggedAsSeveralItemsAreMappedOntoTheObject)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {}, "Canvas");
    TestObject* second = Add(ViewportActorType_Canvas, {}, "Second");
    TestObject* box = Add(ViewportActorType_Primitive);
    auto source = std::make_unique<ContentSource>(canvas);
    auto secondSource = std::make_unique<ContentSource>(second);
    canvas->SourceEntry = source.get();
    second->SourceEntry = secondSource.get();
    auto* fixture = CreateObjectWithNewId<AreaTaker>(glm::vec3(0.0f), ViewportActorType_Fixture);
    root->AddActor(fixture);

    SetDragPayload(new VDragDropItemCollection({canvas, box, second}));
    bool accepted = false;
    EXPECT_TRUE(CanDropPayloadOnActor(fixture, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(DropOnViewportActor(DragDropState().payload, fixture));
    EXPECT_EQ(fixture->received, (std::vector<InputContentArea*>{source->DefaultArea, secondSource->DefaultArea}));
    EXPECT_EQ(fixture->ObservedObjects.Items(), std::vector<ViewportActor*>{box});
    ClearDragPayload();

    fixture->received.clear();
    EXPECT_TRUE(DropOnViewportActor(canvas, fixture));
    EXPECT_EQ(fixture->received, std::vector<InputContentArea*>{source->DefaultArea}) << "a single canvas";
    canvas->SourceEntry = second->SourceEntry = nullptr;
}

// A null object dragged together with its child onto another group takes the child along:
// the child stays attached to it rather than moving beside it.
TEST_F(StageDragDropTest, AGroupDroppedWithItsChildKeepsTheChild)
{
    TestObject* truss = Add(ViewportActorType_NullObject, {5, 0, 0});
    TestObject* rig = Add(ViewportActorType_NullObject, {1, 0, 0});
    TestObject* bulb = Add(ViewportActorType_Primitive, {2, 0, 0});
    TestObject* lamp = Add(ViewportActorType_Primitive, {3, 0, 0});
    AttachActorToParent(bulb, rig, false);
    VDragDropItemCollection several({rig, bulb, lamp});
    DropItemsOnGroupActor(&several, truss);
    EXPECT_EQ(rig->Parent.current, truss);
    EXPECT_EQ(bulb->Parent.current, rig);
    EXPECT_EQ(lamp->Parent.current, truss);
    EXPECT_EQ(truss->Children.Items(), (std::vector<ViewportActor*>{rig, lamp}));
}

TEST_F(StageDragDropTest, FoldersTakeObjectsAndSubFoldersButNeverTheirOwnAncestors)
{
    VXObjectCollection* top = Folder();
    VXObjectCollection* sub = Folder(top);
    VXObjectCollection* deeper = Folder(sub);
    VXObjectCollection* canvases = Folder(nullptr, VXType_CanvasCollection);
    TestObject* group = Add(ViewportActorType_NullObject);
    TestObject* box = Add(ViewportActorType_Primitive);
    TestObject* canvas = Add(ViewportActorType_Canvas);
    AttachActorToParent(box, group, false);

    MoveIntoObjectCollection(box, *sub);
    EXPECT_EQ(box->Collection.current, sub);
    EXPECT_EQ(sub->Children.Items(), std::vector<ViewportActor*>{box});
    EXPECT_EQ(box->Parent.current, nullptr) << "it leaves its group";
    MoveIntoObjectCollection(box, *top);
    EXPECT_TRUE(sub->Children.Empty());
    EXPECT_EQ(top->Children.Items(), std::vector<ViewportActor*>{box});

    MoveIntoObjectCollection(canvas, *top);
    EXPECT_EQ(canvas->Collection.current, nullptr) << "canvases only go into canvas folders";
    MoveIntoObjectCollection(canvas, *canvases);
    EXPECT_EQ(canvas->Collection.current, canvases);

    EXPECT_TRUE(IsObjectCollectionAncestorOf(*top, deeper));
    EXPECT_FALSE(IsObjectCollectionAncestorOf(*deeper, top));
    MoveIntoObjectCollection(top, *top);
    MoveIntoObjectCollection(top, *deeper);
    EXPECT_EQ(top->Parent.current, nullptr) << "a folder never goes into itself or below itself";
    EXPECT_EQ(deeper->Collections.Size(), 0u);
    MoveIntoObjectCollection(deeper, *top);
    EXPECT_EQ(deeper->Parent.current, top);
    EXPECT_TRUE(sub->Collections.Empty());
    EXPECT_EQ(top->Collections.Items(), (std::vector<VXObjectCollection*>{sub, deeper}));
}

// Object folders and canvas folders are two trees: a drop never carries a stage object or a
// folder into the other one, where neither window would show it.
TEST_F(StageDragDropTest, NothingIsDroppedIntoTheOtherFolderTree)
{
    VXObjectCollection* objects = Folder();
    VXObjectCollection* canvases = Folder(nullptr, VXType_CanvasCollection);
    VXObjectCollection* objectSub = Folder(objects);
    VXObjectCollection* canvasSub = Folder(canvases, VXType_CanvasCollection);
    TestObject* box = Add(ViewportActorType_Primitive);
    MoveIntoObjectCollection(box, *objects);

    MoveIntoObjectCollection(box, *canvases);
    EXPECT_EQ(box->Collection.current, objects) << "a stage object stays in its object folder";
    EXPECT_TRUE(canvases->Children.Empty());
    MoveIntoObjectCollection(objectSub, *canvases);
    EXPECT_EQ(objectSub->Parent.current, objects) << "an object folder stays out of canvas folders";
    MoveIntoObjectCollection(canvasSub, *objects);
    EXPECT_EQ(canvasSub->Parent.current, canvases) << "a canvas folder stays out of object folders";
    EXPECT_EQ(objects->Collections.Items(), std::vector<VXObjectCollection*>{objectSub});
    EXPECT_EQ(canvases->Collections.Items(), std::vector<VXObjectCollection*>{canvasSub});

    // The same items dragged together are each held to their own tree.
    VDragDropItemCollection several({box, objectSub});
    MoveIntoObjectCollection(&several, *canvasSub);
    EXPECT_EQ(box->Collection.current, objects);
    EXPECT_EQ(objectSub->Parent.current, objects);
    EXPECT_TRUE(canvasSub->Children.Empty());
    EXPECT_TRUE(canvasSub->Collections.Empty());
}

TEST_F(StageDragDropTest, ThePayloadLastsOneFrameAfterTheRelease)
{
    HeadlessImGui imgui;
    TestObject* box = Add(ViewportActorType_Primitive);
    ImGuiIO& io = ImGui::GetIO();
    // One editor frame: the button state, what a drop target reads, then the frame's end.
    auto frame = [&](bool down) {
        io.MouseDown[0] = down;
        VDragDropItem* seen = nullptr;
        imgui.Frame([&] {
            seen = DragDropState().payload;
            EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
        });
        return seen;
    };
    io.MousePos = ImVec2(100, 100);
    frame(false);
    frame(false);  // a release with nothing held marks nothing
    frame(true);
    SetDragPayload(new VDragDropItemCollection({box}));
    EXPECT_NE(frame(true), nullptr);
    EXPECT_NE(frame(true), nullptr);
    EXPECT_NE(frame(false), nullptr) << "the release frame";
    EXPECT_TRUE(DragDropState().released);
    EXPECT_NE(frame(false), nullptr) << "the frame after the release still sees the drop";
    EXPECT_EQ(frame(false), nullptr) << "and then it is gone";
    EXPECT_FALSE(DragDropState().released);
    EXPECT_EQ(GetFirstDragItem(), nullptr);
}

TEST_F(StageDragDropTest, ASelectionDragCarriesCollectionsThenItemsWithoutWhatASelectedAncestorCarries)
{
    VXObjectCollection* top = Folder();
    VXObjectCollection* sub = Folder(top);
    VXObjectCollection* deeper = Folder(sub);
    TestObject* lamp = Add(ViewportActorType_Primitive, {0, 0, 0}, "Lamp");
    TestObject* box = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    TestObject* cursor = Add(ViewportActorType_Primitive, {0, 0, 0}, "Under the cursor");
    lamp->Collection.SetSilently(top);
    box->Collection.SetSilently(deeper);
    GetStageDragDropHooks().objectsWindowSelection = [&](std::vector<VXObjectCollection*>& folders,
                                                         std::vector<ViewportActor*>& objects) {
        folders = {top, sub, deeper};
        objects = {lamp, box};
    };
    StartSelectionDrag(cursor, SelectionDrag_ObjectsWindow);
    auto* payload = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(payload, nullptr);
    // The sub-folder's own folder is selected, so it stays; the folder and box deeper down go
    // with their selected ancestor.
    EXPECT_EQ(payload->items, (std::vector<VDragDropItem*>{top, sub, lamp, cursor}));
    EXPECT_EQ(DragDropState().sourceWindow, -1);

    StartSelectionDrag(lamp, SelectionDrag_OutputMaps);
    payload = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->items, std::vector<VDragDropItem*>{lamp}) << "nothing selected there: only the item";
    GetStageDragDropHooks() = StageDragDropHooks{};
}
