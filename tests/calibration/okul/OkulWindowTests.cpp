// The "Okul 1.0" window in real Dear ImGui frames with synthetic mouse input: the projector and
// camera tiles, the camera's calibration points (hovered, dragged, added by a click on the
// tile), "Grab images" starting a capture, and the picture written for a look
// (screenshots/okul-window.png in the build's test folder); on the stage's own Okul cameras the
// point edits as undo steps with the points placed on the scene, and the helper spheres'
// numbers over the viewport (screenshots/okul-helper-labels.png).
#include "calibration/okul/OkulTestKit.h"

#include "calibration/cameras/OkulFrameTexture.h"

#include "calibration/okul/OkulCameraBinding.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "core/object/MasterObjectList.h"
#include "platform_app/KeyCodes.h"
#include "ui/CapturedLog.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/TooltipText.h"
#include "ui/Tooltips.h"
#include "ui/ToolWindowsPass.h"
#include "panels/UiLock.h"
#include "core/wiring/Subsystems.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/objects/Primitive.h"
#include "panels/ViewportLabels.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "ui/UiTestKit.h"
#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>
#include "support/TestFolders.h"
#include "core/util/NodeTexture.h"
#include "core/util/ProjectPath.h"

#include <imgui_internal.h>

#include <unistd.h>
#include "support/StepUntil.h"
#include "support/NamedIconSheet.h"

#include <array>
#include <cmath>

using namespace okultest;

namespace
{
constexpr const char* kTitle = "Okul 1.0";

std::filesystem::path ScreenshotFolder()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder =
        (n > 0 ? std::filesystem::path(std::string(self, std::size_t(n))).parent_path() : std::filesystem::current_path()) /
        "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

ImGuiWindow* WindowNamed(const char* part)
{
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
}

class OkulWindowTest : public OkulTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OkulTest::SetUp());
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1200.0f, 1400.0f);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        OkulTest::TearDown();
    }
    // The controller registered and bound to its worker over one mapped projector (`projector`)
    // and the camera that watches it, which never answers; a run's wait is long enough that none
    // times out while the test looks at it.
    TestOkulCamera* RegisterOverACameraThatNeverAnswers(VProjector*& projector)
    {
        registrar->Register(Subsystem_Okul, RegisterOkulController, UnregisterOkulController);
        projector = AddMappedProjector("Left projector", {64, 32});
        TestOkulCamera* camera = AddCamera("Okul cam", projector, {64, 32});
        BindOkulWorker(*okul);
        camera->answers = false;
        okul->waitLimitMs = 60000;
        return camera;
    }
    // The canvas view put back to its home, then a project's "Okul" section read over it.
    void ReadSectionIntoAHomeView(const char* text)
    {
        okul->TileView = OkulTileView{};
        rapidjson::Document section;
        section.Parse(text);
        okul->ReadJson(section);
    }
    void UiFrame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(windowSize);
        if (ImGui::Begin(kTitle)) okul->DrawWindowBody();
        ImGui::End();
        okul->DrawProgressPopups();
        ImGui::Render();
        Frame();
    }
    void MouseTo(glm::vec2 p)
    {
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        UiFrame();
    }
    void Button(bool down)
    {
        ImGui::GetIO().MouseDown[0] = down;
        UiFrame();
    }
    // A right click at `p`; the menu it opened, or null when none is open.
    ImGuiWindow* OpenMenuAt(glm::vec2 p)
    {
        MouseTo(p);
        ImGui::GetIO().MouseDown[1] = true;
        UiFrame();
        ImGui::GetIO().MouseDown[1] = false;
        UiFrame();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // Walks the mouse down the menu until the named item is under it and clicks it; false when
    // there is no menu or no such item.
    bool PickMenuItem(ImGuiWindow* menu, const char* item)
    {
        if (!menu) return false;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiID id = ImHashStr(item, 0, menu->ID);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            MouseTo({menu->Pos.x + 20.0f, y});
            if (g.HoveredId != id) continue;
            Button(true);
            Button(false);
            return true;
        }
        return false;
    }
    // Walks the mouse down the settings panel until the named item is under it.
    // left: how far in from the panel's left edge the mouse goes down (its middle when negative).
    bool HoverItem(const char* label, float left = -1.0f)
    {
        ImGuiWindow* panel = WindowNamed("okul_settings");
        return panel && HoverItemId(ImHashStr(label, 0, panel->ID), left);
    }
    // The same for the first number of a two-number field.
    bool HoverFirstOfPair(const char* label, float left)
    {
        ImGuiWindow* panel = WindowNamed("okul_settings");
        const int first = 0;
        return panel && HoverItemId(ImHashStr("", 0, ImHashData(&first, sizeof first, ImHashStr(label, 0, panel->ID))), left);
    }
    // The same by the item's id.
    bool HoverItemId(ImGuiID id, float left)
    {
        ImGuiWindow* panel = WindowNamed("okul_settings");
        if (!panel) return false;
        for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y; y += 4.0f)
        {
            MouseTo({left < 0.0f ? panel->Pos.x + panel->Size.x * 0.5f : panel->Pos.x + left, y});
            if (ImGui::GetCurrentContext()->HoveredId == id) return true;
        }
        return false;
    }
    // Where the camera canvas puts a position (0..1) of the first camera's tile.
    glm::vec2 OnCameraTile(ViewportActor& camera, glm::vec2 n)
    {
        ImGuiWindow* canvas = WindowNamed("okul_camera");
        const glm::vec2 pan = okul->TileView.pan[1];
        const glm::vec2 origin =
            glm::vec2(canvas->Pos.x, canvas->Pos.y) - (pan == OkulTileView::kHome ? okul->HomePan() : pan);
        return origin + glm::vec2(camera.GetResolution()) * (okul->TileView.zoom[1] / 24.0f) * n;
    }

    ImGuiContext* context = nullptr;
    ImVec2 windowSize{1200.0f, 1400.0f};
};
}  // namespace

// Opened on a 1280 x 720 or 1366 x 768 screen the window takes three quarters of it: the
// settings panel's labels beside their fields ("Empty projector frames", "Empty camera frames",
// "Calibration points") stand whole instead of running out of the panel.
TEST_F(OkulWindowTest, TheSettingsLabelsStandWholeOnALaptopScreen)
{
    vxtest::ImGuiOffscreen target(1200, 1400);
    ASSERT_TRUE(target.Ready());
    for (const ImVec2 size : {ImVec2(960.0f, 540.0f), ImVec2(1022.0f, 576.0f)})
    {
        SCOPED_TRACE(size.x);
        windowSize = size;
        MouseTo({5.0f, 5.0f});
        UiFrame();
        target.NewFrame();
        UiFrame();
        const vxapp::WindowImage image = target.Draw();
        ImGuiWindow* panel = WindowNamed("okul_settings");
        ASSERT_NE(panel, nullptr);
        const std::vector<int> cut = vxtest::RowsCutAtRightEdge(image, panel->InnerClipRect.Min, panel->InnerClipRect.Max);
        EXPECT_TRUE(cut.empty()) << cut.size() << " rows of text run out of the panel, the first at y "
                                 << (cut.empty() ? 0 : cut.front());
    }
}

TEST_F(OkulWindowTest, TilesPointsAndGrabImagesInRealFrames)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* c = AddCamera("Okul cam", p, {160, 90});
    c->automated = {{{0.25f, 0.25f, 0}, {0.25f, 0.25f}}, {{0.75f, 0.5f, 0}, {0.75f, 0.5f}}};
    // Both canvases at nominal size, the tiles a little in from the corner.
    okul->TileView.zoom[0] = okul->TileView.zoom[1] = 48.0f;
    okul->TileView.pan[0] = okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_NE(WindowNamed("okul_projector"), nullptr);
    ASSERT_NE(WindowNamed("okul_camera"), nullptr);

    // The point handle under the mouse is the hovered point; the tile's own click is then off.
    MouseTo(OnCameraTile(*c, {0.75f, 0.5f}));
    UiFrame();
    EXPECT_EQ(okul->HoveredCameraPoint, 1);
    // Dragged by 16 px right on a 320 px wide tile: 0.05 further, found again on the scene.
    Button(true);
    EXPECT_EQ(okul->DraggedCameraPoint, 1);
    MouseTo(OnCameraTile(*c, {0.75f, 0.5f}) + glm::vec2(16.0f, 0.0f));
    Button(false);
    EXPECT_EQ(okul->DraggedCameraPoint, -1);
    EXPECT_NEAR(c->automated[1].position.x, 0.8f, 0.01f);
    EXPECT_NEAR(c->automated[1].world.x, 0.8f, 0.01f);
    // Auto-generated points: a click on the tile adds none; manual ones: it adds one there.
    MouseTo(OnCameraTile(*c, {0.5f, 0.8f}));
    Button(true);
    Button(false);
    EXPECT_TRUE(c->manual.empty());
    okul->SelectionType = 1;
    UiFrame();
    Button(true);
    Button(false);
    ASSERT_EQ(c->manual.size(), 1u);
    EXPECT_NEAR(c->manual[0].position.y, 0.8f, 0.01f);
    // A point dragged off the stage goes.
    c->unprojects = false;
    MouseTo(OnCameraTile(*c, c->manual[0].position));
    Button(true);
    MouseTo(OnCameraTile(*c, c->manual[0].position) + glm::vec2(10.0f, 0.0f));
    Button(false);
    EXPECT_TRUE(c->manual.empty());
    c->unprojects = true;
    okul->SelectionType = 0;

    // The picture, for a look: both tiles at home, the camera's points, the settings panel.
    okul->TileView.pan[0] = okul->TileView.pan[1] = OkulTileView::kHome;
    vxtest::ImGuiOffscreen target(1200, 1400);
    ASSERT_TRUE(target.Ready());
    MouseTo({5.0f, 5.0f});
    target.NewFrame();
    UiFrame();
    const vxapp::WindowImage image = target.Draw();
    const std::filesystem::path png = ScreenshotFolder() / "okul-window.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The camera's points are drawn in its colour at their places.
    const glm::vec2 at = OnCameraTile(*c, c->automated[0].position);
    const uint8_t* px = &image.rgba[(static_cast<size_t>(at.y) * 1200 + static_cast<size_t>(at.x)) * 4];
    EXPECT_NEAR(px[1], 0.8f * 255.0f, 30.0f) << "green of the camera";

    // "Grab images" asks for a capture, which the frame steps carry out.
    ASSERT_TRUE(HoverItem("Grab images"));
    Button(true);
    Button(false);
    vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, [&] { UiFrame(); });
    EXPECT_NE(okul->LogText().find("Images grabbed!"), std::string::npos) << okul->LogText();
    EXPECT_GT(c->framesTaken, 0);
}

// Dragging a point of one camera moves that point only: the other camera's point of the same
// number stays drawn as a dot at its own place while the drag goes on, and keeps its position.
TEST_F(OkulWindowTest, ADraggedPointOfOneCameraLeavesTheOtherCamerasPointsWhereTheyAre)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* a = AddCamera("Camera A", p, {160, 90});
    TestOkulCamera* b = AddCamera("Camera B", p, {160, 90});
    b->Color.SetSilently(glm::vec3(1.0f, 0.0f, 0.0f));
    a->automated = {{{0.5f, 0.5f, 0}, {0.5f, 0.5f}}};
    b->automated = {{{0.5f, 0.5f, 0}, {0.5f, 0.5f}}};
    // Both tiles on screen: a third of nominal size, the tiles' gap being wide.
    okul->TileView.zoom[1] = 8.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_EQ(okul->LastCanvas[1].tiles.size(), 2u);
    ASSERT_LT(okul->LastCanvas[1].tiles[1].first.z, 1190.0f) << "B's tile is on screen";
    auto at = [&](int tile, glm::vec2 n) {
        const glm::vec4 r = okul->LastCanvas[1].tiles[static_cast<size_t>(tile)].first;
        return glm::vec2(r.x, r.y) + (glm::vec2(r.z, r.w) - glm::vec2(r.x, r.y)) * n;
    };
    const glm::vec2 pointB = at(1, {0.5f, 0.5f});
    // A's point taken and moved 20 px to the right, the button still held.
    MouseTo(at(0, {0.5f, 0.5f}));
    Button(true);
    ASSERT_EQ(okul->DraggedCameraPoint, 0);
    MouseTo(at(0, {0.5f, 0.5f}) + glm::vec2(10.0f, 0.0f));
    MouseTo(at(0, {0.5f, 0.5f}) + glm::vec2(20.0f, 0.0f));
    vxtest::ImGuiOffscreen target(1200, 1400);
    ASSERT_TRUE(target.Ready());
    target.NewFrame();
    UiFrame();
    const vxapp::WindowImage image = target.Draw();
    const uint8_t* px = &image.rgba[(static_cast<size_t>(pointB.y) * 1200 + static_cast<size_t>(pointB.x)) * 4];
    EXPECT_GT(px[0], 200) << "B's point is drawn as its red dot at its place";
    EXPECT_LT(px[1], 60);
    Button(false);
    EXPECT_NEAR(a->automated[0].position.x, 0.5f + 20.0f / (160.0f / 3.0f), 0.01f);
    EXPECT_EQ(b->automated[0].position, glm::vec2(0.5f, 0.5f));
}

