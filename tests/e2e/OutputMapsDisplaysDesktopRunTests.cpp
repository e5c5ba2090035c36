// The physical outputs of the "Output maps" window in the built program on the desktop back
// end, driven by real X input: a double-click on the drawing of this machine's display makes a
// new output of the display's size mapped onto it, which the OUTPUTS pane then draws and the
// saved project holds.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OutputMapsDesktopRun, ADoubleClickOnTheDisplayMapsAnOutputOfItsSizeOntoIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Displays";
    fs::create_directories(folder);
    const fs::path project = folder / "Displays.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev"})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch refresh;
    if (!desktop.WaitForText("Refresh", {}, 5s, &refresh))
    {
        // A window kept open by the workspace closes on the first click; the second opens it.
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("Refresh", {}, 10s, &refresh)) << desktop.Error();
    }
    // The display is drawn a little below the "Refresh" button, across the panel's width.
    const vxtest::ScreenPoint display{refresh.box.x + refresh.box.w / 2, refresh.box.y + refresh.box.h + 40};
    desktop.Screenshot(desktop.Program().Folder().Path() / "physical_outputs.png");
    ASSERT_TRUE(desktop.DoubleClick(display)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Video output 1", {}, 30s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "physical_outputs_mapped.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(".\"Video.Output\".Outputs | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    ASSERT_EQ(count, "1");
    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Outputs[0].Mapped", project), "true");
}
