// The Objects window in the built program on the desktop back end, driven by real X input:
// Window > "Objects" lists two primitives and the project's measure below them; a click on one
// and Delete removes it, a click on the other and Ctrl+G with Return makes a collection of it,
// and FILE > Save writes both changes with the measure kept.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kObjectsProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7101, "VXType": 0, "Type": 11, "Name": "Crate", "Pos": [2, 0, 0],
     "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}},
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Truss", "Pos": [-2, 0, 0],
     "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}}],
   "Measures": [{"VXId": 70, "VXType": 27, "Name": "Width", "Visible": true, "Pt1": [0, 0, 0], "Pt2": [3, 0, 4]}]}
})";
}  // namespace

TEST(ObjectsDesktopRun, DeleteAndCtrlGInTheObjectsWindowChangeTheSavedStage)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Browser";
    fs::create_directories(folder);
    const fs::path project = folder / "Browser.vx";
    vxtest::WriteFile(project, kObjectsProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The window may already be a tab of the workspace: its Window menu row then closes it and
    // the next opens it in front.
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Crate", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
    }
    vxtest::TextMatch crate;
    ASSERT_TRUE(desktop.WaitForText("Crate", {}, 10s, &crate)) << desktop.Error();
    const vxtest::ScreenBox window{crate.box.x - 80, crate.box.y - 80, 600, 400};
    EXPECT_TRUE(desktop.WaitForText("Truss", window, 5s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Width", window, 5s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "objects.png");

    // A click selects the row; Delete, with the pointer still over the window, removes it.
    ASSERT_TRUE(desktop.Click(crate.box.Centre())) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("Delete")) << desktop.Error();
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i)
    {
        desktop.WaitFrames(5);
        gone = desktop.FindText("Crate", window).empty();
    }
    EXPECT_TRUE(gone);

    // Ctrl+G on the other row asks for the collection's name; Return takes the proposed one.
    vxtest::TextMatch truss;
    ASSERT_TRUE(desktop.WaitForText("Truss", window, 5s, &truss)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(truss.box.Centre())) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("ctrl+g")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Add", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Collection 0", window, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "objects_after.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string names;
    for (int i = 0; i < 100 && names != "\"Truss\""; ++i)
    {
        names = vxtest::Jq("[.Viewport.Objects[] | .Name] | join(\",\")", project);
        if (names != "\"Truss\"") desktop.WaitFrames(10);
    }
    EXPECT_EQ(names, "\"Truss\"");
    EXPECT_EQ(vxtest::Jq("[.Viewport.Collections[] | .Name] | join(\",\")", project), "\"Collection 0\"");
    EXPECT_EQ(vxtest::Jq(".Viewport.Objects[0].Collection == .Viewport.Collections[0].VXId | tostring", project),
              "\"true\"");
    EXPECT_EQ(vxtest::Jq("[.Viewport.Measures[] | .Name] | join(\",\")", project), "\"Width\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
