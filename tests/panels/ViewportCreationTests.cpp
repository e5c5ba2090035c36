// Creating stage objects from the viewport in real Dear ImGui frames: the right-click add menu,
// the creation popups and the primitive chooser, each creation one undo step on the stage.
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PopupInputKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/StageViewport.h"
#include "stage/ViewportRegistration.h"
#include "stage/ViewportSection.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VProp.h"
#include "core/util/DragDropState.h"
#include "core/object/VXItemCollection.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/objects/VThrower.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/StageHierarchy.h"
#include "support/NamedIconSheet.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"
#include "core/util/Preferences.h"
#include "ui/KeyboardState.h"
#include "ui/NewObjectPopups.h"
#include "ui/UiStyle.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportCreationBindings.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportWindow.h"
#include "panels/settings/PreferencesWindow.h"
#include "ui/WindowRegistry.h"
#include "treemenus/TreeMenuHooks.h"
#include "app/DefaultFixture.h"
#include "app/dmx/FixtureObjectRegistration.h"
#include "app/dmx/FixtureRegistration.h"
#include "app/project/FixtureTemplates.h"
#include "app/tracking/peopletracker/VortrackObjectRegistration.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "core/util/Paths.h"
#include "dmx/FixtureLibrary.h"
#include "dmx/FixturePlacementCsv.h"
#include "stage/objects/VFixture.h"

#include <imgui_internal.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
class ViewportCreationTest : public objectstest::ObjectsTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // A new projector gets its node program of the real logic nodes.
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        RegisterThrowerKind();
        RegisterOutputClasses();
        RegisterThrowerKind();
        BindViewportCreation();
        ResetStageKindLists();
        SetStageViewport(&viewport);
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
        GetNewObjectDialogState() = NewObjectDialogState{};
        GetViewportSectionOptions() = ViewportSectionOptions{};
    }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        GetViewportSectionOptions() = ViewportSectionOptions{};
        UnbindViewportCreation();
        ResetStageKindLists();
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        UnregisterThrowerKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }

    // One frame of a 640 x 400 "Viewport" window at the top-left corner, plus a toolbar window
    // whose scope serves the popups the toolbar opens (`open` is opened there this frame).
    void Frame() override { Frame(nullptr); }
    void Frame(const char* open)
    {
        ui.Frame([open] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 100));
            ImGui::Begin("Toolbar", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            if (open) ImGui::OpenPopup(open);
            DrawViewportSettingsMenu(false);
            ImGui::End();
        });
    }
    void Key(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    }
    // A right click on empty viewport space, then the path of menu entries.
    bool AddFromMenu(ImVec2 at, const std::vector<const char*>& path)
    {
        Click(at, 1);
        if (!PopupOpen(kViewportAddMenuPopup)) return false;
        for (size_t i = 0; i < path.size(); ++i)
            if (!ChooseInTopPopup(path[i], i + 1 == path.size())) return false;
        return true;
    }
    std::vector<ViewportActor*> Objects() const { return root->ActorCollection.Items(); }

    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace

TEST_F(ViewportCreationTest, EachAddMenuCreationIsOneUndoStepOnThePlaneUnderTheCursor)
{
    struct Case
    {
        std::vector<const char*> path;
        int32_t type;
        int32_t kind;  // thrower shape or primitive kind; -1 when the kind has none
    };
    const Case cases[] = {
        {{"Projector"}, ViewportActorType_Projector, -1},
        {{"Thrower", "Spherical thrower"}, ViewportActorType_Thrower, ThrowerShape_Spherical},
        {{"Primitive", "Cone"}, ViewportActorType_Primitive, PrimitiveType_Cone},
    };
    Frame();
    Frame();
    const ImVec2 click(300.0f, 300.0f);
    for (const Case& c : cases)
    {
        const std::string what = c.path.back();
        ASSERT_TRUE(AddFromMenu(click, c.path)) << what;
        ASSERT_EQ(Objects().size(), 1u) << what;
        ViewportActor* made = Objects()[0];
        EXPECT_EQ(made->Type, c.type) << what;
        if (auto* thrower = dynamic_cast<VThrower*>(made))
        {
            EXPECT_EQ(thrower->Shape, c.kind) << what;
        }
        if (auto* primitive = dynamic_cast<VPrimitive*>(made))
        {
            EXPECT_EQ(primitive->PrimitiveType, c.kind) << what;
        }
        // On the plane y = 1, where the camera ray through the clicked pixel meets it.
        const glm::vec3 at = made->Position.current;
        EXPECT_NEAR(at.y, 1.0f, 1e-4f) << what;
        glm::vec2 seen;
        ASSERT_TRUE(viewport.ProjectToScreen(at, seen)) << what;
        const glm::vec2 origin(static_cast<float>(viewport.screenOrigin.x), static_cast<float>(viewport.screenOrigin.y));
        EXPECT_NEAR(seen.x + origin.x, click.x, 0.5f) << what;
        EXPECT_NEAR(seen.y + origin.y, click.y, 0.5f) << what;

        // One step: undo takes it away, redo brings it back under the same id.
        const uint32_t id = made->VXId();
        const std::string written = Write(*made);
        ASSERT_TRUE(Undo()) << what;
        EXPECT_TRUE(Objects().empty()) << what;
        EXPECT_EQ(FindObjectById(id), nullptr) << what;
        ASSERT_TRUE(Redo()) << what;
        ASSERT_EQ(Objects().size(), 1u) << what;
        EXPECT_EQ(Objects()[0]->VXId(), id) << what;
        EXPECT_EQ(Write(*Objects()[0]), written) << what;
        ASSERT_TRUE(Undo()) << what;
    }
    // Nothing else was recorded: the three steps are undone and the history has no more.
    EXPECT_FALSE(Undo());
}

TEST_F(ViewportCreationTest, ANewProjectorHasItsOwnVariablesAndProgram)
{
    Frame();
    Frame();
    ASSERT_TRUE(AddFromMenu(ImVec2(320.0f, 280.0f), {"Projector"}));
    ASSERT_EQ(StageProjectors().size(), 1u);
    VProjector* p = StageProjectors()[0];
    // Tick, the two texture ends, the AutoBlend, DepthImage and Projected points nodes (the
    // texture nodes are not registered here).
    EXPECT_EQ(p->NodeProgram().nodes.size(), 6u);
    VVariableList* variables = p->NodeProgram().variables;
    ASSERT_NE(variables, nullptr);
    ASSERT_FALSE(variables->GroupList().empty());
    EXPECT_EQ(std::string(variables->GroupList()[0]->Label.Text()), "Custom");
}

TEST_F(ViewportCreationTest, AChosenThrowerKindBecomesTheDefault)
{
    Frame();
    Frame();
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Thrower", "Ortho thrower"}));
    // The order is the vocabulary's own table, which every reader of the thrower types sees.
    EXPECT_STREQ(ThrowerTypeLabels[0].label, "Ortho thrower");
    EXPECT_STREQ(ThrowerTypeLabels[3].label, "Perspective thrower");
    EXPECT_EQ(ThrowerTypeIcon(ThrowerTypeLabels[0].value), 81);
}

TEST_F(ViewportCreationTest, AClickAboveTheHorizonLandsOnThePlaneBehindTheCamera)
{
    Frame();
    Frame();
    // The camera stands at height 2: a ray upwards meets y = 1 only behind it.
    ASSERT_TRUE(AddFromMenu(ImVec2(320.0f, 60.0f), {"Projector"}));
    ASSERT_EQ(Objects().size(), 1u);
    const glm::vec3 at = Objects()[0]->Position.current;
    EXPECT_NEAR(at.y, 1.0f, 1e-4f);
    EXPECT_LT(glm::dot(at - viewport.camera.eye, viewport.camera.ViewDirection()), 0.0f);
}

TEST_F(ViewportCreationTest, KindsNotInTheProgramLogThatTheyAreNotAvailable)
{
    CapturedLog log;
    Frame();
    Frame();
    struct Case
    {
        std::vector<const char*> path;
        const char* message;
    };
    const Case cases[] = {
        {{"Vortrack sensor"}, "Vortrack sensor is not available"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), c.path)) << c.message;
        EXPECT_TRUE(log.Has("Viewport", c.message)) << c.message;
    }
    EXPECT_TRUE(Objects().empty());
    EXPECT_FALSE(Undo());
}

