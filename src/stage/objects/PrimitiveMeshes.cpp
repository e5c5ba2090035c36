#include "stage/objects/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace
{
constexpr float kPi = 3.14159265358979f;

float ClampRadius(float r) { return std::isfinite(r) ? std::max(r, kMinPrimitiveRadius) : kMinPrimitiveRadius; }

// A grid of (a + 1) x (b + 1) vertices spanning origin + u * [0, 1] + v * [0, 1], facing normal;
// the triangles wind counter-clockwise seen from the normal's side.
void AddGrid(TriangleMesh& m, glm::vec3 origin, glm::vec3 u, glm::vec3 v, glm::vec3 normal, int a, int b)
{
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (int j = 0; j <= b; ++j)
        for (int i = 0; i <= a; ++i)
        {
            const float s = static_cast<float>(i) / static_cast<float>(a);
            const float t = static_cast<float>(j) / static_cast<float>(b);
            m.positions.push_back(origin + u * s + v * t);
            m.normals.push_back(normal);
            m.texCoords.emplace_back(s, t);
        }
    const bool flip = glm::dot(glm::cross(u, v), normal) < 0.0f;
    const uint32_t row = static_cast<uint32_t>(a + 1);
    for (int j = 0; j < b; ++j)
        for (int i = 0; i < a; ++i)
        {
            const uint32_t p0 = base + static_cast<uint32_t>(j) * row + static_cast<uint32_t>(i);
            const uint32_t p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
            if (flip)
                m.indices.insert(m.indices.end(), {p0, p2, p1, p1, p2, p3});
            else
                m.indices.insert(m.indices.end(), {p0, p1, p2, p1, p3, p2});
        }
}

// A ring-shaped band between two circles (radius r0 at y0, r1 at y1) with outward normals.
void AddBand(TriangleMesh& m, float r0, float y0, float r1, float y1, int around, glm::vec3 slopeNormalBase, float ny)
{
    (void)slopeNormalBase;
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (int k = 0; k <= 1; ++k)
        for (int i = 0; i <= around; ++i)
        {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
            const float r = k == 0 ? r0 : r1;
            m.positions.emplace_back(r * std::cos(a), k == 0 ? y0 : y1, r * std::sin(a));
            m.normals.push_back(glm::normalize(glm::vec3(std::cos(a), ny, std::sin(a))));
            m.texCoords.emplace_back(static_cast<float>(i) / static_cast<float>(around), k == 0 ? y0 : y1);
        }
    const uint32_t row = static_cast<uint32_t>(around + 1);
    for (int i = 0; i < around; ++i)
    {
        const uint32_t p0 = base + static_cast<uint32_t>(i), p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
        m.indices.insert(m.indices.end(), {p0, p2, p1, p1, p2, p3});
    }
}

// A flat disc of `rings` rings at height y, facing up (+y) or down.
void AddCap(TriangleMesh& m, float radius, float y, int around, int rings, bool up)
{
    const glm::vec3 normal(0.0f, up ? 1.0f : -1.0f, 0.0f);
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (int k = 0; k <= rings; ++k)
        for (int i = 0; i <= around; ++i)
        {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
            const float r = radius * static_cast<float>(k) / static_cast<float>(rings);
            m.positions.emplace_back(r * std::cos(a), y, r * std::sin(a));
            m.normals.push_back(normal);
            m.texCoords.emplace_back(0.5f + 0.5f * r / radius * std::cos(a), 0.5f + 0.5f * r / radius * std::sin(a));
        }
    const uint32_t row = static_cast<uint32_t>(around + 1);
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < around; ++i)
        {
            const uint32_t p0 = base + static_cast<uint32_t>(k) * row + static_cast<uint32_t>(i);
            const uint32_t p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
            if (up)
                m.indices.insert(m.indices.end(), {p0, p1, p2, p1, p3, p2});
            else
                m.indices.insert(m.indices.end(), {p0, p2, p1, p1, p2, p3});
        }
}
}  // namespace

int ClampSubdivisions(int count) { return std::clamp(count, 1, kMaxPrimitiveSubdivisions); }

