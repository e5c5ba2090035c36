// The Autoblend window on the desktop with real X input: two projectors overlapping by half
// their images on a wall, each program showing its AutoBlend node's mask. F8 opens the window,
// its "Blend" button computes the masks (the shared halves turn mid grey in both columns of
// the window), and FILE > Save writes the project with its "Autoblend" section.
#include "e2e/DesktopDriver.h"
#include "e2e/BlendWallShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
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
    vxtest::WriteFile(project, vxtest::BlendWallProject({}));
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