TEST_F(ViewportCreationTest, NullsMarkersAndScreensFromTheAddMenuAreOneUndoStepEach)
{
    // Redo makes the object again from its JSON: the real kinds, not the stage tests' stand-ins.
    RegisterMarkerAndNullKinds();
    RegisterVideoScreenKind();
    struct Case
    {
        std::vector<const char*> path;
        int32_t type;
        const char* name;
    };
    const Case cases[] = {
        {{"Null object"}, ViewportActorType_NullObject, "Null object 0"},
        {{"Marker"}, ViewportActorType_Marker, "Marker 0"},
        {{"Video screen", "Dome"}, ViewportActorType_VideoScreen, "Video screen 0"},
    };
    Frame();
    Frame();
    for (const Case& c : cases)
    {
        const std::string what = c.path.back();
        ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), c.path)) << what;
        ASSERT_EQ(Objects().size(), 1u) << what;
        ViewportActor* made = Objects()[0];
        EXPECT_EQ(made->Type, c.type) << what;
        EXPECT_STREQ(made->Name.Text(), c.name) << what;
        const uint32_t id = made->VXId();
        const std::string written = Write(*made);
        ASSERT_TRUE(Undo()) << what;
        EXPECT_TRUE(Objects().empty()) << what;
        ASSERT_TRUE(Redo()) << what;
        ASSERT_EQ(Objects().size(), 1u) << what;
        EXPECT_EQ(Objects()[0]->VXId(), id) << what;
        EXPECT_EQ(Write(*Objects()[0]), written) << what;
        ASSERT_TRUE(Undo()) << what;
    }
    EXPECT_FALSE(Undo());
    // The null object starts at the origin wherever the click was; the dome is the dome kind,
    // which becomes the list's default.
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Null object"}));
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Video screen", "Dome"}));
    ASSERT_EQ(Objects().size(), 2u);
    EXPECT_EQ(Objects()[0]->Position.current, glm::vec3(0.0f));
    auto* dome = dynamic_cast<VVideoScreen*>(Objects()[1]);
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->Shape, VideoScreenShape_Dome);
    EXPECT_EQ(dome->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_STREQ(VideoScreenTypeLabels[0].label, "Dome");
}

// While the Objects window searches, an object the add menu makes, or an undo or redo brings
// back, is listed only when it matches, and a collection kept listed only by a match that an
// undo takes away is no longer listed.
TEST_F(ViewportCreationTest, ObjectsMadeOrBroughtBackWhileSearchingFollowTheSearch)
{
    RegisterMarkerAndNullKinds();
    ObjectsWindow& objects = GetObjectsWindow();
    const int slot = SearchMatchSlot(ObjectsView_Objects);
    objects.SearchText = "marker";
    objects.ApplySearchFilter(ObjectsView_Objects);
    Frame();
    Frame();
    struct Case
    {
        const char* entry;
        int32_t listed;
    };
    for (const Case c : {Case{"Null object", 0}, Case{"Marker", 1}})
    {
        ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {c.entry})) << c.entry;
        ASSERT_FALSE(Objects().empty()) << c.entry;
        EXPECT_EQ(Objects().back()->SearchMatch[slot], c.listed) << c.entry << " made";
        ASSERT_TRUE(Undo()) << c.entry;
        ASSERT_TRUE(Redo()) << c.entry;
        ASSERT_FALSE(Objects().empty()) << c.entry;
        EXPECT_EQ(Objects().back()->SearchMatch[slot], c.listed) << c.entry << " made again";
    }
    // The marker in a collection: the collection is listed for it until an undo takes it away.
    ViewportActor* marker = Objects().back();
    VXObjectCollection* folder = NewObjectCollection("Rig");
    MoveIntoObjectCollection(marker, *folder);
    objects.ApplySearchFilter(ObjectsView_Objects);
    ASSERT_EQ(folder->UpdateMarkers[slot], 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(folder->UpdateMarkers[slot], 0);
    objects.SearchText.clear();
    objects.ApplySearchFilter(ObjectsView_Objects);
}

TEST_F(ViewportCreationTest, ADraggedRightButtonTurnsTheCameraAndOpensNoMenu)
{
    Frame();
    Frame();
    Mouse(ImVec2(300, 300));
    Frame();
    Mouse(ImVec2(300, 300), 1, true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(ImVec2(300.0f + 10.0f * i, 300.0f), 1, true);
        Frame();
    }
    Mouse(ImVec2(340, 300), 1, false);
    Frame();
    EXPECT_FALSE(PopupOpen(kViewportAddMenuPopup));
}

TEST_F(ViewportCreationTest, AnObjectUnderTheCursorKeepsTheAddMenuClosed)
{
    ViewportActor* under = SetUpNewProjector({0, 0, 0});
    GetObjectTreeMenuHooks().objectAtViewportPixel = [under](StageViewport&, glm::vec2) { return under; };
    Frame();
    Frame();
    Click(ImVec2(300, 300), 1);
    EXPECT_FALSE(PopupOpen(kViewportAddMenuPopup));
    GetObjectTreeMenuHooks().objectAtViewportPixel = nullptr;
}

TEST_F(ViewportCreationTest, TheProjectorPopupMakesANamedProjectorWithItsLensInOneStep)
{
    SetUpNewProjector({0, 0, 0});
    SetUpNewProjector({1, 0, 0});
    PrepareNewStageObjectDialog(ViewportActorType_Projector, nullptr);
    NewObjectDialogState& state = GetNewObjectDialogState();
    EXPECT_STREQ(state.Name, "Projector 2");
    EXPECT_TRUE(state.focusRequest);
    state.Position[0] = 2.0f;
    state.Position[1] = 3.0f;
    state.Position[2] = 4.0f;
    state.Resolution[0] = 1280;
    state.Resolution[1] = 800;
    state.HFov = 50.0f;
    state.VFov = 32.0f;
    state.ThrowRatio = 1.0723f;
    state.HShift = 0.25f;
    state.VShift = -0.5f;
    Frame(kProjectorPopup);
    EXPECT_FALSE(state.focusRequest);  // the first field took the focus
    ASSERT_TRUE(ChooseInTopPopup("Add"));
    ASSERT_EQ(StageProjectors().size(), 3u);
    VProjector* p = StageProjectors()[2];
    EXPECT_EQ(std::string(p->Name.Text()), "Projector 2");
    EXPECT_EQ(p->Position.current, glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1280, 800));
    EXPECT_FLOAT_EQ(p->HFov.current, 50.0f);
    EXPECT_FLOAT_EQ(p->VFov.current, 32.0f);
    EXPECT_NEAR(p->ThrowRatio.current, 1.0723f, 1e-4f) << "the ratio 50 degrees give";
    EXPECT_FLOAT_EQ(p->HShift.current, 0.25f);
    EXPECT_FLOAT_EQ(p->VShift.current, -0.5f);
    EXPECT_FALSE(PopupOpen(kProjectorPopup));
    const uint32_t id = p->VXId();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(StageProjectors().size(), 2u);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(StageProjectors().size(), 3u);
    EXPECT_EQ(StageProjectors()[2]->VXId(), id);
}

// A thrower or projector added with the popup's first values takes their angles, and the throw
// ratio those angles give (1.2686 for 43.0214 degrees), not the record's rounded 1.263: the ratio
// is the device's own, derived from its horizontal angle, as a saved and opened project gives it.
TEST_F(ViewportCreationTest, ADeviceAddedWithThePopupsFirstValuesHasTheThrowRatioItsAngleGives)
{
    const struct
    {
        int32_t type;
        const char* popup;
    } cases[] = {{ViewportActorType_Projector, kProjectorPopup}, {ViewportActorType_Thrower, kThrowerPopup}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.popup);
        GetNewObjectDialogState() = NewObjectDialogState{};
        PrepareNewStageObjectDialog(c.type, nullptr);
        Frame(c.popup);
        ASSERT_TRUE(ChooseInTopPopup("Add"));
        VpCaptureDevice* device = nullptr;
        for (ViewportActor* a : Objects())
            if (a->Type == c.type) device = AsCaptureDevice(a);
        ASSERT_NE(device, nullptr);
        EXPECT_FLOAT_EQ(device->HFov.current, 43.0214f);
        EXPECT_FLOAT_EQ(device->VFov.current, 25.0001f);
        EXPECT_NEAR(device->ThrowRatio.current, 1.2686f, 1e-4f);
        EXPECT_NEAR(device->ThrowRatio.current, 1.0f / (2.0f * std::tan(glm::radians(device->HFov.current) * 0.5f)), 1e-5f);
    }
}

