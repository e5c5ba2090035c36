// The UI lock in the built program on the desktop back end, driven by real X input: the
// status bar's CTRL button and "Lock UI" lock the interface with a typed password; while the
// lock holds the menus refuse the pointer; the password unlocks it, and so does left Ctrl +
// left Shift + L. No password reaches the preferences file. "Lock cursor to app" in the same
// popup holds the X pointer inside the main window until it is cleared.
#include "e2e/DesktopDriver.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr const char* kLockedText = "To unlock the UI enter the password.";

// Until the label is gone from the screen; false when it still shows at the end.
bool WaitUntilGone(vxtest::DesktopDriver& desktop, const std::string& label, int attempts = 20)
{
    // The lock dialogs sit at the middle of the main window.
    const vxtest::ScreenBox bar = desktop.MenuBar();
    const vxtest::ScreenBox middle{bar.x + bar.w / 2 - 450, 200, 900, 700};
    for (int i = 0; i < attempts; ++i)
    {
        if (desktop.FindText(label, middle).empty()) return true;
        desktop.WaitFrames(5);
    }
    return false;
}

// The status bar's CTRL button, in the status bar's own smaller face (14 pixels), laid out
// from the menu bar's right edge.
bool FindCtrlButton(vxtest::DesktopDriver& desktop, vxtest::ScreenPoint& ctrl)
{
    const vxtest::ScreenBox bar = desktop.MenuBar();
    std::vector<vxtest::TextMatch> label;
    for (int i = 0; i < 20 && label.empty(); ++i)
    {
        label = vxtest::FindText(desktop.Screenshot(), "CTRL", bar, 0.9, 14.0f);
        if (label.empty()) desktop.WaitFrames(5);
    }
    if (label.empty()) return false;
    ctrl = label.front().box.Centre();
    return true;
}

// Opens the CTRL popup, given again when a slow frame missed the click.
bool OpenCtrlPopup(vxtest::DesktopDriver& desktop, vxtest::ScreenPoint ctrl)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (!desktop.Click(ctrl)) return false;
        if (desktop.WaitForText("Freeze outputs:", {}, 5s)) return true;
    }
    return false;
}

// The X pointer on the screen, as xdotool reads it.
bool PointerOnScreen(vxtest::DesktopDriver& desktop, vxtest::ScreenPoint& at)
{
    std::string shell;
    if (!desktop.RunTool({"xdotool", "getmouselocation", "--shell"}, &shell)) return false;
    std::istringstream in(shell);
    bool x = false, y = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("X=", 0) == 0) at.x = std::stoi(line.substr(2)), x = true;
        if (line.rfind("Y=", 0) == 0) at.y = std::stoi(line.substr(2)), y = true;
    }
    return x && y;
}

// The pointer put at a screen point by X itself, then where it is once the program has drawn
// a few frames.
vxtest::ScreenPoint PointerAfterMoveTo(vxtest::DesktopDriver& desktop, vxtest::ScreenPoint screen)
{
    EXPECT_TRUE(desktop.RunTool({"xdotool", "mousemove", std::to_string(screen.x), std::to_string(screen.y)}))
        << desktop.Error();
    EXPECT_TRUE(desktop.WaitFrames(6)) << desktop.Error();
    vxtest::ScreenPoint at{-1, -1};
    EXPECT_TRUE(PointerOnScreen(desktop, at)) << desktop.Error();
    return at;
}

}  // namespace

