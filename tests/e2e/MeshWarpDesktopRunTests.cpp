// A mesh warp edited in the running desktop program with real X input: Window > "Output maps";
// a WUXGA output added from the OUTPUTS pane's menu; a video screen's arrow dragged from the
// OBJECTS pane onto it, which maps the screen's picture there; "Create layout" from the new area's menu; the layout's mesh warp
// switched on from its header menu and its "Setup" opened; the middle grid point dragged right
// and down; FILE > "Save". The saved "Video.Output" holds the area, its layout and the
// moved point, the other points unmoved.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kMeshWarpProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 1, "Name": "Screen", "Pos": [0, 1, 0], "Size": [2, 1.125, 0.01],
     "Data": {"Resolution": [1280, 720]}}]},
  "Video.Output": {"Inputs": [{"Object": 7102, "VXId": 7111, "Hash": "ScreenSourceAbcd", "Blocks": []}], "Outputs": []}
})";

const char* const kWarpPoints = "[.\"Video.Output\".Outputs[0] | .. | objects | select(.Type? == 127) | "
                                ".Data.Setup.Warping.WarpNodes[]?.Node]";

// The best match of a label drawn at any of the node canvas's text sizes.
std::optional<vxtest::TextMatch> FindScaled(const vxtest::PngImage& shot, const std::string& label,
                                            vxtest::ScreenBox within = {})
{
    std::vector<vxtest::TextMatch> all;
    // The text face at the canvas zoom levels near the first one (8), then the older guesses.
    for (float pixels : {8 * 1.4f, 7 * 1.4f, 9 * 1.4f, 16.0f * 8.0f / 12.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 16.0f})
        for (const vxtest::TextMatch& m : vxtest::FindText(shot, label, within, 0.8, pixels)) all.push_back(m);
    if (all.empty()) return std::nullopt;
    return *std::max_element(all.begin(), all.end(),
                             [](const vxtest::TextMatch& a, const vxtest::TextMatch& b) { return a.score < b.score; });
}

