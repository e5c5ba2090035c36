// The viewport's gestures in the running desktop program with real X input: a model asset
// dragged from the Assets window onto the picture opens its creation popup with that model
// chosen, a model from a "Props" folder lands on the floor as a prop, and a double click on a
// DMX fixture opens the fixture editor, the toolbar's "People" click puts a person on the floor
// and a timeline named in Chinese shows its name; FILE > "Save" then writes what was made.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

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

    // A double click on the fixture, found as the one black panel in the picture, opens the
    // fixture editor on its model.
    const vxtest::PngImage shot = desktop.Screenshot();
    long sumX = 0, sumY = 0, dark = 0;
    for (int y = 40; y < 580 && y < shot.height; ++y)
        for (int x = 40; x < 1360 && x < shot.width; ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (p[0] < 12 && p[1] < 12 && p[2] < 12) sumX += x, sumY += y, ++dark;
        }
    ASSERT_GT(dark, 200) << "no fixture panel in the picture";
    ASSERT_TRUE(desktop.DoubleClick({int(sumX / dark), int(sumY / dark)})) << desktop.Error();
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
