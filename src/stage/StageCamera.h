// The small cameras of the stage: a perspective camera with lens shift and an orthographic
// camera, each placed by an eye point and an orientation, giving OpenGL view and projection
// matrices. Capture devices look through the first; ortho throwers through the second.
#pragma once

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

// The near-plane rectangle of a frustum, in eye space at distance Near.
struct FrustumExtents
{
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
};

// The far plane a camera draws with. Clip planes on one distance (from a file, a node or a
// peer) give a depth range of nothing and an infinite matrix, and a far plane in front of the
// near one turns "behind" round (an ortho thrower would light what lies behind it); the far
// plane is then held one editor step (1 cm) beyond the near one. The stored planes are left as
// they are.
inline float UsableFarClip(float nearClip, float farClip) { return farClip > nearClip ? farClip : nearClip + 0.01f; }

class PerspectiveCamera
{
public:
    glm::vec3 eye{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float aspect = 1.0f;
    float verticalFovDegrees = 45.0f;
    float nearClip = 0.01f;
    float farClip = 1000.0f;
    // Fractions of half the image: 1 moves the image by half its width (x) or height (y).
    glm::vec2 lensShift{0.0f};

    void SetPerspective(float vfovDegrees, float aspectRatio, float nearDistance, float farDistance)
    {
        verticalFovDegrees = vfovDegrees;
        aspect = aspectRatio;
        nearClip = nearDistance;
        farClip = farDistance;
    }

    // Both shifts scale the unshifted half extents, so a shift of 1 puts one edge on the axis.
    FrustumExtents Extents() const
    {
        FrustumExtents e;
        const float top = nearClip * std::tan(glm::radians(verticalFovDegrees) * 0.5f);
        const float right = top * aspect;
        e.top = top;
        e.bottom = -top;
        e.right = right;
        e.left = -right;
        if (lensShift.y != 0.0f)
        {
            e.top = top * (1.0f + lensShift.y);
            e.bottom = -top * (1.0f - lensShift.y);
        }
        if (lensShift.x != 0.0f)
        {
            e.right = right * (1.0f + lensShift.x);
            e.left = -right * (1.0f - lensShift.x);
        }
        return e;
    }

    glm::mat4 ProjectionMatrix() const
    {
        const FrustumExtents e = Extents();
        return glm::frustum(e.left, e.right, e.bottom, e.top, nearClip, UsableFarClip(nearClip, farClip));
    }
    glm::mat4 EyeTransform() const { return glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(orientation); }
    glm::mat4 ViewMatrix() const { return glm::inverse(EyeTransform()); }

    // A world point in pixels of a width x height image (y down from the top); false behind
    // the eye.
    bool WorldToPixels(const glm::vec3& world, glm::vec2 imageSize, glm::vec2& out) const
    {
        const glm::vec4 clip = ProjectionMatrix() * ViewMatrix() * glm::vec4(world, 1.0f);
        if (clip.w <= 0.0f) return false;
        const glm::vec2 ndc(clip.x / clip.w, clip.y / clip.w);
        out.x = (ndc.x * 0.5f + 0.5f) * imageSize.x;
        out.y = (1.0f - (ndc.y * 0.5f + 0.5f)) * imageSize.y;
        return true;
    }
};

class OrthoCamera
{
public:
    glm::vec3 eye{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    FrustumExtents extents;
    float nearClip = 0.01f;
    float farClip = 1000.0f;

    glm::mat4 ProjectionMatrix() const
    {
        return glm::ortho(extents.left, extents.right, extents.bottom, extents.top, nearClip,
                          UsableFarClip(nearClip, farClip));
    }
    glm::mat4 ViewMatrix() const
    {
        return glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(orientation));
    }
};
