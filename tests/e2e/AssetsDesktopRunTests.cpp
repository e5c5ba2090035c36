// The Assets window in the built program on the desktop back end, driven by real X input:
// WINDOW > "Assets" lists the project's two clips; a right click on one and the tree menu's
// "Delete" remove it, typing into the other's name field renames it, and File > Save project
// writes both changes.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AssetsDesktopRun, TheTreeMenusDeleteAndARenameInTheAssetsWindowReachTheSavedProject)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder / "media");
    vxtest::MakeTestClip(folder / "media" / "intro.mp4");
    fs::copy_file(folder / "media" / "intro.mp4", folder / "media" / "finale.mp4");
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev",
  "DAssets": [{"VXId": 6100, "VXType": 12, "Type": 2, "Name": "Intro", "Path": ")" +
                                   (folder / "media" / "intro.mp4").string() + R"("},
              {"VXId": 6101, "VXType": 12, "Type": 2, "Name": "Finale", "Path": ")" +
                                   (folder / "media" / "finale.mp4").string() + R"("}],
  "RAssets": [], "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The workspace may hold the window as a tab behind others: its Window menu row then
    // closes it and the next opens it in front.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Assets")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Finale", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Assets")) << desktop.Error();
    }
    vxtest::TextMatch finale;
    ASSERT_TRUE(desktop.WaitForText("Finale", {}, 10s, &finale)) << desktop.Error();
    const vxtest::ScreenBox window{finale.box.x - 120, finale.box.y - 120, 700, 400};
    ASSERT_TRUE(desktop.WaitForText("Intro", window, 5s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "assets.png");

    // A right click on the row selects it and opens the tree menu; its "Delete" removes it.
    ASSERT_TRUE(desktop.RightClick(finale.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Delete")) << desktop.Error();
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i)
    {
        desktop.WaitFrames(5);
        gone = desktop.FindText("Finale", window).empty();
    }
    EXPECT_TRUE(gone);

    // The other row's name field takes a new name; Return ends the edit.
    vxtest::TextMatch intro;
    ASSERT_TRUE(desktop.WaitForText("Intro", window, 5s, &intro)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(intro.box.Centre())) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Opening")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Opening", window, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "assets_after.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string names;
    for (int i = 0; i < 100 && names != "\"Opening\""; ++i)
    {
        names = vxtest::Jq("[.DAssets[] | .Name] | join(\",\")", project);
        if (names != "\"Opening\"") desktop.WaitFrames(10);
    }
    EXPECT_EQ(names, "\"Opening\"");
    EXPECT_EQ(vxtest::Jq(".DAssets[0].VXId | tostring", project), "\"6100\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
