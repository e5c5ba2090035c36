// The viewport's gestures in the running desktop program with real X input: a model asset
// dragged from the Assets window onto the picture opens its creation popup with that model
// chosen, a model from a "Props" folder lands on the floor as a prop, and a double click on a
// DMX fixture opens the fixture editor, the toolbar's "People" click puts a person on the floor
// and a timeline named in Chinese shows its name; FILE > "Save" then writes what was made.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string PanelModelFile()
{
    std::string text = "<fixture><manufacturer><name>Tests</name><dateofcreation>2026-01-01 10:00:00</dateofcreation>"
                       "</manufacturer><product><name>Test Panel</name><shape>grid</shape><gridrows>2</gridrows>"
                       "<gridcolumns>2</gridcolumns><objreference></objreference><pixel><type>RGB</type></pixel>"
                       "<notes>made by the viewport gestures run</notes></product><properties><panel><width>100</width>"
                       "<height>100</height></panel></properties><pixels>";
    for (int i = 0; i < 4; ++i)
    {
        char pixel[96];
        std::snprintf(pixel, sizeof pixel, "<pixel i=\"%d\"><rx>%g</rx><ry>%g</ry></pixel>", i, -0.25 + 0.5 * (i % 2),
                      -0.25 + 0.5 * (i / 2));
        text += pixel;
    }
    return text + "</pixels><order>0;1;2;3</order></fixture>";
}

// The lowest button of the viewport's toolbar, the column of icons at the window's left edge
// above the TIMELINES window: the Tools section's last one.
std::optional<vxtest::ScreenPoint> LowestToolbarButton(const vxtest::PngImage& shot, int above)
{
    int last = -1, first = -1;
    for (int y = 30; y < above && y < shot.height; ++y)
    {
        bool ink = false;
        for (int x = 4; x < 30 && !ink; ++x)
        {
            const unsigned char* p = shot.At(x, y);
            ink = p[0] > 170 && p[1] > 170 && p[2] > 170;
        }
        if (!ink) continue;
        if (y > last + 6) first = y;  // a new icon begins below a gap
        last = y;
    }
    if (last < 0) return std::nullopt;
    return vxtest::ScreenPoint{16, (first + last) / 2};
}

// The black pixels of the picture (the fixture panel, and the person once one stands there),
// as indexes into the screenshot.
std::vector<int> BlackPixels(const vxtest::PngImage& shot)
{
    std::vector<int> black;
    for (int y = 40; y < 580 && y < shot.height; ++y)
        for (int x = 40; x < 1360 && x < shot.width; ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (p[0] < 12 && p[1] < 12 && p[2] < 12) black.push_back(y * shot.width + x);
        }
    return black;
}

// A point well inside the fixture panel (black before anything else stood in the picture) and
// still black, clear of what turned black since: the person stands at a random point of the
// floor, black as the panel, and may stand beside it or in front of it. Of the points 30 px or
// more from the person, the one nearest the panel's middle.
std::optional<vxtest::ScreenPoint> FixturePoint(const std::vector<int>& panel, const vxtest::PngImage& now)
{
    const std::vector<int> black = BlackPixels(now);
    std::vector<char> inPanel(static_cast<size_t>(now.width) * now.height, 0);
    std::vector<int> added;
    for (int at : panel) inPanel[at] = 1;
    for (int at : black)
        if (inPanel[at]) inPanel[at] = 2;
        else added.push_back(at);
    long cx = 0, cy = 0;
    for (int at : panel) cx += at % now.width, cy += at / now.width;
    cx /= static_cast<long>(panel.size()), cy /= static_cast<long>(panel.size());

    std::optional<vxtest::ScreenPoint> best;
    long bestClear = -1, bestFromMiddle = 0;
    for (int at : panel)
    {
        const int x = at % now.width, y = at / now.width;
        bool inside = inPanel[at] == 2;
        for (int dy = -4; dy <= 4 && inside; ++dy)
            for (int dx = -4; dx <= 4 && inside; ++dx)
            {
                const int nx = x + dx, ny = y + dy;
                inside = nx >= 0 && ny >= 0 && nx < now.width && ny < now.height && inPanel[ny * now.width + nx] == 2;
            }
        if (!inside) continue;
        long clear = 30 * 30;
        for (int other : added)
        {
            const long ox = other % now.width - x, oy = other / now.width - y;
            clear = std::min(clear, ox * ox + oy * oy);
        }
        const long fromMiddle = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (clear > bestClear || (clear == bestClear && fromMiddle < bestFromMiddle))
            bestClear = clear, bestFromMiddle = fromMiddle, best = vxtest::ScreenPoint{x, y};
    }
    // A point as near as 3 px to the person is on its edge over the panel: none is clear.
    if (bestClear < 9) return std::nullopt;
    return best;
}

// The asset's row in the Assets window: its type icon stands just left of its name.
bool DragAssetTo(vxtest::DesktopDriver& desktop, const std::string& name, const vxtest::ScreenBox& assets,
                 vxtest::ScreenPoint to)
{
    vxtest::TextMatch row;
    if (!desktop.WaitForText(name, assets, 10s, &row)) return false;
    const vxtest::ScreenPoint icon{row.box.x - 20, row.box.Centre().y};
    return desktop.Drag(icon, to, 16);
}
}  // namespace