// "Regenerate virtual points" never lays its grid closer than the field's smallest spacing (8 px),
// whatever spacing a project brought: one of 1 over a 4K camera made eight million points in
// one step and froze the program.
TEST_F(OkulWindowTest, RegenerateKeepsItsGridToTheSmallestSpacingTheFieldOffers)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* a = AddCamera("Camera A", p, {160, 90});
    struct Case
    {
        int stored;
        size_t points;
    };
    // A spacing wider than the camera's picture lays no point there, and the old ones still go.
    for (const Case c : {Case{1, 20u * 11u}, Case{0, 20u * 11u}, Case{-5, 20u * 11u}, Case{16, 10u * 5u}, Case{200, 0u}})
    {
        rapidjson::Document section;
        const std::string json = R"({"SelectionType": 0, "Spacing": )" + std::to_string(c.stored) + "}";
        section.Parse(json.c_str());
        okul->ReadJson(section);
        a->automated = {{{0.5f, 0.5f, 0}, {0.5f, 0.5f}}};
        MouseTo({5.0f, 5.0f});
        ASSERT_TRUE(HoverItem("Regenerate virtual points")) << c.stored;
        Button(true);
        Button(false);
        EXPECT_EQ(a->automated.size(), c.points) << "spacing " << c.stored;
    }
}

// A project whose zoom levels are not above 0 (a hand-edited section) keeps the canvases'
// zoom: its tiles would shrink to nothing or turn inside out, and the wheel over them would
// move the view to infinity; so does one beyond a float's range. A zoom outside what the wheel
// reaches but a float holds is the project's and stays.
TEST_F(OkulWindowTest, AStoredZoomNotAboveNothingLeavesTheCanvasZoomAsItWas)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    AddCamera("Camera A", p, {160, 90});
    struct Case
    {
        const char* section;
        float zoom0, zoom1;
    } cases[] = {
        {R"({"Zoom.0": 0, "Zoom.1": -3})", 2.0f, 2.0f},
        {R"({"Zoom": -1})", 2.0f, 2.0f},
        {R"({"Zoom.0": 0.5, "Zoom.1": 6})", 0.5f, 6.0f},
        {R"({"Zoom.0": 3e38, "Zoom.1": 1e39})", 3e38f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.section);
        ReadSectionIntoAHomeView(c.section);
        EXPECT_EQ(okul->TileView.zoom[0], c.zoom0);
        EXPECT_EQ(okul->TileView.zoom[1], c.zoom1);
        // The wheel over each canvas keeps its tile on the screen.
        for (const char* name : {"okul_projector", "okul_camera"})
        {
            MouseTo({5.0f, 5.0f});
            ImGuiWindow* canvas = WindowNamed(name);
            ASSERT_NE(canvas, nullptr);
            MouseTo({canvas->Pos.x + 100.0f, canvas->Pos.y + 100.0f});
            ImGui::GetIO().MouseWheel = 1.0f;
            UiFrame();
            ImGui::GetIO().MouseWheel = 0.0f;
            UiFrame();
        }
        for (int which = 0; which < 2; ++which)
        {
            ASSERT_EQ(okul->LastCanvas[which].tiles.size(), 1u);
            const glm::vec4 tile = okul->LastCanvas[which].tiles[0].first;
            EXPECT_TRUE(std::isfinite(tile.x) && std::isfinite(tile.y)) << which;
            EXPECT_GT(tile.z - tile.x, 0.0f) << which;
            EXPECT_TRUE(std::isfinite(okul->TileView.pan[which].x)) << which;
        }
    }
}

// A stored pan beyond what a float holds keeps the canvas's pan, and one that a float holds but
// the wheel would carry past it (a hand-edited section) brings the canvas home at that step: a
// view at infinity draws nothing the drawing can take.
TEST_F(OkulWindowTest, APanBeyondTheFloatsNeverReachesTheCanvas)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    AddCamera("Camera A", p, {160, 90});
    struct Case
    {
        const char* section;
        bool kept;
    } cases[] = {
        {R"({"Pan.0": [1e39, 0], "Pan.1": [0, -1e300]})", true},
        {R"({"Pan": [-1e39, 5]})", true},
        {R"({"Pan.0": [3e38, 3e38], "Pan.1": [-3e38, 0]})", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.section);
        ReadSectionIntoAHomeView(c.section);
        if (c.kept)
        {
            for (int which = 0; which < 2; ++which) EXPECT_EQ(okul->TileView.pan[which], OkulTileView::kHome) << which;
        }
        MouseTo({5.0f, 5.0f});
        for (const char* name : {"okul_projector", "okul_camera"})
        {
            ImGuiWindow* canvas = WindowNamed(name);
            ASSERT_NE(canvas, nullptr);
            MouseTo({canvas->Pos.x + 100.0f, canvas->Pos.y + 100.0f});
            for (int step = 0; step < 3; ++step)
            {
                ImGui::GetIO().MouseWheel = 8.0f;
                UiFrame();
            }
            ImGui::GetIO().MouseWheel = 0.0f;
            UiFrame();
        }
        for (int which = 0; which < 2; ++which)
        {
            EXPECT_TRUE(std::isfinite(okul->TileView.pan[which].x) && std::isfinite(okul->TileView.pan[which].y))
                << which;
            ASSERT_EQ(okul->LastCanvas[which].tiles.size(), 1u);
            const glm::vec4 tile = okul->LastCanvas[which].tiles[0].first;
            EXPECT_TRUE(std::isfinite(tile.x) && std::isfinite(tile.z)) << which;
        }
    }
}

// A point taken away while it is dragged (an undo, a peer's edit) ends the drag: the point
// that next takes its number is drawn and taken where it is, not at the dragged place.
TEST_F(OkulWindowTest, APointThatGoesWhileDraggedEndsTheDrag)
{
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* a = AddCamera("Camera A", p, {160, 90});
    a->automated = {{{0.5f, 0.5f, 0}, {0.5f, 0.5f}}};
    okul->TileView.zoom[1] = 24.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_EQ(okul->LastCanvas[1].tiles.size(), 1u);
    auto at = [&](glm::vec2 n) {
        const glm::vec4 r = okul->LastCanvas[1].tiles[0].first;
        return glm::vec2(r.x, r.y) + (glm::vec2(r.z, r.w) - glm::vec2(r.x, r.y)) * n;
    };
    MouseTo(at({0.5f, 0.5f}));
    Button(true);
    ASSERT_EQ(okul->DraggedCameraPoint, 0);
    MouseTo(at({0.5f, 0.5f}) + glm::vec2(20.0f, 0.0f));
    a->automated.clear();  // gone while the button is still held
    UiFrame();
    Button(false);
    EXPECT_EQ(okul->DraggedCameraPoint, -1) << "no point is dragged any more";
    EXPECT_EQ(okul->DraggedCamera, 0u);
    // A new point 0 far from the dragged place: hovering it finds it there.
    a->automated = {{{0.2f, 0.2f, 0}, {0.2f, 0.2f}}};
    MouseTo(at({0.2f, 0.2f}));
    UiFrame();
    EXPECT_EQ(okul->HoveredCameraPoint, 0) << "the new point is where its list puts it";
    EXPECT_EQ(a->automated[0].position, glm::vec2(0.2f, 0.2f));
}

