// The play-time policy of the Play video node without a player: the clamped range points, the
// mapping of layer time to media time by play mode, and the ready count of a waiting decoder.
#include "medianodes/VideoPlayTime.h"

#include <gtest/gtest.h>

namespace
{
// One row of the range table: the points asked for, where -1 leaves a point unset, and the six
// points that must come out.
struct RangeCase
{
    const char* name;
    VideoRangeInputs in;
    VideoRange expected;
};
}

// A reversed pair loses both of its points: begin 6 with end 2 gives 0 and 10. A loop out that is
// merely too large is cut to the length, so 15 becomes 10 and loop in stays 3. The play range
// copies the loop points when the last input is true, and begin and end otherwise.
TEST(VideoPlayTime, RangePointsClampToTheContentAndFallBackWhenEmpty)
{
    // A 10-second file.
    const RangeCase cases[] = {
        {"unset", {-1, -1, -1, -1, true}, {0, 10, 0, 10, 0, 10}},
        {"begin past the end falls back", {12, -1, -1, -1, false}, {0, 10, 0, 10, 0, 10}},
        {"begin and end", {2, 6, -1, -1, false}, {2, 6, 0, 10, 2, 6}},
        {"end before begin falls back", {6, 2, -1, -1, false}, {0, 10, 0, 10, 0, 10}},
        {"loop points", {-1, -1, 2, 8, true}, {0, 10, 2, 8, 2, 8}},
        {"reversed loop points fall back", {-1, -1, 8, 2, true}, {0, 10, 0, 10, 0, 10}},
        {"loop out past the end", {-1, -1, 3, 15, true}, {0, 10, 3, 10, 3, 10}},
        {"loop off takes begin and end", {1, 9, 2, 8, false}, {1, 9, 2, 8, 1, 9}},
    };
    for (const RangeCase& c : cases)
    {
        const VideoRange r = ComputeVideoRange(10.0, c.in);
        EXPECT_FLOAT_EQ(r.begin, c.expected.begin) << c.name;
        EXPECT_FLOAT_EQ(r.end, c.expected.end) << c.name;
        EXPECT_FLOAT_EQ(r.loopIn, c.expected.loopIn) << c.name;
        EXPECT_FLOAT_EQ(r.loopOut, c.expected.loopOut) << c.name;
        EXPECT_FLOAT_EQ(r.playStart, c.expected.playStart) << c.name;
        EXPECT_FLOAT_EQ(r.playEnd, c.expected.playEnd) << c.name;
    }
    // Nothing open: every point is 0.
    const VideoRange none = ComputeVideoRange(0.0, {5, 8, 1, 2, true});
    // Loop is on in this input, so the play end comes from loop out: the 2 asked for has to give
    // way to the zero length.
    EXPECT_FLOAT_EQ(none.playEnd, 0.0f);
}

