// -screenshot writes the frame the main window shows, on both back ends: opaque, mostly the
// dark background of the dock space, with the menu bar's menus and status bar on it.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"
#include "e2e/XwdImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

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
    if (desktop)
    {
        ASSERT_TRUE(vxtest::HaveXvfb()) << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    }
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

namespace
{
// The main window's pixels drawn per frame, from the frame budget's summary at the end of
// a headless run.
double MainWindowPixels(const std::string& log)
{
    const std::string key = "Frame budget pass: Main window | ";
    const std::size_t at = log.find(key);
    if (at == std::string::npos) return -1.0;
    const std::size_t bar = log.find(" | ", at + key.size());
    return bar == std::string::npos ? -1.0 : std::strtod(log.c_str() + bar + 3, nullptr);
}
}

TEST_P(ScreenshotRun, TheMainWindowDrawnWhereItChangedShowsWhatItShowsDrawnWholeEveryFrame)
{
    const bool desktop = GetParam();
    if (desktop)
    {
        ASSERT_TRUE(vxtest::HaveXvfb()) << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    }
    Image pictures[2];
    double pixels[2] = {0, 0};
    for (int whole = 0; whole < 2; ++whole)
    {
        vxtest::ProgramRun run;
        if (whole) run.SetEnv("VX_REDRAW_ALL=1");
        const fs::path shots = run.Folder().Path() / "shots";
        std::vector<std::string> args{"-frames", "90", "-LogFrameBudget", "-screenshot", shots.string()};
        if (!desktop) args.insert(args.begin(), "-headless");
        ASSERT_TRUE(desktop ? run.StartDesktop(args) : run.Start(args));
        if (!run.Wait(120s)) run.Kill();
        ASSERT_EQ(run.ExitCode(), 0) << run.Err();
        pictures[whole] = vxtest::LoadPng(shots / "window_0.png");
        ASSERT_TRUE(pictures[whole].pixels) << "no readable window_0.png in " << shots;
        pixels[whole] = MainWindowPixels(run.Out() + run.Err());
    }
    ASSERT_EQ(pictures[0].width, pictures[1].width);
    ASSERT_EQ(pictures[0].height, pictures[1].height);
    // Below the menu bar (its clock and frame rate differ between any two runs) every pixel
    // is the same.
    int differing = 0;
    int left = pictures[0].width, top = pictures[0].height, right = -1, bottom = -1;
    for (int y = 24; y < pictures[0].height; ++y)
        for (int x = 0; x < pictures[0].width; ++x)
            if (std::memcmp(pictures[0].At(x, y), pictures[1].At(x, y), 4) != 0)
            {
                ++differing;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // A failure keeps both pictures beside the test program, and names where they differ.
    std::string kept;
    if (differing)
    {
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
        fs::create_directories(folder);
        const std::string name = std::string("screenshot-run-") + (desktop ? "desktop" : "headless");
        vxtest::SavePng(pictures[0], folder / (name + "-in-parts.png"));
        vxtest::SavePng(pictures[1], folder / (name + "-whole.png"));
        kept = " in x " + std::to_string(left) + ".." + std::to_string(right) + ", y " + std::to_string(top) + ".." +
               std::to_string(bottom) + "; both pictures are in " + folder.string();
    }
    EXPECT_EQ(differing, 0) << kept;
    // A still interface draws a small part of the window per frame; drawn whole, all of it
    // (the summary is a headless run's).
    if (desktop) return;
    const double window = static_cast<double>(pictures[0].width) * pictures[0].height;
    EXPECT_DOUBLE_EQ(pixels[1], window);
    EXPECT_GE(pixels[0], 0.0);
    EXPECT_LT(pixels[0], window / 4);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ScreenshotRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Desktop" : "Headless"; });
