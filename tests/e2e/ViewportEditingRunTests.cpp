// Editing the stage in the running desktop program with real X input, as an operator does it:
// a click on the blue plane in the "Viewport" picture selects it (its selection box shows), the
// gizmo's red x arrow is dragged to the right, a right click on the floor below offers
// "Projector", and FILE > "Save" keeps both edits: the saved "Viewport" section holds
// the plane moved along x and the new projector.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Seen from the front and a little above: a small flat-blue plane in the middle of the picture,
// the floor in front of it along the lower edge.
std::string ViewportEditingProject()
{
    const glm::vec3 eye(0.3f, 1.5f, 6.0f), target(0.0f, 0.5f, 0.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(target - eye), glm::vec3(0, 1, 0));
    char text[1024];
    std::snprintf(text, sizeof(text),
                  R"({"Version": "4.0.0-dev", "ProjectSettings": {"Camera.pos": [%.6f, %.6f, %.6f],)"
                  R"( "Camera.rot": [%.6f, %.6f, %.6f, %.6f]}, "Viewport": {"Objects": [)"
                  R"({"VXId": 7302, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0.5, 0],)"
                  R"( "Size": [3, 1, 3], "RenderMode": 1, "Color": [0, 0, 1], "Data": {"Type": 0}}]}})",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    return text;
}

bool IsPlaneBluePixel(const unsigned char* p) { return p[2] > 100 && p[0] < 40 && p[1] < 40; }
// The gizmo's handles are drawn flat in exactly their colour.
bool IsPureRed(const unsigned char* p) { return p[0] >= 240 && p[1] <= 8 && p[2] <= 8; }
// The selection box's green-yellow (0.65, 0.85, 0.18).
bool IsSelectionColour(const unsigned char* p)
{
    return std::abs(p[0] - 166) < 24 && std::abs(p[1] - 217) < 24 && std::abs(p[2] - 46) < 24;
}

template <typename Test>
int Count(const vxtest::PngImage& image, vxtest::ScreenBox within, Test test)
{
    int n = 0;
    for (int y = std::max(0, within.y); y < std::min(image.height, within.y + within.h); ++y)
        for (int x = std::max(0, within.x); x < std::min(image.width, within.x + within.w); ++x)
            if (test(image.At(x, y))) ++n;
    return n;
}
}  // namespace

TEST(ViewportEditingRun, ClickThePlaneDragItsXArrowAddAProjectorOnTheFloorAndSave)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path shots = desktop.Program().Folder().Path();
    const fs::path folder = shots / "Stage";
    fs::create_directories(folder);
    const fs::path project = folder / "Stage.vx";
    vxtest::WriteFile(project, ViewportEditingProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The default workspace shows the viewport docked above the timelines.
    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);
    const vxtest::PngImage before = desktop.Screenshot(shots / "editing-before.png");
    ASSERT_GT(before.width, 0);
    // The viewport's picture only: the panel beside it shows notices in the selection's green
    // ("FileWatcher started").
    vxtest::TextMatch assets;
    ASSERT_TRUE(desktop.WaitForText("ASSETS", {}, 10s, &assets)) << desktop.Error();
    const vxtest::ScreenBox picture{0, 0, assets.box.x - 4, timelines.box.y - 8};
    // The selection's colour is looked for below the menu bar, whose status badges share it
    // (a log line's badge shows for a while after the start).
    const vxtest::ScreenBox bar = desktop.MenuBar();
    const vxtest::ScreenBox belowBar{0, bar.y + bar.h, picture.w, picture.h - (bar.y + bar.h)};

    // The plane: the middle of its blue pixels.
    long sumX = 0, sumY = 0, blue = 0;
    int lowestBlue = 0;
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            if (IsPlaneBluePixel(before.At(x, y)))
            {
                sumX += x;
                sumY += y;
                ++blue;
                lowestBlue = std::max(lowestBlue, y);
            }
    ASSERT_GT(blue, 200) << "no blue plane in the picture";
    const vxtest::ScreenPoint onPlane{static_cast<int>(sumX / blue), static_cast<int>(sumY / blue)};
    EXPECT_EQ(Count(before, belowBar, IsSelectionColour), 0);

    // A click on it selects it: its selection box and the gizmo appear.
    ASSERT_TRUE(desktop.MoveTo(onPlane));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Click(onPlane));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);
    const vxtest::PngImage selected = desktop.Screenshot(shots / "editing-selected.png");
    EXPECT_GT(Count(selected, belowBar, IsSelectionColour), 20) << "no selection box around the plane";

    // The red x arrow: pressed on its shaft, a quarter back from its tip, and dragged right.
    int tipX = -1, firstX = selected.width;
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            if (IsPureRed(selected.At(x, y)))
            {
                tipX = std::max(tipX, x);
                firstX = std::min(firstX, x);
            }
    ASSERT_GT(tipX, 0) << "no gizmo arrow in the picture";
    const int pressX = tipX - (tipX - firstX) / 4;
    int arrowY = 0, count = 0;
    for (int y = 0; y < picture.h; ++y)
        for (int x = pressX - 2; x <= pressX + 2; ++x)
            if (IsPureRed(selected.At(x, y)))
            {
                arrowY += y;
                ++count;
            }
    ASSERT_GT(count, 0);
    const vxtest::ScreenPoint press{pressX, arrowY / count};
    ASSERT_TRUE(desktop.MoveTo(press));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Drag(press, {press.x + 150, press.y}, 15));
    desktop.WaitFrames(10);

    // A right click on the floor in front of the plane: the add menu, "Projector".
    const vxtest::ScreenPoint floor{onPlane.x, std::min(picture.h - 30, lowestBlue + (picture.h - lowestBlue) / 2)};
    ASSERT_FALSE(IsPlaneBluePixel(selected.At(floor.x, floor.y)));
    ASSERT_TRUE(desktop.MoveTo(floor));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(floor));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.WaitForText("Add content objects:", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Projector")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(shots / "editing-after.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string projectors = "[.Viewport.Objects[]? | select(.Type == 4)]";
    std::string saved;
    for (int i = 0; i < 100 && saved != "1"; ++i)
    {
        saved = vxtest::Jq(projectors + " | length", project);
        if (saved != "1") desktop.WaitFrames(10);
    }
    ASSERT_EQ(saved, "1") << vxtest::Jq(".Viewport", project);
    const std::vector<float> plane = vxtest::JqNumbers(".Viewport.Objects[] | select(.Name == \"Plane\") | .Pos", project);
    ASSERT_EQ(plane.size(), 3u);
    EXPECT_GT(plane[0], 0.2f) << "the plane moved along x";
    EXPECT_NEAR(plane[1], 0.5f, 1e-4f);
    EXPECT_NEAR(plane[2], 0.0f, 1e-4f);
    // The projector stands one metre above the floor point that was clicked.
    const std::vector<float> projector = vxtest::JqNumbers(projectors + "[0].Pos", project);
    ASSERT_EQ(projector.size(), 3u);
    EXPECT_NEAR(projector[1], 1.0f, 1e-3f);
    EXPECT_GT(projector[2], 0.0f) << "in front of the plane, towards the camera";
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