// A camera tile's context menu, used in real frames: "Refresh frame" asks the camera's device
// for a new frame; "Export frame" writes the picture the tile shows into the project's Exports
// folder; "Export frame + selected points" writes it with every calibration point marked (a
// white cross and disc, a black centre), and with no points it writes nothing and says so.
TEST_F(OkulWindowTest, ACameraTilesMenuRefreshesAndExportsItsFrame)
{
    vxtest::TempFolder project;
    SetCurrentProjectPath(project.Path() / "show.vxp");
    VProjector* p = AddMappedProjector("Left projector", {160, 90});
    TestOkulCamera* c = AddCamera("Okul cam", p, {160, 90});
    // The tile shows the projector's picture: white on the left half, black on the right.
    ASSERT_TRUE(p->CurrentFramebuffer());
    {
        glBindFramebuffer(GL_FRAMEBUFFER, p->CurrentFramebuffer()->GetId());
        glViewport(0, 0, 160, 90);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 80, 90);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    const std::shared_ptr<NodeTexture> shown = NodeTexture::OfFramebuffer(p->CurrentFramebuffer());
    int refreshed = 0;
    OkulCameraLinks& links = GetOkulCameraLinks();
    links.texture = [&](ViewportActor&, int32_t) { return shown; };
    links.refreshPreview = [&](ViewportActor&) { ++refreshed; };
    okul->TileView.zoom[1] = 24.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_FALSE(okul->LastCanvas[1].tiles.empty());
    const glm::vec4 tile = okul->LastCanvas[1].tiles[0].first;
    // Opens the menu over the tile's middle and picks the item.
    auto pick = [&](const char* item) {
        return PickMenuItem(OpenMenuAt({(tile.x + tile.z) * 0.5f, (tile.y + tile.w) * 0.5f}), item);
    };
    auto exports = [&] {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(project.Path() / "Exports", ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        return files;
    };

    ASSERT_TRUE(pick("Refresh frame"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(exports().empty());

    ASSERT_TRUE(pick("Export frame"));
    std::vector<std::filesystem::path> files = exports();
    ASSERT_EQ(files.size(), 1u);
    const cv::Mat plain = cv::imread(files[0].string(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(plain.size(), cv::Size(160, 90));
    EXPECT_GT(plain.at<uint8_t>(45, 20), 200) << "left half white";
    EXPECT_LT(plain.at<uint8_t>(45, 140), 50) << "right half black";
    std::filesystem::remove(files[0]);

    {
        CapturedLog log;
        ASSERT_TRUE(pick("Export frame + selected points"));
        EXPECT_TRUE(exports().empty()) << "no points, no picture";
        EXPECT_TRUE(log.Has("Okul export", "No points to export")) << log.Text();
    }
    // A point on the black half at (120, 45): black centre, white disc, white cross.
    c->automated = {{{0.75f, 0.5f, 0}, {0.75f, 0.5f}}};
    ASSERT_TRUE(pick("Export frame + selected points"));
    files = exports();
    ASSERT_EQ(files.size(), 1u);
    const cv::Mat marked = cv::imread(files[0].string(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(marked.size(), cv::Size(160, 90));
    EXPECT_LT(marked.at<uint8_t>(45, 120), 50) << "black centre";
    EXPECT_GT(marked.at<uint8_t>(45, 127), 200) << "white disc";
    EXPECT_GT(marked.at<uint8_t>(45, 134), 200) << "white cross arm";
    EXPECT_LT(marked.at<uint8_t>(45, 139), 50) << "the cross ends 16 px out";
    EXPECT_LT(marked.at<uint8_t>(30, 140), 50) << "the rest of the picture as shown";
    EXPECT_GT(marked.at<uint8_t>(45, 20), 200);
    SetCurrentProjectPath({});
}

// A calibration camera's live feed is one grey channel, shown grey through its texture's
// swizzle: both exports of its tile write that grey picture, not its red plane alone.
TEST_F(OkulWindowTest, AGreyCameraFrameIsExportedGreyFromTheTilesMenu)
{
    vxtest::TempFolder project;
    SetCurrentProjectPath(project.Path() / "show.vxp");
    TestOkulCamera* c = AddCamera("Okul cam", nullptr, {160, 90});
    // Taken as the camera devices take their frames: bright on the left, dark on the right.
    auto frame = std::make_shared<cv::Mat>(90, 160, CV_8UC1, cv::Scalar(30));
    (*frame)(cv::Rect(0, 0, 80, 90)).setTo(cv::Scalar(200));
    std::shared_ptr<GlTexture> texture;
    ASSERT_TRUE(UploadMatToTexture(frame, texture));
    const std::shared_ptr<NodeTexture> shown =
        NodeTexture::Wrap(texture->GetId(), texture->GetWidth(), texture->GetHeight(), GL_RGBA8, texture);
    GetOkulCameraLinks().texture = [&](ViewportActor&, int32_t) { return shown; };
    c->automated = {{{0.75f, 0.5f, 0}, {0.75f, 0.5f}}};
    okul->TileView.zoom[1] = 24.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_FALSE(okul->LastCanvas[1].tiles.empty());
    const glm::vec4 tile = okul->LastCanvas[1].tiles[0].first;
    auto pick = [&](const char* item) {
        // Off the point in the tile's middle, whose own menu would open instead.
        return PickMenuItem(OpenMenuAt({tile.x + (tile.z - tile.x) * 0.25f, (tile.y + tile.w) * 0.5f}), item);
    };
    for (const char* item : {"Export frame", "Export frame + selected points"})
    {
        SCOPED_TRACE(item);
        ASSERT_TRUE(pick(item));
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(project.Path() / "Exports", ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        ASSERT_EQ(files.size(), 1u);
        const cv::Mat written = cv::imread(files[0].string(), cv::IMREAD_COLOR);
        ASSERT_EQ(written.size(), cv::Size(160, 90));
        EXPECT_EQ(written.at<cv::Vec3b>(20, 20), cv::Vec3b(200, 200, 200)) << "bright half";
        EXPECT_EQ(written.at<cv::Vec3b>(20, 100), cv::Vec3b(30, 30, 30)) << "dark half";
        std::filesystem::remove(files[0]);
    }
    SetCurrentProjectPath({});
}

// A projector tile in real frames: a click makes the projector the only selected object, a
// double click opens its editor; its menu offers "Export frame", which writes nothing while the
// projector's program has made no picture (nothing to export).
TEST_F(OkulWindowTest, AProjectorTileSelectsAndOpensItsProjectorAndExportsOnlyAPicture)
{
    vxtest::TempFolder project;
    SetCurrentProjectPath(project.Path() / "show.vxp");
    VProjector* p = AddMappedProjector("Left projector", {160, 90});
    VProjector* other = AddMappedProjector("Right projector", {64, 32});
    ASSERT_EQ(p->GetContentTexture(), nullptr) << "no program, no picture";
    okul->TileView.zoom[0] = 24.0f;
    okul->TileView.pan[0] = {-40.0f, -60.0f};
    GetObjectsWindow().ClearSelection();
    GetObjectsWindow().SelectActor(other, false, true);
    MouseTo({5.0f, 5.0f});
    UiFrame();
    ASSERT_EQ(okul->LastCanvas[0].tiles.size(), 2u);
    const glm::vec4 tile = okul->LastCanvas[0].tiles[0].first;
    const glm::vec2 middle{(tile.x + tile.z) * 0.5f, (tile.y + tile.w) * 0.5f};

    MouseTo(middle);
    Button(true);
    Button(false);
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{p}) << "the projector alone";
    EXPECT_FALSE(p->EditorOpen());
    Button(true);
    Button(false);
    EXPECT_TRUE(p->EditorOpen()) << "a double click opens its editor";

    // Its menu's "Export frame".
    ImGui::GetIO().DeltaTime = 1.0f;  // the next click is no third click of the double click
    UiFrame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGuiWindow* menu = OpenMenuAt(middle);
    ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PickMenuItem(menu, "Export frame"));
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(project.Path() / "Exports", ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    EXPECT_TRUE(files.empty()) << "nothing to export";
    GetObjectsWindow().ClearSelection();
    SetCurrentProjectPath({});
}

// A left click on either canvas between the tiles empties the stage's selection, unless Shift or
// Ctrl is held; a click on a tile selects its object as before.
TEST_F(OkulWindowTest, AClickBetweenTheTilesEmptiesTheSelection)
{
    VProjector* p = AddMappedProjector("Left projector", {160, 90});
    TestOkulCamera* c = AddCamera("Okul cam", p, {160, 90});
    okul->TileView.zoom[0] = okul->TileView.zoom[1] = 24.0f;
    okul->TileView.pan[0] = okul->TileView.pan[1] = {-40.0f, -60.0f};
    const struct
    {
        const char* canvas;
        bool shift, ctrl, empties;
    } cases[] = {{"okul_projector", false, false, true}, {"okul_camera", false, false, true},
                 {"okul_projector", true, false, false}, {"okul_camera", false, true, false}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.canvas) + (k.shift ? " with Shift" : k.ctrl ? " with Ctrl" : ""));
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(p, false, true);
        GetObjectsWindow().SelectActor(c, false, true);
        ASSERT_EQ(GetObjectsWindow().SelectedObjects.size(), 2u);
        UiFrame();
        ImGuiWindow* canvas = WindowNamed(k.canvas);
        ASSERT_NE(canvas, nullptr);
        // Below the tile's row, clear of the tiles, their labels and the canvas title.
        MouseTo({canvas->Pos.x + canvas->Size.x * 0.5f, canvas->Pos.y + canvas->Size.y - 8.0f});
        ImGui::GetIO().KeyShift = k.shift;
        ImGui::GetIO().KeyCtrl = k.ctrl;
        Button(true);
        Button(false);
        ImGui::GetIO().KeyShift = ImGui::GetIO().KeyCtrl = false;
        ImGui::GetIO().DeltaTime = 1.0f;  // the next click is no double click
        UiFrame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        EXPECT_EQ(GetObjectsWindow().SelectedObjects.empty(), k.empties);
    }
    GetObjectsWindow().ClearSelection();
}

// Below a projector tile its last pose solve's reprojection error: none before a solve, in the
// label's colour up to 1 px and in the warning colour above, at any zoom (the tile and its gap
// hold it, as they hold the label).
TEST_F(OkulWindowTest, AProjectorTileShowsItsReprojectionErrorWhereItFits)
{
    VProjector* p = AddMappedProjector("Left projector", {160, 90});
    okul->TileView.pan[0] = {-200.0f, -150.0f};
    const struct
    {
        float error, zoom;
        const char* letters;  // the line as drawn, without its spaces; empty: no line
        bool warning;
    } cases[] = {{-1.0f, 24.0f, "", false},
                 {0.5f, 24.0f, "Reprojectionerror:0.500px", false},
                 {2.25f, 24.0f, "Reprojectionerror:2.250px", true},
                 {0.5f, 1.0f, "Reprojectionerror:0.500px", false}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.error);
        p->PoseSetup->LastReprojectionError = k.error;
        okul->TileView.zoom[0] = k.zoom;
        UiFrame();
        ImGuiWindow* canvas = WindowNamed("okul_projector");
        ASSERT_NE(canvas, nullptr);
        const std::string letters = LettersDrawnInWindow(canvas);
        const size_t at = letters.find("Reprojectionerror");
        if (!*k.letters)
        {
            EXPECT_EQ(at, std::string::npos) << letters;
            continue;
        }
        EXPECT_NE(letters.find(k.letters), std::string::npos) << letters;
        // The colour of the line's first letter.
        const ImFontGlyph* r = ImGui::GetFont()->FindGlyph('R');
        ImU32 colour = 0;
        const ImVector<ImDrawVert>& v = canvas->DrawList->VtxBuffer;
        for (int i = 0; i + 2 < v.Size && !colour; ++i)
            if (v[i].uv.x == r->U0 && v[i].uv.y == r->V0 && v[i + 2].uv.x == r->U1 && v[i + 2].uv.y == r->V1)
                colour = v[i].col;
        EXPECT_EQ(colour == UiPalette.packed[10], k.warning);
    }
}

// A projector tile's label says what the projector shows: the no-source colour while it has
// nothing, dimmed while an override stands or it is switched off; and a projector that another
// machine shows carries the not-here icon in its tile when there is room for it.
TEST_F(OkulWindowTest, AProjectorTileSaysWhatItsProjectorShowsAndWhereItIsShown)
{
    VProjector* p = AddMappedProjector("Left projector", {160, 90});
    p->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    // The tile well clear of the canvas title.
    okul->TileView.pan[0] = {-200.0f, -150.0f};
    const vxtest::NamedIconSheet sheet;
    const ImU32 saved[4] = {UiPalette.packed[2], UiPalette.packed[10], UiPalette.packed[11], UiPalette.packed[16]};
    UiPalette.packed[2] = IM_COL32(250, 250, 250, 255);
    UiPalette.packed[10] = IM_COL32(200, 40, 40, 255);
    UiPalette.packed[11] = IM_COL32(40, 40, 200, 255);
    UiPalette.packed[16] = IM_COL32(190, 200, 215, 255);
    MouseTo({5.0f, 5.0f});
    struct Case
    {
        const char* what;
        int32_t state;
        bool disabled;
        std::vector<std::string> workOn;
        float zoom;
        int labelColour;  // palette entry
        bool icon;
    };
    const Case cases[] = {
        {"a picture", ContentState_Canvas, false, {}, 24.0f, 2, false},
        {"nothing to show", ContentState_None, false, {}, 24.0f, 11, false},
        {"an override", ContentState_Override, false, {}, 24.0f, 10, false},
        {"switched off", ContentState_Canvas, true, {}, 24.0f, 10, false},
        {"shown by another machine", ContentState_Canvas, false, {"10.0.0.2"}, 24.0f, 2, true},
        {"too small a tile for the icon", ContentState_Canvas, false, {"10.0.0.2"}, 4.0f, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        p->Disabled.SetSilently(c.disabled);
        p->WorkOn.SetSilently(c.workOn);
        okul->TileView.zoom[0] = c.zoom;
        // The tile is drawn from the state the last frame left; the frame step after it makes
        // the projector's picture again.
        p->ContentState = c.state;
        UiFrame();
        ImGuiWindow* canvas = WindowNamed("okul_projector");
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(okul->LastCanvas[0].tiles.size(), 1u);
        const glm::vec4 label = okul->LastCanvas[0].tiles[0].second;
        ASSERT_GT(label.z, label.x) << "the label is drawn";
        std::set<ImU32> labelColours;
        bool icon = false;
        const ImDrawList& dl = *canvas->DrawList;
        for (const ImDrawCmd& cmd : dl.CmdBuffer)
        {
            for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k)
            {
                const ImDrawVert& v = dl.VtxBuffer[dl.IdxBuffer[static_cast<int>(k)] + cmd.VtxOffset];
                if (cmd.TextureId == IconAtlasTexture)
                    icon = icon || (std::abs(v.uv.x - 0.04f) < 1e-4f && std::abs(v.uv.y - 0.875f) < 1e-4f &&
                                    v.col == UiPalette.packed[16]);
                else if (v.pos.x >= label.x && v.pos.x <= label.z && v.pos.y >= label.y && v.pos.y <= label.w)
                    labelColours.insert(v.col);
            }
        }
        EXPECT_EQ(labelColours, std::set<ImU32>{UiPalette.packed[c.labelColour]});
        EXPECT_EQ(icon, c.icon);
    }
    for (int i = 0; i < 4; ++i) UiPalette.packed[std::array<int, 4>{2, 10, 11, 16}[static_cast<size_t>(i)]] = saved[i];
}

// "Grab images" is the legacy capture: with the Okul v2 registration in place, the Okul v2
// window lets go of its system first and says so. Letting go is an edit of the window's
// system choice like the choice in its combo: one undo step, which gives the system back, and
// the record goes to the cluster peers.
TEST_F(OkulWindowTest, GrabImagesLetsTheOkulV2SystemGoWithAWarning)
{
    registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
    ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
    OKULControllerV2* v2 = GetOkulControllerV2();
    ASSERT_NE(v2, nullptr);
    VXOkulSystem* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    root->AddActor(system);
    v2->ParentSystem.SetSilently(system);
    UiFrame();
    undo->ClearHistory();
    RecordingClusterLink& cluster = DefaultClusterLink();
    cluster.sent.clear();
    CapturedLog log;
    ASSERT_TRUE(HoverItem("Grab images"));
    Button(true);
    Button(false);
    EXPECT_EQ(v2->ParentSystem.current, nullptr);
    EXPECT_TRUE(log.Has("Okul", "Unsetting OkulSystem (using legacy capture)")) << log.Text();
    EXPECT_NE(okul->GrabState.load(), OkulGrab_Idle) << "the capture was asked for";
    ASSERT_EQ(undo->History().size(), 1u) << "letting go of the system is one step";
    const std::string record = undo->History().back().record;
    rapidjson::Document step;
    step.Parse(record.c_str());
    ASSERT_TRUE(step.IsObject() && step.HasMember("UndoRedo") && step["UndoRedo"].IsArray() &&
                step["UndoRedo"].Size() == 1u)
        << record;
    EXPECT_EQ(step["UndoRedo"][0]["PropId"].GetUint(), unsigned(PropId_OkulV2ParentSystem)) << record;
    bool forwarded = false;
    for (const SentClusterMessage& m : cluster.sent) forwarded = forwarded || m.payload.find(record) != std::string::npos;
    EXPECT_TRUE(forwarded) << "the peers are sent the step";
    vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, [&] { UiFrame(); });
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(v2->ParentSystem.current, system);
    cluster.sent.clear();
}

namespace
{
// The popups Dear ImGui holds open at this moment, by the name of their window.
std::vector<std::string> OpenPopups()
{
    std::vector<std::string> names;
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
        names.push_back(popup.Window ? popup.Window->Name : "(popup " + std::to_string(popup.PopupId) + ")");
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) text += "[" + n + "] ";
    return text;
}
}  // namespace

// The progress popup of a capture goes with the capture: drawn by the main window's tool
// windows pass as the Okul registration binds it, it is up while the images are grabbed, and
// once the capture is over no popup is left open and another window takes the mouse again.
TEST_F(OkulWindowTest, WhenACaptureEndsItsPopupGoesAndTheOtherWindowsTakeTheMouseAgain)
{
    registrar->Register(Subsystem_Okul, RegisterOkulController, UnregisterOkulController);
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* c = AddCamera("Okul cam", p, {160, 90});
    int plays = 0;
    std::string hovered;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20.0f, 20.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
        ImGui::Begin("Timeline editor");
        ImGui::SetCursorScreenPos(ImVec2(60.0f, 80.0f));
        if (ImGui::Button("Play", ImVec2(100.0f, 40.0f))) ++plays;
        ImGui::End();
        DrawToolWindows();
        ImGui::Render();
        ImGuiWindow* under = ImGui::GetCurrentContext()->HoveredWindow;
        hovered = under ? under->Name : "";
        Frame();
    };
    ImGui::GetIO().MousePos = ImVec2(110.0f, 100.0f);
    // A window is hovered from the frame after it was first drawn.
    frame();
    frame();
    ASSERT_EQ(hovered, "Timeline editor");
    ASSERT_TRUE(OpenPopups().empty()) << Joined(OpenPopups());

    // "Grab images" asks for a capture; the frames carry it out with its popup up.
    okul->GrabState = OkulGrab_Requested;
    bool popupShown = false;
    ASSERT_TRUE(vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, [&] {
        frame();
        for (const std::string& name : OpenPopups()) popupShown = popupShown || name == "Grabbing images ...";
    }));
    EXPECT_TRUE(popupShown);
    EXPECT_NE(okul->LogText().find("Images grabbed!"), std::string::npos) << okul->LogText();
    EXPECT_GT(c->framesTaken, 0);

    frame();
    frame();
    EXPECT_TRUE(OpenPopups().empty()) << "still open: " << Joined(OpenPopups());
    EXPECT_EQ(hovered, "Timeline editor");
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    EXPECT_EQ(plays, 1) << "a click reaches the other window";
}

