// The window "Okul 2.0 (Beta)" in real Dear ImGui frames over a real stage: its side panel adds
// a world point, the point's button starts adding stream references, a click on a camera tile
// places one, a second click in the same camera is refused and ends adding, and the align
// button builds the unit geometry when nothing is baked; opening a system makes it the window's.
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "support/NamedIconSheet.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "calibration/okul2/ui/OkulV2Previews.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageInspectorPieces.h"
#include "core/object/UndoApplier.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VProjector.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"
#include "ui/UiStyleTables.h"
#include "ui/Tooltips.h"
#include "ui/UiRegistration.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/wiring/Subsystems.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportMouse.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "platform_app/KeyCodes.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "support/TestFolders.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/ProjectPath.h"
#include "support/ScopedDisplay.h"

#include <imgui_internal.h>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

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

    // A world point (in `point` where asked) with one stream reference on the camera at `at`, no
    // point taking references, drawn over two frames.
    OKUL2ScreenPoint* ShownReference(glm::vec2 at, OKUL2WorldPoint** pointOut = nullptr)
    {
        OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
        if (pointOut) *pointOut = point;
        OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *camera, at);
        controller->ActiveWorldPoint = nullptr;
        Frame();
        Frame();
        return screen;
    }
    // The camera's tile: the camera view's origin less its pan, and the tile's size; false while
    // no camera view is drawn.
    bool CameraTile(ImVec2& origin, glm::vec2& tile)
    {
        ImGuiWindow* cameras = WindowNamed("okul_camera");
        if (!cameras) return false;
        tile = controller->TileSize(*camera, controller->cameraZoom);
        origin = ImVec2(cameras->Pos.x - controller->cameraPan.x, cameras->Pos.y - controller->cameraPan.y);
        return true;
    }

    // Sweeps the mouse over the window until the item is hovered; (-1, -1) when never.
    ImVec2 FindItem(ImGuiWindow* window, ImGuiID id)
    {
        if (!window) return ImVec2(-1, -1);
        ImGuiIO& io = ImGui::GetIO();
        const ImRect r = window->Rect();
        for (float y = r.Min.y + 1.0f; y < r.Max.y; y += 1.0f)
        {
            io.MousePos = ImVec2((r.Min.x + r.Max.x) * 0.5f, y);
            Frame();
            if (GImGui->HoveredId == id) return io.MousePos;
        }
        return ImVec2(-1, -1);
    }
    void ClickWith(int button, ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[button] = true;
        Frame();
        io.MouseDown[button] = false;
        Frame();
    }
    // Holds the button at `from` and moves by `by` in steps, then lets go.
    void DragWith(int button, ImVec2 from, ImVec2 by, int steps = 5)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        Frame();
        io.MouseDown[button] = true;
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            io.MousePos = ImVec2(from.x + by.x * float(i) / float(steps), from.y + by.y * float(i) / float(steps));
            Frame();
        }
        io.MouseDown[button] = false;
        Frame();
    }
    // A 1920 x 1080 projector in the Okul system.
    VProjector* AddSystemProjector(const char* name)
    {
        VProjector* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 0.0f, 10.0f));
        projector->Name.SetText(name);
        root->AddActor(projector);
        system->TryAddObservedObjects({projector});
        return projector;
    }
    static ImGuiWindow* OpenPopupWindow()
    {
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    }
    static std::set<ImU32> VertexColours(ImGuiWindow* window)
    {
        std::set<ImU32> colours;
        if (window)
            for (const ImDrawVert& v : window->DrawList->VtxBuffer) colours.insert(v.col);
        return colours;
    }
    static bool DrawsTexture(ImGuiWindow* window, const std::shared_ptr<NodeTexture>& texture)
    {
        if (!window || !texture) return false;
        const auto id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId()));
        for (const ImDrawCmd& cmd : window->DrawList->CmdBuffer)
            if (cmd.TextureId == id) return true;
        return false;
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

    ImVec2 origin;
    glm::vec2 tile;
    ASSERT_TRUE(CameraTile(origin, tile));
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

// Each world point's row has its own button: "Add stream reference" makes that point the one
// that takes references (moving it from another), and on the active point the button reads "Stop
// adding stream reference" and lets it go.
TEST_F(OkulV2WindowTest, TheStreamReferenceButtonMovesTheActivePointAndStopsIt)
{
    OKUL2WorldPoint* first = controller->AddWorldPoint(*system);
    OKUL2WorldPoint* second = controller->AddWorldPoint(*system);
    controller->ActiveWorldPoint = nullptr;
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID table = settings->GetID("OKUL2_ref_points");
    auto button = [&](OKUL2WorldPoint* point, const char* label) {
        return ImHashStr(label, 0, ImHashData(&point, sizeof point, table));
    };
    ASSERT_TRUE(ClickItem(settings, button(first, "Add stream reference")));
    EXPECT_EQ(controller->ActiveWorldPoint, first);
    ASSERT_TRUE(ClickItem(settings, button(second, "Add stream reference")));
    EXPECT_EQ(controller->ActiveWorldPoint, second) << "the second point takes over";
    EXPECT_FALSE(ClickItem(settings, button(first, "Stop adding stream reference"))) << "the first reads Add again";
    ASSERT_TRUE(ClickItem(settings, button(second, "Stop adding stream reference")));
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
    Frame();
}

// The point that takes stream references is let go when it goes: by a new project (its reset
// step comes before the objects are swept away) or by a removal that does not pass the panel
// (the sweep itself, a peer's edit), so the camera view never reads a point that is gone.
TEST_F(OkulV2WindowTest, ThePointTakingStreamReferencesIsLetGoWhenItGoes)
{
    for (const bool byReset : {true, false})
    {
        SCOPED_TRACE(byReset ? "new project" : "plain removal");
        OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
        ASSERT_NE(point, nullptr);
        controller->ActiveWorldPoint = point;
        Frame();
        ASSERT_EQ(controller->ActiveWorldPoint, point);
        if (byReset)
        {
            int ran = 0;
            for (const Registrar::ResetEntry& entry : registrar->Resets())
                if (entry.step == 19)
                {
                    entry.work();
                    ++ran;
                }
            ASSERT_EQ(ran, 1);
            EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
        }
        EraseFromList(system->WorldPoints, point, false);
        RemoveObject(point);
        controller->Update();
        ASSERT_EQ(controller->ActiveWorldPoint, nullptr);
        // The window draws on without it.
        Frame();
    }
}

// A stream reference's marker dragged on its camera tile follows the mouse while the button is
// held, without a change record, and the release commits it as one undo step and asks for a
// recalibration.
TEST_F(OkulV2WindowTest, ADraggedStreamReferenceMovesLiveAndCommitsOnceOnRelease)
{
    OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *camera, glm::vec2(0.25f, 0.5f));
    ASSERT_NE(screen, nullptr);
    controller->ActiveWorldPoint = nullptr;
    controller->RecalibrateRequest = false;
    Frame();
    Frame();
    ImVec2 origin;
    glm::vec2 tile;
    ASSERT_TRUE(CameraTile(origin, tile));
    const size_t steps = undo->History().size();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(origin.x + tile.x * 0.25f, origin.y + tile.y * 0.5f);
    Frame();
    EXPECT_TRUE(screen->Highlighted) << "the marker under the mouse is highlighted";
    io.MouseDown[0] = true;
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        io.MousePos = ImVec2(origin.x + tile.x * (0.25f + 0.05f * float(i)), origin.y + tile.y * 0.5f);
        Frame();
    }
    EXPECT_NEAR(screen->ScreenPos.current.x, 0.45f, 0.01f) << "it follows the mouse";
    EXPECT_EQ(undo->History().size(), steps) << "no record while dragging";
    EXPECT_FALSE(controller->RecalibrateRequest);
    io.MouseDown[0] = false;
    Frame();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_TRUE(controller->RecalibrateRequest);
    EXPECT_NEAR(screen->ScreenPos.current.y, 0.5f, 0.01f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(screen->ScreenPos.current, glm::vec2(0.25f, 0.5f));
    Frame();
}

