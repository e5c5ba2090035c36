// The index manager in the built program on the desktop back end, driven with real X input:
// the project holds two OSC devices with the DMX indices 0 and 1. WINDOW > "Index manager"
// opens the window; choosing "Device" as the collection type shows both devices in their slots;
// "Remove" in a slot's right-click menu gives that device's index back, and Ctrl+S saves it.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kIndexedDevicesProject = R"({
  "Version": "4.0.0-dev",
  "Devices": {
    "Nodes": [
      {"VXId": 9101, "VXType": 3, "Type": 10010, "Name": "Desk in", "Pos": [48.0, 96.0], "Running": false,
       "DMXIndex": 0, "Data": {}},
      {"VXId": 9102, "VXType": 3, "Type": 10011, "Name": "Desk out", "Pos": [400.0, 96.0], "Running": false,
       "DMXIndex": 1, "Data": {}}
    ],
    "Comments": []
  }
})";

const char* const kSavedDeviceIndices = R"([.Devices.Nodes[] | [.Name, .DMXIndex]] | sort)";
}  // namespace

TEST(IndexManagerDesktopRun, TheDeviceSlotsShowTheProjectsDevicesAndRemoveGivesAnIndexBack)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Indices";
    fs::create_directories(folder);
    const fs::path project = folder / "Indices.vx";
    vxtest::WriteFile(project, kIndexedDevicesProject);
    ASSERT_EQ(vxtest::Jq(kSavedDeviceIndices, project), R"([["Desk in",0],["Desk out",1]])");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Index manager")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("INDEX MANAGER", {}, 10s, &title)) << desktop.Error();
    // The collection type starts at the video assets.
    const vxtest::ScreenBox below{title.box.x - 40, title.box.y, 1900 - title.box.x, 400};
    ASSERT_TRUE(desktop.ClickText("Videos", below)) << desktop.Error();
    // The list shows eight kinds at a time: "Device", the last, is scrolled into view.
    vxtest::TextMatch mapping;
    ASSERT_TRUE(desktop.WaitForText("Mapping", below, 10s, &mapping)) << desktop.Error();
    ASSERT_TRUE(desktop.Scroll(mapping.box.Centre(), -3)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Device", {mapping.box.x - 20, mapping.box.y - 200, 600, 400})) << desktop.Error();

    vxtest::TextMatch first, second;
    ASSERT_TRUE(desktop.WaitForText("Desk in", {}, 10s, &first)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Desk out", {}, 10s, &second)) << desktop.Error();
    // Slot 1 sits right of slot 0, on the same row of tiles.
    EXPECT_GT(second.box.x, first.box.x);
    EXPECT_NEAR(second.box.y, first.box.y, 4);

    // The second device's slot loses its device.
    ASSERT_TRUE(desktop.RightClick(second.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Remove")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitFrames(5)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Desk out").empty()) << desktop.Error();

    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string saved;
    for (int i = 0; i < 100; ++i)
    {
        saved = vxtest::Jq(kSavedDeviceIndices, project);
        if (saved == R"([["Desk in",0],["Desk out",-1]])") break;
        desktop.WaitFrames(10);
    }
    EXPECT_EQ(saved, R"([["Desk in",0],["Desk out",-1]])");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
