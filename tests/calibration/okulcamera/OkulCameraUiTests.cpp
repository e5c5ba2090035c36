// The Okul camera in real Dear ImGui frames over a real stage and pick target: made from the
// viewport's add menu as one undo step, copied and pasted, its editor opened by a double click
// and drawn with its two images, its inspector sections drawn.
#include "panels/ViewportFrameKit.h"
#include "ui/ImGuiTextCapture.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "stage/ViewportRegistration.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportMouse.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulReader.h"
#include "devices/DeviceController.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VFixture.h"

#include <imgui_internal.h>

namespace
{
class OkulCameraUiTest : public vxtest::ViewportFrameTest
{
protected:
    void RegisterKinds() override
    {
        BuildOkulLensPresets();
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
    }
    void UnregisterKinds() override
    {
        GetViewportMouseHooks() = ViewportMouseHooks{};
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
    }
    // Every stage object's editor window.
    void DrawAfterViewport() override
    {
        for (ViewportActor* a : CollectEveryActor())
            if (a) a->DrawEditorWindow();
    }
};
}  // namespace

TEST_F(OkulCameraUiTest, TheAddMenuMakesACameraInOneUndoStepThatRedoBringsBackWhole)
{
    auto* camera = AsOkulCamera(AddFromViewportMenu("Okul camera"));
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->Name.Text(), "Okul 0");
    EXPECT_NEAR(camera->Position.current.y, 1.0f, 1e-4f);
    const uint32_t id = camera->VXId();
    const uint32_t setupId = camera->PoseSetup->VXId();
    const std::string written = Write(*camera);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(FindObjectById(setupId), nullptr) << "the pose setup goes with its camera";
    ASSERT_TRUE(Redo());
    ASSERT_EQ(Objects().size(), 1u);
    auto* back = AsOkulCamera(Objects()[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->PoseSetup->VXId(), setupId);
    EXPECT_EQ(Write(*back), written);
}

TEST_F(OkulCameraUiTest, APastedCameraIsANewCameraWithItsOwnPoseSetup)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f, 1.0f, 0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    camera->Lens.SetSilently(OkulLenseType_12mm);
    camera->Okul.SetSilently(true);
    ASSERT_NO_FATAL_FAILURE(CopyAndPaste(*camera));
    ASSERT_EQ(Objects().size(), 2u);
    auto* copy = AsOkulCamera(Objects()[1]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->VXId(), camera->VXId());
    ASSERT_NE(copy->PoseSetup, nullptr);
    EXPECT_NE(copy->PoseSetup, camera->PoseSetup);
    EXPECT_NE(copy->PoseSetup->VXId(), camera->PoseSetup->VXId());
    EXPECT_EQ(copy->PoseSetup->Owner, copy);
    EXPECT_EQ(copy->Lens.current, OkulLenseType_12mm);
    EXPECT_TRUE(copy->Okul.current);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(OkulCameraUiTest, ADoubleClickOnTheCameraOpensItsEditorWithBothImages)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 0.0f, 0.0f));
    camera->Size.SetSilently({4.0f, 4.0f, 4.0f});
    ASSERT_TRUE(AddStageObject(camera));
    camera->UpdateWorldMatrix();
    Frame();
    Frame();
    viewport.LookAt({0.0f, 0.5f, 6.0f}, {0.0f, 0.0f, 0.0f});
    viewport.ReadPickBuffer();
    EXPECT_FALSE(camera->EditorOpen());
    const ImVec2 at = ScreenOf(camera->GetWorldPosition() + glm::vec3(0.0f, 0.0f, 0.4f));
    DoubleClick(at);
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{camera});
    ASSERT_TRUE(camera->EditorOpen());
    // The window appears under its title with the camera's name; the pose setup is handed the
    // two image panels side by side, each a twelfth of the image's size.
    int canvasDraws = 0, panelDraws = 0;
    PoseCanvasLayout seen;
    SetOkulPoseDrawers(
        [&](PoseEstimationSetup& setup, VOkulCamera& owner, const PoseCanvasLayout& layout, bool) {
            EXPECT_EQ(&setup, camera->PoseSetup);
            EXPECT_EQ(&owner, camera);
            seen = layout;
            ++canvasDraws;
        },
        [&](PoseEstimationSetup&, VOkulCamera&) { ++panelDraws; });
    for (int i = 0; i < 3; ++i) Frame();
    SetOkulPoseDrawers(nullptr, nullptr);
    EXPECT_GT(canvasDraws, 0);
    EXPECT_GT(panelDraws, 0);
    EXPECT_EQ(seen.resolution, glm::ivec2(2000, 2000));
    EXPECT_NEAR(seen.pictureMax.x - seen.pictureMin.x, 2000.0f / 12.0f, 0.01f);
    EXPECT_EQ(seen.pictureMax.x, seen.outputMin.x);
    EXPECT_EQ(seen.pictureMin.y, seen.outputMin.y);
    ImGuiWindow* editor = ImGui::FindWindowByName(camera->Editor().GetTitle().c_str());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Active || editor->WasActive);
    // H puts the view back where a new editor starts.
    camera->Editor().view->pan = glm::vec2(10.0f, 10.0f);
    camera->Editor().ResetView();
    EXPECT_EQ(camera->Editor().view->pan, glm::vec2(-512.0f, -256.0f));
}

