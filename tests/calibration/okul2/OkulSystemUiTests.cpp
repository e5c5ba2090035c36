// The Okul system in real Dear ImGui frames over a real stage: made from the viewport's add
// menu as one undo step that redo brings back whole, and copied and pasted with its world
// points as new objects.
#include "panels/ViewportFrameKit.h"

#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/tracker/TrackerPointTestKit.h"
#include "stage/SceneRoot.h"
#include "panels/ViewportMouse.h"

#include <imgui_internal.h>

#include <functional>
#include <string>

namespace
{
class OkulSystemUiTest : public vxtest::ViewportFrameTest
{
protected:
    void RegisterKinds() override { registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2); }
    // A rig on the stage: an Okul camera of the registered kind, and a system read from the
    // text that rigOf makes of the camera's id, finalised as after a load.
    void AddRig(const std::function<std::string(const std::string& cameraId)>& rigOf, VOkulCamera*& camera,
                VXOkulSystem*& system)
    {
        RegisterOkulCameraObject(*registrar);
        camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        ASSERT_TRUE(AddStageObject(camera));
        const rapidjson::Document d = Parse(rigOf(std::to_string(camera->VXId())));
        system = AsOkulSystem(CreateStageObject(d, false));
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(AddStageObject(system));
        system->FinalizeAfterLoad();
    }
    // The two actors selected in this order in the objects window, alone, and copied.
    void CopyInOrder(ViewportActor* first, ViewportActor* second)
    {
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        window.SelectActor(first, false, false);
        window.SelectActor(second, false, false);
        window.CopySelectionToClipboard(false);
    }
    // The clipboard pasted as one undo step, then the transforms and one frame brought up to date.
    void PasteAndFrame()
    {
        {
            ScopedUndoStep step("Paste");
            GetObjectsWindow().PasteFromClipboard();
        }
        GetSceneRoot()->UpdateTransforms();
        Frame();
    }
};
}  // namespace

TEST_F(OkulSystemUiTest, TheAddMenuMakesASystemInOneUndoStepThatRedoBringsBackWhole)
{
    VXOkulSystem* system = AsOkulSystem(AddFromViewportMenu("Okul System"));
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->Name.Text(), "Okul system 0");
    const uint32_t id = system->VXId();
    const std::string written = Write(*system);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(Objects().size(), 1u);
    VXOkulSystem* back = AsOkulSystem(Objects()[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(Write(*back), written);
}

TEST_F(OkulSystemUiTest, APastedSystemHasItsOwnWorldPoints)
{
    const rapidjson::Document d = Parse(
        R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Pos": [1, 0, 0],"Data": {"DotBoxSize": 96,)"
        R"("WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ScreenPoints": []}]}})");
    VXOkulSystem* system = AsOkulSystem(CreateStageObject(d, false));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(AddStageObject(system));
    ASSERT_NO_FATAL_FAILURE(CopyAndPaste(*system));
    Frame();
    ASSERT_EQ(Objects().size(), 2u);
    VXOkulSystem* copy = AsOkulSystem(Objects()[1]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->VXId(), system->VXId());
    EXPECT_EQ(copy->DotBoxSize.current, 96);
    ASSERT_EQ(copy->WorldPoints.Size(), 1u);
    EXPECT_NE(copy->WorldPoints.Items()[0], system->WorldPoints.Items()[0]);
    EXPECT_NE(copy->WorldPoints.Items()[0]->VXId(), 81u);
    EXPECT_STREQ(copy->WorldPoints.Items()[0]->Name.Text(), "Corner");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Objects().size(), 1u);
}

