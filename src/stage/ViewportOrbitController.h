// The editor camera of the stage viewport and the tumble / pan / dolly controller that turns
// mouse drags and wheel steps into its motion.
#pragma once

#include "stage/StageCamera.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

// A perspective camera that also keeps the distance to the point it turns around.
class ViewportCamera : public PerspectiveCamera
{
public:
    glm::vec3 worldUp{0.0f, 1.0f, 0.0f};
    float pivotDistance = 1.0f;

    glm::vec3 ViewDirection() const { return orientation * glm::vec3(0.0f, 0.0f, -1.0f); }
    glm::vec3 Right() const { return orientation * glm::vec3(1.0f, 0.0f, 0.0f); }
    glm::vec3 Up() const { return orientation * glm::vec3(0.0f, 1.0f, 0.0f); }
    glm::vec3 PivotPoint() const { return eye + ViewDirection() * pivotDistance; }
    // Looks from eye at target with world up; the pivot distance becomes their distance.
    void LookAt(const glm::vec3& fromEye, const glm::vec3& target);
};

// Left drag tumbles around the pivot, middle drag pans in the view plane, right drag and the
// wheel dolly toward the pivot. The wheel step is the multiplier raised to the wheel amount; a
// negative multiplier reverses the wheel's direction.
class ViewportOrbitController
{
public:
    static constexpr float kDefaultWheelMultiplier = 1.2f;
    static constexpr float kMinimumPivotDistance = 0.1f;
    // The far plane: a pivot farther off shows nothing of the stage round it, and a dolly
    // without an end would reach infinity within a few hundred wheel notches and lose the eye.
    static constexpr float kMaximumPivotDistance = 1000.0f;

    ViewportOrbitController() = default;
    explicit ViewportOrbitController(ViewportCamera* camera) : mCamera(camera) {}

    void SetCamera(ViewportCamera* camera) { mCamera = camera; }
    ViewportCamera* GetCamera() const { return mCamera; }
    void SetWheelMultiplier(float multiplier) { mWheelMultiplier = multiplier; }
    float GetWheelMultiplier() const { return mWheelMultiplier; }
    // The viewport height in pixels, which scales pans to the picture.
    void SetViewHeight(float pixels) { mViewHeight = pixels > 1.0f ? pixels : 1.0f; }

    void MouseDown(glm::vec2 cursor);
    void MouseDrag(glm::vec2 cursor, bool left, bool middle, bool right);
    void MouseUp();
    void MouseWheel(float amount);

private:
    ViewportCamera* mCamera = nullptr;
    float mWheelMultiplier = kDefaultWheelMultiplier;
    float mViewHeight = 720.0f;
    glm::vec2 mLastCursor{0.0f};
    bool mDown = false;
};
