// The SICK depth frame as a grey picture, pixel by pixel: the range, the outside, inversion
// and the radial-to-planar correction.
#include "devices/cameras/sick/SickDepthImage.h"
#include "devices/cameras/sick/SickStreamSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
cv::Mat Row(std::initializer_list<int> raw)
{
    cv::Mat m(1, int(raw.size()), CV_16UC1);
    int i = 0;
    for (int v : raw) m.at<uint16_t>(0, i++) = uint16_t(v);
    return m;
}
}  // namespace

TEST(SickDepthImage, RawDistancesMapToGreyLevels)
{
    struct Case
    {
        int minMm, maxMm;
        bool invert;
        int raw;
        int grey;
    };
    const Case cases[] = {
        // 0 .. 10000 mm; the raw values are quarter millimetres.
        {0, 10000, false, 20000, 128},  // 5000 mm, halfway
        {0, 10000, false, 0, 255},      // nearest
        {0, 10000, false, 4000, 230},   // 1000 mm: 0.9 x 254 + 1
        {0, 10000, false, 40000, 1},    // the far end of the range
        {0, 10000, false, 40001, 0},    // beyond it
        {0, 10000, false, 65535, 0},
        {0, 10000, true, 20000, 127},
        {0, 10000, true, 0, 0},
        {0, 10000, true, 40001, 255},   // outside, inverted
        {1000, 2000, false, 4000, 255}, // the near end of a shifted range
        {1000, 2000, false, 3999, 0},   // before it
        {1000, 2000, false, 6000, 128},
        {1000, 2000, false, 8000, 1},
        {3000, 3000, false, 12000, 0},  // an empty range holds nothing
        {3000, 3000, true, 12000, 255},
    };
    for (const Case& c : cases)
    {
        SickDepthSettings s;
        s.minMm = c.minMm;
        s.maxMm = c.maxMm;
        s.invert = c.invert;
        s.circular = false;
        cv::Mat correction;
        const cv::Mat grey = SickDepthToGrey(Row({c.raw}), s, correction);
        ASSERT_EQ(grey.type(), CV_8UC1);
        EXPECT_EQ(int(grey.at<uint8_t>(0, 0)), c.grey)
            << "range " << c.minMm << ".." << c.maxMm << (c.invert ? " inverted" : "") << ", raw " << c.raw;
        EXPECT_TRUE(correction.empty());
    }
}

TEST(SickDepthImage, RadialDistancesBecomePlanarDepthAwayFromTheCentre)
{
    const int rows = 9, cols = 16;
    cv::Mat raw(rows, cols, CV_16UC1, cv::Scalar(20000));
    SickDepthSettings s;  // 52 x 45 degrees, centre in the middle, correction on
    cv::Mat correction;
    const cv::Mat grey = SickDepthToGrey(raw, s, correction);
    ASSERT_EQ(correction.size(), raw.size());
    const double pi = 3.14159265358979323846;
    const double fx = cols / (2 * std::tan(52.0 * pi / 360.0));
    const double fy = rows / (2 * std::tan(45.0 * pi / 360.0));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
        {
            const double x = (j - cols * 0.5) / fx, y = (i - rows * 0.5) / fy;
            const int factor = int(std::cos(std::sqrt(x * x + y * y)) * 65535.0);
            ASSERT_EQ(int(correction.at<uint16_t>(i, j)), factor) << i << "," << j;
            const double planar = std::round(20000.0 * factor / 65535.0);
            const int expected = int(std::lrint((1.0 - planar / 40000.0) * 254.0 + 1.0));
            ASSERT_NEAR(int(grey.at<uint8_t>(i, j)), expected, 1) << i << "," << j;
        }
    // The centre keeps its distance; a corner comes nearer, so it is brighter.
    EXPECT_EQ(int(grey.at<uint8_t>(4, 8)), 128);
    EXPECT_GT(int(grey.at<uint8_t>(0, 0)), 140);

    // A frame of another size rebuilds the factors; switching the correction off drops them.
    cv::Mat small(3, 4, CV_16UC1, cv::Scalar(20000));
    SickDepthToGrey(small, s, correction);
    EXPECT_EQ(correction.size(), small.size());
    s.circular = false;
    const cv::Mat flat = SickDepthToGrey(raw, s, correction);
    EXPECT_TRUE(correction.empty());
    EXPECT_EQ(cv::countNonZero(flat != 128), 0);
}

TEST(SickFrameTiming, OneFrameEvery40MsGives25FpsAnd40Ms)
{
    SickFrameTiming timing;
    timing.Start(0);
    const int64_t ms = 1000000;
    for (int k = 1; k < 25; ++k) timing.Add(k * 40 * ms);
    EXPECT_EQ(timing.frameRate.load(), 0);  // the first window is not over yet
    timing.Add(25 * 40 * ms);
    EXPECT_EQ(timing.frameRate.load(), 25);
    EXPECT_FLOAT_EQ(timing.frameTimeMs.load(), 40.0f);
    EXPECT_EQ(timing.framesInWindow, 0);
}
