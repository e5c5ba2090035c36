// The small GL layer the warp engine draws with: vertex-buffer meshes with named attributes,
// batches (a mesh with its program and optional per-instance buffers), the colour stack, a
// filled circle, open B-splines with arc length, scoped depth and line state, and the host
// services (elapsed seconds, window size). Main thread only, in the current GL context.
#pragma once

#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace warpgl
{
// Locations of the per-instance attributes of the marker batch.
enum InstanceAttribLocation : unsigned
{
    Attrib_InstancePositionScale = 4,  // "iPositionScale"
    Attrib_InstanceColor = 5,          // "iColor"
};

// One vertex attribute of a mesh: location and float components (1..4).
struct AttribLayout
{
    unsigned location = 0;
    int components = 2;
};

// A vertex array with one float buffer per attribute and an optional 32-bit index buffer.
class GlVboMesh
{
public:
    // primitive: GL_TRIANGLES, GL_TRIANGLE_FAN, GL_POINTS…; indexCount 0 draws without indices.
    // Null when GL refuses the buffers.
    static std::shared_ptr<GlVboMesh> Create(size_t vertexCount, size_t indexCount, unsigned primitive,
                                             std::span<const AttribLayout> attributes,
                                             unsigned usage = 0x88E4 /* GL_STATIC_DRAW */);
    ~GlVboMesh();
    GlVboMesh(const GlVboMesh&) = delete;
    GlVboMesh& operator=(const GlVboMesh&) = delete;

    // Writes the attribute's floats from the first vertex on (components per vertex as laid out).
    void BufferAttrib(unsigned location, std::span<const float> values);
    void BufferIndices(std::span<const uint32_t> indices);
    // Attaches a buffer whose records advance once per instance.
    void AttachInstanceBuffer(unsigned buffer, std::span<const AttribLayout> attributes, int strideBytes);

    size_t GetNumVertices() const { return m_vertices; }
    size_t GetNumIndices() const { return m_indices; }
    unsigned GetPrimitive() const { return m_primitive; }
    unsigned GetVao() const { return m_vao; }
    // Draws every index (or vertex); instances > 1 draws instanced.
    void Draw(int instances = 1) const;

private:
    GlVboMesh() = default;
    struct Attrib
    {
        AttribLayout layout;
        unsigned buffer = 0;
    };
    std::vector<Attrib> m_attribs;
    unsigned m_vao = 0, m_indexBuffer = 0, m_primitive = 0, m_usage = 0;
    size_t m_vertices = 0, m_indices = 0;
};
using GlVboMeshRef = std::shared_ptr<GlVboMesh>;

// A GPU buffer of fixed size (the marker instance records).
class GlBuffer
{
public:
    static std::shared_ptr<GlBuffer> Create(unsigned target, size_t bytes, const void* data, unsigned usage);
    ~GlBuffer();
    GlBuffer(const GlBuffer&) = delete;
    GlBuffer& operator=(const GlBuffer&) = delete;
    unsigned GetId() const { return m_id; }
    size_t GetSize() const { return m_size; }
    // Maps the whole buffer for writing; null on failure. Unmap after writing.
    void* MapWrite();
    void Unmap();

private:
    GlBuffer() = default;
    unsigned m_id = 0, m_target = 0;
    size_t m_size = 0;
};
using GlBufferRef = std::shared_ptr<GlBuffer>;

// A mesh drawn with a program: the matrices, the current colour ("uColor") and the draw.
class GlBatch
{
public:
    static std::shared_ptr<GlBatch> Create(GlVboMeshRef mesh, GlProgramRef program);
    const GlVboMeshRef& GetMesh() const { return m_mesh; }
    const GlProgramRef& GetProgram() const { return m_program; }
    // Binds the program, applies the matrix stacks and the current colour, draws.
    void Draw(int instances = 1) const;

private:
    GlVboMeshRef m_mesh;
    GlProgramRef m_program;
};
using GlBatchRef = std::shared_ptr<GlBatch>;

// ---- colour stack -------------------------------------------------------------------------
glm::vec4 Colour();
void SetColour(const glm::vec4& colour);
void PushColour();
void PopColour();
// Saves the current colour and restores it when it goes.
class ScopedColour
{
public:
    ScopedColour();
    explicit ScopedColour(const glm::vec4& colour);
    ~ScopedColour();
    ScopedColour(const ScopedColour&) = delete;
    ScopedColour& operator=(const ScopedColour&) = delete;

private:
    glm::vec4 m_saved;
};

// ---- scoped state -------------------------------------------------------------------------
// Depth test and depth writes off (or on) for the scope; the previous state comes back.
class ScopedDepth
{
public:
    explicit ScopedDepth(bool enabled);
    ~ScopedDepth();
    ScopedDepth(const ScopedDepth&) = delete;
    ScopedDepth& operator=(const ScopedDepth&) = delete;

private:
    bool m_test = false;
    bool m_write = false;
};
// The line-smoothing hint at nicest for the scope (the line width is restored too).
class ScopedLineSmooth
{
public:
    ScopedLineSmooth();
    ~ScopedLineSmooth();
    ScopedLineSmooth(const ScopedLineSmooth&) = delete;
    ScopedLineSmooth& operator=(const ScopedLineSmooth&) = delete;

private:
    int m_hint = 0;
    float m_width = 1.0f;
};

// ---- plain geometry -------------------------------------------------------------------------
// The program that draws in the current colour with no texture ("uColor"); built once per context.
GlProgramRef PlainColourProgram();
// Lines between consecutive pairs of points, in the current model-view's space.
void DrawLines(std::span<const glm::vec2> pairs);
// Single points (one pixel each) in the current colour.
void DrawPoints(std::span<const glm::vec2> points);
// Drops the plain program and the line buffers (before the context goes).
void ReleaseWarpGlResources();

// A filled circle as a triangle fan around its centre: positions (x, y, 0, 1) and texture
// coordinates spanning 0..1 over its bounding square. segments ≤ 0: ceil(2π × radius), at least 3.
struct CircleGeometry
{
    std::vector<float> positions;  // 4 per vertex
    std::vector<float> texCoords;  // 2 per vertex
    int segments = 0;
};
CircleGeometry MakeCircle(float radius, int segments = 0);
int CircleSegments(float radius);

// An open (clamped) uniform B-spline of degree 1..3 through its control polygon's ends.
class BSpline2
{
public:
    BSpline2(std::vector<glm::vec2> points, int degree);
    bool IsValid() const { return m_valid; }
    // Position at parameter t in 0..1.
    glm::vec2 GetPosition(float t) const;
    // Arc length between two parameters.
    float GetLength(float t0, float t1) const;
    // The parameter whose arc length from the start is `length` (clamped to 0..1).
    float GetTime(float length) const;

private:
    float Basis(int i, int k, float t) const;
    void BuildLengthTable();
    std::vector<glm::vec2> m_points;
    std::vector<float> m_knots;
    int m_degree = 1;
    bool m_valid = false;
    // Cumulative arc length at evenly spaced parameters, for length and time look-ups.
    std::vector<float> m_lengths;
};

// ---- host services ----------------------------------------------------------------------------
// The application clock and main window size; the shell installs the application's own. Until
// then: seconds of the steady clock since first use, and the current GL viewport's size.
struct WarpHost
{
    std::function<double()> elapsedSeconds;
    std::function<glm::ivec2()> windowSize;
};
WarpHost& GetWarpHost();
double ElapsedSeconds();
glm::ivec2 AppWindowSize();
}  // namespace warpgl
