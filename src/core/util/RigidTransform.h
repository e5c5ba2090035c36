// The rigid fit of one point set onto another, used to place an object on measured points.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

// The rotation and translation (no scaling) that best map source[i] onto target[i] in the
// least-squares sense, as a 4x4 matrix (bottom row 0 0 0 1). False with transform untouched
// when the lists differ in length, hold fewer than three points or give no finite fit.
bool EstimateRigidTransform(const std::vector<glm::vec3>& source, const std::vector<glm::vec3>& target,
                            glm::mat4& transform);