namespace
{
// A frame of the main window's tool windows only, as the Okul registration binds the popups:
// no controller step, so the state a popup shows holds while the mouse is walked over it.
void ToolWindowsFrame()
{
    ImGui::NewFrame();
    DrawToolWindows();
    ImGui::Render();
}

// Walks the mouse over the open popup `popup` until its button `label` is under it, then
// presses and lets go; false when the popup is not open or holds no such button.
bool ClickPopupButton(const char* popup, const char* label)
{
    ToolWindowsFrame();
    ImGuiWindow* window = ImGui::FindWindowByName(popup);
    if (!window || !window->Active) return false;
    const ImGuiID id = ImHashStr(label, 0, window->ID);
    const ImVec2 min = window->Pos, max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    for (float y = min.y + 2.0f; y < max.y; y += 5.0f)
        for (float x = min.x + 2.0f; x < max.x; x += 9.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            ToolWindowsFrame();
            if (ImGui::GetCurrentContext()->HoveredId != id) continue;
            ImGui::GetIO().MouseDown[0] = true;
            ToolWindowsFrame();
            ImGui::GetIO().MouseDown[0] = false;
            ToolWindowsFrame();
            return true;
        }
    return false;
}

bool PopupOpen(const std::string& name)
{
    for (const std::string& open : OpenPopups())
        if (open == name) return true;
    return false;
}
}  // namespace

// The question before a capture that would clear earlier pictures, answered in the popup the
// main window draws: "Yes" removes the pictures left in the working folder and grabs anew, "No"
// and Escape leave them untouched and grab nothing; each answer ends with the popup gone and the
// controller idle.
TEST_F(OkulWindowTest, TheClearQuestionsAnswersDecideWhetherEarlierPicturesGo)
{
    registrar->Register(Subsystem_Okul, RegisterOkulController, UnregisterOkulController);
    VProjector* p = AddMappedProjector("Left projector", {64, 32});
    TestOkulCamera* c = AddCamera("Okul cam", p, {64, 32});
    const std::filesystem::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    const std::filesystem::path earlier = okul->WorkingFolder() / "earlier_picture.png";
    const struct
    {
        const char* answer;  // a button of the popup, or nullptr for the Escape key
        bool grabs;
    } cases[] = {{"No", false}, {nullptr, false}, {"Yes", true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.answer ? k.answer : "Escape");
        std::filesystem::create_directories(okul->WorkingFolder());
        { std::ofstream(earlier) << "an earlier picture"; }
        const int framesBefore = c->framesTaken;
        okul->GrabState = OkulGrab_Requested;
        UiFrame();
        ASSERT_EQ(okul->GrabState.load(), OkulGrab_AskClear);
        ToolWindowsFrame();
        ASSERT_TRUE(PopupOpen("Okul image grabber ...")) << Joined(OpenPopups());
        if (k.answer)
            ASSERT_TRUE(ClickPopupButton("Okul image grabber ...", k.answer));
        else
        {
            ImGui::GetIO().KeysDown[UiKey_Escape] = true;
            ToolWindowsFrame();
            ImGui::GetIO().KeysDown[UiKey_Escape] = false;
            ToolWindowsFrame();
        }
        EXPECT_EQ(okul->GrabState.load(), k.grabs ? OkulGrab_Start : OkulGrab_CleanUp);
        ASSERT_TRUE(vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, [&] {
            Frame();
            ToolWindowsFrame();
        })) << okul->LogText();
        ToolWindowsFrame();
        EXPECT_TRUE(OpenPopups().empty()) << Joined(OpenPopups());
        EXPECT_EQ(std::filesystem::exists(earlier), !k.grabs);
        EXPECT_EQ(c->framesTaken > framesBefore, k.grabs);
        if (k.grabs)
        {
            EXPECT_NE(okul->LogText().find("Images grabbed."), std::string::npos) << okul->LogText();
            EXPECT_GT(vxtest::CountEntriesIn(images), 0);
        }
        EXPECT_EQ(OkulSession(), nullptr);
    }
}

// "Abort" in the capture's popup and in the calibration's popup stops the run that holds a
// camera which never answers: the run ends at once as aborted by the user (no time-out), the
// popup goes and the session is released.
TEST_F(OkulWindowTest, AbortInEitherProgressPopupEndsTheRunAsTheUsersAbort)
{
    VProjector* p = nullptr;
    TestOkulCamera* c = RegisterOverACameraThatNeverAnswers(p);
    for (const bool calibration : {false, true})
    {
        SCOPED_TRACE(calibration ? "calibrating" : "grabbing");
        okul->UserAbort = false;
        okul->ResetLog();
        const char* popup = calibration ? "Calibrating ...###okulcalibrate" : "Grabbing images ...";
        if (calibration)
            ASSERT_TRUE(okul->StartCalibrationWorker(true));
        else
            okul->GrabState = OkulGrab_Requested;
        // Frames until the run waits for the camera's first frame with its popup up.
        ASSERT_TRUE(vxtest::StepUntil([&] { return c->capture.load() == OkulCamera_FrameRequested && PopupOpen(popup); },
                                      [&] {
                                          Frame();
                                          ToolWindowsFrame();
                                      }))
            << okul->LogText();
        ASSERT_TRUE(ClickPopupButton(popup, "Abort"));
        EXPECT_TRUE(okul->UserAbort.load());
        ASSERT_TRUE(vxtest::StepUntil(
            [&] { return okul->GrabState.load() == OkulGrab_Idle && okul->CalibrationStage.load() == 0; }, [&] {
                Frame();
                ToolWindowsFrame();
            }))
            << okul->LogText();
        ToolWindowsFrame();
        EXPECT_TRUE(OpenPopups().empty()) << Joined(OpenPopups());
        const std::string log = okul->LogText();
        EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << log;
        EXPECT_NE(log.find(calibration ? "Error while calibrating: Calibration aborted by user." : "Failed to grab images."),
                  std::string::npos)
            << log;
        EXPECT_EQ(OkulSession(), nullptr);
        EXPECT_EQ(p->CalibrationMode(), 0) << "calibration output off again";
    }
}

// While the UI is locked, "UI is locked" is the one dialog on screen, and while it is being
// locked "Lock the UI" is: a capture or a calibration going on (started before the lock, or
// behind it by a timeline node or a peer's request) keeps its progress popup back, so that it
// neither takes the lock dialog's place nor offers its "Abort" behind the lock. The run itself
// goes on, and its popup comes back with the unlock.
TEST_F(OkulWindowTest, WhileTheUiIsLockedTheProgressPopupsWaitAndTheRunGoesOn)
{
    VProjector* p = nullptr;
    TestOkulCamera* c = RegisterOverACameraThatNeverAnswers(p);
    // The main window's order: the menu bar with the lock's dialogs, then the tool windows.
    auto frame = [&] {
        Frame();
        ImGui::NewFrame();
        DrawUiLock();
        DrawToolWindows();
        ImGui::Render();
    };
    ImGuiIO& io = ImGui::GetIO();
    auto press = [&](int key) {
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    };
    auto type = [&](const char* text) {
        frame();
        io.AddInputCharactersUTF8(text);
        frame();
    };
    // Locked as the status bar's "Lock UI" and the dialog's Lock do it.
    auto lock = [&] {
        RequestUiLock();
        frame();
        frame();
        ASSERT_TRUE(PopupOpen("Lock the UI")) << Joined(OpenPopups());
        type("secret1");
        press(UiKey_Enter);
        ASSERT_TRUE(IsUiLocked()) << Joined(OpenPopups());
    };
    const struct
    {
        bool calibration;
        bool lockedFirst;  // the run starts behind the lock
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& k : cases)
    {
        const bool calibration = k.calibration;
        SCOPED_TRACE(std::string(calibration ? "calibrating" : "grabbing") +
                     (k.lockedFirst ? ", locked before the run" : ", locked while it runs"));
        okul->UserAbort = false;
        okul->ResetLog();
        // No pictures of an earlier case: a capture starts without the question before it.
        std::filesystem::remove_all(okul->WorkingFolder());
        const char* popup = calibration ? "Calibrating ...###okulcalibrate" : "Grabbing images ...";
        if (k.lockedFirst)
        {
            ASSERT_NO_FATAL_FAILURE(lock());
        }
        if (calibration)
            ASSERT_TRUE(okul->StartCalibrationWorker(true));
        else
            okul->GrabState = OkulGrab_Requested;
        ASSERT_TRUE(vxtest::StepUntil(
            [&] { return c->capture.load() == OkulCamera_FrameRequested && (k.lockedFirst || PopupOpen(popup)); },
            frame))
            << okul->LogText();
        if (!k.lockedFirst)
        {
            ASSERT_NO_FATAL_FAILURE(lock());
        }
        for (int i = 0; i < 4; ++i)
        {
            frame();
            EXPECT_TRUE(PopupOpen("UI is locked")) << "frame " << i << ": " << Joined(OpenPopups());
            EXPECT_FALSE(PopupOpen(popup)) << "frame " << i << ": the progress stands in for the lock";
        }
        // The mouse walked down the middle of where the popup stood (in an earlier case, for a
        // run started behind the lock) reaches no "Abort", a full-width button, behind the lock.
        const ImGuiWindow* shown = ImGui::FindWindowByName(popup);
        ASSERT_NE(shown, nullptr);
        const ImGuiID abortId = ImHashStr("Abort", 0, shown->ID);
        for (float y = shown->Pos.y + 2.0f; y < shown->Pos.y + shown->Size.y; y += 4.0f)
        {
            io.MousePos = ImVec2(shown->Pos.x + shown->Size.x * 0.5f, y);
            frame();
            if (ImGui::GetCurrentContext()->HoveredId != abortId) continue;
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
        }
        EXPECT_FALSE(okul->UserAbort.load()) << "aborted behind the lock";
        EXPECT_TRUE(IsUiLocked());
        EXPECT_EQ(c->capture.load(), OkulCamera_FrameRequested) << "the run goes on";
        EXPECT_TRUE(calibration ? okul->CalibrationStage.load() != 0 : okul->GrabState.load() == OkulGrab_Grabbing);

        type("secret1");
        FinishUiUnlockCheck();
        frame();
        frame();
        EXPECT_FALSE(IsUiLocked()) << "the password could not be typed";
        EXPECT_TRUE(PopupOpen(popup)) << "the progress comes back with the unlock: " << Joined(OpenPopups());

        okul->UserAbort = true;
        ASSERT_TRUE(vxtest::StepUntil(
            [&] { return okul->GrabState.load() == OkulGrab_Idle && okul->CalibrationStage.load() == 0; }, frame))
            << okul->LogText();
        ResetUiLock();
        frame();
        EXPECT_TRUE(OpenPopups().empty()) << Joined(OpenPopups());
    }
}

