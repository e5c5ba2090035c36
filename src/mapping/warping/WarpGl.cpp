/*
 * Turns vertex data and GL programs into draws for the warps, and supplies the circle and curve
 * arithmetic behind them. A batch binds its program, applies the matrices and the top of the
 * colour stack, then lets its mesh issue the draw call; plain lines and points go through one
 * lazily built program and one streaming buffer. The colour stack, the plain resources and the
 * host record are process-wide statics without locks. Create reserves a mesh's storage without
 * contents, so its attributes and indices have to be written before the first draw. A B-spline
 * tabulates its arc length once, on construction, and answers length and time queries from that
 * table.
 */
#include "mapping/warping/WarpGl.h"

#include "core/util/FrameBudget.h"
#include "platform/GlContextRelease.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace warpgl
{
// ---- meshes and buffers ---------------------------------------------------------------------
std::shared_ptr<GlVboMesh> GlVboMesh::Create(size_t vertexCount, size_t indexCount, unsigned primitive,
                                             std::span<const AttribLayout> attributes, unsigned usage)
{
    // The private constructor rules out make_shared. Because a shared pointer owns the mesh from
    // the start, the early null returns below still run the destructor, which frees the names
    // generated so far.
    std::shared_ptr<GlVboMesh> mesh(new GlVboMesh());
    mesh->m_vertices = vertexCount;
    mesh->m_indices = indexCount;
    mesh->m_primitive = primitive;
    mesh->m_usage = usage;
    glGenVertexArrays(1, &mesh->m_vao);
    if (!mesh->m_vao) return nullptr;
    glBindVertexArray(mesh->m_vao);
    for (const AttribLayout& a : attributes)
    {
        Attrib attrib{a, 0};
        glGenBuffers(1, &attrib.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, attrib.buffer);
        // Null data reserves the storage and leaves its contents undefined until BufferAttrib
        // writes them. For 100 vertices of 2 components this asks for 100 * 2 * 4 = 800 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * a.components * sizeof(float)), nullptr, usage);
        glEnableVertexAttribArray(a.location);
        // Stride 0 means tightly packed, as the attribute has this buffer to itself. The call
        // records whichever buffer is bound to GL_ARRAY_BUFFER, so the bind has to come first.
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, 0, nullptr);
        mesh->m_attribs.push_back(attrib);
    }
    if (indexCount > 0)
    {
        glGenBuffers(1, &mesh->m_indexBuffer);
        // The element buffer binding is part of the vertex array's state, so the array must still
        // be bound here for the mesh to remember its indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->m_indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(uint32_t)), nullptr, usage);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // glBufferData has no return value; a failed allocation shows up as a GL error.
    if (glGetError() == GL_OUT_OF_MEMORY) return nullptr;
    return mesh;
}

GlVboMesh::~GlVboMesh()
{
    // GL names are plain integers that mean something just in their own context, so the last
    // reference has to go while that context is current.
    for (Attrib& a : m_attribs)
        if (a.buffer) glDeleteBuffers(1, &a.buffer);
    if (m_indexBuffer) glDeleteBuffers(1, &m_indexBuffer);
    if (m_vao) glDeleteVertexArrays(1, &m_vao);
}

void GlVboMesh::BufferAttrib(unsigned location, std::span<const float> values)
{
    for (const Attrib& a : m_attribs)
    {
        if (a.layout.location != location) continue;
        // The copy is cut to the storage reserved in Create, since glBufferSubData past the end is
        // an error that writes nothing. With 10 vertices of 2 components the capacity is 20
        // floats: a span of 24 writes the first 20, and a shorter span leaves the tail as it was.
        const size_t capacity = m_vertices * static_cast<size_t>(a.layout.components);
        const size_t n = std::min(capacity, values.size());
        glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(float)), values.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
}

void GlVboMesh::BufferIndices(std::span<const uint32_t> indices)
{
    if (!m_indexBuffer) return;
    const size_t n = std::min(m_indices, indices.size());
    // Unbinding first keeps the two element buffer binds below from changing the index binding
    // recorded in whichever vertex array was current.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(uint32_t)), indices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The vertex array refers to the buffer by name and the mesh takes no ownership, so the caller
// keeps the buffer alive for as long as the mesh draws with it.
void GlVboMesh::AttachInstanceBuffer(unsigned buffer, std::span<const AttribLayout> attributes, int strideBytes)
{
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Offsets grow in list order, so the list has to follow the record's fields without gaps:
    // attributes of 4 and 3 floats sit at bytes 0 and 16, and a packed record then has a stride of
    // 28.
    size_t offset = 0;
    for (const AttribLayout& a : attributes)
    {
        glEnableVertexAttribArray(a.location);
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, strideBytes,
                              reinterpret_cast<const void*>(offset));
        glVertexAttribDivisor(a.location, 1);
        offset += static_cast<size_t>(a.components) * sizeof(float);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Counts of 1 or less take the plain calls, so a count of 0 still draws the mesh once; a caller
// with no instances has to skip the call.
void GlVboMesh::Draw(int instances) const
{
    glBindVertexArray(m_vao);
    CountFrameBudgetDraw();
    if (m_indexBuffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        if (instances > 1)
            glDrawElementsInstanced(m_primitive, static_cast<GLsizei>(m_indices), GL_UNSIGNED_INT, nullptr, instances);
        else
            glDrawElements(m_primitive, static_cast<GLsizei>(m_indices), GL_UNSIGNED_INT, nullptr);
    }
    else if (instances > 1)
        glDrawArraysInstanced(m_primitive, 0, static_cast<GLsizei>(m_vertices), instances);
    else
        glDrawArrays(m_primitive, 0, static_cast<GLsizei>(m_vertices));
    glBindVertexArray(0);
}

std::shared_ptr<GlBuffer> GlBuffer::Create(unsigned target, size_t bytes, const void* data, unsigned usage)
{
    std::shared_ptr<GlBuffer> buffer(new GlBuffer());
    buffer->m_target = target;
    buffer->m_size = bytes;
    glGenBuffers(1, &buffer->m_id);
    if (!buffer->m_id) return nullptr;
    glBindBuffer(target, buffer->m_id);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    glBindBuffer(target, 0);
    return buffer;
}

GlBuffer::~GlBuffer()
{
    if (m_id) glDeleteBuffers(1, &m_id);
}

// Leaves the buffer bound and mapped; GL refuses draws that read a buffer while it is mapped, so
// Unmap comes before the draw. Without an invalidate flag, bytes that are not written keep their
// old values.
void* GlBuffer::MapWrite()
{
    glBindBuffer(m_target, m_id);
    return glMapBufferRange(m_target, 0, static_cast<GLsizeiptr>(m_size), GL_MAP_WRITE_BIT);
}

void GlBuffer::Unmap()
{
    glBindBuffer(m_target, m_id);
    glUnmapBuffer(m_target);
    glBindBuffer(m_target, 0);
}

std::shared_ptr<GlBatch> GlBatch::Create(GlVboMeshRef mesh, GlProgramRef program)
{
    // Draw dereferences both members without testing them, so a batch lacking either one is
    // refused here.
    if (!mesh || !program) return nullptr;
    auto batch = std::make_shared<GlBatch>();
    batch->m_mesh = std::move(mesh);
    batch->m_program = std::move(program);
    return batch;
}

// Matrices and colour are read at draw time, so a change to either stack between two draws takes
// effect without touching the batch.
void GlBatch::Draw(int instances) const
{
    m_program->Bind();
    glmat::ApplyTo(*m_program);
    if (m_program->HasUniform("ciViewProjection"))
        m_program->Uniform("ciViewProjection", glmat::Projection());
    if (m_program->HasUniform("uColor")) m_program->Uniform("uColor", Colour());
    m_mesh->Draw(instances);
}

// ---- colour stack ---------------------------------------------------------------------------
namespace
{
// Starts with one opaque white entry, and PopColour leaves the last entry in place, so back() has
// something to return. As a function-local static it is built on first use, whatever the order of
// static initialisation.
std::vector<glm::vec4>& ColourStack()
{
    static std::vector<glm::vec4> stack{glm::vec4(1.0f)};
    return stack;
}
}  // namespace

glm::vec4 Colour() { return ColourStack().back(); }
// Overwrites the top entry in place, so a colour needed later has to be kept with PushColour or
// ScopedColour first.
void SetColour(const glm::vec4& colour) { ColourStack().back() = colour; }
void PushColour() { ColourStack().push_back(ColourStack().back()); }
void PopColour()
{
    if (ColourStack().size() > 1) ColourStack().pop_back();
}

// The saved item is a value, not a stack depth: the destructor writes it to the entry on top at
// that moment, so pushes and pops inside the scope have to balance.
ScopedColour::ScopedColour() : m_saved(Colour()) {}
ScopedColour::ScopedColour(const glm::vec4& colour) : m_saved(Colour()) { SetColour(colour); }
ScopedColour::~ScopedColour() { SetColour(m_saved); }

// ---- scoped state ---------------------------------------------------------------------------
ScopedDepth::ScopedDepth(bool enabled)
{
    m_test = glIsEnabled(GL_DEPTH_TEST);
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    m_write = write == GL_TRUE;
    if (enabled) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    // The write mask is handled apart from the test because it also governs depth clears.
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

ScopedDepth::~ScopedDepth()
{
    if (m_test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(m_write ? GL_TRUE : GL_FALSE);
}

ScopedLineSmooth::ScopedLineSmooth()
{
    // The width is saved but not set: the caller picks one with glLineWidth inside the scope, and
    // the destructor undoes it.
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &m_hint);
    glGetFloatv(GL_LINE_WIDTH, &m_width);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

ScopedLineSmooth::~ScopedLineSmooth()
{
    glHint(GL_LINE_SMOOTH_HINT, static_cast<GLenum>(m_hint));
    glLineWidth(m_width);
}

// ---- plain geometry -------------------------------------------------------------------------
namespace
{
struct PlainResources
{
    GlProgramRef program;
    GLuint vao = 0, vbo = 0;
    const void* context = nullptr;  // the context the vertex array belongs to
};
PlainResources gPlain;

// The attribute supplies two floats to a vec4; GL fills in z = 0 and w = 1.
const char* kPlainVertex = R"(#version 150
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
void main() { gl_Position = ciModelViewProjection * ciPosition; }
)";
const char* kPlainFragment = R"(#version 150
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor; }
)";

void DrawPlain(std::span<const glm::vec2> points, GLenum primitive)
{
    GlProgramRef program = PlainColourProgram();
    if (!program || points.empty()) return;
    // A vertex array of another (or a gone) context is forgotten, never bound here.
    const void* context = CurrentGlContext();
    if (gPlain.vao && (gPlain.context != context || !glIsVertexArray(gPlain.vao)))
    {
        // The old names are dropped without deleting them, as the same numbers may belong to other
        // objects in the current context.
        gPlain.vao = gPlain.vbo = 0;
    }
    if (!gPlain.vao)
    {
        gPlain.context = context;
        glGenVertexArrays(1, &gPlain.vao);
        glGenBuffers(1, &gPlain.vbo);
        glBindVertexArray(gPlain.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gPlain.vbo);
        glEnableVertexAttribArray(GlAttrib_Position);
        glVertexAttribPointer(GlAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
    }
    program->Bind();
    glmat::ApplyTo(*program);
    program->Uniform("uColor", Colour());
    glBindVertexArray(gPlain.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gPlain.vbo);
    // Respecifying the whole store lets the point count differ between calls, and the driver can
    // provide fresh memory while an earlier draw still reads the old.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(glm::vec2)), points.data(), GL_STREAM_DRAW);
    glDrawArrays(primitive, 0, static_cast<GLsizei>(points.size()));
    CountFrameBudgetDraw();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}
}  // namespace

GlProgramRef PlainColourProgram()
{
    if (!gPlain.program)
    {
        GlProgramSources sources;
        sources.vertex = kPlainVertex;
        sources.fragment = kPlainFragment;
        gPlain.program = GlProgram::Build(sources);
        // The program and the vertex array are the context's: they go when it goes.
        vxplatform::AddGlContextReleaseStep(&ReleaseWarpGlResources);
    }
    return gPlain.program;
}

// GL_LINES ignores an unpaired last point: 5 points draw 2 lines.
void DrawLines(std::span<const glm::vec2> pairs) { DrawPlain(pairs, GL_LINES); }
void DrawPoints(std::span<const glm::vec2> points) { DrawPlain(points, GL_POINTS); }

void ReleaseWarpGlResources()
{
    // Deletion waits for the owning context, but the record is reset either way, so the next draw
    // builds its resources anew.
    if (gPlain.context == CurrentGlContext())
    {
        if (gPlain.vao) glDeleteVertexArrays(1, &gPlain.vao);
        if (gPlain.vbo) glDeleteBuffers(1, &gPlain.vbo);
    }
    gPlain = PlainResources{};
}

// One segment per unit of circumference: radius 10 gives ceil(62.83) = 63, while radius 0.3 gives
// 2 and is raised to 3, the fewest that enclose an area.
int CircleSegments(float radius)
{
    const int n = static_cast<int>(std::ceil(2.0 * std::numbers::pi * radius));
    return std::max(n, 3);
}

CircleGeometry MakeCircle(float radius, int segments)
{
    CircleGeometry g;
    g.segments = segments > 0 ? std::max(segments, 3) : CircleSegments(radius);
    auto add = [&](float x, float y) {
        g.positions.insert(g.positions.end(), {x, y, 0.0f, 1.0f});
        // Maps -radius..radius to 0..1: with radius 10, x = 5 gives 0.75. A radius of 0 or less
        // takes the middle, avoiding a division by zero.
        const float u = radius > 0 ? (x / radius) * 0.5f + 0.5f : 0.5f;
        const float v = radius > 0 ? (y / radius) * 0.5f + 0.5f : 0.5f;
        g.texCoords.insert(g.texCoords.end(), {u, v});
    };
    add(0.0f, 0.0f);
    // The upper bound is inclusive so that the last rim vertex meets the first and closes the fan:
    // 63 segments make 1 + 64 = 65 vertices.
    for (int i = 0; i <= g.segments; ++i)
    {
        const double a = 2.0 * std::numbers::pi * i / g.segments;
        add(static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)));
    }
    return g;
}

// ---- B-spline -------------------------------------------------------------------------------
namespace
{
constexpr int kLengthSamples = 512;
}

BSpline2::BSpline2(std::vector<glm::vec2> points, int degree) : m_points(std::move(points))
{
    const int n = static_cast<int>(m_points.size());
    m_degree = std::clamp(degree, 1, 3);
    if (n < 2) return;
    // A curve needs degree + 1 points, so short lists lower the degree: 3 points asked for degree
    // 3 get degree 2.
    m_degree = std::min(m_degree, n - 1);
    // Clamped uniform knots: degree + 1 zeros, evenly spaced inner knots, degree + 1 ones.
    const int knots = n + m_degree + 1;
    const int inner = n - m_degree;  // spans
    m_knots.resize(static_cast<size_t>(knots));
    // For 5 points of degree 3 there are 9 knots over 2 spans: four zeros, (4 - 3) / 2 = 0.5, four
    // ones.
    for (int i = 0; i < knots; ++i)
    {
        if (i <= m_degree) m_knots[i] = 0.0f;
        else if (i >= n) m_knots[i] = 1.0f;
        else m_knots[i] = static_cast<float>(i - m_degree) / static_cast<float>(inner);
    }
    // Must be set before the table is built: BuildLengthTable samples through GetPosition, which
    // answers with the first point while the curve is invalid.
    m_valid = true;
    BuildLengthTable();
}

float BSpline2::Basis(int i, int k, float t) const
{
    // Cox-de Boor recursion; the last span is closed so that t = 1 reaches the last point.
    if (k == 0)
    {
        const float a = m_knots[i], b = m_knots[i + 1];
        if (t >= a && t < b) return 1.0f;
        // The a < b test picks the one non-empty span among the repeated end knots.
        if (t == 1.0f && b == 1.0f && a < b) return 1.0f;
        return 0.0f;
    }
    float result = 0.0f;
    const float d1 = m_knots[i + k] - m_knots[i];
    const float d2 = m_knots[i + k + 1] - m_knots[i + 1];
    // Repeated knots make a denominator zero; that term then counts as 0 and is left out.
    if (d1 > 0) result += (t - m_knots[i]) / d1 * Basis(i, k - 1, t);
    if (d2 > 0) result += (m_knots[i + k + 1] - t) / d2 * Basis(i + 1, k - 1, t);
    return result;
}

glm::vec2 BSpline2::GetPosition(float t) const
{
    if (!m_valid) return m_points.empty() ? glm::vec2(0.0f) : m_points.front();
    t = std::clamp(t, 0.0f, 1.0f);
    glm::vec2 p(0.0f);
    // The weights add up to 1, giving an average of the control points. With degree 1 and points
    // at 0 and 10, t = 0.25 weighs them 0.75 and 0.25, giving 2.5.
    for (int i = 0; i < static_cast<int>(m_points.size()); ++i) p += Basis(i, m_degree, t) * m_points[i];
    return p;
}

void BSpline2::BuildLengthTable()
{
    m_lengths.assign(kLengthSamples + 1, 0.0f);
    glm::vec2 prev = GetPosition(0.0f);
    // Summed in double so that 512 small additions gather little rounding. Chords between samples
    // approximate the arc.
    double total = 0.0;
    for (int i = 1; i <= kLengthSamples; ++i)
    {
        const glm::vec2 p = GetPosition(static_cast<float>(i) / kLengthSamples);
        total += glm::length(p - prev);
        m_lengths[i] = static_cast<float>(total);
        prev = p;
    }
}

namespace
{
// Interpolated cumulative length at a parameter.
float LengthAt(const std::vector<float>& table, float t)
{
    if (table.empty()) return 0.0f;
    const float x = std::clamp(t, 0.0f, 1.0f) * kLengthSamples;
    // At t = 1, x is 512; capping the index at 511 keeps i + 1 inside the 513 entries, and f = 1
    // then yields the last one.
    const int i = std::min(static_cast<int>(x), kLengthSamples - 1);
    const float f = x - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}
}  // namespace

// The result is negative when t1 lies before t0.
float BSpline2::GetLength(float t0, float t1) const
{
    if (!m_valid) return 0.0f;
    return LengthAt(m_lengths, t1) - LengthAt(m_lengths, t0);
}

float BSpline2::GetTime(float length) const
{
    // Written as "not greater" so that a NaN length or a NaN curve (from damaged points) also
    // gives the start: a NaN would send the search below the table's first entry.
    if (!m_valid || m_lengths.size() < 2 || !(m_lengths.back() > 0.0f)) return 0.0f;
    if (!(length > 0.0f)) return 0.0f;
    if (length >= m_lengths.back()) return 1.0f;
    // Finds the first entry not below the length, then interpolates from the one before it. A
    // length a quarter of the way from entry 127 to 128 gives 127.25 / 512, about 0.2485.
    const auto it = std::lower_bound(m_lengths.begin(), m_lengths.end(), length);
    const int i = std::clamp(static_cast<int>(it - m_lengths.begin()), 1, static_cast<int>(m_lengths.size()) - 1);
    const float a = m_lengths[i - 1], b = m_lengths[i];
    const float f = b > a ? (length - a) / (b - a) : 0.0f;
    return (static_cast<float>(i - 1) + f) / kLengthSamples;
}

// ---- host -----------------------------------------------------------------------------------
WarpHost& GetWarpHost()
{
    // Callers install a service by assigning to the returned record; an empty function selects the
    // fallback.
    static WarpHost host;
    return host;
}

double ElapsedSeconds()
{
    if (GetWarpHost().elapsedSeconds) return GetWarpHost().elapsedSeconds();
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

glm::ivec2 AppWindowSize()
{
    if (GetWarpHost().windowSize) return GetWarpHost().windowSize();
    // Zeros keep the result defined should the query write nothing.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {viewport[2], viewport[3]};
}
}  // namespace warpgl
