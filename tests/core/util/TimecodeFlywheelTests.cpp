#include "core/util/TimecodeFlywheel.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
FlywheelTimecode At25(int h, int m, int s, int f) { return {h, m, s, f, 25, 1}; }
}

TEST(TimecodeFlywheel, FollowsTheAnchorAndSnapsToLocalFrames)
{
    TimecodeFlywheelState state;
    double out = -1.0;
    // 00:00:10:00 at 25 fps, local rate 50: anchored at 10 s.
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 10, 0), 50.0, 100.0, out));
    EXPECT_DOUBLE_EQ(out, 10.0);
    // 0.031 s later the output runs on and snaps to the nearest 1/50 s.
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 10, 0), 50.0, 100.031, out));
    EXPECT_NEAR(out, 10.04, 1e-9);
}

TEST(TimecodeFlywheel, GoesStaleAfterTwelveCallsWithoutANewFrame)
{
    TimecodeFlywheelState state;
    double out = 0.0;
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 25.0, 0.0, out));
    for (int i = 1; i <= 11; ++i) EXPECT_TRUE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 25.0, 0.0, out)) << i;
    EXPECT_FALSE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 25.0, 0.0, out));
    EXPECT_EQ(state.callsWithoutNewFrame, 12);
    // A new frame makes it fresh again.
    EXPECT_TRUE(TimecodeFlywheel(state, At25(0, 0, 1, 1), 25.0, 0.04, out));
    EXPECT_EQ(state.callsWithoutNewFrame, 0);
}

// A timecode left standing for good (a receiver that keeps the last frame it got) stays stale,
// however long the show machine runs on.
TEST(TimecodeFlywheel, AFrameStandingForBillionsOfCallsStaysStale)
{
    TimecodeFlywheelState state;
    double out = 0.0;
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 25.0, 0.0, out));
    state.callsWithoutNewFrame = INT32_MAX - 1;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 25.0, 0.0, out)) << i;
    EXPECT_EQ(state.callsWithoutNewFrame, INT32_MAX);
    EXPECT_TRUE(TimecodeFlywheel(state, At25(0, 0, 1, 1), 25.0, 0.04, out));
    EXPECT_EQ(state.callsWithoutNewFrame, 0);
}

TEST(TimecodeFlywheel, AJumpOfMoreThanTwoFramesReanchorsOnTheFollowingCall)
{
    struct Step
    {
        FlywheelTimecode tc;
        double now;
        double expected;
    };
    // Steps of a stepped clock: the output follows local time until the received time moves
    // far from it; the next call then takes the received time as its new base.
    const Step steps[] = {
        {At25(0, 0, 5, 0), 10.00, 5.00},
        {At25(0, 0, 5, 1), 10.04, 5.04},   // in step: no re-anchor
        {At25(0, 0, 9, 0), 10.08, 5.08},   // 4 s away: marked for re-anchoring
        {At25(0, 0, 9, 1), 10.12, 9.04},   // re-anchored on 00:00:09:01
        {At25(0, 0, 9, 2), 10.16, 9.08},
    };
    TimecodeFlywheelState state;
    for (const Step& step : steps)
    {
        double out = 0.0;
        ASSERT_TRUE(TimecodeFlywheel(state, step.tc, 25.0, step.now, out));
        EXPECT_NEAR(out, step.expected, 1e-9) << step.now;
    }
}

TEST(TimecodeFlywheel, NoRateGivesNoTime)
{
    TimecodeFlywheelState state;
    double out = 7.0;
    EXPECT_FALSE(TimecodeFlywheel(state, {0, 0, 1, 0, 0, 1}, 25.0, 0.0, out));
    EXPECT_FALSE(TimecodeFlywheel(state, {0, 0, 1, 0, 25, 0}, 25.0, 0.0, out));
    EXPECT_FALSE(TimecodeFlywheel(state, At25(0, 0, 1, 0), 0.0, 0.0, out));
    EXPECT_EQ(out, 7.0);
}

TEST(TimecodeFlywheel, AChangedLocalRateReanchors)
{
    TimecodeFlywheelState state;
    double out = 0.0;
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 2, 0), 25.0, 0.0, out));
    ASSERT_TRUE(TimecodeFlywheel(state, At25(0, 0, 2, 0), 30.0, 1.0, out));
    EXPECT_DOUBLE_EQ(out, 2.0);
    EXPECT_EQ(state.anchorTime, 1.0);
}
