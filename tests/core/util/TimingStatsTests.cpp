// The rolling statistic and the stopwatch on a clock that moves only when told to.
#include "core/util/Stopwatch.h"
#include "core/util/TimingStats.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(TimingStats, TheFirstSamplePublishesTheLongRunAverageAndItsChange)
{
    SteppedClock clock;
    TimingStats stats(180, &clock);
    EXPECT_FLOAT_EQ(stats.LongAverage(), -1.0f);
    stats.AddSample(4.0f);
    EXPECT_FLOAT_EQ(stats.Current(), 4.0f);
    EXPECT_FLOAT_EQ(stats.LongAverage(), 4.0f);
    EXPECT_FLOAT_EQ(stats.LongChange(), 4.0f);  // the -1 before counts as 0
    // Not again until more than 10 whole seconds have passed.
    clock.Advance(10s + 999ms);
    stats.AddSample(8.0f);
    EXPECT_FLOAT_EQ(stats.LongAverage(), 4.0f);
    clock.Advance(1ms);
    stats.AddSample(2.0f);
    EXPECT_FLOAT_EQ(stats.LongAverage(), 5.0f);  // (8 + 2) / 2
    EXPECT_FLOAT_EQ(stats.LongChange(), 1.0f);
}

TEST(TimingStats, TheWindowAverageRampsUpAndIsRefreshedEveryFifteenSamples)
{
    SteppedClock clock;
    TimingStats stats(180, &clock);
    float sum = 0.0f;
    struct Check
    {
        int sample;
        bool refreshed;
    };
    // First at the 16th sample, then at the 31st, the 46th...
    const std::vector<Check> checks = {{15, false}, {16, true}, {30, false}, {31, true}, {45, false}, {46, true}};
    float lastAverage = 0.0f;
    for (int i = 1, c = 0; i <= 46; ++i)
    {
        stats.AddSample(static_cast<float>(i));
        sum += static_cast<float>(i);
        if (c < static_cast<int>(checks.size()) && checks[c].sample == i)
        {
            if (checks[c].refreshed)
            {
                // Divided by the window size, not by the 16 samples held.
                EXPECT_FLOAT_EQ(stats.WindowAverage(), sum / 180.0f) << i;
                EXPECT_FLOAT_EQ(stats.WindowChange(), sum / 180.0f - lastAverage) << i;
                lastAverage = stats.WindowAverage();
            }
            else
                EXPECT_FLOAT_EQ(stats.WindowAverage(), lastAverage) << i;
            ++c;
        }
    }
}

TEST(TimingStats, TheWindowKeepsTheLastSamplesAndItsSum)
{
    SteppedClock clock;
    TimingStats stats(4, &clock);
    for (int i = 1; i <= 16; ++i) stats.AddSample(static_cast<float>(i));
    EXPECT_EQ(stats.CopyWindow(), (std::vector<float>{13, 14, 15, 16}));
    EXPECT_EQ(stats.WindowLength(), 4u);
    // At the 16th sample: the four held over a window of four.
    EXPECT_FLOAT_EQ(stats.WindowAverage(), (13.0f + 14.0f + 15.0f + 16.0f) / 4.0f);
}

// One sample far larger than the rest (a follower's frame progression when it first takes a
// long-running Primary's frame number, a peer's queue length) or one that is no number: once it
// has left the window, the window average is that of the samples held again, not of what was
// lost beside it.
TEST(TimingStats, ASampleThatLeftTheWindowNoLongerShowsInItsAverage)
{
    const float cases[] = {33554432.0f, 2147483647.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float outlier : cases)
    {
        SteppedClock clock;
        TimingStats stats(180, &clock);
        stats.AddSample(outlier);
        // The window moves past it, and the average is refreshed at least once after.
        for (int i = 0; i < 180 + 30; ++i) stats.AddSample(1.0f);
        EXPECT_FLOAT_EQ(stats.WindowAverage(), 1.0f) << "after a sample of " << outlier;
        EXPECT_FLOAT_EQ(stats.Current(), 1.0f);
    }
}

TEST(TimingStats, SamplesFromSeveralThreadsAllCount)
{
    SteppedClock clock;
    TimingStats stats(180, &clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stats] {
            for (int i = 0; i < 1000; ++i) stats.AddSample(1.0f);
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<float> window = stats.CopyWindow();
    EXPECT_EQ(window.size(), 180u);
    for (float v : window) EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(stats.LongAverage(), 1.0f);
}

TEST(Stopwatch, CountsWholeMillisecondsSinceItsStart)
{
    SteppedClock clock(5'000'000'000'000);
    Stopwatch watch(&clock);
    // Never started: counted from the clock's origin.
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_TRUE(watch.HasElapsed(5'000'000 - 1));
    EXPECT_FALSE(watch.HasElapsed(5'000'000));

    const int64_t started = watch.Start();
    EXPECT_EQ(started, clock.NowNs());
    EXPECT_TRUE(watch.IsRunning());
    // Asked with 5,000: false at +5,000 ms and just under +5,001 ms, true at +5,001 ms.
    clock.Advance(5000ms);
    EXPECT_FALSE(watch.HasElapsed(5000));
    clock.Advance(999'999ns);
    EXPECT_FALSE(watch.HasElapsed(5000));
    clock.Advance(1ns);
    EXPECT_TRUE(watch.HasElapsed(5000));
    // A restart counts from the new time.
    watch.Start();
    EXPECT_FALSE(watch.HasElapsed(0));
}

TEST(Stopwatch, TheRealClockMovesForward)
{
    Stopwatch watch;
    const int64_t started = watch.Start();
    EXPECT_GT(started, 0);
    // The real clock never goes back: no time before the start has passed, and a second start
    // reads no earlier than the first.
    EXPECT_TRUE(watch.HasElapsed(-1));
    EXPECT_GE(watch.Start(), started);
}
