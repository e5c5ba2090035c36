// A plain triangle mesh in an object's local space: what stage objects build their geometry
// into, what picking casts rays against and what the drawables upload.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

// The GL vertex array and buffers a mesh was uploaded into by its first draw in the 3D view
// (ViewportDrawing.cpp fills and frees them). They belong to the mesh: a copy starts without
// any, and they go with the mesh or when the shared draw resources are released before the
// GL context goes.
class TriangleMeshBuffers
{
public:
    TriangleMeshBuffers() = default;
    TriangleMeshBuffers(const TriangleMeshBuffers&) {}
    TriangleMeshBuffers& operator=(const TriangleMeshBuffers&)
    {
        Release();
        return *this;
    }
    ~TriangleMeshBuffers() { Release(); }

    // Frees the names (in the current context); the next draw uploads again.
    void Release();
    bool Held() const { return vao != 0; }

    unsigned vao = 0;
    unsigned buffers[4] = {0, 0, 0, 0};  // positions, normals, texture coordinates, indices
    int indexCount = 0;
    const void* context = nullptr;  // the GL context the names were made in
    // What the upload was made from; a mesh whose arrays were replaced since uploads again.
    const void* positionsData = nullptr;
    const void* indicesData = nullptr;
    size_t vertexCount = 0, normalCount = 0, texCoordCount = 0, indexSourceCount = 0;
};

struct TriangleMesh
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;    // empty or one per position
    std::vector<glm::vec2> texCoords;  // empty or one per position
    std::vector<uint32_t> indices;     // three per triangle
    // Filled by the first draw. Code that edits the arrays in place after a draw calls
    // ContentChanged(); meshes are otherwise rebuilt whole.
    mutable TriangleMeshBuffers drawBuffers;

    size_t VertexCount() const { return positions.size(); }
    size_t TriangleCount() const { return indices.size() / 3; }
    bool Empty() const { return positions.empty(); }
    void ContentChanged() { drawBuffers.Release(); }
};
