// The viewport's navigation driven through real Dear ImGui frames: the window body gets the
// synthetic mouse, wheel and keys and the camera, fly speed and rectangle follow.
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/StageViewport.h"
#include "panels/ViewportWindow.h"
#include "app/panels/PanelsRegistration.h"
#include "core/util/DragDropState.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
class ViewportNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetStageViewport(&viewport);
    }
    void TearDown() override { SetStageViewport(nullptr); }

    // One frame of a 640 x 400 "Viewport" window at the top-left corner (and, when asked, an
    // "Objects" window beside it).
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            if (!withObjectsWindow) return;
            ImGui::SetNextWindowPos(ImVec2(660, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 400));
            ImGui::Begin("Objects", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            ImGui::TextUnformatted("Collection 0");
            ImGui::End();
        });
    }
    bool withObjectsWindow = false;
    void Mouse(ImVec2 at, int button = -1, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        if (button >= 0) io.MouseDown[button] = down;
    }
    void Drag(int button, ImVec2 from, ImVec2 to, int steps = 4)
    {
        Mouse(from);
        Frame();
        Mouse(from, button, true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            Mouse(ImVec2(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps), button, true);
            Frame();
        }
    }
    void Release(int button)
    {
        ImGui::GetIO().MouseDown[button] = false;
        Frame();
    }

    vxapp::EglHeadlessContext context;
    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace

TEST_F(ViewportNavigationTest, TheWindowSizesTheViewportAndShowsItsPicture)
{
    Frame();
    Frame();
    EXPECT_GT(viewport.width, 600);
    EXPECT_GT(viewport.height, 340);
    EXPECT_NE(viewport.GetImageTexture(), 0u);
}

TEST_F(ViewportNavigationTest, WheelTable)
{
    Frame();
    Frame();
    struct Case
    {
        const char* what;
        bool look;
        bool ctrl;
        float amount;
        float speedAfter;     // fly speed after the step (look mode)
        float distanceRatio;  // pivot distance after / before (orbit)
    };
    const Case cases[] = {
        {"fly faster", true, false, 1.0f, 0.22f, 1.0f},
        {"fly slower", true, false, -1.0f, 0.2f / 1.1f, 1.0f},
        {"two notches", true, false, 2.0f, 0.44f, 1.0f},
        {"half a notch up (a touchpad)", true, false, 0.5f, 0.2f * std::sqrt(1.1f), 1.0f},
        {"half a notch down", true, false, -0.5f, 0.2f / std::sqrt(1.1f), 1.0f},
        {"dolly in", false, false, 1.0f, 0.2f, 1.0f / 1.2f},
        {"dolly out", false, false, -1.0f, 0.2f, 1.2f},
        {"ctrl is ten times finer", false, true, 1.0f, 0.2f, std::pow(1.2f, -0.1f)},
    };
    for (const Case& c : cases)
    {
        viewport.flySpeed = 0.2f;
        viewport.LookAt({5, 2, 5}, {0, 0, 0});
        const float before = viewport.camera.pivotDistance;
        Mouse(ImVec2(300, 200), 1, c.look);
        Frame();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = c.ctrl;
        io.MouseWheel = c.amount;
        Frame();
        io.MouseWheel = 0.0f;
        io.KeyCtrl = false;
        EXPECT_NEAR(viewport.flySpeed, c.speedAfter, 1e-4f) << c.what;
        EXPECT_NEAR(viewport.camera.pivotDistance / before, c.distanceRatio, 1e-4f) << c.what;
        Release(1);
        EXPECT_FALSE(viewport.lookMode) << c.what;
    }
}

TEST_F(ViewportNavigationTest, RectangleNeedsAHundredSquarePixels)
{
    struct Case
    {
        ImVec2 size;
        bool active;
    };
    const Case cases[] = {{{10, 10}, true}, {{9, 11}, false}, {{100, 0.5f}, false}, {{30, 4}, true}};
    for (const Case& c : cases)
    {
        Drag(0, ImVec2(200, 150), ImVec2(200 + c.size.x, 150 + c.size.y));
        EXPECT_EQ(viewport.dragMode, ViewportDrag_Rectangle);
        EXPECT_EQ(viewport.IsRectangleSelectionActive(), c.active) << c.size.x << " x " << c.size.y;
        Release(0);
        EXPECT_EQ(viewport.dragMode, ViewportDrag_None);
    }
}

