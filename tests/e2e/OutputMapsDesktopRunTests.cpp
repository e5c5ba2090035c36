// The "Output maps" window in the built program on the desktop back end, driven by real X
// input: Window > "Output maps" shows the OBJECTS and OUTPUTS panes; the OUTPUTS pane's menu
// adds a WUXGA output, which the pane then draws; FILE > Save writes it.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OutputMapsDesktopRun, TheWindowMenuOpensTheOutputMapsAndItsMenuAddsASavedOutput)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Maps";
    fs::create_directories(folder);
    const fs::path project = folder / "Maps.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev"})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch outputs;
    if (!desktop.WaitForText("OUTPUTS", {}, 5s, &outputs))
    {
        // A window kept open by the workspace closes on the first click; the second opens it.
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("OUTPUTS", {}, 10s, &outputs)) << desktop.Error();
    }
    EXPECT_TRUE(desktop.WaitForText("OBJECTS", {}, 5s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "output_maps.png");

    // Empty space of the OUTPUTS pane, right of its title and below it.
    const vxtest::ScreenPoint empty{outputs.box.x + outputs.box.w + 120, outputs.box.y + 60};
    ASSERT_TRUE(desktop.RightClick(empty)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Add standard:", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("WUXGA")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Video output 1", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "output_maps_added.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(".\"Video.Output\".Outputs | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1");
    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Outputs[0].Name", project), "\"Video output 1\"");
}
