// The projection study in the built program on the desktop back end, driven by real X input:
// Window > "Projection study" opens the window over a project whose study lists a projector
// and a wall, "Enable" starts the study (the viewport's banner says so) and File > Save
// project writes the section with the study on.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kProjectionStudyProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7101, "VXType": 0, "Type": 11, "Name": "Wall", "Pos": [0, 0, -4], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [6, 1, 6], "Data": {"Type": 0}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0, 0, 2], "Data": {"Resolution": [640, 360]}}]},
  "ProjectionStudy": {"Enabled": false, "StudyMode": 1, "Projectors": ["ID", 7103], "Batches": ["ID", 7101]}
})";
}  // namespace

TEST(ProjectionStudyDesktopRun, TheToolsMenuOpensTheStudyAndEnableIsSavedWithTheProject)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Study";
    fs::create_directories(folder);
    const fs::path project = folder / "Study.vx";
    vxtest::WriteFile(project, kProjectionStudyProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 60s)) << desktop.Error();

    // TOOLS > "Projection study" opens the window in front, also when the workspace holds it as
    // a tab behind others.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "Projection study")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Shadow analysis", {}, 10s)) << desktop.Error();
    vxtest::TextMatch enable;
    ASSERT_TRUE(desktop.WaitForText("Enable", {}, 10s, &enable)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(enable.box.Centre())) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Disable", {}, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("PROJECTION STUDY", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "study.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string enabled;
    for (int i = 0; i < 100 && enabled != "true"; ++i)
    {
        enabled = vxtest::Jq(".ProjectionStudy.Enabled", project);
        if (enabled != "true") desktop.WaitFrames(10);
    }
    EXPECT_EQ(enabled, "true");
    EXPECT_EQ(vxtest::Jq(".ProjectionStudy.Projectors[1]", project), "7103");
    EXPECT_EQ(vxtest::Jq(".ProjectionStudy.StudyMode", project), "1");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
