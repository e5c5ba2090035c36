// The label search reads the program's own pictures: in the headless main window's screenshot
// the menu bar's titles are found where they are drawn, and a label not drawn is not found.
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ScreenTextRun, MenuBarTitlesAreFoundInTheMainWindowsPictureAndAbsentLabelsAreNot)
{
    vxtest::ProgramRun run;
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "10", "-screenshot", shots.string()}, 120s)) << run.Err();
    ASSERT_EQ(run.ExitCode(), 0) << run.Err();
    const vxtest::PngImage picture = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(picture.pixels);

    const vxtest::ScreenBox bar{0, 0, picture.width, 24};
    const std::vector<vxtest::TextMatch> file = vxtest::FindText(picture, "FILE", bar);
    const std::vector<vxtest::TextMatch> window = vxtest::FindText(picture, "WINDOW", bar);
    ASSERT_EQ(file.size(), 1u);
    ASSERT_EQ(window.size(), 1u);
    // Drawn with the same face and filtering, the labels match pixel for pixel.
    EXPECT_GT(file[0].score, 0.99);
    EXPECT_GT(window[0].score, 0.99);
    EXPECT_LT(file[0].box.x, 20);
    EXPECT_GT(window[0].box.x, file[0].box.x + file[0].box.w);
    EXPECT_EQ(window[0].box.y, file[0].box.y);
    EXPECT_EQ(window[0].box.w, vxtest::TextSize("WINDOW").x);
    // The FILE menu is closed: its items are nowhere.
    EXPECT_TRUE(vxtest::FindText(picture, "Save a copy").empty());
    EXPECT_TRUE(vxtest::FindText(picture, "Quit").empty());
}
