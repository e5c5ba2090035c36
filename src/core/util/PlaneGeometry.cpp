#include "core/util/PlaneGeometry.h"

#include "core/object/vocabulary/DeviceLabelTables.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

bool IntersectLines(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4, glm::vec2& out)
{
    out = glm::vec2(0.0f);
    const float a1 = p2.y - p1.y, b1 = p1.x - p2.x, c1 = a1 * p1.x + b1 * p1.y;
    const float a2 = p4.y - p3.y, b2 = p3.x - p4.x, c2 = a2 * p3.x + b2 * p3.y;
    const float det = a1 * b2 - a2 * b1;
    if (det == 0.0f) return false;
    out = glm::vec2((b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det);
    return true;
}

bool ClipLineToRect(glm::vec2 p1, glm::vec2 p2, glm::vec2 minimum, glm::vec2 maximum, std::array<float, 4>& out)
{
    out = {-1.0f, -1.0f, -1.0f, -1.0f};
    struct Edge
    {
        glm::vec2 a, b;
        bool horizontal;
    };
    const Edge edges[4] = {
        {{minimum.x, minimum.y}, {maximum.x, minimum.y}, true},
        {{minimum.x, maximum.y}, {maximum.x, maximum.y}, true},
        {{minimum.x, minimum.y}, {minimum.x, maximum.y}, false},
        {{maximum.x, minimum.y}, {maximum.x, maximum.y}, false},
    };
    int stored = 0;
    for (const Edge& edge : edges)
    {
        glm::vec2 crossing;
        if (!IntersectLines(p1, p2, edge.a, edge.b, crossing)) continue;
        const bool kept = edge.horizontal ? minimum.x <= crossing.x && crossing.x < maximum.x
                                          : minimum.y <= crossing.y && crossing.y < maximum.y;
        if (!kept) continue;
        out[static_cast<std::size_t>(stored * 2)] = crossing.x;
        out[static_cast<std::size_t>(stored * 2 + 1)] = crossing.y;
        if (++stored == 2) return true;
    }
    return false;
}

float DistanceToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p)
{
    const glm::vec2 d = b - a;
    if (glm::dot(p - b, d) > 0.0f) return glm::length(p - b);
    if (glm::dot(p - a, d) < 0.0f) return glm::length(p - a);
    const float length = glm::length(d);
    // Both ends in one place: the distance to that point rather than a division by zero.
    if (length == 0.0f) return glm::length(p - a);
    const glm::vec2 r = p - a;
    return std::fabs(r.y * d.x - r.x * d.y) / length;
}

namespace
{
glm::quat QuatFromEuler(glm::vec3 radians) { return glm::quat(radians); }

glm::vec3 EulerDegrees(const glm::quat& q) { return glm::degrees(glm::eulerAngles(q)); }

// Notch looks along +Z with a left-handed basis: the turned up and forward vectors are mirrored
// in x and a left-handed look-at gives the rotation.
glm::vec3 NotchRotation(const glm::quat& q)
{
    glm::vec3 up = q * glm::vec3(0.0f, 1.0f, 0.0f);
    glm::vec3 forward = q * glm::vec3(0.0f, 0.0f, 1.0f);
    up.x = -up.x;
    forward.x = -forward.x;
    return EulerDegrees(glm::quatLookAtLH(forward, up));
}
}  // namespace

bool ConvertCoordinates(glm::vec3 position, glm::vec3 rotation, glm::vec3& outPosition, glm::vec3& outRotation,
                        int mode)
{
    switch (mode)
    {
    case ULinkEngine_VorexaToNotch:
    case ULinkEngine_NotchToVorexa:
    {
        const glm::quat q = QuatFromEuler(mode == ULinkEngine_NotchToVorexa ? rotation : glm::radians(rotation));
        outPosition = glm::vec3(-position.x, position.y, position.z);
        outRotation = NotchRotation(q);
        return true;
    }
    case ULinkEngine_VorexaToUE:
    {
        const glm::quat q = QuatFromEuler(glm::radians(rotation));
        outPosition = glm::vec3(-position.z, position.x, position.y);
        outRotation = EulerDegrees(glm::quat(q.w, q.z, -q.x, -q.y));
        return true;
    }
    case ULinkEngine_VorexaToUELiveLink:
    {
        const glm::quat q = QuatFromEuler(glm::radians(rotation));
        const float half = std::sqrt(0.5f);  // sin and cos of 45 degrees
        const glm::quat quarterAboutX(half, half, 0.0f, 0.0f);
        const glm::vec3 e = EulerDegrees(quarterAboutX * q);
        outPosition = glm::vec3(100.0f * position.x, 100.0f * position.z, 100.0f * position.y);
        outRotation = glm::vec3(e.x, -e.y, -e.z);
        return true;
    }
    case ULinkEngine_VorexaToUEV2:
    {
        glm::mat4 m;
        MakeUnrealTransform(position, QuatFromEuler(glm::radians(rotation)), m);
        const glm::vec3 e = EulerDegrees(glm::quat_cast(glm::mat3(m)));
        outPosition = glm::vec3(m[3]);
        outRotation = glm::vec3(-e.x, -e.y, e.z);
        return true;
    }
    default: return false;
    }
}

bool MakeUnrealTransform(glm::vec3 position, glm::quat rotation, glm::mat4& out)
{
    const glm::vec3 t(100.0f * position.x, 100.0f * position.z, 100.0f * position.y);
    const glm::quat mirrored(rotation.w, -rotation.x, -rotation.z, -rotation.y);
    const glm::quat turned = mirrored * QuatFromEuler(glm::vec3(0.0f, 0.0f, -glm::half_pi<float>()));
    out = glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(turned);
    return true;
}