// A reference dragged past its camera tile's edge stops at the edge: the alignment reads it as a
// pixel of the camera's image, which has none outside 0..1. Live and once committed.
TEST_F(OkulV2WindowTest, AStreamReferenceDraggedPastItsTileStaysInsideTheImage)
{
    const struct
    {
        glm::vec2 from;
        glm::vec2 by;  // in tile sizes
        glm::vec2 expected;
    } cases[] = {
        {{0.9f, 0.5f}, {0.4f, 0.0f}, {1.0f, 0.5f}},
        {{0.1f, 0.5f}, {-0.5f, 0.0f}, {0.0f, 0.5f}},
        {{0.5f, 0.1f}, {0.0f, -0.3f}, {0.5f, 0.0f}},
        {{0.8f, 0.8f}, {0.6f, 0.6f}, {1.0f, 1.0f}},
    };
    for (const auto& k : cases)
    {
        OKUL2ScreenPoint* screen = ShownReference(k.from);
        ASSERT_NE(screen, nullptr);
        ImVec2 origin;
        glm::vec2 tile;
        ASSERT_TRUE(CameraTile(origin, tile));
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(origin.x + tile.x * k.from.x, origin.y + tile.y * k.from.y);
        Frame();
        ASSERT_TRUE(screen->Highlighted) << k.from.x << ", " << k.from.y;
        io.MouseDown[0] = true;
        Frame();
        for (int i = 1; i <= 4; ++i)
        {
            const glm::vec2 at = k.from + k.by * (float(i) / 4.0f);
            io.MousePos = ImVec2(origin.x + tile.x * at.x, origin.y + tile.y * at.y);
            Frame();
            for (int axis = 0; axis < 2; ++axis)
            {
                EXPECT_GE(screen->ScreenPos.current[axis], 0.0f) << "step " << i;
                EXPECT_LE(screen->ScreenPos.current[axis], 1.0f) << "step " << i;
            }
        }
        io.MouseDown[0] = false;
        Frame();
        EXPECT_NEAR(screen->ScreenPos.committed.x, k.expected.x, 1e-4f) << k.from.x << ", " << k.from.y;
        EXPECT_NEAR(screen->ScreenPos.committed.y, k.expected.y, 1e-4f) << k.from.x << ", " << k.from.y;
    }
}

// The reference under the mouse in a camera tile is outlined in its world point's colour in the
// panel's row as well, and only while the mouse is on its marker: not once the mouse has left,
// nor while a world point takes references (the markers then take no mouse).
TEST_F(OkulV2WindowTest, TheReferenceUnderTheMouseIsOutlinedInItsWorldPointsRow)
{
    OKUL2WorldPoint* point = nullptr;
    OKUL2ScreenPoint* screen = ShownReference(glm::vec2(0.25f, 0.5f), &point);
    ASSERT_NE(screen, nullptr);
    ImVec2 origin;
    glm::vec2 tile;
    ASSERT_TRUE(CameraTile(origin, tile));
    const ImVec2 marker(origin.x + tile.x * 0.25f, origin.y + tile.y * 0.5f);
    // The lowest point drawn in the world point's colour (grey: it has no tracker point) in the
    // panel: the world point's own combo is outlined in it always.
    const ImU32 grey = ImGui::ColorConvertFloat4ToU32(ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    auto lowestGrey = [&] {
        float lowest = -1.0f;
        if (ImGuiWindow* panel = WindowNamed("okul2_settings"))
            for (const ImDrawVert& v : panel->DrawList->VtxBuffer)
                if (v.col == grey) lowest = std::max(lowest, v.pos.y);
        return lowest;
    };
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(5.0f, 5.0f);
    Frame();
    Frame();
    const float plain = lowestGrey();
    ASSERT_GT(plain, 0.0f) << "the world point's combo is outlined";
    io.MousePos = marker;
    Frame();
    ASSERT_TRUE(screen->Highlighted);
    Frame();
    EXPECT_GT(lowestGrey(), plain + ImGui::GetFrameHeight() * 0.5f) << "the reference's row below is outlined too";
    io.MousePos = ImVec2(5.0f, 5.0f);
    Frame();
    Frame();
    EXPECT_FALSE(screen->Highlighted);
    EXPECT_EQ(lowestGrey(), plain);
    io.MousePos = marker;
    Frame();
    ASSERT_TRUE(screen->Highlighted);
    controller->ActiveWorldPoint = point;
    Frame();
    EXPECT_FALSE(screen->Highlighted) << "taking references, the marker is no longer highlighted";
    controller->ActiveWorldPoint = nullptr;
    Frame();
}

// The panel's starters: "Grab all images" starts the capture, and while any flow runs every
// starter is off; the "Image" combo sets the preview picture and starts the previews only with a
// preview projector; "Check" (offered for "Blob detection") starts them with the detection;
// choosing a preview projector starts them, "None" does not. "Clear cache" acts only on a baked
// cache.
TEST_F(OkulV2WindowTest, ThePanelsStartersStartTheirFlowsOnlyWhileEveryFlowIsIdle)
{
    ViewportActor* projector = Add(ViewportActorType_Projector);
    projector->Name.SetText("Beamer");
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    auto settle = [&] {
        for (int i = 0; i < 50 && !controller->AllFlowsIdle(); ++i) controller->Update();
        ASSERT_TRUE(controller->AllFlowsIdle()) << controller->LogText();
    };
    // An object's entry is a name row, showing `item`, under the object's id scope.
    auto choose = [&](const char* combo, const char* item, const void* object = nullptr) {
        if (!ClickItem(settings, settings->GetID(combo))) return false;
        Frame();
        Frame();
        if (GImGui->OpenPopupStack.empty() || !GImGui->OpenPopupStack.back().Window) return false;
        ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
        if (!object) return ClickItem(list, ImHashStr(item, 0, list->ID));
        if (LettersDrawnInWindow(list).find(item) == std::string::npos) return false;
        const int row = 0;
        return ClickItem(list, ImHashStr("##name", 0, ImHashData(&row, sizeof row, ImHashData(&object, sizeof(object), list->ID))));
    };

    ASSERT_TRUE(ClickItem(settings, settings->GetID("Grab all images")));
    EXPECT_EQ(controller->CaptureState(), OkulFlow_Configure);
    // Running: the align button is off and starts nothing.
    const ImGuiID table = settings->GetID("calib_and_clear");
    ClickItem(settings, ImHashStr("Align Okul system##main", 0, table));
    EXPECT_EQ(controller->ReconstructionState(), OkulFlow_Idle);
    EXPECT_EQ(controller->CalibrationState(), OkulFlow_Idle);
    settle();

    // Without a preview projector the picture changes and nothing starts.
    ASSERT_TRUE(choose("Image##blob_preview", "Blob detection"));
    EXPECT_EQ(controller->PreviewIndex, 3);
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_Idle);
    ASSERT_TRUE(ClickItem(settings, settings->GetID("Check")));
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_ConfigureBlobs);
    settle();

    ASSERT_TRUE(choose("Projector##blob_preview", "Beamer", projector));
    EXPECT_EQ(controller->BlobProjector.current, projector);
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_Configure);
    settle();
    ASSERT_TRUE(choose("Image##blob_preview", "White"));
    EXPECT_EQ(controller->PreviewIndex, 2);
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_Configure);
    settle();
    // The current picture chosen again starts nothing.
    choose("Image##blob_preview", "White");
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_Idle);
    ClickAt(ImVec2(1700.0f, 10.0f));  // away from the list, which closes it
    Frame();
    EXPECT_FALSE(ClickItem(settings, settings->GetID("Check"))) << "offered only for the blob detection";
    ASSERT_TRUE(choose("Projector##blob_preview", "None"));
    EXPECT_EQ(controller->BlobProjector.current, nullptr);
    EXPECT_EQ(controller->PreviewsState(), OkulFlow_Idle);

    // "Clear cache" empties a baked cache; an empty one it leaves alone.
    system->Cache.baked = true;
    system->Cache.virtualBaseline = 2.5f;
    Frame();
    ASSERT_TRUE(ClickItem(settings, ImHashStr("Clear cache##main", 0, table)));
    EXPECT_FALSE(system->Cache.baked);
    EXPECT_FLOAT_EQ(system->Cache.virtualBaseline, 1.0f);
}

