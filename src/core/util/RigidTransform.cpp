#include "core/util/RigidTransform.h"

#include <Eigen/Geometry>

bool EstimateRigidTransform(const std::vector<glm::vec3>& source, const std::vector<glm::vec3>& target,
                            glm::mat4& transform)
{
    if (source.size() != target.size() || source.size() < 3) return false;
    const Eigen::Index n = static_cast<Eigen::Index>(source.size());
    Eigen::Matrix3Xd from(3, n), to(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const glm::vec3& s = source[static_cast<size_t>(i)];
        const glm::vec3& t = target[static_cast<size_t>(i)];
        from.col(i) << s.x, s.y, s.z;
        to.col(i) << t.x, t.y, t.z;
    }
    // SVD of the cross-covariance with the reflection guard (Umeyama), no scaling.
    const Eigen::Matrix4d m = Eigen::umeyama(from, to, false);
    if (!m.allFinite()) return false;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) transform[col][row] = static_cast<float>(m(row, col));
    return true;
}
