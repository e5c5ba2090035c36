// A plain triangle mesh in an object's local space: what stage objects build their geometry
// into, what picking casts rays against and what the drawables upload.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

struct TriangleMesh
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;    // empty or one per position
    std::vector<glm::vec2> texCoords;  // empty or one per position
    std::vector<uint32_t> indices;     // three per triangle

    size_t VertexCount() const { return positions.size(); }
    size_t TriangleCount() const { return indices.size() / 3; }
    bool Empty() const { return positions.empty(); }
};
