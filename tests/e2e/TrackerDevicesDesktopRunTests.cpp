// The Vive device and the Antilatency receiver made in the Devices window of the built program
// on the desktop back end, with real X input: F7, a right click on the canvas, the device's
// name typed and Return, for each; Ctrl+S saves both. A second Vive device is refused. A click
// on the Vive box's "Receive" box asks it to run: without a VR runtime it says why and
// switches itself off again, which the next save keeps.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kTrackerDevicesProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720]}}]}
})";

// Ctrl+S, then waits until jq's answer for the saved project is `wanted`; the last answer.
std::string SaveUntil(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& query,
                      const std::string& wanted)
{
    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string answer;
    for (int i = 0; i < 100; ++i)
    {
        answer = vxtest::Jq(query, project);
        if (answer == wanted) break;
        desktop.WaitFrames(10);
    }
    return answer;
}

std::string ProgramLog(vxtest::DesktopDriver& desktop, const fs::path& folder)
{
    return vxtest::ProgramRun::AllLogsIn(desktop.Program().DataDir() / "logs") +
           vxtest::ProgramRun::AllLogsIn(folder / "Logs");
}

// Waits until the program's logs hold `line` (they are written out a little later); the logs.
std::string WaitForLogLine(vxtest::DesktopDriver& desktop, const fs::path& folder, const std::string& line)
{
    std::string log;
    for (int i = 0; i < 100; ++i)
    {
        log = ProgramLog(desktop, folder);
        if (log.find(line) != std::string::npos) break;
        desktop.WaitFrames(10);
    }
    return log;
}

// The top-left corner of the device box whose reddish header lies nearest the point the box
// was made at (the box's corner is that point snapped to the canvas grid); false without one.
bool BoxCorner(const vxtest::PngImage& shot, const vxtest::ScreenPoint& near, vxtest::ScreenPoint& corner,
               int reach = 40)
{
    if (!shot.pixels) return false;
    bool found = false;
    for (int y = std::max(0, near.y - reach); y < std::min(shot.height, near.y + reach) && !found; ++y)
        for (int x = std::max(0, near.x - reach); x < std::min(shot.width, near.x + reach + 20); ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (p[0] > 120 && p[0] > p[1] + 20 && p[0] > p[2] + 20)
            {
                corner = {x, y};
                found = true;
                break;
            }
        }
    return found;
}
}  // namespace

TEST(TrackerDevicesDesktopRun, TheDevicesMenuMakesOneViveAndOneAntilatencyDeviceAndTheViveSaysWhyItCannotRun)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Trackers";
    fs::create_directories(folder);
    const fs::path project = folder / "Trackers.vx";
    vxtest::WriteFile(project, kTrackerDevicesProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const vxtest::ScreenPoint first{title.box.x + 240, title.box.y + 160};
    const vxtest::ScreenPoint second{title.box.x + 240, title.box.y + 400};
    const auto add = [&](const vxtest::ScreenPoint& at, const char* name) {
        ASSERT_TRUE(desktop.MoveTo(at));
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.RightClick(at)) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Type(name)) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
        desktop.WaitFrames(10);
    };
    add(first, "Vive device");
    add(second, "Antilatency receiver");
    desktop.Screenshot(desktop.Program().Folder().Path() / "trackers-added.png");
    EXPECT_EQ(SaveUntil(desktop, project, "[.Devices.Nodes[] | .Type]", "[10023,10033]"), "[10023,10033]")
        << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Name]", project), R"(["Vive Device 0","Antilatency Receiver 0"])");
    EXPECT_EQ(vxtest::Jq(".Devices.Nodes[1].Data.EnvName", project), R"("Ceiling_Example")");

    // A second Vive device is refused.
    add({title.box.x + 600, title.box.y + 160}, "Vive device");
    EXPECT_EQ(SaveUntil(desktop, project, "[.Devices.Nodes[] | .Type]", "[10023,10033]"), "[10023,10033]");
    EXPECT_NE(WaitForLogLine(desktop, folder, "You can create one Vive controller only.")
                  .find("You can create one Vive controller only."),
              std::string::npos);

    // "Receive" on the Vive box (its check box sits below the header's left end): the device
    // tries, says why it cannot and is off again.
    vxtest::ScreenPoint corner;
    ASSERT_TRUE(BoxCorner(desktop.Screenshot(), first, corner));
    ASSERT_TRUE(desktop.Click({corner.x + 16, corner.y + 28})) << desktop.Error();
    const std::string log = WaitForLogLine(desktop, folder, "Error initializing Vive");
    EXPECT_NE(log.find("Error initializing Vive: Unable to init VR runtime: VR runtime not available"), std::string::npos)
        << log.substr(0, 4000);
    desktop.Screenshot(desktop.Program().Folder().Path() / "vive-failed.png");
    EXPECT_EQ(SaveUntil(desktop, project, ".Devices.Nodes[0].Running", "false"), "false");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// With the test runtimes of VOREXA_OPENVR=test and VOREXA_ANTILATENCY=test the stored Vive and
