// The Okul camera in the built program on the desktop back end, driven with real X input: F7
// opens the Devices window, a right click on its canvas, "Okul camera" typed and Return make
// the camera, a click on its box shows its inspector (the camera choice, "No preview", the
// undistort switch and the reader's log), and Ctrl+S saves it as a device 10024 with no
// camera kind.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OkulCameraDesktopRun, F7RightClickOkulCameraReturnShowsItsInspectorAndSavesTheCamera)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    ASSERT_TRUE(desktop.StartOnStageProject("Cameras", 7200, project)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const vxtest::ScreenPoint canvas{title.box.x + 240, title.box.y + 240};
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(canvas)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("Okul camera")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);

    // The box's header lies just right of and below the click; a click there inspects it.
    ASSERT_TRUE(desktop.Click({canvas.x + 8, canvas.y + 2})) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "okul-camera-inspector.png");
    for (const char* text : {"No preview", "Refresh local", "Undistort"})
        EXPECT_TRUE(desktop.WaitForText(text, {}, 5s)) << text << ": " << desktop.Error();

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string types;
    for (int i = 0; i < 100 && types != "[10024]"; ++i)
    {
        desktop.WaitFrames(10);
        types = vxtest::Jq("[.Devices.Nodes[]? | .Type]", project);
    }
    EXPECT_EQ(types, "[10024]") << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[]? | .Data.OkulType]", project), "[0]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[]? | .Data.Mask]", project), "[false]");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
