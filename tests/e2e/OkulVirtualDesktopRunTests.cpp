// A whole Okul 1.0 calibration in Virtual mode, in the built program on the desktop back end,
// driven by real X input: F9 opens the window, "Virtual" is ticked in its settings, the camera's
// points are generated, "Calibrate" renders the stage from the camera while the projector throws
// each Gray-code pattern onto a wall and a floor, decodes the renders and solves the projector.
// Virtual mode moves no projector: its results file holds the solved pose, which is the pose the
// projector has on the stage (the one the renders were made from), and File > Save keeps the
// projector where it was.
#include "e2e/DesktopDriver.h"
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
const glm::vec3 kProjectorPosition(0.3f, 1.3f, 5.0f);
const glm::vec3 kCameraPosition(-1.1f, 1.9f, 5.4f);

// Yaw about +Y, then pitch about +X: a device looking down -Z turned to look at the target.
glm::quat LookAt(const glm::vec3& from, const glm::vec3& to)
{
    const glm::vec3 d = glm::normalize(to - from);
    return glm::angleAxis(std::atan2(-d.x, -d.z), glm::vec3(0, 1, 0)) * glm::angleAxis(std::asin(d.y), glm::vec3(1, 0, 0));
}

std::string Quat(const glm::quat& q)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.7f, %.7f, %.7f, %.7f]", q.x, q.y, q.z, q.w);
    return text;
}

std::string Vec(const glm::vec3& v)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.4f, %.4f, %.4f]", v.x, v.y, v.z);
    return text;
}

// The projector's program: what it is given to show goes to its output as it is.
std::string PassThroughProgram()
{
    using namespace vxtest;
    const int projector = 7303;
    const std::string tick = Node(9101, 1, "Tick", 24.0f, "", "", Pin(9101, "VirtTickRunAaaaa", 9, "Run", true), projector);
    const std::string input =
        Node(9102, 53, "Input texture", 24.0f, "", "", Pin(9102, "VirtInTextureAaa", 7, "Texture", true), projector);
    const std::string output = Node(9103, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(9103, "VirtOutInLifeAaa", 9, "", false),
                                    Pin(9103, "VirtOutTextureAa", 7, "Texture", false), "", projector);
    return R"({"VXId": 9100, "Variables": [], "Nodes": [)" + tick + "," + input + "," + output +
           R"(], "Connections": [)" + Wire(9104, "VirtTickRunAaaaa", "VirtOutInLifeAaa", projector) + "," +
           Wire(9105, "VirtInTextureAaa", "VirtOutTextureAa", projector) + R"(], "Comments": []})";
}

// A 4 x 2.25 m wall standing on a 4 x 4 m floor; the projector (640 x 360, 40° wide) lights
// both, the Okul camera (no device: Virtual mode renders it) sees both, with a point every 16 px.
// The surfaces' pictures are 960 px across (about 4 mm a texel): every frame of the run draws
// them, and at 1,920 px it would draw four times the pixels, while the renders already resolve
// the patterns well within the goals the test holds the solve to.
std::string ProjectJson(const glm::quat& projector, const glm::quat& camera)
{
    return R"({"Version": "4.0.0-dev", "Okul": {"Spacing": 16}, "Viewport": {"Objects": [
      {"VXId": 7301, "VXType": 0, "Type": 1, "Name": "Wall", "Pos": [0, 1.125, 0], "Size": [4, 2.25, 0.01],
       "Data": {"Resolution": [960, 540]}},
      {"VXId": 7302, "VXType": 0, "Type": 1, "Name": "Floor", "Pos": [0, 0, 2], "Size": [4, 4, 0.01],
       "Rot": [-0.7071068, 0, 0, 0.7071068], "Data": {"Resolution": [960, 960]}},
      {"VXId": 7303, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": )" +
           Vec(kProjectorPosition) + R"(, "Rot": )" + Quat(projector) + R"(,
       "Data": {"Okul": true, "Resolution": [640, 360], "Viewport": true, "Sources": [7301, 7302],
         "Setup": )" + PassThroughProgram() + R"(,
         "Capture": {"VFov": 23.3, "HShift": 0, "VShift": 0, "Frustum": false}}},
      {"VXId": 7304, "VXType": 0, "Type": 14, "Name": "Okul 0", "Pos": )" +
           Vec(kCameraPosition) + R"(, "Rot": )" + Quat(camera) + R"(,
       "Data": {"Okul": true, "Projectors": [7303], "Resolution": [1280, 720], "Sources": [7301, 7302],
         "Capture": {"VFov": 36.0, "HShift": 0, "VShift": 0, "Frustum": false}}}]}})";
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
glm::quat ProjectorRotation() { return LookAt(kProjectorPosition, {0.0f, 0.8f, 0.0f}); }
glm::quat CameraRotation() { return LookAt(kCameraPosition, {0.1f, 0.7f, 0.8f}); }

// Starts the program on the stage, opens the window with F9, ticks "Virtual", generates the
// camera's points and presses "Calibrate": the run is under way when this returns.
void StartVirtualCalibration(vxtest::DesktopDriver& desktop, fs::path& project, const fs::path& shots)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    const fs::path folder = desktop.Program().Folder().Path() / "Virtual";
    fs::create_directories(folder);
    project = folder / "Virtual.vx";
    vxtest::WriteFile(project, ProjectJson(ProjectorRotation(), CameraRotation()));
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
    EXPECT_LT(glm::length(stagePosition - kProjectorPosition), 1e-4f) << "the projector did not move";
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