// "None" in the "Okul system" combo lets the system go as one undo step; without a system the
// panel holds only the combo and the log.
TEST_F(OkulV2WindowTest, WithoutASystemThePanelHoldsOnlyTheComboAndTheLog)
{
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_GE(FindItem(settings, settings->GetID("Cameras")).x, 0.0f);
    const size_t steps = undo->History().size();
    ASSERT_TRUE(ClickItem(settings, settings->GetID("Okul system")));
    Frame();
    Frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ClickItem(list, list->GetID("None")));
    EXPECT_EQ(controller->ParentSystem.current, nullptr);
    EXPECT_EQ(undo->History().size(), steps + 1);
    Frame();
    for (const char* gone : {"Cameras", "Projectors", "Calibrate", "Align", "Dense point cloud"})
        EXPECT_LT(FindItem(settings, settings->GetID(gone)).x, 0.0f) << gone;
    EXPECT_GE(FindItem(settings, settings->GetID("Okul system")).x, 0.0f);
    EXPECT_GE(FindItem(settings, settings->GetID("Logger")).x, 0.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(controller->ParentSystem.current, system);
}

// Systems named alike up to a "##" are offered and shown chosen by their whole names, and each
// entry is its own system.
TEST_F(OkulV2WindowTest, SystemNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VXOkulSystem* other = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(1.0f));
    root->AddActor(other);
    system->Name.SetText("Rig##a");
    other->Name.SetText("Rig##b");
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    const std::string before = LettersDrawnInWindow(settings);
    EXPECT_NE(before.find("Rig##a"), std::string::npos) << before;

    ASSERT_TRUE(ClickItem(settings, settings->GetID("Okul system")));
    Frame();
    Frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const std::string listed = LettersDrawnInWindow(list);
    EXPECT_NE(listed.find("Rig##a"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Rig##b"), std::string::npos) << listed;
    // The other system's row: a name row under the object's pointer.
    const void* pushed = other;
    const int row = 0;
    const ImGuiID entry = ImHashStr("##name", 0, ImHashData(&row, sizeof row, ImHashData(&pushed, sizeof pushed, list->ID)));
    ASSERT_TRUE(ClickItem(list, entry));
    EXPECT_EQ(controller->ParentSystem.current, other);
    Frame();
    Frame();
    const std::string after = LettersDrawnInWindow(settings);
    EXPECT_NE(after.find("Rig##b"), std::string::npos) << after;
}

// "Show in Explorer" hands the project's Okul folder (made when missing) to the desktop's
// opener; without a saved project there is no such folder and nothing is started.
TEST_F(OkulV2WindowTest, ShowInExplorerOpensTheProjectsOkulFolder)
{
    using namespace std::chrono_literals;
    vxtest::TempFolder folder;
    const fs::path written = folder / "opened.txt";
    const fs::path opener = folder / "opener.sh";
    {
        std::ofstream out(opener);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << written.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    SetShellOpenProgram(opener.string());
    vxtest::ScopedDisplay display(":99");
    const fs::path project = folder / "show" / "show.vxp";
    fs::create_directories(project.parent_path());
    for (const bool saved : {true, false})
    {
        SCOPED_TRACE(saved ? "saved project" : "no project");
        fs::remove(written);
        SetCurrentProjectPath(saved ? project : fs::path());
        Frame();
        Frame();
        ImGuiWindow* settings = WindowNamed("okul2_settings");
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(ClickItem(settings, settings->GetID("Show in Explorer")));
        for (int i = 0; i < 400 && ReapShellOpenChildren() > 0; ++i) std::this_thread::sleep_for(5ms);
        if (saved)
        {
            std::ifstream in(written);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(fs::path(text), project.parent_path() / "Okul");
            EXPECT_TRUE(fs::is_directory(project.parent_path() / "Okul"));
        }
        else
            EXPECT_FALSE(fs::exists(written));
    }
    SetCurrentProjectPath(fs::path());
    SetShellOpenProgram("xdg-open");
    ReapShellOpenChildren();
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

// "Dense point cloud" sits closed at the end of the system's part of the panel and opens on a
// click (its button has nothing to do, as the calibration makes no dense cloud, and is drawn off).
TEST_F(OkulV2WindowTest, TheDensePointCloudHeaderStartsClosedAndOpens)
{
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID header = settings->GetID("Dense point cloud");
    EXPECT_FALSE(settings->DC.StateStorage->GetInt(header, 0)) << "closed at first";
    ASSERT_TRUE(ClickItem(settings, header));
    EXPECT_TRUE(settings->DC.StateStorage->GetInt(header, 0));
}

TEST_F(OkulV2WindowTest, OpeningAnotherSystemMakesItTheWindowsSystemAsOneUndoStep)
{
    VXOkulSystem* other = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(1.0f));
    root->AddActor(other);
    CapturedLog log;
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(other, false, false);
    OpenSelectedObjectEditor();
    EXPECT_EQ(controller->ParentSystem.current, other);
    EXPECT_TRUE(controller->open);
    EXPECT_TRUE(log.Has("Okul", "Setting OkulSystem"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(controller->ParentSystem.current, system);
    objects.ClearSelection();
}

// A double-click on a row's type icon in the Objects window: an Okul system becomes the window's
// system and the window opens; an Okul camera's row leaves both as they are.
TEST_F(OkulV2WindowTest, ADoubleClickOnAnOkulSystemRowInTheObjectsWindowOpensItsWindow)
{
    VXOkulSystem* other = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(1.0f));
    other->Name.SetText("Other system");
    root->AddActor(other);
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    auto objectsFrame = [this] {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            GetObjectsWindow().Draw(kObjectsToolWindowFlags);
            ImGui::End();
        });
    };
    ImGuiIO& io = ImGui::GetIO();
    float iconX = 16.0f;
    auto press = [&](float y) {
        io.MousePos = ImVec2(iconX, y);
        objectsFrame();
        io.MouseDown[0] = true;
        objectsFrame();
        io.MouseDown[0] = false;
        objectsFrame();
    };
    // The rows' type icons, found by the row a single press takes (no double-clicks meanwhile),
    // below the search field.
    const float doubleClickTime = io.MouseDoubleClickTime;
    io.MouseDoubleClickTime = 0.0f;
    auto rowOf = [&](ViewportActor* object) {
        for (float y = 40.0f; y < 400.0f; y += 3.0f)
        {
            press(y);
            // The first press that takes the row is at its top; its middle is a little lower.
            if (objects.SelectedObjects == std::vector<ViewportActor*>{object}) return y + 7.0f;
        }
        return -1.0f;
    };
    const float cameraRow = rowOf(camera);
    const float otherRow = rowOf(other);
    ASSERT_GT(cameraRow, 0.0f);
    ASSERT_GT(otherRow, 0.0f);
    // The type icon: the first item left of the name that is not the name's row.
    auto hoveredAt = [&](float x) {
        io.MousePos = ImVec2(x, otherRow);
        objectsFrame();
        objectsFrame();
        return GImGui->HoveredId;
    };
    const ImGuiID nameId = hoveredAt(200.0f);
    iconX = -1.0f;
    for (float x = 1.0f; x < 200.0f && iconX < 0.0f; x += 1.0f)
        if (const ImGuiID id = hoveredAt(x); id != 0 && id != nameId) iconX = x + 3.0f;
    ASSERT_GT(iconX, 0.0f) << "the row has its type icon";
    io.MouseDoubleClickTime = doubleClickTime;
    controller->open = false;
    CapturedLog log;

    const struct
    {
        float row;
        VXOkulSystem* system;
        bool open;
    } cases[] = {{cameraRow, system, false}, {otherRow, other, true}};
    for (const auto& c : cases)
    {
        press(c.row);
        press(c.row);
        EXPECT_EQ(controller->ParentSystem.current, c.system);
        EXPECT_EQ(controller->open, c.open);
        // Idle frames past the double-click time keep the next case's first press single.
        for (int i = 0; i < 40; ++i) objectsFrame();
    }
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

// The window's system and preview projector let go by a deletion are part of that deletion's
// undo step: undoing it gives the window its choices back, redoing it lets them go again.
TEST_F(OkulV2WindowTest, UndoingTheDeletionOfTheSystemAndPreviewProjectorGivesThemBack)
{
    ViewportActor* projector = Add(ViewportActorType_Projector);
    controller->BlobProjector.Set(projector);
    const uint32_t systemId = system->VXId(), projectorId = projector->VXId();
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(projector, false, false);
    objects.SelectActor(system, false, false);
    DeleteSelectionAsUndoStep();
    system = nullptr;
    Frame();
    controller->Update();
    EXPECT_EQ(controller->ParentSystem.current, nullptr);
    EXPECT_EQ(controller->BlobProjector.current, nullptr);

    ASSERT_TRUE(undo->Undo());
    VXObject* backSystem = FindObjectById(systemId);
    VXObject* backProjector = FindObjectById(projectorId);
    ASSERT_NE(backSystem, nullptr);
    ASSERT_NE(backProjector, nullptr);
    system = dynamic_cast<VXOkulSystem*>(backSystem);
    EXPECT_EQ(controller->ParentSystem.current, backSystem) << "undo left the window without its system";
    EXPECT_EQ(controller->BlobProjector.current, backProjector) << "undo left the window without its projector";
    Frame();
    controller->Update();

    ASSERT_TRUE(undo->Redo());
    system = nullptr;
    Frame();
    controller->Update();
    EXPECT_EQ(controller->ParentSystem.current, nullptr);
    EXPECT_EQ(controller->BlobProjector.current, nullptr);
}

// A camera deleted by the operator takes its stream references' link along: they name no camera
// from then on (the file, the editor and the calibration never read the camera that is gone),
// and undoing the deletion gives them the camera back.
TEST_F(OkulV2WindowTest, DeletingACameraUnlinksItsStreamReferencesAndUndoLinksThemAgain)
{
    OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
    ASSERT_NE(point, nullptr);
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *camera, glm::vec2(0.25f, 0.5f));
    ASSERT_NE(screen, nullptr);
    const uint32_t cameraId = camera->VXId();
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(camera, false, false);
    DeleteSelectionAsUndoStep();
    camera = nullptr;
    EXPECT_EQ(screen->Owner.current, nullptr) << "the reference still names the deleted camera";
    std::string text;
    JsonWriter w(text);
    w.StartObject();
    point->WriteJson(w);
    w.EndObject();
    EXPECT_EQ(text.find("Owner"), std::string::npos) << text;
    Frame();

    ASSERT_TRUE(undo->Undo());
    VXObject* back = FindObjectById(cameraId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(screen->Owner.current, back);
    Frame();
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(screen->Owner.current, nullptr);
    Frame();
}

// A tracker point removed on its own ("Remove ZovAdaru point" of its object) takes the world
// points placed at it along, within its undo step, as removing the whole object does; the point
// taking stream references is let go. Undo brings the world point back into the system's list.
TEST_F(OkulV2WindowTest, RemovingATrackerPointRemovesTheWorldPointsPlacedAtIt)
{
    // Tracker points come back by undo as the program's start-up binds them.
    RegisterObjectUndoHandlers(VXType_TransformCoordinator, ZovAdaruPointUndoHandlers());
    struct Unbind
    {
        ~Unbind() { UnregisterObjectUndoHandlers(VXType_TransformCoordinator); }
    } unbind;
    auto* marker = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(marker);
    ZovAdaruPoint* tracker = marker->AddZovAdaruPoint(glm::vec3(1.0f, 2.0f, 3.0f));
    ASSERT_NE(tracker, nullptr);
    OKUL2WorldPoint* placed = controller->AddWorldPoint(*system);
    OKUL2WorldPoint* other = controller->AddWorldPoint(*system);
    ASSERT_TRUE(placed && other);
    placed->ZovAdaru.SetSilently(tracker);
    controller->AddStreamReference(*placed, *camera, glm::vec2(0.5f));
    controller->ActiveWorldPoint = placed;
    const uint32_t placedId = placed->VXId();
    const uint32_t trackerId = tracker->VXId();
    Frame();

    ASSERT_TRUE(marker->RemoveZovAdaruPoint(0));
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_EQ(system->WorldPoints.Items()[0], other);
    EXPECT_EQ(FindObjectById(placedId), nullptr) << "the world point at the removed tracker point is gone";
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
    Frame();

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(system->WorldPoints.Size(), 2u);
    EXPECT_EQ(system->WorldPoints.Items()[0]->VXId(), placedId);
    VXObject* back = FindObjectById(trackerId);
    ASSERT_NE(back, nullptr) << "the tracker point is back";
    EXPECT_EQ(system->WorldPoints.Items()[0]->ZovAdaru.current, back) << "and the world point is placed at it again";
    Frame();
}

// Deleting a stage object that carries tracker points takes exactly the world points placed at
// its own points along, in the one undo step of the deletion; undo brings them back, placed at
// the restored points again.
TEST_F(OkulV2WindowTest, DeletingAnObjectRemovesOnlyTheWorldPointsPlacedAtItsTrackerPoints)
{
    RegisterObjectUndoHandlers(VXType_TransformCoordinator, ZovAdaruPointUndoHandlers());
    struct Unbind
    {
        ~Unbind() { UnregisterObjectUndoHandlers(VXType_TransformCoordinator); }
    } unbind;
    auto* gone = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    auto* kept = CreateObjectWithNewId<VPrimitive>(glm::vec3(1.0f), PrimitiveType_Plane);
    root->AddActor(gone);
    root->AddActor(kept);
    ZovAdaruPoint* first = gone->AddZovAdaruPoint(glm::vec3(1.0f, 0.0f, 0.0f));
    ZovAdaruPoint* second = gone->AddZovAdaruPoint(glm::vec3(0.0f, 1.0f, 0.0f));
    ZovAdaruPoint* stays = kept->AddZovAdaruPoint(glm::vec3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(first && second && stays);
    OKUL2WorldPoint* atFirst = controller->AddWorldPoint(*system);
    OKUL2WorldPoint* atKept = controller->AddWorldPoint(*system);
    OKUL2WorldPoint* atSecond = controller->AddWorldPoint(*system);
    OKUL2WorldPoint* unplaced = controller->AddWorldPoint(*system);
    ASSERT_TRUE(atFirst && atKept && atSecond && unplaced);
    atFirst->ZovAdaru.SetSilently(first);
    atSecond->ZovAdaru.SetSilently(second);
    atKept->ZovAdaru.SetSilently(stays);
    const uint32_t firstId = atFirst->VXId(), secondId = atSecond->VXId();
    const uint32_t firstTrackerId = first->VXId(), secondTrackerId = second->VXId();
    Frame();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(gone, false, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(system->WorldPoints.Items(), (std::vector<OKUL2WorldPoint*>{atKept, unplaced}));
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    EXPECT_EQ(FindObjectById(secondId), nullptr);
    EXPECT_EQ(atKept->ZovAdaru.current, stays);
    Frame();

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(system->WorldPoints.Size(), 4u);
    const std::vector<OKUL2WorldPoint*>& back = system->WorldPoints.Items();
    EXPECT_EQ(back[0]->VXId(), firstId);
    EXPECT_EQ(back[2]->VXId(), secondId);
    ASSERT_NE(FindObjectById(firstTrackerId), nullptr) << "the tracker points are back";
    EXPECT_EQ(back[0]->ZovAdaru.current, FindObjectById(firstTrackerId)) << "placed at the restored tracker point";
    EXPECT_EQ(back[2]->ZovAdaru.current, FindObjectById(secondTrackerId));
    EXPECT_EQ(back[1], atKept);
    EXPECT_EQ(back[3], unplaced);
    Frame();
}

TEST_F(OkulV2WindowTest, TheWheelZoomsEachViewAboutTheMouseAndTheMiddleButtonPansIt)
{
    Frame();
    Frame();
    struct View
    {
        const char* window;
        int32_t* zoom;
        glm::vec2* pan;
    };
    const View views[] = {{"okul_projector", &controller->projectorZoom, &controller->projectorPan},
                          {"okul_camera", &controller->cameraZoom, &controller->cameraPan}};
    ImGuiIO& io = ImGui::GetIO();
    for (const View& v : views)
    {
        SCOPED_TRACE(v.window);
        ImGuiWindow* w = WindowNamed(v.window);
        ASSERT_NE(w, nullptr);
        const ImVec2 mouse(w->Pos.x + 300.0f, w->Pos.y + 200.0f);
        // The point of the canvas under the mouse, in canvas units at 100 %.
        auto underMouse = [&] {
            return (glm::vec2(mouse.x - w->Pos.x, mouse.y - w->Pos.y) + *v.pan) * 24.0f / float(*v.zoom);
        };
        io.MousePos = mouse;
        Frame();
        const glm::vec2 before = underMouse();
        for (int step : {1, 1, -1})
        {
            io.MouseWheel = float(step);
            Frame();
            io.MouseWheel = 0.0f;
            Frame();
        }
        EXPECT_EQ(*v.zoom, 3);
        EXPECT_NEAR(underMouse().x, before.x, 0.01f);
        EXPECT_NEAR(underMouse().y, before.y, 0.01f);
        // A touchpad scrolls in parts of a notch: they add up to whole levels, about the mouse
        // too, and a part short of a notch neither zooms nor moves the view.
        struct Turn
        {
            float wheel;
            int32_t zoom;
        };
        int turn = 0;
        for (const Turn t : {Turn{0.25f, 3}, Turn{0.25f, 3}, Turn{0.25f, 3}, Turn{0.25f, 4}, Turn{-0.5f, 4},
                             Turn{-0.5f, 3}})
        {
            const glm::vec2 panBefore = *v.pan;
            const int32_t zoomBefore = *v.zoom;
            io.MouseWheel = t.wheel;
            Frame();
            io.MouseWheel = 0.0f;
            Frame();
            EXPECT_EQ(*v.zoom, t.zoom) << "turn " << turn;
            if (*v.zoom == zoomBefore)
            {
                EXPECT_EQ(*v.pan, panBefore) << "turn " << turn;
            }
            EXPECT_NEAR(underMouse().x, before.x, 0.01f) << "turn " << turn;
            EXPECT_NEAR(underMouse().y, before.y, 0.01f) << "turn " << turn;
            ++turn;
        }

        const glm::vec2 pan = *v.pan;
        DragWith(ImGuiMouseButton_Middle, mouse, ImVec2(40.0f, 20.0f));
        EXPECT_NEAR(v.pan->x, pan.x - 40.0f, 0.01f);
        EXPECT_NEAR(v.pan->y, pan.y - 20.0f, 0.01f);
        EXPECT_EQ(*v.zoom, 3) << "panning keeps the zoom";
        // The wheel moves nothing else: the other view keeps its zoom.
        const View& other = &v == &views[0] ? views[1] : views[0];
        EXPECT_EQ(*other.zoom, &v == &views[0] ? 2 : 3);
    }
}

TEST_F(OkulV2WindowTest, APlainLeftClickInAViewEmptiesTheSelection)
{
    Frame();
    ObjectsWindow& objects = GetObjectsWindow();
    ImGuiWindow* projectors = WindowNamed("okul_projector");
    ASSERT_NE(projectors, nullptr);
    const ImVec2 empty(projectors->Pos.x + 600.0f, projectors->Pos.y + 400.0f);
    objects.ClearSelection();
    objects.SelectActor(camera, false, false);
    ImGui::GetIO().KeyCtrl = true;
    ClickWith(ImGuiMouseButton_Left, empty);
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_TRUE(objects.IsSelected(camera)) << "a click with a modifier keeps the selection";
    ClickWith(ImGuiMouseButton_Left, empty);
    EXPECT_FALSE(objects.IsSelected(camera));
    EXPECT_TRUE(objects.SelectedObjects.empty());
}

TEST_F(OkulV2WindowTest, EachViewsMenuAndKeypadZeroTakeItHome)
{
    Frame();
    Frame();
    struct View
    {
        const char* window;
        const char* menu;
        int32_t* zoom;
        glm::vec2* pan;
    };
    const View views[] = {
        {"okul_projector", "okul_projector_window_context_menu", &controller->projectorZoom, &controller->projectorPan},
        {"okul_camera", "okul_camera_window_context_menu", &controller->cameraZoom, &controller->cameraPan}};
    ImGuiIO& io = ImGui::GetIO();
    for (const View& v : views)
    {
        SCOPED_TRACE(v.window);
        ImGuiWindow* w = WindowNamed(v.window);
        ASSERT_NE(w, nullptr);
        const ImVec2 empty(w->Pos.x + 600.0f, w->Pos.y + 400.0f);
        *v.zoom = 7;
        *v.pan = glm::vec2(15.0f, 25.0f);
        ClickWith(ImGuiMouseButton_Right, empty);
        ImGuiWindow* popup = OpenPopupWindow();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(GImGui->OpenPopupStack.back().PopupId, ImHashStr(v.menu, 0, w->ID));
        // Escape closes the menu and changes nothing.
        io.KeysDown[KeyCode_Escape] = true;
        Frame();
        io.KeysDown[KeyCode_Escape] = false;
        Frame();
        EXPECT_EQ(OpenPopupWindow(), nullptr);
        EXPECT_EQ(*v.zoom, 7);

        ClickWith(ImGuiMouseButton_Right, empty);
        popup = OpenPopupWindow();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(ClickItem(popup, popup->GetID("Return home")));
        EXPECT_EQ(OpenPopupWindow(), nullptr) << "the item closes the menu";
        EXPECT_EQ(*v.zoom, 2);
        EXPECT_EQ(*v.pan, glm::vec2(-128.0f, -64.0f));

        // Keypad 0 over the view does the same.
        *v.zoom = 9;
        *v.pan = glm::vec2(3.0f, 4.0f);
        io.MousePos = empty;
        Frame();
        io.KeysDown[KeyCode_Keypad0] = true;
        Frame();
        io.KeysDown[KeyCode_Keypad0] = false;
        Frame();
        EXPECT_EQ(*v.zoom, 2);
        EXPECT_EQ(*v.pan, glm::vec2(-128.0f, -64.0f));
    }
}

TEST_F(OkulV2WindowTest, TheSplitterMovesTheShareOfTheViewsWithinATenthOfEitherEnd)
{
    Frame();
    ImGuiWindow* content = WindowNamed("okul2_content");
    ASSERT_NE(content, nullptr);
    const ImGuiID bar = content->GetID("##horizontalScroll");
    const ImVec2 at = FindItem(content, bar);
    ASSERT_GE(at.x, 0.0f) << "the splitter bar is drawn between the views";
    const float height = content->Size.y;
    EXPECT_NEAR(at.y - content->Pos.y, height * 0.5f, 12.0f);

    DragWith(ImGuiMouseButton_Left, at, ImVec2(0.0f, height * 0.2f));
    EXPECT_NEAR(controller->viewSplit, 0.7f, 0.01f);
    const ImVec2 moved = FindItem(content, bar);
    DragWith(ImGuiMouseButton_Left, moved, ImVec2(0.0f, height * 2.0f));
    EXPECT_FLOAT_EQ(controller->viewSplit, 0.9f);
    DragWith(ImGuiMouseButton_Left, FindItem(content, bar), ImVec2(0.0f, -height * 3.0f));
    EXPECT_FLOAT_EQ(controller->viewSplit, 0.1f);
    ImGuiWindow* projectors = WindowNamed("okul_projector");
    ASSERT_NE(projectors, nullptr);
    EXPECT_NEAR(projectors->Size.y, height * 0.1f, 1.0f);
}

TEST_F(OkulV2WindowTest, ProjectorLabelsShowWhatTheProjectorCanShow)
{
    VProjector* projector = AddSystemProjector("Front");
    ASSERT_EQ(system->Projectors.Size(), 1u);
    const auto saved = UiPalette.packed;
    UiPalette.packed[2] = IM_COL32(200, 201, 202, 255);
    UiPalette.packed[10] = IM_COL32(250, 120, 20, 255);
    UiPalette.packed[11] = IM_COL32(100, 200, 250, 255);
    struct Case
    {
        const char* name;
        int32_t state;
        bool disabled;
        ImU32 colour;
    };
    const Case cases[] = {
        {"shows the stage", ContentState_Visualizer, false, UiPalette.packed[2]},
        {"override", ContentState_Override, false, UiPalette.packed[10]},
        {"disabled", ContentState_Visualizer, true, UiPalette.packed[10]},
        {"nothing to show", ContentState_None, false, UiPalette.packed[11]},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        projector->ContentState = c.state;
        projector->Disabled.SetSilently(c.disabled);
        Frame();
        const std::set<ImU32> colours = VertexColours(WindowNamed("okul_projector"));
        for (ImU32 label : {UiPalette.packed[10], UiPalette.packed[11]})
            EXPECT_EQ(colours.count(label), label == c.colour ? 1u : 0u);
        EXPECT_EQ(colours.count(UiPalette.packed[2]), 1u) << "the title keeps the normal colour";
    }
    projector->Disabled.SetSilently(false);
    UiPalette.packed = saved;
}

TEST_F(OkulV2WindowTest, CameraTilesShowTheBlobPreviewsOfTheChosenProjector)
{
    // A run of one projector seen by the camera, as a capture leaves it, and the previews of it.
    VProjector* projector = AddSystemProjector("Front");
    ASSERT_EQ(system->Projectors.Size(), 1u);
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    const auto pattern = MakeDotPattern(640, 360, 40);
    ASSERT_NE(pattern, nullptr);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(pattern->Generate(images));
    fs::create_directories(work / kPatternsFolder);
    fs::create_directories(work / kCameraImagesFolder);
    for (size_t k = 0; k < images.size(); ++k)
    {
        ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(640, 360, int(k))).string(), images[k]));
        ASSERT_TRUE(cv::imwrite(
            (work / kCameraImagesFolder / CameraCaptureFileName(camera->VXId(), projector->VXId(), int(k))).string(),
            images[k]));
    }
    ResolverUnitInput group;
    group.projectorId = projector->VXId();
    group.projectorName = "Front";
    group.width = 640;
    group.height = 360;
    ResolverCameraInput seen;
    seen.cameraId = camera->VXId();
    seen.name = "Left";
    seen.K = cv::Mat::eye(3, 3, CV_64F);
    seen.D = cv::Mat::zeros(1, 5, CV_64F);
    group.cameras.push_back(seen);
    BlobPreviewRequest request;
    request.blobProjectorId = projector->VXId();
    request.previewIndex = 3;
    request.dotBoxSize = 40;
    std::vector<std::pair<uint32_t, std::string>> previews;
    ASSERT_TRUE(PreviewBlobs(work, {group}, request, previews));
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].first, camera->VXId());
    // Entries of objects that are no Okul camera, or of files that are gone, are passed over.
    previews.emplace_back(projector->VXId(), previews[0].second);
    previews.emplace_back(camera->VXId(), (work / "gone.png").string());
    EXPECT_EQ(LoadOkulBlobPreviews(previews), 1);
    EXPECT_EQ(camera->CaptureImagePath, fs::path(previews[0].second));
    const std::shared_ptr<NodeTexture> preview = camera->CaptureTexture;
    ASSERT_NE(preview, nullptr);

    // Without a preview projector the tile shows the live image (none: no device) and lets the
    // overlay opacity be set from its menu.
    Frame();
    ImGuiWindow* cameras = WindowNamed("okul_camera");
    ASSERT_NE(cameras, nullptr);
    EXPECT_FALSE(DrawsTexture(cameras, preview));
    const ImVec2 onTile(cameras->Pos.x - controller->cameraPan.x + 20.0f, cameras->Pos.y - controller->cameraPan.y + 20.0f);
    ClickWith(ImGuiMouseButton_Right, onTile);
    const void* key = static_cast<ViewportActor*>(camera);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    EXPECT_EQ(GImGui->OpenPopupStack.back().PopupId,
              ImHashStr("camera_opacity_property", 0, ImHashData(&key, sizeof key, cameras->ID)));
    ImGuiWindow* popup = OpenPopupWindow();
    ASSERT_NE(popup, nullptr);
    const ImVec2 slider = FindItem(popup, popup->GetID("Overlay opacity"));
    ASSERT_GE(slider.x, 0.0f);
    DragWith(ImGuiMouseButton_Left, slider, ImVec2(300.0f, 0.0f));
    EXPECT_GT(camera->OverlayOpacity, 0.0f);
    EXPECT_LE(camera->OverlayOpacity, 1.0f);
    ClickAt(ImVec2(1700.0f, 10.0f));  // away from the list, which closes it
    EXPECT_EQ(OpenPopupWindow(), nullptr);

    // With the projector chosen the tile shows its preview and offers no opacity menu.
    controller->BlobProjector.Set(projector);
    Frame();
    EXPECT_TRUE(DrawsTexture(cameras, preview));
    ClickWith(ImGuiMouseButton_Right, onTile);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the view's own menu opens instead";
    EXPECT_EQ(GImGui->OpenPopupStack.back().PopupId, ImHashStr("okul_camera_window_context_menu", 0, cameras->ID));
    ImGui::GetIO().KeysDown[KeyCode_Escape] = true;
    Frame();
    ImGui::GetIO().KeysDown[KeyCode_Escape] = false;

    // The window as it looks with the preview, in the editor's colours, saved for a look.
    {
        const UiPaletteData saved = UiPalette;
        for (int i = 0; i < kPaletteLiteralCount; ++i)
        {
            const PaletteRow& r = kPaletteLiterals[i];
            UiPalette.floats[size_t(r.index)] = ImVec4(r.r, r.g, r.b, r.a);
        }
        for (int i = 0; i < kPaletteStyleCopyCount; ++i)
            UiPalette.floats[size_t(kPaletteStyleCopies[i].index)] = ImGui::GetStyle().Colors[kPaletteStyleCopies[i].col];
        for (int i = 0; i < kPaletteSize; ++i) UiPalette.packed[size_t(i)] = ImGui::ColorConvertFloat4ToU32(UiPalette.floats[size_t(i)]);
        controller->viewSplit = 0.25f;
        controller->projectorZoom = 6;
        controller->cameraZoom = 12;
        projector->ContentState = ContentState_None;
        vxtest::ImGuiOffscreen target(1400, 3000);
        ASSERT_TRUE(target.Ready());
        target.NewFrame();
        Frame();
        const vxapp::WindowImage image = target.Draw(0.1f);
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        const fs::path shots =
            (n > 0 ? fs::path(std::string(self, std::size_t(n))).parent_path() : fs::current_path()) / "screenshots";
        fs::create_directories(shots);
        UiPalette = saved;
        ASSERT_TRUE(vxapp::WriteWindowImagePng(shots / "OkulV2WindowPreview.png", image));
        controller->viewSplit = 0.5f;
        controller->projectorZoom = 2;
        controller->cameraZoom = 2;
    }

    // "None" gives the live images back.
    controller->BlobProjector.Set(nullptr);
    Frame();
    EXPECT_FALSE(DrawsTexture(cameras, preview));
}

