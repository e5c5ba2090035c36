// A projector's pose solved from its twelve point pairs in the built program on the desktop back
// end, driven by real X input: a double click on the projector in the viewport opens its editor,
// "3DCal" shows the pose view and its panel, "Calibrate" moves the projector onto the pose the
// pairs were made from, and File > Save writes that pose into the project.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The pose the pairs were made from: at (0, 0.5, 0) looking down -Z, 40° wide, 1920 x 1080.
constexpr float kTrueHfov = 40.0f;
const glm::vec3 kTruePosition(0.0f, 0.5f, 0.0f);

// Twelve world points in front of the true pose at several depths and where it shows them.
std::string PoseSetupJson()
{
    const float tanHalfH = std::tan(kTrueHfov * 0.5f * 0.017453292f);
    const float tanHalfV = tanHalfH * 1080.0f / 1920.0f;
    std::ostringstream virtuals, projected;
    for (int i = 0; i < 12; ++i)
    {
        const glm::vec2 ndc(-0.8f + 0.53f * float(i % 4), -0.7f + 0.7f * float(i / 4));
        const float depth = 5.0f + 1.3f * float((i * 7) % 5);
        const glm::vec3 world = kTruePosition + glm::vec3(ndc.x * tanHalfH * depth, ndc.y * tanHalfV * depth, -depth);
        const glm::vec2 screen((ndc.x + 1.0f) * 0.5f, (1.0f - ndc.y) * 0.5f);
        char v[256], p[256];
        std::snprintf(v, sizeof v,
                      R"(%s{"VXId": %d, "VXType": 40, "WorldPos": [%.6f, %.6f, %.6f], "Name": "Point %d", "ZovAdaru": -1})",
                      i ? ", " : "", 9001 + i, world.x, world.y, world.z, i + 1);
        std::snprintf(p, sizeof p, R"(%s{"VXId": %d, "VXType": 41, "ScreenPos": [%.6f, %.6f], "VirtualPoint": %d})",
                      i ? ", " : "", 9101 + i, screen.x, screen.y, 9001 + i);
        virtuals << v;
        projected << p;
    }
    return R"({"VXId": 7200, "VXType": 22, "CalOnChange": false, "AutoAssignType": 0, "Helpers": false,
      "HelperLabels": false, "MarkerLabels": true, "MarkerPopup": false, "Results.Error": -1, "SelectionMode": 0,
      "ResolveAlgorithm": 0, "FilterVisiblePoints": false, "Points.Optitrack": [], "Points.Projected": [)" +
           projected.str() + R"(], "Points.Virtual": [)" + virtuals.str() + "]}";
}

// The projector starts 20 cm and 3° off, with a wider lens; its body is stretched into a wide
// slab where the default camera looks, so that a double click in the viewport lands on it.
std::string ProjectJson()
{
    return R"({"Version": "4.0.0-dev", "Viewport": {"Objects": [
      {"VXId": 7201, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0.2, 0.6, 0.0],
       "Rot": [0.0, 0.0261769, 0.0, 0.9996573], "Size": [100, 10, 100],
       "PoseSetup": )" +
           PoseSetupJson() + R"(,
       "Data": {"Resolution": [1920, 1080], "Capture": {"VFov": 26.0, "HShift": 0, "VShift": 0, "Frustum": false,
         "FixProjectionPts": false, "VRange": [20, 150]}}}]}})";
}

}  // namespace

TEST(PoseCalibrationDesktopRun, DoubleClickThreeDCalCalibrateAndSaveKeepTheSolvedPose)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Pose";
    fs::create_directories(folder);
    const fs::path project = folder / "Pose.vx";
    vxtest::WriteFile(project, ProjectJson());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 60s, &timelines)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::ScreenPoint projector{timelines.box.x + 700, timelines.box.y - 120};
    ASSERT_TRUE(desktop.MoveTo(projector));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.DoubleClick(projector)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Projector editor", {}, 30s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("3DCal")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Click calibrate.", {}, 20s)) << desktop.Error();

    // The panel's headers of the point lists are folded, so that the button is in sight.
    for (const char* header : {"Virtual points", "Projected points"})
    {
        std::vector<vxtest::TextMatch> found = desktop.FindText(header);
        ASSERT_FALSE(found.empty()) << header << ": " << desktop.Error();
        // The panel is at the right; the view's counts ("Virtual points: 12") at the left.
        const vxtest::TextMatch* right = &found[0];
        for (const auto& m : found)
            if (m.box.x > right->box.x) right = &m;
        ASSERT_TRUE(desktop.Click(right->box.Centre())) << desktop.Error();
        desktop.WaitFrames(3);
    }
    std::vector<vxtest::TextMatch> calibrate = desktop.FindWholeText("Calibrate");
    ASSERT_FALSE(calibrate.empty()) << desktop.Error();
    // The button is below the section's header of the same name.
    const vxtest::TextMatch* button = &calibrate[0];
    for (const auto& m : calibrate)
        if (m.box.y > button->box.y) button = &m;
    ASSERT_TRUE(desktop.Click(button->box.Centre())) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Last reprojection error", {}, 20s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "calibrated.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    const std::string projectorEntry = ".Viewport.Objects[] | select(.VXId == 7201)";
    std::string x;
    for (int i = 0; i < 100; ++i)
    {
        x = vxtest::Jq("[" + projectorEntry + " | .Pos[0]][0]", project);
        if (!x.empty() && x != "null" && std::fabs(std::stod(x) - 0.2) > 0.05) break;
        x.clear();
        desktop.WaitFrames(10);
    }
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(std::stod(x), kTruePosition.x, 0.01);
    EXPECT_NEAR(std::stod(vxtest::Jq("[" + projectorEntry + " | .Pos[1]][0]", project)), kTruePosition.y, 0.01);
    EXPECT_NEAR(std::stod(vxtest::Jq("[" + projectorEntry + " | .Pos[2]][0]", project)), kTruePosition.z, 0.01);
    // The rotation back to none, the lens to the true one.
    EXPECT_NEAR(std::stod(vxtest::Jq("[" + projectorEntry + " | .Rot[1]][0]", project)), 0.0, 0.002);
    const double vfov = std::stod(vxtest::Jq("[" + projectorEntry + " | .Data.Capture.VFov][0]", project));
    const double trueVfov = 2.0 * std::atan(std::tan(kTrueHfov * 0.5 * 0.017453292) * 1080.0 / 1920.0) / 0.017453292;
    EXPECT_NEAR(vfov, trueVfov, 0.1);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
