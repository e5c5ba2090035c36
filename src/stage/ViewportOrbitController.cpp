#include "stage/ViewportOrbitController.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// The pivot distance scaled by a dolly step, held to its range; a camera placed farther off
// than the range by other means is not pulled in with a jump, it only grows no farther.
float DollyDistance(float distance, float scale)
{
    const float most = std::isfinite(distance) ? std::max(ViewportOrbitController::kMaximumPivotDistance, distance)
                                               : ViewportOrbitController::kMaximumPivotDistance;
    return std::clamp(distance * scale, ViewportOrbitController::kMinimumPivotDistance, most);
}
}  // namespace

void ViewportCamera::LookAt(const glm::vec3& fromEye, const glm::vec3& target)
{
    eye = fromEye;
    const glm::vec3 offset = target - fromEye;
    const float distance = glm::length(offset);
    if (distance <= 0.0f) return;  // nowhere to look: the orientation stays
    // Built by hand: the views straight up or down the world's up axis are only a thousandth
    // of a metre off it, closer than the library's look-at keeps its precision.
    const glm::dvec3 forward = glm::dvec3(offset) / static_cast<double>(distance);
    glm::dvec3 right = glm::cross(forward, glm::dvec3(worldUp));
    const double rightLength = glm::length(right);
    right = rightLength > 1e-12 ? right / rightLength : glm::dvec3(1.0, 0.0, 0.0);
    const glm::dvec3 up = glm::cross(right, forward);
    const glm::dmat3 basis(right, up, -forward);
    orientation = glm::normalize(glm::quat(glm::quat_cast(basis)));
    pivotDistance = distance;
}

void ViewportOrbitController::MouseDown(glm::vec2 cursor)
{
    mLastCursor = cursor;
    mDown = true;
}

void ViewportOrbitController::MouseUp() { mDown = false; }

void ViewportOrbitController::MouseDrag(glm::vec2 cursor, bool left, bool middle, bool right)
{
    if (!mCamera) return;
    if (!mDown)
    {
        mLastCursor = cursor;
        mDown = true;
    }
    const glm::vec2 delta = cursor - mLastCursor;
    mLastCursor = cursor;
    ViewportCamera& cam = *mCamera;
    if (middle)
    {
        // One pixel moves the picture by one pixel at the pivot's depth.
        const float metresPerPixel =
            2.0f * cam.pivotDistance * std::tan(glm::radians(cam.verticalFovDegrees) * 0.5f) / mViewHeight;
        cam.eye += (-cam.Right() * delta.x + cam.Up() * delta.y) * metresPerPixel;
    }
    else if (right)
    {
        const float distance = DollyDistance(cam.pivotDistance, 1.0f + delta.y * 0.01f);
        cam.eye = cam.PivotPoint() - cam.ViewDirection() * distance;
        cam.pivotDistance = distance;
    }
    else if (left)
    {
        const glm::vec3 pivot = cam.PivotPoint();
        const glm::quat yaw = glm::angleAxis(-delta.x * 0.01f, cam.worldUp);
        const glm::quat pitch = glm::angleAxis(-delta.y * 0.01f, cam.Right());
        const glm::quat turn = yaw * pitch;
        cam.orientation = glm::normalize(turn * cam.orientation);
        cam.eye = pivot - cam.ViewDirection() * cam.pivotDistance;
    }
}

void ViewportOrbitController::MouseWheel(float amount)
{
    if (!mCamera || amount == 0.0f || mWheelMultiplier == 0.0f) return;
    ViewportCamera& cam = *mCamera;
    // The pivot stays; the distance to it scales by |multiplier| ^ (amount x sign).
    const float sign = mWheelMultiplier < 0.0f ? 1.0f : -1.0f;
    const float scale = std::pow(std::fabs(mWheelMultiplier), -amount * sign);
    const glm::vec3 pivot = cam.PivotPoint();
    const float distance = DollyDistance(cam.pivotDistance, scale);
    cam.eye = pivot - cam.ViewDirection() * distance;
    cam.pivotDistance = distance;
}