TEST_F(ViewportNavigationTest, RightDragTurnsAroundThePivotAndFlyKeysMove)
{
    viewport.LookAt({0, 1, 5}, {0, 1, 0});
    const glm::vec3 pivot = viewport.camera.PivotPoint();
    Drag(1, ImVec2(300, 200), ImVec2(350, 200));
    EXPECT_TRUE(viewport.lookMode);
    // Orbit mode: the eye keeps its distance to the pivot and the pivot stays ahead.
    EXPECT_NEAR(glm::distance(viewport.camera.eye, pivot), 5.0f, 1e-3f);
    EXPECT_GT(std::fabs(viewport.camera.eye.x), 0.1f);
    EXPECT_NEAR(glm::distance(viewport.camera.PivotPoint(), pivot), 0.0f, 1e-3f);

    // Looking straight down -z and holding w moves along z only.
    viewport.LookAt({0, 1, 5}, {0, 1, 0});
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown['w'] = true;
    Frame();
    io.KeysDown['w'] = false;
    EXPECT_NEAR(viewport.camera.eye.z, 5.0f - 0.2f, 1e-4f);
    EXPECT_NEAR(viewport.camera.eye.x, 0.0f, 1e-5f);
    EXPECT_TRUE(viewport.movedByKeys);
    Release(1);
    EXPECT_FALSE(viewport.movedByKeys);
    // Without the right button the fly keys do nothing.
    io.KeysDown['w'] = true;
    Frame();
    io.KeysDown['w'] = false;
    EXPECT_NEAR(viewport.camera.eye.z, 4.8f, 1e-4f);
}

TEST_F(ViewportNavigationTest, SmoothCameraKeepsTurningAfterAFlick)
{
    viewport.smoothCamera = true;
    viewport.cameraMode = CameraMode_Pilot;
    Drag(1, ImVec2(300, 200), ImVec2(400, 200), 1);
    const glm::vec3 afterFlick = viewport.camera.ViewDirection();
    Frame();  // held still
    const glm::vec3 afterStill = viewport.camera.ViewDirection();
    EXPECT_LT(glm::dot(afterFlick, afterStill), 0.99999f);
    EXPECT_NEAR(viewport.camera.eye.x, 5.0f, 1e-5f);  // pilot mode turns in place
    Release(1);
    const glm::vec3 released = viewport.camera.ViewDirection();
    Frame();
    EXPECT_NEAR(glm::dot(released, viewport.camera.ViewDirection()), 1.0f, 1e-6f);
}

// A second button held beside the right one does not change how fast a flick keeps turning the
// camera: the look turns once a frame, however many buttons are down.
TEST_F(ViewportNavigationTest, SmoothCameraTurnsAsFastWithASecondButtonHeld)
{
    viewport.smoothCamera = true;
    viewport.cameraMode = CameraMode_Pilot;
    struct Case
    {
        const char* what;
        int extraButton;  // -1: the right button alone
    };
    const Case cases[] = {{"right alone", -1}, {"with the left button", 0}, {"with the middle button", 2}};
    float alone = -1.0f;
    for (const Case& c : cases)
    {
        viewport.LookAt({5, 2, 5}, {0, 0, 0});
        Drag(1, ImVec2(300, 200), ImVec2(400, 200), 1);
        if (c.extraButton >= 0) Mouse(ImVec2(400, 200), c.extraButton, true);
        const glm::vec3 afterFlick = viewport.camera.ViewDirection();
        for (int i = 0; i < 3; ++i) Frame();  // held still
        const float turned = std::acos(std::clamp(glm::dot(afterFlick, viewport.camera.ViewDirection()), -1.0f, 1.0f));
        EXPECT_GT(turned, 0.01f) << c.what;
        if (alone < 0.0f)
            alone = turned;
        else
            EXPECT_NEAR(turned, alone, 1e-4f) << c.what;
        if (c.extraButton >= 0) Release(c.extraButton);
        Release(1);
    }
}

