// The "Okul 2.0 (Beta)" window in the built program on the desktop back end, opened from
// TOOLS with real X input: its views and side panel are drawn for the project's Okul system,
// "Add ZovAdaru point" adds a world point, and FILE > Save writes it into the system.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kRig = R"({
  "Version": "4.0.0-dev",
  "OKULV2": {"ParentSystem": 7300},
  "Viewport": {"Objects": [{"VXId": 7300, "VXType": 0, "Type": 19, "Name": "Rig", "Pos": [0, 1, 0], "Data": {}}]}
})";
}  // namespace

TEST(OkulV2DesktopRun, TheWindowFromToolsAddsAWorldPointThatIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Rig";
    fs::create_directories(folder);
    const fs::path project = folder / "Rig.vx";
    vxtest::WriteFile(project, kRig);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(5);

    EXPECT_TRUE(desktop.FindText("OKUL 2.0").empty()) << "closed in the start layout";
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "Okul 2.0 (Beta)")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("OKUL 2.0 (BETA)", {}, 10s)) << desktop.Error();
    vxtest::TextMatch panel;
    ASSERT_TRUE(desktop.WaitForText("Okul system", {}, 10s, &panel)) << desktop.Error();
    // The side panel is long: it is scrolled down to the world points.
    for (int i = 0; i < 30 && desktop.FindText("Add ZovAdaru point").empty(); ++i)
    {
        desktop.Scroll(panel.box.Centre(), -5);
        desktop.WaitFrames(3);
    }
    ASSERT_TRUE(desktop.WaitForText("Add ZovAdaru point", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Add ZovAdaru point")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Add stream", {}, 10s)) << desktop.Error();
    const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    fs::create_directories(shots);
    desktop.Screenshot(shots / "okul2-desktop.png");

    fs::remove(project);
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string points;
    for (int i = 0; i < 100 && points.empty(); ++i)
    {
        points = vxtest::Jq("[.Viewport.Objects[] | select(.Type == 19) | .Data.WorldPoints[] | .Name]", project);
        if (points.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(points, "[\"World point 0\"]");
    EXPECT_EQ(vxtest::Jq(".OKULV2.ParentSystem", project), "7300");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
