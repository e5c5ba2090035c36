// Picking in the running desktop program with real X input: a left click on a stage object in
// the viewport selects it, so Delete removes it, and the saved "Viewport" section no longer
// holds it.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ViewportPickRun, AClickOnAPlaneSelectsItAndDeleteRemovesItFromTheSavedStage)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Stage";
    fs::create_directories(folder);
    const fs::path project = folder / "Stage.vx";
    // A wide plane half a metre above the floor covers the floor the default camera looks at.
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": [
        {"VXId": 7200, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0.5, 0], "Size": [20, 1, 20],
         "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}}]}})");
    const std::string planes = "[.Viewport.Objects[]? | select(.Type == 11)] | length";
    ASSERT_EQ(vxtest::Jq(planes, project), "1");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The default workspace shows the viewport docked above the timelines.
    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::ScreenPoint onPlane{timelines.box.x + 700, timelines.box.y - 120};
    ASSERT_TRUE(desktop.MoveTo(onPlane));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Click(onPlane));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "viewport-picked.png");
    // Nothing was selected before the click: only a picked plane is deleted.
    ASSERT_TRUE(desktop.Key("Delete"));
    desktop.WaitFrames(10);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string count;
    for (int i = 0; i < 100 && count != "0"; ++i)
    {
        count = vxtest::Jq(planes, project);
        if (count != "0") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "0") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
