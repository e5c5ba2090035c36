// The mouse over the Viewport window in real Dear ImGui frames on a real stage, picked through
// the real pick target: clicks, Ctrl+clicks, rectangles, drags out, drops in, right clicks and
// the gizmo's claim on a press.
#include "ui/HeadlessImGui.h"
#include "ui/TooltipText.h"
#include "ui/NewObjectPopups.h"
#include "ui/Tooltips.h"
#include "ui/WindowRegistry.h"
#include "core/object/UndoApplier.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "devices/DevicesRegistration.h"
#include "support/FedRttrpReceiver.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageInspectorPieces.h"
#include "stage/ObservingTestObject.h"
#include "stage/StageTestKit.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"
#include "stage/objects/VProjector.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportMouse.h"
#include "panels/ViewportWindow.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <imgui_internal.h>

using namespace stagetest;

namespace
{
std::shared_ptr<TriangleMesh> Square(float half)
{
    auto m = std::make_shared<TriangleMesh>();
    m->positions = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}
}  // namespace

class ViewportMouseTest : public StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        ui = std::make_unique<HeadlessImGui>(ImVec2(1280, 800));
        ClearDragPayload();
        CancelMeasureMode();
        viewport = GetStageViewport();
        ASSERT_NE(viewport, nullptr);
        // A wall 2 m behind, a projector in front of it, a small marker-sized object and a
        // second object to the side (right of the toolbar column).
        wall = Panel(ViewportActorType_Primitive, {0, 0, -2}, 3.0f);
        projector = Panel(ViewportActorType_Projector, {0, 0, 0}, 0.4f, true);
        side = Panel(ViewportActorType_NullObject, {2.5f, 1.5f, 0}, 0.3f);
        tiny = Panel(ViewportActorType_Primitive, {4.0f, -1.5f, 0}, 0.02f);
        Frame();
        Frame();
        viewport->LookAt({0, 0, 8}, {0, 0, 0});
        viewport->ReadPickBuffer();
        GetObjectsWindow().ClearSelection();
    }
    void TearDown() override
    {
        ClearDragPayload();
        GetViewportMouseHooks() = ViewportMouseHooks{};
        GetObjectsWindow().ClearSelection();
        ClearMeasures();
        ui.reset();
        StageTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    TestObject* Panel(int32_t type, const glm::vec3& position, float half, bool observing = false)
    {
        TestObject* o = observing ? AddObservingTestObject(*root, type, position) : Add(type, position);
        o->Mesh = Square(half);
        o->MeshBuilt = true;
        o->BoundsHalfExtents = glm::vec3(half, half, 0.0f);
        o->UpdateWorldMatrix();
        return o;
    }
    void Frame()
    {
        ui->Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    }
    // Frames enough for the next press not to count as a double click.
    void Settle()
    {
        for (int i = 0; i < 30; ++i) Frame();
    }
    ImVec2 ScreenOf(const glm::vec3& world) const
    {
        glm::vec2 at(0.0f);
        EXPECT_TRUE(viewport->ProjectToScreen(world, at));
        return ImVec2(static_cast<float>(viewport->screenOrigin.x) + at.x, static_cast<float>(viewport->screenOrigin.y) + at.y);
    }
    void Click(ImVec2 at, bool ctrl = false, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.KeyCtrl = ctrl;
        Frame();
        io.MouseDown[button] = true;
        Frame();
        io.MouseDown[button] = false;
        Frame();
        io.KeyCtrl = false;
        Settle();
    }
    void Drag(ImVec2 from, ImVec2 to, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        Frame();
        io.MouseDown[button] = true;
        Frame();
        for (int i = 1; i <= 4; ++i)
        {
            io.MousePos = ImVec2(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
            Frame();
        }
    }
    void Release(int button = 0)
    {
        ImGui::GetIO().MouseDown[button] = false;
        Frame();
        Settle();
    }
    std::vector<ViewportActor*> Selected() const { return GetObjectsWindow().SelectedObjects; }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<HeadlessImGui> ui;
    StageViewport* viewport = nullptr;
    TestObject *wall = nullptr, *projector = nullptr, *side = nullptr, *tiny = nullptr;
};

TEST_F(ViewportMouseTest, AClickSelectsOnlyTheObjectUnderTheCursorAndCtrlTogglesIt)
{
    GetObjectsWindow().SelectActor(wall, false, false);
    GetObjectsWindow().SelectActor(side, false, false);
    Click(ScreenOf(projector->GetWorldPosition()));
    ASSERT_EQ(Selected(), std::vector<ViewportActor*>{projector});
    EXPECT_TRUE(projector->Selected);
    EXPECT_FALSE(wall->Selected) << "the wall behind is not picked";
    EXPECT_FALSE(side->Selected);

    Click(ScreenOf(side->GetWorldPosition()), true);
    EXPECT_EQ(Selected(), (std::vector<ViewportActor*>{projector, side}));
    Click(ScreenOf(projector->GetWorldPosition()), true);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side});
    EXPECT_FALSE(projector->Selected);

    // Empty space clears the selection.
    Click(ScreenOf({0, 3.5f, 0}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(side->Selected);
}

TEST_F(ViewportMouseTest, ARectangleOfTenByTenSelectsWhatIsInsideAndNineByElevenNothing)
{
    const ImVec2 centre = ScreenOf(tiny->GetWorldPosition());
    struct Case
    {
        ImVec2 size;
        bool selects;
    };
    for (const Case& c : {Case{{10, 10}, true}, Case{{9, 11}, false}})
    {
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(side, false, false);
        Drag(ImVec2(centre.x - c.size.x / 2, centre.y - c.size.y / 2), ImVec2(centre.x + c.size.x / 2, centre.y + c.size.y / 2));
        EXPECT_EQ(viewport->IsRectangleSelectionActive(), c.selects);
        Release();
        if (c.selects)
            EXPECT_EQ(Selected(), std::vector<ViewportActor*>{tiny});
        else
            EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side}) << "too small a rectangle changes nothing";
    }
}

