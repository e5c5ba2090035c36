// The ZovAdaru system made from the viewport in the running desktop program with real X input:
// WINDOW > "Viewport", a right click on the floor opens the add menu, "ZovAdaru system" puts one
// on the stage, FILE > "Save" writes it: the saved "Viewport" holds one object of type 16 with
// its numbered name and its own "Data".
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ZovAdaruDesktopRun, TheAddMenusZovAdaruSystemPutsOneOnTheStageThatIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Tracking";
    fs::create_directories(folder);
    const fs::path project = folder / "Tracking.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Viewport")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.OpenFloorAddMenu(10)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("ZovAdaru system")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "zovadaru-created.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string systems = "[.Viewport.Objects[]? | select(.Type == 16)]";
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(systems + " | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(systems + "[0].Name", project), "\"ZovAdaru system 0\"") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(systems + "[0].Data.HelperSphere", project), "true") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(systems + "[0].Data.RenderScale", project), "0.5") << vxtest::Jq(".Viewport", project);
    // Nothing said the kind was missing.
    EXPECT_EQ(desktop.Program().LatestLog().find("is not available yet"), std::string::npos);
}