TEST_F(OkulCameraUiTest, ALensChosenInTheFrustumSectionAppliesItsPresetUntilAnAngleIsEditedByHand)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    const auto inspector = [camera] {
        ImGui::SetNextWindowPos(ImVec2(700, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        ImGui::SetNextItemOpen(true);
        camera->DrawTypeSection();
        camera->DrawSourcesSection();
        camera->DrawContentSettings();
        camera->DrawNDisplaySection();
        ImGui::End();
    };
    const auto frame = [&] { ui.Frame(inspector); };
    // The pointer over the item with this label in the inspector's own scope.
    const auto find = [&](const char* label, ImVec2& at) {
        frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
        if (!window) return false;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = 20.0f; y < 700.0f; y += 3.0f)
            for (float x = 720.0f; x < 1080.0f; x += 40.0f)
            {
                Mouse(ImVec2(x, y));
                frame();
                if (GImGui->HoveredId == id)
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    };
    // An angle and lens shift of the user's own, which choosing a lens replaces.
    camera->HFov.SetSilently(60.0f);
    camera->VShift.SetSilently(10.0f);
    camera->OnOwnPropertyChanged(PropId_HFov);
    const float vfov = camera->VFov.current;
    undo->ClearHistory();
    ImVec2 combo;
    ASSERT_TRUE(find("Lens override##vimbaDeviceLens", combo));
    Mouse(combo, 0, true);
    frame();
    Mouse(combo, 0, false);
    // A popup takes its size in the frames after it opens.
    for (int i = 0; i < 4; ++i) frame();
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    const ImGuiID lens = ImHashStr("8mm", 0, popup->ID);
    bool chosen = false;
    for (float y = popup->Rect().Min.y + 1.0f; y < popup->Rect().Max.y && !chosen; y += 2.0f)
    {
        Mouse(ImVec2(popup->Rect().Min.x + 20.0f, y));
        frame();
        if (GImGui->HoveredId != lens) continue;
        Mouse(ImVec2(popup->Rect().Min.x + 20.0f, y), 0, true);
        frame();
        Mouse(ImVec2(popup->Rect().Min.x + 20.0f, y), 0, false);
        frame();
        chosen = true;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(camera->Lens.current, OkulLenseType_8mm);
    EXPECT_NEAR(camera->HFov.current, 37.22f, 0.01f);
    EXPECT_EQ(camera->VShift.current, 0.0f);

    // The choice is one undo step, and undoing it gives the user's own angle and shift back
    // (not the 35 mm angle of "None"); redo chooses the lens again.
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(camera->Lens.current, OkulLenseType_None);
    EXPECT_NEAR(camera->HFov.current, 60.0f, 1e-4f);
    EXPECT_NEAR(camera->VFov.current, vfov, 1e-4f);
    EXPECT_EQ(camera->VShift.current, 10.0f);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(camera->Lens.current, OkulLenseType_8mm);
    EXPECT_NEAR(camera->HFov.current, 37.22f, 0.01f);
    EXPECT_EQ(camera->VShift.current, 0.0f);

    // Dragging the horizontal angle by hand: the lens override says "None" again.
    ImVec2 field;
    ASSERT_TRUE(find("HFOV [deg]", field));
    Mouse(field, 0, true);
    frame();
    for (int i = 1; i <= 10; ++i)
    {
        Mouse(ImVec2(field.x + 3.0f * i, field.y), 0, true);
        frame();
    }
    Mouse(ImVec2(field.x + 30.0f, field.y), 0, false);
    frame();
    EXPECT_GT(camera->HFov.current, 37.5f);
    EXPECT_EQ(camera->Lens.current, OkulLenseType_None);
}

// The "Sources" table offers fixtures beside the surfaces, and a fixture picked there with its
// "+" is observed (and drawn in the camera's view) as one undo step, although a fixture handed
// to TryAddObservedObjects, as a drop of stage objects does, is not taken.
TEST_F(OkulCameraUiTest, AFixturePickedInTheSourcesTableIsObserved)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    auto* fixture = CreateObjectWithNewId<VFixture>(glm::vec3(0.0f, 0.0f, -3.0f));
    ASSERT_TRUE(AddStageObject(fixture));
    EXPECT_FALSE(camera->TryAddObservedObjects({fixture}));
    EXPECT_TRUE(camera->ObservedObjects.Empty());
    const auto frame = [&] {
        ui.Frame([camera] {
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 700));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            camera->DrawSourcesSection();
            ImGui::End();
        });
    };
    frame();
    // The list of what can still be added; its only row is the fixture's, with its "+".
    ImGuiWindow* available = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("RenderContentSourcesTableExEx_src") != std::string::npos) available = w;
    ASSERT_NE(available, nullptr);
    undo->ClearHistory();
    bool clicked = false;
    for (float y = available->Rect().Min.y + 1.0f; y < available->Rect().Max.y && !clicked; y += 2.0f)
        for (float x = available->Rect().Max.x - 4.0f; x > available->Rect().Min.x && !clicked; x -= 4.0f)
        {
            Mouse(ImVec2(x, y));
            frame();
            if (GImGui->HoveredId == 0 || GImGui->HoveredWindow != available) continue;
            Mouse(ImVec2(x, y), 0, true);
            frame();
            Mouse(ImVec2(x, y), 0, false);
            frame();
            clicked = true;
        }
    ASSERT_TRUE(clicked);
    ASSERT_EQ(camera->ObservedObjects.Size(), 1u);
    EXPECT_EQ(camera->ObservedObjects.Items()[0], fixture);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(camera->ObservedObjects.Empty());
}