// Antilatency devices open at start-up; selected in the Devices window, the Vive's settings
// show the runtime's driver and, in "Data", the display and the two controllers it received,
// and the Antilatency receiver's its environment and its trackers.
TEST(TrackerDevicesDesktopRun, TrackerDevicesOnTheTestRuntimesShowWhatTheyReceive)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.Program().SetEnv("VOREXA_OPENVR=test");
    desktop.Program().SetEnv("VOREXA_ANTILATENCY=test");
    const fs::path folder = desktop.Program().Folder().Path() / "Trackers";
    fs::create_directories(folder);
    const fs::path project = folder / "Trackers.vx";
    std::string text = kTrackerDevicesProject;
    text.insert(text.find('{') + 1,
                R"(
  "Devices": {"Nodes": [{"VXId": 9301, "VXType": 3, "Type": 10023, "Name": "Vive 0", "Pos": [96.0, 96.0],
                         "IsSender": false, "Running": true, "WorkOn": [], "Data": {"Latency": 0}},
                        {"VXId": 9302, "VXType": 3, "Type": 10033, "Name": "Antilatency 0", "Pos": [96.0, 480.0],
                         "IsSender": false, "Running": true, "WorkOn": [], "Data": {"Latency": 0}}], "Comments": []},)");
    vxtest::WriteFile(project, text);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();
    EXPECT_NE(WaitForLogLine(desktop, folder, "\"Vive 0\" enabled (local)").find("\"Vive 0\" enabled (local)"),
              std::string::npos);

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::ScreenPoint corner;
    ASSERT_TRUE(BoxCorner(desktop.Screenshot(), {title.box.x + 300, title.box.y + 300}, corner, 300));
    ASSERT_TRUE(desktop.Click({corner.x + 30, corner.y + 6})) << desktop.Error();
    desktop.WaitFrames(10);
    EXPECT_TRUE(desktop.WaitForText("Driver: vorexa_test", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Trackable #2:", {}, 10s)) << desktop.Error();
    EXPECT_FALSE(desktop.FindText("Controller").empty());
    desktop.Screenshot(desktop.Program().Folder().Path() / "vive-data.png");
    EXPECT_EQ(ProgramLog(desktop, folder).find("Error initializing Vive"), std::string::npos);

    // The Antilatency box lies below the Vive's.
    vxtest::ScreenPoint second;
    ASSERT_TRUE(BoxCorner(desktop.Screenshot(), {corner.x, corner.y + 200}, second, 150));
    ASSERT_TRUE(desktop.Click({second.x + 30, second.y + 6})) << desktop.Error();
    desktop.WaitFrames(10);
    EXPECT_TRUE(desktop.WaitForText("Environment name: Ceiling_Example", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Number of markers: 4", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Number of tags: 2", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "antilatency-data.png");
    EXPECT_NE(WaitForLogLine(desktop, folder, "\"Antilatency 0\" enabled (local)").find("\"Antilatency 0\" enabled (local)"),
              std::string::npos);
    EXPECT_EQ(ProgramLog(desktop, folder).find("Failed to initialise device"), std::string::npos);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
