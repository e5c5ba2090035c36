// The OptiTrack camera receiver in the Devices window of the built program, with real X input:
// F7, a right click on the canvas, "OptiTrack camera receiver" typed and Return make the
// device; CTRL+S saves it as a device of its class with its settings.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PrimeCameraDesktopRun, F7RightClickTypeTheReceiverReturnAndSaveKeepTheDevice)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.Program().SetEnv("VOREXA_PRIMECAMERA=test");
    fs::path project;
    ASSERT_TRUE(desktop.StartOnStageProject("Prime", 7100, project)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const vxtest::ScreenPoint canvas{title.box.x + 240, title.box.y + 240};
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(canvas)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("OptiTrack camera receiver")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "prime-added.png");

    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string types;
    for (int i = 0; i < 100 && types != "[10037]"; ++i)
    {
        desktop.WaitFrames(10);
        types = vxtest::Jq("[.Devices.Nodes[]? | .Type]", project);
    }
    EXPECT_EQ(types, "[10037]") << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Data.VideoType]", project), "[6]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Data.Threshold]", project), "[200]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Data.Reader]", project), "[{}]");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
