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

// A canvas is on the OBJECTS pane with the other content objects, and dragging its arrow onto an
// output puts the whole canvas there: the saved output holds one area showing the canvas's
// default area.
TEST(OutputMapsDesktopRun, ACanvasDraggedByItsArrowOntoAnOutputIsSavedThere)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "CanvasMaps";
    fs::create_directories(folder);
    const fs::path project = folder / "CanvasMaps.vx";
    vxtest::WriteFile(project, R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left",
     "Data": {"Res": [1280, 720], "VXId": 7111, "Hash": "StageLeftCanvasA", "Blocks": []}}]},
  "Video.Output": {"Inputs": [], "Outputs": [
    {"VXId": 7201, "VXType": 5, "Name": "Main", "PosSize": [0, 0, 1280, 720], "Blocks.Root": 7211,
     "Hash": "MainOutputAbcdef", "Blocks": []}]}
})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch objects;
    if (!desktop.WaitForText("OBJECTS", {}, 5s, &objects))
    {
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("OBJECTS", {}, 10s, &objects)) << desktop.Error();
    }
    // The output's two label lines (name, size) stand above its picture; the canvas's picture is
    // the first thing under the Root header in the same column (both panes start their rows at
    // the same pan). At the default zoom of 2 a 1280 x 720 picture is drawn 1280 / 12 by 720 / 12
    // pixels, and a content picture's arrow sits just below its right end.
    vxtest::TextMatch root, output;
    ASSERT_TRUE(desktop.WaitForText("Root", {}, 10s, &root)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Main", {objects.box.x, root.box.y + 40, 1400, 900}, 10s, &output))
        << desktop.Error();
    const vxtest::PngImage maps = desktop.Screenshot(desktop.Program().Folder().Path() / "output_maps_canvas.png");
    // The canvas's picture starts below its own two label lines (name, size): looked for from
    // its size line down, so that no letter of the labels is taken for the picture's edge.
    vxtest::TextMatch canvasSize;
    ASSERT_TRUE(desktop.WaitForText("1280 x 720 px", {objects.box.x, root.box.y, 1400, root.box.h + 200}, 10s, &canvasSize))
        << desktop.Error();
    const std::optional<int> canvasTop =
        vxtest::FirstEdgeBelow(maps, output.box.x + 20, canvasSize.box.y + canvasSize.box.h + 1, 200);
    ASSERT_TRUE(canvasTop) << "the canvas is not on the OBJECTS pane";
    const std::optional<int> outputTop = vxtest::FirstEdgeBelow(maps, output.box.x + 20, output.box.y + 2 * output.box.h + 1);
    ASSERT_TRUE(outputTop) << "no picture under the output's label";
    const vxtest::ScreenPoint target{output.box.x + 40, *outputTop + 25};
    std::string count;
    for (const int dy : {0, -4, 4})
    {
        const vxtest::ScreenPoint arrow{output.box.x + 1280 / 12 - 10, *canvasTop + 720 / 12 + 10 + dy};
        ASSERT_TRUE(desktop.MoveTo(arrow)) << desktop.Error();
        ASSERT_TRUE(desktop.Drag(arrow, target, 12)) << desktop.Error();
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
        for (int i = 0; i < 50 && count != "1"; ++i)
        {
            count = vxtest::Jq(".\"Video.Output\".Outputs[0].Blocks | length", project);
            if (count != "1") desktop.WaitFrames(10);
        }
        if (count == "1") break;
    }
    desktop.Screenshot(desktop.Program().Folder().Path() / "output_maps_canvas_mapped.png");
    ASSERT_EQ(count, "1");
    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Outputs[0].Blocks[0].\"Input.VXId\"", project), "7111");
    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Inputs | length", project), "0") << "the canvas saves its own areas";
}
