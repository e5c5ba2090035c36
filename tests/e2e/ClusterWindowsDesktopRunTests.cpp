// The cluster's overview windows and a layer's "Run on" in the running desktop program with the
// cluster on (-vornet), driven by real X input: the layer clicked in the timeline editor shows
// its properties; its "Run on" mode set to Manual and this machine ticked in the checklist is
// saved as the machine's data address, and one Ctrl+Z takes the tick back. Then WINDOW >
// "Vornet workload" shows where the layer runs and WINDOW > "Project transfer" its sync list.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* kRunOnProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "AutoWorkMode": 0, "WorkOn": [],
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}]}]}
  ],
  "Focused": 7002
})";

const char* const kSavedRunOn = R"([.Groups[0].Timelines[0].Layers[0] | .AutoWorkMode, .WorkOn])";

// Ctrl+S, then the saved run-on settings once they are no longer `before`.
std::string SaveAndReadRunOn(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& before)
{
    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string now;
    for (int i = 0; i < 100; ++i)
    {
        now = vxtest::Jq(kSavedRunOn, project);
        if (now != before && now != "null") break;
        desktop.WaitFrames(10);
    }
    return now;
}

std::string RunOnHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Root Node";
    return name;
}
}  // namespace

TEST(ClusterWindowsDesktopRun, AManualRunOnTickIsSavedAndOneUndoStepAndBothWindowsOpenFromTheWindowMenu)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "RunOn";
    fs::create_directories(folder);
    const fs::path project = folder / "RunOn.vx";
    vxtest::WriteFile(project, kRunOnProject);
    vxtest::WriteOwnClusterChannels(desktop.Program().ConfigDir());
    ASSERT_TRUE(desktop.Start({"-vornet", "-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    const fs::path shots = desktop.Program().Folder().Path();

    // The layer, clicked in the timeline editor, fills the Properties window.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    ASSERT_TRUE(desktop.Click({label.box.x + 40, lane.row})) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch runOn;
    ASSERT_TRUE(desktop.WaitForText("Run on", {}, 10s, &runOn)) << desktop.Error();
    desktop.Screenshot(shots / "runon-automatic.png");

    // "Mode" under the header: its combo opens its two items; "Manual" is chosen.
    vxtest::TextMatch mode;
    ASSERT_TRUE(desktop.WaitForText("Mode", {runOn.box.x - 40, runOn.box.y, 700, 80}, 5s, &mode)) << desktop.Error();
    ASSERT_TRUE(desktop.Click({mode.box.x - 100, mode.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.ClickText("Manual", {mode.box.x - 400, mode.box.y, 500, 120})) << desktop.Error();
    desktop.WaitFrames(5);
    const std::string start = vxtest::Jq(kSavedRunOn, project);
    const std::string manual = SaveAndReadRunOn(desktop, project, start);
    EXPECT_EQ(manual, R"([1,[]])");

    // This machine's box, "<name> (P)", below "Everywhere".
    vxtest::TextMatch everywhere, self;
    ASSERT_TRUE(desktop.WaitForText("Everywhere", {runOn.box.x - 40, runOn.box.y, 700, 200}, 10s, &everywhere))
        << desktop.Error();
    const std::string selfLabel = RunOnHostName() + " (P)";
    ASSERT_TRUE(desktop.WaitForText(selfLabel, {everywhere.box.x - 40, everywhere.box.y + 4, 700, 80}, 10s, &self))
        << desktop.Error();
    desktop.Screenshot(shots / "runon-manual.png");
    ASSERT_TRUE(desktop.Click({self.box.x - 14, self.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(5);
    const std::string ticked = SaveAndReadRunOn(desktop, project, manual);
    EXPECT_EQ(ticked, R"([1,["127.0.0.1"]])");
    desktop.Screenshot(shots / "runon-ticked.png");

    // One Ctrl+Z takes the tick back and leaves the mode.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndReadRunOn(desktop, project, ticked), R"([1,[]])");

    // The two windows, by their WINDOW menu entries.
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Vornet workload")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Re-check workload distribution", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Video outputs", {}, 5s)) << desktop.Error();
    desktop.Screenshot(shots / "workload.png");
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Project transfer")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("What will be synced is:", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Transfer", {}, 5s)) << desktop.Error();
    desktop.Screenshot(shots / "transfer.png");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
