// The Autoblend window on the desktop with real X input: two projectors overlapping by half
// their images on a wall, each program showing its AutoBlend node's mask. F8 opens the window,
// its "Blend" button computes the masks (the shared halves turn mid grey in both columns of
// the window), and FILE > Save writes the project with its "Autoblend" section.
#include "e2e/DesktopDriver.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

std::string DeskKey(int projector, const char* name)
{
    std::string key = "D" + std::to_string(projector) + name;
    key.resize(16, 'a');
    return key;
}

std::string DeskMaskProgram(int projector, int index)
{
    const int base = 9100 + 10 * index;
    const std::string run = DeskKey(index, "TickRun"), inLife = DeskKey(index, "OutInLife"), mask = DeskKey(index, "BlendMask"),
                      texture = DeskKey(index, "OutTexture");
    const std::string tick = Node(base + 1, 1, "Tick", 24.0f, "", "", Pin(base + 1, run.c_str(), 9, "Run", true), projector);
    const std::string blend =
        Node(base + 2, 95, "AutoBlend", 24.0f, "", "", Pin(base + 2, mask.c_str(), 7, "Blend mask", true), projector);
    const std::string output = Node(base + 3, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(base + 3, inLife.c_str(), 9, "", false),
                                    Pin(base + 3, texture.c_str(), 7, "Texture", false), "", projector);
    return R"({"VXId": )" + std::to_string(base) + R"(, "Variables": [], "Nodes": [)" + tick + "," + blend + "," + output +
           R"(], "Connections": [)" + Wire(base + 4, run.c_str(), inLife.c_str(), projector) + "," +
           Wire(base + 5, mask.c_str(), texture.c_str(), projector) + R"(], "Comments": []})";
}

std::string TwoProjectorProject()
{
    const double vfov = 2.0 * std::atan(0.4 * 360.0 / 640.0) * 180.0 / 3.14159265358979323846;
    std::string objects = R"(
    {"VXId": 7300, "VXType": 0, "Type": 11, "Name": "Wall", "Pos": [2, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [20, 1, 12], "RenderMode": 1,
     "Data": {"Type": 0, "Autoblend": true, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}})";
    for (int i = 0; i < 2; ++i)
    {
        const int id = 7310 + i;
        objects += R"(,
    {"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 4, "Name": "Projector )" + std::to_string(i + 1) +
                   R"(", "Pos": [)" + std::to_string(4 * i) + R"(, 0, 10],
     "Data": {"Resolution": [640, 360], "Viewport": true, "Sources": [7300], "Setup": )" + DeskMaskProgram(id, i) +
                   R"(, "Capture": {"VFov": )" + std::to_string(vfov) +
                   R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
    }
    return R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [)" +
           objects + R"(]},
  "Autoblend": {"Ramp": 0.0, "BlendWithDistance": false}
})";
}

// Pixels of the picture's box whose three channels are all within 4 of the grey level.
int DeskGreyPixels(const vxtest::PngImage& shot, vxtest::ScreenBox box, int level)
{
    int count = 0;
    for (int y = box.y; y < box.y + box.h && y < shot.height; ++y)
        for (int x = box.x; x < box.x + box.w && x < shot.width; ++x)
        {
            const unsigned char* p = shot.At(x, y);
            if (std::abs(p[0] - level) <= 4 && std::abs(p[1] - level) <= 4 && std::abs(p[2] - level) <= 4) ++count;
        }
    return count;
}
}  // namespace

TEST(AutoblendDesktopRun, F8BlendAndSaveGiveMaskedProjectorsAndTheSection)
{
    vxtest::DesktopDriver desktop;
    const fs::path project = desktop.Program().Folder().Path() / "Blend" / "Blend.vx";
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, TwoProjectorProject());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    desktop.WaitFrames(30);

    ASSERT_TRUE(desktop.Key("F8")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("Blend masks", {}, 20s, &title)) << desktop.Error();
    const fs::path before = desktop.Program().Folder().Path() / "autoblend-before.png";
    const vxtest::PngImage unblended = desktop.Screenshot(before);
    // The canvas: from the column titles down to the bottom of the screen.
    const vxtest::ScreenBox canvas{0, title.box.y, title.box.x + 400, unblended.height - title.box.y};
    const int greyBefore = DeskGreyPixels(unblended, canvas, 128);

    // The whole label "Blend": the button, not "Blend masks" nor the settings' check boxes.
    std::vector<vxtest::TextMatch> buttons;
    for (int attempt = 0; attempt < 20 && buttons.empty(); ++attempt)
    {
        buttons = desktop.FindWholeText("Blend");
        std::erase_if(buttons, [&](const vxtest::TextMatch& m) { return m.box.x < title.box.x + 200; });
        if (buttons.empty()) desktop.WaitFrames(5);
    }
    ASSERT_FALSE(buttons.empty()) << "no Blend button on " << before;
    // The check boxes' labels ("Blend on open", ...) start at the panel's left; the button's
    // label stands in the middle of the button, furthest right.
    const vxtest::TextMatch button = *std::max_element(
        buttons.begin(), buttons.end(), [](const vxtest::TextMatch& a, const vxtest::TextMatch& b) { return a.box.x < b.box.x; });
    ASSERT_TRUE(desktop.Click(button.box.Centre())) << desktop.Error();
    desktop.WaitFrames(20);
    // Kept in the working folder to be looked at.
    const fs::path after = fs::current_path() / "autoblend-desktop-after.png";
    const vxtest::PngImage blended = desktop.Screenshot(after);
    std::printf("autoblend window: %s\n", after.string().c_str());
    // The shared halves of both masks show mid grey, in the masks' column and in the
    // projectors' pictures that show them.
    EXPECT_GT(DeskGreyPixels(blended, canvas, 128), greyBefore + 400) << before << " " << after;

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string saved;
    for (int i = 0; i < 100; ++i)
    {
        saved = vxtest::ReadFile(project);
        if (saved.find("\"Autoblend\"") != std::string::npos && saved.find("\"Draw.Connections\"") != std::string::npos)
            break;
        desktop.WaitFrames(10);
    }
    EXPECT_NE(saved.find("\"Draw.Connections\""), std::string::npos) << saved.substr(0, 2000);
    EXPECT_NE(saved.find("\"BlendWithDistance\": false"), std::string::npos) << saved.substr(0, 2000);
    // One blend, not the every-frame one.
    EXPECT_NE(saved.find("\"Dynamic\": false"), std::string::npos) << saved.substr(0, 2000);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