TEST_F(OkulV2WindowTest, EscapeOverTheWindowEndsAddingStreamReferences)
{
    OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
    ASSERT_NE(point, nullptr);
    controller->ActiveWorldPoint = point;
    ImGuiWindow* cameras = nullptr;
    Frame();
    cameras = WindowNamed("okul_camera");
    ASSERT_NE(cameras, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(cameras->Pos.x + 600.0f, cameras->Pos.y + 400.0f);
    Frame();
    EXPECT_EQ(controller->ActiveWorldPoint, point);
    io.KeysDown[KeyCode_Escape] = true;
    Frame();
    io.KeysDown[KeyCode_Escape] = false;
    Frame();
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
}

TEST_F(OkulV2WindowTest, AProjectorAnotherMachineShowsCarriesTheNotHereIcon)
{
    VProjector* projector = AddSystemProjector("Front");
    projector->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    const vxtest::NamedIconSheet sheet;
    const ImU32 savedIconColour = UiPalette.packed[28];
    UiPalette.packed[28] = IM_COL32(190, 200, 215, 255);
    struct Case
    {
        std::vector<std::string> workOn;
        int32_t zoom;
        bool icon;
    };
    const Case cases[] = {
        {{}, 2, false},
        {{"10.0.0.2"}, 2, true},
        {{"10.0.0.2"}, 1, true},  // 80 x 45 still holds two 20 px icons
        {{"10.0.0.2"}, 0, false}, // a tile of no size has no room
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.workOn.size() * 10 + size_t(c.zoom));
        projector->WorkOn.SetSilently(c.workOn);
        controller->projectorZoom = c.zoom;
        Frame();
        ImGuiWindow* projectors = WindowNamed("okul_projector");
        ASSERT_NE(projectors, nullptr);
        bool drawn = false;
        for (const ImDrawCmd& cmd : projectors->DrawList->CmdBuffer) drawn = drawn || cmd.TextureId == IconAtlasTexture;
        EXPECT_EQ(drawn, c.icon);
    }
    UiPalette.packed[28] = savedIconColour;
}

