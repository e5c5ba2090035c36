// Drawing of the pose-estimation circle picture.
#include "calibration/pose/CalibrationCircles.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace
{
cv::Scalar Bgr(const glm::vec3& colour)
{
    return cv::Scalar(colour.b * 255.0, colour.g * 255.0, colour.r * 255.0);
}
} // namespace

cv::Mat DrawCalibrationCircles(glm::ivec2 resolution, const glm::vec3& background, const glm::vec3& circleColour,
                               float radius, const std::vector<CalibrationCircle>& points, int selectedIndex)
{
    if (resolution.x <= 0 || resolution.y <= 0)
        return cv::Mat();
    // OpenCV draws rings at most 32767 px wide and radii that fit an int: a larger radius
    // (typed in the inspector, read from a project) is drawn at that size, which already
    // covers any picture a projector shows, instead of failing the frame.
    constexpr float kLargestRadius = 32767.0f;
    const float r = std::isfinite(radius) ? std::clamp(radius, 1.0f, kLargestRadius) : 1.0f;
    const int ringRadius = static_cast<int>(r);
    cv::Mat image(resolution.y, resolution.x, CV_8UC3, Bgr(background));
    const cv::Scalar colour = Bgr(circleColour);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec2 p = points[i].screen;
        // Far outside the view a point draws nothing; the bound keeps the casts defined.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e4f || std::abs(p.y) > 1e4f)
            continue;
        const cv::Point centre(static_cast<int>(resolution.x * p.x), static_cast<int>(resolution.y * p.y));
        cv::circle(image, centre, ringRadius, colour, points[i].paired ? cv::FILLED : ringRadius, cv::LINE_8);
        if (static_cast<int>(i) == selectedIndex)
            cv::circle(image, centre, static_cast<int>(2.0f * r), colour, ringRadius, cv::LINE_8);
    }
    cv::flip(image, image, 0);
    return image;
}
