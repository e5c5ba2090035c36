// Drives the built program on the desktop back end as a user would: its own virtual X screen
// (1920 x 1080 x 24), real X pointer and key events through xdotool, screenshots of the screen
// through ffmpeg's X11 grabber, and labels found on them with the program's own face.
//
//   vxtest::DesktopDriver desktop;
//   ASSERT_TRUE(desktop.Start({"-project", file})) << desktop.Error();
//   ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Timeline editor")) << desktop.Error();
//   ASSERT_TRUE(desktop.RightClick({400, 300}));
//   ASSERT_TRUE(desktop.ClickPopupItem("Add layer")) << desktop.Error();
//   desktop.Drag({500, 310}, {620, 310});
//   desktop.Key("ctrl+s");
//   ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
//   EXPECT_EQ(desktop.Program().ExitCode(), 0);
//
// Points are in the main window's pixels, from its top-left corner. Every gesture waits a few
// frames between its events, because Dear ImGui reads the button and key state once a frame:
// a press and release inside one frame would never be seen. For the same reason a double-click
// needs the program above about seven frames a second, and a test suite that uses the driver
// is named SERIAL in tests/CMakeLists.txt so that no other test slows its frames. Labels are
// found on screenshots (FindText, ClickText), so a test names what the user sees rather than
// where it is; VX_E2E_SHOTS=<folder> keeps every screenshot a run took.
#pragma once

#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{
class DesktopDriver
{
public:
    DesktopDriver();
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    // Starts the program (these arguments and -LogFrameBudget, no -headless) on a virtual
    // screen of its own and waits until its main window shows its menu bar. False, with
    // Error(), when it did not.
    bool Start(const std::vector<std::string>& args = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(90));
    // A command the program is started through on its screen (e.g. into a network namespace of
    // its own); it must exec the program, so that the program keeps its process id. Before Start.
    void SetProgramWrapper(std::vector<std::string> wrapper) { mProgramWrapper = std::move(wrapper); }
    // The run itself: folders, logs, exit code, environment (SetEnv before Start).
    ProgramRun& Program() { return mRun; }
    // What went wrong last (a tool's output, a label not found, with the screenshot's path).
    const std::string& Error() const { return mError; }
    // The X display (":N") and the main window's place on the screen.
    const std::string& Display() const { return mDisplay; }
    // The program's own process id (inside the virtual screen's wrapper).
    int ProgramPid() const { return mProgramPid; }
    ScreenBox Window() const { return mWindow; }

    // Pointer gestures at main-window points. button: 1 left, 2 middle, 3 right.
    bool MoveTo(ScreenPoint p);
    bool Click(ScreenPoint p, int button = 1);
    bool RightClick(ScreenPoint p) { return Click(p, 3); }
    bool DoubleClick(ScreenPoint p);
    // Press at from, move there in steps (one per frame or so), release at to.
    bool Drag(ScreenPoint from, ScreenPoint to, int steps = 10, int button = 1);
    // The mouse wheel: positive clicks scroll up.
    bool Scroll(ScreenPoint p, int clicks);

    // A key or chord in xdotool's names ("Return", "Escape", "ctrl+s", "shift+a", "Delete"),
    // held for a frame or two so that the program's frame sees it down.
    bool Key(const std::string& chord);
    // One key pressed or released alone, then a frame or two: a chord in the order a hand
    // plays it (Ctrl down, V down and up, Ctrl up), which Key does not promise.
    bool KeyDown(const std::string& key);
    bool KeyUp(const std::string& key);
    // Text typed character by character into the focused field.
    bool Type(const std::string& text);

    // Lets the program draw a few frames (the wait each gesture makes between its events).
    void WaitFrames(int frames = 3);
    // The shortest frame length the waits assume. The driver starts the program with
    // -LogFrameBudget and lengthens its waits to the frame rate that the log reports.
    void SetFrameTime(std::chrono::milliseconds t) { mFrame = mBaseFrame = t; }

    // The main window's picture as it is on the screen now; also written to file when given.
    PngImage Screenshot(const std::filesystem::path& file = {});
    // The label's places in the main window (within, window pixels; empty: all), best first.
    std::vector<TextMatch> FindText(const std::string& label, ScreenBox within = {});
    // The same, only where the label stands whole: no ink follows it on its line.
    std::vector<TextMatch> FindWholeText(const std::string& label, ScreenBox within = {});
    // Waits until the label is shown within the box; its place is in found.
    bool WaitForText(const std::string& label, ScreenBox within = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(10), TextMatch* found = nullptr);
    bool ClickText(const std::string& label, ScreenBox within = {}, int button = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The main menu bar: the strip at the top of the main window.
    ScreenBox MenuBar() const;
    // Opens a main-menu menu by its label ("FILE", "WINDOW").
    bool OpenMenu(const std::string& menu);
    // Opens the menu and clicks the item (a menu item's whole label, without its shortcut
    // text: "Save" is not the start of "Save a copy ...").
    bool ClickMenuItem(const std::string& menu, const std::string& item);
    // FILE > Quit, answering "Quit?" with Yes and "Save changes?" with Don't save when they
    // ask; true once the program has ended.
    bool QuitProgram(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The same, given again (after closing whatever popup is open) when a loaded machine drew
    // too few frames to see the click; false after `attempts` misses.
    bool ClickMenuItemRetrying(const std::string& menu, const std::string& item, int attempts = 3);
    // Clicks an item of the popup or context menu that the last click opened: searched below
    // and to the right of that click (a context menu opens at the pointer) unless within is given.
    bool ClickPopupItem(const std::string& item, ScreenBox within = {});
    // Closes an open popup or context menu (Escape does not: keyboard navigation is off).
    bool DismissPopup();

    // The program's own log (program-data logs folder) until it holds text.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Until the program ended by itself; false on timeout (it still runs).
    bool WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Runs an X tool against this screen (argv[0] by name), at most timeout; its stdout in output.
    bool RunTool(const std::vector<std::string>& argv, std::string* output = nullptr,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Answers the zenity file dialog the program opened: types the name (a whole path, since
    // the dialog starts in the program's working folder) and confirms it, then gives the
    // keyboard back to the program's window. With no window manager the dialog does not take
    // the keyboard by itself, and GTK's name field ignores a Return too close after the last
    // typed key (its completion is still pending): Return is given again while it stays.
    bool AnswerZenity(const std::string& typed, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    // The main window's place now (it moves and resizes like any window).
    bool RefreshWindow();
    // Fits the waits to the program's last reported frame rate (at most twice a second).
    void Pace();
    bool Xdotool(const std::vector<std::string>& commands);
    std::vector<std::string> MoveCommand(ScreenPoint p) const;
    std::string Seconds(int frames) const;
    bool Fail(const std::string& what);
    std::filesystem::path NextShotPath();

    ProgramRun mRun;
    std::string mDisplay, mAuthority, mError;
    std::string mWindowId;
    std::vector<std::string> mProgramWrapper;
    std::filesystem::path mLastShot;
    int mProgramPid = 0;
    ScreenBox mWindow;
    ScreenPoint mLastClick;
    int mShots = 0;
    std::chrono::milliseconds mBaseFrame{60}, mFrame{60};
    std::chrono::steady_clock::time_point mPacedAt;
};

// Whether this machine has what the driver needs (xvfb-run, xdotool, ffmpeg).
bool HaveDesktopDriverTools();
}