TEST_F(ViewportNavigationTest, AnItemDraggedInBlocksWheelDragAndFly)
{
    Frame();
    bool holding = true;
    viewport.links.addStateHoldsItem = [&holding] { return holding; };
    viewport.BeginExternalDrag();
    const glm::vec3 eye = viewport.camera.eye;
    Drag(1, ImVec2(300, 200), ImVec2(380, 260));
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = 1.0f;
    io.KeysDown['w'] = true;
    Frame();
    io.MouseWheel = 0.0f;
    io.KeysDown['w'] = false;
    EXPECT_EQ(viewport.camera.eye, eye);
    EXPECT_FLOAT_EQ(viewport.flySpeed, 0.2f);
    Release(1);
    // Once the item is dropped elsewhere the viewport navigates again.
    holding = false;
    Frame();
    EXPECT_FALSE(viewport.externalDrag);
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    EXPECT_NE(viewport.camera.eye, eye);
}

// A folder dragged out of the Objects window over the picture, with the viewport's links as the
// panels' registration binds them: while it is held there the wheel, a drag and the fly keys
// leave the camera alone; once the item is gone the viewport navigates and selects again.
TEST_F(ViewportNavigationTest, AFolderDraggedInFromTheObjectsWindowHoldsTheCameraUntilItGoes)
{
    Registrar registrar;
    registrar.Register(Subsystem_Panels, RegisterPanels, UnregisterPanels);
    struct Folder : VDragDropItem
    {
        Folder() : VDragDropItem(24) {}
        std::string GetDragLabel() override { return "Collection 0"; }
    } folder;
    withObjectsWindow = true;
    viewport.LookAt({5, 2, 5}, {0, 0, 0});
    ImGuiIO& io = ImGui::GetIO();
    // The button goes down over the Objects window, which makes the drag; the cursor then
    // comes over the picture with the button still held.
    auto dragIn = [&] {
        Mouse(ImVec2(800, 200));
        Frame();
        Mouse(ImVec2(800, 200), 0, true);
        Frame();
        SetDragPayload(new VDragDropItemCollection({&folder}), -1);
        Mouse(ImVec2(300, 200), 0, true);
        Frame();
    };
    // Dropped elsewhere: the next frame over the picture ends the external drag.
    auto dropElsewhere = [&] {
        ClearDragPayload();
        io.MouseDown[0] = false;
        Frame();
    };
    const glm::vec3 eye = viewport.camera.eye;
    const float distance = viewport.camera.pivotDistance;

    dragIn();
    EXPECT_TRUE(viewport.externalDrag);
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    EXPECT_FLOAT_EQ(viewport.camera.pivotDistance, distance);
    dropElsewhere();
    EXPECT_FALSE(viewport.externalDrag);
    // Idle again, so that the next click on the picture selects.
    EXPECT_EQ(viewport.dragMode, ViewportDrag_None);

    // A right drag and the fly keys while the item is held.
    dragIn();
    Drag(1, ImVec2(300, 200), ImVec2(380, 260));
    io.KeysDown['w'] = true;
    Frame();
    io.KeysDown['w'] = false;
    Release(1);
    EXPECT_EQ(viewport.camera.eye, eye);
    EXPECT_FLOAT_EQ(viewport.flySpeed, 0.2f);
    dropElsewhere();

    // With the item gone the wheel dollies again.
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    EXPECT_LT(viewport.camera.pivotDistance, distance);
}

TEST_F(ViewportNavigationTest, MiddleDragPansWithoutTurning)
{
    viewport.LookAt({0, 1, 5}, {0, 1, 0});
    const glm::vec3 direction = viewport.camera.ViewDirection();
    Drag(2, ImVec2(300, 200), ImVec2(200, 200));
    Release(2);
    EXPECT_NEAR(glm::dot(direction, viewport.camera.ViewDirection()), 1.0f, 1e-6f);
    EXPECT_GT(viewport.camera.eye.x, 0.1f);  // dragging the picture left moves the eye right
    EXPECT_NEAR(viewport.camera.eye.y, 1.0f, 1e-4f);
}

