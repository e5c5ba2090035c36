// The Devices window in the built program on the desktop back end, driven with real X input: F7
// opens it, a right click on its canvas opens the add-node menu, "OSC receiver" typed and
// Return adds the device, its box is dragged and Ctrl+S saves; the saved "Devices" section
// holds "OSC Receiver 0" where the box was dragged to (read with jq before and after the drag).
// Then TOOLS, "Control by OSC" opens the control window, whose "Enabled" checkbox the next save
// keeps in the "OSC" section.
// Until the OSC devices are in the program the window's own stand-in maker makes the OSC
// receiver (base properties only); the run is the same with the real one.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kDevicesWindowProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720]}}]}
})";

// The saved position of the named device: "[x,y]" as jq prints it; "null" while there is none.
std::string SavedPos(const fs::path& project, const std::string& name)
{
    return vxtest::Jq("[.Devices.Nodes[]? | select(.Name == \"" + name + "\") | .Pos[0:2]][0]", project);
}

bool ParsePair(const std::string& text, float& x, float& y)
{
    char open = 0, comma = 0;
    std::istringstream in(text);
    return static_cast<bool>(in >> open >> x >> comma >> y) && open == '[' && comma == ',';
}

// Ctrl+S, then waits until the saved project names the device at a position other than `not`.
std::string DevicesWindowSaveAndRead(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& name,
                        const std::string& notAt)
{
    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string pos;
    for (int i = 0; i < 100; ++i)
    {
        pos = SavedPos(project, name);
        if (pos != "null" && pos != notAt) break;
        desktop.WaitFrames(10);
    }
    return pos;
}

// Starts the program on a project of its own in `folderName`, opens the Devices window with F7
// and adds a device by typing `typed` into the canvas's add-node menu and pressing Return; the
// screenshot `shot` shows the window after; `clicked`, when given, gets the canvas point the
// menu opened at. The caller's checks follow on `project`.
void AddDeviceFromMenu(vxtest::DesktopDriver& desktop, const std::string& folderName, const std::string& typed,
                       const std::string& shot, fs::path& project, vxtest::ScreenPoint* clicked = nullptr)
{
    const fs::path folder = desktop.Program().Folder().Path() / folderName;
    fs::create_directories(folder);
    project = folder / (folderName + ".vx");
    vxtest::WriteFile(project, kDevicesWindowProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();
    // F7 opens the window; its title is the registry's "DEVICES".
    ASSERT_TRUE(desktop.FindText("DEVICES").empty());
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    const vxtest::ScreenPoint canvas{title.box.x + 240, title.box.y + 240};
    if (clicked) *clicked = canvas;
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);
    // Right click, the typed name, Return: the device is made at the click.
    ASSERT_TRUE(desktop.RightClick(canvas)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type(typed)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / shot);
}

// Quits through the program's own quit and expects a clean exit.
void QuitCleanly(vxtest::DesktopDriver& desktop)
{
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
}  // namespace

