#include "core/util/Timecode.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace
{
struct RateGuard
{
    ~RateGuard() { SetProjectTimecodeRate(60.0f); }
};
}

TEST(Timecode, SecondsToTimecodeCases)
{
    struct Case
    {
        double seconds, rate;
        timecodeHMSF expected;
        int sign;
    };
    const Case cases[] = {
        {1.5, 60, {0, 0, 1, 30}, 1},
        {-1.5, 60, {0, 0, 1, 30}, -1},
        {0.999, 30, {0, 0, 1, 0}, 1},        // frame count rounded, not truncated
        {3600.5, 25, {1, 0, 0, 13}, 1},      // 90,012.5 frames round away from zero
        {1.0, 29.97, {0, 0, 1, 0}, 1},       // rate rounded to 30
        {90000.0, 24, {25, 0, 0, 0}, 1},     // hours not limited to 24
    };
    for (const Case& c : cases)
    {
        timecodeHMSF tc;
        EXPECT_EQ(SecondsToTimecode(c.seconds, c.rate, tc), c.sign) << c.seconds;
        EXPECT_EQ(tc, c.expected) << c.seconds << " at " << c.rate;
        timecodeHMSF tf;
        EXPECT_EQ(SecondsToTimecodeF(static_cast<float>(c.seconds), static_cast<float>(c.rate), tf), c.sign);
        EXPECT_EQ(tf, c.expected) << c.seconds << " at " << c.rate << " (float)";
    }
}

TEST(Timecode, TimesBeyondTheLargestTimecodeSaturateAndNaNIsZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const timecodeHMSF largest{INT32_MAX, 59, 59, 24};
    struct Case
    {
        double seconds, rate;
        timecodeHMSF expected;
        int sign;
    };
    const Case cases[] = {
        {inf, 25, largest, 1},
        {-inf, 25, largest, -1},
        {1e300, 25, largest, 1},
        {nan, 25, {}, 1},
        {1.0, nan, {0, 0, 1, 0}, 1},   // no rate: one frame a second
        {1.0, inf, {0, 0, 1, 0}, 1},   // the rate is bounded, the second stays whole
        {2.0, 0.2, {0, 0, 2, 0}, 1},   // below one frame a second: one
    };
    for (const Case& c : cases)
    {
        timecodeHMSF tc;
        EXPECT_EQ(SecondsToTimecode(c.seconds, c.rate, tc), c.sign) << c.seconds << " at " << c.rate;
        EXPECT_EQ(tc, c.expected) << c.seconds << " at " << c.rate;
        timecodeHMSF tf;
        EXPECT_EQ(SecondsToTimecodeF(static_cast<float>(c.seconds), static_cast<float>(c.rate), tf), c.sign);
        EXPECT_EQ(tf, c.expected) << c.seconds << " at " << c.rate << " (float)";
    }
}

TEST(Timecode, AddAndSubtract)
{
    timecodeHMSF a{0, 0, 1, 0};
    bool negative = false;
    a.Add(negative, timecodeHMSF{0, 0, 2, 0}, 25, true);
    EXPECT_TRUE(negative);
    EXPECT_EQ(a, (timecodeHMSF{0, 0, 1, 0}));

    timecodeHMSF b{0, 59, 59, 24};
    b.Add(negative, timecodeHMSF{0, 0, 0, 1}, 25, false);
    EXPECT_FALSE(negative);
    EXPECT_EQ(b, (timecodeHMSF{1, 0, 0, 0}));

    timecodeHMSF c{1, 2, 3, 4};
    negative = true;
    c.Add(negative, timecodeHMSF{}, 25, false); // adding zero changes nothing
    EXPECT_FALSE(negative);
    EXPECT_EQ(c, (timecodeHMSF{1, 2, 3, 4}));
    c.Add(negative, timecodeHMSF{0, 0, 0, 1}, 0, false); // rate 0 clears
    EXPECT_EQ(c, timecodeHMSF{});
}

// A sum past the largest timecode (an offset read from a file can hold any hours) stays the
// largest timecode instead of wrapping its hours round to a negative number.
TEST(Timecode, SumsBeyondTheLargestTimecodeSaturate)
{
    const timecodeHMSF largest{INT32_MAX, 59, 59, 24};
    struct Case
    {
        timecodeHMSF start, other;
        bool subtract;
        timecodeHMSF expected;
        bool negative;
    };
    const Case cases[] = {
        {{INT32_MAX, 0, 0, 0}, {INT32_MAX, 0, 0, 0}, false, largest, false},
        {largest, {0, 0, 0, 1}, false, largest, false},
        {{INT32_MIN, 0, 0, 0}, {INT32_MAX, 0, 0, 0}, true, largest, true},
        {{0, 0, 0, 0}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, true, largest, false},
        {{INT32_MAX, 0, 0, 0}, {1, 0, 0, 0}, true, {INT32_MAX - 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        timecodeHMSF t = c.start;
        bool negative = !c.negative;
        t.Add(negative, c.other, 25, c.subtract);
        EXPECT_EQ(t, c.expected) << t.hours << ":" << t.minutes << ":" << t.seconds << ":" << t.frames;
        EXPECT_EQ(negative, c.negative);
        EXPECT_GE(t.hours, 0);
    }
}

TEST(Timecode, TextForms)
{
    RateGuard guard;
    char buffer[64];
    FormatSecondsText(-1.5f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "[-1.500]");
    FormatSecondsText(2.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "[2.000]");

    FormatSecondsAsTimecode(-1.5f, 60.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "[-00:00:01:30]");
    EXPECT_EQ(FormatTimecodeBracketed(-1.5f, 60.0f), "[00:00:01:30]");

    SetProjectTimecodeRate(120.0f);
    FormatSecondsAsTimecode(1.25f, 120.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "[00:00:01:030]");

    EXPECT_FLOAT_EQ(RoundToFrame(0.49f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ((timecodeHMSF{1, 1, 1, 30}).ToSeconds(60.0f), 3661.5f);
}
