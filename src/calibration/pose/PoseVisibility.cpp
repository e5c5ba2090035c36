// Visibility of candidate pose points against the owner's depth render.
#include "calibration/pose/PoseVisibility.h"

#include <algorithm>
#include <cmath>

bool IsPosePointVisible(const cv::Mat& depth, glm::ivec2 viewSize, glm::vec2 pixel, const glm::vec4& clip)
{
    if (depth.empty() || depth.type() != CV_32FC1)
        return false;
    if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y) || !std::isfinite(clip.z) || !std::isfinite(clip.w))
        return false;
    if (pixel.x < 0.0f || pixel.x > viewSize.x || pixel.y < 0.0f || pixel.y > viewSize.y)
        return false;
    if (clip.w <= 0.0f)
        return false;
    const int width = depth.cols;
    const int height = depth.rows;
    const int column = std::clamp(static_cast<int>(pixel.x), 0, width - 1);
    const int row = std::clamp(height - static_cast<int>(pixel.y) - 1, 0, height - 1);
    const float surface = depth.at<float>(row, column);
    return surface + kPoseDepthSlack >= (clip.z / clip.w + 1.0f) * 0.5f;
}
