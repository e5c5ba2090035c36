// The five texture-node editors in the running desktop program, driven with real X input. One
// layer holds a red-and-blue checkerboard feeding a crop, a soft edge, a perspective warp and a
// warp & blend in a chain, and a polygon mask with the checkerboard as its reference helper;
// two Render texture nodes pull both chains every frame while the timeline plays. From the
// layer's node window each node's "Setup" opens its editor (which folds the node window away;
// its title bar's arrow brings it back), where the main gesture is made with the mouse: in one
// run a warp corner, a perspective corner and the soft edge's right handle are dragged, in the
// other the crop area and (after a click that picks the polygon) a mask point. File > "Save
// project" and "Quit"; the saved project, read with jq, holds each moved value, every other
// value as it was written.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;
using vxtest::WithData;

// The pictures' size: small, so that a loaded machine still draws the chain at a useful rate.
constexpr int kMappingEditorsW = 480, kMappingEditorsH = 270;
constexpr int kMappingEditorsLayer = 5022;

// The node moved to the canvas position (x, y).
std::string Place(std::string node, float x, float y)
{
    const std::string pos = "\"Pos\": [";
    const size_t at = node.find(pos);
    if (at == std::string::npos) return node;
    const size_t end = node.find(']', at);
    node.replace(at, end + 1 - at, pos + std::to_string(x) + ", " + std::to_string(y) + "]");
    return node;
}

// A checkerboard of pure red and pure blue cells: colours no part of the editors draws, so
// that the picture's place on an editor's canvas can be found on a screenshot.
std::string Checker(int id)
{
    const std::string size = "[" + std::to_string(kMappingEditorsW) + ", " + std::to_string(kMappingEditorsH) + "]";
    return Node(id, 182, "Checkerboard", 200.0f, "",
                Pin(id, "CheckerResolutio", 21, "Resolution", false, Value(size)) + "," +
                    Pin(id, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": 8})") + "," +
                    Pin(id, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": 4})") + "," +
                    Pin(id, "CheckerColorOneA", 6, "Color 1", false, Value("[1, 0, 0, 1]")) + "," +
                    Pin(id, "CheckerColorTwoA", 6, "Color 2", false, Value("[0, 0, 1, 1]")),
                Pin(id, "CheckerOutputAaa", 7, "Output", true), kMappingEditorsLayer);
}

// The editor nodes stand on two rows, left to right in the order of their "Setup" buttons;
// the source and the render nodes on a row above them.
constexpr float kSourceRow = -300.0f, kEditorRowA = 50.0f, kEditorRowB = 350.0f;

std::string MaskNode(int id)
{
    const std::string data =
        R"({"Setup": {"EditCol": [0, 1, 0], "Overlay": 100, "Labels": true, "Mask": {"Polygons": [)"
        R"({"VXId": 7301, "VXType": 18, "Parent": )" +
        std::to_string(id) +
        R"(, "Name": "Polygon 1", "Enabled": true, "Swap": false,)"
        R"( "Nodes": [0.3, 0.3, 0.7, 0.3, 0.7, 0.7, 0.3, 0.7], "Gradient": [0.3, 0.5, 0.7, 0.5], "Type": 2,)"
        R"( "Uniform": 1}]}}})";
    return Place(WithData(Node(id, 124, "Texture mask", 24.0f, "",
                               Pin(id, "MaskResolutionAa", 21, "Resolution", false,
                                   Value("[" + std::to_string(kMappingEditorsW) + ", " + std::to_string(kMappingEditorsH) + "]")) +
                                   "," + Pin(id, "MaskHelperAaaaaa", 7, "Reference helper", false),
                               Pin(id, "MaskOutputAaaaaa", 7, "Mask", true), kMappingEditorsLayer),
                          data),
                 24.0f, kEditorRowA);
}

std::string CropNode(int id)
{
    return Place(WithData(Node(id, 122, "Texture crop", 224.0f, "", Pin(id, "CropInputAaaaaaa", 7, "Input", false),
                               Pin(id, "CropOutputAaaaaa", 7, "Output", true), kMappingEditorsLayer),
                          R"({"CropWindow": {"EditCol": [0, 1, 0], "Crop": {"VXId": 7311, "VXType": 17, "Area": [0, 0, 1, 1]}}})"),
                 224.0f, kEditorRowB);
}