// The "Calibrate" header's two switches: each click turns its setting, as one undo step.
TEST_F(OkulV2WindowTest, TheCalibrateSwitchesTurnTheirSettingsAsOneUndoStepEach)
{
    Frame();
    Frame();
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    struct Case
    {
        const char* label;
        VXProperty<bool>* setting;
    };
    const Case cases[] = {
        {"Lock principal point/ lens shift##cam", &system->UseFixPrincipalPointCamera},
        {"Export point cloud", &controller->UseExportPointCloud},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const bool before = c.setting->current;
        undo->ClearHistory();
        ASSERT_TRUE(ClickItem(settings, settings->GetID(c.label)));
        EXPECT_EQ(c.setting->current, !before);
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c.setting->current, before);
    }
}

// A projector tile under the mouse is highlighted: its frame, in the projector's colour, is
// drawn 2 pixels thick, else 1; a selected projector's frame is 2 pixels in the normal colour.
TEST_F(OkulV2WindowTest, AProjectorTileUnderTheMouseHasAThickerFrame)
{
    VProjector* projector = AddSystemProjector("Front");
    projector->Color.SetSilently(glm::vec3(0.2f, 0.9f, 0.3f));
    const ImU32 frameColour = IM_COL32(51, 230, 77, 255);
    ImGuiIO& io = ImGui::GetIO();
    // The horizontal reach of the frame's opaque vertices: the tile's width plus the line's.
    const auto frameReach = [&](ImU32 colour) {
        ImGuiWindow* projectors = WindowNamed("okul_projector");
        float lo = 1e9f, hi = -1e9f;
        if (projectors)
            for (const ImDrawVert& v : projectors->DrawList->VtxBuffer)
                if (v.col == colour)
                {
                    lo = std::min(lo, v.pos.x);
                    hi = std::max(hi, v.pos.x);
                }
        return hi - lo;
    };
    io.MousePos = ImVec2(-100.0f, -100.0f);
    Frame();
    Frame();
    ImGuiWindow* projectors = WindowNamed("okul_projector");
    ASSERT_NE(projectors, nullptr);
    const float apart = frameReach(frameColour);
    ASSERT_GT(apart, 0.0f) << "no frame in the projector's colour";
    const glm::vec2 tile = controller->TileSize(*projector, float(controller->projectorZoom));
    io.MousePos = ImVec2(projectors->Pos.x - controller->projectorPan.x + tile.x * 0.5f,
                         projectors->Pos.y - controller->projectorPan.y + tile.y * 0.5f);
    Frame();
    Frame();
    EXPECT_NEAR(frameReach(frameColour) - apart, 1.0f, 0.01f) << "the frame under the mouse is not drawn thicker";
    io.MousePos = ImVec2(-100.0f, -100.0f);
    Frame();
    EXPECT_NEAR(frameReach(frameColour), apart, 0.01f);
}