// The camera's content menu (the thumbnails' right click): "Look at target" turns the camera to
// face its first source, and "Setup" opens its editor.
TEST_F(OkulCameraUiTest, TheContentMenuAimsAtTheFirstSourceAndOpensTheEditor)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(3.0f, 2.0f, -4.0f));
    ASSERT_TRUE(AddStageObject(wall));
    ASSERT_TRUE(camera->TryAddObservedObjects({wall}));
    const auto frame = [&] {
        ui.Frame([camera] {
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Content menu", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            camera->DrawContentContextMenu();
            ImGui::End();
        });
    };
    const auto choose = [&](const char* label) {
        frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Content menu");
        if (!window) return false;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = window->Rect().Min.y + 1.0f; y < window->Rect().Max.y; y += 2.0f)
        {
            Mouse(ImVec2(740.0f, y));
            frame();
            if (GImGui->HoveredId != id) continue;
            Mouse(ImVec2(740.0f, y), 0, true);
            frame();
            Mouse(ImVec2(740.0f, y), 0, false);
            frame();
            return true;
        }
        return false;
    };
    ASSERT_TRUE(choose("Look at target"));
    const glm::vec3 eye(camera->WorldMatrix[3]);
    const glm::vec3 facing = glm::normalize(glm::mat3(camera->WorldMatrix) * glm::vec3(0.0f, 0.0f, -1.0f));
    const glm::vec3 wanted = glm::normalize(glm::vec3(wall->WorldMatrix[3]) - eye);
    EXPECT_NEAR(glm::dot(facing, wanted), 1.0f, 1e-4f);
    EXPECT_FALSE(camera->EditorOpen());
    ASSERT_TRUE(choose("Setup"));
    EXPECT_TRUE(camera->EditorOpen());
}

namespace
{
// A camera reader that counts the frames asked of it.
class CountingReader : public OkulReader
{
public:
    glm::ivec2 GetResolution() override { return {640, 480}; }
    void RequestFrame() override { ++requests; }
    int requests = 0;
};
}  // namespace

