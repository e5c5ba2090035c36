// The Thumbnails window in the built program on the desktop back end, driven by real X input:
// Window > "Thumbnails" opens it over a project with one canvas, which it shows as a tile under
// "Canvases" with empty "Throwers" and "Projectors" headers; "Add" with "2" held makes a
// 1920 x 1200 canvas that FILE > Save writes into the project. (Only
// canvases stand on the stage: the software renderer keeps its frames short enough for the
// menus when the 3D view has nothing new to draw.)
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kThumbnailsProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720]}}]}
})";
}  // namespace

TEST(ThumbnailsDesktopRun, TheWindowMenuOpensThumbnailsAndAddWithTwoHeldMakesAWuxgaCanvas)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Tiles";
    fs::create_directories(folder);
    const fs::path project = folder / "Tiles.vx";
    vxtest::WriteFile(project, kThumbnailsProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    // The workspace has the window as a tab behind others; its Window menu row closes it, and
    // the next opens it again in front.
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Thumbnails")) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Thumbnails")) << desktop.Error();
    vxtest::TextMatch canvases;
    ASSERT_TRUE(desktop.WaitForText("Canvases", {}, 10s, &canvases)) << desktop.Error();
    const vxtest::ScreenBox window{canvases.box.x - 40, canvases.box.y - 40, 700, 700};
    EXPECT_TRUE(desktop.WaitForText("Throwers", window, 5s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Projectors", window, 5s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Stage left", window, 5s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "thumbnails.png");

    // "Add" pressed while "2" is held makes the second preset's canvas at once.
    vxtest::TextMatch add;
    ASSERT_TRUE(desktop.WaitForText("Add", {canvases.box.x - 40, canvases.box.y, 300, 400}, 5s, &add))
        << desktop.Error();
    ASSERT_TRUE(desktop.RunTool({"xdotool", "keydown", "2"})) << desktop.Error();
    desktop.WaitFrames(3);
    const bool clicked = desktop.Click(add.box.Centre());
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.RunTool({"xdotool", "keyup", "2"})) << desktop.Error();
    ASSERT_TRUE(clicked) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Canvas 2", window, 10s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string resolution;
    for (int i = 0; i < 100 && resolution.empty(); ++i)
    {
        resolution = vxtest::Jq("[.Viewport.Objects[] | select(.Type == 0) | .Data.Res] | .[1] // empty | tostring", project);
        if (resolution.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(resolution, "\"[1920,1200]\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
