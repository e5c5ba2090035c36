// A video screen's LED tiles calculator in the running desktop program with real X input: the
// screen picked in the Objects list shows its inspector in Properties, "Calculate size and
// resolution" opens the popup, the panel's size, resolution and count are typed into its fields
// (a 0 is held at 1), "Apply" sizes the screen and sets its resolution and FILE > "Save" writes the size, the resolution
// and the panels typed.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Clicks into the field whose label is shown right of it, selects what it holds and types text.
// Once the field has the keys the pointer rests on a plain text (rest): left on the field, its
// tooltip comes up while slow frames draw the typing and covers the next field's label.
::testing::AssertionResult TypeIntoField(vxtest::DesktopDriver& desktop, const std::string& label,
                                         vxtest::ScreenPoint rest, const std::string& text, int leftOfLabel = 40)
{
    vxtest::TextMatch found;
    if (!desktop.WaitForText(label, {}, 10s, &found)) return ::testing::AssertionFailure() << desktop.Error();
    const vxtest::ScreenPoint field{found.box.x - leftOfLabel, found.box.Centre().y};
    if (!desktop.Click(field)) return ::testing::AssertionFailure() << desktop.Error();
    desktop.WaitFrames(3);
    if (!desktop.MoveTo(rest)) return ::testing::AssertionFailure() << desktop.Error();
    if (!desktop.Key("ctrl+a") || !desktop.Type(text) || !desktop.Key("Tab"))
        return ::testing::AssertionFailure() << desktop.Error();
    desktop.WaitFrames(3);
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(VideoScreenDesktopRun, TheTilesCalculatorSizesTheScreenFromTypedPanelsAndIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path shots = desktop.Program().Folder().Path();
    const fs::path folder = shots / "Wall";
    fs::create_directories(folder);
    const fs::path project = folder / "Wall.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": [
        {"VXId": 7402, "VXType": 0, "Type": 1, "Name": "LED wall", "Pos": [0, 1, 0], "Size": [1.92, 1.08, 0.01],
         "Data": {"Resolution": [1920, 1080]}}]}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // Picked in the Objects list, the screen's inspector shows in Properties.
    ASSERT_TRUE(desktop.WaitForText("OBJECTS", {}, 30s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("OBJECTS")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("LED wall", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("LED wall")) << desktop.Error();
    desktop.WaitFrames(10);
    vxtest::ScreenBox panel;
    ASSERT_TRUE(desktop.ShowPropertiesPanel(panel)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Calculate size and resolution", panel)) << desktop.Error();
    desktop.WaitFrames(10);
    vxtest::TextMatch heading;
    ASSERT_TRUE(desktop.WaitForText("Individual LED panel", {}, 10s, &heading)) << desktop.Error();
    const vxtest::ScreenPoint rest = heading.box.Centre();

    // 8 columns of 4 rows of 500 mm x 500 mm panels of 128 x 128 px; the rows typed as 0 first.
    ASSERT_TRUE(TypeIntoField(desktop, "Width [mm]", rest, "500"));
    ASSERT_TRUE(TypeIntoField(desktop, "Height [mm]", rest, "500"));
    ASSERT_TRUE(TypeIntoField(desktop, "Panel columns", rest, "8", 120));
    ASSERT_TRUE(TypeIntoField(desktop, "Panel rows", rest, "0", 120));
    desktop.Screenshot(shots / "tiles-rows-zero.png");
    ASSERT_TRUE(desktop.WaitForText("Screen height: 0.50 m", {}, 10s)) << "a 0 is held at 1: " << desktop.Error();
    ASSERT_TRUE(TypeIntoField(desktop, "Panel rows", rest, "4", 120));
    desktop.Screenshot(shots / "tiles-typed.png");
    ASSERT_TRUE(desktop.WaitForText("Screen width: 4.00 m", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Screen height: 2.00 m", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Apply")) << desktop.Error();
    desktop.WaitFrames(10);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string wall = ".Viewport.Objects[] | select(.Name == \"LED wall\")";
    std::string size;
    for (int i = 0; i < 100 && size != "[4,2]"; ++i)
    {
        size = vxtest::Jq("[" + wall + " | .Size[0,1] | . * 1000 | round / 1000]", project);
        if (size != "[4,2]") desktop.WaitFrames(10);
    }
    EXPECT_EQ(size, "[4,2]") << vxtest::Jq(wall, project);
    // The panels keep the resolution they started with, half the screen's: 960 x 540 px.
    EXPECT_EQ(vxtest::Jq(wall + " | .Data.Resolution", project), "[7680,2160]");
    EXPECT_EQ(vxtest::Jq(wall + " | .Data.TileCalc | [.width, .height, .cols, .rows]", project), "[500,500,8,4]");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