TEST_F(ViewportMouseTest, APressTheGizmoClaimsSelectsNothingAndCarriesNothingOut)
{
    GetObjectsWindow().SelectActor(side, false, false);
    viewport->links.gizmoWantsMouse = [](glm::vec2) { return true; };
    Click(ScreenOf(projector->GetWorldPosition()));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side});
    Drag(ScreenOf(projector->GetWorldPosition()), ScreenOf({1, 1, 0}));
    EXPECT_EQ(DragDropState().payload, nullptr);
    Release();
    viewport->links.gizmoWantsMouse = nullptr;
}

TEST_F(ViewportMouseTest, DraggingAnObjectCarriesItOutAlone)
{
    GetObjectsWindow().SelectActor(side, false, false);
    Drag(ScreenOf(projector->GetWorldPosition()), ScreenOf({1, 2, 0}));
    EXPECT_EQ(DragDropState().payload, static_cast<VDragDropItem*>(projector));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{projector});
    EXPECT_EQ(viewport->dragMode, ViewportDrag_Object);
    Release();
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{projector}) << "the release after a drag is no click";
    EXPECT_TRUE(side->ObservedObjects.items.empty());
    ClearDragPayload();

    // Let go over another object that takes it: the object observes it.
    Drag(ScreenOf(tiny->GetWorldPosition()), ScreenOf(projector->GetWorldPosition()));
    EXPECT_EQ(DragDropState().payload, static_cast<VDragDropItem*>(tiny));
    Release();
    EXPECT_EQ(projector->ObservedObjects.items, std::vector<ViewportActor*>{tiny});
}

