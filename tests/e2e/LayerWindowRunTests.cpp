// The layer's node window in the running desktop program, driven with real X input: the
// project's layer opened from the timeline editor, Shift+A over its canvas, a node's name
// typed and Return; the saved project, read with jq, holds that node (the Sum node, "Add", or
// the Expression node with its formula) in the layer's "Setup", and the comment box the layer
// had is saved unchanged.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes; the layer
// starts at 4 seconds on the second lane. The curve strip stays closed so that the docked editor
// shows every lane.
const char* kLayerWindowProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [], "Connections": [],
                   "Comments": [{"VXId": 7011, "VXType": 2, "Type": 2, "ElementType": 2, "Window": 7010,
                                 "Name": "Program", "Notes": "Kept as it was", "Pos": [216.0, 48.0, 0.0],
                                 "Size": [480.0, 312.0, 0.0], "Color": [0.5, 0.25, 0.75, 0.5]}]}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

struct AddedNode
{
    const char* typed;  // what the user types into the add-node menu
    int type;
    const char* data;   // the node's saved "Data", as jq prints it compactly
};
void PrintTo(const AddedNode& c, std::ostream* out) { *out << c.typed; }
}  // namespace

class LayerWindowRun : public ::testing::TestWithParam<AddedNode>
{
};

TEST_P(LayerWindowRun, ShiftATypingANodeNameAndReturnAddsThatNodeAndItIsSaved)
{
    const AddedNode& added = GetParam();
    const std::string typeText = std::to_string(added.type);
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, kLayerWindowProject);
    const std::string comments = "[.Groups[0].Timelines[0].Layers[0].Setup.Comments[]]";
    const std::string commentsBefore = vxtest::Jq(comments, project);
    ASSERT_NE(commentsBefore.find("Kept as it was"), std::string::npos) << commentsBefore;
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();
    // Window > Timeline editor, as the user opens it: shown already, closed and opened again.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    const int row = lane.row;
    const int lanesLeft = lane.lanesLeft;

    // The project's layer on the second lane, opened by a double-click.
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 1", {lanesLeft, row - 20, 900, 40}, 10s, &label)) << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, row})) << desktop.Error();
    // The node window's title names the layer; its canvas lies below the title bar.
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 1", title)) << desktop.Error();
    const vxtest::ScreenPoint canvas{title.box.x + 300, title.box.y + 300};
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);

    ASSERT_TRUE(desktop.Key("shift+a"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type(added.typed));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return"));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "layer-window.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string types;
    for (int i = 0; i < 100 && types.find(typeText) == std::string::npos; ++i)
    {
        types = vxtest::Jq("[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[]?.Type]", project);
        if (types.find(typeText) == std::string::npos) desktop.WaitFrames(10);
    }
    EXPECT_NE(types.find(typeText), std::string::npos) << types;
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    const std::string node = "[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == " + typeText + ")]";
    EXPECT_EQ(vxtest::Jq(node + " | length", project), "1");
    EXPECT_EQ(vxtest::Jq(node + "[0].Data", project), added.data) << vxtest::Jq(node, project);
    // The edit and the save keep the layer's comment box as it was, key for key and value for value.
    EXPECT_EQ(vxtest::Jq(comments, project), commentsBefore);
}

INSTANTIATE_TEST_SUITE_P(Nodes, LayerWindowRun,
                         // The Expression node is added the same way in the logic-node desktop run.
                         ::testing::Values(AddedNode{"sum", 17, "{}"}));