std::string SoftedgeNode(int id)
{
    return Place(
        WithData(Node(id, 125, "Texture softedge", 424.0f, "", Pin(id, "SoftInputAaaaaaa", 7, "Input", false),
                      Pin(id, "SoftOutputAaaaaa", 7, "Output", true), kMappingEditorsLayer),
                 R"({"Setup": {"Softedge": {"VXId": 7321, "VXType": 18, "EditCol": [0, 1, 0], "Nodes": [0, 0, 0, 0],)"
                 R"( "Exp": 1.0, "Lum": [1, 1, 1], "Mode": 0, "DrawHandles": false, "Outer": [0, 0, 1, 0, 1, 1, 0, 1],)"
                 R"( "Inner": [0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8]}}})"),
        424.0f, kEditorRowA);
}

std::string PerspectiveNode(int id)
{
    return Place(WithData(Node(id, 126, "Texture perspective warp", 624.0f, "",
                               Pin(id, "PerspInputAaaaaa", 7, "Input", false),
                               Pin(id, "PerspOutputAaaaa", 7, "Output", true), kMappingEditorsLayer),
                          R"({"Setup": {"EditCol": [0, 1, 0], "Warping": {"VXId": 7331, "VXType": 18, "SMAA": false,)"
                          R"( "Nodes": [0, 0, 1, 0, 1, 1, 0, 1], "Render": false, "Render.Size": 16}}})"),
                 624.0f, kEditorRowB);
}

// Stored the way files without a "VersionTag" keep it: the object's keys directly in the
// window's value. Corners 0..3: upper left, upper right, bottom right, bottom left.
std::string WarpNode(int id)
{
    return Place(WithData(Node(id, 28, "Texture warp & blend", 824.0f, "", Pin(id, "WarpInputAaaaaaa", 7, "Input", false),
                               Pin(id, "WarpOutputAaaaaa", 7, "Output", true), kMappingEditorsLayer),
                          R"({"WarpWindow": {"EditCol": [0, 1, 0], "LuminanceValue": 0.5, "Exponent": 2.0,)"
                          R"( "WEnabled": true, "SEnabled": false, "SPoints": [0, 0, 1, 1], "Mode": 1,)"
                          R"( "Bounds": [0, 0, 1, 1], "Splits": [0, 0],)"
                          R"( "Points": [0, 0.25, 0.25, 1, 0.75, 0.25, 2, 0.75, 0.75, 3, 0.25, 0.75],)"
                          R"( "Helpers": false, "Helpers.Size": 16}})"),
                 824.0f, kEditorRowA);
}

std::string MappingEditorsProject()
{
    const std::string nodes = Place(vxtest::TickNode(1, "TickRunOutputAaa", kMappingEditorsLayer), 24.0f, kSourceRow) + "," + Place(Checker(2), 200.0f, kSourceRow) + "," +
                              MaskNode(3) + "," + CropNode(4) + "," + SoftedgeNode(5) + "," + PerspectiveNode(6) +
                              "," + WarpNode(7) + "," + Place(vxtest::RenderTextureNode(8, "RendAa", "7001", kMappingEditorsLayer), 600.0f, kSourceRow) +
                              "," + Place(vxtest::RenderTextureNode(9, "RendBb", "7001", kMappingEditorsLayer), 900.0f, kSourceRow);
    const std::string wires =
        Wire(20, "TickRunOutputAaa", "RendAaInLifeAaaa", kMappingEditorsLayer) + "," +
        Wire(21, "RendAaOutLifeAaa", "RendBbInLifeAaaa", kMappingEditorsLayer) + "," +
        Wire(22, "CheckerOutputAaa", "MaskHelperAaaaaa", kMappingEditorsLayer) + "," +
        Wire(23, "CheckerOutputAaa", "CropInputAaaaaaa", kMappingEditorsLayer) + "," +
        Wire(24, "CropOutputAaaaaa", "SoftInputAaaaaaa", kMappingEditorsLayer) + "," +
        Wire(25, "SoftOutputAaaaaa", "PerspInputAaaaaa", kMappingEditorsLayer) + "," +
        Wire(26, "PerspOutputAaaaa", "WarpInputAaaaaaa", kMappingEditorsLayer) + "," +
        Wire(27, "WarpOutputAaaaaa", "RendAaTextureAaa", kMappingEditorsLayer) + "," +
        Wire(28, "MaskOutputAaaaaa", "RendBbTextureAaa", kMappingEditorsLayer);
    const std::string size = "[" + std::to_string(kMappingEditorsW) + ", " + std::to_string(kMappingEditorsH) + "]";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Viewport": {"Objects": [{"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern",
    "Data": {"Res": )") + size + R"(, "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}, {"VXId": 5023, "VXType": 16, "Name": "Track 2"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Editors", "Timeline": 5020, "Pos": [0.0, 1.0], "Size": 600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}]}]}
  ],
  "Focused": 5020
})";
}