TEST(UiLockDesktopRun, LockCursorToAppHoldsTheXPointerInsideTheMainWindowUntilCleared)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Cursor";
    fs::create_directories(folder);
    const fs::path project = folder / "Cursor.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev"})");
    // A main window smaller than the screen, so that the pointer has somewhere else to go.
    ASSERT_TRUE(desktop.Start({"-project", project.string(), "-window", "300 200 1280 720"})) << desktop.Error();
    const vxtest::ScreenBox window = desktop.Window();
    ASSERT_LT(window.w, 1800);
    ASSERT_LT(window.h, 1000);

    // Free at first: the pointer goes where X puts it.
    vxtest::ScreenPoint at = PointerAfterMoveTo(desktop, {40, 30});
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 30);

    vxtest::ScreenPoint ctrl;
    ASSERT_TRUE(FindCtrlButton(desktop, ctrl)) << "no CTRL button in the menu bar";
    ASSERT_TRUE(OpenCtrlPopup(desktop, ctrl)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Lock cursor to app")) << desktop.Error();
    ASSERT_TRUE(desktop.DismissPopup()) << desktop.Error();

    // Locked: above and left of the window it comes back to the window's corner; below and
    // right of it, to 16 pixels short of the far edges.
    at = PointerAfterMoveTo(desktop, {40, 30});
    EXPECT_EQ(at.x, window.x);
    EXPECT_EQ(at.y, window.y);
    at = PointerAfterMoveTo(desktop, {1900, 1070});
    EXPECT_EQ(at.x, window.x + window.w - 16);
    EXPECT_EQ(at.y, window.y + window.h - 16);
    // Inside, it stays where it was put.
    at = PointerAfterMoveTo(desktop, {window.x + 400, window.y + 300});
    EXPECT_EQ(at.x, window.x + 400);
    EXPECT_EQ(at.y, window.y + 300);
    desktop.Screenshot(desktop.Program().Folder().Path() / "cursor-locked.png");

    // Cleared in the same popup, the pointer is free again.
    ASSERT_TRUE(OpenCtrlPopup(desktop, ctrl)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Lock cursor to app")) << desktop.Error();
    ASSERT_TRUE(desktop.DismissPopup()) << desktop.Error();
    at = PointerAfterMoveTo(desktop, {1900, 1070});
    EXPECT_EQ(at.x, 1900);
    EXPECT_EQ(at.y, 1070);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    if (desktop.WaitForText("Don't save", {}, 3s)) desktop.ClickText("Don't save");
    ASSERT_TRUE(desktop.WaitForExit(60s));
}

TEST(UiLockDesktopRun, TheControlButtonLocksTheUiUntilThePasswordOrTheChord)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Locked";
    fs::create_directories(folder);
    const fs::path project = folder / "Locked.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev"})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const fs::path logs = folder / "Logs";

    // The status bar is laid out from the menu bar's right edge: the statistics button, the GPU
    // button and then CTRL, found by its label.
    const vxtest::ScreenBox bar = desktop.MenuBar();
    vxtest::ScreenPoint ctrl;
    ASSERT_TRUE(FindCtrlButton(desktop, ctrl)) << "no CTRL button in the menu bar";
    auto lock = [&](const std::string& password) {
        ASSERT_TRUE(OpenCtrlPopup(desktop, ctrl)) << desktop.Error();
        // The popup opens at the pointer, pushed left by the screen's edge.
        const vxtest::ScreenBox near{ctrl.x - 400, bar.y, bar.x + bar.w - (ctrl.x - 400), 300};
        ASSERT_TRUE(desktop.ClickText("Lock UI", near)) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("Lock UI using this password:", {}, 10s)) << desktop.Error();
        ASSERT_TRUE(desktop.Type(password)) << desktop.Error();
        ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText(kLockedText, {}, 10s)) << desktop.Error();
    };

    lock("secret1");
    ASSERT_TRUE(desktop.Program().WaitForLog("UI locked", 20s, logs));
    desktop.Screenshot(desktop.Program().Folder().Path() / "locked.png");
    // The FILE menu does not open under the lock.
    vxtest::TextMatch file;
    ASSERT_TRUE(desktop.WaitForText("FILE", bar, 5s, &file)) << desktop.Error();
    ASSERT_TRUE(desktop.Click({file.box.x + file.box.w / 2, file.box.y + file.box.h / 2}));
    desktop.WaitFrames(5);
    EXPECT_TRUE(desktop.FindWholeText("Save").empty());
    EXPECT_FALSE(desktop.FindText(kLockedText).empty());

    // A wrong password keeps the lock; the right one lifts it.
    ASSERT_TRUE(desktop.Type("secret2"));
    ASSERT_TRUE(desktop.WaitForText("Invalid password", {}, 10s)) << desktop.Error();
    // Ctrl+A selects the typed text, which the right password replaces.
    ASSERT_TRUE(desktop.Key("ctrl+a"));
    ASSERT_TRUE(desktop.Type("secret1"));
    EXPECT_TRUE(WaitUntilGone(desktop, kLockedText));
    ASSERT_TRUE(desktop.Program().WaitForLog("UI unlocked", 20s, logs));

    // Locked again, the emergency chord lifts the lock without the password.
    lock("another1");
    ASSERT_TRUE(desktop.Key("ctrl+shift+l"));
    EXPECT_TRUE(WaitUntilGone(desktop, kLockedText));
    desktop.Screenshot(desktop.Program().Folder().Path() / "unlocked.png");
    // The menus work again.
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    if (desktop.WaitForText("Don't save", {}, 3s)) desktop.ClickText("Don't save");
    ASSERT_TRUE(desktop.WaitForExit(60s));

    const std::string log = vxtest::ReadLogFilesBelow(logs);
    EXPECT_EQ(vxtest::CountOf(log, "UI locked"), 2u) << log;
    EXPECT_EQ(vxtest::CountOf(log, "UI unlocked"), 1u) << log;  // the chord writes no line
    const std::string preferences = vxtest::ReadFile(desktop.Program().ConfigDir() / "preferences.json");
    EXPECT_EQ(preferences.find("secret1"), std::string::npos);
    EXPECT_EQ(preferences.find("another1"), std::string::npos);
}