// Deleting an Okul system takes its world points along in the same step: undoing the deletion
// gives the system its points under their own ids, so that an earlier step undone afterwards
// reaches the points the system lists again.
TEST_F(OkulV2WindowTest, DeletingASystemTakesItsWorldPointsAndUndoGivesThemBackUnderTheirIds)
{
    OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
    ASSERT_NE(point, nullptr);
    const uint32_t pointId = point->VXId(), systemId = system->VXId();
    const std::string before = point->Name.Text();
    const size_t entries = undo->History().size();
    point->Name.SetAndCommit("Stage left");
    ASSERT_EQ(undo->History().size(), entries + 1) << "the rename is no step";

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(system, false, false);
    DeleteSelectionAsUndoStep();
    system = nullptr;
    Frame();
    EXPECT_EQ(FindObjectById(pointId), nullptr) << "the deleted system's world point is still alive";

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXOkulSystem*>(FindObjectById(systemId));
    ASSERT_NE(back, nullptr);
    system = back;
    ASSERT_EQ(back->WorldPoints.Size(), 1u);
    OKUL2WorldPoint* restored = back->WorldPoints.Items()[0];
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->VXId(), pointId);
    EXPECT_EQ(std::string(restored->Name.Text()), "Stage left");
    Frame();

    // The name edit, undone now, reaches the point the system lists.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(std::string(back->WorldPoints.Items()[0]->Name.Text()), before);
    Frame();
    // Redone, the rename and the deletion take the same point again.
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(std::string(back->WorldPoints.Items()[0]->Name.Text()), "Stage left");
    ASSERT_TRUE(undo->Redo());
    system = nullptr;
    EXPECT_EQ(FindObjectById(systemId), nullptr);
    EXPECT_EQ(FindObjectById(pointId), nullptr);
    Frame();
}

