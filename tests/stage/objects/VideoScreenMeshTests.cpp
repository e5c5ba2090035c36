// The video screen's shapes as meshes: vertex and triangle counts per shape and setting, the
// content layer that carries the picture, and the counts held to what the shapes take.
#include "stage/objects/VideoScreenMeshes.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
VideoScreenShapeParams Params(int32_t shape, int lat = 12, int lon = 12, bool inside = true)
{
    VideoScreenShapeParams p;
    p.shape = shape;
    p.segmentsLat = lat;
    p.segmentsLong = lon;
    p.normalInside = inside;
    return p;
}

size_t InsideImage(const TriangleMesh& m)
{
    return static_cast<size_t>(std::count_if(m.texCoords.begin(), m.texCoords.end(),
                                             [](const glm::vec2& uv) { return uv.x >= 0.0f; }));
}
}  // namespace

TEST(VideoScreenMeshes, VertexAndTriangleCountsPerShape)
{
    struct Case
    {
        const char* name;
        VideoScreenShapeParams params;
        size_t vertices, triangles, contentVertices;
    };
    VideoScreenShapeParams masked = Params(VideoScreenShape_Flat);
    masked.maskActive = true;
    const Case cases[] = {
        // A slab of six faces; only the front face reaches the image.
        {"flat", Params(VideoScreenShape_Flat), 24, 12, 4},
        {"flat with a mask", masked, 4, 2, 4},
        // 13 points per row, two rows, two layers; front, back, rims and two ends.
        {"curved 12", Params(VideoScreenShape_Curved), 4 * 13, 8 * 12 + 4, 2 * 13},
        {"curved 4", Params(VideoScreenShape_Curved, 4), 4 * 5, 8 * 4 + 4, 2 * 5},
        // 12 rings of 13 (the seam repeats the first) and the pole, two layers, the rim.
        {"dome 12 x 12", Params(VideoScreenShape_Dome), 2 * (12 * 13 + 1), 2 * (11 * 12 * 2 + 12) + 2 * 12, 12 * 13 + 1},
        {"dome 6 x 20", Params(VideoScreenShape_Dome, 6, 20), 2 * (6 * 21 + 1), 2 * (5 * 20 * 2 + 20) + 2 * 20, 6 * 21 + 1},
        // Two rows of 13, two layers, rims along the bottom and the top (the ends stay open).
        {"cylinder 12", Params(VideoScreenShape_Cylinder), 4 * 13, 2 * 24 + 4 * 12, 2 * 13},
        {"cylinder 12 inside", Params(VideoScreenShape_Cylinder, 12, 12, false), 4 * 13, 2 * 24 + 4 * 12, 2 * 13},
        // Counts from a file or a peer are held to 4..128: 0 builds with 4, 1000 with 128.
        {"curved 0", Params(VideoScreenShape_Curved, 0), 4 * 5, 8 * 4 + 4, 2 * 5},
        {"dome 0 x -3", Params(VideoScreenShape_Dome, 0, -3), 2 * (4 * 5 + 1), 2 * (3 * 4 * 2 + 4) + 2 * 4, 4 * 5 + 1},
        {"cylinder 1000", Params(VideoScreenShape_Cylinder, 1000), 4 * 129, 2 * 256 + 4 * 128, 2 * 129},
        {"unknown shape 7", Params(7), 24, 12, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VideoScreenMesh built = BuildVideoScreenMesh(c.params);
        const TriangleMesh& m = built.mesh;
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.TriangleCount(), c.triangles);
        EXPECT_EQ(m.normals.size(), m.VertexCount());
        EXPECT_EQ(m.texCoords.size(), m.VertexCount());
        EXPECT_EQ(built.contentVertexCount, c.contentVertices);
        EXPECT_EQ(InsideImage(m), c.contentVertices) << "only the content layer samples the image";
        for (uint32_t i : m.indices) ASSERT_LT(i, m.VertexCount());
        for (const glm::vec3& p : m.positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST(VideoScreenMeshes, TheCurvedPanelBulgesByItsDepthAtTheMiddle)
{
    VideoScreenShapeParams p = Params(VideoScreenShape_Curved);
    p.depth = 1.0f;
    const TriangleMesh m = BuildVideoScreenMesh(p).mesh;
    // Column 6 of 13 is the middle one: x = 0, z = -depth; the ends stay at z = 0.
    EXPECT_NEAR(m.positions[6].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.positions[6].z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.positions[0].z, 0.0f, 1e-6f);
    EXPECT_NEAR(m.positions[12].x, 0.5f, 1e-6f);
    // The back layer lies a centimetre behind the front one.
    EXPECT_NEAR(m.positions[26 + 6].z, -1.0f - kScreenShellThickness, 1e-6f);
}

TEST(VideoScreenMeshes, SwitchingTheNormalsMovesTheContentToTheOtherLayer)
{
    // The content layer lies on the nominal surface (radius 0.5) whichever layer carries it.
    for (int32_t shape : {VideoScreenShape_Curved, VideoScreenShape_Dome, VideoScreenShape_Cylinder})
    {
        SCOPED_TRACE(shape);
        const VideoScreenMesh a = BuildVideoScreenMesh(Params(shape, 12, 12, true));
        const VideoScreenMesh b = BuildVideoScreenMesh(Params(shape, 12, 12, false));
        EXPECT_EQ(a.mesh.VertexCount(), b.mesh.VertexCount());
        EXPECT_NE(a.contentVertexBegin, b.contentVertexBegin);
        if (shape == VideoScreenShape_Curved) continue;
        for (const VideoScreenMesh* built : {&a, &b})
            for (size_t i = built->contentVertexBegin; i < built->contentVertexBegin + built->contentVertexCount; ++i)
            {
                glm::vec3 p = built->mesh.positions[i];
                if (shape == VideoScreenShape_Cylinder) p.y = 0.0f;
                if (shape == VideoScreenShape_Dome && i == built->contentVertexBegin + built->contentVertexCount - 1)
                    continue;  // the pole
                ASSERT_NEAR(glm::length(p), 0.5f, 1e-4f) << "vertex " << i;
            }
    }
}

TEST(VideoScreenMeshes, AFullCylinderClosesWithTheOppositeTextureEdge)
{
    const TriangleMesh m = BuildVideoScreenMesh(Params(VideoScreenShape_Cylinder)).mesh;
    EXPECT_NEAR(glm::length(m.positions[0] - m.positions[12]), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.texCoords[0].x, 0.0f);
    EXPECT_FLOAT_EQ(m.texCoords[12].x, 1.0f);
    VideoScreenShapeParams quarter = Params(VideoScreenShape_Cylinder);
    quarter.angle = 90.0f;
    const TriangleMesh q = BuildVideoScreenMesh(quarter).mesh;
    // From (0, 0, -0.5) a quarter turn to (-0.5, 0, 0).
    EXPECT_NEAR(q.positions[12].x, -0.5f, 1e-5f);
    EXPECT_NEAR(q.positions[12].z, 0.0f, 1e-5f);
}

TEST(VideoScreenMeshes, TheBakeMeshIsTheContentLayerAlone)
{
    for (int32_t shape : {VideoScreenShape_Curved, VideoScreenShape_Cylinder})
    {
        const VideoScreenMesh built = BuildVideoScreenMesh(Params(shape));
        const TriangleMesh bake = VideoScreenBakeMesh(built, shape);
        EXPECT_EQ(bake.VertexCount(), built.contentVertexCount);
        EXPECT_EQ(bake.indices.size(), built.contentIndexCount);
        EXPECT_EQ(InsideImage(bake), bake.VertexCount());
    }
    const VideoScreenMesh flat = BuildVideoScreenMesh(Params(VideoScreenShape_Flat));
    EXPECT_EQ(VideoScreenBakeMesh(flat, VideoScreenShape_Flat).VertexCount(), 4u);
    const VideoScreenMesh dome = BuildVideoScreenMesh(Params(VideoScreenShape_Dome));
    EXPECT_EQ(VideoScreenBakeMesh(dome, VideoScreenShape_Dome).VertexCount(), dome.mesh.VertexCount());
}
