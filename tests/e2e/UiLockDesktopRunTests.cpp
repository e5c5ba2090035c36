// The UI lock in the built program on the desktop back end, driven by real X input: the
// status bar's CTRL button and "Lock UI" lock the interface with a typed password; while the
// lock holds the menus refuse the pointer; the password unlocks it, and so does left Ctrl +
// left Shift + L. No password reaches the preferences file.
#include "e2e/DesktopDriver.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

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

}  // namespace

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
    // The status bar draws in its own smaller face (14 pixels).
    std::vector<vxtest::TextMatch> ctrlLabel;
    for (int i = 0; i < 20 && ctrlLabel.empty(); ++i)
    {
        ctrlLabel = vxtest::FindText(desktop.Screenshot(), "CTRL", bar, 0.9, 14.0f);
        if (ctrlLabel.empty()) desktop.WaitFrames(5);
    }
    ASSERT_FALSE(ctrlLabel.empty()) << "no CTRL button in the menu bar";
    const vxtest::ScreenPoint ctrl = ctrlLabel.front().box.Centre();
    auto lock = [&](const std::string& password) {
        // A click that a slow frame missed is given again.
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt)
        {
            ASSERT_TRUE(desktop.Click(ctrl)) << desktop.Error();
            open = desktop.WaitForText("Freeze outputs:", {}, 5s);
        }
        ASSERT_TRUE(open) << desktop.Error();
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