// The world point editor's delete icons explain themselves as every delete icon does: hovered,
// the world point's and the stream reference's icon show their icon's tooltip "Delete" at once.
TEST_F(OkulV2WindowTest, TheWorldPointEditorsDeleteIconsShowTheDeleteTooltip)
{
    // The tooltip tables as the start-up installs them with the user interface.
    BuildActionTable();
    auto tables = std::make_unique<Registrar>();
    tables->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&] { return now; });
    OKUL2WorldPoint* point = nullptr;
    OKUL2ScreenPoint* screen = ShownReference(glm::vec2(0.25f, 0.5f), &point);
    ASSERT_NE(screen, nullptr);
    ImGuiWindow* settings = WindowNamed("okul2_settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID tableId = settings->GetID("OKUL2_ref_points");
    const ImGuiID pointScope = ImHashData(&point, sizeof point, tableId);
    const ImGuiID screenScope = ImHashData(&screen, sizeof screen, pointScope);
    struct Case
    {
        const char* what;
        ImGuiID id;
    };
    const Case cases[] = {
        {"the world point's icon", ImHashStr("#image", 0, ImHashStr("##rem3d", 0, pointScope))},
        {"the stream reference's icon", ImHashStr("#image", 0, ImHashStr("##rem2d", 0, screenScope))},
    };
    ImGuiTable* table = ImGui::TableFindByID(tableId);
    ASSERT_NE(table, nullptr);
    const float x = (table->Columns[3].MinX + table->Columns[3].MaxX) * 0.5f;
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool found = false;
        for (float y = table->OuterRect.Min.y; y < table->OuterRect.Max.y && !found; y += 2.0f)
        {
            io.MousePos = ImVec2(x, y);
            Frame();
            found = GImGui->HoveredIdPreviousFrame == c.id;
        }
        EXPECT_TRUE(found) << "the icon was not found";
        if (!found) continue;
        // No time passes: the tooltip is there at once and, once laid out, as wide as its one line.
        for (int frame = 0; frame < 3; ++frame) Frame();
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        const bool shown = tip && tip->Active;
        EXPECT_TRUE(shown) << "no tooltip";
        if (shown)
        {
            EXPECT_NEAR(tip->ContentSize.x, ImGui::CalcTextSize("Delete").x, 1.0f);
        }
        io.MousePos = ImVec2(5.0f, 5.0f);
        Frame();
    }
    SetTooltipClock(nullptr);
    tables.reset();
    ActionTable.clear();
}

