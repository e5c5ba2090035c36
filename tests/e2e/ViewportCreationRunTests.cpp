// Creating a stage object from the viewport in the running desktop program with real X input:
// a right click on the floor opens the add menu, "Projector" creates one, FILE > "Save"
// writes it; the saved "Viewport" section holds one projector at height 1. "Marker" and "Null
// object" do the same for the tools.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ViewportCreationRun, ARightClickOnTheFloorAndProjectorPutsAProjectorOnTheStageThatIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Stage";
    fs::create_directories(folder);
    const fs::path project = folder / "Stage.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The default workspace shows the viewport docked above the timelines, without a tab; the
    // floor fills the lower part of its picture.
    ASSERT_TRUE(desktop.OpenFloorAddMenu(10)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Projector")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "viewport-created.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string projectors = "[.Viewport.Objects[]? | select(.Type == 4)]";
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(projectors + " | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(projectors + "[0].Pos[1]", project), "1") << vxtest::Jq(".Viewport", project);
}

// The same gesture for the tools: "Marker" and "Null object" each put one on the stage (the null
// object at the origin), and the saved project holds both.
TEST(ViewportCreationRun, MarkerAndNullObjectFromTheAddMenuAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Tools";
    fs::create_directories(folder);
    const fs::path project = folder / "Tools.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::ScreenPoint floor{timelines.box.x + 700, timelines.box.y - 120};
    for (const char* item : {"Marker", "Null object"})
    {
        ASSERT_TRUE(desktop.MoveTo(floor));
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.RightClick(floor));
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.WaitForText("Add tools:", {}, 10s)) << desktop.Error();
        ASSERT_TRUE(desktop.ClickPopupItem(item)) << item << ": " << desktop.Error();
        desktop.WaitFrames(10);
    }
    desktop.Screenshot(desktop.Program().Folder().Path() / "tools-created.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string tools = "[.Viewport.Objects[]? | select(.Type == 13 or .Type == 9)]";
    std::string count;
    for (int i = 0; i < 100 && count != "2"; ++i)
    {
        count = vxtest::Jq(tools + " | length", project);
        if (count != "2") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "2") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[] | select(.Type == 13)][0].Name", project), "\"Marker 0\"");
    EXPECT_EQ(vxtest::JqNumbers("[.Viewport.Objects[] | select(.Type == 9)][0].Pos[]", project),
              (std::vector<float>{0.0f, 0.0f, 0.0f}))
        << vxtest::Jq(".Viewport", project);
}
