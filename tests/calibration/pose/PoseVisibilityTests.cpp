#include "calibration/pose/PoseVisibility.h"

#include <gtest/gtest.h>

#include <cmath>

// A depth render of 100 × 50 with a near wall (depth 0.3) on its bottom half (rows 0..24 as GL
// reads back) and the far plane (1.0) above.
TEST(PoseVisibility, InsideTheViewAndInFrontOfTheSurface)
{
    cv::Mat depth(50, 100, CV_32FC1, cv::Scalar(1.0f));
    depth.rowRange(0, 25).setTo(0.3f);
    const glm::ivec2 view(100, 50);
    // Window depth (z/w + 1) / 2 of 0.3 is z/w = -0.4.
    auto clipAtDepth = [](float windowDepth) { return glm::vec4(0.0f, 0.0f, (2.0f * windowDepth - 1.0f) * 2.0f, 2.0f); };
    struct Case
    {
        const char* name;
        glm::vec2 pixel;
        glm::vec4 clip;
        bool visible;
    };
    const Case cases[] = {
        {"in front of the wall", {50, 40}, clipAtDepth(0.2f), true},
        {"on the wall", {50, 40}, clipAtDepth(0.30004f), true},
        {"behind the wall", {50, 40}, clipAtDepth(0.31f), false},
        {"behind the wall, seen above it", {50, 10}, clipAtDepth(0.31f), true},
        {"behind the owner", {50, 10}, glm::vec4(0.0f, 0.0f, 0.5f, -1.0f), false},
        {"at w = 0", {50, 10}, glm::vec4(0.0f, 0.0f, 0.5f, 0.0f), false},
        {"left of the view", {-0.5f, 10}, clipAtDepth(0.1f), false},
        {"below the view", {50, 50.5f}, clipAtDepth(0.1f), false},
        {"on the far edge", {100, 50}, clipAtDepth(0.2f), true}, // reads the last column and row 0
        {"not a number", {std::nanf(""), 10}, clipAtDepth(0.1f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPosePointVisible(depth, view, c.pixel, c.clip), c.visible) << c.name;
}

TEST(PoseVisibility, UnusableDepthImageSeesNothing)
{
    const glm::vec4 clip(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(IsPosePointVisible(cv::Mat(), {10, 10}, {5, 5}, clip));
    EXPECT_FALSE(IsPosePointVisible(cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), {10, 10}, {5, 5}, clip));
    // A depth image smaller than the view is read at its clamped edge, never past it.
    EXPECT_TRUE(IsPosePointVisible(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1.0f)), {1920, 1080}, {1900, 5}, clip));
}