// While the left button is held (a dock splitter being dragged), the window's new size does
// not reach the render targets; at the release it does.
TEST_F(ViewportNavigationTest, ASizeChangeWhileTheButtonIsHeldWaitsForTheRelease)
{
    const auto frameAt = [this](ImVec2 size) {
        ui.Frame([size] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    };
    Mouse(ImVec2(1200, 780));
    frameAt(ImVec2(640, 400));
    frameAt(ImVec2(640, 400));
    const int width = viewport.width, height = viewport.height;
    ASSERT_GT(width, 0);
    Mouse(ImVec2(1200, 780), 0, true);
    for (int i = 0; i < 5; ++i) frameAt(ImVec2(500.0f - 20.0f * i, 300.0f));
    EXPECT_EQ(viewport.width, width);
    EXPECT_EQ(viewport.height, height);
    Mouse(ImVec2(1200, 780), 0, false);
    frameAt(ImVec2(420, 300));
    frameAt(ImVec2(420, 300));
    EXPECT_LT(viewport.width, width - 150);
    EXPECT_LT(viewport.height, height - 80);
}

// Straight down (or up) the world's up axis the sideways axis of the look turn has no direction
// from the world's up; a right drag still turns the camera and never leaves it NaN.
// With Smooth camera on a held fly key adds 0.01 a frame to the fly velocity, which keeps
// carrying the camera after the key is let go until the next right-button press; E and Space
// held together rise once.
TEST_F(ViewportNavigationTest, SmoothCameraFlyingBuildsAVelocityThatLastsUntilTheNextRightPress)
{
    viewport.smoothCamera = true;
    viewport.cameraMode = CameraMode_Pilot;
    viewport.LookAt({0, 1, 5}, {0, 1, 0});
    Mouse(ImVec2(300, 200));
    Frame();
    Mouse(ImVec2(300, 200), 1, true);
    Frame();
    ASSERT_TRUE(viewport.lookMode);
    const float speed = viewport.flySpeed;
    ImGuiIO& io = ImGui::GetIO();
    struct Step
    {
        const char* what;
        std::vector<char> keys;
        glm::vec3 velocity;
    };
    const Step steps[] = {
        {"w once", {'w'}, {0.0f, 0.0f, -0.01f}},
        {"w twice", {'w'}, {0.0f, 0.0f, -0.02f}},
        {"nothing held keeps the velocity", {}, {0.0f, 0.0f, -0.02f}},
        {"e and Space rise once", {'e', ' '}, {0.0f, 0.01f, -0.02f}},
        {"d", {'d'}, {0.01f, 0.01f, -0.02f}},
    };
    for (const Step& step : steps)
    {
        const glm::vec3 before = viewport.camera.eye;
        for (char k : step.keys) io.KeysDown[static_cast<unsigned char>(k)] = true;
        Frame();
        for (char k : step.keys) io.KeysDown[static_cast<unsigned char>(k)] = false;
        EXPECT_NEAR(viewport.flyVelocity.x, step.velocity.x, 1e-6f) << step.what;
        EXPECT_NEAR(viewport.flyVelocity.y, step.velocity.y, 1e-6f) << step.what;
        EXPECT_NEAR(viewport.flyVelocity.z, step.velocity.z, 1e-6f) << step.what;
        // The camera looks down -z: right is +x, up +y, back +z.
        const glm::vec3 moved = viewport.camera.eye - before;
        EXPECT_NEAR(moved.x, step.velocity.x * speed, 1e-5f) << step.what;
        EXPECT_NEAR(moved.y, step.velocity.y * speed, 1e-5f) << step.what;
        EXPECT_NEAR(moved.z, step.velocity.z * speed, 1e-5f) << step.what;
    }
    Release(1);
    Mouse(ImVec2(300, 200), 1, true);
    Frame();
    EXPECT_EQ(viewport.flyVelocity, glm::vec3(0.0f)) << "the next right press starts from rest";
    Release(1);
}

TEST_F(ViewportNavigationTest, RightDragLookingStraightDownOrUpKeepsASoundCamera)
{
    struct Case
    {
        const char* what;
        int mode;
        glm::vec3 eye, target;
        ImVec2 to;
    };
    const Case cases[] = {
        {"orbit, down, up and down", CameraMode_Orbit, {0, 5, 0}, {0, 0, 0}, {300, 260}},
        {"pilot, down", CameraMode_Pilot, {0, 5, 0}, {0, 0, 0}, {360, 240}},
        {"pilot, up", CameraMode_Pilot, {0, -3, 0}, {0, 2, 0}, {250, 160}},
        {"orbit, down, across", CameraMode_Orbit, {0, 5, 0}, {0, 0, 0}, {360, 240}},
    };
    Frame();
    for (const Case& c : cases)
    {
        viewport.cameraMode = c.mode;
        viewport.smoothCamera = false;
        viewport.LookAt(c.eye, c.target);
        // Exactly along the axis, as a stored pose can leave it.
        const float s = c.target.y < c.eye.y ? -1.0f : 1.0f;
        viewport.camera.orientation = s < 0.0f ? glm::quat(0.5f, -0.5f, 0.5f, 0.5f) : glm::quat(0.5f, 0.5f, -0.5f, 0.5f);
        ASSERT_EQ(viewport.camera.ViewDirection(), glm::vec3(0, s, 0)) << c.what;
        const glm::quat before = viewport.camera.orientation;
        Drag(1, ImVec2(300, 200), c.to);
        const glm::quat q = viewport.camera.orientation;
        const glm::vec3 eye = viewport.camera.eye;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
            << c.what << ": " << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << c.what;
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-4f) << c.what;
        EXPECT_LT(std::fabs(glm::dot(q, before)), 0.9999f) << c.what << ": did not turn";
        Release(1);
    }
}

