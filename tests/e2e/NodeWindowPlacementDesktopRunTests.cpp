// Where a layer's node window first opens in the running desktop program, on a fresh start
// (empty program-data and config folders): the layer holding a Checkerboard wired into a Render
// texture is opened from the timeline editor with a real double-click, and the screenshot shows
// the window's title below the main menu bar and inside the main window, and the Render texture
// node down to its lowest pin label.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TimelineEditorLanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A Render texture node with every input a new one has, as the program saves it; "Scale Y" is
// its lowest row.
std::string FullRenderTextureNode(int id, int window)
{
    struct StoredPin
    {
        const char* id;
        int type;
        const char* name;
        const char* data;
    };
    const StoredPin pins[] = {
        {"RenderMappingAaa", vxtest::kStoredMappingPinType, "Mapping", R"({"Parent": 7401})"},
        {"RenderTextureAaa", 7, "Texture", "{}"},          {"RenderOpacityAaa", 1, "Opacity", "{}"},
        {"RenderPlacementA", 22, "Placement", "{}"},       {"RenderXAaaaaaaaa", 2, "X", "{}"},
        {"RenderYAaaaaaaaa", 2, "Y", "{}"},                {"RenderAnchorAaaa", 3, "Anchor at center", "{}"},
        {"RenderClipModeAa", 2, "Clip mode", "{}"},        {"RenderBlendingAa", 22, "Blending", "{}"},
        {"RenderBlendModeA", 2, "Blend mode", "{}"},       {"RenderStrengthAa", 1, "Blend strength", "{}"},
        {"RenderAngleAaaaa", 1, "Angle [deg]", "{}"},      {"RenderScaleXAaaa", 1, "Scale X", "{}"},
        {"RenderScaleYAaaa", 1, "Scale Y", "{}"},
    };
    std::string inputs;
    for (const StoredPin& p : pins)
        inputs += (inputs.empty() ? "" : ",") + vxtest::Pin(id, p.id, p.type, p.name, false, p.data);
    return vxtest::Node(id, 5, "Render texture", 480.0f, vxtest::LifePins(id, "Render"), inputs, "", window);
}

// Layer 2 (second lane) holds the program; the Render texture draws into the canvas "Pattern".
std::string NodeWindowPlacementProject()
{
    const std::string nodes = vxtest::CheckerboardNode(7020, 640, 360, 8, 4, "CheckerOutputAaa", 7010) + "," +
                              FullRenderTextureNode(7021, 7010);
    const std::string wires = vxtest::Wire(7022, "CheckerOutputAaa", "RenderTextureAaa", 7010);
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
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Layer 2", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)") +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}
}  // namespace

TEST(NodeWindowPlacementDesktopRun, ALayersNodeWindowFirstOpensInsideTheMainWindowShowingItsWholeNode)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, NodeWindowPlacementProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 2", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, lane.row})) << desktop.Error();
    const vxtest::ScreenBox menu = desktop.MenuBar();
    const vxtest::ScreenBox main{0, 0, desktop.Window().w, desktop.Window().h};

    // The window's title: the topmost "Layer 2" (the lane's label lies lower), below the menu
    // bar and inside the main window.
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 2", title)) << desktop.Error();
    EXPECT_GE(title.box.y, menu.y + menu.h) << "the title is under the menu bar";
    EXPECT_TRUE(main.Contains({title.box.x, title.box.y}) &&
                main.Contains({title.box.x + title.box.w - 1, title.box.y + title.box.h - 1}));

    // The Render texture node's lowest row, drawn at the canvas's zoom (font 8: 11.2 pixels),
    // below the title and inside the main window: the node shows whole. The canvas may be drawn
    // a few frames after the window appeared.
    const vxtest::ScreenBox below{title.box.x, title.box.y, main.w - title.box.x, main.h - title.box.y};
    std::vector<vxtest::TextMatch> lowest;
    for (int attempt = 0; attempt < 20 && lowest.empty(); ++attempt)
    {
        if (attempt > 0) desktop.WaitFrames(5);
        const vxtest::PngImage shot = desktop.Screenshot();
        for (float pixels : {11.2f, 11.0f, 12.0f})
            if (lowest.empty()) lowest = vxtest::FindText(shot, "Scale Y", below, 0.85, pixels);
    }
    desktop.Screenshot(desktop.Program().Folder().Path() / "node-window.png");
    ASSERT_FALSE(lowest.empty()) << "no \"Scale Y\" row below the window's title";
    EXPECT_TRUE(main.Contains({lowest.front().box.x, lowest.front().box.y + lowest.front().box.h - 1}));

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