// The nodes' records in the saved layer, by node type.
std::string NodeData(int type, const std::string& path)
{
    return ".Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == " + std::to_string(type) + ") | .Data" + path;
}

// The place of the red-and-blue picture within the box: the rows and columns where it shows
// along a good part of their length.
std::optional<vxtest::ScreenBox> FindPicture(const vxtest::PngImage& shot, vxtest::ScreenBox within)
{
    auto coloured = [&](int x, int y) {
        const unsigned char* c = shot.At(x, y);
        return (c[0] >= 150 && c[1] <= 110 && c[2] <= 110) || (c[2] >= 150 && c[0] <= 110 && c[1] <= 110);
    };
    const int x0 = std::max(0, within.x), y0 = std::max(0, within.y);
    const int x1 = std::min(shot.width, within.x + within.w), y1 = std::min(shot.height, within.y + within.h);
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
    {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += coloured(x, y);
        if (n >= 60)
        {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    for (int x = x0; x < x1; ++x)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += coloured(x, y);
        if (n >= 40)
        {
            if (left < 0) left = x;
            right = x;
        }
    }
    if (left < 0 || top < 0) return std::nullopt;
    return vxtest::ScreenBox{left, top, right - left + 1, bottom - top + 1};
}

// A point of the picture in normalized image coordinates, on the screen.
vxtest::ScreenPoint OnPicture(const vxtest::ScreenBox& picture, double u, double v)
{
    return {picture.x + static_cast<int>(std::lround(u * picture.w)),
            picture.y + static_cast<int>(std::lround(v * picture.h))};
}

// The numbers of a saved JSON array, or empty.
std::vector<double> Numbers(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    std::vector<double> out;
    if (!d.IsArray()) return out;
    for (const auto& v : d.GetArray())
        if (v.IsNumber()) out.push_back(v.GetDouble());
    return out;
}

// The "Setup" buttons on the shot, drawn at the node canvas's zoom, left to right.
std::vector<vxtest::ScreenPoint> FindSetupButtons(const vxtest::PngImage& shot)
{
    std::vector<vxtest::TextMatch> found;
    // The text face at the canvas zoom levels near the first one (8), then the older guesses.
    for (float pixels : {8 * 1.4f, 7 * 1.4f, 9 * 1.4f, 16.0f * 8.0f / 12.0f, 11.0f})
        for (const vxtest::TextMatch& m : vxtest::FindText(shot, "Setup", {0, 100, 1920, 900}, 0.85, pixels))
            found.push_back(m);
    std::sort(found.begin(), found.end(),
              [](const vxtest::TextMatch& a, const vxtest::TextMatch& b) { return a.score > b.score; });
    std::vector<vxtest::ScreenPoint> setups;
    for (const vxtest::TextMatch& m : found)
    {
        const vxtest::ScreenPoint c = m.box.Centre();
        const bool seen = std::any_of(setups.begin(), setups.end(), [&](const vxtest::ScreenPoint& p) {
            return std::abs(p.x - c.x) < 20 && std::abs(p.y - c.y) < 10;
        });
        if (!seen) setups.push_back(c);
    }
    std::sort(setups.begin(), setups.end(),
              [](const vxtest::ScreenPoint& a, const vxtest::ScreenPoint& b) { return a.x < b.x; });
    return setups;
}

// The run through the editors, one at a time from the layer's node window.
class EditorRun
{
public:
    explicit EditorRun(vxtest::DesktopDriver& d) : desktop(d), shots(d.Program().Folder().Path()) {}

    // The node window shown with its five editor nodes. Opening an editor folds the other
    // floating windows into a stack of title bars beside the viewport; the node window's
    // arrow there unfolds it again at its place (and folds the editor in turn).
    bool ShowNodes()
    {
        if (setups.size() == 5) return true;
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            setups = FindSetupButtons(desktop.Screenshot());
            if (setups.size() == 5) return true;
            if (!Unfold()) return false;
        }
        return Fail("the node window shows " + std::to_string(setups.size()) + " \"Setup\" buttons, not 5");
    }

    bool Unfold()
    {
        vxtest::TextMatch stacked;
        if (!desktop.WaitForText("Editors", kStack, 3s, &stacked)) return true;
        if (!desktop.Click({stacked.box.x - 13, stacked.box.Centre().y})) return false;
        desktop.WaitFrames(5);
        return true;
    }

    // The node's "Setup" (0 mask, 1 crop, 2 soft edge, 3 perspective, 4 warp and blend)
    // clicked until the editor's title shows; then its red-and-blue picture found, of the
    // size given in screen pixels.
    bool Open(size_t node, const std::string& title, const std::string& shot, int width = 320, int height = 180)
    {
        // The node window comes back where it was, so the buttons found once stay valid.
        if (!ShowNodes()) return false;
        if (opened > 0 && !Unfold()) return false;
        ++opened;
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt)
        {
            if (attempt > 0 && !Unfold()) return false;
            // The pointer comes to rest beside the button first: xdotool's synchronous move
            // waits long for a move that starts where the pointer already is.
            const vxtest::ScreenPoint setup = setups[node];
            if (!desktop.MoveTo({setup.x - 2, setup.y})) return false;
            desktop.WaitFrames(2);
            if (!desktop.Click(setup)) return false;
            desktop.WaitFrames(4);
            shown = desktop.WaitForText(title, kTitles, 5s, &titleMatch);
        }
        if (!shown) return Fail("\"" + title + "\" did not open: " + desktop.Error());
        desktop.WaitFrames(3);
        const vxtest::PngImage image = desktop.Screenshot(shots / (shot + ".png"));
        // The canvas starts under the title bar; a new view shows the picture 96 x 288 pixels
        // into it at two thirds of its size (320 x 180 here).
        const vxtest::ScreenBox canvas{titleMatch.box.x - 40, titleMatch.box.y + titleMatch.box.h, 96 + 320 + 120,
                                       288 + 180 + 120};
        const std::optional<vxtest::ScreenBox> found = FindPicture(image, canvas);
        if (!found) return Fail("no picture on the canvas of \"" + title + "\"");
        picture = *found;
        if (std::abs(picture.w - width) > 6 || std::abs(picture.h - height) > 6)
            return Fail("the picture of \"" + title + "\" is " + std::to_string(picture.w) + " x " +
                        std::to_string(picture.h));
        return true;
    }

    // Presses on the handle (after the pointer has rested beside it, for the same reason as
    // above), drags it by the offset.
    bool DragBy(vxtest::ScreenPoint from, int dx, int dy, const std::string& shot)
    {
        if (!desktop.MoveTo({from.x - 2, from.y})) return false;
        desktop.WaitFrames(3);
        if (!desktop.Drag(from, {from.x + dx, from.y + dy}, 6)) return false;
        desktop.WaitFrames(3);
        desktop.Screenshot(shots / (shot + ".png"));
        return true;
    }

    bool Fail(const std::string& what)
    {
        error = what;
        return false;
    }

    // Where the folded windows stack (left of the main window, under the menu bar) and where
    // an editor's title bar shows (the top of the screen).
    static constexpr vxtest::ScreenBox kStack{0, 20, 200, 400};
    static constexpr vxtest::ScreenBox kTitles{0, 20, 1920, 120};

    vxtest::DesktopDriver& desktop;
    fs::path shots;
    std::vector<vxtest::ScreenPoint> setups;
    int opened = 0;
    vxtest::TextMatch titleMatch;
    vxtest::ScreenBox picture;
    std::string error;
};

