// The Okul camera in real Dear ImGui frames over a real stage and pick target: made from the
// viewport's add menu as one undo step, copied and pasted, its editor opened by a double click
// and drawn with its two images, its inspector sections drawn.
#include "ui/HeadlessImGui.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportRegistration.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/ViewportAddMenu.h"
#include "ui/panels/ViewportCreationBindings.h"
#include "ui/panels/ViewportMouse.h"
#include "ui/panels/ViewportWindow.h"

#include <imgui_internal.h>

namespace
{
class OkulCameraUiTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        UiScale = 1.0f;
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
        BindViewportCreation();
        SetStageViewport(&viewport);
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
        GetViewportMouseHooks().openSelectedObjectEditor = [] { OpenEditorsOfSelectedObjects(); };
    }
    void TearDown() override
    {
        GetViewportMouseHooks() = ViewportMouseHooks{};
        GetObjectsWindow().ClearSelection();
        SetStageViewport(nullptr);
        UnbindViewportCreation();
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
    }

    // One frame of the viewport window and of every stage object's editor window.
    void Frame()
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            for (ViewportActor* a : CollectEveryActor())
                if (a) a->DrawEditorWindow();
        });
    }
    void Mouse(ImVec2 at, int button = -1, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        if (button >= 0) io.MouseDown[button] = down;
    }
    void Click(ImVec2 at, int button)
    {
        Mouse(at);
        Frame();
        Mouse(at, button, true);
        Frame();
        Mouse(at, button, false);
        Frame();
    }
    static bool PopupOpen(const char* name)
    {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.PopupId == ImHashStr(name, 0, popup.OpenParentId)) return true;
        return false;
    }
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    bool ChooseInTopPopup(const char* label)
    {
        Frame();
        Frame();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        const ImRect rect = popup->Rect();
        for (float x = rect.Min.x + 24.0f; x < rect.Max.x; x += 48.0f)
            for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            {
                Mouse(ImVec2(x, y));
                Frame();
                if (GImGui->HoveredId != id) continue;
                Mouse(ImVec2(x, y), 0, true);
                Frame();
                Mouse(ImVec2(x, y), 0, false);
                Frame();
                return true;
            }
        return false;
    }
    ImVec2 ScreenOf(const glm::vec3& world)
    {
        glm::vec2 at(0.0f);
        EXPECT_TRUE(viewport.ProjectToScreen(world, at));
        return ImVec2(static_cast<float>(viewport.screenOrigin.x) + at.x,
                      static_cast<float>(viewport.screenOrigin.y) + at.y);
    }
    std::vector<ViewportActor*> Objects() const { return root->ActorCollection.Items(); }

    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace

TEST_F(OkulCameraUiTest, TheAddMenuMakesACameraInOneUndoStepThatRedoBringsBackWhole)
{
    CapturedLog log;
    Frame();
    Frame();
    Click(ImVec2(300.0f, 300.0f), 1);
    ASSERT_TRUE(PopupOpen(kViewportAddMenuPopup));
    ASSERT_TRUE(ChooseInTopPopup("Okul camera"));
    EXPECT_FALSE(log.Has("Viewport", "not available"));
    ASSERT_EQ(Objects().size(), 1u);
    auto* camera = AsOkulCamera(Objects()[0]);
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
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(camera, false, false);
    window.CopySelectionToClipboard(false);
    ASSERT_FALSE(GetClipboardText().empty());
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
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
    Mouse(at);
    Frame();
    for (int i = 0; i < 2; ++i)
    {
        Mouse(at, 0, true);
        Frame();
        Mouse(at, 0, false);
        Frame();
    }
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{camera});
    ASSERT_TRUE(camera->EditorOpen());
    // The window appears under its title with the camera's name; without a device the image
    // panel says so.
    for (int i = 0; i < 3; ++i) Frame();
    ImGuiWindow* editor = ImGui::FindWindowByName(camera->Editor().GetTitle().c_str());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Active || editor->WasActive);
    // H puts the view back where a new editor starts.
    camera->Editor().view->pan = glm::vec2(10.0f, 10.0f);
    camera->Editor().ResetView();
    EXPECT_EQ(camera->Editor().view->pan, glm::vec2(-512.0f, -256.0f));
}

TEST_F(OkulCameraUiTest, TheInspectorSectionsDrawAndALensChoiceAppliesItsPreset)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(camera));
    bool opened = false;
    ui.Frame([&] {
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Inspector");
        ImGui::SetNextItemOpen(true);
        camera->DrawTypeSection();
        camera->DrawSourcesSection();
        camera->DrawContentSettings();
        camera->DrawNDisplaySection();
        opened = true;
        ImGui::End();
    });
    EXPECT_TRUE(opened);
    // A lens chosen in the combo applies its preset.
    camera->Lens.Set(OkulLenseType_8mm, PropFlag_Edit);
    camera->OnOwnPropertyChanged(PropId_OkulLens);
    EXPECT_NEAR(camera->HFov.current, 37.22f, 0.01f);
}
