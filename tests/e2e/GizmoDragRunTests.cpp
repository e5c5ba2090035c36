// The transform gizmo in the running desktop program, driven with real X input: the project's
// plane selected in the "Objects" window, its gizmo's red x arrow found in the "Viewport"
// picture and dragged to the right; the saved project, read with jq, has the plane moved
// along x only.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Seen from the front and a little above, the x arrow points to the right and the plane
// square normal to x is seen edge-on: the pure red pixels are the arrow's.
std::string GizmoDragProject()
{
    const glm::vec3 eye(0.3f, 1.5f, 6.0f), target(0.0f, 0.5f, 0.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(target - eye), glm::vec3(0, 1, 0));
    char text[1024];
    std::snprintf(text, sizeof(text),
                  R"({"Version": "4.0.0-dev", "ProjectSettings": {"Camera.pos": [%.6f, %.6f, %.6f],)"
                  R"( "Camera.rot": [%.6f, %.6f, %.6f, %.6f]}, "Viewport": {"Objects": [)"
                  R"({"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0.5, 0],)"
                  R"( "Data": {"Type": 0}}]}})",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    return text;
}

// The handles are drawn flat in exactly their colour; the axis widget's red is mixed with
// a little green and blue, and the grid's red line is dark.
bool IsPure(const unsigned char* p, int channel)
{
    for (int c = 0; c < 3; ++c)
        if (c == channel ? p[c] < 240 : p[c] > 8) return false;
    return true;
}
}  // namespace

TEST(GizmoDragRun, DraggingTheXArrowMovesTheSelectedPlaneAlongXAndTheSaveKeepsIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Stage";
    fs::create_directories(folder);
    const fs::path project = folder / "Stage.vx";
    vxtest::WriteFile(project, GizmoDragProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    // Window > Objects; where the workspace had it open already, the first click closes it and
    // the second opens it in front.
    for (int attempt = 0; attempt < 2 && !desktop.WaitForText("Plane", {}, attempt == 0 ? 1s : 10s); ++attempt)
    {
        ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
        desktop.WaitFrames(10);
    }
    ASSERT_TRUE(desktop.ClickText("Plane", {}, 1, 20s)) << desktop.Error();
    desktop.WaitFrames(10);
    // Away from the handles, so that none is hovered while the picture is searched.
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);

    const vxtest::PngImage shot = desktop.Screenshot(desktop.Program().Folder().Path() / "gizmo-selected.png");
    ASSERT_GT(shot.width, 0);
    int tipX = -1, firstX = shot.width;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (IsPure(shot.At(x, y), 0))
            {
                tipX = std::max(tipX, x);
                firstX = std::min(firstX, x);
            }
    ASSERT_GT(tipX, 0) << "no red arrow in the picture";
    // On the shaft, a quarter of the arrow back from its tip.
    const int pressX = tipX - (tipX - firstX) / 4;
    int sumY = 0, count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = pressX - 2; x <= pressX + 2; ++x)
            if (x >= 0 && x < shot.width && IsPure(shot.At(x, y), 0))
            {
                sumY += y;
                ++count;
            }
    ASSERT_GT(count, 0);
    const vxtest::ScreenPoint press{pressX, sumY / count};
    ASSERT_TRUE(desktop.MoveTo(press));
    desktop.WaitFrames(10);
    // The hovered arrow turns yellow.
    const vxtest::PngImage hovered = desktop.Screenshot(desktop.Program().Folder().Path() / "gizmo-hovered.png");
    const unsigned char* p = hovered.At(press.x, press.y);
    EXPECT_TRUE(p[0] > 200 && p[1] > 200 && p[2] < 60)
        << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << " at " << press.x << "," << press.y;

    ASSERT_TRUE(desktop.Drag(press, {press.x + 150, press.y}, 15));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::vector<float> pos;
    for (int i = 0; i < 100; ++i)
    {
        pos = vxtest::JqNumbers(".Viewport.Objects[0].Pos", project);
        if (pos.size() == 3 && pos[0] > 0.05f) break;
        desktop.WaitFrames(10);
    }
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_GT(pos[0], 0.3f);
    EXPECT_NEAR(pos[1], 0.5f, 1e-4f);
    EXPECT_NEAR(pos[2], 0.0f, 1e-4f);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
