// The cluster window in the built program on the desktop back end, driven by real X input inside
// a network namespace of the run's own whose loopback carries multicast: F12 opens "Vornet
// management", ticking "Enabled" turns the cluster on and shows the clusters' tables,
// the scan button reaches the channel, Ctrl+S keeps "Vornet" "Enabled" true in the project, and
// WINDOW > "Vornet management" brings the collapsed window back; unticking it unmaps the outputs
// of other machines.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kClusterWindowProject = R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": false}
})";
}  // namespace

TEST(ClusterWindowDesktopRun, F12OpensTheWindowAndTickingEnabledIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kClusterWindowProject);
    desktop.SetProgramWrapper(vxtest::OwnMulticastNetworkWrapper());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.FindText("VORNET MANAGEMENT").empty());
    ASSERT_TRUE(desktop.Key("F12")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("VORNET MANAGEMENT", {}, 10s, &title)) << desktop.Error();
    // The switch is the window's first line; other windows show the word too.
    const vxtest::ScreenBox below{title.box.x - 40, title.box.y, 500, 120};
    ASSERT_TRUE(desktop.WaitForText("Enabled", below, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Scan network").empty());
    ASSERT_TRUE(desktop.ClickText("Enabled", below)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Local cluster", {}, 10s)) << desktop.Error();
    // The scan button asks the discovery channel; it says so in the log either way.
    ASSERT_TRUE(desktop.ClickText("Scan network")) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("Scanning for Vornet devices...", 20s, folder / "Logs"));
    desktop.Screenshot(desktop.Program().Folder().Path() / "vornet_management.png");

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string enabled;
    for (int i = 0; i < 100 && enabled != "true"; ++i)
    {
        enabled = vxtest::Jq(".Vornet.Enabled", project);
        if (enabled != "true") desktop.WaitFrames(10);
    }
    EXPECT_EQ(enabled, "true");

    // Collapsed by its title bar's arrow, the window comes back through the WINDOW menu's row.
    ASSERT_TRUE(desktop.Click({title.box.x - 10, title.box.y + title.box.h / 2})) << desktop.Error();
    for (int i = 0; i < 20 && !desktop.FindText("Scan network").empty(); ++i) desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.FindText("Scan network").empty());
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Vornet management")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

namespace
{
// The cluster on, with a Secondary listed (never connected) that owns the second output.
const char* const kRemoteOutputProject = R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": true},
  "Devices": {"Nodes": [], "VornetNodes": [
    {"DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "Name": "Stage"},
    {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Wall", "MachineName": "wall", "NodeRole": 1,
     "PortData": 7100, "PortSync": 7101}]},
  "Video.Output": {"Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [{"VXId": 7201, "VXType": 5, "Name": "Here", "Bound": false, "Mapped": true, "HostAddr": "127.0.0.1",
                 "PosSize": [0, 0, 640, 360]},
                {"VXId": 7202, "VXType": 5, "Name": "On the wall", "Bound": true, "Mapped": true,
                 "HostAddr": "127.0.0.2", "PosSize": [0, 0, 640, 360]}]}
})";
}  // namespace

// Unticking "Enabled" unmaps the output of the other machine; this machine's keeps its owner.
TEST(ClusterWindowDesktopRun, UntickingEnabledUnmapsTheOutputsOfOtherMachines)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces with multicast here";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kRemoteOutputProject);
    desktop.SetProgramWrapper(vxtest::OwnMulticastNetworkWrapper());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.Key("F12")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("VORNET MANAGEMENT", {}, 10s, &title)) << desktop.Error();
    const vxtest::ScreenBox below{title.box.x - 40, title.box.y, 500, 120};
    ASSERT_TRUE(desktop.WaitForText("Scan network", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Enabled", below)) << desktop.Error();
    const std::string unmapped = "Unmapping \"On the wall\".";
    EXPECT_TRUE(desktop.Program().WaitForLog(unmapped, 20s, folder / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_TRUE(desktop.Program().WaitForLog(
        "Found 1 video outputs mapped to other machines. Unmapping because Vornet is disabled.", 5s, folder / "Logs"));

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string enabled;
    for (int i = 0; i < 100 && enabled != "false"; ++i)
    {
        enabled = vxtest::Jq(".Vornet.Enabled", project);
        if (enabled != "false") desktop.WaitFrames(10);
    }
    EXPECT_EQ(enabled, "false");
    const std::string wall = ".[\"Video.Output\"].Outputs[] | select(.Name == \"On the wall\")";
    EXPECT_EQ(vxtest::Jq(wall + " | .HostAddr", project), "null");
    EXPECT_EQ(vxtest::Jq(wall + " | .Bound", project), "false");
    EXPECT_EQ(vxtest::Jq(".[\"Video.Output\"].Outputs[] | select(.Name == \"Here\") | .HostAddr", project),
              "\"127.0.0.1\"");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