TEST_F(ViewportCreationTest, EnterInTheThrowerPopupAddsALongNameCutTo31Characters)
{
    PrepareNewStageObjectDialog(ViewportActorType_Thrower, nullptr);
    EXPECT_STREQ(GetNewObjectDialogState().Name, "Thrower 0");
    GetNewObjectDialogState().SetName("A thrower with a name far longer than thirty-one letters");
    Frame(kThrowerPopup);
    Frame();
    Key(UiKey_Enter);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(std::string(Objects()[0]->Name.Text()), std::string("A thrower with a name far longer than thirty-one letters").substr(0, 31));
    EXPECT_EQ(Objects()[0]->Type, ViewportActorType_Thrower);
}

// A long name is cut between letters, whatever the popup: a letter of several bytes across the
// cut goes whole, so the object never carries a broken character.
TEST_F(ViewportCreationTest, ALongNameIsCutBetweenLettersInEveryNamingPopup)
{
    const std::string thirty(30, 'x');
    struct Case
    {
        int type;
        const char* popup;
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {
        {ViewportActorType_VideoScreen, kVideoScreenPopup, thirty + "\xC3\xA9" + "tage", thirty},      // é over the cut
        {ViewportActorType_Thrower, kThrowerPopup, "x" + thirty + "\xE2\x80\x93" + "y", "x" + thirty},  // – after 31
        {ViewportActorType_Projector, kProjectorPopup, std::string(29, 'p') + "\xE2\x80\x93z", std::string(29, 'p')},
        {ViewportActorType_Projector, kProjectorPopup, std::string(28, 'q') + "\xE2\x80\x93z", std::string(28, 'q') + "\xE2\x80\x93"},
    };
    for (const Case& c : cases)
    {
        const size_t before = Objects().size();
        PrepareNewStageObjectDialog(c.type, nullptr);
        GetNewObjectDialogState().SetName(c.typed);
        Frame(c.popup);
        ASSERT_TRUE(ChooseInTopPopup("Add")) << c.typed;
        ASSERT_EQ(Objects().size(), before + 1) << c.typed;
        EXPECT_EQ(std::string(Objects().back()->Name.Text()), c.kept) << c.typed;
    }
}

TEST_F(ViewportCreationTest, DefaultNamesCountTheirOwnKindOnly)
{
    struct Case
    {
        int type;
        const char* name;
    };
    // Two flat screens, one curved screen, one thrower and no 3D model on the stage.
    Add(ViewportActorType_VideoScreen);
    Add(ViewportActorType_VideoScreen);
    Add(ViewportActorType_CurvedVideoScreen);
    Add(ViewportActorType_Thrower);
    const Case cases[] = {
        {ViewportActorType_VideoScreen, "Video screen 2"},
        {ViewportActorType_Thrower, "Thrower 1"},
        {ViewportActorType_Projector, "Projector 0"},
        {ViewportActorType_Model3D, "3D Model 0"},
    };
    for (const Case& c : cases)
    {
        GetNewObjectDialogState().SetName("before");
        GetNewObjectDialogState().focusRequest = false;
        PrepareNewStageObjectDialog(c.type, nullptr);
        EXPECT_STREQ(GetNewObjectDialogState().Name, c.name);
        EXPECT_TRUE(GetNewObjectDialogState().focusRequest);
    }
    // Other types keep the name and still ask for the focus.
    GetNewObjectDialogState().focusRequest = false;
    PrepareNewStageObjectDialog(ViewportActorType_Primitive, nullptr);
    EXPECT_STREQ(GetNewObjectDialogState().Name, "3D Model 0");
    EXPECT_TRUE(GetNewObjectDialogState().focusRequest);
    // A model index is taken unless it is -1.
    const int32_t three = 3, none = -1;
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, &three);
    EXPECT_EQ(GetNewObjectDialogState().ModelIndex, 3);
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, &none);
    EXPECT_EQ(GetNewObjectDialogState().ModelIndex, 3);
}

TEST_F(ViewportCreationTest, TheRecordStartsWithItsDefaults)
{
    const NewObjectDialogState state;
    EXPECT_STREQ(state.Name, "Unknown");
    EXPECT_EQ(state.Resolution[0], 1920);
    EXPECT_EQ(state.Resolution[1], 1080);
    EXPECT_FLOAT_EQ(state.PixelPitch, 1.0f);
    EXPECT_FLOAT_EQ(state.ThrowRatio, 1.263f);
    EXPECT_FLOAT_EQ(state.HFov, 43.0214f);
    EXPECT_FLOAT_EQ(state.VFov, 25.0001f);
    EXPECT_EQ(state.ModelIndex, 0);
}

TEST_F(ViewportCreationTest, TheLensFollowsAnUprightResolution)
{
    NewObjectDialogState state;
    const float vfov = state.VFov;
    state.Resolution[0] = 1080;
    state.Resolution[1] = 1920;
    FollowLensToResolution(state);
    EXPECT_NEAR(state.VFov, vfov, 1e-3f);
    const float a = 1080.0f / 1920.0f;
    const float expectH = 2.0f * std::atan(std::tan(vfov * 0.017453292f / 2.0f) * a) * 57.29578f;
    EXPECT_NEAR(state.HFov, expectH, 1e-3f);
    EXPECT_NEAR(state.ThrowRatio, 1.0f / (2.0f * std::tan(expectH * 0.017453292f / 2.0f)), 1e-4f);

    // A zero side leaves the angles and takes the throw ratio from the horizontal angle.
    NewObjectDialogState flat;
    flat.Resolution[1] = 0;
    flat.ThrowRatio = 9.0f;
    FollowLensToResolution(flat);
    EXPECT_FLOAT_EQ(flat.HFov, 43.0214f);
    EXPECT_FLOAT_EQ(flat.VFov, 25.0001f);
    EXPECT_NEAR(flat.ThrowRatio, 1.0f / (2.0f * std::tan(43.0214f * 0.017453292f / 2.0f)), 1e-4f);
}

TEST_F(ViewportCreationTest, TheToolbarsPrimitiveChooserPlacesADigitsKindNearTheOrigin)
{
    Frame(kPrimitiveChooserPopup);
    Frame();
    Key(UiKey_1 + 1);  // "2": the cube
    ASSERT_EQ(Objects().size(), 1u);
    auto* cube = dynamic_cast<VPrimitive*>(Objects()[0]);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->PrimitiveType, PrimitiveType_Cube);
    const glm::vec3 at = cube->Position.current;
    EXPECT_FLOAT_EQ(at.y, 1.0f);
    EXPECT_LE(std::fabs(at.x), 1.0f);
    EXPECT_LE(std::fabs(at.z), 1.0f);
    EXPECT_FALSE(PopupOpen(kPrimitiveChooserPopup));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
}

// A primitive dragged from the toolbar and let go over the picture is chosen in the viewport's
// own popup and stands under the point where it was let go, on the plane y = 1, in one step.
TEST_F(ViewportCreationTest, APrimitiveDroppedOnThePictureStandsUnderTheCursorAtHeightOne)
{
    Frame();
    Frame();
    const ImVec2 drop(260.0f, 240.0f);
    Mouse(drop);
    Frame();
    DragDropState().newObjectType = ViewportActorType_Primitive;
    Mouse(drop, 0, true);
    Frame();
    Mouse(drop, 0, false);
    Frame();
    // The toolbar's drag ends with the release.
    ClearDragPayload();
    ASSERT_TRUE(PopupOpen(kPrimitiveChooserPopup));
    ASSERT_TRUE(Objects().empty());
    Key(UiKey_1 + 2);  // "3": the sphere
    ASSERT_EQ(Objects().size(), 1u);
    auto* sphere = dynamic_cast<VPrimitive*>(Objects()[0]);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->PrimitiveType, PrimitiveType_Sphere);
    const glm::vec3 at = sphere->Position.current;
    EXPECT_NEAR(at.y, 1.0f, 1e-4f);
    glm::vec2 seen;
    ASSERT_TRUE(viewport.ProjectToScreen(at, seen));
    const glm::vec2 origin(static_cast<float>(viewport.screenOrigin.x), static_cast<float>(viewport.screenOrigin.y));
    EXPECT_NEAR(seen.x + origin.x, drop.x, 0.5f);
    EXPECT_NEAR(seen.y + origin.y, drop.y, 0.5f);
    EXPECT_FALSE(PopupOpen(kPrimitiveChooserPopup));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
    EXPECT_FALSE(Undo());
}

