// A RealSense device made in the Devices window of the built program on the desktop back end,
// with real X input: F7, a right click on the canvas, "RealSense receiver" typed and Return,
// then FILE > "Save": the saved "Devices" holds the new device with its stream settings.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace cameradesktoprun
{
TEST(CameraDevicesDesktopRun, TheDevicesMenuMakesARealSenseReceiverThatTheSaveKeeps)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.Program().SetEnv("VOREXA_REALSENSE=test");
    fs::path project;
    ASSERT_TRUE(desktop.StartOnStageProject("Cameras", 7100, project)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const vxtest::ScreenPoint at{title.box.x + 240, title.box.y + 160};
    ASSERT_TRUE(desktop.MoveTo(at));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(at)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("RealSense receiver")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "realsense-added.png");

    std::string types;
    for (int attempt = 0; attempt < 20 && types != "[10035]"; ++attempt)
    {
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
        for (int i = 0; i < 50 && types != "[10035]"; ++i)
        {
            desktop.WaitFrames(10);
            types = vxtest::Jq("[.Devices.Nodes[]? | .Type]", project);
        }
    }
    ASSERT_EQ(types, "[10035]") << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq(".Devices.Nodes[0].Name", project), R"("RealSense Receiver 0")");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[0].Data | .rgb_resolution, .stereo_resolution, .rgb_fps, .stereo_color_scheme]",
                         project),
              "[5,4,2,2]")
        << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq(".Devices.Nodes[0].Running", project), "false");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
}  // namespace cameradesktoprun
