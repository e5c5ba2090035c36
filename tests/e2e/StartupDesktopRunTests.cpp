// The program's first moments on the desktop back end, under real X input: the main window
// shows at the place and size it keeps, the -window option places and sizes it, and a
// click made the moment it shows, before the program has drawn into it, takes effect.
#include "e2e/DesktopDriver.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(StartupDesktopRun, TheMainWindowShowsAtItsSizeAndTheFirstClickOpensTheMenu)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    // Within "FILE", the menu bar's first title.
    const vxtest::ScreenPoint onFile{20, desktop.MenuBar().h / 2};
    desktop.ClickWhenShown(onFile);
    ASSERT_TRUE(desktop.Start()) << desktop.Error();

    // Full screen by default: the screen's size from the moment the window shows.
    const vxtest::ScreenBox first = desktop.FirstShown(), kept = desktop.Window();
    EXPECT_EQ(first.x, kept.x);
    EXPECT_EQ(first.y, kept.y);
    EXPECT_EQ(first.w, kept.w);
    EXPECT_EQ(first.h, kept.h);
    EXPECT_EQ(kept.w, 1920);
    EXPECT_EQ(kept.h, 1080);

    vxtest::TextMatch file;
    ASSERT_TRUE(desktop.WaitForText("FILE", desktop.MenuBar(), 10s, &file)) << desktop.Error();
    ASSERT_TRUE(file.box.Grown(2).Contains(onFile)) << "the click missed \"FILE\"";
    // The click was the program's first press; it opened the menu.
    EXPECT_EQ(desktop.Mark().mouseDowns, 1u);
    EXPECT_TRUE(desktop.WaitForText("Save a copy ...", {}, 5s)) << desktop.Error()
        << " (frames drawn when the window showed: " << desktop.FramesBeforeShown() << ")";
}

// The -window option's position and size place the main window and leave the full-screen rule
// out, although "FullScreen" is on (its default); its position also takes the place of the one
// stored in "WorkspaceWindow".
TEST(StartupDesktopRun, TheWindowOptionPlacesAndSizesTheMainWindowOverTheFullScreenRule)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    vxtest::WriteFile(desktop.Program().ConfigDir() / "preferences.json",
                      R"({"WorkspaceWindow": "200,150;SHOWMAXIMIZED", "FullScreen": true})");
    ASSERT_TRUE(desktop.Start({"-window", "300 100 800 600"})) << desktop.Error();
    // Once its size has held for a few frames: no full-screen switch came after the placement.
    const vxtest::ScreenBox kept = desktop.Window();
    EXPECT_EQ(kept.x, 300);
    EXPECT_EQ(kept.y, 100);
    EXPECT_EQ(kept.w, 800);
    EXPECT_EQ(kept.h, 600);
}

// A -window value that leaves a part empty ("300  800 600" gives no top edge, "300 100 800 "
// no height) places by the parts it gives: the top edge comes from "WorkspaceWindow" and the
// height stays the window's, instead of an edge at -32768, off the screen, or a window one
// pixel high whose menu bar never shows.
TEST(StartupDesktopRun, AWindowOptionWithAnEmptyPartKeepsTheStoredEdgeAndTheWindowsHeight)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    {
        vxtest::DesktopDriver desktop;
        vxtest::WriteFile(desktop.Program().ConfigDir() / "preferences.json",
                          R"({"WorkspaceWindow": "200,150;SHOWMAXIMIZED", "FullScreen": true})");
        ASSERT_TRUE(desktop.Start({"-window", "300  800 600"})) << desktop.Error();
        const vxtest::ScreenBox kept = desktop.Window();
        EXPECT_EQ(kept.x, 300);
        EXPECT_EQ(kept.y, 150);
        EXPECT_EQ(kept.w, 800);
        EXPECT_EQ(kept.h, 600);
    }
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start({"-window", "300 100 800 "})) << desktop.Error();
    const vxtest::ScreenBox kept = desktop.Window();
    EXPECT_EQ(kept.x, 300);
    EXPECT_EQ(kept.y, 100);
    EXPECT_EQ(kept.w, 800);
    EXPECT_GT(kept.h, 100);
}
