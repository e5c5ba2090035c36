// The Properties window in the built program on the desktop back end, driven by real X input:
// one object clicked in the Objects window shows its inspector there; a second one added with
// Ctrl+click turns it into the panel that moves every selected object at once, "2 objects
// selected."; a drag on the x of its "Position" offset moves both objects by the same amount,
// Ctrl+S saves it, and Ctrl+Z takes the whole drag back in one step. A thrower's inspector
// has its own content settings: its "Horizontal flip" box, clicked, is saved and one Ctrl+Z
// takes it back.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kPropertiesProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7101, "VXType": 0, "Type": 11, "Name": "Crate", "Pos": [2, 0, 0],
     "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}},
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Truss", "Pos": [-2, 0, 0],
     "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}},
    {"VXId": 7103, "VXType": 0, "Type": 3, "Name": "Beam", "Pos": [0, 1, 4],
     "Data": {"Resolution": [320, 180], "Type": 0, "Flip": false}}]}
})";

const char* const kSavedFlip = R"(.Viewport.Objects[] | select(.Name == "Beam") | .Data.Flip)";

// The saved x of both objects, "[crate,truss]".
const char* const kSavedXs = R"([(.Viewport.Objects[] | select(.Name == "Crate") | .Pos[0]),
                            (.Viewport.Objects[] | select(.Name == "Truss") | .Pos[0])])";

bool ParseXPair(const std::string& text, double& a, double& b)
{
    return std::sscanf(text.c_str(), "[%lf,%lf]", &a, &b) == 2;
}

// Ctrl+S, then the saved x pair once it is no longer `before`.
std::string SaveAndReadXs(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& before)
{
    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string now;
    for (int i = 0; i < 100; ++i)
    {
        now = vxtest::Jq(kSavedXs, project);
        if (now != before && now != "null") break;
        desktop.WaitFrames(10);
    }
    return now;
}
}  // namespace

TEST(PropertiesDesktopRun, OneObjectShowsItsInspectorTwoShareTheOffsetDragWhichSavesAndUndoesInOneStep)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Props";
    fs::create_directories(folder);
    const fs::path project = folder / "Props.vx";
    vxtest::WriteFile(project, kPropertiesProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const std::string start = vxtest::Jq(kSavedXs, project);
    ASSERT_EQ(start, "[2,-2]");

    // The Objects window is a tab of the workspace; its Window menu row brings it in front (or,
    // when it already was, closes it, and the next opens it again).
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Crate", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Objects")) << desktop.Error();
    }
    vxtest::TextMatch crate, truss, properties;
    ASSERT_TRUE(desktop.WaitForText("Crate", {}, 10s, &crate)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Truss", {crate.box.x - 80, crate.box.y - 80, 600, 400}, 5s, &truss))
        << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("PROPERTIES", {}, 5s, &properties)) << desktop.Error();
    // The Properties window: below its title, as wide as the screen's rest.
    const vxtest::ScreenBox panel{properties.box.x - 10, properties.box.y, desktop.Window().w - properties.box.x + 10,
                                  desktop.Window().h - properties.box.y};

    // One object: its inspector, which names it.
    ASSERT_TRUE(desktop.Click(crate.box.Centre())) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Crate", panel, 10s)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "properties-one.png");

    // Ctrl+click adds the second: the panel for both.
    ASSERT_TRUE(desktop.KeyDown("ctrl")) << desktop.Error();
    ASSERT_TRUE(desktop.Click(truss.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.KeyUp("ctrl")) << desktop.Error();
    vxtest::TextMatch count, offset;
    ASSERT_TRUE(desktop.WaitForText("2 objects selected.", panel, 10s, &count)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Offset", panel, 5s, &offset)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "properties-two.png");

    // "Position" is the first row under "Offset": its x field starts at the row's left.
    std::vector<vxtest::TextMatch> positions = desktop.FindWholeText("Position", {panel.x, offset.box.y, panel.w, 80});
    ASSERT_FALSE(positions.empty()) << "no Position row under Offset";
    std::sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) { return a.box.y < b.box.y; });
    const int rowY = positions.front().box.Centre().y;
    const vxtest::ScreenPoint xField{panel.x + 50, rowY};
    ASSERT_TRUE(desktop.Drag(xField, {xField.x + 120, rowY}, 12)) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "properties-dragged.png");
    const std::string moved = SaveAndReadXs(desktop, project, start);
    double crateX = 0, trussX = 0;
    ASSERT_TRUE(ParseXPair(moved, crateX, trussX)) << moved;
    // Both by the same amount, to the right (0.01 a pixel, less the pixels before a drag counts).
    EXPECT_GT(crateX - 2.0, 0.3) << moved;
    EXPECT_NEAR(crateX - 2.0, trussX + 2.0, 1e-4) << moved;

    // The drag is one step: one Ctrl+Z puts both back.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndReadXs(desktop, project, moved), start);

    // The thrower alone: its inspector's "Horizontal flip", a box left of its label.
    vxtest::TextMatch beam, flip;
    ASSERT_TRUE(desktop.WaitForText("Beam", {crate.box.x - 80, crate.box.y - 80, 600, 400}, 5s, &beam))
        << desktop.Error();
    ASSERT_TRUE(desktop.Click(beam.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Horizontal flip", panel, 10s, &flip)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "properties-thrower.png");
    ASSERT_EQ(vxtest::Jq(kSavedFlip, project), "false");
    auto saveAndReadFlip = [&](const std::string& before) {
        EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
        std::string now;
        for (int i = 0; i < 100; ++i)
        {
            now = vxtest::Jq(kSavedFlip, project);
            if (now != before && now != "null") break;
            desktop.WaitFrames(10);
        }
        return now;
    };
    ASSERT_TRUE(desktop.Click({flip.box.x - 12, flip.box.Centre().y})) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(saveAndReadFlip("false"), "true");
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(saveAndReadFlip("true"), "false") << "one step";

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
