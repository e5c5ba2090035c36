// A whole Okul 1.0 calibration in Virtual mode, in the built program on the desktop back end,
// driven by real X input: F9 opens the window, "Virtual" is ticked in its settings, the camera's
// points are generated, "Calibrate" renders the stage from the camera while the projector throws
// each Gray-code pattern onto a wall and a floor, decodes the renders and solves the projector.
// Virtual mode moves no projector: its results file holds the solved pose, which is the pose the
// projector has on the stage (the one the renders were made from), and File > Save keeps the
// projector where it was.
#include "e2e/DesktopDriver.h"
#include "e2e/OkulVirtualStage.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The stage with a point every 16 px.
std::string ProjectJson(const glm::quat& projector, const glm::quat& camera)
{
    return R"({"Version": "4.0.0-dev", "Okul": {"Spacing": 16}, "Viewport": {"Objects": [
      )" + vxtest::okulvirtual::StageObjects(projector, camera) + "]}}";
}

// The match lowest on the screen (a button below a header of the same name).
const vxtest::TextMatch* Lowest(const std::vector<vxtest::TextMatch>& found)
{
    const vxtest::TextMatch* best = found.empty() ? nullptr : &found[0];
    for (const auto& m : found)
        if (m.box.y > best->box.y) best = &m;
    return best;
}

fs::path FindBelow(const fs::path& root, const std::string& name)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return {};
}

double Number(const std::string& filter, const fs::path& file)
{
    const std::string text = vxtest::Jq(filter, file);
    return text.empty() || text == "null" ? std::nan("") : std::stod(text);
}

// Starts the program on the stage, opens the window with F9, ticks "Virtual", generates the
// camera's points and presses "Calibrate": the run is under way when this returns.
void StartVirtualCalibration(vxtest::DesktopDriver& desktop, fs::path& project, const fs::path& shots)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    const fs::path folder = desktop.Program().Folder().Path() / "Virtual";
    fs::create_directories(folder);
    project = folder / "Virtual.vx";
    vxtest::WriteFile(project, ProjectJson(vxtest::okulvirtual::ProjectorRotation(), vxtest::okulvirtual::CameraRotation()));
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 60s)) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.Key("F9")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("OKUL 1.0", {}, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Custom projector camera pairs", {}, 20s)) << desktop.Error();
    std::vector<vxtest::TextMatch> ticks = desktop.FindWholeText("Virtual");
    // The box is left of its label, in the settings panel under the source combo.
    const vxtest::TextMatch* tick = nullptr;
    for (const auto& m : ticks)
        if (!tick || m.box.x > tick->box.x) tick = &m;
    ASSERT_NE(tick, nullptr) << desktop.Error();
    ASSERT_TRUE(desktop.Click({tick->box.x - 12, tick->box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.ClickText("Regenerate virtual points")) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(shots / "okul-virtual-settings.png");

    const std::vector<vxtest::TextMatch> buttons = desktop.FindWholeText("Calibrate");
    const vxtest::TextMatch* calibrate = Lowest(buttons);
    ASSERT_NE(calibrate, nullptr) << desktop.Error();
    ASSERT_TRUE(desktop.Click(calibrate->box.Centre())) << desktop.Error();
    desktop.WaitFrames(20);
    desktop.Screenshot(shots / "okul-virtual-running.png");
}

}  // namespace

TEST(OkulVirtualDesktopRun, F9VirtualCalibrateSolvesTheProjectorFromRendersOfTheStage)
{
    vxtest::DesktopDriver desktop;
    const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    fs::create_directories(shots);
    fs::path project;
    ASSERT_NO_FATAL_FAILURE(StartVirtualCalibration(desktop, project, shots));
    // The run renders each pattern, decodes and solves: it ends with the results file, written
    // by the frame step after the worker.
    fs::path results;
    for (int i = 0; i < 30000 && results.empty(); ++i)
    {
        desktop.WaitFrames(2);
        results = FindBelow(desktop.Program().Folder().Path(), "okulVirtual_results.json");
    }
    // The log line that reports the file reaches the log file a little later.
    std::string log;
    for (int i = 0; i < 500 && log.find("OkulVirtual calibration results exported to") == std::string::npos; ++i)
    {
        desktop.WaitFrames(2);
        log = vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path());
    }
    desktop.Screenshot(shots / "okul-virtual-done.png");
    ASSERT_FALSE(results.empty()) << log;
    EXPECT_NE(log.find("OkulVirtual calibration results exported to"), std::string::npos) << log;
    EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << log;
    // Virtual mode writes its results and leaves the projector where it is; the saved file
    // gives the pose and lens the renders were made from.
    fs::remove(project);
    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    const std::string projectorEntry = "[.Viewport.Objects[] | select(.VXId == 7303)][0]";
    for (int i = 0; i < 500 && !fs::exists(project); ++i) desktop.WaitFrames(2);
    desktop.WaitFrames(10);
    ASSERT_TRUE(fs::exists(project));
    const glm::vec3 stagePosition(Number(projectorEntry + ".Pos[0]", project), Number(projectorEntry + ".Pos[1]", project),
                                  Number(projectorEntry + ".Pos[2]", project));
    EXPECT_LT(glm::length(stagePosition - vxtest::okulvirtual::kProjectorPosition), 1e-4f) << "the projector did not move";
    const glm::quat stageRotation(float(Number(projectorEntry + ".Rot[3]", project)), float(Number(projectorEntry + ".Rot[0]", project)),
                                  float(Number(projectorEntry + ".Rot[1]", project)), float(Number(projectorEntry + ".Rot[2]", project)));
    const double trueVfov = Number(projectorEntry + ".Data.Capture.VFov", project);

    const std::string entry = ".Results[] | select(.Projector == \"Projector\")";
    const glm::vec3 loc(Number("[" + entry + " | .Orientation.Loc[0]][0]", results),
                        Number("[" + entry + " | .Orientation.Loc[1]][0]", results),
                        Number("[" + entry + " | .Orientation.Loc[2]][0]", results));
    const glm::vec3 rot(Number("[" + entry + " | .Orientation.Rot[0]][0]", results),
                        Number("[" + entry + " | .Orientation.Rot[1]][0]", results),
                        Number("[" + entry + " | .Orientation.Rot[2]][0]", results));
    const double vfov = Number("[" + entry + " | .Frustum.VFov][0]", results);
    const double error = Number("[" + entry + " | .Data.\"Reprojection error\"][0]", results);
    const glm::vec3 trueRot = glm::degrees(glm::eulerAngles(stageRotation));
    const float positionError = glm::length(loc - stagePosition);
    std::printf("[ virtual ] position error %.1f mm, angles (%.3f, %.3f, %.3f) deg off, VFov %.3f vs %.3f, "
                "reprojection %.5f px\n",
                positionError * 1000.0f, rot.x - trueRot.x, rot.y - trueRot.y, rot.z - trueRot.z, vfov, trueVfov, error);
    // The goals of a calibration: 10 mm, 0.1° and 0.1° of field of view. From renders of this
    // stage (1280 x 720 camera, about 1,200 points on a wall and a floor) the run comes to a few
    // millimetres and hundredths of a degree.
    EXPECT_LT(positionError, 0.010f) << vxtest::Jq(".", results);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rot[i], trueRot[i], 0.1) << i;
    EXPECT_NEAR(vfov, trueVfov, 0.1);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

