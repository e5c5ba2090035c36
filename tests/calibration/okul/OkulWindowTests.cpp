// The "Okul 1.0" window in real Dear ImGui frames with synthetic mouse input: the projector and
// camera tiles, the camera's calibration points (hovered, dragged, added by a click on the
// tile), "Grab images" starting a capture, and the picture written for a look
// (screenshots/okul-window.png in the build's test folder).
#include "calibration/okul/OkulTestKit.h"

#include "platform/app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <unistd.h>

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
    void UiFrame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 1400.0f));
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
    // Walks the mouse down the settings panel until the named item is under it.
    bool HoverItem(const char* label)
    {
        ImGuiWindow* panel = WindowNamed("okul_settings");
        if (!panel) return false;
        const ImGuiID id = ImHashStr(label, 0, panel->ID);
        for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y; y += 4.0f)
        {
            MouseTo({panel->Pos.x + panel->Size.x * 0.5f, y});
            if (ImGui::GetCurrentContext()->HoveredId == id) return true;
        }
        return false;
    }
    // Where the camera canvas puts a position (0..1) of the first camera's tile.
    glm::vec2 OnCameraTile(ViewportActor& camera, glm::vec2 n)
    {
        ImGuiWindow* canvas = WindowNamed("okul_camera");
        const glm::vec2 origin = glm::vec2(canvas->Pos.x, canvas->Pos.y) - okul->TileView.pan[1];
        return origin + glm::vec2(camera.GetResolution()) * (okul->TileView.zoom[1] / 24.0f) * n;
    }

    ImGuiContext* context = nullptr;
};
}  // namespace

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

    // The picture, for a look: both tiles, the camera's points, the settings panel.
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
    for (int i = 0; i < 200000 && okul->GrabState.load() != OkulGrab_Idle; ++i)
    {
        UiFrame();
        std::this_thread::yield();
    }
    EXPECT_NE(okul->LogText().find("Images grabbed!"), std::string::npos) << okul->LogText();
    EXPECT_GT(c->framesTaken, 0);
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
    for (int i = 0; i < 100000 && okul->CalibrationStage.load() != 0; ++i) UiFrame();
    EXPECT_NE(okul->LogText().find("Error while calibrating: Calibration worker not available."), std::string::npos)
        << okul->LogText();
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
