// The CSV pixel maps as the reader takes them: rows, fields, separators, quotes and values at
// and beyond the 32-bit limits.
#include "texnodes/PixelMapCsv.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

TEST(PixelMapCsv, RowsFieldsAndValuesAsTheFormatReadsThem)
{
    struct Case
    {
        const char* text;
        int separatorMode;
        std::vector<std::array<int32_t, 4>> points;
        int32_t skipped;
        int32_t unreadable;
    } cases[] = {
        {"x,y,universe,channel\n", 0, {}, 0, 0},
        {"1,2,3,4\n", 0, {}, 0, 0},                                       // a header is never a point
        {"h\n12,4,1,1\n", 0, {{12, 4, 1, 1}}, 0, 0},
        {"h\r\n12,4,1,1\r\n7,8,9,10", 0, {{12, 4, 1, 1}, {7, 8, 9, 10}}, 0, 0},  // CR LF, no last LF
        {"h\n1,2,3\n1,2,3,4,\n\n5,6,7,8\n", 0, {{5, 6, 7, 8}}, 3, 0},       // 3 and 5 fields, empty line
        {"h\n\"12\";\"4\";\"2\";\"7\"\n", 1, {{12, 4, 2, 7}}, 0, 0},       // quotes removed
        {"h\n1\t2\t3\t4\n1,2,3,4\n", 2, {{1, 2, 3, 4}}, 1, 0},             // tab
        {"h\n1,2,3,4\n", 3, {{1, 2, 3, 4}}, 0, 0},                          // unknown mode: commas
        {"h\n 12px, -3,+5 ,  0x9\n", 0, {{12, -3, 5, 0}}, 0, 0},            // prefix reading
        {"h\n2147483647,-2147483648,0,0\n", 0, {{2147483647, INT32_MIN, 0, 0}}, 0, 0},
        // Values that are no 32-bit integer: the row is left out and counted, the rest kept.
        {"h\n2147483648,0,0,0\n1,1,1,1\n-2147483649,0,0,0\n", 0, {{1, 1, 1, 1}}, 2, 2},
        {"h\n99999999999999999999999,1,1,1\n", 0, {}, 1, 1},
        {"h\nabc,1,1,1\n-,1,1,1\n,1,1,1\n", 0, {}, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const PixelMapCsv csv = ParsePixelMapCsv(c.text, c.separatorMode);
        ASSERT_EQ(csv.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            const PixelMapPoint& p = csv.points[i];
            EXPECT_EQ((std::array<int32_t, 4>{p.x, p.y, p.universe, p.channel}), c.points[i]) << i;
        }
        EXPECT_EQ(csv.skippedRows, c.skipped);
        EXPECT_EQ(csv.unreadableRows, c.unreadable);
    }
    const PixelMapCsv lines = ParsePixelMapCsv("h\n1,1,1,1\n1,1,1\n5,x,1,1\n", 0);
    EXPECT_EQ(lines.firstUnreadableLine, 4);
}