namespace
{
bool Overlap(glm::vec2 aMin, glm::vec2 aMax, glm::vec2 bMin, glm::vec2 bMax)
{
    return aMin.x < bMax.x && bMin.x < aMax.x && aMin.y < bMax.y && bMin.y < aMax.y;
}
bool Overlap(const glm::vec4& a, const glm::vec4& b) { return Overlap({a.x, a.y}, {a.z, a.w}, {b.x, b.y}, {b.z, b.w}); }
}  // namespace

// At the home view (a new window, "Return home"), at the interface's scales, each canvas title
// stands clear of every tile and of its label, and each label of its tile; the first pan moves
// on from where home was drawn.
TEST_F(OkulWindowTest, AtHomeTheCanvasTitlesStandClearOfTheTilesAndTheirLabels)
{
    VProjector* left = AddMappedProjector("Left projector", {1920, 1080});
    AddMappedProjector("Right projector", {1280, 800});
    AddCamera("Okul cam", left, {1920, 1080});
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        ImGui::DestroyContext(context);
        context = CreateHeadlessUiContext(scale);
        ImGui::GetIO().DisplaySize = ImVec2(1200.0f, 1400.0f);
        okul->TileView = OkulTileView{};
        MouseTo({5.0f, 5.0f});
        UiFrame();
        for (int which = 0; which < 2; ++which)
        {
            SCOPED_TRACE(which);
            const OkulController::CanvasRects& r = okul->LastCanvas[which];
            ASSERT_EQ(r.tiles.size(), which == 0 ? 2u : 1u);
            EXPECT_GT(r.titleMax.x - r.titleMin.x, 0.0f);
            for (const auto& [tile, label] : r.tiles)
            {
                ASSERT_GT(label.z - label.x, 0.0f) << "the label is drawn";
                EXPECT_FALSE(Overlap(r.titleMin, r.titleMax, {label.x, label.y}, {label.z, label.w}));
                EXPECT_FALSE(Overlap(r.titleMin, r.titleMax, {tile.x, tile.y}, {tile.z, tile.w}));
                EXPECT_FALSE(Overlap(tile, label));
                EXPECT_GE(label.y, r.titleMin.y) << "the label is inside its canvas";
            }
        }
        // A middle drag of 10 px from home moves the tiles by at most those 10 px (the drag
        // threshold keeps the first few), never to where the stored home value would put them.
        ImGuiWindow* canvas = WindowNamed("okul_projector");
        ASSERT_NE(canvas, nullptr);
        const glm::vec4 before = okul->LastCanvas[0].tiles[0].first;
        const glm::vec2 at(canvas->Pos.x + 600.0f, canvas->Pos.y + 200.0f);
        MouseTo(at);
        ImGui::GetIO().MouseDown[2] = true;
        UiFrame();
        for (int i = 1; i <= 10; ++i) MouseTo(at + glm::vec2(static_cast<float>(i), 0.0f));
        ImGui::GetIO().MouseDown[2] = false;
        UiFrame();
        const glm::vec4 after = okul->LastCanvas[0].tiles[0].first;
        EXPECT_GT(after.x - before.x, 0.5f);
        EXPECT_LE(after.x - before.x, 10.01f);
        EXPECT_NEAR(after.y, before.y, 0.01f);
    }
}

// Each canvas goes home (pan (-128, -64), zoom level 2) from its menu's "Return home" and from
// Keypad 0 while the mouse is over it; the other canvas keeps its view, and Escape closes the
// menu without going home.
TEST_F(OkulWindowTest, EachCanvasGoesHomeByItsMenuOrKeypadZeroAndOnlyThatOne)
{
    AddCamera("Okul cam", AddMappedProjector("Left projector", {64, 32}), {64, 32});
    const struct
    {
        const char* canvas;
        const char* menu;
        int which;
    } canvases[] = {{"okul_projector", "okul_projector_window_context_menu", 0},
                    {"okul_camera", "okul_camera_window_context_menu", 1}};
    ImGuiIO& io = ImGui::GetIO();
    auto key = [&](int code) {
        io.KeysDown[code] = true;
        UiFrame();
        io.KeysDown[code] = false;
        UiFrame();
    };
    for (const auto& k : canvases)
    {
        SCOPED_TRACE(k.canvas);
        const int other = 1 - k.which;
        for (int i = 0; i < 2; ++i)
        {
            okul->TileView.zoom[i] = 7.0f;
            okul->TileView.pan[i] = {15.0f, 25.0f};
        }
        UiFrame();
        ImGuiWindow* canvas = WindowNamed(k.canvas);
        ASSERT_NE(canvas, nullptr);
        const glm::vec2 empty(canvas->Pos.x + canvas->Size.x - 20.0f, canvas->Pos.y + canvas->Size.y - 10.0f);
        ImGuiWindow* menu = OpenMenuAt(empty);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(GImGui->OpenPopupStack.back().PopupId, ImHashStr(k.menu, 0, canvas->ID));
        key(KeyCode_Escape);
        EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "Escape closes the menu";
        EXPECT_EQ(okul->TileView.zoom[k.which], 7.0f);
        ASSERT_TRUE(PickMenuItem(OpenMenuAt(empty), "Return home"));
        EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the item closes the menu";
        EXPECT_EQ(okul->TileView.zoom[k.which], 2.0f);
        EXPECT_EQ(okul->TileView.pan[k.which], OkulTileView::kHome);
        EXPECT_EQ(okul->TileView.zoom[other], 7.0f) << "the other canvas keeps its view";

        okul->TileView.zoom[k.which] = 9.0f;
        okul->TileView.pan[k.which] = {3.0f, 4.0f};
        MouseTo(empty);
        key(KeyCode_Keypad0);
        EXPECT_EQ(okul->TileView.zoom[k.which], 2.0f);
        EXPECT_EQ(okul->TileView.pan[k.which], OkulTileView::kHome);
        EXPECT_EQ(okul->TileView.zoom[other], 7.0f) << "only the canvas under the mouse";
        EXPECT_EQ(okul->TileView.pan[other], glm::vec2(15.0f, 25.0f));
    }
}

// "Include Okul camera points" is drawn in palette colour 13, the labels around it in the
// panel's text colour.
TEST_F(OkulWindowTest, IncludeOkulCameraPointsStandsInItsOwnColour)
{
    UiFrame();
    UiFrame();
    ImGuiWindow* panel = WindowNamed("okul_settings");
    ASSERT_NE(panel, nullptr);
    // The panel's letters in drawing order, each with its colour.
    std::string letters;
    std::vector<ImU32> colours;
    const ImFont* font = ImGui::GetFont();
    const ImVector<ImDrawVert>& v = panel->DrawList->VtxBuffer;
    for (int i = 0; i + 2 < v.Size; ++i)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && g.Codepoint < 128 && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 &&
                v[i + 2].uv.y == g.V1)
            {
                letters += static_cast<char>(g.Codepoint);
                colours.push_back(v[i].col);
                break;
            }
    const struct
    {
        const char* label;
        ImU32 colour;
    } cases[] = {{"IncludeOkulcamerapoints", UiPalette.packed[13]},
                 {"Resetallpoints", ImGui::GetColorU32(ImGuiCol_Text)},
                 {"Automatedthresholds", ImGui::GetColorU32(ImGuiCol_Text)}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.label);
        const size_t at = letters.find(k.label);
        ASSERT_NE(at, std::string::npos) << letters;
        EXPECT_EQ(colours[at], k.colour);
    }
}

TEST_F(OkulWindowTest, GrabAndCalibrateAreOffWhileARunHoldsTheSession)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    OkulSession() = std::make_shared<OkulCalibrateActor>(1, false);
    UiFrame();
    ASSERT_TRUE(HoverItem("Grab images"));
    Button(true);
    Button(false);
    EXPECT_EQ(okul->GrabState.load(), OkulGrab_Idle) << "a disabled button does nothing";
    ASSERT_TRUE(HoverItem("Calibrate"));
    Button(true);
    Button(false);
    EXPECT_EQ(okul->WorkerThread, nullptr);
    EXPECT_EQ(okul->LogText().find("Calibration worker"), std::string::npos);
    // Once the session is gone, "Calibrate" starts a calibration (which here has no worker).
    OkulSession().reset();
    ASSERT_TRUE(HoverItem("Calibrate"));
    Button(true);
    Button(false);
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { UiFrame(); });
    EXPECT_NE(okul->LogText().find("Error while calibrating: Calibration worker not available."), std::string::npos)
        << okul->LogText();
}

// The settings panel's point options follow the choices above them: with manual points the
// "Snap to vertex" switch (the program's one vertex-snap flag), with the helper spheres their
// radius field.
TEST_F(OkulWindowTest, ThePointOptionsFollowTheChosenListAndTheSpheres)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    auto panelText = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(windowSize);
        ImGui::Begin(kTitle);
        ImGui::LogToBuffer();
        okul->DrawWindowBody();
        std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    };
    const struct
    {
        int selection;
        bool spheres;
        bool snap, radius;
    } cases[] = {{0, false, false, false}, {1, false, true, false}, {0, true, false, true}, {1, true, true, true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.selection) + (k.spheres ? " with spheres" : ""));
        okul->SelectionType = k.selection;
        okul->HelperShow = k.spheres;
        const std::string text = panelText();
        EXPECT_EQ(text.find("Snap to vertex") != std::string::npos, k.snap) << text;
        EXPECT_EQ(text.find("Helper sphere radius [mm]") != std::string::npos, k.radius) << text;
        EXPECT_EQ(text.find("Regenerate virtual points") != std::string::npos, k.selection == 0);
    }
    // The switch sets the flag the scene picking reads.
    const bool before = GetVertexSnap();
    SetVertexSnap(false);
    okul->SelectionType = 1;
    UiFrame();
    ASSERT_TRUE(HoverItem("Snap to vertex", 16.0f));
    Button(true);
    Button(false);
    EXPECT_TRUE(GetVertexSnap());
    SetVertexSnap(before);
}

// The two empty-frame steppers of "Image grabbing": a press on "+" or "-" changes the count
// by one, each press one undo step that gives the count back.
TEST_F(OkulWindowTest, TheEmptyFrameSteppersStepByOneAsUndoableEdits)
{
    const struct
    {
        const char* label;
        const char* button;
        VXProperty<int32_t>* property;
        int32_t after;
    } cases[] = {{"Empty projector frames", "+", &okul->ProjectorLoop, 2},
                 {"Empty camera frames", "+", &okul->CameraLoop, 2},
                 {"Empty camera frames", "-", &okul->CameraLoop, 1}};
    UiFrame();
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.label) + " " + k.button);
        undo->ClearHistory();
        const int32_t before = k.property->Value();
        ImGuiWindow* panel = WindowNamed("okul_settings");
        ASSERT_NE(panel, nullptr);
        // The stepper's row, then its button along that row.
        ASSERT_TRUE(HoverItem(k.label, 8.0f));
        const float y = ImGui::GetIO().MousePos.y;
        const ImGuiID id = ImHashStr(k.button, 0, ImHashStr(k.label, 0, panel->ID));
        bool pressed = false;
        for (float x = panel->Pos.x; !pressed && x < panel->Pos.x + panel->Size.x; x += 3.0f)
        {
            MouseTo({x, y});
            if (ImGui::GetCurrentContext()->HoveredId != id) continue;
            Button(true);
            Button(false);
            UiFrame();
            pressed = true;
        }
        ASSERT_TRUE(pressed) << "the button is drawn";
        EXPECT_EQ(k.property->Value(), k.after);
        ASSERT_EQ(undo->History().size(), 1u) << "one step";
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(k.property->Value(), before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(k.property->Value(), k.after);
    }
}

