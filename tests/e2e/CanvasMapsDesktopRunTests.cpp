// The "Canvas maps" window in the built program on the desktop back end, driven by real X input:
// Window > "Canvas maps" opens it over a project with one canvas, whose CANVASES pane offers the
// canvas presets on a right click; "Full HD" makes a 1920 x 1080 canvas that FILE > Save
// writes into the project.
#include "e2e/CanvasMapsWindow.h"
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CanvasMapsDesktopRun, TheWindowMenuOpensCanvasMapsWhosePaneMenuAddsAFullHdCanvas)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    ASSERT_TRUE(desktop.StartOnStageProject("Maps", 7100, project)) << desktop.Error();

    vxtest::TextMatch pane;
    ASSERT_TRUE(vxtest::OpenCanvasMaps(desktop, pane)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Stage left", {pane.box.x, pane.box.y, 900, 400}, 5s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "canvas-maps.png");

    // Empty space of the pane, left of the first canvas and below the title.
    const vxtest::ScreenPoint empty{pane.box.x + 10, pane.box.y + pane.box.h + 25};
    ASSERT_TRUE(desktop.RightClick(empty)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Full HD")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Canvas 2", {pane.box.x, pane.box.y, 900, 600}, 10s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string resolution;
    for (int i = 0; i < 100 && resolution.empty(); ++i)
    {
        resolution = vxtest::Jq("[.Viewport.Objects[] | select(.Type == 0) | .Data.Res] | .[1] // empty | tostring", project);
        if (resolution.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(resolution, "\"[1920,1080]\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// A click on a cut area of the canvas selects it; Ctrl+C and Ctrl+V over the CANVASES pane put a
// copy of it 128 px right and down, which FILE > Save writes into the canvas; the whole
// canvas's menu sets its content override.
TEST(CanvasMapsDesktopRun, ACutAreaCopiedAndPastedOverTheCanvasesLands128PixelsOff)
{
    const char* const project = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720], "VXId": 7110,
     "Hash": "StageLeftCanvasA", "Blocks": [{"VXId": 7111, "VXType": 20, "UlDock": [0, 0], "Resolution": [640, 720],
     "Rot": 0, "FlipH": false, "FlipV": false, "UseLayout": false, "OwnerTag": "StageLeftCanvasA"}]}}]}
})";
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Maps";
    fs::create_directories(folder);
    const fs::path file = folder / "Maps.vx";
    vxtest::WriteFile(file, project);
    ASSERT_TRUE(desktop.Start({"-project", file.string()})) << desktop.Error();
    vxtest::TextMatch pane;
    ASSERT_TRUE(vxtest::OpenCanvasMaps(desktop, pane)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Stage left", {pane.box.x, pane.box.y, 900, 400}, 5s)) << desktop.Error();
    vxtest::TextMatch label;
    for (const vxtest::TextMatch& m : desktop.FindText("Stage left", {pane.box.x, pane.box.y, 900, 400})) label = m;
    ASSERT_GT(label.box.w, 0);

    // The canvas (1280 x 720 drawn at a twelfth) lies under its label; its left half is the area.
    const vxtest::ScreenPoint inArea{label.box.x + 20, label.box.y + label.box.h + 25};
    ASSERT_TRUE(desktop.Click(inArea)) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("ctrl+c")) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("ctrl+v")) << desktop.Error();
    desktop.WaitFrames(5);

    // A right click on the canvas's right end, off both areas: the whole canvas's menu, whose
    // "Content override" sets the canvas's test picture.
    ASSERT_TRUE(desktop.RightClick({label.box.x + 95, label.box.y + label.box.h + 25})) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Content override")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("White")) << desktop.Error();
    ASSERT_TRUE(desktop.DismissPopup()) << desktop.Error();
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string copy;
    for (int i = 0; i < 100 && copy.empty(); ++i)
    {
        copy = vxtest::Jq("[.Viewport.Objects[] | select(.Type == 0) | .Data.Blocks[]] | .[1] // empty | [.UlDock, .Resolution] | tostring", file);
        if (copy.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(copy, "\"[[128,128],[640,720]]\"");
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[] | select(.Type == 0) | .Override] | .[0] | tostring", file), "\"2\"")
        << "the canvas shows \"White\"";
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