// A pasted system's screen points are seen by the cameras of the system copied: the camera stays
// where it is, and the copy's observations name it as the original's do; so are those of a
// system deleted and brought back by undo.
TEST_F(OkulSystemUiTest, APastedSystemsScreenPointsKeepTheirCameras)
{
    VOkulCamera* camera = nullptr;
    VXOkulSystem* system = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddRig(
        [](const std::string& cameraId) {
            return R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Pos": [1, 0, 0],"Data": {"DotBoxSize": 96,)"
                   R"("WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ScreenPoints": [)"
                   R"({"VXId": 82,"VXType": 49,"Name": "","ScreenPos": [0.25, 0.5],"Owner": )" +
                   cameraId + R"(,"Mode": 0}]}]}})";
        },
        camera, system));
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    ASSERT_EQ(system->WorldPoints.Items()[0]->ScreenPoints.Size(), 1u);
    ASSERT_EQ(system->WorldPoints.Items()[0]->ScreenPoints.Items()[0]->Owner.current, camera);

    ASSERT_NO_FATAL_FAILURE(CopyAndPaste(*system));
    // The frame's stage step, as the application's update runs it.
    GetSceneRoot()->UpdateTransforms();
    Frame();
    VXOkulSystem* copy = nullptr;
    for (VXObject* o : Objects())
        if (VXOkulSystem* s = AsOkulSystem(o); s && s != system) copy = s;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->WorldPoints.Size(), 1u);
    OKUL2WorldPoint* world = copy->WorldPoints.Items()[0];
    ASSERT_NE(world, system->WorldPoints.Items()[0]);
    ASSERT_EQ(world->ScreenPoints.Size(), 1u);
    OKUL2ScreenPoint* screen = world->ScreenPoints.Items()[0];
    EXPECT_NE(screen, system->WorldPoints.Items()[0]->ScreenPoints.Items()[0]);
    EXPECT_EQ(screen->Owner.current, camera);
    EXPECT_FALSE(screen->PendingOwner.pending);

    // Deleted and brought back by undo, the original's observations are seen by it again.
    GetObjectsWindow().ClearSelection();
    GetObjectsWindow().SelectActor(system, false, false);
    DeleteSelectionAsUndoStep();
    ASSERT_TRUE(Undo());
    GetSceneRoot()->UpdateTransforms();
    VXOkulSystem* back = nullptr;
    for (VXObject* o : Objects())
        if (VXOkulSystem* s = AsOkulSystem(o); s && s != copy) back = s;
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->WorldPoints.Size(), 1u);
    ASSERT_EQ(back->WorldPoints.Items()[0]->ScreenPoints.Size(), 1u);
    EXPECT_EQ(back->WorldPoints.Items()[0]->ScreenPoints.Items()[0]->Owner.current, camera);
    UnregisterOkulCameraObject();
}

// A double click on the system's box in the viewport makes it the Okul v2 run's system, as one
// undoable change, and opens the Okul 2.0 window.
TEST_F(OkulSystemUiTest, ADoubleClickInTheViewportOpensTheOkul2WindowOnTheSystem)
{
    ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(system));
    system->UpdateWorldMatrix();
    OKULControllerV2* controller = GetOkulControllerV2();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->ParentSystem.current, nullptr);
    Frame();
    Frame();
    viewport.LookAt({0.0f, 0.5f, 6.0f}, {0.0f, 0.0f, 0.0f});
    viewport.ReadPickBuffer();
    // The box keeps one apparent size, a twentieth of its distance: its middle is hit.
    const ImVec2 at = ScreenOf(glm::vec3(0.0f));
    DoubleClick(at);
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{system});
    EXPECT_EQ(controller->ParentSystem.current, system);
    EXPECT_TRUE(controller->open);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(controller->ParentSystem.current, nullptr) << "one undoable change";
}

// A rig copied whole (the system with its camera) is a rig of its own: the copy's camera list
// and its screen points name the camera's copy, as a group pasted with its members holds the
// copies; a camera left behind stays the original (the test above).
TEST_F(OkulSystemUiTest, ASystemPastedWithItsCameraNamesTheCamerasCopy)
{
    VOkulCamera* camera = nullptr;
    VXOkulSystem* system = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddRig(
        [](const std::string& cameraId) {
            return R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Pos": [1, 0, 0],"Data": {"Cameras": [)" +
                   cameraId +
                   R"(],"DotBoxSize": 96,"WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ScreenPoints": [)"
                   R"({"VXId": 82,"VXType": 49,"Name": "","ScreenPos": [0.25, 0.5],"Owner": )" +
                   cameraId + R"(,"Mode": 0}]}]}})";
        },
        camera, system));
    ASSERT_EQ(system->Cameras.Items(), std::vector<ViewportActor*>{camera});

    CopyInOrder(system, camera);
    ASSERT_FALSE(GetClipboardText().empty());
    PasteAndFrame();
    VXOkulSystem* copy = nullptr;
    VOkulCamera* cameraCopy = nullptr;
    for (VXObject* o : Objects())
    {
        if (VXOkulSystem* s = AsOkulSystem(o); s && s != system) copy = s;
        if (auto* c = dynamic_cast<VOkulCamera*>(o); c && c != camera) cameraCopy = c;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(cameraCopy, nullptr);
    EXPECT_EQ(copy->Cameras.Items(), std::vector<ViewportActor*>{cameraCopy});
    ASSERT_EQ(copy->WorldPoints.Size(), 1u);
    ASSERT_EQ(copy->WorldPoints.Items()[0]->ScreenPoints.Size(), 1u);
    EXPECT_EQ(copy->WorldPoints.Items()[0]->ScreenPoints.Items()[0]->Owner.current, cameraCopy);
    // The original rig keeps its own camera.
    EXPECT_EQ(system->Cameras.Items(), std::vector<ViewportActor*>{camera});
    UnregisterOkulCameraObject();
}