// The calibration settings explain themselves: rested on, each field and switch of the camera
// points, the thresholds, the point adjustment and the advanced settings shows its tooltip, its title (when
// it has one) above its text.
TEST_F(OkulWindowTest, TheCalibrationSettingsShowTheirTooltips)
{
    okul->ThrAuto = false;
    okul->DeltaFix = true;
    okul->Advanced = true;
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    const struct
    {
        const char* label;
        const char* shown;  // the title, a line break and the text as the tooltip draws them
    } cases[] = {
        {"Include Okul camera points",
         "Include Okul camera points\nIncludes manually selected camera points with those generated."},
        {"White threshold##okul",
         "White threshold\nMinimum brightness difference required for valid pixels,\nbetween the graycode pattern and its "
         "inverse images"},
        {"Black threshold##okul",
         "Black threshold\nMinimum brightness difference required for valid pixels,\nbetween the fully illuminated "
         "(white) and the not\nilluminated images (black)"},
        {"Adjust calibration points##preferences",
         "Allow algorithm to adjusts calibration points (lowering reprojection error)."},
        {"Fix delta [px]", "Fix delta\nRange for applying a fix [0, value).\nSet to <1 to skip."},
        {"Kernel size##okul", "Kernel size\nNumber of neighbouring pixels to look\nat when looking for best result"},
        {"Iterations##okul", "Iterations\nTermination criteria for number of iterations"},
        {"Epsilon##okul", "Epsilon\nTermination criteria for desided accuracy"},
        {"Valid HFOV [deg]##projector3dcal",
         "Valid Field of View\nDesired FieldOfView range. If outside, transformation is skipped."},
    };
    UiFrame();
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.label);
        MouseTo({5.0f, 5.0f});
        // A two-number field is hovered on its first number.
        const bool pair = std::string(k.label).rfind("Valid HFOV", 0) == 0;
        const bool found = pair ? HoverFirstOfPair(k.label, 16.0f) : HoverItem(k.label, 16.0f);
        EXPECT_TRUE(found) << "the setting is drawn";
        if (!found) continue;
        // Past the hover delay, the pointer resting.
        now += 2'000'000'000;
        UiFrame();
        UiFrame();
        EXPECT_EQ(LastTooltipText(), k.shown);
    }
    SetTooltipClock(nullptr);
}

// The helper spheres show the list "Calibration points" names: chosen in its list in real
// frames, the other list's points are drawn from the next frame on, either way.
TEST_F(OkulWindowTest, TheHelperSpheresFollowTheListChosenInCalibrationPoints)
{
    TestOkulCamera* c = AddCamera("C1", nullptr);
    c->automated = {{{1, 2, 3}, {0.5f, 0.5f}}, {{4, 5, 6}, {0.1f, 0.1f}}};
    c->manual = {{{7, 8, 9}, {0.2f, 0.2f}}};
    okul->HelperShow = true;
    const struct
    {
        int row;  // "Auto-generated", "Manual"
        std::vector<glm::vec3> drawn;
    } cases[] = {{1, {{7, 8, 9}}}, {0, {{1, 2, 3}, {4, 5, 6}}}};
    okul->SelectionType = 0;
    okul->RebuildPointSets();
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.row);
        UiFrame();
        ASSERT_TRUE(HoverItem("Calibration points"));
        Button(true);
        Button(false);
        UiFrame();  // a list takes its size in the frame after it opened
        ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
        ASSERT_TRUE(list && list->Active) << "the list did not open";
        std::vector<std::pair<ImGuiID, float>> rows;
        const float x = list->Pos.x + list->Size.x * 0.5f;
        for (float y = list->Pos.y; y < list->Pos.y + list->Size.y; y += 2.0f)
        {
            MouseTo({x, y});
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
            if (hovered != 0 && (rows.empty() || rows.back().first != hovered)) rows.emplace_back(hovered, y);
        }
        ASSERT_EQ(rows.size(), 2u);
        MouseTo({x, rows[static_cast<size_t>(k.row)].second});
        Button(true);
        Button(false);
        UiFrame();
        ASSERT_EQ(okul->SelectionType, k.row);
        ASSERT_EQ(okul->PointSets().size(), 1u);
        EXPECT_EQ(okul->PointSets()[0]->positions, k.drawn);
    }
}

// Two projectors of one name in a camera's pair lists: a double click on either row adds or
// removes that projector, not the other one.
TEST_F(OkulWindowTest, TwoProjectorsOfOneNameArePairedEachByItsOwnRow)
{
    VProjector* first = AddMappedProjector("Projector", {64, 32});
    VProjector* second = AddMappedProjector("Projector", {64, 32});
    TestOkulCamera* c = AddCamera("Okul cam", first, {64, 32});
    okul->Expert = true;
    UiFrame();
    ImGuiWindow* panel = WindowNamed("okul_settings");
    ASSERT_NE(panel, nullptr);
    const int cameraScope = static_cast<int>(c->VXId());
    const ImGuiID cameraRow = ImHashData(&cameraScope, sizeof cameraScope, panel->ID);
    // The camera's two pair lists and their buttons stand in its table "projectorsources".
    const ImGuiID pairTable = ImHashStr("projectorsources", 0, cameraRow);
    // The middles of a list box's rows, top to bottom: the rows follow one another a line apart
    // from where the mouse first meets one, as long as the mouse meets an item there.
    auto rowsOf = [&](const char* list) {
        std::vector<float> rows;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "/%08X", ImHashStr(list, 0, pairTable));
        ImGuiWindow* w = WindowNamed(suffix);
        if (!w) return rows;
        const float line = ImGui::GetTextLineHeightWithSpacing();
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 1.0f)
        {
            MouseTo({w->Pos.x + w->Size.x * 0.5f, y});
            if (ImGui::GetCurrentContext()->HoveredId == 0) continue;
            for (float row = y + line * 0.5f; row < w->Pos.y + w->Size.y; row += line)
            {
                MouseTo({w->Pos.x + w->Size.x * 0.5f, row});
                if (ImGui::GetCurrentContext()->HoveredId == 0) break;
                rows.push_back(row);
            }
            break;
        }
        return rows;
    };
    auto doubleClickAt = [&](float x, float y) {
        MouseTo({x, y});
        for (int i = 0; i < 2; ++i)
        {
            Button(true);
            Button(false);
        }
        ImGui::GetIO().DeltaTime = 1.0f;  // the next click is no third click
        UiFrame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    };
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "/%08X", ImHashStr("##allSources", 0, pairTable));
    ImGuiWindow* all = WindowNamed(suffix);
    ASSERT_NE(all, nullptr);
    std::vector<float> rows = rowsOf("##allSources");
    ASSERT_EQ(rows.size(), 2u) << "one row a projector";
    doubleClickAt(all->Pos.x + all->Size.x * 0.5f, rows[1]);
    EXPECT_EQ(c->seen, std::vector<uint32_t>{second->VXId()}) << "the second row's projector";
    doubleClickAt(all->Pos.x + all->Size.x * 0.5f, rows[0]);
    EXPECT_EQ(c->seen, (std::vector<uint32_t>{second->VXId(), first->VXId()}));
    std::snprintf(suffix, sizeof suffix, "/%08X", ImHashStr("##selectedSources", 0, pairTable));
    ImGuiWindow* covered = WindowNamed(suffix);
    ASSERT_NE(covered, nullptr);
    rows = rowsOf("##selectedSources");
    ASSERT_EQ(rows.size(), 2u);
    doubleClickAt(covered->Pos.x + covered->Size.x * 0.5f, rows[1]);
    EXPECT_EQ(c->seen, std::vector<uint32_t>{second->VXId()}) << "the lower row's projector goes";
}

// The settings panel names projectors and cameras as their users named them: a "##" in a name
// is shown, and the camera's warning after it too, in its check box and in the pair lists
// (under their headers " All" and " Selected"); the check box still switches its camera.
TEST_F(OkulWindowTest, TheSettingsPanelShowsNamesHoldingLabelMarkupWhole)
{
    VProjector* p = AddMappedProjector("Wall ##2", {64, 32});
    TestOkulCamera* c = AddCamera("Cam ##3", p);
    c->device = OkulDevice_Streaming3DCal;
    c->seen = {p->VXId()};
    okul->Expert = true;
    std::string text;
    for (int i = 0; i < 2; ++i)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(windowSize);
        if (ImGui::Begin(kTitle)) text = TextDrawnBy([&] { okul->DrawWindowBody(); });
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_EQ(vxtest::CountOf(text, "Wall ##2"), 3u) << "its check box and both pair lists: " << text;
    EXPECT_NE(text.find("Cam ##3 (3DCal mode!)"), std::string::npos) << text;
    // The pair lists stand under their column headers.
    const size_t covered = text.find("Covered projectors:");
    ASSERT_NE(covered, std::string::npos) << text;
    const size_t all = text.find("All", covered), selected = text.find("Selected", covered);
    EXPECT_NE(all, std::string::npos) << text;
    EXPECT_NE(selected, std::string::npos) << text;
    EXPECT_LT(all, selected) << "every projector first, the covered ones beside them";

    UiFrame();
    ImGuiWindow* panel = WindowNamed("okul_settings");
    ASSERT_NE(panel, nullptr);
    const int scope = static_cast<int>(c->VXId());
    ASSERT_TRUE(c->okul);
    const ImGuiID box = ImHashStr("##name", 0, ImHashData(&scope, sizeof scope, panel->ID));
    bool clicked = false;
    for (float y = panel->Pos.y; !clicked && y < panel->Pos.y + panel->Size.y; y += 4.0f)
    {
        MouseTo({panel->Pos.x + 12.0f, y});
        if (ImGui::GetCurrentContext()->HoveredId != box) continue;
        Button(true);
        Button(false);
        clicked = true;
    }
    ASSERT_TRUE(clicked) << "the camera's check box is drawn";
    EXPECT_FALSE(c->okul) << "it switches its camera off";
}

// Custom pairs in the settings panel: a double click in a camera's list of projectors adds
// the projector to what the camera covers, one in its covered list takes it out again, and
// ">" and "<" do the same with the projector chosen last; nothing is listed twice.
TEST_F(OkulWindowTest, TheCoveredProjectorListsAddAndRemoveByDoubleClickAndArrows)
{
    VProjector* left = AddMappedProjector("Left projector", {64, 32});
    VProjector* right = AddMappedProjector("Right projector", {64, 32});
    TestOkulCamera* c = AddCamera("Okul cam", left, {64, 32});
    okul->Expert = true;
    UiFrame();
    ImGuiWindow* panel = WindowNamed("okul_settings");
    ASSERT_NE(panel, nullptr);
    const int cameraScope = static_cast<int>(c->VXId());
    const ImGuiID cameraRow = ImHashData(&cameraScope, sizeof cameraScope, panel->ID);
    // The camera's two pair lists and their buttons stand in its table "projectorsources".
    const ImGuiID pairTable = ImHashStr("projectorsources", 0, cameraRow);
    // The camera's list box (a child window named after its id) and a projector's row of it
    // under the mouse (a name row under the projector's id).
    auto hover = [&](const char* list, const VProjector& projector) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "/%08X", ImHashStr(list, 0, pairTable));
        ImGuiWindow* w = WindowNamed(suffix);
        if (!w) return false;
        const int row = static_cast<int>(projector.VXId());
        const ImGuiID id = ImHashStr("##name", 0, ImHashData(&row, sizeof row, w->ID));
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 3.0f)
        {
            MouseTo({w->Pos.x + w->Size.x * 0.5f, y});
            if (ImGui::GetCurrentContext()->HoveredId == id) return true;
        }
        return false;
    };
    auto click = [&] {
        Button(true);
        Button(false);
    };
    // A double click on "Right projector" among every projector.
    ASSERT_TRUE(hover("##allSources", *right));
    click();
    click();
    EXPECT_EQ(c->seen, std::vector<uint32_t>{right->VXId()});
    EXPECT_EQ(okul->PairListSelection, right->VXId());
    // Once more: it is listed once.
    click();
    click();
    EXPECT_EQ(c->seen, std::vector<uint32_t>{right->VXId()});
    // "Left projector" chosen with one click, added with ">".
    ASSERT_TRUE(hover("##allSources", *left));
    click();
    EXPECT_EQ(c->seen.size(), 1u) << "one click only chooses";
    EXPECT_EQ(okul->PairListSelection, left->VXId());
    // An arrow button stands under its column's list: ">" under every projector, "<" under the
    // covered ones.
    auto hoverArrow = [&](const char* arrow) {
        const ImGuiID id = ImHashStr(arrow, 0, pairTable);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "/%08X",
                      ImHashStr(*arrow == '>' ? "##allSources" : "##selectedSources", 0, pairTable));
        const ImGuiWindow* list = WindowNamed(suffix);
        if (!list) return false;
        const float below = list->Pos.y + list->Size.y;
        for (float x = list->Pos.x; x < list->Pos.x + 60.0f; x += 3.0f)
            for (float y = below; y < below + 60.0f; y += 3.0f)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(windowSize);
                if (ImGui::Begin(kTitle)) okul->DrawWindowBody();
                ImGui::End();
                ImGui::Render();
                if (ImGui::GetCurrentContext()->HoveredId == id) return true;
            }
        return false;
    };
    ASSERT_TRUE(hoverArrow(">"));
    click();
    EXPECT_EQ(c->seen, (std::vector<uint32_t>{right->VXId(), left->VXId()}));
    ASSERT_TRUE(hoverArrow("<"));
    click();
    EXPECT_EQ(c->seen, std::vector<uint32_t>{right->VXId()});
    // A double click in the covered list takes "Right projector" out.
    ASSERT_TRUE(hover("##selectedSources", *right));
    click();
    click();
    EXPECT_TRUE(c->seen.empty());
    // A projector not taking part is not offered.
    right->Okul.SetSilently(false);
    EXPECT_FALSE(hover("##allSources", *right));
}

