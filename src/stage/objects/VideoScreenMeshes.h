// The meshes of video screens in unit space (the object's size scales them): the flat panel (a
// thin slab, or one quad while an opacity mask shows it), the curved panel, the dome and the
// cylinder. Every curved shape is a shell of two layers a centimetre apart; one layer carries
// the content's texture coordinates, the other and the rims take (-1, 0), outside every image,
// so the content shows on one side only. The mesh records which part is the content layer, for
// the bake mesh that projection shading draws.
#pragma once

#include "stage/TriangleMesh.h"

#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>

enum VideoScreenShape_ : int32_t
{
    VideoScreenShape_Flat = 0,
    VideoScreenShape_Curved = 1,
    VideoScreenShape_Dome = 2,
    VideoScreenShape_Cylinder = 3,
};

// Segment and ring counts outside this range are held to it: fewer would divide by zero or
// fold the shape, more would only cost memory.
constexpr int kMinScreenSegments = 4;
constexpr int kMaxScreenSegments = 128;
int ClampScreenSegments(int count);

// The gap between the two layers of a shell, in unit space.
constexpr float kScreenShellThickness = 0.01f;

struct VideoScreenShapeParams
{
    int32_t shape = VideoScreenShape_Flat;
    float depth = 1.0f;        // the curved panel's bulge at its middle
    bool normalInside = true;  // which layer carries the content (see the .cpp per shape)
    int segmentsLat = 12;      // columns of the curved panel and the cylinder, rings of the dome
    int segmentsLong = 12;     // segments around the dome
    float angle = 360.0f;      // the cylinder's arc, degrees
    bool maskActive = false;   // a flat screen is one quad while its opacity mask shows
};

struct VideoScreenMesh
{
    TriangleMesh mesh;
    // The content layer: its vertices and its indices (a whole number of triangles).
    size_t contentVertexBegin = 0, contentVertexCount = 0;
    size_t contentIndexBegin = 0, contentIndexCount = 0;
};

// The mesh of the shape; counts are clamped first, an unknown shape is built flat.
VideoScreenMesh BuildVideoScreenMesh(const VideoScreenShapeParams& params);

// What projection shading bakes, still in unit space: the flat screen's front quad, the content
// layer alone of the curved panel and the cylinder (renumbered from 0), the whole dome.
TriangleMesh VideoScreenBakeMesh(const VideoScreenMesh& built, int32_t shape);