TEST_F(ViewportCreationTest, ReturnHomeAndTheSettingsMenusViews)
{
    Frame();
    Frame();
    viewport.LookAt({1.0f, 9.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Return home"}));
    EXPECT_NEAR(glm::distance(viewport.camera.eye, glm::vec3(5.0f, 2.0f, 5.0f)), 0.0f, 1e-4f);
}

TEST_F(ViewportCreationTest, TheSettingsMenuSetsViewsModesAndFlags)
{
    CapturedLog log;
    struct Case
    {
        const char* entry;
        std::function<bool(const StageViewport&)> holds;
    };
    stagetest::TestObject* selected = Add(ViewportActorType_NullObject);
    GetObjectsWindow().SelectActor(selected, false, false);
    const Case cases[] = {
        {"Top view", [](const StageViewport& v) { return v.camera.eye.y > 9.0f && v.camera.ViewDirection().y < -0.99f; }},
        {"Front view", [](const StageViewport& v) { return v.camera.eye.z > 9.0f && v.camera.ViewDirection().z < -0.99f; }},
        {"Side view", [](const StageViewport& v) { return v.camera.eye.x > 9.0f && v.camera.ViewDirection().x < -0.99f; }},
        {"Pilot", [](const StageViewport& v) { return v.cameraMode == CameraMode_Pilot; }},
        {"Smooth camera", [](const StageViewport& v) { return v.smoothCamera; }},
        {"Hide virtual objects", [](const StageViewport& v) { return v.look.hideVirtualObjects; }},
        {"Orbit", [](const StageViewport& v) { return v.cameraMode == CameraMode_Orbit; }},
    };
    for (const Case& c : cases)
    {
        Frame(kViewportSettingsPopup);
        ASSERT_TRUE(ChooseInTopPopup(c.entry)) << c.entry;
        EXPECT_TRUE(c.holds(viewport)) << c.entry;
        // The next frame takes the camera options from the project's viewport section: the
        // choice holds there too.
        TakeViewportSectionOptions(viewport);
        EXPECT_TRUE(c.holds(viewport)) << c.entry << " after the next frame's options";
        Key(UiKey_Escape);
        EXPECT_FALSE(PopupOpen(kViewportSettingsPopup)) << c.entry;
    }
    EXPECT_TRUE(log.Has("Camera mode", "Switching to Pilot mode"));
    EXPECT_TRUE(log.Has("Camera mode", "Switching to Orbit mode"));
    // What goes out of sight leaves the selection.
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
}

TEST_F(ViewportCreationTest, StoredCameraPositionsShowOnlyWhileThereAreAny)
{
    std::vector<std::string> stored;
    std::vector<int> applied;
    ViewportMenuHooks& hooks = GetViewportMenuHooks();
    hooks.storedCameraCount = [&] { return static_cast<int>(stored.size()); };
    hooks.storedCameraName = [&](int i) { return stored[static_cast<size_t>(i)]; };
    hooks.applyStoredCamera = [&](int i) { applied.push_back(i); };
    hooks.deleteStoredCamera = [&](int i) { stored.erase(stored.begin() + i); };

    Frame(kViewportSettingsPopup);
    Frame();
    Frame();
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    const ImGuiID positions = ImHashStr("User camera positions", 0, menu->ID);
    // Absent without stored positions: the pointer finds no such entry.
    EXPECT_FALSE(ChooseInTopPopup("User camera positions", false));
    Key(UiKey_Escape);

    stored = {"Front of house", "Balcony"};
    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("User camera positions", false));
    EXPECT_EQ(GImGui->HoveredId, positions);
    // The second position's own submenu, in the id scope of its index.
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    const int second = 1;
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(list, second), false));
    ASSERT_TRUE(ChooseInTopPopup("Go"));
    EXPECT_EQ(applied, std::vector<int>{1});

    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("User camera positions", false));
    const int first = 0;
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(TopPopup(), first), false));
    ASSERT_TRUE(ChooseInTopPopup("Delete"));
    EXPECT_EQ(stored, std::vector<std::string>{"Balcony"});
    hooks = ViewportMenuHooks{};
}

// A stored position's name is the user's text: "Front##2" and "Front##3" are listed whole, and
// each opens its own entries.
TEST_F(ViewportCreationTest, StoredCameraPositionsAreListedByTheirWholeNames)
{
    std::vector<std::string> stored = {"Front##2", "Front##3"};
    std::vector<int> applied;
    ViewportMenuHooks& hooks = GetViewportMenuHooks();
    hooks.storedCameraCount = [&] { return static_cast<int>(stored.size()); };
    hooks.storedCameraName = [&](int i) { return stored[static_cast<size_t>(i)]; };
    hooks.applyStoredCamera = [&](int i) { applied.push_back(i); };
    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("User camera positions", false));
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    Frame();
    const std::string letters = LettersDrawnInWindow(list);
    EXPECT_NE(letters.find("Front##2"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Front##3"), std::string::npos) << letters;
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(list, 1), false));
    ASSERT_TRUE(ChooseInTopPopup("Go"));
    EXPECT_EQ(applied, std::vector<int>{1});
    hooks = ViewportMenuHooks{};
}

// The keys recall the first eight positions (Ctrl and keypad 0 to 7): only their "Go" names
// a shortcut, so that no entry advertises a key that does nothing (or one the keypad lacks).
TEST_F(ViewportCreationTest, OnlyPositionsAKeyRecallsShowTheirShortcut)
{
    std::vector<std::string> stored;
    for (int i = 0; i < 12; ++i) stored.push_back("Position " + std::to_string(i));
    ViewportMenuHooks& hooks = GetViewportMenuHooks();
    hooks.storedCameraCount = [&] { return static_cast<int>(stored.size()); };
    hooks.storedCameraName = [&](int i) { return stored[static_cast<size_t>(i)]; };
    struct Case
    {
        int index;
        const char* shortcut;  // nullptr: none
    };
    const Case cases[] = {{0, "Ctrl+KP0"}, {7, "Ctrl+KP7"}, {8, nullptr}, {11, nullptr}};
    for (const Case& c : cases)
    {
        Frame(kViewportSettingsPopup);
        ASSERT_TRUE(ChooseInTopPopup("User camera positions", false)) << c.index;
        ImGuiWindow* list = TopPopup();
        ASSERT_NE(list, nullptr);
        const std::string name = stored[static_cast<size_t>(c.index)];
        ASSERT_TRUE(ChooseInTopPopup(NameRowId(list, c.index), false)) << c.index;
        EXPECT_NE(LettersDrawnInWindow(list).find("Position" + std::to_string(c.index)), std::string::npos) << c.index;
        Frame();
        const std::string letters = LettersOfTopPopup();
        ASSERT_NE(letters.find("Go"), std::string::npos) << c.index << ": " << letters;
        ASSERT_NE(letters.find("Delete"), std::string::npos) << c.index << ": " << letters;
        if (c.shortcut)
            EXPECT_NE(letters.find(c.shortcut), std::string::npos) << c.index << ": " << letters;
        else
            EXPECT_EQ(letters.find("Ctrl"), std::string::npos) << c.index << ": " << letters;
        Key(UiKey_Escape);
        Key(UiKey_Escape);
        Key(UiKey_Escape);
    }
    hooks = ViewportMenuHooks{};
}

TEST_F(ViewportCreationTest, TheFixtureChooserGivesDigitsToTheFirstTenModelsOnly)
{
    CapturedLog log;
    vxtest::TempFolder temp;
    const std::filesystem::path folder = temp.Path();
    std::vector<FixtureModelEntry> models;
    for (int i = 1; i <= 12; ++i)
    {
        const std::filesystem::path file = folder / ("model" + std::to_string(i) + ".xml");
        // The fifth model's file is missing.
        if (i != 5) vxtest::WriteFile(file, "<FixtureType/>");
        models.push_back({"Model " + std::to_string(i), file.string()});
    }
    GetStageCreationHooks().fixtureModels = [&] { return models; };
    struct Case
    {
        int key;
        const char* line;  // what the choice logs
    };
    const Case cases[] = {
        {UiKey_0, "DMX fixture is not available"},            // "0": the tenth model, made by its kind
        {UiKey_1 + 4, "Fixture model file of \"Model 5\" not found"},
    };
    for (const Case& c : cases)
    {
        Frame(kFixtureChooserPopup);
        Frame();
        Key(c.key);
        EXPECT_TRUE(log.Has("Viewport", c.line)) << c.line;
        EXPECT_FALSE(PopupOpen(kFixtureChooserPopup)) << c.line;
    }
    EXPECT_TRUE(Objects().empty());
    GetStageCreationHooks().fixtureModels = nullptr;
}