// Projector and camera names holding "##" are shown whole in the settings panel's check boxes
// and covered-projector lists, and each check box is its own projector's.
TEST_F(OkulWindowTest, NamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VProjector* first = AddMappedProjector("Wall ##1", {64, 32});
    VProjector* second = AddMappedProjector("Wall ##2", {64, 32});
    TestOkulCamera* camera = AddCamera("Cam ##A", first, {64, 32});
    camera->seen = {first->VXId()};
    okul->Expert = true;
    UiFrame();
    UiFrame();
    ImGuiWindow* panel = WindowNamed("okul_settings");
    ASSERT_NE(panel, nullptr);
    std::string letters;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->WasActive && (w == panel || w->ParentWindow == panel)) letters += LettersDrawnInWindow(w) + "\n";
    // The drawn letters carry no spaces: the check boxes, then each list of the camera.
    EXPECT_NE(letters.find("Wall##1Wall##2"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Cam##A"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Wall##1\n"), std::string::npos) << "the covered list\n" << letters;
    EXPECT_NE(letters.find("Wall##1Wall##2\n"), std::string::npos) << "the list of every projector\n" << letters;

    // The second projector's check box takes that projector out.
    const ImGuiID box = NameRowId(panel, static_cast<int>(second->VXId()));
    bool found = false;
    for (float y = panel->Pos.y; !found && y < panel->Pos.y + panel->Size.y; y += 2.0f)
    {
        MouseTo({panel->Pos.x + 30.0f, y});
        found = ImGui::GetCurrentContext()->HoveredId == box;
    }
    ASSERT_TRUE(found);
    Button(true);
    Button(false);
    EXPECT_FALSE(second->Okul.Value());
    EXPECT_TRUE(first->Okul.Value());
}

TEST_F(OkulWindowTest, WithCustomPairsTheHoveredTileShowsItsPartners)
{
    VProjector* a = AddMappedProjector("A", {64, 32});
    VProjector* b = AddMappedProjector("B", {64, 32});
    TestOkulCamera* c = AddCamera("C1", a, {160, 90});
    c->seen = {b->VXId()};
    okul->Expert = true;
    okul->TileView.zoom[1] = 48.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    MouseTo(OnCameraTile(*c, {0.5f, 0.9f}));
    UiFrame();
    EXPECT_TRUE(okul->IsHighlighted(c->VXId()));
    EXPECT_TRUE(okul->IsHighlighted(b->VXId())) << "the projector the camera covers";
    EXPECT_FALSE(okul->IsHighlighted(a->VXId()));
    MouseTo({5.0f, 1300.0f});
    UiFrame();
    UiFrame();
    EXPECT_FALSE(okul->IsHighlighted(c->VXId())) << "for as long as the mouse stays";
}

// ---- the stage's own Okul cameras ---------------------------------------------------------------

namespace
{
// The program's links to the stage's Okul cameras in place of the tests' stand-ins, for one test.
struct RealCameraLinks
{
    RealCameraLinks() { BindOkulCameraLinks(); }
    ~RealCameraLinks()
    {
        UnbindOkulCameraLinks();
        BindTestCameraLinks();
    }
};

class OkulCameraPointTest : public OkulWindowTest
{
protected:
    // A camera at the origin looking down -z at a wall whose front lies at z = -5.75.
    VOkulCamera* CameraBeforeAWall()
    {
        wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -6.0f), PrimitiveType_Cube);
        root->AddActor(wall);
        wall->Size.SetSilently({40.0f, 40.0f, 0.5f});
        wall->UpdateWorldMatrix();
        VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        c->Name.SetText("Okul cam");
        c->Color.SetSilently({0.2f, 0.8f, 0.4f});
        root->AddActor(c);
        c->Okul.SetSilently(true);
        c->AddObservedObjects({wall});
        c->UpdateWorldMatrix();
        return c;
    }
    glm::vec2 Position(const VOkulCamera& c, size_t i) const { return c.ManualPoints[i].projection; }

    VPrimitive* wall = nullptr;
};
}  // namespace

// The camera's points are objects of its list (property 97): each edit in the window is one
// undo step made of the points' own events, and undo and redo give the list back exactly.
TEST_F(OkulCameraPointTest, EachEditIsOneStepOfThePointsOwnEventsAndUndoGivesTheListBackExactly)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    okul->SelectionType = 1;
    okul->TileView.zoom[1] = 3.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();

    // The kinds of the newest step's events: "created", "removed", or the property id.
    auto events = [&] {
        std::multiset<std::string> out;
        rapidjson::Document doc;
        doc.Parse(undo->History().back().record.c_str());
        for (const auto& e : doc["UndoRedo"].GetArray())
        {
            const int event = e["Event"].GetInt();
            if (event == UndoEvent_Create || event == UndoEvent_Destroy)
                out.insert(std::string(event == UndoEvent_Create ? "created " : "removed ") +
                           std::to_string(e["Data"]["VXType"].GetInt()));
            else out.insert("property " + std::to_string(e["PropId"].GetUint()));
        }
        return out;
    };
    auto objectsMatch = [&] {
        const auto& items = c->ManualPointObjects.Points.Items();
        if (items.size() != c->ManualPoints.size()) return false;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] != c->ManualPoints[i].link.object || items[i]->WorldPos.current != c->ManualPoints[i].World() ||
                items[i]->Position.current != c->ManualPoints[i].projection)
                return false;
        return true;
    };
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::multiset<std::string> events;
    } steps[] = {
        {"add",
         [&] {
             MouseTo(OnCameraTile(*c, {0.5f, 0.5f}));
             Button(true);
             Button(false);
         },
         {"created 40", "property 97"}},
        {"drag",
         [&] {
             MouseTo(OnCameraTile(*c, {0.5f, 0.5f}));
             UiFrame();
             Button(true);
             MouseTo(OnCameraTile(*c, {0.5f, 0.5f}) + glm::vec2(25.0f, 0.0f));
             Button(false);
         },
         {"property 43", "property 223"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        undo->ClearHistory();
        const std::string before = c->PointListJson(true);
        step.act();
        const std::string after = c->PointListJson(true);
        ASSERT_NE(after, before);
        ASSERT_EQ(undo->History().size(), 1u);
        EXPECT_EQ(events(), step.events);
        EXPECT_TRUE(objectsMatch());
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c->PointListJson(true), before);
        EXPECT_TRUE(objectsMatch());
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(c->PointListJson(true), after);
        EXPECT_TRUE(objectsMatch());
    }
    // The camera gone, its points go with it.
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    VXObject* point = c->ManualPoints[0].link.object;
    ASSERT_TRUE(IsObjectListed(point));
    auto& actors = root->ActorCollection.Items();
    actors.erase(std::remove(actors.begin(), actors.end(), c), actors.end());
    RemoveObject(c);
    EXPECT_FALSE(IsObjectListed(point));
}

// A point's "Delete" takes the point whose menu was opened, also when the list changed while
// the menu stood open (a peer's record, an undo) and another point now has its number; a point
// that went meanwhile is not replaced by whichever took its number.
TEST_F(OkulCameraPointTest, DeleteInAPointsMenuTakesThatPointEvenWhenTheListChangedMeanwhile)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    okul->SelectionType = 1;
    okul->TileView.zoom[1] = 3.0f;  // a 250 px tile
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    auto openMenuOn = [&](int index) {
        MouseTo(OnCameraTile(*c, Position(*c, size_t(index))));
        UiFrame();
        ASSERT_EQ(okul->HoveredCameraPoint, index);
        ImGui::GetIO().MouseDown[1] = true;
        UiFrame();
        ImGui::GetIO().MouseDown[1] = false;
        UiFrame();
    };
    auto clickDelete = [&] {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_FALSE(g.OpenPopupStack.empty());
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        MouseTo({popup->Pos.x + popup->Size.x * 0.5f, popup->Pos.y + popup->Size.y * 0.5f});
        Button(true);
        Button(false);
    };
    struct Case
    {
        const char* what;
        int opened;   // the point whose menu is opened
        int removed;  // the point taken away while the menu is open, -1 for none
        std::vector<float> left;  // the x of the points left, in order
    };
    const Case cases[] = {
        {"nothing changed", 1, -1, {0.25f, 0.75f}},
        {"a point before it went", 1, 0, {0.75f}},
        {"the point itself went", 1, 1, {0.25f, 0.75f}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        okul->PointSetsDirty = false;
        GetOkulCameraLinks().clearPoints(*c, true);
        for (float x : {0.25f, 0.5f, 0.75f})
        {
            MouseTo(OnCameraTile(*c, {x, 0.5f}));
            Button(true);
            Button(false);
        }
        ASSERT_EQ(c->ManualPoints.size(), 3u);
        openMenuOn(k.opened);
        if (k.removed >= 0)
        {
            ASSERT_TRUE(GetOkulCameraLinks().removePoint(*c, true, k.removed));
        }
        clickDelete();
        ASSERT_EQ(c->ManualPoints.size(), k.left.size());
        for (size_t n = 0; n < k.left.size(); ++n) EXPECT_NEAR(Position(*c, n).x, k.left[n], 0.01f) << n;
        MouseTo({5.0f, 5.0f});
        UiFrame();
        EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
    }
}

TEST_F(OkulCameraPointTest, AddDragAndDeleteAreEachOneStepAndThePointLiesOnTheWall)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    okul->SelectionType = 1;
    okul->TileView.zoom[1] = 3.0f;  // a 250 px tile
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    undo->ClearHistory();

    // A click on the tile puts a point where the camera's ray meets the wall.
    MouseTo(OnCameraTile(*c, {0.5f, 0.5f}));
    Button(true);
    Button(false);
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_NEAR(c->ManualPoints[0].World().z, -5.75f, 0.01f) << "on the wall's front, not a metre out";
    EXPECT_NEAR(c->ManualPoints[0].World().x, 0.0f, 0.05f);
    EXPECT_NEAR(c->ManualPoints[0].World().y, 0.0f, 0.05f);
    EXPECT_EQ(undo->History().size(), 1u);
    const PoseVirtualPointData added = c->ManualPoints[0];

    // Dragged 25 px right on the 250 px tile: a tenth further, found again on the wall.
    MouseTo(OnCameraTile(*c, {0.5f, 0.5f}));
    UiFrame();
    ASSERT_EQ(okul->HoveredCameraPoint, 0);
    Button(true);
    MouseTo(OnCameraTile(*c, {0.5f, 0.5f}) + glm::vec2(25.0f, 0.0f));
    Button(false);
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_NEAR(Position(*c, 0).x, 0.6f, 0.01f);
    EXPECT_NEAR(c->ManualPoints[0].World().z, -5.75f, 0.01f);
    EXPECT_GT(c->ManualPoints[0].World().x, 0.1f) << "to the right on the wall";
    EXPECT_EQ(undo->History().size(), 2u);
    const PoseVirtualPointData dragged = c->ManualPoints[0];

    // "Delete" in the point's context menu.
    MouseTo(OnCameraTile(*c, Position(*c, 0)));
    UiFrame();
    ASSERT_EQ(okul->HoveredCameraPoint, 0);
    ImGui::GetIO().MouseDown[1] = true;
    UiFrame();
    ImGui::GetIO().MouseDown[1] = false;
    UiFrame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    MouseTo({popup->Pos.x + popup->Size.x * 0.5f, popup->Pos.y + popup->Size.y * 0.5f});
    Button(true);
    Button(false);
    EXPECT_TRUE(c->ManualPoints.empty());
    EXPECT_EQ(undo->History().size(), 3u);

    // Undo walks back through the three, redo forward again.
    struct Step
    {
        const char* what;
        size_t count;
        glm::vec3 world;
    };
    const Step back[] = {{"the deleted point back where it was dragged", 1, dragged.World()},
                         {"the drag undone: where it was added", 1, added.World()},
                         {"the add undone", 0, {}}};
    for (const Step& s : back)
    {
        ASSERT_TRUE(undo->Undo()) << s.what;
        ASSERT_EQ(c->ManualPoints.size(), s.count) << s.what;
        if (s.count)
        {
            EXPECT_NEAR(glm::length(c->ManualPoints[0].World() - s.world), 0.0f, 1e-5f) << s.what;
        }
    }
    const Step forward[] = {{"added again", 1, added.World()}, {"dragged again", 1, dragged.World()}, {"deleted again", 0, {}}};
    for (const Step& s : forward)
    {
        ASSERT_TRUE(undo->Redo()) << s.what;
        ASSERT_EQ(c->ManualPoints.size(), s.count) << s.what;
        if (s.count)
        {
            EXPECT_NEAR(glm::length(c->ManualPoints[0].World() - s.world), 0.0f, 1e-5f) << s.what;
        }
    }
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_NEAR(Position(*c, 0).x, 0.6f, 0.01f) << "the tile position comes back with the point";
}