// A world point and a stream reference made in the window are one undo step each: undone they
// leave their lists and the project, redone they come back under their ids, the reference still
// on its camera at its place.
TEST_F(OkulV2WindowTest, AddedWorldPointsAndStreamReferencesUndoAndRedoWhole)
{
    const size_t steps = undo->History().size();
    OKUL2WorldPoint* point = controller->AddWorldPoint(*system);
    ASSERT_NE(point, nullptr);
    const uint32_t pointId = point->VXId();
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *camera, glm::vec2(0.25f, 0.5f));
    ASSERT_NE(screen, nullptr);
    const uint32_t screenId = screen->VXId();
    controller->ActiveWorldPoint = nullptr;
    EXPECT_EQ(undo->History().size(), steps + 2);
    Frame();

    ASSERT_TRUE(undo->Undo());
    Frame();
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_EQ(system->WorldPoints.Items()[0]->ScreenPoints.Size(), 0u);
    EXPECT_EQ(FindObjectById(screenId), nullptr);
    ASSERT_TRUE(undo->Undo());
    Frame();
    EXPECT_EQ(system->WorldPoints.Size(), 0u);
    EXPECT_EQ(FindObjectById(pointId), nullptr);

    ASSERT_TRUE(undo->Redo());
    Frame();
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_EQ(system->WorldPoints.Items()[0]->VXId(), pointId);
    ASSERT_TRUE(undo->Redo());
    Frame();
    OKUL2WorldPoint* again = system->WorldPoints.Items()[0];
    ASSERT_EQ(again->ScreenPoints.Size(), 1u);
    OKUL2ScreenPoint* back = again->ScreenPoints.Items()[0];
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), screenId);
    EXPECT_EQ(back->Owner.current, static_cast<VXObject*>(camera));
    EXPECT_EQ(back->ScreenPos.current, glm::vec2(0.25f, 0.5f));
    EXPECT_STREQ(back->Name.Text(), "Left point");
}
