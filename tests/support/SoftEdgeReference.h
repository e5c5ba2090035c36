// The soft-edge fade worked out on the CPU, for comparing the GPU's pictures with: the band
// gradient between two quadrilaterals and the straight-edge ramp of the perspective warp's
// blend. Points are in normalised picture space with y up (texture space).
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace vxtest
{
using Quad = std::array<glm::vec2, 4>;

// Crossing-number test; a point exactly on an edge may go either way.
inline bool InsideQuad(glm::vec2 p, const Quad& q)
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
    {
        glm::vec2 a = q[i] - p, b = q[(i + 1) % 4] - p;
        if (a.y > b.y) std::swap(a, b);
        const float cross = a.x * b.y - b.x * a.y;
        if ((a.y <= 0.0f && 0.0f < b.y && cross < 0.0f) ||
            (a.y == 0.0f && b.y == 0.0f && a.x * b.x <= 0.0f && std::fabs(a.x) < std::fabs(b.x)))
            ++count;
    }
    return (count % 2) == 1;
}

// 1 inside the inner quadrilateral, 0 outside the outer one, the band's linear fall-off between
// them, raised to the exponent.
inline float QuadGradient(glm::vec2 t, const Quad& inner, const Quad& outer, float exponent)
{
    float g = 0.0f;
    if (InsideQuad(t, inner))
        g = 1.0f;
    else if (InsideQuad(t, outer))
        for (int k = 0; k < 4; ++k)
        {
            const int n = (k + 1) % 4;
            if (!InsideQuad(t, Quad{inner[k], inner[n], outer[n], outer[k]})) continue;
            const glm::vec2 edge = inner[n] - inner[k];
            const float len2 = glm::dot(edge, edge);
            const float s = len2 > 0.0f ? std::clamp(glm::dot(t - inner[k], edge) / len2, 0.0f, 1.0f) : 0.0f;
            const glm::vec2 o = inner[k] + s * edge;
            const glm::vec2 dir = t - o, side = outer[n] - outer[k];
            const float denom = dir.x * side.y - dir.y * side.x;
            glm::vec2 q = o;
            if (std::fabs(denom) >= 1e-6f)
            {
                const glm::vec2 w = outer[k] - o;
                q = o + dir * ((w.x * side.y - w.y * side.x) / denom);
            }
            const float span = glm::length(q - o);
            g = span > 0.0f ? std::clamp(1.0f - glm::length(dir) / span, 0.0f, 1.0f) : 0.0f;
            break;
        }
    if (exponent != 1.0f) g = std::pow(g, exponent);
    return g;
}

// The straight-edge fade of a picture position (u right, v down, both 0..1) for edge widths
// (left, top, right, bottom): the product of the four linear ramps, then the blend curve of a
// luminance and exponent (0.5 and 1 keep it linear).
inline float EdgeRamp(float u, float v, const std::array<float, 4>& widths, float luminance, float exponent)
{
    float a = 1.0f;
    if (widths[0] > 0.0f) a *= std::clamp(u / widths[0], 0.0f, 1.0f);
    if (widths[1] > 0.0f) a *= std::clamp(v / widths[1], 0.0f, 1.0f);
    if (widths[2] > 0.0f) a *= std::clamp((1.0f - u) / widths[2], 0.0f, 1.0f);
    if (widths[3] > 0.0f) a *= std::clamp((1.0f - v) / widths[3], 0.0f, 1.0f);
    const float blend = a < 0.5f ? luminance * std::pow(2.0f * a, exponent)
                                 : 1.0f - (1.0f - luminance) * std::pow(2.0f * (1.0f - a), exponent);
    return std::clamp(blend, 0.0f, 1.0f);
}
}  // namespace vxtest
