// The workspace selector in the built program on the desktop back end, driven by real X input:
// a right click on the menu bar's "Basic" button and "New workspace" open the menu bar's
// popup, where a typed name and Return make the workspace "Stage" from the layout as it stands
// (a file of the project's Workspaces folder, and the button shown current); the popup of
// "Stage" renames it to "Show" (the file follows), and a click on "Basic" switches back.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Until the file is there (present) or gone; the program's per-frame step does the work.
bool WaitForWorkspaceFile(vxtest::DesktopDriver& desktop, const fs::path& file, bool present)
{
    for (int i = 0; i < 100; ++i)
    {
        if (fs::exists(file) == present) return true;
        desktop.WaitFrames(5);
    }
    return false;
}
}  // namespace

TEST(WorkspaceSelectorDesktopRun, NewWorkspaceRenameAndSwitchFromTheMenuBar)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Layouts";
    fs::create_directories(folder);
    const fs::path project = folder / "Layouts.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev"})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const fs::path logs = folder / "Logs";
    const fs::path workspaces = folder / "Workspaces";
    const vxtest::ScreenBox bar = desktop.MenuBar();
    const vxtest::ScreenBox belowBar{0, bar.y + bar.h, desktop.Window().w, 400};

    // "New workspace" in the menu of the current workspace's button.
    vxtest::TextMatch basic;
    ASSERT_TRUE(desktop.WaitForText("Basic", bar, 10s, &basic)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick(basic.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("New workspace")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("New workspace from the current layout:", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "new-workspace.png");
    // The name field has the keyboard, with a proposed name that the typed one replaces.
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Stage")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    EXPECT_TRUE(WaitForWorkspaceFile(desktop, workspaces / "Stage.xml", true)) << "no Stage.xml in " << workspaces;
    EXPECT_NE(vxtest::ReadFile(workspaces / "Stage.xml").find("<setup>"), std::string::npos);
    EXPECT_TRUE(desktop.Program().WaitForLog("\"Stage\" created", 20s, logs));
    vxtest::TextMatch stage;
    ASSERT_TRUE(desktop.WaitForText("Stage", bar, 10s, &stage)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "stage-created.png");

    // Its own menu renames it: the name field holds "Stage"; a new name and Return.
    ASSERT_TRUE(desktop.RightClick(stage.box.Centre())) << desktop.Error();
    vxtest::TextMatch field;
    ASSERT_TRUE(desktop.WaitForText("Stage", belowBar, 10s, &field)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(field.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Show")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    EXPECT_TRUE(WaitForWorkspaceFile(desktop, workspaces / "Show.xml", true)) << "no Show.xml in " << workspaces;
    EXPECT_TRUE(WaitForWorkspaceFile(desktop, workspaces / "Stage.xml", false)) << "Stage.xml stayed";
    EXPECT_TRUE(desktop.Program().WaitForLog("\"Stage\" renamed to \"Show\"", 20s, logs));
    EXPECT_TRUE(desktop.WaitForText("Show", bar, 10s)) << desktop.Error();

    // A click on "Basic" switches to it.
    ASSERT_TRUE(desktop.WaitForText("Basic", bar, 10s, &basic)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(basic.box.Centre())) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("Switching to \"Basic\" workspace layout", 20s, logs));
    desktop.Screenshot(desktop.Program().Folder().Path() / "switched.png");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    if (desktop.WaitForText("Don't save", {}, 3s)) desktop.ClickText("Don't save");
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
