// The window "Okul 2.0 (Beta)" in real Dear ImGui frames over a real stage: its side panel adds
// a world point, the point's button starts adding stream references, a click on a camera tile
// places one, a second click in the same camera is refused and ends adding, and the align
// button builds the unit geometry when nothing is baked; opening a system makes it the window's.
#include "ui/HeadlessImGui.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "stage/ObjectsWindow.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/ViewportMouse.h"

#include <imgui_internal.h>

#include <cstring>

namespace
{
class OkulV2WindowTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        UiScale = 1.0f;
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
        registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
        ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
        controller = GetOkulControllerV2();
        system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        root->AddActor(system);
        camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        camera->Name.SetText("Left");
        root->AddActor(camera);
        system->TryAddObservedObjects({camera});
        controller->ParentSystem.Set(system);
    }
    void TearDown() override
    {
        controller = nullptr;
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
    }
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1400, 3000));
            ImGui::Begin("Okul window", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            controller->DrawWindowBody();
            ImGui::End();
            controller->DrawCaptureProgress();
        });
    }
    static ImGuiWindow* WindowNamed(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, part)) return w;
        return nullptr;
    }
    // Hovers over the window's area until the item with that id is under the mouse, then
    // clicks it; false when it was not found.
    bool ClickItem(ImGuiWindow* window, ImGuiID id)
    {
        if (!window) return false;
        ImGuiIO& io = ImGui::GetIO();
        const ImRect r = window->Rect();
        for (float y = r.Min.y + 1.0f; y < r.Max.y; y += 3.0f)
            for (float x : {r.Min.x + 30.0f, (r.Min.x + r.Max.x) * 0.5f + 30.0f})
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId != id) continue;
                io.MouseDown[0] = true;
                Frame();
                io.MouseDown[0] = false;
                Frame();
                return true;
            }
        return false;
    }
    void ClickAt(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }

    HeadlessImGui ui{ImVec2(1400, 3000)};
    OKULControllerV2* controller = nullptr;
    VXOkulSystem* system = nullptr;
    VOkulCamera* camera = nullptr;
};
}  // namespace

TEST_F(OkulV2WindowTest, StreamReferencesArePlacedOnCameraTilesOncePerCamera)
{
    CapturedLog log;
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(ClickItem(settings, settings->GetID("Add ZovAdaru point##follower")));
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    EXPECT_STREQ(point->Name.Text(), "World point 0");

    // The point's row has its button: it makes the point the one that takes references.
    const ImGuiID table = settings->GetID("OKUL2_ref_points");
    const ImGuiID row = ImHashData(&point, sizeof point, table);
    ASSERT_TRUE(ClickItem(settings, ImHashStr("Add stream reference", 0, row)));
    ASSERT_EQ(controller->ActiveWorldPoint, point);

    // The camera's tile: the camera view's origin less its pan.
    ImGuiWindow* cameras = WindowNamed("okul_camera");
    ASSERT_NE(cameras, nullptr);
    const glm::vec2 tile = controller->TileSize(*camera, controller->cameraZoom);
    const ImVec2 origin(cameras->Pos.x - controller->cameraPan.x, cameras->Pos.y - controller->cameraPan.y);
    ClickAt(ImVec2(origin.x + tile.x * 0.25f, origin.y + tile.y * 0.5f));
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    OKUL2ScreenPoint* screen = point->ScreenPoints.Items()[0];
    EXPECT_EQ(screen->Owner.current, static_cast<VXObject*>(camera));
    EXPECT_NEAR(screen->ScreenPos.current.x, 0.25f, 0.02f);
    EXPECT_NEAR(screen->ScreenPos.current.y, 0.5f, 0.02f);
    EXPECT_STREQ(screen->Name.Text(), "Left point");
    EXPECT_EQ(controller->ActiveWorldPoint, point) << "further cameras may be clicked";

    // A second reference in the same camera is refused and ends adding.
    ClickAt(ImVec2(origin.x + tile.x * 0.75f, origin.y + tile.y * 0.25f));
    EXPECT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
    EXPECT_TRUE(log.Has("OKUL2", "Each point cannot be present more than once per camera"));
    Frame();
}

TEST_F(OkulV2WindowTest, TheAlignButtonBuildsTheUnitGeometryFirstWhenNothingIsBaked)
{
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID table = settings->GetID("calib_and_clear");
    ASSERT_TRUE(ClickItem(settings, ImHashStr("Align Okul system##main", 0, table)));
    EXPECT_NE(controller->LogText().find("Unit geometry has not been baked yet. Building unit geometry."),
              std::string::npos);
    EXPECT_EQ(controller->ReconstructionState(), OkulFlow_Configure);
}

TEST_F(OkulV2WindowTest, OpeningAnotherSystemMakesItTheWindowsSystemAsOneUndoStep)
{
    VXOkulSystem* other = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(1.0f));
    root->AddActor(other);
    CapturedLog log;
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(other, false, false);
    OpenEditorsOfSelectedObjects();
    EXPECT_EQ(controller->ParentSystem.current, other);
    EXPECT_TRUE(controller->open);
    EXPECT_TRUE(log.Has("Okul", "Setting OkulSystem"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(controller->ParentSystem.current, system);
    objects.ClearSelection();
}

TEST_F(OkulV2WindowTest, DeletedSystemsAndPreviewProjectorsAreLetGo)
{
    ViewportActor* projector = Add(ViewportActorType_Projector);
    controller->BlobProjector.Set(projector);
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(projector, false, false);
    objects.SelectActor(system, false, false);
    DeleteSelectionAsUndoStep();
    Frame();
    controller->Update();
    EXPECT_EQ(controller->ParentSystem.current, nullptr);
    EXPECT_EQ(controller->BlobProjector.current, nullptr);
    std::string text;
    JsonWriter w(text);
    controller->WriteJson(w);
    EXPECT_EQ(text.find("ParentSystem"), std::string::npos) << text;
    EXPECT_EQ(text.find("BlobProjector"), std::string::npos) << text;
}
