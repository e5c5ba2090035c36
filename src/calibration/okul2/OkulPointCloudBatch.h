// One point cloud of the Okul system on the GPU: a small sphere drawn once per point in a
// single instanced draw, the point's position as the instance attribute, so clouds of many
// thousands of points cost one call. Main thread with a current GL context.
#pragma once

#include <glm/vec3.hpp>

#include <vector>

class OkulPointCloudBatch
{
public:
    OkulPointCloudBatch() = default;
    ~OkulPointCloudBatch();
    OkulPointCloudBatch(const OkulPointCloudBatch&) = delete;
    OkulPointCloudBatch& operator=(const OkulPointCloudBatch&) = delete;

    // Spheres of the radius (stage units) at the points; false without a GL program or points.
    bool Build(const std::vector<glm::vec3>& points, float radius);
    // In the colour, under the viewport's matrices, in world coordinates.
    void Draw(const glm::vec3& colour) const;
    int InstanceCount() const { return m_instances; }

private:
    void Release();

    unsigned m_array = 0, m_vertices = 0, m_indices = 0, m_positions = 0;
    int m_indexCount = 0, m_instances = 0;
};
