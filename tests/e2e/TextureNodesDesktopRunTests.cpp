// Texture nodes in the running desktop program, driven with real X input: layer two's node
// window opened from the timeline editor, Shift+A, "blur" and Return; then the CV Combine node's
// "Setup" button, a click into quad 0, a second click that leaves only the quad selected, and
// corner 1 ("01") dragged up and left; then FILE > "Save" and "Quit" (with a screen, a
// stop signal asks the save question rather than writing a recovery copy). The saved project,
// read with jq, holds the new Texture Blur and the moved corner, the other corners unmoved.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string CombineNode()
{
    const std::string quad = R"("Nodes": [0.25, 0.25, 0.75, 0.25, 0.75, 0.75, 0.25, 0.75])";
    std::string node = vxtest::Node(
        7020, 150, "Combine", 120.0f, "",
        vxtest::Pin(7020, "CombineResolutio", 21, "Resolution", false, R"({"Value": [960, 540], "Default": [960, 540]})") +
            "," + vxtest::Pin(7020, "CombineInputZero", 8, "Input 0", false) + "," +
            vxtest::Pin(7020, "CombineInputOneA", 8, "Input 1", false),
        vxtest::Pin(7020, "CombineOutputAaa", 8, "Output", true), 7010);
    const std::string data = std::string(R"({"Setup": {"EditCol": [1, 0.5, 0], "Labels": true, "Base": {)") +
                             R"("VXId": 7021, "VXType": 25, "OperationType": 0, "Polygons": [)" +
                             R"({"VXId": 7022, "VXType": 18, "Name": "Polygon 0", "Enabled": true, )" + quad + "}, " +
                             R"({"VXId": 7023, "VXType": 18, "Name": "Polygon 1", "Enabled": true, )" + quad + "}]}}}";
    const std::string empty = "\"Data\": {}}";
    node.replace(node.rfind(empty), empty.size(), "\"Data\": " + data + "}");
    return node;
}

std::string TextureNodesProject()
{
    return std::string(R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7008, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [4.0, 0.0], "Size": 30.0,
         "Setup": {"VXId": 7008, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}},
        {"VXId": 7010, "VXType": 29, "Name": "Layer 2", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)") +
           CombineNode() + R"(], "Connections": [], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}

const char* kTextureNodesCorners = "[.Groups[0].Timelines[0].Layers[1].Setup.Nodes[] | select(.Type == 150) | "
                       ".Data.Setup.Base.Polygons[0].Nodes[] | . * 1000 | round]";

}  // namespace

TEST(TextureNodesDesktopRun, ABlurAddedByNameAndADraggedCombineCornerAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, TextureNodesProject());
    ASSERT_EQ(vxtest::Jq(kTextureNodesCorners, project), "[250,250,750,250,750,750,250,750]");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 2", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, lane.row})) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "layer-window.png");

    // Shift+A over the empty right part of the canvas, "blur", Return: a Texture Blur there.
    vxtest::TextMatch windowTitle;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 2", windowTitle)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo({windowTitle.box.x + 700, windowTitle.box.y + 420}));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("shift+a"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("blur"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return"));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "blur-added.png");

    // The node's third button, "Setup", opens "Combine CV images".
    // The node body is drawn at the canvas's zoom (two thirds of the interface size at first).
    std::vector<vxtest::TextMatch> buttons;
    const vxtest::PngImage shot = desktop.Screenshot();
    // The text face at the canvas zoom levels near the first one (8), then the older guesses.
    for (float pixels : {8 * 1.4f, 7 * 1.4f, 9 * 1.4f, 16.0f * 8.0f / 12.0f, 10.0f, 11.0f, 12.0f, 16.0f})
        for (const vxtest::TextMatch& m : vxtest::FindText(shot, "Setup", {}, 0.85, pixels)) buttons.push_back(m);
    std::sort(buttons.begin(), buttons.end(),
              [](const vxtest::TextMatch& a, const vxtest::TextMatch& b) { return a.score > b.score; });
    ASSERT_FALSE(buttons.empty()) << "no \"Setup\" on the node";
    bool editor = false;
    for (const vxtest::TextMatch& setup : buttons)
    {
        ASSERT_TRUE(desktop.Click(setup.box.Centre()));
        desktop.WaitFrames(10);
        if ((editor = desktop.WaitForText("Combine CV images", {}, 5s))) break;
    }
    ASSERT_TRUE(editor) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("Combine CV images", {}, 5s, &title)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "editor.png");

    // The canvas starts under the title bar; a new view shows the picture 96 x 288 pixels into
    // it at two thirds of its size, so quad 0 (the centre half) lies 256..576 x 378..558 in.
    const vxtest::ScreenPoint canvas{title.box.x - 20, title.box.y + title.box.h + 8};
    const vxtest::ScreenPoint inside{canvas.x + 416, canvas.y + 468};
    // The first click that finds the quad selects it with its corners (its labels show); a
    // loaded machine may draw the quads' masks a few frames late, so the click is given again
    // until the labels show. The next click leaves the quad selected, its corners no longer.
    vxtest::TextMatch first;
    const vxtest::ScreenBox labels{canvas.x + 150, canvas.y + 300, 300, 200};
    bool selected = false;
    for (int attempt = 0; attempt < 5 && !selected; ++attempt)
    {
        ASSERT_TRUE(desktop.Click(inside));
        desktop.WaitFrames(5);
        selected = desktop.WaitForText("01", labels, 3s, &first);
    }
    ASSERT_TRUE(selected) << desktop.Error();
    ASSERT_TRUE(desktop.Click(inside));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.WaitForText("01", labels, 10s, &first)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "selected.png");
    // The label sits 12 x 8 pixels right of and below its corner.
    const vxtest::ScreenPoint corner{first.box.x - 12, first.box.y - 8 + 2};
    desktop.Drag(corner, {corner.x - 60, corner.y - 40}, 12);
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "dragged.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    const char* blurs = "[.Groups[0].Timelines[0].Layers[1].Setup.Nodes[] | select(.Type == 111)] | length";
    for (int i = 0; i < 100 && vxtest::Jq(blurs, project) != "1"; ++i) desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(blurs, project), "1");
    // Corner 1 moved up and left (the drag threshold keeps the first few pixels), the rest stayed.
    const std::string corners = vxtest::Jq(".Groups[0].Timelines[0].Layers[1].Setup.Nodes[] | select(.Type == 150) | "
                                           ".Data.Setup.Base.Polygons[0].Nodes",
                                           project);
    rapidjson::Document d;
    d.Parse(corners.c_str());
    ASSERT_TRUE(d.IsArray() && d.Size() == 8u) << corners;
    EXPECT_LT(d[0].GetDouble(), 0.25 - 0.03) << corners;
    EXPECT_LT(d[1].GetDouble(), 0.25 - 0.03) << corners;
    const double others[6] = {0.75, 0.25, 0.75, 0.75, 0.25, 0.75};
    for (rapidjson::SizeType i = 2; i < 8; ++i) EXPECT_NEAR(d[i].GetDouble(), others[i - 2], 1e-6) << corners;
}
