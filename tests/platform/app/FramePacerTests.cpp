#include "platform/app/FramePacer.h"

#include <gtest/gtest.h>

using namespace vxapp;

namespace
{
constexpr double kPeriod = 1.0 / 60.0;
}

TEST(FramePacer, OnTimeFrameIsDueOnePeriodLater)
{
    FramePacer pacer;
    pacer.Start(10.0);
    EXPECT_DOUBLE_EQ(pacer.Advance(10.005, kPeriod, true), 10.0 + kPeriod);
}

TEST(FramePacer, LateFrameSkipsWholePeriodsToTheNextBoundary)
{
    FramePacer pacer;
    pacer.Start(10.0);
    // The frame's work took 3.5 periods: no burst of catch-up frames, the next frame is due
    // on the first period boundary after now.
    double now = 10.0 + 3.5 * kPeriod;
    double next = pacer.Advance(now, kPeriod, true);
    EXPECT_NEAR(next, 10.0 + 4.0 * kPeriod, 1e-12);
    EXPECT_GT(next, now);
}

TEST(FramePacer, WithoutLimitingLateFramesAreNotSkipped)
{
    FramePacer pacer;
    pacer.Start(10.0);
    EXPECT_DOUBLE_EQ(pacer.Advance(10.0 + 3.5 * kPeriod, kPeriod, false), 10.0 + kPeriod);
}

TEST(FramePacer, ResetTimesTheNextFrameFromTwoMillisecondsBeforeNow)
{
    FramePacer pacer;
    pacer.Start(10.0);
    pacer.RequestReset();
    const double newPeriod = 1.0 / 25.0;
    EXPECT_DOUBLE_EQ(pacer.Advance(20.0, newPeriod, true), 20.0 - 0.002 + newPeriod);
    EXPECT_FALSE(pacer.IsResetPending());
}

TEST(FramePacer, TimerSleepDecision)
{
    struct Case
    {
        double now, next;
        bool limiting;
        int mode, windows;
        bool sleeps;
    };
    const Case cases[] = {
        {1.0, 1.01, true, VSyncMode_OneWindow, 1, true},
        {1.0, 1.01, true, VSyncMode_AllWindows, 3, false}, // the swaps pace the loop
        {1.0, 1.01, true, VSyncMode_OneWindow, 3, false},
        {1.0, 1.01, true, VSyncMode_Off, 3, true},
        {1.0, 1.01, false, VSyncMode_Off, 1, false}, // limiting off never sleeps
        {1.0, 0.99, true, VSyncMode_Off, 1, false},  // already late
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldSleepOnTimer(c.now, c.next, c.limiting, c.mode, c.windows), c.sleeps)
            << "mode " << c.mode << " windows " << c.windows << " limiting " << c.limiting;
}

TEST(FramePacer, SwapIntervalsOfTheVerticalSyncModes)
{
    EXPECT_EQ(SwapIntervalsForMode(VSyncMode_OneWindow, 1), (std::vector<int>{1}));
    EXPECT_EQ(SwapIntervalsForMode(VSyncMode_OneWindow, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(SwapIntervalsForMode(VSyncMode_OneWindowAlt, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(SwapIntervalsForMode(VSyncMode_AllWindows, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(SwapIntervalsForMode(VSyncMode_Off, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(SwapIntervalsForMode(3, 2), (std::vector<int>{0, 0}));
}

TEST(FramePacer, BudgetIsZeroUntilAnAverageIsKnown)
{
    EXPECT_EQ(ComputeFrameBudgetUs(0.0f, 100, 200, 300), 0);
    EXPECT_EQ(ComputeFrameBudgetUs(50.0f, 1000, 2000, 3000), 20000 - 6000);
    EXPECT_EQ(ComputeFrameBudgetUs(60.0f, 0, 0, 0), 16666);
}
