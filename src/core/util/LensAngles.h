// Angles of a lens's view: the horizontal field of view from the vertical one, shared by the
// capture devices on the stage and the pose solve.
#pragma once

#include <cmath>

// Horizontal field of view in degrees from the vertical one and the aspect ratio.
inline float HorizontalFovFromVertical(float vfovDegrees, float aspect)
{
    constexpr double kPi = 3.14159265358979323846;
    return static_cast<float>(2.0 * std::atan(aspect * std::tan(vfovDegrees * kPi / 360.0)) * 180.0 / kPi);
}
