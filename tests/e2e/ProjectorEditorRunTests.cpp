// The projector editor in the built program on the desktop back end, driven by real X input: a
// double-click on the projector in the viewport opens "Projector editor", a click on "3DCal"
// shows the calibration canvas with the projector's picture and its output, and File > Save
// project writes the projector back as it was.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A projector body stretched into a wide slab half a metre above the floor, where the default
// camera looks, so that a double-click in the middle of the viewport lands on it.
const char* const kProjectorEditorProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7300, "VXType": 0, "Type": 4, "Name": "Beamer", "Pos": [0, 0.5, 0], "Size": [100, 10, 100],
     "Data": {"Resolution": [1920, 1080]}}]}
})";
}  // namespace

TEST(ProjectorEditorRun, ADoubleClickOpensTheEditorAnd3DCalShowsTheCalibrationCanvas)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Beamer";
    fs::create_directories(folder);
    const fs::path project = folder / "Beamer.vx";
    vxtest::WriteFile(project, kProjectorEditorProject);
    const std::string pos = "[.Viewport.Objects[] | select(.Type == 4) | .Pos[]] | map(tostring) | join(\",\")";
    const std::string before = vxtest::Jq(pos, project);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::ScreenPoint onProjector{timelines.box.x + 700, timelines.box.y - 120};
    ASSERT_TRUE(desktop.MoveTo(onProjector));
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "projector-viewport.png");
    ASSERT_TRUE(desktop.DoubleClick(onProjector)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Projector editor", {}, 30s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "projector-editor.png");

    ASSERT_TRUE(desktop.ClickText("3DCal")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Video output", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "projector-3dcal.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string names;
    for (int i = 0; i < 100 && names.find("Beamer") == std::string::npos; ++i)
    {
        desktop.WaitFrames(10);
        names = vxtest::Jq("[.Viewport.Objects[] | .Name] | join(\",\")", project);
    }
    EXPECT_EQ(names, "\"Beamer\"");
    EXPECT_EQ(vxtest::Jq(pos, project), before) << "the double-click did not move it";
    EXPECT_TRUE(fs::exists(desktop.Program().Folder().Path() / "projector-3dcal.png"));
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