// The inspector's "Device" section offers "Refresh texture" only while a device is bound, and
// pressing it asks that device for a picture; in the editor, S switches vertex snapping (kept
// as the preference) and H puts the view back where a new editor starts.
TEST_F(OkulCameraUiTest, RefreshTextureNeedsADeviceAndTheEditorsKeysSnapAndResetTheView)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    auto* device = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    auto reader = std::make_shared<CountingReader>();
    device->SetReader(reader);
    const auto inspector = [camera] {
        ImGui::SetNextWindowPos(ImVec2(700, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        camera->DrawNDisplaySection();
        ImGui::End();
    };
    const auto frame = [&] { ui.Frame(inspector); };
    const auto find = [&](const char* label, ImVec2& at) {
        frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
        if (!window) return false;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = 20.0f; y < 700.0f; y += 3.0f)
        {
            Mouse(ImVec2(760.0f, y));
            frame();
            if (GImGui->HoveredId == id)
            {
                at = ImVec2(760.0f, y);
                return true;
            }
        }
        return false;
    };
    ImVec2 button;
    ASSERT_TRUE(find("Refresh texture##okulStream", button));
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "disabled without a device";
    camera->SetSourceDevice(device);
    ASSERT_TRUE(find("Refresh texture##okulStream", button));
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    const int before = reader->requests;
    Mouse(button, 0, true);
    frame();
    Mouse(button, 0, false);
    frame();
    EXPECT_EQ(reader->requests, before + 1);

    // The editor's keys, with the pointer over its images.
    const bool snapBefore = GetVertexSnap();
    SetVertexSnap(false);
    camera->OpenEditor();
    Frame();
    Frame();
    ImGuiWindow* editor = ImGui::FindWindowByName(camera->Editor().GetTitle().c_str());
    ASSERT_NE(editor, nullptr);
    Mouse(ImVec2(editor->Pos.x + editor->Size.x * 0.6f, editor->Pos.y + editor->Size.y * 0.6f));
    Frame();
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    const auto press = [&](int key) {
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    };
    // S switches the snap once a press, whether the editor shows the pose view (as the
    // calibration's registration binds it) or not.
    struct UnbindPoseView
    {
        ~UnbindPoseView() { SetOkulPoseDrawers(nullptr, nullptr); }
    } unbind;
    for (const bool poseView : {false, true})
    {
        SCOPED_TRACE(poseView ? "with the pose view" : "without the pose view");
        if (poseView)
            SetOkulPoseDrawers(DrawOkulCameraPoseCanvas, [](PoseEstimationSetup& s, VOkulCamera& c) { DrawPosePanelFor(s, c); });
        Frame();
        SetVertexSnap(false);
        press('s');
        EXPECT_TRUE(GetVertexSnap());
        bool stored = false;
        ASSERT_TRUE(ReadBoolPreference("VertexSnap", stored));
        EXPECT_TRUE(stored);
        press('s');
        EXPECT_FALSE(GetVertexSnap());
    }
    camera->Editor().view->pan = glm::vec2(30.0f, 40.0f);
    press('h');
    EXPECT_EQ(camera->Editor().view->pan, glm::vec2(-512.0f, -256.0f));
    SetVertexSnap(snapBefore);
}

// With Ctrl held, the wheel and a middle drag over the camera's pose view move the camera, as in
// a projector's editor; the editor's canvas keeps its zoom and pan meanwhile (without Ctrl they
// are the canvas's).
TEST_F(OkulCameraUiTest, CtrlGesturesOverThePoseViewMoveTheCameraAndLeaveTheCanvas)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    struct UnbindPoseView
    {
        ~UnbindPoseView() { SetOkulPoseDrawers(nullptr, nullptr); }
    } unbind;
    SetOkulPoseDrawers(DrawOkulCameraPoseCanvas, [](PoseEstimationSetup& s, VOkulCamera& c) { DrawPosePanelFor(s, c); });
    camera->OpenEditor();
    Frame();
    Frame();
    PoseSetupModel* model = PoseModelOf(*camera->PoseSetup);
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->ViewVirtualMax.x - model->ViewVirtualMin.x, 20.0f) << "the pose view is drawn";
    const glm::vec2 over = (model->ViewVirtualMin + model->ViewVirtualMax) * 0.5f;
    ImGuiIO& io = ImGui::GetIO();
    Mouse(ImVec2(over.x, over.y));
    Frame();
    Frame();
    OkulEditorWindow& editor = camera->Editor();
    const float zoom = editor.view->zoomLevel;
    const glm::vec2 pan = editor.view->pan;
    const glm::vec3 start = camera->Position.current;

    IsControlDown = true;
    io.KeyCtrl = true;
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    Frame();
    EXPECT_NEAR(glm::length(camera->Position.current - start), 1.0f, 1e-3f) << "the wheel moves the camera";
    EXPECT_EQ(editor.view->zoomLevel, zoom) << "and leaves the canvas's zoom";

    const glm::vec3 afterWheel = camera->Position.current;
    Mouse(ImVec2(over.x, over.y), 2, true);
    Frame();
    for (int k = 1; k <= 4; ++k)
    {
        Mouse(ImVec2(over.x + 10.0f * k, over.y), 2, true);
        Frame();
    }
    Mouse(ImVec2(over.x + 40.0f, over.y), 2, false);
    Frame();
    Frame();
    IsControlDown = false;
    io.KeyCtrl = false;
    EXPECT_GT(glm::length(camera->Position.current - afterWheel), 1e-3f) << "the middle drag pans the camera";
    EXPECT_EQ(editor.view->pan, pan) << "and leaves the canvas where it was";

    const glm::vec3 afterPan = camera->Position.current;
    Mouse(ImVec2(over.x, over.y));
    Frame();
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    Frame();
    EXPECT_NE(editor.view->zoomLevel, zoom) << "without Ctrl the wheel zooms the canvas";
    EXPECT_EQ(camera->Position.current, afterPan);
}

