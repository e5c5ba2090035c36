// The velocity estimators over tables of clock steps: the owner hands in each position with its
// time, so every case is a list of (time, position) steps and the estimate expected after it.
#include "trackpoints/VelocityEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vector>

namespace
{
constexpr int64_t kMs = 1000000;  // nanoseconds

struct Step
{
    int64_t time;
    glm::vec3 position;
};

struct WindowCase
{
    const char* name;
    int window;
    glm::vec3 start;
    int64_t startTime;
    std::vector<Step> steps;
    glm::vec3 average;
    glm::vec3 damped;
    std::size_t samples;
};

void ExpectNear(const glm::vec3& got, const glm::vec3& want, const char* name)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << name << " component " << i;
}

TEST(VelocityEstimator, WindowsOfClockSteps)
{
    // Speeds along x of 1, 2 and 4 m/s, one per 100 ms step.
    const std::vector<Step> speeds124 = {{100 * kMs, {0.1f, 0, 0}}, {200 * kMs, {0.3f, 0, 0}}, {300 * kMs, {0.7f, 0, 0}}};
    const WindowCase cases[] = {
        // (3·4 + 2·2 + 1) / 6
        {"window 3, three samples", 3, {0, 0, 0}, 0, speeds124, {17.0f / 6.0f, 0, 0}, {17.0f / 6.0f, 0, 0}, 3},
        // A fourth sample (8 m/s) drops the first: (3·8 + 2·4 + 2) / 6
        {"a fourth drops the oldest", 3, {0, 0, 0}, 0,
         {speeds124[0], speeds124[1], speeds124[2], {400 * kMs, {1.5f, 0, 0}}}, {34.0f / 6.0f, 0, 0}, {34.0f / 6.0f, 0, 0}, 3},
        // Two samples of 1 and 2 m/s in a window of 5: (2·2 + 1) / 3, damped by 2/5.
        {"damped while filling", 5, {0, 0, 0}, 0, {speeds124[0], speeds124[1]}, {5.0f / 3.0f, 0, 0},
         {5.0f / 3.0f * 0.4f, 0, 0}, 2},
        // Created at (5, 5, 5) at 1 s: the first 33 ms step of 3.3 cm is 1 m/s, not 150.
        {"starts at the creating position and time", 5, {5, 5, 5}, 1000 * kMs, {{1033 * kMs, {5.033f, 5, 5}}},
         {1, 0, 0}, {0.2f, 0, 0}, 1},
        // The same time twice measures nothing: the position is taken, no sample.
        {"no time between two positions", 5, {0, 0, 0}, 0, {{100 * kMs, {0.1f, 0, 0}}, {100 * kMs, {0.5f, 0, 0}}},
         {1, 0, 0}, {0.2f, 0, 0}, 1},
        // Standing still empties the history and zeroes the average; the next move starts anew.
        {"standing still clears", 3, {0, 0, 0}, 0,
         {speeds124[0], speeds124[1], {300 * kMs, {0.3f, 0, 0}}, {400 * kMs, {0.3f, 0.2f, 0}}}, {0, 2, 0}, {0, 2.0f / 3.0f, 0}, 1},
        {"standing still alone", 3, {0, 0, 0}, 0, {speeds124[0], {200 * kMs, {0.1f, 0, 0}}}, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const WindowCase& c : cases)
    {
        VelocityEstimator v(c.window, c.start, c.startTime);
        for (const Step& s : c.steps) v.AddSample(s.position, s.time);
        ExpectNear(v.Average(), c.average, c.name);
        ExpectNear(v.DampedVelocity(), c.damped, c.name);
        EXPECT_EQ(v.SampleCount(), c.samples) << c.name;
        EXPECT_EQ(v.LastTime(), c.steps.back().time) << c.name;
    }
}

// A reading that is no number (a receiver's NaN or infinity from the wire) is passed over whole,
// so the estimate stays a number and the next reading measures from the last good one; a jump
// too large for a float to hold as a speed takes the position but gives no sample.
TEST(VelocityEstimator, ReadingsThatAreNoNumberDoNotPoisonTheEstimate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        glm::vec3 bad;
        glm::vec3 average;
        std::size_t samples;
    };
    const Case cases[] = {
        {"a NaN position", {nan, 0, 0}, {1, 0, 0}, 2},
        {"an infinite position", {0, inf, 0}, {1, 0, 0}, 2},
        {"a minus infinite position", {0, 0, -inf}, {1, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        VelocityEstimator v(3, {0, 0, 0}, 0);
        v.AddSample({0.1f, 0, 0}, 100 * kMs);
        v.AddSample(c.bad, 200 * kMs);
        v.AddSample({0.3f, 0, 0}, 300 * kMs);  // 0.2 m over the 0.2 s since the last good reading
        ExpectNear(v.Average(), c.average, c.name);
        EXPECT_EQ(v.SampleCount(), c.samples) << c.name;
        ExpectNear(v.LastPosition(), {0.3f, 0, 0}, c.name);
    }
    // From one end of a float's range to the other in a nanosecond: no speed a float holds.
    VelocityEstimator v(3, {-3e38f, 0, 0}, 0);
    v.AddSample({3e38f, 0, 0}, 1);
    EXPECT_EQ(v.SampleCount(), 0u);
    EXPECT_TRUE(std::isfinite(v.Average().x));
    ExpectNear(v.LastPosition(), {3e38f, 0, 0}, "after the jump");

    FloorVelocityEstimator floor(3, 0.0f, 0.0f, 0);
    floor.AddSample(0.1f, 0.0f, 100 * kMs);
    floor.AddSample(nan, inf, 200 * kMs);
    floor.AddSample(0.3f, 0.0f, 300 * kMs);
    EXPECT_NEAR(floor.Average().x, 1.0f, 1e-3f);
    EXPECT_NEAR(floor.Average().y, 0.0f, 1e-3f);
    EXPECT_EQ(floor.SampleCount(), 2u);
}

// A narrowed window averages the samples it keeps, with their own weights; a window that drops
// nothing leaves the estimate as it was, also the average an emptied history keeps.
TEST(VelocityEstimator, ANarrowedWindowAveragesOnlyTheSamplesItKeeps)
{
    VelocityEstimator v(5, {0, 0, 0}, 0);
    for (const Step& s : {Step{100 * kMs, {0.1f, 0, 0}}, Step{200 * kMs, {0.3f, 0, 0}}, Step{300 * kMs, {0.7f, 0, 0}}})
        v.AddSample(s.position, s.time);
    v.SetWindow(4);
    ExpectNear(v.Average(), {17.0f / 6.0f, 0, 0}, "nothing dropped");
    // 1, 2 and 4 m/s narrowed to 2: (2·4 + 2) / 3, the window full.
    v.SetWindow(2);
    EXPECT_EQ(v.SampleCount(), 2u);
    ExpectNear(v.Average(), {10.0f / 3.0f, 0, 0}, "narrowed to 2");
    ExpectNear(v.DampedVelocity(), {10.0f / 3.0f, 0, 0}, "narrowed to 2");
    v.Clear();
    v.SetWindow(1);
    ExpectNear(v.Average(), {10.0f / 3.0f, 0, 0}, "emptied, then narrowed");
}

TEST(VelocityEstimator, ClearKeepsTheAverageAndTheLastPosition)
{
    VelocityEstimator v(5, {0, 0, 0}, 0);
    v.AddSample({0.2f, 0, 0}, 100 * kMs);
    v.Clear();
    EXPECT_EQ(v.SampleCount(), 0u);
    ExpectNear(v.Average(), {2, 0, 0}, "after clear");
    ExpectNear(v.LastPosition(), {0.2f, 0, 0}, "after clear");
    EXPECT_EQ(v.DampedVelocity(), glm::vec3(0.0f));  // no samples: nothing of the average
}

TEST(FloorVelocityEstimator, KeepsStillSamplesAndNarrowsItsWindow)
{
    struct FloorStep
    {
        int64_t time;
        float x, z;
        glm::vec2 average;
    };
    // Created at (2, 3) at 0: moving 1 m/s along z, then standing still.
    const FloorStep steps[] = {
        {100 * kMs, 2.0f, 3.1f, {0, 1}},
        {200 * kMs, 2.0f, 3.2f, {0, 1}},
        {300 * kMs, 2.0f, 3.2f, {0, 1.0f / 2.0f}},  // (3·0 + 2·1 + 1) / 6
        {400 * kMs, 2.0f, 3.2f, {0, 3.0f / 10.0f}},  // weights 4, 3, 2, 1 over 0, 0, 1, 1
    };
    FloorVelocityEstimator v(5, 2.0f, 3.0f, 0);
    for (std::size_t i = 0; i < 4; ++i)
    {
        v.AddSample(steps[i].x, steps[i].z, steps[i].time);
        EXPECT_NEAR(v.Average().y, steps[i].average.y, 1e-4f) << i;
        EXPECT_NEAR(v.Average().x, 0.0f, 1e-4f) << i;
    }
    EXPECT_EQ(v.SampleCount(), 4u);
    EXPECT_NEAR(v.DampedVelocity().y, 0.3f * 4.0f / 5.0f, 1e-4f);

    // A window reduced from 5 to 2 keeps the two newest samples (both still).
    v.SetWindow(2);
    EXPECT_EQ(v.SampleCount(), 2u);
    EXPECT_EQ(v.Window(), 2);
    // The estimate is that of the samples kept: both still, so the person stands still now,
    // not at the speed of the moves that were dropped.
    EXPECT_NEAR(v.Average().y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.DampedVelocity().y, 0.0f, 1e-5f);
    v.AddSample(2.0f, 3.2f, 500 * kMs);
    EXPECT_NEAR(v.Average().y, 0.0f, 1e-5f);
}
}  // namespace
