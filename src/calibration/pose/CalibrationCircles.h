// The circle picture a projector shows while its pose is estimated: a circle at every
// projected point, filled when the point is paired, a ring when not, and a second, larger
// ring around the selected one.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <vector>

struct CalibrationCircle
{
    glm::vec2 screen{0.0f}; // normalized to the view, y down
    bool paired = false;
};

// An 8-bit BGR image of `resolution` in the background colour (components 0..1) with the
// circles drawn, flipped vertically for upload as a GL texture. Radius below 1 draws 1; points
// that are not finite are left out; an empty resolution gives an empty image.
cv::Mat DrawCalibrationCircles(glm::ivec2 resolution, const glm::vec3& background, const glm::vec3& circleColour,
                               float radius, const std::vector<CalibrationCircle>& points, int selectedIndex);
