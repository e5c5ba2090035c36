// The dot grid: cell-size search, plane counts, the images themselves, and every dot's column and
// row read back from the planes at its centre, the last column and row included.
#include "calibration/okul2/VorexaDotPattern.h"

#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <set>
#include <string>

namespace
{
struct SearchCase
{
    int width, height, requested;
    int cell, columns, rows, columnBits, rowBits, images;
};

TEST(VorexaDotPattern, CellSearchAndPlaneCounts)
{
    const SearchCase cases[] = {
        {1920, 1080, 48, 60, 32, 18, 5, 5, 13},
        {1280, 800, 48, 80, 16, 10, 4, 4, 11},
        {3840, 2160, 48, 48, 80, 45, 7, 6, 16},
        {1024, 768, 48, 64, 16, 12, 4, 4, 11},
        {1400, 1050, 48, 50, 28, 21, 5, 5, 13},
        {1920, 60, 48, 60, 32, 1, 5, 0, 8},    // one row: no row planes
        {60, 1080, 48, 60, 1, 18, 0, 5, 8},    // one column: no column planes
        {1920, 1080, 120, 120, 16, 9, 4, 4, 11}, // the request itself divides both
    };
    for (const SearchCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " from " + std::to_string(c.requested));
        const auto pattern = MakeDotPattern(c.width, c.height, c.requested);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->width, c.width);
        EXPECT_EQ(pattern->height, c.height);
        EXPECT_EQ(pattern->cellSize, c.cell);
        EXPECT_EQ(pattern->columns, c.columns);
        EXPECT_EQ(pattern->rows, c.rows);
        EXPECT_EQ(pattern->columnBits, c.columnBits);
        EXPECT_EQ(pattern->rowBits, c.rowBits);
        EXPECT_EQ(pattern->DotImageCount(), c.images);
    }
}

TEST(VorexaDotPattern, ExactKeepsTheCellSize)
{
    const auto pattern = MakeDotPatternExact(1366, 768, 50);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->cellSize, 50);
    EXPECT_EQ(pattern->columns, 27);
    EXPECT_EQ(pattern->rows, 15);
    EXPECT_EQ(pattern->columnBits, 5);
    EXPECT_EQ(pattern->rowBits, 4);
}

TEST(VorexaDotPattern, RefusesRequestsWithoutACommonDivisor)
{
    struct Bad
    {
        int width, height, requested;
        bool exact;
    };
    const Bad cases[] = {
        {1366, 768, 48, false}, // greatest common divisor 2: the search would never end
        {1920, 1080, 121, false},
        {1920, 1080, 0, false},
        {1920, 1080, -5, false},
        {0, 1080, 48, false},
        {1920, -1, 48, false},
        {40000, 1080, 60, false},
        {16386, 1080, 2, false},
        {1920, 1080, 0, true},
        {-1920, 1080, 60, true},
        {1920, 40000, 60, true},
    };
    for (const Bad& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cell " + std::to_string(c.requested));
        CapturedLog log;
        const auto pattern = c.exact ? MakeDotPatternExact(c.width, c.height, c.requested)
                                     : MakeDotPattern(c.width, c.height, c.requested);
        EXPECT_EQ(pattern, nullptr);
        EXPECT_TRUE(log.Has("Okul", "Dot pattern")) << log.Text();
    }
}

// Reads the bits of one dot from its planes the way a camera image would be read: lit above
// the middle of black and white.
int ReadBits(const std::vector<cv::Mat>& images, int firstPlane, int planeCount, cv::Point at)
{
    int bits = 0;
    for (int b = 0; b < planeCount; ++b)
        if (images[size_t(firstPlane + b)].at<uint8_t>(at) > 127) bits |= 1 << b;
    return bits;
}

