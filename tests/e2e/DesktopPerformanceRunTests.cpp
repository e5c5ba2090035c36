// The desktop program driven with real X input: Window > Performance shows the frame budget
// section with its tables filled, and FILE > Quit ends the run cleanly.
#include "e2e/DesktopDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
int LightPixels(const vxtest::PngImage& image, vxtest::ScreenBox box)
{
    int count = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, image.height); ++y)
        for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, image.width); ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (std::max({p[0], p[1], p[2]}) > 128) ++count;
        }
    return count;
}
}

TEST(DesktopPerformanceRun, WindowMenuOpensThePerformanceWindowWithItsFrameBudgetAndFileQuitEndsTheRun)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path shots = desktop.Program().Folder().Path() / "shots";
    ASSERT_TRUE(desktop.Start({"-screenshot", shots.string()})) << desktop.Error();
    EXPECT_EQ(desktop.Window().w, 1920);
    EXPECT_EQ(desktop.Window().h, 1080);

    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Performance")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("PERFORMANCE", {}, 20s, &title)) << desktop.Error();
    // The section sits below the graphs and the timing list: the window scrolls down to it.
    // After its first second it holds its passes table and its update-rows table.
    vxtest::TextMatch header, column;
    vxtest::ScreenBox below;
    bool shown = false;
    for (int turn = 0; turn < 12 && !shown; ++turn)
    {
        if (desktop.WaitForText("Frame budget", {}, 1s, &header))
        {
            // The tables span the window: the last column sits near its right edge.
            below = {header.box.x - 32, header.box.y + header.box.h, 1600, 400};
            shown = desktop.WaitForText("GPU ms", below, 2s, &column);
        }
        if (!shown) desktop.Scroll({title.box.x + 200, title.box.y + 200}, -5);
    }
    ASSERT_TRUE(shown) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("CPU ms", below, 5s)) << desktop.Error();
    const vxtest::PngImage picture = desktop.Screenshot();
    EXPECT_GT(LightPixels(picture, {below.x, column.box.y + column.box.h, below.w, 120}), 200)
        << "no rows under the section's columns";

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "FILE > Quit did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();

    // The program's own screenshot at exit shows the same section.
    const vxtest::PngImage last = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(last.pixels) << "no window_0.png in " << shots;
    EXPECT_FALSE(vxtest::FindText(last, "Frame budget").empty());
}