TEST_F(ViewportMouseTest, DropsLandOnTheObjectUnderTheCursorOrOneMetreAboveTheFloor)
{
    // A stage object dragged in from the Objects window: a surface the projector takes becomes
    // an observed object in one undo step; a null object it refuses changes nothing.
    ImGuiIO& io = ImGui::GetIO();
    struct Case
    {
        TestObject* dragged;
        bool taken;
    };
    for (const Case& c : {Case{side, false}, Case{tiny, true}})
    {
        io.MousePos = ImVec2(1000, 700);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        SetDragPayload(c.dragged, -1);
        io.MousePos = ScreenOf(projector->GetWorldPosition());
        Frame();
        bool accepted = false;
        const glm::vec2 cursor(io.MousePos.x - viewport->screenOrigin.x, io.MousePos.y - viewport->screenOrigin.y);
        EXPECT_TRUE(CanDropOnViewportAt(*viewport, cursor, accepted));
        EXPECT_EQ(accepted, c.taken);
        const size_t undoBefore = undo->History().size();
        Release();
        ClearDragPayload();
        if (c.taken)
            EXPECT_EQ(projector->ObservedObjects.items, std::vector<ViewportActor*>{tiny});
        else
            EXPECT_TRUE(projector->ObservedObjects.items.empty());
        EXPECT_EQ(undo->History().size(), undoBefore + (c.taken ? 1u : 0u));
    }

    // A toolbar kind dropped on empty space: made at the point under the cursor at y = 1.
    viewport->LookAt({0, 6, 8}, {0, 0, 0});
    viewport->ReadPickBuffer();
    SetNewStageObjectMaker(ViewportActorType_Marker, [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) {
        return static_cast<ViewportActor*>(CreateObject<TestObject>(id, position, ViewportActorType_Marker, 0));
    });
    io.MousePos = ImVec2(1000, 700);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    DragDropState().newObjectType = ViewportActorType_Marker;
    const glm::vec3 target(1.5f, 1.0f, 2.0f);
    io.MousePos = ScreenOf(target);
    Frame();
    const size_t undoBefore = undo->History().size();
    Release();
    SetNewStageObjectMaker(ViewportActorType_Marker, nullptr);
    std::vector<ViewportActor*> markers;
    CollectActorsOfTypes(markers, {ViewportActorType_Marker});
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(glm::distance(markers[0]->Position.current, target), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(markers[0]->Position.current.y, 1.0f);
    EXPECT_EQ(undo->History().size(), undoBefore + 1);
    const glm::vec2 lastClick = LastViewportClick();
    EXPECT_NEAR(lastClick.x + static_cast<float>(viewport->screenOrigin.x), ScreenOf(target).x, 1.0f)
        << "the mouse is held to whole pixels";
}

// An Okul camera or a projector let go over an Okul system joins the rig's own list of its kind,
// as the system's inspector adds it, in one undo step; nothing lands in the generic observed list,
// which the rig never reads.
TEST_F(ViewportMouseTest, ACameraOrProjectorDroppedOnAnOkulSystemJoinsTheRig)
{
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(1.5f, 1.5f, 0.0f));
    root->AddActor(system);
    system->CameraDistance = 20.0f;  // a box of 1 m, large enough to pick
    system->UpdateWorldMatrix();
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(-3.0f, -2.0f, 0.0f));
    auto* device = CreateObjectWithNewId<VProjector>(glm::vec3(-3.0f, 2.0f, 0.0f), 2);
    root->AddActor(camera);
    root->AddActor(device);
    Frame();
    viewport->ReadPickBuffer();
    ImGuiIO& io = ImGui::GetIO();
    struct Case
    {
        ViewportActor* dragged;
        VXObjectCollectionProperty<ViewportActor>* list;
    };
    for (const Case& c : {Case{camera, &system->Cameras}, Case{device, &system->Projectors}})
    {
        SCOPED_TRACE(c.dragged->Name.Text());
        io.MousePos = ImVec2(1000, 700);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        SetDragPayload(c.dragged, -1);
        io.MousePos = ScreenOf(system->GetWorldPosition());
        Frame();
        ASSERT_EQ(viewport->PickActorAt(glm::ivec2(static_cast<int>(io.MousePos.x) - viewport->screenOrigin.x,
                                                   static_cast<int>(io.MousePos.y) - viewport->screenOrigin.y)),
                  system);
        const size_t undoBefore = undo->History().size();
        Release();
        ClearDragPayload();
        EXPECT_EQ(c.list->Items(), std::vector<ViewportActor*>{c.dragged});
        EXPECT_TRUE(system->ObservedObjects.items.empty());
        EXPECT_EQ(undo->History().size(), undoBefore + 1);
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(system->Projectors.Items().empty());
    EXPECT_EQ(system->Cameras.Items(), std::vector<ViewportActor*>{camera});
}

TEST_F(ViewportMouseTest, ARightClickSelectsTheObjectOrRemembersThePlaceOnEmptySpace)
{
    GetObjectsWindow().SelectActor(side, false, false);
    Click(ScreenOf(projector->GetWorldPosition()), false, 1);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{projector}) << "the object menu's object, found by picking";
    const ImVec2 empty = ScreenOf({0, 3.5f, 0});
    Click(empty, false, 1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_NEAR(LastViewportClick().y + static_cast<float>(viewport->screenOrigin.y), empty.y, 1.0f);
    // The add menu it opened closes on the next click, which selects.
    Click(ScreenOf(projector->GetWorldPosition()));
    Click(ScreenOf(projector->GetWorldPosition()));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{projector});
}