TEST(DevicesWindowDesktopRun, F7RightClickTypeReturnDragAndSaveKeepTheDeviceWhereItWasDraggedAndToolsOpensControlByOsc)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    vxtest::ScreenPoint canvas;
    AddDeviceFromMenu(desktop, "Devices", "OSC receiver", "devices-added.png", project, &canvas);
    if (HasFatalFailure()) return;
    const std::string added = DevicesWindowSaveAndRead(desktop, project, "OSC Receiver 0", "null");
    float x0 = 0, y0 = 0;
    ASSERT_TRUE(ParsePair(added, x0, y0)) << added << "\n" << vxtest::Jq(".Devices", project);

    // The box's header lies just right of and below the click (its corner is the click snapped
    // down to the grid); a drag of (240, 120) pixels at the window's zoom of 8/12 moves it by
    // (360, 180) units, less the few pixels before the drag counts, snapped to 24.
    const vxtest::ScreenPoint header{canvas.x + 8, canvas.y + 2};
    ASSERT_TRUE(desktop.Drag(header, {header.x + 240, header.y + 120}, 20)) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "devices-dragged.png");
    const std::string dragged = DevicesWindowSaveAndRead(desktop, project, "OSC Receiver 0", added);
    float x1 = 0, y1 = 0;
    ASSERT_TRUE(ParsePair(dragged, x1, y1)) << dragged;
    EXPECT_NEAR(x1 - x0, 348.0f, 36.0f) << added << " -> " << dragged;
    EXPECT_NEAR(y1 - y0, 168.0f, 36.0f) << added << " -> " << dragged;
    EXPECT_EQ(std::fmod(x1, 24.0f), 0.0f);
    EXPECT_EQ(std::fmod(y1, 24.0f), 0.0f);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Type]", project), "[10010]");

    // TOOLS, "Control by OSC" opens the control window (title "CONTROL BY OSC"); a click on its
    // "Enabled" checkbox switches control on, and the next save says so in "OSC".
    ASSERT_TRUE(desktop.FindText("CONTROL BY OSC").empty());
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("TOOLS", "Control by OSC")) << desktop.Error();
    vxtest::TextMatch control;
    ASSERT_TRUE(desktop.WaitForText("CONTROL BY OSC", {}, 10s, &control)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "control-by-osc.png");
    EXPECT_FALSE(desktop.FindText("Master control").empty()) << "the window shows its master bindings";
    ASSERT_TRUE(desktop.ClickText("Enabled", {control.box.x - 40, control.box.y, 600, 160})) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string enabled;
    for (int i = 0; i < 100 && enabled != "true"; ++i)
    {
        desktop.WaitFrames(10);
        enabled = vxtest::Jq(".OSC[\"Control.Enable\"]", project);
    }
    EXPECT_EQ(enabled, "true") << vxtest::Jq(".OSC", project);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// F7, a right click, "BlackTrax receiver" and Return make the tracking receiver; the save keeps
// it with its stream settings in its "Data".
TEST(DevicesWindowDesktopRun, ABlackTraxReceiverTypedIntoTheMenuIsSavedWithItsStreamSettings)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    AddDeviceFromMenu(desktop, "Devices", "BlackTrax receiver", "blacktrax-added.png", project);
    if (HasFatalFailure()) return;
    const std::string added = DevicesWindowSaveAndRead(desktop, project, "BlackTrax Receiver 0", "null");
    float x = 0, y = 0;
    ASSERT_TRUE(ParsePair(added, x, y)) << added << "\n" << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Type]", project), "[10015]");
    const std::string data = vxtest::Jq(".Devices.Nodes[0].Data", project);
    EXPECT_NE(data.find("\"Local Port\":24002"), std::string::npos) << data;
    EXPECT_NE(data.find("\"Multicast\":false,\"Multicast.Addr\":\"233.86.79.82\",\"Multicast.Port\":24540"),
              std::string::npos)
        << data;
    QuitCleanly(desktop);
}

// A camera tracker from the same menu: "FreeD receiver" typed and Return makes a FreeD
// receiver, which the save keeps with its type, its default port and its latency.
TEST(DevicesWindowDesktopRun, F7RightClickTypeFreeDReceiverReturnAndSaveKeepTheReceiver)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    fs::path project;
    AddDeviceFromMenu(desktop, "Trackers", "FreeD receiver", "freed-added.png", project);
    if (HasFatalFailure()) return;
    const std::string added = DevicesWindowSaveAndRead(desktop, project, "FreeD Receiver 0", "null");
    float x = 0, y = 0;
    ASSERT_TRUE(ParsePair(added, x, y)) << added << "\n" << vxtest::Jq(".Devices", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Type]", project), "[10017]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Data[\"Local Port\"]]", project), "[30261]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[] | .Data.Latency]", project), "[0]");
    QuitCleanly(desktop);
}