// Layer time is scaled by speed and counted from begin, not from loop in: 4 s stays 4 although the
// loop starts at 2. At 21 s the time is 19 past loop in, three lengths of 6 and 1 over, hence 3.
// Without a loop the end itself is already outside, so 10 gives -1 while 9.5 still plays. Free run
// ignores speed as well as the loop.
TEST(VideoPlayTime, LayerTimeMapsThroughBeginLoopPointsAndSpeed)
{
    const VideoRange loop = ComputeVideoRange(10.0, {-1, -1, 2, 8, true});
    const VideoRange plain = ComputeVideoRange(10.0, {-1, -1, -1, -1, false});
    const VideoRange begun = ComputeVideoRange(10.0, {3, -1, -1, -1, false});
    struct Case
    {
        const char* name;
        int32_t mode;
        double t, speed;
        const VideoRange* range;
        bool loop;
        double expected;
    } cases[] = {
        {"inside", VideoPlayMode_Normal, 4.0, 1.0, &loop, true, 4.0},
        {"past loop out wraps to loop in", VideoPlayMode_Normal, 9.0, 1.0, &loop, true, 3.0},
        {"several loops on", VideoPlayMode_Normal, 21.0, 1.0, &loop, true, 3.0},
        {"double speed", VideoPlayMode_Normal, 3.0, 2.0, &loop, true, 6.0},
        {"loop off ends", VideoPlayMode_Normal, 10.0, 1.0, &plain, false, -1.0},
        {"loop off before the end", VideoPlayMode_Normal, 9.5, 1.0, &plain, false, 9.5},
        {"begin offsets", VideoPlayMode_Normal, 1.0, 1.0, &begun, false, 4.0},
        {"timecode maps like normal", VideoPlayMode_Timecode, 9.0, 1.0, &loop, true, 3.0},
        {"free run keeps the time", VideoPlayMode_FreeRun, 42.0, 2.0, &loop, true, 42.0},
        {"free run & restart gives begin", VideoPlayMode_FreeRunRestart, 42.0, 1.0, &begun, false, 3.0},
        {"unknown mode keeps the time", 9, 7.0, 1.0, &loop, true, 7.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MapPlayTime(c.mode, c.t, c.speed, *c.range, c.loop), c.expected, 1e-9) << c.name;

    // Folding a time past the play end back into the range; an empty range keeps the overshoot.
    EXPECT_NEAR(WrapIntoRange(9.0, 2.0, 8.0), 3.0, 1e-9);
    // The overshoot of 6.5 is longer than the range of 6, so one whole length drops out and 0.5 is
    // left after 2.
    EXPECT_NEAR(WrapIntoRange(14.5, 2.0, 8.0), 2.5, 1e-9);
    // A length of 0 cannot divide the overshoot, so the 1 past the end is added to the start
    // unreduced.
    EXPECT_NEAR(WrapIntoRange(5.0, 4.0, 4.0), 5.0, 1e-9);
}

// Loop out belongs to the next pass, so 8.0 counts 1 where 7.9 counts 0. Speed applies before the
// count: 7 s at double speed is 14, which is 6 past loop out, one whole length, so 2 passes.
TEST(VideoPlayTime, LoopPassesCountTheFoldsBackToLoopIn)
{
    const VideoRange loop = ComputeVideoRange(10.0, {-1, -1, 2, 8, true});
    const VideoRange plain = ComputeVideoRange(10.0, {-1, -1, -1, -1, false});
    struct Case
    {
        const char* name;
        int32_t mode;
        double t, speed;
        const VideoRange* range;
        bool loop;
        int32_t expected;
    } cases[] = {
        {"before loop out", VideoPlayMode_Normal, 7.9, 1.0, &loop, true, 0},
        {"at loop out", VideoPlayMode_Normal, 8.0, 1.0, &loop, true, 1},
        {"one loop on", VideoPlayMode_Normal, 13.9, 1.0, &loop, true, 1},
        {"several loops on", VideoPlayMode_Normal, 21.0, 1.0, &loop, true, 3},
        {"double speed", VideoPlayMode_Normal, 7.0, 2.0, &loop, true, 2},
        {"loop off", VideoPlayMode_Normal, 30.0, 1.0, &plain, false, 0},
        {"timecode like normal", VideoPlayMode_Timecode, 21.0, 1.0, &loop, true, 3},
        {"free run folds nothing", VideoPlayMode_FreeRun, 21.0, 1.0, &loop, true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LoopPassesAt(c.mode, c.t, c.speed, *c.range, c.loop), c.expected) << c.name;
    // A wrap's passes: one for the overshoot within a length, one more per whole length; an
    // empty range one; a time far beyond stops at the largest int.
    EXPECT_EQ(WrapPasses(7.0, 2.0, 8.0), 0);
    EXPECT_EQ(WrapPasses(9.0, 2.0, 8.0), 1);
    // 12.5 past the end holds two whole lengths of 6, and the overshoot itself adds one.
    EXPECT_EQ(WrapPasses(20.5, 2.0, 8.0), 3);
    EXPECT_EQ(WrapPasses(5.0, 4.0, 4.0), 1);
    // The count must be limited while still a double, since converting one beyond the int range is
    // undefined in C++.
    EXPECT_EQ(WrapPasses(1e300, 2.0, 8.0), 2147483647);
}

// The rows for indices 0 to 5 fit whole-number division of the ring size, so a third of 20 is 6. A
// result of 0 is raised to 1, as for index 5 with size 5, and indices outside that span also give
// 1. Only a ring of size 0 asks for 0 frames.
TEST(VideoPlayTime, ReadyCountFollowsThePreBufferingIndex)
{
    struct Case
    {
        int32_t pre, size, expected;
    } cases[] = {
        {0, 20, 20}, {1, 20, 10}, {2, 20, 6}, {3, 20, 5}, {4, 20, 4}, {5, 20, 2},
        {6, 20, 1},  {7, 20, 1},  {-1, 20, 1}, {0, 1, 1}, {5, 5, 1},  {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoReadyCount(c.pre, c.size), c.expected) << "pre " << c.pre << " size " << c.size;
}