TEST_F(ViewportMouseTest, MeasuringAndPointPlacingTakeTheClicksInsteadOfTheSelection)
{
    GetObjectsWindow().SelectActor(side, false, false);
    ToggleMeasureMode();
    ASSERT_TRUE(IsMeasureModeActive());
    Click(ScreenOf(projector->GetWorldPosition()));
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side}) << "a measure click selects nothing";
    CancelMeasureMode();

    // Placing points on the wall: the projector in front lets the click through to the wall.
    ViewportActor* placedOn = nullptr;
    glm::vec3 placedAt(0.0f);
    GetViewportMouseHooks().addSurfacePoint = [&](ViewportActor& target, glm::vec3 point) {
        placedOn = &target;
        placedAt = point;
    };
    SurfacePointPlacing() = {1, wall};
    Click(ScreenOf(projector->GetWorldPosition()));
    SurfacePointPlacing() = {};
    EXPECT_EQ(placedOn, wall);
    EXPECT_NEAR(placedAt.z, -2.0f, 1e-3f);
    EXPECT_NEAR(glm::length(glm::vec2(placedAt)), 0.0f, 0.05f);
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side}) << "placing points selects nothing";
}

// A measure's end snaps by what lies under the cursor: a screen, fixture, primitive or 3D model
// gives the point of its surface under the cursor, any other object (here a projector) its own
// position, and empty space the floor.
TEST_F(ViewportMouseTest, AMeasureEndTakesASurfacePointOrTheObjectsPosition)
{
    const bool snapBefore = GetVertexSnap();
    SetVertexSnap(false);
    struct Case
    {
        glm::vec3 clicked;  // a point of the object under the cursor
        glm::vec3 snapped;  // where the measure's end lands
    };
    const Case cases[] = {
        {{0.3f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.0f}},     // the projector: its position
        {{1.5f, 1.0f, -2.0f}, {1.5f, 1.0f, -2.0f}},    // the wall (a primitive): its surface
        {{2.7f, 1.6f, 0.0f}, {2.5f, 1.5f, 0.0f}},      // a null object: its position
    };
    for (const Case& first : cases)
        for (const Case& second : cases)
        {
            SCOPED_TRACE(testing::Message() << "from " << first.clicked.x << " to " << second.clicked.x);
            ClearMeasures();
            GetObjectsWindow().ClearSelection();
            ToggleMeasureMode();
            ASSERT_TRUE(IsMeasureModeActive());
            Click(ScreenOf(first.clicked));
            ImGui::GetIO().MousePos = ScreenOf(second.clicked);
            Frame();
            Click(ScreenOf(second.clicked));
            ASSERT_EQ(CountMeasures(), 1);
            const MeasureObject* m = GetMeasureList().items[0];
            // A pixel of the cursor is about 3 cm on the wall.
            EXPECT_LT(glm::length(m->Point1.Value() - first.snapped), 0.06f) << m->Point1.Value().x << " " << m->Point1.Value().y;
            EXPECT_LT(glm::length(m->Point2.Value() - second.snapped), 0.06f) << m->Point2.Value().x << " " << m->Point2.Value().y;
            // The click that ends the measure is the tool's too: it neither selects nor carries
            // the object under it out.
            EXPECT_TRUE(Selected().empty()) << "a measure click selects nothing";
            EXPECT_FALSE(IsDragActive());
        }
    SetVertexSnap(snapBefore);
}

