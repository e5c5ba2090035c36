// Modifier keys in the running desktop program, pressed as real X key events: in a layer's
// node window a node is added, selected with Ctrl+A, copied and pasted with Ctrl+V played in a
// hand's order (Ctrl down, V down and up, Ctrl up; X stamps Ctrl's release with Ctrl itself).
// A plain click on the empty canvas then clears the selection, as the canvas's node count
// shows, so a Delete removes nothing: the saved project, read with jq, holds both nodes.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes; the layer
// starts at 4 seconds on the second lane, its node program empty.
const char* kModifierKeysProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

const char* const kNodeCount = "[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[]?] | length";
}  // namespace

TEST(ModifierKeysDesktopRun, AfterCtrlVAPlainClickOnTheEmptyCanvasClearsTheSelection)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Keys";
    fs::create_directories(folder);
    const fs::path project = folder / "Keys.vx";
    vxtest::WriteFile(project, kModifierKeysProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();

    // The layer's node window, opened by a double-click on the layer in the timeline editor.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, lane.row})) << desktop.Error();
    // The node window's title names the layer; its canvas lies below the title bar.
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 1", title)) << desktop.Error();
    const vxtest::ScreenPoint added{title.box.x + 300, title.box.y + 100};
    const vxtest::ScreenPoint pasted{added.x, added.y + 160};
    const vxtest::ScreenPoint empty{added.x + 300, added.y + 80};

    // A Sum node added at the pointer, then every node selected and copied.
    ASSERT_TRUE(desktop.MoveTo(added));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("shift+a"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("sum"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("ctrl+a"));
    ASSERT_TRUE(desktop.Key("ctrl+c"));

    // Pasted at the pointer below it: the copy is the selection now.
    ASSERT_TRUE(desktop.MoveTo(pasted));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.KeyDown("ctrl"));
    ASSERT_TRUE(desktop.Key("v"));
    ASSERT_TRUE(desktop.KeyUp("ctrl"));
    // The canvas counts its nodes and the selected ones at its top left.
    const vxtest::ScreenBox counts{title.box.x - 20, title.box.y, 400, 120};
    ASSERT_TRUE(desktop.WaitForText("2 nodes (1 selected)", counts, 10s)) << desktop.Error();

    // A plain click on the empty canvas: Ctrl is up, so the selection is cleared and Delete
    // has nothing to remove.
    ASSERT_TRUE(desktop.Click(empty));
    for (int i = 0; i < 10 && !desktop.FindText("(1 selected)", counts).empty(); ++i) desktop.WaitFrames(2);
    EXPECT_TRUE(desktop.FindText("(1 selected)", counts).empty()) << "the click left the pasted node selected";
    ASSERT_TRUE(desktop.Key("Delete"));
    desktop.WaitFrames(10);

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    for (int i = 0; i < 100 && vxtest::Jq(kNodeCount, project) == "0"; ++i) desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(kNodeCount, project), "2")
        << vxtest::Jq("[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[]?.Pos]", project);
}
