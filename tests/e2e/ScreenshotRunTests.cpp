// -screenshot writes the frame the main window shows, on both back ends: opaque, mostly the
// dark background of the dock space, with the menu bar's menus and status bar on it.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using Image = vxtest::PngImage;

// Text is light on the dark interface.
int LightPixelsInRows(const Image& image, int firstRow, int rows, int firstColumn = 0)
{
    int count = 0;
    for (int y = std::max(firstRow, 0); y < std::min(firstRow + rows, image.height); ++y)
        for (int x = std::max(firstColumn, 0); x < image.width; ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (std::max({p[0], p[1], p[2]}) > 128) ++count;
        }
    return count;
}

class ScreenshotRun : public ::testing::TestWithParam<bool>
{
};
}

TEST_P(ScreenshotRun, MainWindowPictureIsTheShownOpaqueFrame)
{
    const bool desktop = GetParam();
    if (desktop) ASSERT_TRUE(vxtest::HaveXvfb()) << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    vxtest::ProgramRun run;
    const fs::path shots = run.Folder().Path() / "shots";
    std::vector<std::string> args{"-frames", "20", "-screenshot", shots.string()};
    if (!desktop) args.insert(args.begin(), "-headless");
    ASSERT_TRUE(desktop ? run.StartDesktop(args) : run.Start(args));
    if (!run.Wait(120s)) run.Kill();
    ASSERT_EQ(run.ExitCode(), 0) << run.Err();

    const Image image = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(image.pixels) << "no readable window_0.png in " << shots;
    ASSERT_GE(image.width, 640);
    ASSERT_GE(image.height, 360);

    std::map<unsigned, int> colours;
    int translucent = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (p[3] != 255) ++translucent;
            ++colours[(unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]];
        }
    EXPECT_EQ(translucent, 0);
    const auto background = std::max_element(colours.begin(), colours.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
    const unsigned r = background->first >> 16, g = (background->first >> 8) & 0xFF, b = background->first & 0xFF;
    // The commonest colour is the dock space's dark background, not black and not empty; the
    // stage viewport's picture covers a good part of the rest.
    EXPECT_GT(background->second, image.width * image.height / 3);
    EXPECT_LT(std::max({r, g, b}), 64u) << r << "," << g << "," << b;
    EXPECT_GT(r + g + b, 0u) << "the background is black: nothing was drawn";
    // The menu bar ("FILE", "WINDOW") at the top, with the status bar's coloured buttons at
    // its right end.
    EXPECT_GT(LightPixelsInRows(image, 0, 24), 20);
    EXPECT_GT(LightPixelsInRows(image, 0, 24, image.width - 300), 200);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ScreenshotRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Desktop" : "Headless"; });