TEST_F(ViewportMouseTest, APlacingClickAddsATrackerFollowPointAsOneUndoStep)
{
    // As the program binds it: the click makes a point of the target.
    GetViewportMouseHooks().addSurfacePoint = [](ViewportActor& target, glm::vec3 point) { target.AddZovAdaruPoint(point); };
    RegisterObjectUndoHandlers(VXType_TransformCoordinator, ZovAdaruPointUndoHandlers());
    wall->Position.SetSilently({0.5f, 0.0f, -2.0f});
    wall->UpdateWorldMatrix();
    Frame();
    viewport->ReadPickBuffer();
    undo->ClearHistory();
    // The selected wall's gizmo, not drawn while points are placed, takes no click.
    GetObjectsWindow().SelectActor(wall, false, false);
    viewport->links.gizmoWantsMouse = [](glm::vec2) { return true; };
    SurfacePointPlacing() = {1, wall};
    Click(ScreenOf(glm::vec3(0.5f, 0.0f, -2.0f)));
    Click(ScreenOf(glm::vec3(1.0f, 0.5f, -2.0f)));
    SurfacePointPlacing() = {};
    viewport->links.gizmoWantsMouse = nullptr;
    ASSERT_EQ(wall->TrackFolObjPts.items.size(), 2u);
    const ZovAdaruPoint* second = wall->FollowPoint(1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(wall->FollowPoint(0)->Name.Text(), "CTP-01");
    EXPECT_STREQ(second->Name.Text(), "CTP-02");
    EXPECT_EQ(second->Owner, wall);
    // Kept in the object's frame: half a metre right and up of its centre.
    EXPECT_NEAR(second->Pos.current.x, 0.5f, 0.05f);  // within a pixel or two
    EXPECT_NEAR(second->Pos.current.y, 0.5f, 0.05f);
    EXPECT_NEAR(second->Pos.current.z, 0.0f, 1e-3f);
    EXPECT_EQ(undo->History().size(), 2u) << "one step per point";

    // The spheres are taken from the points in the next step and drawn with the object.
    wall->UpdateActor();
    EXPECT_EQ(wall->SpherePositions.size(), 2u);
    Frame();
    EXPECT_NE(wall->SphereBuffer, nullptr) << "drawn";

    const uint32_t id = second->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(wall->TrackFolObjPts.items.size(), 1u);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(wall->TrackFolObjPts.items.size(), 2u);
    const ZovAdaruPoint* again = wall->FollowPoint(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), id);
    EXPECT_EQ(again->Owner, wall);
    EXPECT_STREQ(again->Name.Text(), "CTP-02");
    UnregisterObjectUndoHandlers(VXType_TransformCoordinator);
}

