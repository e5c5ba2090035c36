// The Okul stage objects' editors in the built program on the desktop back end, opened by a real
// X double click in the viewport: an Okul camera opens its editor (the rendered view beside the
// device image, the pose setup's settings), a click on the device image adds a projected point
// that File > Save writes into the camera's pose setup; an Okul system opens the "Okul 2.0
// (Beta)" window with itself as the run's system, which the save keeps.
#include "e2e/DesktopDriver.h"
#include "e2e/PngImage.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Each object is stretched into a wide slab where the default camera looks, so that a double
// click in the viewport lands on it.
const char* const kCameraProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7400, "VXType": 0, "Type": 14, "Name": "Balcony cam", "Pos": [0.2, 0.6, 0.0], "Size": [100, 10, 100],
     "PoseSetup": {"VXId": 7401, "VXType": 22, "ResolveAlgorithm": 0, "Points.Virtual": [], "Points.Projected": []},
     "Data": {"Okul": false, "Resolution": [3840, 2160], "Capture": {"VFov": 30}}}]}
})";

// Two systems, the run's one the first, far below the view; the double click is on the
// second, straight ahead of the viewport's camera. A system has no body of its own: its box
// keeps one apparent size (a twentieth of its distance) and is drawn only while selected.
const char* const kSystemProject = R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"Camera.pos": [0, 1, 8], "Camera.rot": [0, 0, 0, 1]},
  "OKULV2": {"ParentSystem": 7500},
  "Viewport": {"Objects": [
    {"VXId": 7500, "VXType": 0, "Type": 19, "Name": "Rig A", "Pos": [0, -40, 0], "Data": {}},
    {"VXId": 7501, "VXType": 0, "Type": 19, "Name": "Rig B", "Pos": [0, 1, 0], "Data": {}}]}
})";

// The middle of the selection box the viewport draws around a selected Okul system (its own
// yellow-green), between the menu bar and the timelines, left of the side panels.
bool SelectionBoxMiddle(const vxtest::PngImage& shot, int right, int bottom, vxtest::ScreenPoint& middle)
{
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
    for (int y = 30; y < std::min(bottom, shot.height); ++y)
        for (int x = 40; x < std::min(right, shot.width); ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (std::abs(p[0] - 166) > 12 || std::abs(p[1] - 217) > 12 || std::abs(p[2] - 46) > 12) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < x0 + 6 || y1 < y0 + 6) return false;
    middle = {(x0 + x1) / 2, (y0 + y1) / 2};
    return true;
}

fs::path ShotFolder()
{
    const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    fs::create_directories(shots);
    return shots;
}
// Starts the program on the project and double-clicks where the stretched object lies.
void StartAndDoubleClickTheObject(vxtest::DesktopDriver& desktop, const fs::path& project, const char* json)
{
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, json);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 60s, &timelines)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::ScreenPoint object{timelines.box.x + 700, timelines.box.y - 120};
    ASSERT_TRUE(desktop.MoveTo(object));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.DoubleClick(object)) << desktop.Error();
}

// Saves through FILE > Save and reads `filter` from the saved file until it gives `expected`.
std::string SaveAndRead(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& filter,
                        const std::string& expected)
{
    fs::remove(project);
    EXPECT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string seen;
    for (int i = 0; i < 100 && seen != expected; ++i)
    {
        seen = fs::exists(project) ? vxtest::Jq(filter, project) : std::string();
        if (seen != expected) desktop.WaitFrames(10);
    }
    return seen;
}

void Quit(vxtest::DesktopDriver& desktop)
{
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

}  // namespace