// A model whose name is longer than the popup's name field: the new object's name is cut
// before the letter that does not fit whole, so that no broken letter is shown or stored.
TEST_F(ViewportCreationTest, TheModelPopupCutsALongNameBeforeALetter)
{
    std::string longName;
    for (int i = 0; i < 43; ++i) longName += "台";  // 129 bytes, the field holds 127
    GetNewObjectPopupHooks().modelAssetNames = [&] { return std::vector<std::string>{longName}; };
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, nullptr);
    ui.Frame([&] {
        ImGui::Begin("Toolbar");
        ImGui::OpenPopup(kModelPopup);
        DrawNewStageObjectPopups();
        ImGui::End();
    });
    EXPECT_EQ(std::string(GetNewObjectDialogState().Name), longName.substr(0, 42 * 3));
}

TEST_F(ViewportCreationTest, TheModelPopupStartsOverFromAStaleIndexAndAddsEvenWithoutModels)
{
    std::vector<std::string> models = {"Stage set", "Truss"};
    GetNewObjectPopupHooks().modelAssetNames = [&] { return models; };
    int reported = kNoNewObject;
    auto frame = [&](bool open) {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 100));
            ImGui::Begin("Toolbar");
            if (open) ImGui::OpenPopup(kModelPopup);
            const int r = DrawNewStageObjectPopups();
            if (r != kNoNewObject) reported = r;
            ImGui::End();
        });
    };
    NewObjectDialogState& state = GetNewObjectDialogState();
    const int32_t stale = 5;
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, &stale);
    EXPECT_STREQ(state.Name, "3D Model 0");
    EXPECT_EQ(state.ModelIndex, 5);
    frame(true);
    EXPECT_EQ(state.ModelIndex, 0);
    EXPECT_STREQ(state.Name, "Stage set");

    // No models: the text says so, "Add" still reports a 3D model, and nothing is made.
    models.clear();
    frame(false);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[UiKey_Enter] = true;
    frame(false);
    io.KeysDown[UiKey_Enter] = false;
    frame(false);
    EXPECT_EQ(reported, ViewportActorType_Model3D);
    EXPECT_FALSE(PopupOpen(kModelPopup));
    Frame();
    EXPECT_TRUE(Objects().empty());
}

// An Enter still held from before a creation popup opens adds nothing, not even once the key
// repeats; a press made while the popup shows adds the object, as "Add" does.
TEST_F(ViewportCreationTest, AnEnterHeldFromBeforeACreationPopupAddsNothing)
{
    GetNewObjectPopupHooks().modelAssetNames = [] { return std::vector<std::string>{"Stage set"}; };
    int reported = kNoNewObject;
    auto frame = [&](bool enter, bool open) {
        ImGui::GetIO().KeysDown[UiKey_Enter] = enter;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 100));
            ImGui::Begin("Toolbar");
            if (open && !ImGui::IsPopupOpen(kModelPopup)) ImGui::OpenPopup(kModelPopup);
            const int r = DrawNewStageObjectPopups();
            if (r != kNoNewObject) reported = r;
            ImGui::End();
        });
    };
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, nullptr);
    // Enter goes down elsewhere and stays down past the key repeat's delay, then the popup opens.
    const ImGuiIO& io = ImGui::GetIO();
    const int repeatFrames = static_cast<int>(io.KeyRepeatDelay / io.DeltaTime) + 2;
    for (int i = 0; i < repeatFrames; ++i) frame(true, false);
    for (int i = 0; i < repeatFrames; ++i) frame(true, true);
    EXPECT_EQ(reported, kNoNewObject);
    EXPECT_TRUE(PopupOpen(kModelPopup));
    // Let go and press again with the popup open: that press adds.
    frame(false, true);
    frame(true, true);
    frame(false, false);
    EXPECT_EQ(reported, ViewportActorType_Model3D);
    EXPECT_FALSE(PopupOpen(kModelPopup));
    Frame();
}

// A model asset's name is shown whole in the model combo, its rows and its preview: a "##" in a
// file name is no label markup, and two models whose names differ only after it stay apart.
TEST_F(ViewportCreationTest, TheModelComboShowsNamesThatHoldLabelMarkupWhole)
{
    const std::vector<std::string> models = {"Set ##A", "Set ##B"};
    GetNewObjectPopupHooks().modelAssetNames = [&] { return models; };
    PrepareNewStageObjectDialog(ViewportActorType_Model3D, nullptr);
    Frame(kModelPopup);
    ASSERT_TRUE(PopupOpen(kModelPopup));
    ASSERT_TRUE(ChooseInTopPopup("3D Model"));
    // The list takes its size in the frames after it opens.
    Frame();
    Frame();
    const std::string rows = LettersOfTopPopup();
    EXPECT_NE(rows.find("Set##A"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Set##B"), std::string::npos) << rows;
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(list, 1), true));
    NewObjectDialogState& state = GetNewObjectDialogState();
    EXPECT_EQ(state.ModelIndex, 1);
    EXPECT_STREQ(state.Name, "Set ##B");
    // The name field would show the name too: with another name typed, only the preview does.
    state.SetName("Truss");
    Frame();
    Frame();
    const std::string popup = LettersOfTopPopup();
    EXPECT_NE(popup.find("Set##B"), std::string::npos) << popup;
}

// Model and fixture names are the user's: the add menu's lists and the toolbar's fixture chooser
// show them whole, a "##" in one being no label markup that would hide the rest and merge rows;
// the chooser keeps each row's digit.
TEST_F(ViewportCreationTest, TheAddMenuAndTheFixtureChooserShowNamesThatHoldLabelMarkupWhole)
{
    const std::vector<std::string> models = {"Set ##A", "Set ##B"};
    GetNewObjectPopupHooks().modelAssetNames = [&] { return models; };
    GetStageCreationHooks().fixtureModels = [] {
        return std::vector<FixtureModelEntry>{{"Wash ##1", "/nowhere/a.xml"}, {"Wash ##2", "/nowhere/b.xml"}};
    };
    Frame();
    Frame();
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Imported 3D models"}));
    Frame();
    std::string rows = LettersOfTopPopup();
    EXPECT_NE(rows.find("Set##A"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Set##B"), std::string::npos) << rows;
    ASSERT_NE(TopPopup(), nullptr);
    EXPECT_NE(TopPopup()->GetID(NameRowId(TopPopup(), 1)), 0u);
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frame();
    Frame();

    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"DMX fixture"}));
    Frame();
    rows = LettersOfTopPopup();
    EXPECT_NE(rows.find("Wash##1"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Wash##2"), std::string::npos) << rows;
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frame();
    Frame();

    Frame(kFixtureChooserPopup);
    Frame();
    rows = LettersOfTopPopup();
    EXPECT_NE(rows.find("Wash##11"), std::string::npos) << rows;  // the name, then its digit
    EXPECT_NE(rows.find("Wash##22"), std::string::npos) << rows;
    GetStageCreationHooks().fixtureModels = nullptr;
    GetNewObjectPopupHooks().modelAssetNames = nullptr;
}

TEST_F(ViewportCreationTest, SaveCurrentCameraOpensTheCameraMenuAfterTheAddMenu)
{
    int formDrawn = 0;
    GetViewportMenuHooks().drawSaveCameraForm = [&] { ++formDrawn; };
    Frame();
    Frame();
    ASSERT_TRUE(AddFromMenu(ImVec2(300.0f, 300.0f), {"Save current camera"}));
    EXPECT_FALSE(PopupOpen(kViewportAddMenuPopup));
    EXPECT_TRUE(PopupOpen(kViewportCameraMenuPopup));
    EXPECT_GT(formDrawn, 0);
    Key(UiKey_Escape);
    EXPECT_FALSE(PopupOpen(kViewportCameraMenuPopup));
    GetViewportMenuHooks() = ViewportMenuHooks{};
}

TEST_F(ViewportCreationTest, TheSettingsMenuAsksForAScreenshotScaleAndSwitchesLabels)
{
    vxtest::ScopedAppFolders folders;
    GetObjectsWindow().ShowLabels = false;
    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("Show labels"));
    EXPECT_TRUE(GetObjectsWindow().ShowLabels);
    // Kept for the next start, as the L key keeps it.
    bool stored = false;
    ASSERT_TRUE(ReadBoolPreference("ShowLabels", stored));
    EXPECT_TRUE(stored);

    // With a selection it is the selected objects' own labels that switch.
    ViewportActor* marker = AddNewStageObject(ViewportActorType_Marker, glm::vec3(0.0f));
    ASSERT_NE(marker, nullptr);
    marker->ShowLabel = false;
    GetObjectsWindow().SelectActor(marker, false, false);
    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("Show labels"));
    EXPECT_TRUE(marker->ShowLabel);
    EXPECT_TRUE(GetObjectsWindow().ShowLabels) << "the global choice stays";
    GetObjectsWindow().ClearSelection();

    Frame(kViewportSettingsPopup);
    ASSERT_TRUE(ChooseInTopPopup("Viewport screenshot", false));
    ImGuiWindow* scales = TopPopup();
    ASSERT_NE(scales, nullptr);
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("3:1", 0, ImHashStr("vpScreenshotExporter", 0, scales->ID)), true));
    EXPECT_EQ(viewport.screenshotScale, 3);
    GetObjectsWindow().ShowLabels = false;
}

