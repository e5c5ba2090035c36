// The timeline windows in the running desktop program on a wide screen (3840 x 1080), driven
// with real X input: in TIMELINES the timeline's row plays it and its fifth button, named "Stop"
// by its tooltip, stops it; then Window > Timeline editor, a right-click on an empty lane and
// "Blank Layer", its right edge dragged, a double-click that opens its node window, FILE > Save
// and FILE > Quit; the saved project, read with jq, holds the layer on the lane with the start
// and length given.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes, and stays
// there while the timeline plays (no scrolling during play). The curve strip stays closed so
// that the docked editor shows every lane.
const char* kTimelineEditorProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true, "Scroll": false},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

constexpr float kPixelsPerSecond = 1024.0f / 60.0f;

// A timeline row of TIMELINES from the left edge of its name field: the name field (124 px),
// the time button (84 px), each with the 8-px item spacing after it, then the seven transport
// buttons of 28 px (play, play section, loop section, pause, stop, previous, next).
constexpr int kRowPlayButtons = 124 + 8 + 84 + 8;
constexpr int kRowButton = 28;

}  // namespace

TEST(TimelineEditorRun, ABlankLayerIsMadeResizedOpenedAndSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.SetScreenSize(3840, 1080);
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kTimelineEditorProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    // The project is open once its timeline's lanes are listed.
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();

    // TIMELINES at the workspace's first layout: the timeline's row below its group's, found by
    // its name, shows its transport whole. Its first button plays the timeline; the fifth,
    // hovered, names itself "Stop" and stops it.
    vxtest::TextMatch timelines, name;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 10s, &timelines)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Show", {timelines.box.x, timelines.box.y, 400, 200}, 10s, &name)) << desktop.Error();
    // The name's text stands the frame padding (4 px) into its field.
    const int buttons = name.box.x - 4 + kRowPlayButtons;
    auto button = [&](int index) {
        return vxtest::ScreenPoint{buttons + index * kRowButton + kRowButton / 2, name.box.Centre().y};
    };
    ASSERT_TRUE(desktop.Click(button(0))) << desktop.Error();
    ASSERT_TRUE(desktop.Program().WaitForLogHereOrIn(folder / "Logs", "\"Show\" entered Play state", 20s));
    const vxtest::ScreenPoint stop = button(4);
    ASSERT_TRUE(desktop.MoveTo(stop)) << desktop.Error();
    vxtest::TextMatch tooltip;
    const bool named = desktop.WaitForText("Stop", {stop.x - 40, stop.y - 40, 600, 200}, 10s, &tooltip);
    desktop.Screenshot(desktop.Program().Folder().Path() / "timelines.png");
    ASSERT_TRUE(named) << "the fifth button of the row is not named \"Stop\": " << desktop.Error();
    ASSERT_TRUE(desktop.Click(stop)) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLogHereOrIn(folder / "Logs", "\"Show\" entered Stop state", 20s))
        << "the click on \"Stop\" did not stop the timeline";
    // A second click on Stop takes the stopped playhead back to the start, so that nothing on
    // the lanes below snaps to where it stopped.
    ASSERT_TRUE(desktop.Click(stop)) << desktop.Error();
    const vxtest::ScreenBox rowText{name.box.x, name.box.y - 8, 400, name.box.h + 16};
    ASSERT_TRUE(desktop.WaitForText("00:00:00:00", rowText, 10s)) << desktop.Error();
    // The workspace shows the editor already; its WINDOW menu row keeps it open and in front.
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Timeline editor")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_FALSE(desktop.FindText("Curve editor:").empty());

    // The second lane's row: its name in the header column; the lanes start after the column
    // (four buttons, the 96-pixel name field and the remove button).
    ASSERT_TRUE(desktop.WaitForText("Track 2", {}, 10s, &track)) << desktop.Error();
    const int row = track.box.Centre().y;
    const int headerLeft = track.box.x - 4 * 28 - 4;
    const int lanesLeft = headerLeft + 156 + 96 + 8;
    auto xOf = [&](float seconds) { return static_cast<int>(std::lround(lanesLeft + 20.0f + seconds * kPixelsPerSecond)); };

    ASSERT_TRUE(desktop.RightClick({xOf(4.0f), row}));
    ASSERT_TRUE(desktop.ClickPopupItem("Blank Layer")) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {lanesLeft, row - 20, 900, 40}, 10s, &label)) << desktop.Error();

    // The layer's right edge, 30 s after its start, dragged 10 s to the left.
    const int start = label.box.x - 16;
    const int end = start + static_cast<int>(std::lround(30.0f * kPixelsPerSecond));
    ASSERT_TRUE(desktop.Drag({end - 3, row}, {end - 3 - static_cast<int>(std::lround(10.0f * kPixelsPerSecond)), row}, 12));
    desktop.WaitFrames(5);

    // A double-click on the layer opens its node window.
    ASSERT_TRUE(desktop.DoubleClick({start + 60, row}));
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {}, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "editor.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    // The file holds the layer once the save has run.
    std::string saved;
    for (int i = 0; i < 100 && saved.empty(); ++i)
    {
        saved = vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Name // empty", project);
        if (saved.empty()) desktop.WaitFrames(10);
    }
    EXPECT_EQ(saved, "\"Layer 1\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();

    const std::string lane = vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Pos[1]", project);
    const std::string startText = vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Pos[0]", project);
    const std::string sizeText = vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Size", project);
    ASSERT_FALSE(lane.empty()) << "no layer in " << project;
    EXPECT_EQ(std::stoi(lane), 1);
    EXPECT_NEAR(std::stod(startText), 4.0, 0.5);
    EXPECT_NEAR(std::stod(sizeText), 20.0, 0.5);
}
