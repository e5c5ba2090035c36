// The tracker receivers of the NatNet family in the Devices window of the built program, on the
// desktop back end with real X input: F7, a right click on the canvas, the catalogue name typed
// and Return add an OptiTrack, an Ncam and a StagePrecision receiver; Ctrl+S saves them with
// their own settings in the "Devices" section.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NatNetDevicesDesktopRun, TheDevicesMenuAddsOptiTrackNcamAndStagePrecisionReceiversAndTheSaveKeepsThem)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    ASSERT_TRUE(desktop.StartOnStageProject("Trackers", 7100, project)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const char* names[] = {"OptiTrack data receiver", "Ncam receiver", "SPNet receiver"};
    for (int i = 0; i < 3; ++i)
    {
        const vxtest::ScreenPoint at{title.box.x + 160 + 200 * i, title.box.y + 200};
        ASSERT_TRUE(desktop.MoveTo(at));
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.RightClick(at)) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Type(names[i])) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
        desktop.WaitFrames(10);
    }
    desktop.Screenshot(desktop.Program().Folder().Path() / "tracker-devices.png");
    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string types;
    for (int i = 0; i < 100 && types != "[10019,10025,10026]"; ++i)
    {
        desktop.WaitFrames(10);
        types = vxtest::Jq("[.Devices.Nodes[]? | .Type] | sort", project);
    }
    EXPECT_EQ(types, "[10019,10025,10026]") << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | select(.Type == 10019) | .Data.Autodetect][0]", project), "true");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | select(.Type == 10019) | .Data[\"Server command port\"]][0]", project),
              "1510");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | select(.Type == 10025) | .Data[\"Server Port\"]][0]", project), "38860");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | select(.Type == 10026) | .Data[\"Multicast address\"]][0]", project),
              "\"237.37.37.37\"");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