// The widest view the slider gives is 179 degrees: a projection of 180 has no finite half
// angle, and its rounded one turns the picture upside down.
TEST_F(ViewportCreationTest, AViewAngleTypedPastItsRangeIsHeldToTheWidestUprightView)
{
    Frame(kViewportSettingsPopup);
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    ImVec2 at;
    ASSERT_TRUE(HoverInTopPopup(ImHashStr("View angle##preferences", 0, TopPopup()->ID), at));
    // Ctrl+click turns the slider into a text field; the typed value is kept within the range.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    Mouse(at, 0, true);
    Frame();
    Mouse(at, 0, false);
    Frame();
    io.KeyCtrl = false;
    // The field opens with its text selected: typing replaces it.
    for (char c : std::string("500"))
    {
        io.AddInputCharacter(static_cast<unsigned>(c));
        Frame();
    }
    // This kit's context maps no keys: the field reads Enter through the map.
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    Key(UiKey_Enter);
    EXPECT_EQ(viewport.look.viewAngle, 179);
    EXPECT_NEAR(viewport.camera.verticalFovDegrees, static_cast<float>(viewport.look.viewAngle), 1e-4f);
    const FrustumExtents extents = viewport.camera.Extents();
    EXPECT_GT(extents.top, 0.0f);
    EXPECT_LT(extents.bottom, 0.0f);
    EXPECT_TRUE(std::isfinite(extents.top));
    // The project's copy holds the same angle, one the next load takes again.
    EXPECT_EQ(GetViewportSectionOptions().viewAngle, 179);
}

TEST_F(ViewportCreationTest, AnImportedModelFromTheAddMenuIsANullWithItsPartsInOneUndoStep)
{
    RegisterModelKind();
    vxtest::TempFolder folder;
    {
        std::ofstream out(folder.Path() / "set.obj");
        out << "o Stage\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no Truss\nv 2 0 0\nv 3 0 0\nv 2 1 0\nf 4 5 6\n";
    }
    auto* asset = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "set.obj");
    asset->Name.SetText("Stage set");
    asset->Load(AssetState_MetadataQueued);
    for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    asset->PollLoad();
    ASSERT_EQ(asset->model.parts.size(), 2u);
    root->DispersedAssets.Items().push_back(asset);

    Frame();
    Frame();
    const ImVec2 click(300.0f, 300.0f);
    ASSERT_TRUE(AddFromMenu(click, {"Imported 3D models"}));
    // The entries are name rows numbered in the menu, one per asset.
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(menu, 0), true));
    ASSERT_EQ(Objects().size(), 3u);
    ViewportActor* null = Objects()[0];
    EXPECT_EQ(null->Type, ViewportActorType_NullObject);
    EXPECT_STREQ(null->Name.Text(), "Stage set");
    EXPECT_NEAR(null->Position.current.y, 1.0f, 1e-4f);
    ASSERT_EQ(null->Children.items.size(), 2u);
    EXPECT_STREQ(null->Children.items[0]->Name.Text(), "Stage");
    EXPECT_STREQ(null->Children.items[1]->Name.Text(), "Truss");
    EXPECT_EQ(PendingModelLoads().size(), 2u);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
    EXPECT_FALSE(Undo());
    root->DispersedAssets.Items().clear();
    RemoveObject(asset);
    UnregisterModelKind();
}

TEST_F(ViewportCreationTest, OpenPreferencesOpensFocusesAndExpandsThePreferencesOnTheirUiTab)
{
    if (!WindowRegistry) BuildWindowRegistry();
    WindowRegistryEntry* entry = RegistryEntry(Window_Preferences);
    ASSERT_TRUE(entry && entry->window);
    const std::string title = entry->title;
    // The window already floats, collapsed and behind another one.
    bool drawPreferences = true;
    auto frame = [&](const char* open) {
        ui.Frame([&] {
            ServeWindowFocusRequest();
            if (drawPreferences)
            {
                ImGui::SetNextWindowPos(ImVec2(900, 300), ImGuiCond_FirstUseEver);
                ImGui::Begin(title.c_str());
                ImGui::End();
            }
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 100));
            ImGui::Begin("Toolbar", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            if (open) ImGui::OpenPopup(open);
            DrawViewportSettingsMenu(false);
            ImGui::End();
        });
    };
    entry->window->open = false;
    CurrentPreferencesTab() = PreferencesTab_General;
    // The whole settings menu fits on a screen this tall.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 1600);
    frame(nullptr);
    ImGui::FindWindowByName(title.c_str())->Collapsed = true;
    Frame(kViewportSettingsPopup);
    {
        // The entry carries the "open" picture (icon 67) of the icon sheet before its label.
        vxtest::NamedIconSheet sheet;
        Frame();
        ImGuiWindow* menu = TopPopup();
        ASSERT_NE(menu, nullptr);
        const ImVec2 uv = IconUv(67);
        bool drawn = false;
        for (const ImDrawCmd& cmd : menu->DrawList->CmdBuffer)
            if (cmd.TextureId == IconAtlasTexture)
                for (unsigned i = 0; i < cmd.ElemCount && !drawn; ++i)
                {
                    const ImDrawVert& v = menu->DrawList->VtxBuffer[cmd.VtxOffset + menu->DrawList->IdxBuffer[cmd.IdxOffset + i]];
                    drawn = std::abs(v.uv.x - uv.x) < 1e-4f && std::abs(v.uv.y - uv.y) < 1e-4f;
                }
        EXPECT_TRUE(drawn) << "icon 67 beside \"Open preferences\"";
    }
    // Hovered on the way down, "Viewport screenshot" has opened its submenu: the entry is still
    // chosen, as a menu item is. Its id is that of "###Open preferences".
    ASSERT_TRUE(ChooseInTopPopup("###Open preferences"));
    frame(nullptr);
    frame(nullptr);
    EXPECT_TRUE(entry->window->open);
    EXPECT_EQ(CurrentPreferencesTab(), PreferencesTab_UI);
    ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Collapsed);
    ASSERT_NE(GImGui->NavWindow, nullptr);
    EXPECT_STREQ(GImGui->NavWindow->Name, title.c_str()) << "focused";
    entry->window->open = false;
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
}