TriangleMesh MakePlaneMesh(int cellsX, int cellsZ)
{
    TriangleMesh m;
    AddGrid(m, glm::vec3(-0.5f, 0.0f, -0.5f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f),
            glm::vec3(0.0f, 1.0f, 0.0f), ClampSubdivisions(cellsX), ClampSubdivisions(cellsZ));
    return m;
}

TriangleMesh MakeCubeMesh(int cellsX, int cellsY, int cellsZ)
{
    const int x = ClampSubdivisions(cellsX), y = ClampSubdivisions(cellsY), z = ClampSubdivisions(cellsZ);
    TriangleMesh m;
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    AddGrid(m, glm::vec3(0.5f, -0.5f, -0.5f), Z, Y, X, z, y);    // +x
    AddGrid(m, glm::vec3(-0.5f, -0.5f, -0.5f), Z, Y, -X, z, y);  // -x
    AddGrid(m, glm::vec3(-0.5f, 0.5f, -0.5f), X, Z, Y, x, z);    // +y
    AddGrid(m, glm::vec3(-0.5f, -0.5f, -0.5f), X, Z, -Y, x, z);  // -y
    AddGrid(m, glm::vec3(-0.5f, -0.5f, 0.5f), X, Y, Z, x, y);    // +z
    AddGrid(m, glm::vec3(-0.5f, -0.5f, -0.5f), X, Y, -Z, x, y);  // -z
    return m;
}

TriangleMesh MakeSphereMesh(float radius, int segments)
{
    const float r = ClampRadius(radius);
    const int around = std::max(3, ClampSubdivisions(segments));
    const int rings = std::max(2, around / 2);
    TriangleMesh m;
    for (int k = 0; k <= rings; ++k)
    {
        const float phi = kPi * static_cast<float>(k) / static_cast<float>(rings);  // 0 at the top
        for (int i = 0; i <= around; ++i)
        {
            const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
            const glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m.positions.push_back(n * r);
            m.normals.push_back(n);
            m.texCoords.emplace_back(static_cast<float>(i) / static_cast<float>(around),
                                     1.0f - static_cast<float>(k) / static_cast<float>(rings));
        }
    }
    const uint32_t row = static_cast<uint32_t>(around + 1);
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < around; ++i)
        {
            const uint32_t p0 = static_cast<uint32_t>(k) * row + static_cast<uint32_t>(i);
            const uint32_t p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
            m.indices.insert(m.indices.end(), {p0, p1, p2, p1, p3, p2});
        }
    return m;
}

TriangleMesh MakeConeMesh(float baseRadius, float apexRadius, int around, int along, int capRings)
{
    const float r0 = ClampRadius(baseRadius), r1 = ClampRadius(apexRadius);
    const int n = std::max(3, ClampSubdivisions(around));
    const int h = ClampSubdivisions(along);
    const int c = ClampSubdivisions(capRings);
    // The side's normal leans by the slope of the radius over the unit height.
    const float ny = r0 - r1;
    TriangleMesh m;
    for (int k = 0; k < h; ++k)
    {
        const float t0 = static_cast<float>(k) / static_cast<float>(h);
        const float t1 = static_cast<float>(k + 1) / static_cast<float>(h);
        AddBand(m, r0 + (r1 - r0) * t0, t0, r0 + (r1 - r0) * t1, t1, n, glm::vec3(0.0f), ny);
    }
    AddCap(m, r0, 0.0f, n, c, false);
    AddCap(m, r1, 1.0f, n, c, true);
    return m;
}

void MeshBounds(const TriangleMesh& mesh, glm::vec3& centre, glm::vec3& halfExtents)
{
    if (mesh.positions.empty())
    {
        centre = halfExtents = glm::vec3(0.0f);
        return;
    }
    glm::vec3 lo = mesh.positions.front(), hi = lo;
    for (const glm::vec3& p : mesh.positions)
    {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    centre = (lo + hi) * 0.5f;
    halfExtents = (hi - lo) * 0.5f;
}