TEST(ViewportGesturesDesktopRun, DroppedModelsAskOrLandOnTheFloorAndAFixtureOpensItsEditor)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    vxtest::WriteFile(desktop.Program().DataDir() / "fixtures" / "Test Panel.xml", PanelModelFile());
    // A people model in the props library gives the toolbar its "People" button.
    vxtest::WriteFile(desktop.Program().DataDir() / "props" / "person.obj",
                      "o Person\nv -0.2 0 0\nv 0.2 0 0\nv 0 1.8 0\nf 1 2 3\n");
    const fs::path folder = desktop.Program().Folder().Path() / "Stage";
    fs::create_directories(folder / "Assets" / "Props");
    const fs::path set = folder / "Assets" / "set.obj";
    const fs::path chair = folder / "Assets" / "Props" / "chair.obj";
    vxtest::WriteFile(set, "o Deck\nv -1 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    vxtest::WriteFile(chair, "o Seat\nv 0 0 0\nv 0.5 0 0\nv 0 0.5 0\nf 1 2 3\n");
    const fs::path project = folder / "Stage.vx";
    // The fixture to the left, away from where the models land.
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "DAssets": [
        {"VXId": 6100, "VXType": 12, "Type": 4, "Name": "Stage set", "Path": ")" + set.string() + R"("},
        {"VXId": 6101, "VXType": 12, "Type": 4, "Name": "Chair", "Path": ")" + chair.string() + R"("}], "RAssets": [],
      "Groups": [{"VXId": 7200, "VXType": 38, "Name": "Show", "Timelines": [
        {"VXId": 7201, "VXType": 19, "Name": "舞台时间线", "Duration": 600.0, "AutoDuration": false, "Lanes": [],
         "Layers": []}]}],
      "Focused": 7201,
      "Viewport": {"Objects": [{"VXId": 7100, "VXType": 0, "Type": 6, "Name": "Panel", "Pos": [-2, 1, 2],
        "Data": {"Fixture": "Test Panel", "Start universe": 1, "Start channel": 1, "Enabled": false}}]}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The timeline's Chinese name in the TIMELINES window, drawn in the interface face as
    // FreeType draws it; the same characters in another order are nowhere.
    ASSERT_TRUE(desktop.WaitForText("舞台时间线", {}, 20s)) << desktop.Error();
    EXPECT_TRUE(desktop.FindText("线间时台舞").empty());

    // The fixture panel, the one black thing in the picture before the person stands there.
    std::vector<int> panel;
    for (int i = 0; i < 100 && panel.size() <= 200; ++i)
    {
        panel = BlackPixels(desktop.Screenshot());
        if (panel.size() <= 200) desktop.WaitFrames(5);
    }
    ASSERT_GT(panel.size(), 200u) << "no fixture panel in the picture";

    // "People": the toolbar's last button, named by its tooltip; a click puts a person on the
    // floor.
    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 10s, &timelines)) << desktop.Error();
    const std::optional<vxtest::ScreenPoint> people = LowestToolbarButton(desktop.Screenshot(), timelines.box.y);
    ASSERT_TRUE(people.has_value()) << "no toolbar buttons";
    ASSERT_TRUE(desktop.MoveTo(*people)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("People", {people->x, people->y - 40, 400, 120}, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(*people)) << desktop.Error();
    desktop.WaitFrames(20);

    // The Assets tab of the right-hand column, beside the picture.
    const vxtest::ScreenBox column{1371, 22, 549, 512};
    ASSERT_TRUE(desktop.ClickText("ASSETS", {1371, 22, 549, 40})) << desktop.Error();
    desktop.WaitFrames(10);

    // The chair from "Props": a prop standing on the floor, no question asked.
    ASSERT_TRUE(DragAssetTo(desktop, "Chair", column, {900, 480})) << desktop.Error();
    desktop.WaitFrames(20);

    // The set: its creation popup opens with the set chosen; "Add" makes it.
    ASSERT_TRUE(DragAssetTo(desktop, "Stage set", column, {1150, 450})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("3D Model", {}, 20s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "model-popup.png");
    ASSERT_TRUE(desktop.ClickText("Add", {700, 200, 1220, 880})) << desktop.Error();
    desktop.WaitFrames(20);

    // A double click on the fixture opens the fixture editor on its model.
    const std::optional<vxtest::ScreenPoint> fixture = FixturePoint(panel, desktop.Screenshot());
    ASSERT_TRUE(fixture.has_value()) << "the fixture panel is hidden";
    ASSERT_TRUE(desktop.DoubleClick(*fixture)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("FIXTURE EDITOR", {}, 20s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "fixture-editor.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string props = "[.Viewport.Objects[]? | select(.Type == 15 and .Data.Prop == null)]";
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(props + " | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(props + " | .[0].Pos[1] | . * . < 0.000001", project), "true") << vxtest::Jq(".Viewport", project);
    // The person the "People" click made stands on the floor.
    const std::string persons = "[.Viewport.Objects[]? | select(.Type == 15 and .Data.Prop == \"person.obj\")]";
    EXPECT_EQ(vxtest::Jq(persons + " | length", project), "1") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(persons + " | .[0].Pos[1] | . * . < 0.000001", project), "true") << vxtest::Jq(".Viewport", project);
    const std::string models = "[.Viewport.Objects[]? | select(.Type == 12)]";
    EXPECT_EQ(vxtest::Jq(models + " | length", project), "1") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(models + " | .[0].Data.Asset", project), "6100") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