// A rig copied with the object that holds its tracker points follows the copies of those
// points, wherever the holder comes in the paste; the original rig keeps following its own.
TEST_F(OkulSystemUiTest, ASystemPastedWithItsTrackerPointsHolderFollowsThePointsCopy)
{
    auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    ASSERT_TRUE(AddStageObject(holder));
    ZovAdaruPoint* tracked = trackertest::AddTrackerPoint(*holder, "Tip", glm::vec3(0.0f, 1.0f, 0.0f));
    const rapidjson::Document d = Parse(
        R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Pos": [1, 0, 0],"Data": {"DotBoxSize": 96,)"
        R"("WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ZovAdaru": )" +
        std::to_string(tracked->VXId()) + R"(,"ScreenPoints": []}]}})");
    VXOkulSystem* system = AsOkulSystem(CreateStageObject(d, false));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(AddStageObject(system));
    system->FinalizeAfterLoad();
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    ASSERT_EQ(system->WorldPoints.Items()[0]->ZovAdaru.current, tracked);

    // The system first: its point is read before the tracker point's copy is made.
    CopyInOrder(system, holder);
    ASSERT_FALSE(GetClipboardText().empty());
    PasteAndFrame();
    VXOkulSystem* copy = nullptr;
    VPrimitive* holderCopy = nullptr;
    for (VXObject* o : Objects())
    {
        if (VXOkulSystem* s = AsOkulSystem(o); s && s != system) copy = s;
        if (auto* h = dynamic_cast<VPrimitive*>(o); h && h != holder) holderCopy = h;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(holderCopy, nullptr);
    ASSERT_EQ(holderCopy->TrackFolObjPts.items.size(), 1u);
    auto* trackedCopy = dynamic_cast<ZovAdaruPoint*>(holderCopy->TrackFolObjPts.items[0]);
    ASSERT_NE(trackedCopy, nullptr);
    ASSERT_NE(trackedCopy, tracked);
    ASSERT_EQ(copy->WorldPoints.Size(), 1u);
    EXPECT_EQ(copy->WorldPoints.Items()[0]->ZovAdaru.current, trackedCopy);
    EXPECT_EQ(system->WorldPoints.Items()[0]->ZovAdaru.current, tracked);
}

// Deleting an object that carries tracker points takes exactly the world points placed at its
// points, in the same undo step: undo brings them back paired with the points again, in their
// place in the list, and redo takes them again.
TEST_F(OkulSystemUiTest, DeletingATrackerHolderTakesItsWorldPointsAndUndoBringsThemBack)
{
    auto* gone = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    auto* kept = CreateObjectWithNewId<VPrimitive>(glm::vec3(-2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    ASSERT_TRUE(AddStageObject(gone));
    ASSERT_TRUE(AddStageObject(kept));
    ZovAdaruPoint* tip = trackertest::AddTrackerPoint(*gone, "Tip", glm::vec3(0.0f, 1.0f, 0.0f));
    ZovAdaruPoint* base = trackertest::AddTrackerPoint(*kept, "Base", glm::vec3(0.0f, -1.0f, 0.0f));
    const uint32_t tipId = tip->VXId(), baseId = base->VXId(), goneId = gone->VXId();
    const rapidjson::Document d = Parse(
        R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Data": {"WorldPoints": [)"
        R"({"VXId": 81,"VXType": 48,"Name": "Corner","ZovAdaru": )" + std::to_string(tipId) +
        R"(,"ScreenPoints": []},{"VXId": 82,"VXType": 48,"Name": "Floor","ZovAdaru": )" + std::to_string(baseId) +
        R"(,"ScreenPoints": []},{"VXId": 83,"VXType": 48,"Name": "Again","ZovAdaru": )" + std::to_string(tipId) +
        R"(,"ScreenPoints": []}]}})");
    VXOkulSystem* system = AsOkulSystem(CreateStageObject(d, false));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(AddStageObject(system));
    system->FinalizeAfterLoad();
    ASSERT_EQ(system->WorldPoints.Size(), 3u);
    // Each world point as (its id, the id of its tracker point).
    auto pairs = [system] {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const OKUL2WorldPoint* p : system->WorldPoints.Items())
            out.emplace_back(p->VXId(), p->ZovAdaru.current ? p->ZovAdaru.current->VXId() : 0u);
        return out;
    };
    const auto before = pairs();
    GetUndoController()->ClearHistory();

    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(gone, false, false);
    DeleteSelectionAsUndoStep();
    Frame();
    ASSERT_EQ(FindObjectById(goneId), nullptr);
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{82u, baseId}}));
    EXPECT_EQ(FindObjectById(81), nullptr);
    EXPECT_EQ(FindObjectById(83), nullptr);

    ASSERT_TRUE(GetUndoController()->Undo());
    Frame();
    ASSERT_NE(FindObjectById(goneId), nullptr);
    EXPECT_EQ(pairs(), before);

    ASSERT_TRUE(GetUndoController()->Redo());
    Frame();
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{82u, baseId}}));
}
