#include "calibration/pose/CalibrationCircles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const glm::vec3 kBackground(0.0f, 0.0f, 1.0f); // blue
const glm::vec3 kCircle(1.0f, 1.0f, 0.0f);     // yellow

// The pixel at (x, y) counted from the top of the view, in the flipped image.
cv::Vec3b At(const cv::Mat& image, int x, int y)
{
    return image.at<cv::Vec3b>(image.rows - 1 - y, x);
}
const cv::Vec3b kBlue(255, 0, 0);
const cv::Vec3b kYellow(0, 255, 255);
} // namespace

TEST(CalibrationCircles, PairedFilledUnpairedRingSelectedTwice)
{
    std::vector<CalibrationCircle> points = {{{0.25f, 0.25f}, true}, {{0.75f, 0.5f}, false}};
    cv::Mat image = DrawCalibrationCircles({200, 100}, kBackground, kCircle, 6.0f, points, 1);
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.size(), cv::Size(200, 100));
    EXPECT_EQ(At(image, 0, 99), kBlue);
    EXPECT_EQ(At(image, 50, 25), kYellow); // filled centre of the paired point
    EXPECT_EQ(At(image, 53, 25), kYellow);
    EXPECT_EQ(At(image, 150, 50), kBlue);   // the ring leaves the unpaired centre open
    EXPECT_EQ(At(image, 156, 50), kYellow); // on the ring
    EXPECT_EQ(At(image, 162, 50), kYellow); // the selection ring at twice the radius
    EXPECT_EQ(At(image, 50, 13), kBlue);    // the paired point has no selection ring
}

TEST(CalibrationCircles, RadiusBelowOneDrawsOne)
{
    for (float radius : {0.0f, -3.0f, std::nanf("")})
    {
        cv::Mat image = DrawCalibrationCircles({40, 40}, kBackground, kCircle, radius, {{{0.5f, 0.5f}, true}}, -1);
        EXPECT_EQ(At(image, 20, 20), kYellow) << radius;
        EXPECT_EQ(At(image, 21, 20), kYellow) << radius;
        EXPECT_EQ(At(image, 23, 20), kBlue) << radius;
    }
}

TEST(CalibrationCircles, UnusableInputDrawsNothing)
{
    EXPECT_TRUE(DrawCalibrationCircles({0, 100}, kBackground, kCircle, 5.0f, {}, -1).empty());
    std::vector<CalibrationCircle> points = {{{std::nanf(""), 0.5f}, true}, {{1e30f, 1e30f}, true}};
    cv::Mat image = DrawCalibrationCircles({40, 40}, kBackground, kCircle, 5.0f, points, 0);
    cv::Mat difference;
    cv::absdiff(image, cv::Scalar(255, 0, 0), difference);
    EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);
}
