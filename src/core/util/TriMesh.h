// A CPU-side triangle mesh: positions with optional normals and first texture coordinates, and
// triangles as three indices each. Models are read into these on loader threads; GPU meshes are
// made from them later on the main thread.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

struct TriMesh
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;     // empty or one per position
    std::vector<glm::vec2> texCoords0;  // empty or one per position
    std::vector<uint32_t> indices;      // three per triangle

    size_t GetNumVertices() const { return positions.size(); }
    size_t GetNumTriangles() const { return indices.size() / 3; }
    bool HasNormals() const { return !normals.empty(); }
    bool HasTexCoords0() const { return !texCoords0.empty(); }
};