// Starts the program on the project and opens the layer's node window from the timeline
// editor. The timeline plays (the layer's program runs only then) and its editor follows the
// playhead: the layer's bar fills the second lane, its label long scrolled away.
void OpenNodeWindow(vxtest::DesktopDriver& desktop, const fs::path& project)
{
    vxtest::WriteFile(project, MappingEditorsProject());
    ASSERT_EQ(vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Setup.Nodes | length", project), "9");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {lane.lanesLeft + 300, lane.row})) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "layer-window.png");
}

// FILE > "Save" (the saved file gains its "VersionTag"), then FILE > "Quit".
void SaveAndQuit(vxtest::DesktopDriver& desktop, const fs::path& project)
{
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    for (int i = 0; i < 100 && vxtest::Jq(".VersionTag", project) == "null"; ++i) desktop.WaitFrames(10);
    ASSERT_NE(vxtest::Jq(".VersionTag", project), "null");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

// The saved geometry of each editor node: moved as its gesture says, or as it was written.
void ExpectWarpAndBlendMoved(const fs::path& project, bool moved)
{
    // Corner 2 (index, x, y at 6, 7, 8) right and down; the other corners where they were.
    const std::vector<double> p = Numbers(vxtest::Jq(NodeData(28, ".WarpWindow | (.Warp // .) | .Points"), project));
    ASSERT_EQ(p.size(), 12u);
    const double start[12] = {0, 0.25, 0.25, 1, 0.75, 0.25, 2, 0.75, 0.75, 3, 0.25, 0.75};
    for (size_t i = 0; i < 12; ++i)
    {
        if (moved && (i == 7 || i == 8)) EXPECT_GT(p[i], start[i] + 0.03) << "warp point value " << i;
        else EXPECT_NEAR(p[i], start[i], 1e-6) << "warp point value " << i;
    }
}

void ExpectPerspectiveMoved(const fs::path& project, bool moved)
{
    // Corner 2 up and left; the other corners where they were.
    const std::vector<double> c = Numbers(vxtest::Jq(NodeData(126, ".Setup.Warping.Nodes"), project));
    ASSERT_EQ(c.size(), 8u);
    const double start[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (size_t i = 0; i < 8; ++i)
    {
        if (moved && (i == 4 || i == 5)) EXPECT_LT(c[i], start[i] - 0.05) << "perspective corner value " << i;
        else EXPECT_NEAR(c[i], start[i], 1e-6) << "perspective corner value " << i;
    }
}

void ExpectSoftedgeMoved(const fs::path& project, bool moved)
{
    // The right edge widened by about the drag (50 of 320 px); the other edges still 0.
    const std::vector<double> e = Numbers(vxtest::Jq(NodeData(125, ".Setup.Softedge.Nodes"), project));
    ASSERT_EQ(e.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        if (moved && i == 2)
        {
            EXPECT_GT(e[i], 0.10) << "soft edge " << i;
            EXPECT_LT(e[i], 0.20) << "soft edge " << i;
        }
        else
            EXPECT_NEAR(e[i], 0.0, 1e-6) << "soft edge " << i;
    }
}

void ExpectCropMoved(const fs::path& project, bool moved)
{
    // The area right and down, its size kept.
    const std::vector<double> a = Numbers(vxtest::Jq(NodeData(122, ".CropWindow.Crop.Area"), project));
    ASSERT_EQ(a.size(), 4u);
    if (moved)
    {
        EXPECT_GT(a[0], 0.04);
        EXPECT_GT(a[1], 0.04);
    }
    else
    {
        EXPECT_NEAR(a[0], 0.0, 1e-6);
        EXPECT_NEAR(a[1], 0.0, 1e-6);
    }
    EXPECT_NEAR(a[2] - a[0], 1.0, 1e-5);
    EXPECT_NEAR(a[3] - a[1], 1.0, 1e-5);
}

void ExpectMaskMoved(const fs::path& project, bool moved)
{
    // Point 3 right and down; the other points where they were.
    const std::vector<double> n = Numbers(vxtest::Jq(NodeData(124, ".Setup.Mask.Polygons[0].Nodes"), project));
    ASSERT_EQ(n.size(), 8u);
    const double start[8] = {0.3, 0.3, 0.7, 0.3, 0.7, 0.7, 0.3, 0.7};
    for (size_t i = 0; i < 8; ++i)
    {
        if (moved && (i == 4 || i == 5)) EXPECT_GT(n[i], start[i] + 0.03) << "mask point value " << i;
        else EXPECT_NEAR(n[i], start[i], 1e-6) << "mask point value " << i;
    }
}

}  // namespace

TEST(MappingEditorsDesktopRun, AWarpCornerAPerspectiveCornerAndASoftEdgeAreDraggedAndSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Editors";
    fs::create_directories(folder);
    const fs::path project = folder / "Editors.vx";
    ASSERT_NO_FATAL_FAILURE(OpenNodeWindow(desktop, project));

    EditorRun editor(desktop);
    // Downstream editors first: each one's picture is the one before it in the chain.
    // Warp and blend: its canvas shows the warped picture, the checkerboard in the quad of its
    // four corners (0.25 to 0.75 of the image); corner 2, the quad's bottom right, is dragged
    // right and down.
    ASSERT_TRUE(editor.Open(4, "Warp and blend setup", "warp-open", 160, 90)) << editor.error;
    ASSERT_TRUE(editor.DragBy(OnPicture(editor.picture, 1.0, 1.0), 30, 20, "warp-dragged"));

    // Perspective warp: corner 2 (the picture's bottom-right corner) dragged in.
    ASSERT_TRUE(editor.Open(3, "Perspective warp setup", "perspective-open")) << editor.error;
    ASSERT_TRUE(editor.DragBy(OnPicture(editor.picture, 1.0, 1.0), -48, -27, "perspective-dragged"));

    // Soft edge, simple mode: the right edge's handle (on the picture's right side while the
    // edge is 0) dragged left widens the right edge.
    ASSERT_TRUE(editor.Open(2, "Softedge setup", "softedge-open")) << editor.error;
    ASSERT_TRUE(editor.DragBy(OnPicture(editor.picture, 1.0, 0.5), -50, 0, "softedge-dragged"));

    ASSERT_NO_FATAL_FAILURE(SaveAndQuit(desktop, project));
    ExpectWarpAndBlendMoved(project, true);
    ExpectPerspectiveMoved(project, true);
    ExpectSoftedgeMoved(project, true);
    ExpectCropMoved(project, false);
    ExpectMaskMoved(project, false);
}

TEST(MappingEditorsDesktopRun, ACropAreaAndAMaskPointAreDraggedAndSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Editors";
    fs::create_directories(folder);
    const fs::path project = folder / "Editors.vx";
    ASSERT_NO_FATAL_FAILURE(OpenNodeWindow(desktop, project));
    const fs::path shots = desktop.Program().Folder().Path();

    EditorRun editor(desktop);
    // Crop: the area (the whole picture) dragged by its middle. Its outline and the picture's
    // overlap the picture's edge.
    ASSERT_TRUE(editor.Open(1, "Crop setup", "crop-open")) << editor.error;
    ASSERT_TRUE(editor.DragBy(OnPicture(editor.picture, 0.5, 0.5), 40, 24, "crop-dragged"));

    // Mask: a click inside the polygon picks it (its point labels show), then point 3 (at
    // 0.7, 0.7) is dragged right and down. A loaded machine may render the polygon's own mask
    // a few frames late, so the pick is given again until the labels show.
    ASSERT_TRUE(editor.Open(0, "Mask setup", "mask-open")) << editor.error;
    const vxtest::ScreenPoint first = OnPicture(editor.picture, 0.3, 0.3);
    const vxtest::ScreenBox labels{first.x, first.y, 60, 40};
    bool picked = false;
    for (int attempt = 0; attempt < 5 && !picked; ++attempt)
    {
        ASSERT_TRUE(desktop.Click(OnPicture(editor.picture, 0.5, 0.5)));
        desktop.WaitFrames(5);
        picked = desktop.WaitForText("01", labels, 3s);
    }
    ASSERT_TRUE(picked) << desktop.Error();
    desktop.Screenshot(shots / "mask-picked.png");
    ASSERT_TRUE(editor.DragBy(OnPicture(editor.picture, 0.7, 0.7), 32, 18, "mask-dragged"));

    ASSERT_NO_FATAL_FAILURE(SaveAndQuit(desktop, project));
    ExpectWarpAndBlendMoved(project, false);
    ExpectPerspectiveMoved(project, false);
    ExpectSoftedgeMoved(project, false);
    ExpectCropMoved(project, true);
    ExpectMaskMoved(project, true);
}