TEST(VorexaDotPattern, EveryDotDecodesToItsOwnColumnAndRow)
{
    struct Size
    {
        int width, height, cell;
        bool exact;
    };
    const Size sizes[] = {
        {1920, 1080, 48, false}, // 32 columns: the last one's code has no bit among 5 planes
        {1280, 800, 48, false},  // 16 columns, 10 rows
        {1024, 768, 48, false},  // 16 columns: the last one wraps as well
        {3840, 2160, 48, false},
        {1366, 768, 50, true},
        {1023, 769, 31, true}, // odd sizes, cells that leave a remainder
        {801, 601, 7, true},
        {1920, 60, 60, false},
        {60, 1080, 60, false},
        {64, 64, 32, false}, // 2 x 2: one plane each way
    };
    for (const Size& s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const auto pattern = s.exact ? MakeDotPatternExact(s.width, s.height, s.cell)
                                     : MakeDotPattern(s.width, s.height, s.cell);
        ASSERT_NE(pattern, nullptr);
        std::vector<cv::Mat> images(2); // a list that was used before is resized, not appended to
        ASSERT_TRUE(pattern->Generate(images));
        ASSERT_EQ(int(images.size()), pattern->DotImageCount());
        for (const cv::Mat& image : images)
        {
            ASSERT_EQ(image.type(), CV_8UC1);
            ASSERT_EQ(image.rows, s.height);
            ASSERT_EQ(image.cols, s.width);
        }
        EXPECT_EQ(cv::countNonZero(images[0]), 0);
        EXPECT_EQ(cv::countNonZero(images[1]), s.width * s.height);

        std::set<int> ids;
        for (int i = 0; i < pattern->columns; ++i)
            for (int j = 0; j < pattern->rows; ++j)
            {
                const cv::Point centre = pattern->DotCentre(i, j);
                ASSERT_EQ(images[2].at<uint8_t>(centre), 255) << i << "," << j;
                const int column = pattern->ColumnOfBits(
                    ReadBits(images, pattern->ColumnPlaneImage(0), pattern->columnBits, centre));
                const int row = pattern->RowOfBits(ReadBits(images, pattern->RowPlaneImage(0), pattern->rowBits, centre));
                ASSERT_EQ(column, i) << "row " << j;
                ASSERT_EQ(row, j) << "column " << i;
                ids.insert(row * pattern->columns + column);
            }
        EXPECT_EQ(int(ids.size()), pattern->columns * pattern->rows);
    }
}

TEST(VorexaDotPattern, DotsAreSeparateDiscsAtTheirCells)
{
    const auto pattern = MakeDotPattern(1920, 1080, 48);
    ASSERT_NE(pattern, nullptr);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(pattern->Generate(images));
    cv::Mat labels, stats, centroids;
    const int found = cv::connectedComponentsWithStats(images[2], labels, stats, centroids, 8) - 1;
    ASSERT_EQ(found, 32 * 18);
    std::set<int> cells;
    for (int k = 1; k <= found; ++k)
    {
        // Radius 15 around (30 + 60 i, 30 + 60 j).
        EXPECT_EQ(stats.at<int>(k, cv::CC_STAT_WIDTH), 31);
        EXPECT_EQ(stats.at<int>(k, cv::CC_STAT_HEIGHT), 31);
        const double x = centroids.at<double>(k, 0), y = centroids.at<double>(k, 1);
        EXPECT_NEAR(std::fmod(x - 30.0, 60.0), 0.0, 0.01);
        EXPECT_NEAR(std::fmod(y - 30.0, 60.0), 0.0, 0.01);
        cells.insert(int(y / 60) * 32 + int(x / 60));
    }
    EXPECT_EQ(int(cells.size()), found);
    // The last column's code 32 is lit in no column plane, and every other column in at least one.
    const cv::Point last = pattern->DotCentre(31, 0);
    for (int b = 0; b < pattern->columnBits; ++b)
        EXPECT_EQ(images[size_t(pattern->ColumnPlaneImage(b))].at<uint8_t>(last), 0) << b;
    // Plane 0 holds the least significant bit: odd codes, the even columns.
    EXPECT_EQ(images[size_t(pattern->ColumnPlaneImage(0))].at<uint8_t>(pattern->DotCentre(0, 0)), 255);
    EXPECT_EQ(images[size_t(pattern->ColumnPlaneImage(0))].at<uint8_t>(pattern->DotCentre(1, 0)), 0);
    EXPECT_EQ(images[size_t(pattern->RowPlaneImage(1))].at<uint8_t>(pattern->DotCentre(0, 1)), 255);
}

TEST(VorexaDotPattern, BitsOfNoColumnAreRefused)
{
    struct Case
    {
        int width, height, cell, bits, column;
    };
    const Case cases[] = {
        {1920, 1080, 48, 0, 31},  // wraps to the last column of 32
        {1920, 1080, 48, 31, 30},
        {1920, 1080, 48, 32, -1}, // beyond the planes
        {1920, 1080, 48, -1, -1},
        {1400, 1050, 48, 0, -1},  // 28 columns in 5 planes: 0 is nobody's
        {1400, 1050, 48, 28, 27},
        {1400, 1050, 48, 29, -1},
        {60, 1080, 60, 0, 0},     // one column, no planes
        {60, 1080, 60, 1, -1},
    };
    for (const Case& c : cases)
    {
        const auto pattern = MakeDotPattern(c.width, c.height, c.cell);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->ColumnOfBits(c.bits), c.column) << c.width << "x" << c.height << " bits " << c.bits;
    }
}
}