namespace
{
// Dropping model assets from the Assets window onto the viewport, with two real model files:
// one in a folder named "Props", one beside it.
class ViewportAssetDropTest : public ViewportCreationTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewportCreationTest::SetUp());
        RegisterModelKind();
        std::filesystem::create_directories(folder.Path() / "Props");
        set = LoadedModel(folder.Path() / "set.obj", "Stage set", 2);
        chair = LoadedModel(folder.Path() / "Props" / "chair.obj", "Chair", 1);
        ASSERT_TRUE(set && chair);
        Frame();
        Frame();
    }
    void TearDown() override
    {
        ClearDragPayload();
        GetObjectsWindow().ClearSelection();
        RemoveAllStageObjects();
        root->DispersedAssets.Items().clear();
        UnregisterModelKind();
        ViewportCreationTest::TearDown();
    }
    // A model of `parts` one-triangle parts.
    VBatchAsset* LoadedModel(const std::filesystem::path& file, const char* name, int parts)
    {
        std::ofstream out(file);
        for (int i = 0; i < parts; ++i)
            out << "o Part" << i << "\nv " << i << " 0 0\nv " << i + 1 << " 0 0\nv " << i << " 1 0\nf " << 3 * i + 1
                << " " << 3 * i + 2 << " " << 3 * i + 3 << "\n";
        out.close();
        auto* asset = CreateObjectWithNewId<VBatchAsset>(file);
        asset->Name.SetText(name);
        asset->Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asset->PollLoad();
        root->DispersedAssets.Items().push_back(asset);
        return asset;
    }
    // A drag started in another window, let go over the picture at `at`.
    void Drop(VDragDropItem* payload, ImVec2 at)
    {
        Mouse(ImVec2(1000, 700));
        Frame();
        Mouse(ImVec2(1000, 700), 0, true);
        Frame();
        SetDragPayload(payload, 23);
        Mouse(at);
        Frame();
        Mouse(at, 0, false);
        Frame();
        ClearDragPayload();
        Frame();
    }
    std::vector<ViewportActor*> OfType(int32_t type) const
    {
        std::vector<ViewportActor*> found;
        for (ViewportActor* a : Objects())
            if (a->Type == type) found.push_back(a);
        return found;
    }
    glm::vec3 UnderCursor(ImVec2 at, float height) const
    {
        return viewport.RayHitOnPlane(glm::vec2(at.x - viewport.screenOrigin.x, at.y - viewport.screenOrigin.y),
                                       glm::vec3(0.0f, height, 0.0f));
    }

    vxtest::TempFolder folder;
    VBatchAsset* set = nullptr;
    VBatchAsset* chair = nullptr;
    const ImVec2 at{320.0f, 260.0f};
};
}  // namespace

TEST_F(ViewportAssetDropTest, OneModelOpensItsCreationPopupWithTheModelChosenAndMakesNothingYet)
{
    const size_t steps = undo->History().size();
    Drop(set, at);
    EXPECT_TRUE(PopupOpen(kModelPopup));
    const NewObjectDialogState& state = GetNewObjectDialogState();
    EXPECT_EQ(state.ModelIndex, 0) << "the set is the first model asset";
    EXPECT_STREQ(state.Name, "Stage set");
    const glm::vec3 expected = UnderCursor(at, 1.0f);
    EXPECT_NEAR(state.Position[0], expected.x, 1e-3f);
    EXPECT_NEAR(state.Position[1], 1.0f, 1e-4f);
    EXPECT_NEAR(state.Position[2], expected.z, 1e-3f);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(undo->History().size(), steps);
    Key(UiKey_Escape);
}

TEST_F(ViewportAssetDropTest, OnePropStandsOnTheFloorUnderTheCursorInOneUndoStep)
{
    const size_t steps = undo->History().size();
    Drop(chair, at);
    EXPECT_FALSE(PopupOpen(kModelPopup));
    const std::vector<ViewportActor*> props = OfType(ViewportActorType_Prop);
    ASSERT_EQ(props.size(), 1u);
    ASSERT_EQ(Objects().size(), 1u);
    auto* prop = dynamic_cast<VProp*>(props[0]);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->ModelAsset, chair);
    EXPECT_FALSE(prop->Person);
    const glm::vec3 expected = UnderCursor(at, 0.0f);
    EXPECT_NEAR(prop->Position.current.y, 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(prop->Position.current, expected), 0.0f, 1e-3f);
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
}

TEST_F(ViewportAssetDropTest, SeveralModelsArePlacedAtOnePointInOneUndoStepAndOtherAssetsAreIgnored)
{
    const size_t steps = undo->History().size();
    CapturedLog log;
    // An image among the dragged assets is left out without a word.
    auto* picture = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "picture.png");
    picture->Type = AssetKind_Image;
    Drop(new VDragDropItemCollection({chair, picture, set}), at);
    EXPECT_FALSE(PopupOpen(kModelPopup));
    const std::vector<ViewportActor*> props = OfType(ViewportActorType_Prop);
    const std::vector<ViewportActor*> nulls = OfType(ViewportActorType_NullObject);
    ASSERT_EQ(props.size(), 1u);
    ASSERT_EQ(nulls.size(), 1u) << "the set's own object";
    EXPECT_STREQ(nulls[0]->Name.Text(), "Stage set");
    const glm::vec3 point = UnderCursor(at, 1.0f);
    EXPECT_NEAR(glm::distance(props[0]->Position.current, point), 0.0f, 1e-3f) << "both at the point 1 m up";
    EXPECT_NEAR(glm::distance(nulls[0]->Position.current, point), 0.0f, 1e-3f);
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());

    // Nothing that is a model: nothing happens and nothing is said.
    Drop(picture, at);
    EXPECT_TRUE(Objects().empty());
    EXPECT_FALSE(PopupOpen(kModelPopup));
    EXPECT_EQ(undo->History().size(), steps + 1) << "no step of its own";
    EXPECT_FALSE(log.Has("Viewport", "3D model"));
    RemoveObject(picture);
}

TEST_F(ViewportAssetDropTest, AnAssetFolderDropsEveryModelInIt)
{
    auto* collection = CreateObjectWithNewId<VXAssetCollection>();
    collection->Children.Items().push_back(chair);
    collection->Children.Items().push_back(set);
    Drop(collection, at);
    EXPECT_EQ(OfType(ViewportActorType_Prop).size(), 1u);
    EXPECT_EQ(OfType(ViewportActorType_NullObject).size(), 1u);
    collection->Children.Items().clear();
    RemoveObject(collection);
}

// Escape closes each of the four new-object popups and makes nothing: no object, no undo step.
TEST_F(ViewportCreationTest, EscapeClosesEveryNewObjectPopupAndMakesNothing)
{
    struct Case
    {
        int type;
        const char* popup;
    } cases[] = {
        {ViewportActorType_VideoScreen, kVideoScreenPopup},
        {ViewportActorType_Thrower, kThrowerPopup},
        {ViewportActorType_Projector, kProjectorPopup},
        {ViewportActorType_Model3D, kModelPopup},
    };
    for (const Case& c : cases)
    {
        const size_t objects = Objects().size();
        const size_t steps = undo->History().size();
        PrepareNewStageObjectDialog(c.type, nullptr);
        Frame(c.popup);
        Frame();
        ASSERT_TRUE(PopupOpen(c.popup)) << c.popup;
        Key(UiKey_Escape);
        EXPECT_FALSE(PopupOpen(c.popup)) << c.popup;
        EXPECT_EQ(Objects().size(), objects) << c.popup;
        EXPECT_EQ(undo->History().size(), steps) << c.popup;
    }
}

// A number typed into a popup's free field that no float holds (1e39 is infinite as a float)
// leaves the field as it was: an infinite pitch or shift would poison the new object's size
// and camera.
TEST_F(ViewportCreationTest, ANumberTooLargeForAFieldLeavesItsValue)
{
    struct Case
    {
        int type;
        const char* popup;
        const char* field;
        const char* typed;
        float NewObjectDialogState::*value;
    };
    const Case cases[] = {
        {ViewportActorType_VideoScreen, kVideoScreenPopup, "Pixel pitch [mm]", "1e39", &NewObjectDialogState::PixelPitch},
        {ViewportActorType_VideoScreen, kVideoScreenPopup, "Pixel pitch [mm]", "-1e39", &NewObjectDialogState::PixelPitch},
        {ViewportActorType_Projector, kProjectorPopup, "Horizontal shift", "1e39", &NewObjectDialogState::HShift},
        {ViewportActorType_Thrower, kThrowerPopup, "Vertical shift", "inf", &NewObjectDialogState::VShift},
    };
    for (const Case& c : cases)
    {
        GetNewObjectDialogState() = NewObjectDialogState{};
        NewObjectDialogState& state = GetNewObjectDialogState();
        const float before = state.*c.value;
        PrepareNewStageObjectDialog(c.type, nullptr);
        Frame(c.popup);
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr) << c.field;
        ImVec2 at;
        ASSERT_TRUE(HoverInTopPopup(ImHashStr(c.field, 0, popup->ID), at)) << c.field;
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        Click(at, 0);
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(c.typed);
        Frame();
        Frame();
        // Away from the field: the typed text is taken as the field loses the keyboard.
        ImVec2 add;
        ASSERT_TRUE(HoverInTopPopup(ImHashStr("Add", 0, popup->ID), add)) << c.field;
        Mouse(add, 0, true);
        Frame();
        Mouse(add, 0, false);
        Frame();
        EXPECT_EQ(state.*c.value, before) << c.field << " " << c.typed;
        ASSERT_FALSE(Objects().empty()) << c.field;
        ViewportActor* made = Objects().back();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(std::isfinite(made->Size.current[i])) << c.field << " " << c.typed;
            EXPECT_TRUE(std::isfinite(made->Position.current[i])) << c.field << " " << c.typed;
        }
    }
}

