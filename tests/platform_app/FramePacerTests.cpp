#include "platform_app/FramePacer.h"
#include "platform_app/Clock.h"

#include <limits>

#include <gtest/gtest.h>

using namespace vxapp;

namespace
{
constexpr double kFramePacerPeriod = 1.0 / 60.0;
}

TEST(FramePacer, OnTimeFrameIsDueOnePeriodLater)
{
    FramePacer pacer;
    pacer.Start(10.0);
    EXPECT_DOUBLE_EQ(pacer.Advance(10.005, kFramePacerPeriod, true), 10.0 + kFramePacerPeriod);
}

TEST(FramePacer, LateFrameSkipsWholePeriodsToTheNextBoundary)
{
    FramePacer pacer;
    pacer.Start(10.0);
    // The frame's work took 3.5 periods: no burst of catch-up frames, the next frame is due
    // on the first period boundary after now.
    double now = 10.0 + 3.5 * kFramePacerPeriod;
    double next = pacer.Advance(now, kFramePacerPeriod, true);
    EXPECT_NEAR(next, 10.0 + 4.0 * kFramePacerPeriod, 1e-12);
    EXPECT_GT(next, now);
}

TEST(FramePacer, WithoutLimitingLateFramesAreNotSkipped)
{
    FramePacer pacer;
    pacer.Start(10.0);
    EXPECT_DOUBLE_EQ(pacer.Advance(10.0 + 3.5 * kFramePacerPeriod, kFramePacerPeriod, false), 10.0 + kFramePacerPeriod);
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
        bool standIn;
        bool sleeps;
    };
    const Case cases[] = {
        {1.0, 1.01, true, VSyncMode_OneWindow, 1, false, true},
        {1.0, 1.01, true, VSyncMode_AllWindows, 3, false, false}, // the swaps pace the loop
        {1.0, 1.01, true, VSyncMode_OneWindow, 3, false, false},
        {1.0, 1.01, true, VSyncMode_Off, 3, false, true},
        {1.0, 1.01, true, VSyncMode_OneWindowAlt, 3, false, false}, // 4 acts as 0
        {1.0, 1.01, true, 3, 3, false, true},  // a mode no setting offers synchronises no window
        {1.0, 1.01, true, -1, 2, false, true},
        {1.0, 1.01, false, VSyncMode_Off, 1, false, false},      // limiting off never sleeps
        {1.0, 0.99, true, VSyncMode_Off, 1, false, false},       // already late
        // Swaps that wait for no vertical blank: the timer paces in their place.
        {1.0, 1.01, true, VSyncMode_AllWindows, 3, true, true},
        {1.0, 1.01, true, VSyncMode_OneWindow, 3, true, true},
        {1.0, 1.01, false, VSyncMode_OneWindow, 1, true, true},
        {1.0, 0.99, false, VSyncMode_OneWindow, 1, true, false}, // already late
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldSleepOnTimer(c.now, c.next, c.limiting, c.mode, c.windows, c.standIn), c.sleeps)
            << "mode " << c.mode << " windows " << c.windows << " limiting " << c.limiting << " stand-in "
            << c.standIn;
}

TEST(FramePacer, TimerStandsInOnlyForSynchronisedSwapsThatDoNotWait)
{
    EXPECT_TRUE(TimerStandsInForVerticalBlank(true, false));
    EXPECT_FALSE(TimerStandsInForVerticalBlank(true, true));
    EXPECT_FALSE(TimerStandsInForVerticalBlank(false, false));
    EXPECT_FALSE(TimerStandsInForVerticalBlank(false, true));
}

TEST(FramePacer, PeriodIsTheTargetsUnlessTheTimerStandsInForAnUnlimitedLoop)
{
    struct Case
    {
        float target;
        bool limiting, standIn;
        float refresh;
        double period;
    };
    const Case cases[] = {
        {25.0f, true, false, 60.0f, 1.0 / 25.0},
        {25.0f, false, false, 60.0f, 1.0 / 25.0},
        {25.0f, true, true, 60.0f, 1.0 / 25.0},  // limiting: the project rate
        {25.0f, false, true, 75.0f, 1.0 / 75.0}, // as a synchronised swap would hold it
        {25.0f, false, true, 0.0f, 1.0 / 60.0},  // a display that gives no rate
        {0.5f, true, false, 60.0f, 1.0},           // slower than a frame a second: one a second
        {1.0f / 32767.0f, false, false, 60.0f, 1.0},
        {1.0f, true, false, 60.0f, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FramePeriod(c.target, c.limiting, c.standIn, c.refresh), c.period)
            << c.target << " " << c.limiting << " " << c.standIn << " " << c.refresh;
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

// A frame that lasted longer than an int holds microseconds (the process stopped for an hour,
// or a machine that slept with it) gives the longest time there is, never a wrapped negative
// one that the frame profiler would show and average.
TEST(FramePacer, TimesLongerThanAnIntHoldsAreTheLongestNotNegative)
{
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    EXPECT_EQ(vxapp::MicrosecondsBetween(0.0, 0.25), 250000);
    EXPECT_EQ(vxapp::MicrosecondsBetween(10.0, 3610.0), most) << "an hour";
    EXPECT_EQ(vxapp::MicrosecondsBetween(3610.0, 10.0), least);
    EXPECT_EQ(vxapp::MicrosecondsBetween(0.0, std::numeric_limits<double>::quiet_NaN()), 0);
    // One frame in an hour: the average rate is 1/3600 and the period far past an int.
    EXPECT_EQ(ComputeFrameBudgetUs(1.0f / 3600.0f, 0, 0, 0), most);
    EXPECT_EQ(ComputeFrameBudgetUs(60.0f, most, most, 0), least) << "the held times of such a frame";
    EXPECT_EQ(ComputeFrameBudgetUs(std::numeric_limits<float>::infinity(), 0, 0, 0), 0);
}
