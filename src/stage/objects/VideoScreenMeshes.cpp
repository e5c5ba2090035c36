/*
 * Builds the vertex, normal, texture coordinate and index arrays of a video screen as a panel,
 * curve, dome or cylinder. BuildVideoScreenMesh picks a builder by shape. The three curved
 * builders append a first layer, derive the second from it at a fixed index offset, join the two
 * with rim triangles and then mark one layer's texture coordinates as outside the image. The
 * marking must follow the copying, because the second layer takes its coordinates from the first.
 * VideoScreenBakeMesh relies on the recorded content ranges, so vertex order and ranges have to
 * change together.
 */
#include "stage/objects/VideoScreenMeshes.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float t = kScreenShellThickness;
const glm::vec2 kOutside(-1.0f, 0.0f);

void Triangle(TriangleMesh& m, uint32_t a, uint32_t b, uint32_t c)
{
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

void Vertex(TriangleMesh& m, const glm::vec3& p, const glm::vec2& uv, const glm::vec3& n)
{
    m.positions.push_back(p);
    m.texCoords.push_back(uv);
    m.normals.push_back(n);
}

void MarkOutside(TriangleMesh& m, size_t begin, size_t count)
{
    for (size_t i = begin; i < begin + count && i < m.texCoords.size(); ++i) m.texCoords[i] = kOutside;
}

// One quad at z = 0 facing +z, texture coordinates over the whole image.
void FrontQuad(TriangleMesh& m)
{
    Vertex(m, {-0.5f, 0.5f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f, 1.0f});
    Vertex(m, {-0.5f, -0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    Vertex(m, {0.5f, 0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, 1.0f});
    Vertex(m, {0.5f, -0.5f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    // The indices are absolute, so the mesh must be empty on entry. Both triangles run
    // counter-clockwise seen from +z, in line with the stored normal.
    Triangle(m, 0, 1, 2);
    Triangle(m, 2, 1, 3);
}

// With or without the mask the image sits on vertices 0 to 3 and indices 0 to 5, so the content
// begins keep their default of 0.
VideoScreenMesh Flat(bool maskActive)
{
    VideoScreenMesh out;
    TriangleMesh& m = out.mesh;
    if (maskActive)
    {
        FrontQuad(m);
        out.contentVertexCount = 4;
        out.contentIndexCount = 6;
        return out;
    }
    // A unit box from z = -1 to 0; the front face (+z) first, carrying the image.
    struct Face
    {
        glm::vec3 normal, u, v;
    };
    // Each row is a normal, u and v with u cross v equal to the normal, such as x cross y = z in
    // the first. That is why one corner order below gives outward-facing triangles on all six
    // faces; a row that broke the rule would turn its face inside out.
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    const glm::vec3 centre(0.0f, 0.0f, -0.5f);
    for (int f = 0; f < 6; ++f)
    {
        const Face& face = faces[f];
        const uint32_t base = static_cast<uint32_t>(m.positions.size());
        const glm::vec2 corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (const glm::vec2& c : corners)
        {
            // On the front face the corner (1, 0) lands at (0.5, -0.5, 0), and the same pair
            // serves as its texture coordinate.
            const glm::vec3 p = centre + face.normal * 0.5f + face.u * (c.x - 0.5f) + face.v * (c.y - 0.5f);
            Vertex(m, p, f == 0 ? c : kOutside, face.normal);
        }
        Triangle(m, base, base + 2, base + 1);
        Triangle(m, base + 1, base + 2, base + 3);
    }
    out.contentVertexCount = 4;
    out.contentIndexCount = 6;
    return out;
}

// The vertices lie in rows of n: first layer bottom at 0 and top at n, second layer bottom at 2n
// and top at 3n. All index arithmetic below rests on this order. With 12 segments n is 13 and the
// rows start at 0, 13, 26 and 39.
VideoScreenMesh Curved(const VideoScreenShapeParams& p)
{
    VideoScreenMesh out;
    TriangleMesh& m = out.mesh;
    const uint32_t n = static_cast<uint32_t>(ClampScreenSegments(p.segmentsLat)) + 1;
    // The profile: a quadratic Bezier from (0, 0) over (0.5, 2 depth) to (1, 0).
    std::vector<float> bulge(n);
    for (uint32_t k = 0; k < n; ++k)
    {
        // With the control point at x = 0.5 the curve's x equals a, so only the bulge needs
        // computing. For depth 1, a = 0.25 gives 4 * 0.25 * 0.75 = 0.75 and a = 0.5 gives the full
        // 1.
        const float a = static_cast<float>(k) / static_cast<float>(n - 1), b = 1.0f - a;
        bulge[k] = 4.0f * a * b * p.depth;
    }
    for (float y : {-0.5f, 0.5f})
        for (uint32_t k = 0; k < n; ++k)
        {
            const float u = static_cast<float>(k) / static_cast<float>(n - 1);
            Vertex(m, {u - 0.5f, y, -bulge[k]}, {u, y < 0.0f ? 0.0f : 1.0f}, {0.0f, 0.0f, 1.0f});
        }
    for (uint32_t k = 1; k < n; ++k)
    {
        Triangle(m, k - 1, k, n + k);
        Triangle(m, k - 1, n + k, n + k - 1);
    }
    const size_t frontIndices = m.indices.size();
    for (uint32_t j = 0; j < 2 * n; ++j)
    {
        const glm::vec3 normal = m.normals[j];
        const glm::vec2 uv = m.texCoords[j];
        // The stored normals are +z along the whole curve, so the second layer is the first moved
        // back by t in z. Its u is mirrored so that the image does not read reversed from behind.
        Vertex(m, m.positions[j] - normal * t, {1.0f - uv.x, uv.y}, -normal);
    }
    for (uint32_t k = 1; k < n; ++k)
    {
        const uint32_t i = 3 * n + k;
        // The same quads as in the first layer with the winding turned round, since this layer
        // faces -z.
        Triangle(m, i, i - n, i - n - 1);
        Triangle(m, i - 1, i, i - n - 1);
    }
    // Counted before the rims are added, so that the second layer's content range ends ahead of
    // them.
    const size_t backIndices = m.indices.size() - frontIndices;
    // The rims reuse the vertices of both layers: the bottom and top edges column by column here,
    // then the left and right ends.
    for (uint32_t k = 0; k + 1 < n; ++k)
    {
        Triangle(m, 2 * n + k + 1, k + 1, k);
        Triangle(m, 2 * n + k, 2 * n + k + 1, k);
        Triangle(m, n + k, n + k + 1, 3 * n + k + 1);
        Triangle(m, n + k, 3 * n + k + 1, 3 * n + k);
    }
    Triangle(m, 2 * n, 0, n);
    Triangle(m, 3 * n, 2 * n, n);
    Triangle(m, 2 * n - 1, n - 1, 3 * n - 1);
    Triangle(m, 2 * n - 1, 3 * n - 1, 4 * n - 1);
    // "Front" puts the content on the curve itself, "Back" on the layer behind it.
    if (p.normalInside)
    {
        MarkOutside(m, 2 * n, 2 * n);
        out.contentVertexBegin = 0;
        out.contentIndexBegin = 0;
        out.contentIndexCount = frontIndices;
    }
    else
    {
        MarkOutside(m, 0, 2 * n);
        out.contentVertexBegin = 2 * n;
        out.contentIndexBegin = frontIndices;
        out.contentIndexCount = backIndices;
    }
    out.contentVertexCount = 2 * n;
    return out;
}

// Brings the turn fraction from atan2, -0.5 to 0.5, into 0 to 1: -0.25 becomes 0.75.
float Wrap(float x) { return x < 0.0f ? x + 1.0f : x; }

// Ring 0 is the open edge at y = 0. The ring that would shrink to a point is replaced by one pole
// vertex. Each ring has S + 1 vertices, the first and last at the same place with different u.
// With 12 rings and 12 segments a layer has 13 * 12 + 1 = 157 vertices.
VideoScreenMesh Dome(const VideoScreenShapeParams& p)
{
    VideoScreenMesh out;
    TriangleMesh& m = out.mesh;
    const uint32_t R = static_cast<uint32_t>(ClampScreenSegments(p.segmentsLat));
    const uint32_t S = static_cast<uint32_t>(ClampScreenSegments(p.segmentsLong));
    const uint32_t L = S + 1;
    const float s = p.normalInside ? -0.5f : 0.5f;
    for (uint32_t r = 0; r < R; ++r)
    {
        const float mAngle = static_cast<float>(r) * (kPi / 2.0f) / static_cast<float>(R);
        const float y = 0.5f * std::sin(mAngle), c = std::cos(mAngle);
        for (uint32_t j = 0; j <= S; ++j)
        {
            const bool seam = j == S;
            const float A = seam ? 2.0f * kPi : static_cast<float>(j) * 2.0f * kPi / static_cast<float>(S);
            // A negative s flips x and z together, which is a half turn and not a mirror image, so
            // the winding below holds for both signs.
            glm::vec3 point(c * std::sin(A) * s, y, c * std::cos(A) * s);
            const glm::vec3 normal = glm::normalize(point);
            float u = p.normalInside ? 1.0f - Wrap(std::atan2(-point.x, -point.z) / (2.0f * kPi))
                                     : Wrap(std::atan2(point.x, point.z) / (2.0f * kPi));
            // The angle cannot tell a full turn from none, so the seam's u is set by hand.
            // Otherwise the last strip could run back across the whole image.
            if (seam) u = p.normalInside ? 0.0f : 1.0f;
            // The second layer lies t nearer the centre than this one. The push gives radii 0.51
            // and 0.50, against 0.50 and 0.49 without it, so the content layer stays at 0.5 either
            // way.
            if (p.normalInside) point += normal * t;
            Vertex(m, point, {u, 2.0f * y}, normal);
        }
    }
    for (uint32_t r = 1; r < R; ++r)
    {
        const uint32_t h = (r - 1) * L;
        for (uint32_t j = 1; j <= S; ++j)
        {
            Triangle(m, h + j - 1, h + j, h + j + L);
            Triangle(m, h + j - 1, h + j + L, h + j + L - 1);
        }
    }
    Vertex(m, {0.0f, 0.5f + (p.normalInside ? t : 0.0f), 0.0f}, {1.0f, 1.0f},
           {0.0f, p.normalInside ? 1.0f : -1.0f, 0.0f});
    const uint32_t pole = L * R;
    for (uint32_t j = 0; j < S; ++j) Triangle(m, L * (R - 1) + j, L * (R - 1) + j + 1, pole);

    const uint32_t V = static_cast<uint32_t>(m.positions.size());
    const size_t firstIndices = m.indices.size();
    for (uint32_t i = 0; i < V; ++i)
    {
        const glm::vec3 position = m.positions[i];
        const float length = glm::length(position);
        // The shift follows the position towards the centre, so the pole drops by t like the ring
        // vertices move inward. The length test avoids a division by zero.
        const glm::vec3 inward = length > 0.0f ? position / length * t : glm::vec3(0.0f);
        Vertex(m, position - inward, m.texCoords[i], -m.normals[i]);
    }
    // Reversed index order makes the inner layer face the centre. The bound was fixed beforehand,
    // so the loop does not run on into triangles it adds itself.
    for (size_t i = 0; i < firstIndices; i += 3)
        Triangle(m, V + m.indices[i + 2], V + m.indices[i + 1], V + m.indices[i]);
    for (uint32_t a = 0; a < S; ++a)
    {
        Triangle(m, V + a + 1, a + 1, a);
        Triangle(m, V + a + 1, a, V + a);
    }
    // "Inside" shows the content on the inner layer, "Outside" on the outer one.
    if (p.normalInside)
    {
        MarkOutside(m, 0, V);
        out.contentVertexBegin = V;
        out.contentIndexBegin = firstIndices;
    }
    else
    {
        MarkOutside(m, V, V);
        out.contentVertexBegin = 0;
        out.contentIndexBegin = 0;
    }
    out.contentVertexCount = V;
    out.contentIndexCount = firstIndices;
    return out;
}

// Each layer is two rows of N + 1 vertices at y = 0 and y = 1, so the shape stands on y = 0 where
// the curved panel is centred on it. With N = 12 the rows start at 0 and 13 and the second layer
// at D = 26.
VideoScreenMesh Cylinder(const VideoScreenShapeParams& p)
{
    VideoScreenMesh out;
    TriangleMesh& m = out.mesh;
    const uint32_t N = static_cast<uint32_t>(ClampScreenSegments(p.segmentsLat));
    // The lower limit keeps a zero or negative arc from stacking the columns on one line.
    const float angle = std::clamp(p.angle, 0.001f, 360.0f) * 2.0f * kPi / 360.0f;
    for (float y : {0.0f, 1.0f})
        for (uint32_t j = 0; j <= N; ++j)
        {
            const float c = j == N ? 1.0f : static_cast<float>(j) / static_cast<float>(N);
            const float C = c * angle;
            glm::vec3 point(-0.5f * std::sin(C), 0.0f, -0.5f * std::cos(C));
            // Taken while y is still 0, so the normal is horizontal; with the height set first it
            // would tilt.
            const glm::vec3 normal = glm::normalize(point);
            if (!p.normalInside) point += normal * t;
            point.y = y;
            const float u = p.normalInside ? c : 1.0f - c;
            Vertex(m, point, {u, y}, normal);
        }
    for (uint32_t k = 0; k < N; ++k)
    {
        Triangle(m, k, k + 1, N + k + 2);
        Triangle(m, k, N + k + 2, N + k + 1);
    }
    const uint32_t D = 2 * (N + 1);
    const size_t firstIndices = m.indices.size();
    for (uint32_t i = 0; i < D; ++i) Vertex(m, m.positions[i] - m.normals[i] * t, m.texCoords[i], -m.normals[i]);
    for (size_t i = 0; i < firstIndices; i += 3)
        Triangle(m, D + m.indices[i + 2], D + m.indices[i + 1], D + m.indices[i]);
    for (uint32_t k = 1; k <= N; ++k)
    {
        Triangle(m, D + k, k, k - 1);
        Triangle(m, D + k - 1, D + k, k - 1);
    }
    for (uint32_t i = N + 1; i <= 2 * N; ++i)
    {
        Triangle(m, i, i + 1, D + i + 1);
        Triangle(m, i, D + i + 1, D + i);
    }
    // "Outside" shows the content on the outer layer (normals away from the axis), "Inside" on
    // the inner one.
    if (p.normalInside)
    {
        MarkOutside(m, D, D);
        out.contentVertexBegin = 0;
        out.contentIndexBegin = 0;
    }
    else
    {
        MarkOutside(m, 0, D);
        out.contentVertexBegin = D;
        out.contentIndexBegin = firstIndices;
    }
    out.contentVertexCount = D;
    out.contentIndexCount = firstIndices;
    return out;
}
}  // namespace

int ClampScreenSegments(int count) { return std::clamp(count, kMinScreenSegments, kMaxScreenSegments); }

VideoScreenMesh BuildVideoScreenMesh(const VideoScreenShapeParams& params)
{
    switch (params.shape)
    {
    case VideoScreenShape_Curved: return Curved(params);
    case VideoScreenShape_Dome: return Dome(params);
    case VideoScreenShape_Cylinder: return Cylinder(params);
    default: return Flat(params.maskActive);
    }
}

// The shape must be the one the mesh was built with, since the mesh itself does not record it.
TriangleMesh VideoScreenBakeMesh(const VideoScreenMesh& built, int32_t shape)
{
    TriangleMesh out;
    if (shape == VideoScreenShape_Dome)
    {
        out.positions = built.mesh.positions;
        out.normals = built.mesh.normals;
        out.texCoords = built.mesh.texCoords;
        out.indices = built.mesh.indices;
        return out;
    }
    if (shape != VideoScreenShape_Curved && shape != VideoScreenShape_Cylinder)
    {
        FrontQuad(out);
        return out;
    }
    const TriangleMesh& m = built.mesh;
    const size_t begin = built.contentVertexBegin;
    const size_t end = std::min(begin + built.contentVertexCount, m.positions.size());
    for (size_t i = begin; i < end; ++i) Vertex(out, m.positions[i], m.texCoords[i], m.normals[i]);
    const size_t last = std::min(built.contentIndexBegin + built.contentIndexCount, m.indices.size());
    for (size_t i = built.contentIndexBegin; i + 3 <= last; i += 3)
    {
        const uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        // An index below begin would wrap round in the subtraction. For a curved panel of 12
        // segments with the content on its second layer, begin is 26 and end 52, so the triangle
        // 40, 27, 26 becomes 14, 1, 0.
        if (a < begin || b < begin || c < begin || a >= end || b >= end || c >= end) continue;
        Triangle(out, static_cast<uint32_t>(a - begin), static_cast<uint32_t>(b - begin), static_cast<uint32_t>(c - begin));
    }
    return out;
}