// However long the wheel turns while flying, the speed stays a finite, non-zero number: a speed
// of nothing would never grow again and an endless one would put the camera at NaN.
// Endless wheeling either way, flying (the fly speed) or not (the dolly towards the pivot),
// leaves a camera that still answers the next notch and a finite eye.
TEST_F(ViewportNavigationTest, EndlessWheelingKeepsTheFlySpeedAndTheDollyWithinReach)
{
    Frame();
    for (const bool look : {true, false})
        for (const float notch : {1.0f, -1.0f})
        {
            SCOPED_TRACE(std::string(look ? "flying" : "dolly") + (notch > 0.0f ? " in" : " out"));
            viewport.flySpeed = 0.2f;
            viewport.LookAt({5, 2, 5}, {0, 0, 0});
            Mouse(ImVec2(300, 200), 1, look);
            Frame();
            ImGuiIO& io = ImGui::GetIO();
            for (int i = 0; i < 600; ++i)
            {
                io.MouseWheel = notch;
                Frame();
            }
            io.MouseWheel = 0.0f;
            const float speed = viewport.flySpeed, distance = viewport.camera.pivotDistance;
            EXPECT_TRUE(std::isfinite(speed) && speed > 0.0f) << speed;
            EXPECT_TRUE(std::isfinite(distance) && distance > 0.0f) << distance;
            EXPECT_TRUE(std::isfinite(glm::length(viewport.camera.eye))) << viewport.camera.eye.x;
            // One notch back still changes what the wheel changes.
            io.MouseWheel = -notch;
            Frame();
            io.MouseWheel = 0.0f;
            if (look)
                EXPECT_NE(viewport.flySpeed, speed);
            else
                EXPECT_NE(viewport.camera.pivotDistance, distance);
            io.KeysDown['w'] = true;
            Frame();
            io.KeysDown['w'] = false;
            EXPECT_TRUE(std::isfinite(viewport.camera.eye.x) && std::isfinite(viewport.camera.eye.z));
            if (look) Release(1);
        }
}

namespace
{
// The letters every window drew in the last frame.
std::string LettersOfEveryWindow()
{
    std::string letters;
    for (ImGuiWindow* w : GImGui->Windows) letters += LettersDrawnInWindow(w);
    return letters;
}
}  // namespace

// While the right button flies the camera the picture's corner shows the fly speed, and a wheel
// notch shows the new one at once; without the button no speed is shown.
TEST_F(ViewportNavigationTest, TheFlySpeedIsShownWhileTheRightButtonFlies)
{
    Frame();
    Frame();
    viewport.flySpeed = 0.2f;
    Mouse(ImVec2(300, 200));
    Frame();
    EXPECT_EQ(LettersOfEveryWindow().find("Speed:"), std::string::npos) << "not flying";
    Mouse(ImVec2(300, 200), 1, true);
    Frame();
    Frame();
    EXPECT_NE(LettersOfEveryWindow().find("Speed:0.20"), std::string::npos) << LettersOfEveryWindow();
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = 1.0f;
    Frame();
    io.MouseWheel = 0.0f;
    Frame();
    EXPECT_NE(LettersOfEveryWindow().find("Speed:0.22"), std::string::npos) << LettersOfEveryWindow();
    Release(1);
    Frame();
    EXPECT_EQ(LettersOfEveryWindow().find("Speed:"), std::string::npos) << "the flight ended";
}
