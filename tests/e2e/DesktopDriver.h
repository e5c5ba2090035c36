// Drives the built program on the desktop back end as a user would: its own virtual X screen
// (1920 x 1080 x 24 unless told), real X pointer and key events through xdotool, screenshots of the screen
// read from the server's framebuffer file, and labels found on them with the program's own face.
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
// Points are in the main window's pixels, from its top-left corner. Dear ImGui reads the button
// and key state once a frame, so a press and release inside one frame would never be seen: the
// program, started with -FrameMark, rewrites a small file at the end of every frame with the
// frame's number, its interface clock and the input it has taken in, and each gesture sends its
// next event only once a drawn frame has taken in the one before (a press seen in one frame,
// its release in a later one). Nothing waits on the wall clock; the clock only bounds a wait,
// generously, for a program that stopped drawing or never takes an event in. Labels are found
// on screenshots (FindText, ClickText), so a test names what the user sees rather than where
// it is; VX_E2E_SHOTS=<folder> keeps every screenshot a run took.
#pragma once

#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"
#include "platform/FrameMark.h"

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
    ~DesktopDriver();
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    // Starts the program (these arguments and -FrameMark, no -headless) on a virtual screen of
    // its own and waits until its main window shows its menu bar. False, with
    // Error(), when it did not.
    bool Start(const std::vector<std::string>& args = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(90));
    // Writes a project of one projector "Stage left" (1280 x 720, its id projectorId) as
    // name/name.vx in the run's folder, its path into project, and starts the program on it.
    bool StartOnStageProject(const std::string& name, int projectorId, std::filesystem::path& project);
    // Only writes that project and gives its path.
    std::filesystem::path WriteStageProject(const std::string& name, int projectorId);
    // Before Start: the virtual screen's size (1920 x 1080 unless told).
    void SetScreenSize(int width, int height) { mScreenWidth = width, mScreenHeight = height; }
    // A command the program is started through on its screen (e.g. into a network namespace of
    // its own); it must exec the program, so that the program keeps its process id. Before Start.
    void SetProgramWrapper(std::vector<std::string> wrapper) { mProgramWrapper = std::move(wrapper); }
    // Before Start: the virtual screen stays up when the program ends (is killed), for other
    // programs shown on it; it goes with the driver.
    void KeepScreenAfterProgram() { mKeepScreen = true; }
    // Before Start: the moment the main window first shows, the program is held (SIGSTOP)
    // while the driver reads the window's place (FirstShown) and, when asked, moves the pointer
    // to this main-window point and clicks there, as a user who clicks the moment the window
    // appears; then the program goes on and takes both events in with its first frames.
    void ClickWhenShown(ScreenPoint p) { mClickWhenShown = p, mClickWhenShownSet = true; }
    // A start without a project to open shows the welcome window, which Start closes with
    // Escape as a user would before working in the main window; before Start, this keeps it
    // (and whatever start-up dialog comes before it) for the test.
    void KeepStartupDialogs() { mKeepStartupDialogs = true; }
    // The main window's place when it first showed, and the frames the program had drawn by then.
    ScreenBox FirstShown() const { return mFirstShown; }
    uint64_t FramesBeforeShown() const { return mFramesBeforeShown; }
    // The run itself: folders, logs, exit code, environment (SetEnv before Start).
    ProgramRun& Program() { return mRun; }
    // What went wrong last (a tool's output, a label not found, with the screenshot's path).
    const std::string& Error() const { return mError; }
    // The X display (":N") and the main window's place on the screen.
    const std::string& Display() const { return mDisplay; }
    // The X authority file of that display, for other programs shown on it.
    const std::string& Authority() const { return mAuthority; }
    // The program's own process id (inside the virtual screen's wrapper).
    int ProgramPid() const { return mProgramPid; }
    ScreenBox Window() const { return mWindow; }

    // Pointer gestures at main-window points. button: 1 left, 2 middle, 3 right.
    bool MoveTo(ScreenPoint p);
    bool Click(ScreenPoint p, int button = 1);
    bool RightClick(ScreenPoint p) { return Click(p, 3); }
    // Two clicks whose presses the program's interface takes in within its double-click time by
    // its own clock (given again, up to four times, while its frames are too slow for one);
    // false, saying by how much, when none was taken as a double-click.
    bool DoubleClick(ScreenPoint p);
    // Press at from, move there in steps (each seen by a frame), release at to.
    bool Drag(ScreenPoint from, ScreenPoint to, int steps = 10, int button = 1);
    // The mouse wheel: positive clicks scroll up.
    bool Scroll(ScreenPoint p, int clicks);

    // A key or chord in xdotool's names ("Return", "Escape", "ctrl+s", "shift+a", "Delete"),
    // released once a frame has seen all its keys down.
    bool Key(const std::string& chord);
    // One key pressed or released alone, until a frame has seen it: a chord in the order a hand
    // plays it (Ctrl down, V down and up, Ctrl up), which Key does not promise.
    bool KeyDown(const std::string& key);
    bool KeyUp(const std::string& key);
    // Text typed character by character into the focused field, until the program has taken
    // in every character.
    bool Type(const std::string& text);

    // Gives the keyboard back to the main window (another program's window that showed later
    // took it: there is no window manager to hand it back).
    bool FocusMainWindow();
    // Until the program has drawn this many more frames; false (with Error) when it stopped
    // drawing.
    bool WaitFrames(int frames = 3);
    // Until a frame has drawn the interface free again after a project open that has begun
    // (its "Loading project file" line logged): no stage of the load left and no "Please wait"
    // popup, which would take the next click. False (with Error) when it stopped drawing.
    bool WaitUntilLoaded();
    // The program's last frame mark (frame number, clock, input taken in).
    vxplatform::FrameMarkRecord Mark() const;

    // The main window's picture as it is on the screen now; also written to file when given.
    PngImage Screenshot(const std::filesystem::path& file = {});
    // The label's places in the main window (within, window pixels; empty: all), best first.
    std::vector<TextMatch> FindText(const std::string& label, ScreenBox within = {});
    // The same, only where the label stands whole: no ink follows it on its line.
    std::vector<TextMatch> FindWholeText(const std::string& label, ScreenBox within = {});
    // Waits until the label is shown within the box; its place is in found. The wait ends once
    // the timeout has passed and the program has drawn a few dozen frames since it began.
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
    // ClickMenuItem, given again (after closing whatever popup is open) when it failed; false
    // after `attempts` failures.
    bool ClickMenuItemRetrying(const std::string& menu, const std::string& item, int attempts = 3);
    // The Properties window, opened through WINDOW > Properties when it does not show within
    // a few seconds: its box from its title down and right to the main window's edges.
    bool ShowPropertiesPanel(ScreenBox& panel);
    // Clicks an item of the popup or context menu that the last click opened: searched below
    // and to the right of that click (a context menu opens at the pointer), then where the
    // window's edge pushes such a menu, unless within is given.
    bool ClickPopupItem(const std::string& item, ScreenBox within = {});
    // Closes an open popup or context menu (Escape does not: keyboard navigation is off).
    bool DismissPopup();
    // The viewport's add menu ("Add content objects:") opened by a right click on the floor of
    // the default workspace's viewport, 120 pixels above the "TIMELINES" header once the program
    // drew `settle` frames after the header showed.
    bool OpenFloorAddMenu(int settle = 30);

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
    // The main window among the program's visible windows (xdotool ids, one a line): the one
    // named after the program (output windows carry their own names), else the largest.
    // Leaves it in mWindowId and mWindow; false when none has a place.
    bool ChooseMainWindow(const std::string& ids);
    // Until the program's first window shows; then, with the program held, FirstShown and the
    // click of ClickWhenShown.
    bool CatchFirstShow(std::chrono::steady_clock::time_point end);
    bool Xdotool(const std::vector<std::string>& commands);
    // Polls the frame mark until done(mark) holds; false, with Error naming what, when the
    // program ended, drew nothing for 60 s or drew frames for 120 s without done holding.
    template <typename Done> bool WaitForMark(Done done, const std::string& what);
    // A button or key event, then the wait until a frame took it in.
    bool Button(const std::string& action, int button);
    bool Keys(const std::string& action, const std::string& chord);
    // Whether a window of another program has the keyboard.
    bool KeyboardIsWithAnotherProgram();
    // The pointer to p, until a frame saw it there (a point outside the window, with no button
    // held, is never seen: then two frames).
    bool Pointer(ScreenPoint p, bool held);
    // Typing and keys for another program's window (the file dialog), which takes in every
    // event itself: no frame of this program sees them.
    bool OutsideKey(const std::string& chord);
    bool OutsideType(const std::string& text);
    // Screenshots until the label shows (whole: FindWholeText), or until both the timeout has
    // passed and the program has drawn this many more frames; false also when a frame wait
    // failed (then stopped is set and Error says why).
    bool Shown(const std::string& label, ScreenBox within, bool whole, uint64_t frames,
               std::chrono::milliseconds timeout, TextMatch* found, bool* stopped = nullptr);
    bool Fail(const std::string& what);
    // One try of Start; endedEarly tells that the program ended before its window showed.
    bool StartOnce(const std::vector<std::string>& args, std::chrono::steady_clock::time_point end,
                   bool& endedEarly);
    std::filesystem::path NextShotPath();
    // The virtual screen's framebuffer, kept by its server as a file in xwd's format.
    std::filesystem::path ScreenFile() const;
    // What xauth and the virtual screens' servers printed, every start of this run together.
    std::filesystem::path XvfbErrorFile() const { return mRun.Folder().Path() / "xvfb.out"; }

    ProgramRun mRun;
    std::filesystem::path mScreenFolder;  // where the virtual screen keeps its framebuffer file
    std::string mDisplay, mAuthority, mError;
    std::string mWindowId;
    std::vector<std::string> mProgramWrapper;
    int mScreenWidth = 1920, mScreenHeight = 1080;
    bool mKeepScreen = false;
    std::filesystem::path mLastShot;
    PngImage mLastImage;  // the last screenshot, written out when a failure names it
    bool mLastSaved = false;
    int mProgramPid = 0;
    ScreenBox mWindow;
    ScreenBox mFirstShown;
    uint64_t mFramesBeforeShown = 0;
    ScreenPoint mClickWhenShown;
    bool mClickWhenShownSet = false;
    bool mKeepStartupDialogs = false;
    // Closes the welcome window of a start without a project (Start's last step).
    bool CloseWelcomeWindow(const std::vector<std::string>& args);
    ScreenPoint mLastClick;
    ScreenPoint mPointer{-1 << 20, -1 << 20};  // where the driver last put the pointer (screen pixels)
    int mShots = 0;
    std::filesystem::path mMarkFile;
    vxplatform::FrameMarkReader mMark;
};

// Whether this machine has what the driver needs (xvfb-run, xdotool, xwd).
bool HaveDesktopDriverTools();
}