TEST_F(ViewportMouseTest, ADoubleClickSelectsTheObjectAloneAndOpensItsEditor)
{
    if (!WindowRegistry) BuildWindowRegistry();
    VWindowBase** properties = WindowStateSlot(21);
    ASSERT_TRUE(properties && *properties);
    (*properties)->open = false;
    GetObjectsWindow().SelectActor(side, false, false);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ScreenOf(projector->GetWorldPosition());
    Frame();
    for (int i = 0; i < 2; ++i)
    {
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    Settle();
    EXPECT_EQ(Selected(), std::vector<ViewportActor*>{projector});
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_TRUE((*properties)->open) << "the Properties window opens on the object";
}

TEST_F(ViewportMouseTest, AClickOnAnObjectLetsGoOfTheMeasureSoThatDeleteKeepsIt)
{
    ToggleMeasureMode();
    PlaceMeasurePoint(false, {-2.0f, 1.5f, 0.0f});
    PlaceMeasurePoint(true, {-2.0f, 1.5f, 0.0f});
    PlaceMeasurePoint(true, {-0.8f, 1.5f, 0.0f});
    ASSERT_EQ(CountMeasures(), 1);
    MeasureObject* measure = GetMeasureList().items[0];
    Frame();
    Frame();

    // A press on point 2's arrow head, a few pixels from its tip toward point 1, selects the
    // measure as the one selection of the editor.
    GetObjectsWindow().SelectActor(side, false, false);
    const ImVec2 tip = ScreenOf(measure->Point2.Value()), other = ScreenOf(measure->Point1.Value());
    const glm::vec2 d = glm::normalize(glm::vec2(other.x - tip.x, other.y - tip.y));
    Click(ImVec2(tip.x + d.x * 8.0f, tip.y + d.y * 8.0f));
    EXPECT_EQ(GetMeasureList().selected, 0);
    EXPECT_TRUE(Selected().empty());

    // A click on the projector selects the projector alone: the measure is no longer selected.
    Click(ScreenOf(projector->GetWorldPosition()));
    ASSERT_EQ(Selected(), std::vector<ViewportActor*>{projector});
    EXPECT_EQ(GetMeasureList().selected, -1);

    // Delete over the picture takes the projector away and leaves the measure.
    const uint32_t projectorId = projector->VXId();  // the object is gone after the Delete
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[127] = true;
    Frame();
    io.KeysDown[127] = false;
    Frame();
    EXPECT_EQ(FindActorByVXId(projectorId), nullptr) << "the projector is deleted";
    ASSERT_EQ(CountMeasures(), 1) << "the measure stays";
    EXPECT_EQ(GetMeasureList().items[0], measure);
    projector = nullptr;

    // A measure being placed goes when another editor clears the selection.
    ToggleMeasureMode();
    PlaceMeasurePoint(true, {1.0f, 1.0f, 0.0f});
    ASSERT_TRUE(IsMeasureModeActive());
    DeselectEverything();
    EXPECT_FALSE(IsMeasureModeActive());
    EXPECT_EQ(CountMeasures(), 1);
    ClearMeasures();
}

// A click within 20 pixels of the picture's border is no viewport click: the object under the
// cursor is not selected and a selection stays; 30 pixels in, the same click selects.
TEST_F(ViewportMouseTest, AClickNearThePictureBorderIsNoViewportClick)
{
    // The camera close to the wall, so that the wall fills the whole picture.
    viewport->LookAt({0, 0, -1}, {0, 0, -2});
    Frame();
    viewport->ReadPickBuffer();
    const ImGuiWindow* picture = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "ViewportWindow")) picture = w;
    ASSERT_NE(picture, nullptr);
    const ImVec2 lo = picture->Pos, hi(picture->Pos.x + picture->Size.x, picture->Pos.y + picture->Size.y);
    const ImVec2 middle((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    const struct
    {
        const char* where;
        ImVec2 at;
        int button;
        bool selects;
    } cases[] = {
        {"10 px above the bottom edge", {middle.x, hi.y - 10.0f}, 0, false},
        {"10 px right of the left edge", {lo.x + 10.0f, middle.y}, 0, false},
        {"10 px below the top edge", {middle.x, lo.y + 10.0f}, 0, false},
        {"10 px left of the right edge", {hi.x - 10.0f, middle.y}, 0, false},
        {"30 px above the bottom edge", {middle.x, hi.y - 30.0f}, 0, true},
        {"30 px right of the left edge", {lo.x + 30.0f, middle.y}, 0, true},
        // A right click selects the object it opens the object menu for: near the border it
        // opens no menu and leaves the selection alone.
        {"right button, 10 px above the bottom edge", {middle.x, hi.y - 10.0f}, 1, false},
        {"right button, 10 px left of the right edge", {hi.x - 10.0f, middle.y}, 1, false},
        {"right button, 30 px above the bottom edge", {middle.x, hi.y - 30.0f}, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(side, false, false);
        Click(c.at, false, c.button);
        if (c.selects)
            EXPECT_EQ(Selected(), std::vector<ViewportActor*>{wall});
        else
            EXPECT_EQ(Selected(), std::vector<ViewportActor*>{side}) << "the selection is left as it was";
    }
    // Nor does a measuring click there place an end point.
    const struct
    {
        const char* where;
        ImVec2 at;
        bool places;
    } measures[] = {
        {"measuring, 10 px above the bottom edge", {middle.x, hi.y - 10.0f}, false},
        {"measuring, 10 px right of the left edge", {lo.x + 10.0f, middle.y}, false},
        {"measuring, 30 px above the bottom edge", {middle.x, hi.y - 30.0f}, true},
    };
    for (const auto& c : measures)
    {
        SCOPED_TRACE(c.where);
        ToggleMeasureMode();
        ASSERT_TRUE(IsMeasureModeActive());
        Click(c.at);
        const MeasureObject* measure = PendingMeasure();
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->point1Placed, c.places);
        CancelMeasureMode();
    }
}

// A stage object dragged in from the Objects window and dropped on a null object becomes its
// child in one undo step, where it stood in the world; the undo takes it out again.
TEST_F(ViewportMouseTest, AnObjectDroppedOnANullObjectBecomesItsChild)
{
    ImGuiIO& io = ImGui::GetIO();
    const glm::vec3 world = tiny->GetWorldPosition();
    io.MousePos = ImVec2(1000, 700);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    SetDragPayload(tiny, -1);
    io.MousePos = ScreenOf(side->GetWorldPosition());
    Frame();
    const size_t undoBefore = undo->History().size();
    Release();
    ClearDragPayload();
    EXPECT_EQ(tiny->Parent.current, side);
    EXPECT_EQ(side->Children.items, std::vector<ViewportActor*>{tiny});
    tiny->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(tiny->GetWorldPosition(), world), 1e-4f);
    EXPECT_EQ(undo->History().size(), undoBefore + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(tiny->Parent.current, nullptr);
    EXPECT_TRUE(side->Children.items.empty());
}

// Resting the pointer on an object with a note shows the note as a tooltip once the hover delay
// has passed; an object without one, or empty space, shows none.
TEST_F(ViewportMouseTest, ANotedObjectShowsItsNoteWhenThePointerRestsOnIt)
{
    projector->Notes.SetText("Check the lens %s");
    int64_t now = 1'000'000'000'000;
    SetTooltipClock([&now] { return now; });
    struct Case
    {
        const char* what;
        glm::vec3 at;
        std::string tip;
    };
    const Case cases[] = {
        {"the noted projector", projector->GetWorldPosition(), "Check the lens %s"},
        {"the wall without a note", glm::vec3(-1.2f, -1.2f, -2.0f), ""},
        {"empty space", glm::vec3(0.0f, 3.5f, 0.0f), ""},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        io.MousePos = ScreenOf(c.at);
        Frame();
        Frame();
        now += 5'000'000'000;
        Frame();
        Frame();
        EXPECT_EQ(LastTooltipText(), c.tip) << c.what;
    }
    SetTooltipClock(nullptr);
}

// A click on empty space, left or right, clears every editor's selection, not only the stage's:
// the right click then opens the add menu at that place.
TEST_F(ViewportMouseTest, AClickOnEmptySpaceClearsEveryEditorsSelection)
{
    for (int button : {0, 1})
    {
        int cleared = 0;
        SetSelectionClearer(SelectionSet_TimelineElements, [&cleared] { ++cleared; });
        GetObjectsWindow().SelectActor(side, false, false);
        Click(ScreenOf({0, 3.5f, 0}), false, button);
        SetSelectionClearer(SelectionSet_TimelineElements, {});
        EXPECT_TRUE(Selected().empty()) << "button " << button;
        EXPECT_GE(cleared, 1) << "the timeline's selection, button " << button;
        // Whatever the click opened closes again.
        Click(ScreenOf({0, 3.5f, 0}));
    }
}

// Dragging a measure's end point across the stage is the measure's drag alone: it draws no
// rectangle, and its release selects nothing in one and keeps the measure selected.
TEST_F(ViewportMouseTest, DraggingAMeasuresEndPointAcrossObjectsSelectsNoneOfThem)
{
    ToggleMeasureMode();
    PlaceMeasurePoint(false, {-2.0f, 1.5f, 0.0f});
    PlaceMeasurePoint(true, {-2.0f, 1.5f, 0.0f});
    PlaceMeasurePoint(true, {-0.8f, 1.5f, 0.0f});
    ASSERT_EQ(CountMeasures(), 1);
    MeasureObject* measure = GetMeasureList().items[0];
    Frame();
    Frame();

    // From point 2's arrow head down over the projector and past the object to the side.
    const ImVec2 tip = ScreenOf(measure->Point2.Value()), other = ScreenOf(measure->Point1.Value());
    const glm::vec2 d = glm::normalize(glm::vec2(other.x - tip.x, other.y - tip.y));
    Drag(ImVec2(tip.x + d.x * 8.0f, tip.y + d.y * 8.0f), ScreenOf({3.0f, -1.0f, 0.0f}));
    EXPECT_TRUE(IsMeasurePointDragged());
    EXPECT_FALSE(viewport->IsRectangleSelectionActive()) << "no rectangle is drawn under the measure's drag";
    Release();

    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(GetMeasureList().selected, 0) << "the dragged measure stays selected";
    ClearMeasures();
}

namespace
{
// A stage object that takes one type of device as its source, as a tracking system does.
class DeviceFedObject : public TestObject
{
public:
    DeviceFedObject(uint32_t id, const glm::vec3& position, int32_t takes)
        : TestObject(id, position, ViewportActorType_ZovAdaruSystem), takes(takes)
    {
    }
    std::vector<int32_t> GetSourceDeviceTypes() override { return {takes}; }
    void SetSourceDevice(VXObject* device) override { source = device; }
    int32_t takes;
    VXObject* source = nullptr;
};
}  // namespace

// A device dragged in from the Devices window and let go over an object feeds that object when
// the object takes devices of its type; over one that takes another type, or over empty space,
// nothing changes. The devices' own start-up binds how a dragged device tells its type.
TEST_F(ViewportMouseTest, ADeviceDroppedOnAnObjectThatTakesItsTypeBecomesItsSource)
{
    Registrar registrar;
    registrar.Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    vxtest::FedRttrpReceiver fed([] { return int64_t{0}; });
    const int32_t type = fed.device->DeviceType();
    auto makeFed = [this](const glm::vec3& at, int32_t takes) {
        auto* o = CreateObjectWithNewId<DeviceFedObject>(at, takes);
        o->Mesh = Square(0.3f);
        o->MeshBuilt = true;
        o->BoundsHalfExtents = glm::vec3(0.3f, 0.3f, 0.0f);
        o->UpdateWorldMatrix();
        root->AddActor(o);
        return o;
    };
    DeviceFedObject* taker = makeFed({-1.5f, 1.5f, 0.0f}, type);
    DeviceFedObject* other = makeFed({-1.5f, -1.5f, 0.0f}, type + 1);
    Frame();
    Frame();
    viewport->ReadPickBuffer();

    struct Case
    {
        const char* what;
        glm::vec3 at;
        DeviceFedObject* onto;
        bool taken;
    };
    const Case cases[] = {{"another type", other->GetWorldPosition(), other, false},
                          {"empty space", {0.0f, 3.5f, 0.0f}, nullptr, false},
                          {"its type", taker->GetWorldPosition(), taker, true}};
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        io.MousePos = ImVec2(1000, 700);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        SetDragPayload(fed.device, -1);
        io.MousePos = ScreenOf(c.at);
        Frame();
        Release();
        ClearDragPayload();
        if (c.onto)
        {
            EXPECT_EQ(c.onto->source, c.taken ? static_cast<VXObject*>(fed.device) : nullptr) << c.what;
        }
    }
    EXPECT_EQ(taker->source, static_cast<VXObject*>(fed.device));
    EXPECT_EQ(other->source, nullptr);
}

