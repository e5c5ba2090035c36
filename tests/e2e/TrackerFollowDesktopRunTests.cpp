// Placing tracker-follow points in the running desktop program with real X input: a click on
// the blue plane in the "Viewport" picture selects it, "Add point" in the "ZovAdaru" section of
// Properties starts the placing, three clicks on the plane place three points, and FILE >
// "Save" keeps them: the saved plane holds three "TrackFolObjPts", named CTP-01 to CTP-03.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Seen from the front and a little above: a flat-blue plane in the middle of the picture.
std::string PlaneProject()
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

bool IsPlaneBlue(const unsigned char* p) { return p[2] > 100 && p[0] < 40 && p[1] < 40; }

// The middle of the blue pixels, and half the plane's width on that row.
bool FindPlane(const vxtest::PngImage& image, vxtest::ScreenBox within, vxtest::ScreenPoint& centre, int& halfWidth)
{
    long sumX = 0, sumY = 0, blue = 0;
    for (int y = std::max(0, within.y); y < std::min(image.height, within.y + within.h); ++y)
        for (int x = std::max(0, within.x); x < std::min(image.width, within.x + within.w); ++x)
            if (IsPlaneBlue(image.At(x, y)))
            {
                sumX += x;
                sumY += y;
                ++blue;
            }
    if (blue < 200) return false;
    centre = {static_cast<int>(sumX / blue), static_cast<int>(sumY / blue)};
    int lo = centre.x, hi = centre.x;
    while (lo > 0 && IsPlaneBlue(image.At(lo - 1, centre.y))) --lo;
    while (hi + 1 < image.width && IsPlaneBlue(image.At(hi + 1, centre.y))) ++hi;
    halfWidth = (hi - lo) / 2;
    return true;
}
}  // namespace

TEST(TrackerFollowDesktopRun, ClickThePlaneAddThreePointsOnItAndSave)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path shots = desktop.Program().Folder().Path();
    const fs::path folder = shots / "Follow";
    fs::create_directories(folder);
    const fs::path project = folder / "Follow.vx";
    vxtest::WriteFile(project, PlaneProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    vxtest::TextMatch timelines, assets;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("ASSETS", {}, 10s, &assets)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);
    const vxtest::ScreenBox picture{0, 0, assets.box.x - 4, timelines.box.y - 8};
    const vxtest::PngImage before = desktop.Screenshot(shots / "follow-before.png");
    vxtest::ScreenPoint onPlane;
    int halfWidth = 0;
    ASSERT_TRUE(FindPlane(before, picture, onPlane, halfWidth)) << "no blue plane in the picture";

    // Selected by a click, the plane's inspector shows in Properties.
    ASSERT_TRUE(desktop.MoveTo(onPlane));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Click(onPlane));
    desktop.WaitFrames(10);
    vxtest::ScreenBox panel;
    ASSERT_TRUE(desktop.ShowPropertiesPanel(panel)) << desktop.Error();
    vxtest::TextMatch section;
    ASSERT_TRUE(desktop.WaitForText("ZovAdaru", panel, 10s, &section)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(section.box.Centre())) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.ClickText("Add point", panel)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.WaitForText("Stop adding", panel, 10s)) << desktop.Error();

    // Three clicks on the plane, apart from each other.
    const int step = std::max(8, halfWidth / 2);
    const vxtest::ScreenPoint spots[3] = {{onPlane.x - step, onPlane.y}, onPlane, {onPlane.x + step, onPlane.y}};
    for (const vxtest::ScreenPoint& spot : spots)
    {
        ASSERT_TRUE(desktop.MoveTo(spot));
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.Click(spot)) << desktop.Error();
        desktop.WaitFrames(10);
    }
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);
    desktop.Screenshot(shots / "follow-placed.png");
    ASSERT_TRUE(desktop.WaitForText("CTP-03", panel, 10s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string points = ".Viewport.Objects[] | select(.Name == \"Plane\") | .TrackFolObjPts";
    std::string saved;
    for (int i = 0; i < 100 && saved != "3"; ++i)
    {
        saved = vxtest::Jq("[" + points + "[]?] | length", project);
        if (saved != "3") desktop.WaitFrames(10);
    }
    ASSERT_EQ(saved, "3") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq("[" + points + "[].Name] | join(\",\")", project), "\"CTP-01,CTP-02,CTP-03\"");
    EXPECT_EQ(vxtest::Jq("[" + points + "[].Owner] | unique", project), "[7302]");
    // Placed on the plane: in its own frame the points lie in its surface, left to right.
    const std::vector<float> xs = vxtest::JqNumbers("[" + points + "[].Pos[0]]", project);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_LT(xs[0], xs[1]);
    EXPECT_LT(xs[1], xs[2]);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
