// The main window's keys in the built program on the desktop back end, pressed as real X key
// events: the viewport's info button opens "Quick tips" on "Viewport" with the shortcuts of the
// web services' cache file, which the program loaded at start-up; F10 and F9 open their tool
// windows; Ctrl+S saves the project (the saved file gains its "VersionTag").
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kGlobalShortcutsProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": []}
})";

const char* const kShortcuts = R"({
  "Viewport": {"Gizmo modes": [{"shortcut": "R", "desc": "Rotate the selection"}]},
  "Timeline": {"Playback": [{"shortcut": "Space", "desc": "Play or pause"}]}
})";
}  // namespace

TEST(GlobalShortcutsDesktopRun, InfoButtonShowsCachedShortcutsAndKeysOpenWindowsAndSave)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Keys";
    fs::create_directories(folder);
    const fs::path project = folder / "Keys.vx";
    vxtest::WriteFile(project, kGlobalShortcutsProject);
    // The shortcut list as the web services leave it in the cache; without a base address the
    // client sends nothing and loads what the cache holds.
    fs::create_directories(desktop.Program().DataDir() / "cache");
    vxtest::WriteFile(desktop.Program().DataDir() / "cache" / "shortcuts.data", kShortcuts);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(5);

    // The viewport's info button, at the picture's top-right corner, 8 pixels inside it: the
    // picture's right edge is where its light sky ends in a row just below its top. The first
    // click after the start goes to an empty spot of the picture: the desktop back end's first
    // press reaches Dear ImGui without a hovered window.
    const int top = desktop.MenuBar().y + desktop.MenuBar().h;
    const vxtest::PngImage screen = desktop.Screenshot();
    ASSERT_GT(screen.width, 0);
    // Walked from the left, past the toolbar, to where the sky ends: the windows docked to the
    // right draw light text of their own in that row.
    int right = -1;
    for (int x = 80; x < screen.width && right < 0; ++x)
    {
        const unsigned char* p = screen.At(x, top + 40);
        if (p[0] + p[1] + p[2] <= 150) right = x;
    }
    ASSERT_GT(right, 0);
    ASSERT_TRUE(desktop.Click({right / 2, top + 120})) << desktop.Error();
    desktop.WaitFrames(5);
    const vxtest::ScreenPoint info{right - 17, top + 17};
    ASSERT_TRUE(desktop.MoveTo(info)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(info)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("QUICK TIPS", {}, 5s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Shortcuts", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Gizmo modes", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("R - Rotate the selection", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Play or pause").empty());
    desktop.Screenshot(desktop.Program().Folder().Path() / "quick-tips.png");

    // F10 and F9: "Projection study" and "Okul 1.0", closed in the start layout.
    for (const auto& [key, title] : {std::pair{"F10", "PROJECTION STUDY"}, std::pair{"F9", "OKUL 1.0"}})
    {
        EXPECT_TRUE(desktop.FindText(title).empty()) << title;
        ASSERT_TRUE(desktop.Key(key)) << desktop.Error();
        EXPECT_TRUE(desktop.WaitForText(title, {}, 10s)) << key << ": " << desktop.Error();
    }
    desktop.Screenshot(desktop.Program().Folder().Path() / "windows.png");

    // Ctrl+S writes the project.
    ASSERT_EQ(vxtest::Jq(".VersionTag", project), "null");
    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    for (int i = 0; i < 100 && vxtest::Jq(".VersionTag", project) == "null"; ++i) desktop.WaitFrames(10);
    EXPECT_NE(vxtest::Jq(".VersionTag", project), "null");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    // The shortcut list of the cache reached the Quick tips window's loader at start-up.
    EXPECT_NE(vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path()).find("[Shortcuts] Shortcuts loaded"),
              std::string::npos);
}