TEST_F(OkulCameraPointTest, APointThatMissesTheStageIsNotAddedAndOneDraggedOffItGoesUndoably)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    okul->SelectionType = 1;
    okul->TileView.zoom[1] = 3.0f;
    okul->TileView.pan[1] = {-40.0f, -60.0f};
    MouseTo({5.0f, 5.0f});
    UiFrame();
    MouseTo(OnCameraTile(*c, {0.3f, 0.4f}));
    Button(true);
    Button(false);
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    const glm::vec3 start = c->ManualPoints[0].World();

    // Without the wall the ray meets nothing: a click adds no point, a drag deletes the point.
    c->RemoveObservedObjects({wall});
    undo->ClearHistory();
    MouseTo(OnCameraTile(*c, {0.7f, 0.7f}));
    Button(true);
    Button(false);
    EXPECT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_TRUE(undo->History().empty());
    MouseTo(OnCameraTile(*c, {0.3f, 0.4f}));
    UiFrame();
    Button(true);
    MouseTo(OnCameraTile(*c, {0.3f, 0.4f}) + glm::vec2(20.0f, 0.0f));
    Button(false);
    EXPECT_TRUE(c->ManualPoints.empty());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_NEAR(glm::length(c->ManualPoints[0].World() - start), 0.0f, 1e-5f) << "back at its start";
}

TEST_F(OkulCameraPointTest, ResetAndRegenerateAreOneStepOverEveryCamera)
{
    RealCameraLinks real;
    VOkulCamera* a = CameraBeforeAWall();
    VOkulCamera* b = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f, 0.0f, 0.0f));
    root->AddActor(b);
    b->Okul.SetSilently(true);
    b->AddObservedObjects({wall});
    b->UpdateWorldMatrix();
    undo->ClearHistory();
    okul->RegenerateAutoPoints(500);  // 4 x 4 on a 2000 px image
    EXPECT_EQ(a->AutomatedPoints.size(), 16u);
    EXPECT_EQ(b->AutomatedPoints.size(), 16u);
    for (const PoseVirtualPointData& p : a->AutomatedPoints) EXPECT_NEAR(p.World().z, -5.75f, 0.01f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(a->AutomatedPoints.empty());
    EXPECT_TRUE(b->AutomatedPoints.empty());
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(b->AutomatedPoints.size(), 16u);

    // A record with one entry short of its place or world position is refused whole.
    for (const char* bad : {R"([{"VXId":1,"WorldPos":[0,0,0],"Position":[0.5,0.5]},{"VXId":2,"WorldPos":[0,0]}])",
                            R"([{"VXId":1,"WorldPos":[0,0,0]}])", R"({"VXId":1})", R"([7])"})
    {
        rapidjson::Document json;
        json.Parse(bad);
        EXPECT_FALSE(b->RestorePointList(false, json)) << bad;
        EXPECT_EQ(b->AutomatedPoints.size(), 16u) << bad;
    }
}

// A spacing wider than the camera's picture lays no cell on it: the regeneration still empties
// the camera's generated list, in one undoable step. Without a camera taking part it warns and
// leaves the lists alone.
TEST_F(OkulCameraPointTest, ASpacingWiderThanThePictureLeavesTheGeneratedListEmpty)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    okul->RegenerateAutoPoints(500);
    ASSERT_EQ(c->AutomatedPoints.size(), 16u);
    undo->ClearHistory();
    okul->RegenerateAutoPoints(c->GetResolution().x + 1);
    EXPECT_TRUE(c->AutomatedPoints.empty());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(c->AutomatedPoints.size(), 16u);

    c->Okul.SetSilently(false);
    CapturedLog log;
    okul->RegenerateAutoPoints(500);
    EXPECT_TRUE(log.Has("Okul", "No camera components in list.")) << log.Text();
    EXPECT_EQ(c->AutomatedPoints.size(), 16u);
}

// The helper spheres' numbers over the viewport picture, drawn by the overlays and read back.
TEST_F(OkulCameraPointTest, TheHelperSpheresAreLabelledWithTheirNumbersInTheViewport)
{
    RealCameraLinks real;
    VOkulCamera* c = CameraBeforeAWall();
    for (glm::vec3 at : {glm::vec3(-1.0f, 0.0f, -5.75f), glm::vec3(1.0f, 0.0f, -5.75f)})
    {
        PoseVirtualPointData p;
        p.world[0] = at.x;
        p.world[1] = at.y;
        p.world[2] = at.z;
        c->ManualPoints.push_back(p);
    }
    okul->SelectionType = 1;
    okul->HelperShow = true;
    okul->RebuildPointSets();
    ASSERT_EQ(okul->PointSets().size(), 1u);

    StageViewport viewport;
    viewport.Resize(400, 300);
    viewport.LookAt({0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -5.75f});
    vxtest::ImGuiOffscreen target(1200, 1400);  // the display's size; the picture at its top left
    ASSERT_TRUE(target.Ready());
    struct Case
    {
        bool labels;
        int queued;
    };
    for (const Case& k : {Case{false, 0}, Case{true, 2}})
    {
        okul->HelperLabels = k.labels;
        target.NewFrame();
        ImGui::NewFrame();
        EXPECT_EQ(okul->QueueHelperLabels(), k.queued);
        const std::vector<ViewportLabelEntry> drawn =
            DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), false, false, false);
        ImGui::Render();
        const vxapp::WindowImage image = target.Draw();
        std::vector<std::string> texts;
        for (const ViewportLabelEntry& e : drawn) texts.push_back(e.text);
        if (k.labels) EXPECT_EQ(texts, (std::vector<std::string>{"01", "02"}));
        else EXPECT_TRUE(texts.empty());
        // Bright text pixels just above each sphere's place in the picture.
        for (const glm::vec3& world : okul->PointSets()[0]->positions)
        {
            glm::vec2 at;
            ASSERT_TRUE(viewport.ProjectToScreen(world, at));
            const float line = ImGui::GetTextLineHeightWithSpacing();
            int bright = 0;
            for (int y = int(at.y - 1.5f * line); y < int(at.y - 0.5f * line); ++y)
                for (int x = int(at.x - 10.0f); x < int(at.x + 10.0f); ++x)
                {
                    if (x < 0 || y < 0 || x >= 400 || y >= 300) continue;
                    const uint8_t* px = &image.rgba[(static_cast<size_t>(y) * 1200 + static_cast<size_t>(x)) * 4];
                    if (px[0] > 150 && px[1] > 150 && px[2] > 150) ++bright;
                }
            if (k.labels) EXPECT_GT(bright, 4) << "a number over the sphere at x " << world.x << " seen at " << at.x << ", " << at.y;
            else EXPECT_EQ(bright, 0);
        }
        if (k.labels)
        {
            EXPECT_TRUE(vxapp::WriteWindowImagePng(ScreenshotFolder() / "okul-helper-labels.png", image));
        }
    }
}

// "Saved images" chosen in "Okul source" looks for each Okul camera's saved picture: a camera
// that has one shows it, one without says "Offline image not available." under "Offline" (once
// for that camera) and shows none; the window's preview follows the choice.
TEST_F(OkulCameraPointTest, SavedImagesAsTheSourceWarnsOnceForEachCameraWithoutAPicture)
{
    RealCameraLinks real;
    VOkulCamera* with = CameraBeforeAWall();
    VOkulCamera* without = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f, 0.0f, 0.0f));
    without->Name.SetText("Okul cam 2");
    root->AddActor(without);
    without->Okul.SetSilently(true);
    const std::filesystem::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    std::filesystem::create_directories(images);
    const std::string saved = "C" + std::to_string(with->VXId()) + "_0.png";
    ASSERT_TRUE(cv::imwrite((images / saved).string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 80, 120))));

    CapturedLog log;
    ASSERT_EQ(okul->ViewType, 0);
    UiFrame();
    ASSERT_TRUE(HoverItem("Okul source"));
    Button(true);
    Button(false);
    UiFrame();  // a list takes its size in the frame after it opened
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list && list->Active) << "the source list did not open";
    // The rows of the list top to bottom, as the mouse meets them; the third is "Saved images".
    std::vector<std::pair<ImGuiID, float>> rows;
    const float x = list->Pos.x + list->Size.x * 0.5f, top = list->Pos.y, bottom = list->Pos.y + list->Size.y;
    for (float y = top; y < bottom; y += 2.0f)
    {
        MouseTo({x, y});
        const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
        if (hovered != 0 && (rows.empty() || rows.back().first != hovered)) rows.emplace_back(hovered, y);
    }
    ASSERT_EQ(rows.size(), 3u) << "Live feed, Virtual, Saved images";
    MouseTo({x, rows[2].second});
    Button(true);
    Button(false);

    EXPECT_EQ(okul->ViewType, 2);
    const std::string text = log.Text();
    EXPECT_EQ(vxtest::CountOf(text, "[Offline] Offline image not available."), 1u) << text;
    EXPECT_EQ(with->OfflineSourceName, saved);
    EXPECT_EQ(without->OfflineSourceName, "");
    EXPECT_EQ(without->OfflineSourceTexture, nullptr);
}

// With "Saved images" each camera tile has an "Index" field under it that steps through the
// camera's saved pictures: its "+" shows the next one, a step past the last readable one (the
// last file here is cut short) says "Offline image not available." under "Offline" and goes back
// to the first, and "-" never goes below it.
TEST_F(OkulCameraPointTest, ASavedImagesIndexUnderTheTileStepsThroughTheCamerasPictures)
{
    RealCameraLinks real;
    VOkulCamera* camera = CameraBeforeAWall();
    const std::filesystem::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    std::filesystem::create_directories(images);
    const std::string id = std::to_string(camera->VXId());
    const std::string first = "C" + id + "_P7_IMG000.png", second = "C" + id + "_P7_IMG001.png";
    ASSERT_TRUE(cv::imwrite((images / first).string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 80, 120))));
    ASSERT_TRUE(cv::imwrite((images / second).string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(90, 10, 200))));
    {
        std::ofstream cut(images / ("C" + id + "_P7_IMG002.png"), std::ios::binary);
        cut << "\x89PNG\r\n";
    }
    okul->ViewType = 2;
    ASSERT_TRUE(camera->SelectSource(0));
    UiFrame();
    ImGuiWindow* canvas = WindowNamed("okul_camera");
    ASSERT_NE(canvas, nullptr);
    const int scope = static_cast<int>(camera->VXId());
    const ImGuiID field = ImHashStr("Index", 0, ImHashData(&scope, sizeof scope, canvas->ID));
    // Presses the field's button, found along the rows under the tile.
    auto press = [&](const char* button) {
        const ImGuiID wanted = ImHashStr(button, 0, field);
        const glm::vec2 under = OnCameraTile(*camera, {0.0f, 1.0f});
        const glm::vec2 right = OnCameraTile(*camera, {1.0f, 1.0f});
        for (float y = under.y; y < under.y + 80.0f; y += 3.0f)
            for (float x = under.x; x < right.x + 60.0f; x += 4.0f)
            {
                MouseTo({x, y});
                if (ImGui::GetCurrentContext()->HoveredId != wanted) continue;
                Button(true);
                Button(false);
                UiFrame();
                return true;
            }
        return false;
    };
    const struct
    {
        const char* button;
        int index;
        const std::string& shown;
        bool warned;
    } steps[] = {{"+", 1, second, false}, {"+", 0, first, true}, {"-", 0, first, false}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(std::string(s.button) + " to " + std::to_string(s.index));
        CapturedLog log;
        ASSERT_TRUE(press(s.button)) << "the field's button is drawn under the tile";
        EXPECT_EQ(camera->OfflineSourceIndex, s.index);
        EXPECT_EQ(camera->OfflineSourceName, s.shown);
        EXPECT_NE(camera->OfflineSourceTexture, nullptr);
        EXPECT_EQ(vxtest::CountOf(log.Text(), "[Offline] Offline image not available."), s.warned ? 1u : 0u)
            << log.Text();
    }
}
