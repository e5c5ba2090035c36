// The main window on a wide screen (3840 x 1080) under real X input: an output window kept
// above the others covers its right half, and the "Quit?" dialog, asked in the middle of the
// main window, still shows whole: while it asks, the main window stands over the output window.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// One output window over the screen's right half, black, kept above the other windows. It is
// the last window, which the program's vertical-sync mode synchronises: its "vSync" is stored true,
// so the output's read-back of its swap interval changes nothing and the quit asks no save.
const char* const kCoveredProject = R"({
  "Version": "4.0.0-dev",
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 3, "Dist": false, "Inputs": [],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Right half", "Bound": true, "Mapped": true, "vSync": true,
       "TopMost": true, "HostAddr": "127.0.0.1", "PosSize": [1920, 0, 1920, 1080], "Blocks.Root": 7211,
       "Hash": "RightHalfOutputA", "Blocks": []}],
    "Padding": 36, "Zoom": [2, 2], "Pan.Content": [-128, -64], "Pan.Output": [-128, -64],
    "Labels": true, "Indicator": false}
})";

bool IsBlack(const vxtest::PngImage& image, int x, int y)
{
    const unsigned char* p = image.At(x, y);
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}
}  // namespace

TEST(WideScreenDesktopRun, TheQuitDialogShowsWholeOverAnOutputWindowKeptOnTop)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    desktop.SetScreenSize(3840, 1080);
    const fs::path folder = desktop.Program().Folder().Path() / "Covered";
    fs::create_directories(folder);
    const fs::path project = folder / "Covered.vx";
    vxtest::WriteFile(project, kCoveredProject);
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_EQ(desktop.Window().w, 3840);

    // The output window comes to the front a little after it opened: the main window's right
    // half then shows the output's black picture (the interface draws no black there).
    const vxtest::ScreenPoint underOutput{2880, 700};
    bool covered = false;
    for (int i = 0; i < 200 && !covered; ++i)
    {
        covered = IsBlack(desktop.Screenshot(), underOutput.x, underOutput.y);
        if (!covered)
        {
            ASSERT_TRUE(desktop.WaitFrames(5)) << desktop.Error();
        }
    }
    ASSERT_TRUE(covered) << "the output window never covered the main window";

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Quit")) << desktop.Error();
    vxtest::TextMatch question;
    const bool asked = desktop.WaitForText("Are you sure you want to quit?", {}, 10s, &question);
    desktop.Screenshot(desktop.Program().Folder().Path() / "quit.png");
    ASSERT_TRUE(asked) << desktop.Error();
    // The question stands across the middle of the window, over where the output window lies.
    EXPECT_GT(question.box.x + question.box.w, 1920);
    EXPECT_FALSE(desktop.FindWholeText("Yes", {question.box.x - 40, question.box.y, 500, 120}).empty());
    EXPECT_FALSE(desktop.FindWholeText("No", {question.box.x - 40, question.box.y, 500, 120}).empty());

    const std::vector<vxtest::TextMatch> yes = desktop.FindWholeText("Yes", {question.box.x - 40, question.box.y, 500, 120});
    ASSERT_FALSE(yes.empty());
    ASSERT_TRUE(desktop.Click(yes.front().box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "Yes to \"Quit?\" did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
