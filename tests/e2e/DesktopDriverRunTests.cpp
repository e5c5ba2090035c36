// The desktop driver's gestures reach the program as a user's would: a drag moves a floating
// window by the drag, a double-click on its title bar fills the work area, typed text and keys
// rename a timeline (after another program's window took the keyboard), and a right-click
// opens a context menu that a click elsewhere closes. A virtual screen that fails as it starts
// is named as such.
#include "e2e/DesktopDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(DesktopDriverRun, DragDoubleClickTypingKeysAndContextMenusReachTheProgram)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error();

    // Typing: the timeline's name field, all of it selected, replaced and confirmed. Another
    // program's window has come up on the screen in between and taken the keyboard, as a second
    // machine's does: there is no window manager to give it back, and the keys are still the
    // program's.
    vxtest::TextMatch name;
    ASSERT_TRUE(desktop.WaitForText("Timeline 1", {}, 10s, &name)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(name.box.Centre())) << desktop.Error();
    const pid_t other = ::fork();
    if (other == 0)
    {
        ::setenv("DISPLAY", desktop.Display().c_str(), 1);
        ::setenv("XAUTHORITY", desktop.Authority().c_str(), 1);
        ::execlp("xmessage", "xmessage", "-geometry", "+1500+900", "another program", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(other, 0);
    const struct Reap
    {
        pid_t pid;
        ~Reap() { ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0); }
    } reap{other};
    ASSERT_TRUE(desktop.RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--class", "Xmessage", "windowfocus", "--sync"},
                                nullptr, 30s))
        << desktop.Error();
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Show A")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    vxtest::TextMatch renamed;
    ASSERT_TRUE(desktop.WaitForText("Show A", {name.box.x - 8, name.box.y - 8, 200, 32}, 5s, &renamed)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Timeline 1").empty());

    // A context menu: the dock tab's, at the pointer; a click on nothing closes it.
    vxtest::TextMatch tab;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 5s, &tab)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick(tab.box.Centre())) << desktop.Error();
    const vxtest::ScreenBox nearTab{tab.box.x - 8, tab.box.y - 8, 400, 200};
    ASSERT_TRUE(desktop.WaitForText("Undock", nearTab, 5s)) << desktop.Error();
    ASSERT_TRUE(desktop.DismissPopup()) << desktop.Error();
    desktop.WaitFrames(3);
    EXPECT_TRUE(desktop.FindText("Undock", nearTab).empty());

    // A drag by the title bar moves the floating window by the drag, pixel for pixel.
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Performance")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("PERFORMANCE", {}, 10s, &title)) << desktop.Error();
    ASSERT_TRUE(desktop.Drag(title.box.Centre(), {title.box.Centre().x + 300, title.box.Centre().y + 200})) << desktop.Error();
    vxtest::TextMatch moved;
    ASSERT_TRUE(desktop.WaitForText("PERFORMANCE", {}, 5s, &moved)) << desktop.Error();
    EXPECT_EQ(moved.box.x - title.box.x, 300);
    EXPECT_EQ(moved.box.y - title.box.y, 200);

    // A double-click on the title bar's free part fills the work area below the menu bar. The
    // driver's double-click is one only when the program took its two presses in within its
    // double-click time; a second would put the window back.
    vxtest::TextMatch filled;
    ASSERT_TRUE(desktop.DoubleClick({moved.box.x + 300, moved.box.y + moved.box.h / 2})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("PERFORMANCE", {0, 0, 600, 80}, 30s, &filled)) << desktop.Error();
    // On slow frames the window passes through other places first (the second press also
    // starts a move of the window): its place is read once it has held for a few frames.
    for (int held = 0; held < 3;)
    {
        const vxtest::TextMatch before = filled;
        ASSERT_TRUE(desktop.WaitFrames(3)) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("PERFORMANCE", {0, 0, 600, 80}, 30s, &filled)) << desktop.Error();
        held = filled.box.x == before.box.x && filled.box.y == before.box.y ? held + 1 : 0;
    }
    EXPECT_LT(filled.box.x, 40);
    EXPECT_LT(filled.box.y, desktop.MenuBar().h + 16);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "FILE > Quit did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// A server that fails after it listens (here: it cannot make a screen this large) passed
// xvfb-run's own check, and the program then could not open its display. The driver's first
// client sees it, starts again a few times, and its error names every start and what the
// servers printed.
TEST(DesktopDriverRun, AScreenItsServerCannotMakeFailsEachStartAndTheErrorSaysWhy)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.SetScreenSize(32000, 32000);
    ASSERT_FALSE(desktop.Start());
    const std::string error = desktop.Error();
    EXPECT_NE(error.find("start 1: the program ended before its screen was up: the virtual screen :"), std::string::npos) << error;
    EXPECT_NE(error.find("start 4: "), std::string::npos) << error;
    EXPECT_EQ(error.find("start 5: "), std::string::npos) << error;
    EXPECT_NE(error.find("Couldn't add screen 0"), std::string::npos) << error;
    // No program was started on a screen that did not answer.
    EXPECT_EQ(error.find("Cannot open the display"), std::string::npos) << error;
}