bool Same(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The crossing of the mesh's lines nearest `estimate`: pixels from which a line of one colour
// runs at least `arm` pixels each way, both across and down, beyond the point's handle (the
// first 10 pixels, which the handle covers), each line thin (the ground 4 pixels either side
// of it is another colour, so that a stretch of plain ground never passes for a line). A line
// whose centre falls on a pixel edge covers two pixel rows, one centred on a pixel covers one
// fully and its neighbours in part: the crossing is the middle of the pixels that pass next
// to the nearest one.
std::optional<vxtest::ScreenPoint> FindMeshCrossing(const vxtest::PngImage& shot, vxtest::ScreenPoint estimate,
                                                    int reach = 20, int arm = 30)
{
    const int margin = arm + 5;
    auto passes = [&](int x, int y)
    {
        const unsigned char* c = shot.At(x, y);
        for (int k = 10; k <= arm; ++k)
            if (!Same(shot.At(x + k, y), c) || !Same(shot.At(x - k, y), c) || !Same(shot.At(x, y + k), c) ||
                !Same(shot.At(x, y - k), c))
                return false;
        return !Same(shot.At(x - 4, y + 15), c) && !Same(shot.At(x + 4, y + 15), c) &&
               !Same(shot.At(x + 15, y - 4), c) && !Same(shot.At(x + 15, y + 4), c);
    };
    std::vector<vxtest::ScreenPoint> found;
    for (int y = std::max(margin, estimate.y - reach); y <= std::min(shot.height - margin - 1, estimate.y + reach); ++y)
        for (int x = std::max(margin, estimate.x - reach); x <= std::min(shot.width - margin - 1, estimate.x + reach); ++x)
            if (passes(x, y)) found.push_back({x, y});
    if (found.empty()) return std::nullopt;
    auto distance = [&](vxtest::ScreenPoint p) { return std::abs(p.x - estimate.x) + std::abs(p.y - estimate.y); };
    const vxtest::ScreenPoint nearest =
        *std::min_element(found.begin(), found.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
    int sx = 0, sy = 0, n = 0;
    for (const vxtest::ScreenPoint& p : found)
        if (std::abs(p.x - nearest.x) <= 2 && std::abs(p.y - nearest.y) <= 2)
        {
            sx += p.x;
            sy += p.y;
            ++n;
        }
    return vxtest::ScreenPoint{(2 * sx + n) / (2 * n), (2 * sy + n) / (2 * n)};
}

}  // namespace

TEST(MeshWarpDesktopRun, AnAreaMappedOntoAnOutputGetsALayoutWhoseMeshWarpPointIsDraggedAndSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Warp";
    fs::create_directories(folder);
    const fs::path project = folder / "Warp.vx";
    vxtest::WriteFile(project, kMeshWarpProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const fs::path shots = desktop.Program().Folder().Path();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch outputs;
    if (!desktop.WaitForText("OUTPUTS", {}, 5s, &outputs))
    {
        // A window kept open by the workspace closes on the first click; the second opens it.
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Output maps")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("OUTPUTS", {}, 10s, &outputs)) << desktop.Error();
    }
    vxtest::TextMatch objects;
    ASSERT_TRUE(desktop.WaitForText("OBJECTS", {}, 5s, &objects)) << desktop.Error();

    // A WUXGA output from the OUTPUTS pane's menu.
    vxtest::TextMatch output;
    ASSERT_TRUE(desktop.RightClick({outputs.box.x + outputs.box.w + 120, outputs.box.y + 60})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Add standard:", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("WUXGA")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Video output 1", {outputs.box.x - 10, outputs.box.y, 1200, 400}, 10s, &output))
        << desktop.Error();

    // The screen in the OBJECTS pane: its two label lines (name, size) stand 8 px above its
    // picture, which is drawn at a twelfth of its size; its arrow sits right-aligned just below
    // the picture.
    vxtest::TextMatch screen;
    ASSERT_TRUE(desktop.WaitForText("Screen", {objects.box.x - 10, objects.box.y, 1200, outputs.box.y - objects.box.y},
                                    10s, &screen))
        << desktop.Error();
    const vxtest::PngImage maps = desktop.Screenshot(shots / "output-maps.png");
    const std::optional<int> screenTop = vxtest::FirstEdgeBelow(maps, screen.box.x + 20, screen.box.y + 2 * screen.box.h + 1);
    ASSERT_TRUE(screenTop) << "no picture under the screen's label";
    const vxtest::ScreenPoint arrow{screen.box.x + 1280 / 12 - 10, *screenTop + 720 / 12 + 10};
    // The output's picture (160 x 100 px) lies below its two label lines.
    const std::optional<int> outputTop = vxtest::FirstEdgeBelow(maps, output.box.x + 20, output.box.y + 2 * output.box.h + 1);
    ASSERT_TRUE(outputTop) << "no picture under the output's label";
    const vxtest::ScreenPoint target{output.box.x + 40, *outputTop + 20};
    // The new area shows its label "A" on the output.
    const vxtest::ScreenBox outputPicture{output.box.x - 2, *outputTop - 2, 164, 104};
    ASSERT_TRUE(desktop.MoveTo(arrow)) << desktop.Error();
    ASSERT_TRUE(desktop.Drag(arrow, target, 12)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("A", outputPicture, 5s)) << desktop.Error();
    desktop.Screenshot(shots / "area-mapped.png");

    // The new area's menu: "Create layout" makes the layout and opens its window. The area
    // (107 x 60 px) covers the middle of the output's picture wherever the drop placed it.
    const vxtest::ScreenPoint area{output.box.x + 80, *outputTop + 50};
    ASSERT_TRUE(desktop.MoveTo(area)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick(area)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Create layout", {}, 5s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Create layout", {}, 1, 3s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Area:", {}, 10s)) << desktop.Error();
    desktop.Screenshot(shots / "layout.png");

    // The layout's mesh warp starts bypassed: its header menu switches it on. Its "Setup" button
    // is the layout's only one; the header lies three node rows (17 px at the canvas's zoom)
    // above it.
    desktop.WaitFrames(10);
    std::optional<vxtest::TextMatch> setup = FindScaled(desktop.Screenshot(), "Setup");
    ASSERT_TRUE(setup) << "no \"Setup\" on the mesh warp node";
    const vxtest::ScreenPoint header{setup->box.Centre().x, setup->box.Centre().y - 3 * 17};
    ASSERT_TRUE(desktop.MoveTo(header)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick(header)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Bypass", {header.x - 20, header.y - 20, 400, 300}, 5s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Bypass", {header.x - 20, header.y - 20, 400, 300})) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(shots / "warp-switched-on.png");
    ASSERT_TRUE(desktop.DismissPopup()) << desktop.Error();
    desktop.WaitFrames(5);

    // Its "Setup" opens "Mesh warp setup".
    vxtest::TextMatch editorTitle;
    ASSERT_TRUE(desktop.Click(setup->box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Mesh warp setup", {}, 5s, &editorTitle)) << desktop.Error();
    desktop.WaitFrames(10);
    const vxtest::PngImage editor = desktop.Screenshot(shots / "mesh-warp-setup.png");

    // A new view shows the 1280 x 720 picture 96 x 288 px into the canvas at two thirds of its
    // size (853 x 480), the canvas starting under the title bar; the middle point is where the
    // mesh's lines cross near there.
    const vxtest::ScreenPoint estimate{editorTitle.box.x - 20 + 96 + 426, editorTitle.box.y + editorTitle.box.h + 8 + 288 + 240};
    std::optional<vxtest::ScreenPoint> crossing = FindMeshCrossing(editor, estimate);
    ASSERT_TRUE(crossing) << "no mesh crossing near " << estimate.x << ", " << estimate.y;
    const vxtest::ScreenPoint middle = *crossing;
    // Once the point has moved, its lines no longer cross there. The picture of the mesh
    // follows the drag a frame or two later.
    ASSERT_TRUE(desktop.MoveTo(middle)) << desktop.Error();
    ASSERT_TRUE(desktop.Drag(middle, {middle.x + 80, middle.y + 48}, 16)) << desktop.Error();
    desktop.WaitFrames(10);
    EXPECT_FALSE(FindMeshCrossing(desktop.Screenshot(), middle, 3));
    desktop.Screenshot(shots / "point-dragged.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    std::string points;
    for (int i = 0; i < 500 && (points.empty() || points == "[]"); ++i)
    {
        points = vxtest::Jq(kWarpPoints, project);
        if (points.empty() || points == "[]") desktop.WaitFrames(2);
    }
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();

    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Outputs | length", project), "1");
    EXPECT_EQ(vxtest::Jq(".\"Video.Output\".Outputs[0].Name", project), "\"Video output 1\"");
    // The area and its layout.
    EXPECT_EQ(vxtest::Jq("[.\"Video.Output\".Outputs[0] | .. | objects | select(has(\"AreaEditor\"))] | length", project),
              "1");
    // The middle point of the 3 x 3 grid moved right and down; the others stayed on the grid.
    const std::string text = vxtest::Jq(kWarpPoints, project);
    rapidjson::Document d;
    d.Parse(text.c_str());
    ASSERT_TRUE(d.IsArray() && d.Size() == 9u) << text;
    for (rapidjson::SizeType i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(d[i].IsArray() && d[i].Size() == 2u) << text;
        const double gx = (i / 3) * 0.5, gy = (i % 3) * 0.5;
        if (i == 4)
        {
            EXPECT_GT(d[i][0].GetDouble(), 0.5 + 0.03) << text;
            EXPECT_GT(d[i][1].GetDouble(), 0.5 + 0.03) << text;
        }
        else
        {
            EXPECT_NEAR(d[i][0].GetDouble(), gx, 1e-6) << text;
            EXPECT_NEAR(d[i][1].GetDouble(), gy, 1e-6) << text;
        }
    }
}
