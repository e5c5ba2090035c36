// Whether a tracked point that could become a pose point is seen by its owner: inside the
// owner's view and not hidden behind what the owner renders, tested against a depth image of
// that render.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <opencv2/core.hpp>

// The slack of the depth comparison, in window depth units.
constexpr float kPoseDepthSlack = 0.00005f;

// `pixel` is the point in the owner's view of `viewSize` (y down), `clip` its clip-space
// position under the owner's camera, `depth` the 32-bit float depth of the owner's render as
// GL reads it back (row 0 at the bottom), of any size. False outside the view (edges are
// inside), behind the owner (clip.w <= 0), behind the rendered surface, for a position that is
// not finite, and without a usable depth image.
bool IsPosePointVisible(const cv::Mat& depth, glm::ivec2 viewSize, glm::vec2 pixel, const glm::vec4& clip);
