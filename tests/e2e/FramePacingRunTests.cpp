// The built program holds the project frame rate (60/1 for a new project) on both back ends,
// although neither a headless swap nor a software-rendered swap under Xvfb waits for a
// vertical blank.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class FramePacingRun : public ::testing::TestWithParam<bool>
{
};
}

TEST_P(FramePacingRun, ThreeHundredFramesTakeAboutFiveSeconds)
{
    const bool desktop = GetParam();
    if (desktop)
    {
        ASSERT_TRUE(vxtest::HaveXvfb()) << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    }
    vxtest::ProgramRun run;
    // A small window draws quickly even on a software rasteriser, so an unpaced loop would
    // show at once.
    const std::vector<std::string> args{"-frames", "300", "-window", "0 0 640 360"};
    std::vector<std::string> headless = args;
    headless.insert(headless.begin(), "-headless");
    const bool started = desktop ? run.StartDesktop(args) : run.Start(headless);
    ASSERT_TRUE(started);
    if (!run.Wait(60s)) run.Kill();
    ASSERT_EQ(run.ExitCode(), 0) << run.Err();
    // Start-up and shut-down (about a second) only add to the frames' 5 s; a loop that does
    // not wait ends well before 4.75 s. A busy machine only makes the run longer, so the run
    // needs no machine of its own.
    EXPECT_GE(run.Seconds(), 4.75);
    EXPECT_LE(run.Seconds(), 20.0);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, FramePacingRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Desktop" : "Headless"; });
