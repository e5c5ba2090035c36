// Coordinate-system conversions for the tracking and render-engine links.
#include "core/util/CoordinateConversion.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kToRadians = kPi / 180.0f;
constexpr float kToDegrees = 180.0f / kPi;

// Mirrors the frame along x: the program's stage is right-handed, Notch's left-handed. The
// camera's forward and up are mirrored and the orientation rebuilt from them.
glm::vec3 MirroredAlongX(const glm::quat& q)
{
    glm::vec3 forward = q * glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 up = q * glm::vec3(0.0f, 1.0f, 0.0f);
    forward.x = -forward.x;
    up.x = -up.x;
    return glm::eulerAngles(glm::quatLookAtLH(forward, up)) * kToDegrees;
}
} // namespace

const char* CoordinateConversionLabel(int conversion)
{
    static const char* const labels[CoordinateConversion_Count] = {"Vorexa to Notch", "Vorexa to UE",
                                                                   "Vorexa to UE LiveLink", "Notch to Vorexa",
                                                                   "Vorexa to UE V2"};
    return conversion >= 0 && conversion < CoordinateConversion_Count ? labels[conversion] : "";
}

bool ConvertCoordinateSystem(const glm::vec3& p, const glm::vec3& r, int conversion, glm::vec3& outPosition,
                             glm::vec3& outRotation)
{
    switch (conversion)
    {
    case CoordinateConversion_VorexaToNotch:
        outPosition = glm::vec3(-p.x, p.y, p.z);
        outRotation = MirroredAlongX(glm::quat(r * kToRadians));
        return true;
    case CoordinateConversion_NotchToVorexa:
        outPosition = glm::vec3(-p.x, p.y, p.z);
        outRotation = MirroredAlongX(glm::quat(r));
        return true;
    case CoordinateConversion_VorexaToUE:
    {
        // Unreal: x forward, y right, z up, left-handed.
        outPosition = glm::vec3(-p.z, p.x, p.y);
        const glm::quat q(r * kToRadians);
        const glm::quat ue(q.w, q.z, -q.x, -q.y);
        outRotation = glm::eulerAngles(ue) * 57.29578f;
        return true;
    }
    case CoordinateConversion_VorexaToUELiveLink:
    {
        // Centimetres, z up; a quarter turn about x brings y-up to z-up.
        outPosition = glm::vec3(100.0f * p.x, 100.0f * p.z, 100.0f * p.y);
        const glm::quat q(r * kToRadians);
        const glm::quat quarter(std::cos(kPi / 4.0f), std::sin(kPi / 4.0f), 0.0f, 0.0f);
        const glm::vec3 e = glm::eulerAngles(quarter * q) * kToDegrees;
        outRotation = glm::vec3(e.x, -e.y, -e.z);
        return true;
    }
    case CoordinateConversion_VorexaToUEV2:
    {
        outPosition = glm::vec3(100.0f * p.x, 100.0f * p.z, 100.0f * p.y);
        const glm::quat q(r * kToRadians);
        const glm::quat swapped(q.w, -q.x, -q.z, -q.y);
        const glm::quat turned = swapped * glm::quat(glm::vec3(0.0f, 0.0f, -kPi / 2.0f));
        // The orientation as a placed transform gives it back.
        const glm::mat4 placed = glm::translate(glm::mat4(1.0f), outPosition) * glm::mat4_cast(turned);
        const glm::vec3 e = glm::eulerAngles(glm::quat_cast(glm::mat3(placed))) * kToDegrees;
        outRotation = glm::vec3(-e.x, -e.y, e.z);
        return true;
    }
    default:
        return false;
    }
}