// A device's name is the user's text: "Cam##1" and "Cam##2" are listed whole in the "Device
// node" combo, each binds its own device, and the combo shows the bound one whole.
TEST_F(OkulCameraUiTest, TheDeviceComboListsAndShowsEachDeviceByItsWholeName)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    auto* one = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    auto* two = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    one->Name.SetSilently("Cam##1");
    two->Name.SetSilently("Cam##2");
    root->DeviceNodeCollection.PushBack(one);
    root->DeviceNodeCollection.PushBack(two);
    // The combo lists the scene's devices through the device controller.
    DeviceController devices;
    struct Installed
    {
        explicit Installed(DeviceController* c) : before(GetDeviceController()) { SetDeviceController(c); }
        ~Installed() { SetDeviceController(before); }
        DeviceController* before;
    } installed(&devices);
    const auto inspector = [camera] {
        ImGui::SetNextWindowPos(ImVec2(700, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        camera->DrawNDisplaySection();
        ImGui::End();
    };
    const auto frame = [&] { ui.Frame(inspector); };
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    const ImGuiID combo = ImHashStr("Device node", 0, window->ID);
    bool opened = false;
    for (float y = 20.0f; y < 700.0f && !opened; y += 3.0f)
    {
        Mouse(ImVec2(760.0f, y));
        frame();
        if (GImGui->HoveredId != combo) continue;
        Mouse(ImVec2(760.0f, y), 0, true);
        frame();
        Mouse(ImVec2(760.0f, y), 0, false);
        frame();
        opened = !GImGui->OpenPopupStack.empty();
    }
    ASSERT_TRUE(opened) << "the combo opened";
    frame();
    frame();
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const std::string letters = LettersDrawnInWindow(list);
    EXPECT_NE(letters.find("Cam##1"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Cam##2"), std::string::npos) << letters;
    const ImGuiID second = NameRowId(list, 1);
    bool chosen = false;
    for (float y = list->Rect().Min.y + 1.0f; y < list->Rect().Max.y && !chosen; y += 2.0f)
    {
        const ImVec2 at((list->Rect().Min.x + list->Rect().Max.x) * 0.5f, y);
        Mouse(at);
        frame();
        if (GImGui->HoveredId != second) continue;
        Mouse(at, 0, true);
        frame();
        Mouse(at, 0, false);
        frame();
        chosen = true;
    }
    ASSERT_TRUE(chosen) << "the second device's row is there";
    EXPECT_EQ(camera->SourceDevice.current, two);
    frame();
    const std::string shown = LettersDrawnInWindow(window);
    EXPECT_NE(shown.find("Cam##2"), std::string::npos) << shown;
}

// The camera's content settings: a camera without a device has a resolution of its own to
// edit; a bound device's picture size is the camera's, shown as text that no field changes.
TEST_F(OkulCameraUiTest, ABoundDevicesSizeIsShownInPlaceOfTheResolutionField)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    auto* device = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    device->SetReader(std::make_shared<CountingReader>());
    std::string text;
    const auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(700, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            ImGui::LogToBuffer();
            camera->DrawContentSettings();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
    };
    frame();
    EXPECT_NE(text.find("Resolution"), std::string::npos) << text;
    EXPECT_EQ(text.find(" px"), std::string::npos) << text;

    camera->SetSourceDevice(device);
    ASSERT_EQ(camera->Resolution.current, glm::ivec2(640, 480));
    frame();
    EXPECT_NE(text.find("640 x 480 px"), std::string::npos) << text;
    EXPECT_EQ(text.find("Resolution"), std::string::npos) << "no field to edit:\n" << text;

    camera->SetSourceDevice(nullptr);
    frame();
    EXPECT_NE(text.find("Resolution"), std::string::npos) << "the field back once the device is let go:\n" << text;
}