// The projector button dropped on the picture asks first: its creation popup opens in the
// picture with the point 1 m above the floor under the cursor, and nothing is made yet.
TEST_F(ViewportMouseTest, AProjectorDroppedFromTheToolbarAsksInItsPopupAtThePointOneMetreUp)
{
    viewport->LookAt({0, 6, 8}, {0, 0, 0});
    viewport->ReadPickBuffer();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1000, 700);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    DragDropState().newObjectType = ViewportActorType_Projector;
    const glm::vec3 target(-1.0f, 1.0f, 1.5f);
    io.MousePos = ScreenOf(target);
    Frame();
    const size_t undoBefore = undo->History().size();
    std::vector<ViewportActor*> before;
    CollectActorsOfTypes(before, {ViewportActorType_Projector});
    Release();

    ImGuiWindow* picture = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "ViewportWindow") && w->Active) picture = w;
    ASSERT_NE(picture, nullptr);
    const ImGuiID scope = ImHashStr("mainviewport_id", 0, picture->ID);
    EXPECT_TRUE(ImGui::IsPopupOpen(ImHashStr(kProjectorPopup, 0, scope), 0));
    const NewObjectDialogState& state = GetNewObjectDialogState();
    const glm::vec3 asked(state.Position[0], state.Position[1], state.Position[2]);
    EXPECT_NEAR(glm::distance(asked, target), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(asked.y, 1.0f);
    std::vector<ViewportActor*> after;
    CollectActorsOfTypes(after, {ViewportActorType_Projector});
    EXPECT_EQ(after.size(), before.size()) << "nothing is made before the popup's Add";
    EXPECT_EQ(undo->History().size(), undoBefore);
}

// Dragging one of several selected objects carries the selection out together, without the
// hidden ones; the selection stays as it was. An object that is not selected goes alone.
TEST_F(ViewportMouseTest, DraggingASelectedObjectCarriesTheVisibleSelectionOut)
{
    ObjectsWindow& window = GetObjectsWindow();
    window.SelectActor(projector, false, false);
    window.SelectActor(tiny, false, false);
    window.SelectActor(side, false, false);
    side->Hidden.current = true;
    Drag(ScreenOf(projector->GetWorldPosition()), ScreenOf({1, 2, 0}));
    auto* carried = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(carried, nullptr) << "several objects travel as one collection";
    std::vector<VDragDropItem*> items = carried->items;
    std::sort(items.begin(), items.end());
    std::vector<VDragDropItem*> expected{projector, tiny};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);
    EXPECT_EQ(Selected().size(), 3u) << "a drag of the selection keeps it";
    EXPECT_EQ(viewport->dragMode, ViewportDrag_Object);
    // Let go over empty space: nothing takes the objects, and nothing changes.
    ImGui::GetIO().MousePos = ScreenOf({0, 3.5f, 0});
    Frame();
    Release();
    ClearDragPayload();
    side->Hidden.current = false;
}
