// The OAK camera's mask editor in the built program on the desktop back end, with real X input:
// F7 opens the Devices window, a click on the OAK receiver (in debug mode, its simulator
// running) shows its inspector in the side panel with the preview and the mask polygon; the
// polygon's bottom-left vertex is dragged into the picture and FILE > Save keeps the moved vertex
// in the device's "maskNodes"; the Devices menu makes a second OAK receiver.
#include "e2e/DesktopDriver.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string OakMaskProject()
{
    const std::string device = vxtest::DeviceRecord(
        6001, 10036, "OAK receiver", false,
        R"({"invert": false, "useRGBStream": false, "debug": true, "useMask": true, "invertMask": false,
            "maskNodes": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]})");
    return R"({
  "Version": "4.0.0-dev",
  "Devices": {"Nodes": [)" + device + R"(], "Comments": []},
  "Viewport": {"Objects": [
    {"VXId": 7200, "VXType": 0, "Type": 0, "Name": "Stage left", "Data": {"Res": [1280, 720]}}]}
})";
}

// The mask handle at a polygon corner: the polygon's outline and handles are the only coloured
// ink over the grey preview, and a handle's disc (radius 8) reaches farthest out from its
// corner. Searched in a box around the estimate; false when nothing coloured is there.
bool FindCornerHandle(const vxtest::PngImage& shot, vxtest::ScreenPoint estimate, vxtest::ScreenPoint& out)
{
    int minX = INT_MAX, maxY = INT_MIN;
    for (int y = std::max(0, estimate.y - 30); y < std::min(shot.height, estimate.y + 30); ++y)
        for (int x = std::max(0, estimate.x - 30); x < std::min(shot.width, estimate.x + 30); ++x)
        {
            const unsigned char* p = shot.At(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi - lo < 60) continue;
            minX = std::min(minX, x);
            maxY = std::max(maxY, y);
        }
    if (minX == INT_MAX) return false;
    out = {minX + 8, maxY - 8};
    return true;
}
// The centre of the green ink (a receiving device's box) below the row, between the columns: the
// node canvas, not a notice's green frame at the window's corner.
bool FindGreenBox(const vxtest::PngImage& shot, int belowY, int fromX, int toX, vxtest::ScreenPoint& out)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = std::max(0, belowY); y < shot.height; ++y)
        for (int x = std::max(0, fromX); x < std::min(shot.width, toX); ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (p[1] > 140 && p[1] > p[0] + 40 && p[1] > p[2] + 40)
            {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n < 50) return false;
    out = {static_cast<int>(sx / n), static_cast<int>(sy / n)};
    return true;
}
}  // namespace

TEST(OakMaskDesktopRun, AVertexDraggedInTheSidePanelIsSavedWithTheDevice)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "OakMask";
    fs::create_directories(folder);
    const fs::path project = folder / "OakMask.vx";
    vxtest::WriteFile(project, OakMaskProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 5s, &title)) << desktop.Error();
    desktop.WaitFrames(10);
    // A click on the device's box inspects it: the box is the green one below the title.
    vxtest::ScreenPoint box;
    // The canvas runs from the window's left edge, just left of its title, for about 1,070 pixels.
    ASSERT_TRUE(FindGreenBox(desktop.Screenshot(), title.box.y + title.box.h + 4, title.box.x - 30, title.box.x + 1040, box))
        << "no device box shown";
    ASSERT_TRUE(desktop.Click(box)) << desktop.Error();
    desktop.WaitFrames(10);
    // The inspector: the simulator runs and its picture is shown with the polygon over it.
    vxtest::TextMatch size;
    const bool sized = desktop.WaitForText("640 x 400 px", {}, 20s, &size);
    desktop.Screenshot(desktop.Program().Folder().Path() / "oak-inspector.png");
    ASSERT_TRUE(sized) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Mask area", {}, 5s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Reader: Simulator", {}, 5s)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::PngImage before = desktop.Screenshot(desktop.Program().Folder().Path() / "oak-mask-before.png");

    // The picture's bottom-left corner lies a margin right of the size line's start and a
    // margin above it.
    vxtest::ScreenPoint corner;
    ASSERT_TRUE(FindCornerHandle(before, {size.box.x + 20, size.box.y - 24}, corner))
        << "no mask handle near the preview's corner";
    const vxtest::ScreenPoint to{corner.x + 60, corner.y - 40};
    ASSERT_TRUE(desktop.MoveTo(corner)) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Drag(corner, to, 12)) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "oak-mask-dragged.png");

    // The Devices menu offers the OAK receiver: a second one from a right click on the canvas.
    const vxtest::ScreenPoint empty{title.box.x + 500, title.box.y + 200};
    ASSERT_TRUE(desktop.MoveTo(empty));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(empty)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("OAK receiver")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string moved;
    for (int i = 0; i < 100; ++i)
    {
        desktop.WaitFrames(10);
        moved = vxtest::Jq("[.Devices.Nodes[]? | .Data.maskNodes[3][0] > 0.02 and .Data.maskNodes[3][1] < 0.98]",
                           project);
        if (moved == "[true,false]") break;
    }
    // The first keeps its moved vertex; the new one has the whole frame.
    EXPECT_EQ(moved, "[true,false]") << vxtest::Jq(".Devices.Nodes", project);
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[]? | .Type]", project), "[10036,10036]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[]? | .Data.maskNodes | length]", project), "[4,4]");
    EXPECT_EQ(vxtest::Jq("[.Devices.Nodes[]? | .Data.maskNodes[0]]", project), "[[0,0],[0,0]]");

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