// The video-screen popup's pixel pitch sizes the new screen in x and y; a pitch that is no
// size at all (zero or below) would make a screen of no size or a mirrored one, so the screen
// keeps the size of one millimetre per pixel, and so does a pitch so large that the size it
// gives is beyond what a float holds.
TEST_F(ViewportCreationTest, TheVideoScreenPopupSizesTheScreenByItsPixelPitch)
{
    struct Case
    {
        float pitch;
        float factor;  // of the size at 1 mm, in x and y
    };
    const Case cases[] = {{1.0f, 1.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {3.0e38f, 1.0f}};
    glm::vec3 atOneMillimetre(0.0f);
    for (const Case& c : cases)
    {
        GetNewObjectDialogState() = NewObjectDialogState{};
        PrepareNewStageObjectDialog(ViewportActorType_VideoScreen, nullptr);
        NewObjectDialogState& state = GetNewObjectDialogState();
        state.Resolution[0] = 1920;
        state.Resolution[1] = 1080;
        state.PixelPitch = c.pitch;
        const size_t before = Objects().size();
        Frame(kVideoScreenPopup);
        ASSERT_TRUE(ChooseInTopPopup("Add")) << c.pitch;
        ASSERT_EQ(Objects().size(), before + 1) << c.pitch;
        ViewportActor* screen = Objects().back();
        ASSERT_EQ(screen->Type, ViewportActorType_VideoScreen);
        const glm::vec3 size = screen->Size.current;
        if (c.pitch == 1.0f) atOneMillimetre = size;
        ASSERT_GT(atOneMillimetre.x, 0.0f);
        EXPECT_FLOAT_EQ(size.x, atOneMillimetre.x * c.factor) << c.pitch;
        EXPECT_FLOAT_EQ(size.y, atOneMillimetre.y * c.factor) << c.pitch;
        EXPECT_FLOAT_EQ(size.z, atOneMillimetre.z) << c.pitch;
    }
}

// The add menu's entries that the tracking, calibration and DMX parts fill, through the rows
// those parts register: each kind lands on the plane under the click at its own height (the
// sensor 3 m up, a person on the floor, the rest 1 m up) as one undo step; a fixture stands
// upright and is made only from a model whose file is there; "DMX placement" makes nothing
// itself and hands the placement import a point near the origin; "People" needs a model.
TEST_F(ViewportCreationTest, TheTrackingCalibrationAndDmxEntriesMakeTheirKindsAtTheirHeights)
{
    vxtest::ScopedAppFolders apps;
    registrar->Register(
        Subsystem_None,
        [](Registrar& r) {
            RegisterVortrackNewObjectRows();
            RegisterOkulCameraObject(r);
            RegisterOkulV2(r);
            RegisterDmxFixtureParts(r);
            RegisterDmxFixtureObjects(r);
        },
        [] {
            UnregisterDmxFixtureObjects();
            UnregisterDmxFixtureParts();
            UnregisterOkulV2();
            UnregisterOkulCameraObject();
            UnregisterVortrackNewObjectRows();
        });
    const std::filesystem::path fixtures = GetProgramDataPath() / "fixtures";
    std::filesystem::create_directories(fixtures);
    std::ofstream(fixtures / "Wash.xml") << DefaultFixtureDescription();
    LoadFixtureTemplates();
    ASSERT_EQ(CurrentFixtureModels().size(), 1u);
    const std::string model = CurrentFixtureModels()[0].name;
    VBatchAsset* person = CreateObjectWithNewId<VBatchAsset>(std::filesystem::path("performer.obj"));
    person->Name.SetText("Performer");
    root->PropModels.push_back(person);

    Frame();
    Frame();
    const ImVec2 click(300.0f, 300.0f);
    const glm::vec2 pixel(click.x - static_cast<float>(viewport.screenOrigin.x),
                          click.y - static_cast<float>(viewport.screenOrigin.y));
    struct Case
    {
        std::vector<const char*> path;
        int32_t type;
        float height;
    };
    const Case cases[] = {
        {{"Vortrack system"}, ViewportActorType_VortrackSystem, 1.0f},
        {{"Vortrack sensor"}, ViewportActorType_VortrackSensor, 3.0f},
        {{"Okul System"}, ViewportActorType_OkulSystem, 1.0f},
        {{"Okul camera"}, ViewportActorType_Okul, 1.0f},
        {{"People", "Performer##0"}, ViewportActorType_Prop, 0.0f},
        {{"DMX fixture", nullptr}, ViewportActorType_Fixture, 1.0f},
    };
    for (const Case& c : cases)
    {
        const std::string what = c.path[0];
        Click(click, 1);
        ASSERT_TRUE(PopupOpen(kViewportAddMenuPopup)) << what;
        ASSERT_TRUE(ChooseInTopPopup(c.path[0], c.path.size() == 1)) << what;
        if (c.path.size() > 1)
        {
            // A fixture model's item is the name row of its place in the list.
            const ImGuiID item = c.path[1] ? ImHashStr(c.path[1], 0, TopPopup()->ID) : NameRowId(TopPopup(), 0);
            ASSERT_TRUE(ChooseInTopPopup(item, true)) << what;
        }
        ASSERT_EQ(Objects().size(), 1u) << what;
        ViewportActor* made = Objects()[0];
        EXPECT_EQ(made->Type, c.type) << what;
        const glm::vec3 expected = viewport.RayHitOnPlane(pixel, glm::vec3(0.0f, c.height, 0.0f));
        EXPECT_NEAR(glm::distance(made->Position.current, expected), 0.0f, 1e-3f) << what;
        EXPECT_NEAR(made->Position.current.y, c.height, 1e-4f) << what;
        if (auto* prop = dynamic_cast<VProp*>(made))
        {
            EXPECT_TRUE(prop->Person) << what;
            EXPECT_EQ(prop->ModelAsset, person) << what;
        }
        if (auto* fixture = dynamic_cast<VFixture*>(made))
        {
            EXPECT_EQ(fixture->Model(), GetFixtureTemplates()[0].get()) << what;
            const glm::quat upright(glm::vec3(1.5707964f, 0.0f, 0.0f));
            EXPECT_NEAR(std::fabs(glm::dot(fixture->Rotation.current, upright)), 1.0f, 1e-5f) << what;
        }
        ASSERT_TRUE(Undo()) << what;
        EXPECT_TRUE(Objects().empty()) << what;
    }
    EXPECT_FALSE(Undo());

    // The model's file gone: the entry makes nothing.
    std::filesystem::remove(fixtures / "Wash.xml");
    Click(click, 1);
    ASSERT_TRUE(ChooseInTopPopup("DMX fixture", false));
    ASSERT_TRUE(ChooseInTopPopup(NameRowId(TopPopup(), 0), true));
    EXPECT_TRUE(Objects().empty());
    EXPECT_FALSE(Undo());

    // "DMX placement": the import opens at a point within a metre of the origin, 1 m up.
    FixturePlacementImport* placement = GetFixturePlacementImport();
    ASSERT_NE(placement, nullptr);
    placement->open = false;
    ASSERT_TRUE(AddFromMenu(click, {"DMX placement"}));
    EXPECT_TRUE(placement->open);
    EXPECT_FLOAT_EQ(placement->origin[1], 1.0f);
    for (int axis : {0, 2})
    {
        EXPECT_GE(placement->origin[axis], -1.0f);
        EXPECT_LE(placement->origin[axis], 1.0f);
    }
    EXPECT_TRUE(Objects().empty());
    placement->open = false;

    // Without people models there is no "People" entry.
    root->PropModels.clear();
    ClearFixtureTemplates();
    Click(click, 1);
    ASSERT_TRUE(PopupOpen(kViewportAddMenuPopup));
    Frame();
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    ImVec2 at;
    EXPECT_FALSE(HoverInTopPopup(ImHashStr("People", 0, menu->ID), at));
    Key(UiKey_Escape);
    EXPECT_FALSE(PopupOpen(kViewportAddMenuPopup));
    EXPECT_TRUE(Objects().empty());
}