TEST(OkulEditorsDesktopRun, ADoubleClickedCameraOpensItsEditorWhereAClickAddsAPointThatIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path project = desktop.Program().Folder().Path() / "Camera" / "Camera.vx";
    ASSERT_NO_FATAL_FAILURE(StartAndDoubleClickTheObject(desktop, project, kCameraProject));

    // The editor: the caption over the device image (no device is bound) and the settings.
    vxtest::TextMatch caption;
    ASSERT_TRUE(desktop.WaitForText("No parent device", {}, 30s, &caption)) << desktop.Error();
    for (const char* text : {"Show labels", "Virtual points: 0", "Projected points: 0"})
        EXPECT_TRUE(desktop.WaitForText(text, {}, 10s)) << text << ": " << desktop.Error();

    // The caption stands two and a half lines above the image, which is 320 x 180 px at the
    // editor's first zoom: its middle is well inside.
    const vxtest::ScreenPoint image{caption.box.x + 160, caption.box.y + 2 * caption.box.h + caption.box.h / 2 + 90};
    ASSERT_TRUE(desktop.MoveTo(image));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Click(image)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Projected points: 1", {}, 10s)) << desktop.Error();
    desktop.Screenshot(ShotFolder() / "okul-camera-editor-desktop.png");

    const std::string setup = ".Viewport.Objects[] | select(.VXId == 7400) | .PoseSetup";
    EXPECT_EQ(SaveAndRead(desktop, project, "[" + setup + " | .[\"Points.Projected\"] | length]", "[1]"), "[1]")
        << vxtest::Jq(setup, project);
    // The point is where the click was: inside the image, not on its edge.
    const std::string x = vxtest::Jq("[" + setup + " | .[\"Points.Projected\"][0].ScreenPos[0]][0]", project);
    const std::string y = vxtest::Jq("[" + setup + " | .[\"Points.Projected\"][0].ScreenPos[1]][0]", project);
    ASSERT_FALSE(x.empty() || x == "null") << vxtest::Jq(setup, project);
    EXPECT_GT(std::stod(x), 0.05);
    EXPECT_LT(std::stod(x), 0.95);
    EXPECT_GT(std::stod(y), 0.05);
    EXPECT_LT(std::stod(y), 0.95);
    ASSERT_NO_FATAL_FAILURE(Quit(desktop));
}

TEST(OkulEditorsDesktopRun, ADoubleClickedSystemOpensTheOkul2WindowAsTheRunsSystem)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path project = desktop.Program().Folder().Path() / "Rigs" / "Rigs.vx";
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, kSystemProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch timelines, assets;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 60s, &timelines)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("ASSETS", {}, 10s, &assets)) << desktop.Error();

    // Selected in the Objects window, the system shows its box; where the workspace had the
    // window open already, the first menu click closes it and the second opens it in front.
    for (int attempt = 0; attempt < 2 && !desktop.WaitForText("Rig B", {}, attempt == 0 ? 1s : 10s); ++attempt)
    {
        ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
        desktop.WaitFrames(10);
    }
    ASSERT_TRUE(desktop.ClickText("Rig B", {}, 1, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo({5, 5}));
    desktop.WaitFrames(10);
    vxtest::ScreenPoint box;
    const vxtest::PngImage selected = desktop.Screenshot(ShotFolder() / "okul-system-selected.png");
    ASSERT_TRUE(SelectionBoxMiddle(selected, assets.box.x, timelines.box.y, box)) << "no selection box in the view";
    // The other system selected instead takes the box and its handles out of the way.
    ASSERT_TRUE(desktop.ClickText("Rig A", {}, 1, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo(box));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.DoubleClick(box)) << desktop.Error();

    ASSERT_TRUE(desktop.WaitForText("OKUL 2.0 (BETA)", {}, 30s)) << desktop.Error();
    // The panel's system combo shows the double-clicked system.
    vxtest::TextMatch combo;
    ASSERT_TRUE(desktop.WaitForText("Okul system", {}, 10s, &combo)) << desktop.Error();
    // The combo stands left of its label on the same line (the outliner lists both systems).
    const vxtest::ScreenBox row{combo.box.x - 400, combo.box.y - 4, 400, combo.box.h + 8};
    EXPECT_TRUE(desktop.WaitForText("Rig B", row, 10s)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("Rig A", row).empty());
    desktop.Screenshot(ShotFolder() / "okul2-double-click-desktop.png");

    EXPECT_EQ(SaveAndRead(desktop, project, ".OKULV2.ParentSystem", "7501"), "7501");
    ASSERT_NO_FATAL_FAILURE(Quit(desktop));
    const std::string log = vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path());
    EXPECT_NE(log.find("Setting OkulSystem"), std::string::npos) << log;
}
