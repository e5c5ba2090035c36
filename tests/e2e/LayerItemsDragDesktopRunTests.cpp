// What a layer's nodes hold, carried to another editor with real X input: "Source" draws into
// the canvas "Pattern"; an Alt+drag from its body in the timeline editor onto the node window of
// the empty layer "Target" gives that layer the canvas's reference variable and the nodes that
// draw into it; the canvas dragged from the Canvases window onto that empty layer does the same.
// The saved project, read with jq, holds them.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// "Source" on the first lane from 4 s, "Target" on the second from 4 s, 30 s each.
std::string LayerItemsProject()
{
    const std::string source = vxtest::RenderTextureNode(7020, "Render", "7401", 7010);
    return std::string(R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Viewport": {"Objects": [{"VXId": 7401, "VXType": 0, "Type": 0, "Name": "Pattern",
    "Data": {"Res": [640, 360], "VXId": 7411, "Hash": "PatternCanvasAbc", "Blocks": []}}]},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [
        {"VXId": 7010, "VXType": 29, "Name": "Source", "Timeline": 7002, "Pos": [4.0, 0.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)") +
           source + R"(], "Connections": [], "Comments": []}},
        {"VXId": 7011, "VXType": 29, "Name": "Target", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7011, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}
}  // namespace

TEST(LayerItemsDragDesktopRun, AnAltDragFromALayerGivesAnotherLayersNodeWindowWhatItsNodesHold)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, LayerItemsProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch target, source;
    ASSERT_TRUE(desktop.WaitForText("Target", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &target))
        << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Source", {lane.lanesLeft, lane.row - 80, 900, 70}, 10s, &source))
        << desktop.Error();
    const vxtest::ScreenPoint from{source.box.x + 40, source.box.Centre().y};

    // The target's node window, opened by a double-click: its title is the topmost "Target".
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {target.box.x + 40, lane.row})) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Target", title)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "before-drag.png");
    // Its canvas lies below the title, right of the side panel's column.
    const vxtest::ScreenPoint onto{title.box.x + 420, title.box.y + 260};

    ASSERT_TRUE(desktop.KeyDown("alt"));
    ASSERT_TRUE(desktop.Drag(from, onto, 12));
    ASSERT_TRUE(desktop.KeyUp("alt"));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "after-drag.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    // The target holds a reference to the canvas and a Render texture drawing into it; the
    // source keeps its own node and is not moved.
    const std::string targetNodes =
        "[.Groups[0].Timelines[0].Layers[] | select(.Name == \"Target\") | .Setup.Nodes[].Type] | sort";
    std::string nodes;
    for (int i = 0; i < 100; ++i)
    {
        nodes = vxtest::Jq(targetNodes, project);
        if (nodes != "[]" && !nodes.empty()) break;
        desktop.WaitFrames(10);
    }
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(targetNodes, project), "[5,6,8]");
    // Its variable groups (wherever the layer keeps them) hold the one "Mapping" variable.
    EXPECT_EQ(vxtest::Jq("[.Groups[0].Timelines[0].Layers[] | select(.Name == \"Target\") | .. | objects"
                         " | select(has(\"Vars\")) | .Vars[].Name]",
                         project),
              "[\"Mapping\"]");
    EXPECT_EQ(vxtest::Jq("[.Groups[0].Timelines[0].Layers[] | select(.Name == \"Source\") | .Pos[0], .Pos[1]]", project),
              "[4,0]");
}

// The canvas dragged from the Canvases window onto the empty layer "Target" in the timeline
// editor: nothing on the layer takes it, so the layer gets a Mapping of it with the nodes that
// draw into it, as the saved project shows.
TEST(LayerItemsDragDesktopRun, ACanvasDroppedOnALayerThatHoldsNoneGivesItAMappingAndItsNodes)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, LayerItemsProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch target;
    ASSERT_TRUE(desktop.WaitForText("Target", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &target))
        << desktop.Error();

    // The Canvases window's tab, then its row of the canvas.
    ASSERT_TRUE(desktop.ClickText("CANVASES")) << desktop.Error();
    vxtest::TextMatch pattern;
    ASSERT_TRUE(desktop.WaitForText("Pattern", {desktop.Window().w / 2, 0, desktop.Window().w / 2, desktop.Window().h / 2},
                                    10s, &pattern))
        << desktop.Error();
    ASSERT_TRUE(desktop.Drag(pattern.box.Centre(), {target.box.x + 60, lane.row}, 16));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "after-drop.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    const std::string targetNodes =
        "[.Groups[0].Timelines[0].Layers[] | select(.Name == \"Target\") | .Setup.Nodes[].Type] | sort";
    for (int i = 0; i < 100; ++i)
    {
        const std::string nodes = vxtest::Jq(targetNodes, project);
        if (nodes != "[]" && !nodes.empty()) break;
        desktop.WaitFrames(10);
    }
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(targetNodes, project), "[5,6,8]");
    EXPECT_EQ(vxtest::Jq("[.Groups[0].Timelines[0].Layers[] | select(.Name == \"Target\") | .. | objects"
                         " | select(has(\"Vars\")) | .Vars[].Name]",
                         project),
              "[\"Mapping\"]");
}
