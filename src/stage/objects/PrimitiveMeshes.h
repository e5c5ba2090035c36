// The parametric shapes of primitives, generated into a local-space triangle mesh with
// positions, normals and texture coordinates. Counts below 1 are built as 1 and counts above
// kMaxPrimitiveSubdivisions as that limit; radii below 0.01 as 0.01.
#pragma once

#include "stage/TriangleMesh.h"

constexpr int kMaxPrimitiveSubdivisions = 256;
constexpr float kMinPrimitiveRadius = 0.01f;

int ClampSubdivisions(int count);

// A 1 x 1 square centred on the origin in the x-z plane, facing +y: cellsX x cellsZ cells.
TriangleMesh MakePlaneMesh(int cellsX, int cellsZ);
// A unit cube centred on the origin (sides -0.5 .. 0.5), each face divided by the counts of its
// two axes.
TriangleMesh MakeCubeMesh(int cellsX, int cellsY, int cellsZ);
// A sphere centred on the origin: `segments` around the y axis and half as many rings (at
// least 2).
TriangleMesh MakeSphereMesh(float radius, int segments);
// A truncated cone of height 1 along +y from the origin: base radius at y = 0, apex radius at
// y = 1; `around` segments around the axis, `along` rings along the height and `capRings`
// rings on each cap.
TriangleMesh MakeConeMesh(float baseRadius, float apexRadius, int around, int along, int capRings);

// The axis-aligned box of the positions (zeros for an empty mesh).
void MeshBounds(const TriangleMesh& mesh, glm::vec3& centre, glm::vec3& halfExtents);
