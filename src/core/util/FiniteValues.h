// Whether every component of a vector or rotation is a number: no NaN and no infinity. A 0/0
// upstream of a node, or a number past a float's range, gives neither a place nor a turn nor a
// size, and whoever stores such a value passes over it.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>

inline bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline bool IsFinite(const glm::quat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
