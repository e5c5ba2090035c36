#include "timeline/TimecodeSource.h"
#include "timeline/VXTimelineGroup.h"

#include <gtest/gtest.h>

TEST(TimelineGroupRates, GracePeriodInFramesAtTheTruncatedRate)
{
    struct Row
    {
        timecodeHMSF grace;
        float fps;
        int32_t frames;
    };
    const Row rows[] = {
        {{0, 0, 2, 0}, 25.0f, 50},
        {{0, 0, 2, 0}, 29.97f, 58},      // 29 whole frames per second
        {{0, 1, 0, 5}, 30.0f, 1805},
        {{1, 0, 0, 0}, 60.0f, 216000},
        {{0, 0, 2, 3}, 0.5f, 5},         // below 1 fps a second is one frame
        {{0, 0, 2, 3}, 0.0f, 5},
        {{0, 0, 0, 0}, 25.0f, 0},
        {{2000000, 0, 0, 0}, 60.0f, INT32_MAX},  // saturates instead of wrapping
    };
    for (const Row& row : rows)
        EXPECT_EQ(GraceFramesAt(row.grace, row.fps), row.frames) << row.fps << " fps";
    EXPECT_EQ(WholeFramesPerSecond(-3.0f), 1);
    EXPECT_EQ(WholeFramesPerSecond(24.99f), 24);
}

TEST(TimelineGroupRates, ArtNetTimecodeTypesGiveTheirRates)
{
    struct Row
    {
        int32_t type;
        int32_t numerator;
        int32_t denominator;
    };
    const Row rows[] = {{0, 24, 1}, {1, 25, 1}, {2, 2997, 100}, {3, 30, 1}, {4, 24, 1}, {-1, 24, 1}};
    for (const Row& row : rows)
    {
        int32_t n = 0;
        int32_t d = 0;
        ArtNetTimecodeRate(row.type, n, d);
        EXPECT_EQ(n, row.numerator) << "type " << row.type;
        EXPECT_EQ(d, row.denominator) << "type " << row.type;
    }
}
