/*
 * Bends a picture over a grid of movable control points by laying it on a finer triangle mesh,
 * whose vertices follow the points by linear, Catmull-Rom or Bezier interpolation. Begin redirects
 * drawing into a framebuffer of the content's size; End hands that picture to DrawTextured, which
 * notes the texture target and source area for Draw. Draw runs CreateShaders, then SetupMesh,
 * which rebuilds the mesh while the dirty flag is up, so a setter needs to do no more than store
 * its value and raise the flag. Points, reset grid and mesh vertices are stored column by column:
 * index = column × rows + row.
 */
#include "mapping/warping/WarpBilinear.h"

#include "mapping/warping/WarpShaders.h"
#include "render/shaders/GlTexture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace warping
{
namespace
{
// Mesh cells per axis at most: points dragged far outside the window would otherwise raise the
// vertex count without bound (1024 × 1024 cells is a million vertices).
constexpr float kMaxMeshCells = 1024.0f;
// However dense the grid, a marker keeps room for its rings.
constexpr float kSmallestMarkerRadius = 4.0f;
}  // namespace

WarpBilinear::WarpBilinear(const GlFbo::Format& format) : Warp(WarpKind_Bilinear), m_fboFormat(format)
{
    // A virtual call in a constructor runs this class's own version. The base has already set 2 ×
    // 2 points, so the warp starts as the plain rectangle.
    Reset();
}

WarpBilinear::~WarpBilinear() = default;

std::shared_ptr<WarpBilinear> WarpBilinear::Make(const GlFbo::Format& format)
{
    return std::make_shared<WarpBilinear>(format);
}

// The framebuffer has the content's size, so a changed size drops it and the next Begin makes one
// that fits. An unchanged size keeps it, which makes a call per frame cheap.
bool WarpBilinear::SetSize(float width, float height)
{
    const bool changed = Warp::SetSize(width, height);
    if (changed) m_fbo.reset();
    return changed;
}

// The mode is not checked: UpdateBuffers treats a value that is neither linear nor Bezier as
// Catmull-Rom.
void WarpBilinear::SetMode(int32_t mode)
{
    Mode = mode;
    m_dirty = true;
}

void WarpBilinear::SetAdaptive(bool adaptive)
{
    Adaptive = adaptive;
    m_dirty = true;
}

// Larger values give a coarser mesh. Values below 1 are stored as they are, and SetupMesh reads
// them as 1.
void WarpBilinear::SetResolution(int32_t pixelsPerCell)
{
    Resolution = pixelsPerCell;
    m_dirty = true;
}

// Lays the points evenly over 0..1 for the present column and row counts, which it leaves alone:
// three columns stand at 0, 0.5 and 1. Both counts must be at least 2, since the spacing divides
// by count − 1.
void WarpBilinear::Reset()
{
    m_points.clear();
    m_handles.clear();
    m_resetGrid.clear();
    const float cols = static_cast<float>(m_columns), rows = static_cast<float>(m_rows);
    for (size_t c = 0; c < m_columns; ++c)
        for (size_t r = 0; r < m_rows; ++r)
        {
            const glm::vec2 p(static_cast<float>(c) / (cols - 1.0f), static_cast<float>(r) / (rows - 1.0f));
            m_points.push_back(p);
            m_resetGrid.push_back(p);
            // Four handles per point in the fixed order up, right, down, left (y grows downwards).
            // UpdateBuffers and MapsOntoItself pick them by that number, so the order must not
            // change.
            m_handles.push_back({p.x, p.y - 0.5f / rows});
            m_handles.push_back({p.x + 0.5f / cols, p.y});
            m_handles.push_back({p.x, p.y + 0.5f / rows});
            m_handles.push_back({p.x - 0.5f / cols, p.y});
        }
    m_dirty = true;
}

void WarpBilinear::AppendPictureKey(std::vector<float>& key) const
{
    Warp::AppendPictureKey(key);
    // These three shape the mesh and so the drawn picture; without them, a change of mode or mesh
    // density would leave the key the same.
    key.insert(key.end(), {static_cast<float>(Mode), Adaptive ? 1.0f : 0.0f, static_cast<float>(Resolution)});
}

bool WarpBilinear::MapsOntoItself() const
{
    if (!ShadesNeutrally() || m_columns < 2 || m_rows < 2) return false;
    // GetPoint answers (0, 0) for an entry that is not there, so lists of the wrong length are
    // ruled out before any comparison.
    if (m_points.size() != m_columns * m_rows || m_handles.size() != 4 * m_points.size()) return false;
    if (!WarpEnabled) return true;  // the mesh is laid on the reset grid
    // The grid as Reset lays it. Stored files keep positions to five or six digits (a third as
    // 0.33333): within a hundred-thousandth of the picture, a fiftieth of a pixel of a 1920
    // wide one, a point counts as in its place.
    constexpr float kTolerance = 1e-5f;
    auto near = [](glm::vec2 a, glm::vec2 b) { return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance; };
    const int C = static_cast<int>(m_columns), R = static_cast<int>(m_rows);
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
            if (!near(GetPoint(c, r), GetResetPoint(c, r))) return false;
    if (Mode != WarpMode_Bezier) return true;  // Catmull-Rom and linear through a regular grid are straight
    // A Bezier edge is straight and evenly paced only with the handles it uses at its thirds.
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
        {
            // Each edge is tested once, from its left or upper point, with the same handles
            // UpdateBuffers takes for it. The handles laid by Reset sit at the thirds just for a
            // count of three: 0.5 / 3 equals a third of the spacing 0.5. With two columns they lie
            // 0.25 from the point instead of 0.333, so a freshly reset 2 × 2 Bezier grid answers
            // false.
            const PointWithHandles a = GetPointWithHandles(c, r);
            if (c + 1 < C)
            {
                const PointWithHandles b = GetPointWithHandles(c + 1, r);
                if (!near(a.handles[1], a.point + (b.point - a.point) / 3.0f) ||
                    !near(b.handles[3], b.point + (a.point - b.point) / 3.0f))
                    return false;
            }
            if (r + 1 < R)
            {
                const PointWithHandles d = GetPointWithHandles(c, r + 1);
                if (!near(a.handles[2], a.point + (d.point - a.point) / 3.0f) ||
                    !near(d.handles[0], d.point + (a.point - d.point) / 3.0f))
                    return false;
            }
        }
    return true;
}

// Continues the grid past its borders by reflecting through the border point, which gives
// Catmull-Rom the outer neighbours it needs. With columns at x = 0 and 1, column −1 is 2 · 0 − 1 =
// −1 and column 2 is 2 · 1 − 0 = 2, so an even grid stays even. An index further out recurses
// until it lands inside; this needs at least two columns and two rows.
glm::vec2 WarpBilinear::MirroredPoint(const std::vector<glm::vec2>& list, int c, int r) const
{
    const int C = static_cast<int>(m_columns) - 1, R = static_cast<int>(m_rows) - 1;
    if (c < 0) return 2.0f * MirroredPoint(list, 0, r) - MirroredPoint(list, -c, r);
    if (r < 0) return 2.0f * MirroredPoint(list, c, 0) - MirroredPoint(list, c, -r);
    if (c > C) return 2.0f * MirroredPoint(list, C, r) - MirroredPoint(list, 2 * C - c, r);
    if (r > R) return 2.0f * MirroredPoint(list, c, R) - MirroredPoint(list, c, 2 * R - r);
    const size_t i = static_cast<size_t>(c) * m_rows + static_cast<size_t>(r);
    return i < list.size() ? list[i] : glm::vec2(0.0f);
}

glm::vec2 WarpBilinear::GetPoint(int c, int r) const { return MirroredPoint(m_points, c, r); }
glm::vec2 WarpBilinear::GetResetPoint(int c, int r) const { return MirroredPoint(m_resetGrid, c, r); }

// Clamps where GetPoint mirrors: past the last column or row it repeats the border point.
// UpdateBuffers asks for that neighbour at the last mesh vertex, where its weight is zero.
PointWithHandles WarpBilinear::GetPointWithHandles(int c, int r) const
{
    c = std::clamp(c, 0, static_cast<int>(m_columns) - 1);
    r = std::clamp(r, 0, static_cast<int>(m_rows) - 1);
    const size_t i = static_cast<size_t>(c) * m_rows + static_cast<size_t>(r);
    PointWithHandles p;
    p.point = i < m_points.size() ? m_points[i] : glm::vec2(0.0f);
    for (int k = 0; k < 4; ++k) p.handles[k] = Warp::GetHandle(i, k);
    return p;
}

// Turns a wished cell count q into a vertex count along an axis with n control points (n at least
// 2). The result minus one is a multiple of n − 1, so each control point falls exactly on a mesh
// vertex. For n = 4, q = 10 leaves remainder 1 and is rounded down to 9 cells, 10 vertices; q = 11
// leaves 2 and is rounded up to 12 cells, 13 vertices. A q below n gives one vertex per point.
size_t WarpBilinear::Fit(size_t n, size_t q)
{
    if (q < n) return n;
    const size_t m = q % (n - 1);
    if (m < n / 2) return q - m + 1;
    return q - m + (n - 1) + 1;
}

// The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 merely set the slopes there.
// Evenly spaced points cancel the square and cubic terms: 0, 1, 2, 3 give 1 + t.
glm::vec2 WarpBilinear::CatmullRom(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float t)
{
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// Both programs are built together, because UpdateBuffers makes a batch for each texture target
// and refuses to run unless it has the two.
void WarpBilinear::CreateShaders()
{
    if (m_program2D && m_programRect) return;
    m_programRect = BuildWarpProgram(true, true);
    m_program2D = BuildWarpProgram(false, true);
}

// Chooses the cell count and rebuilds everything while dirty. The flag is lowered at the end of
// UpdateBuffers, so a failed build is tried again on the next call.
void WarpBilinear::SetupMesh()
{
    if (!m_dirty) return;
    size_t requestX = 0, requestY = 0;
    const float resolution = static_cast<float>(std::max(Resolution, 1));
    if (Adaptive)
    {
        // Adaptive density follows the area the points cover in the window: points spanning 1920
        // pixels at a resolution of 16 ask for 120 cells. The inverted start values make the box
        // negative when there are no points, and the clamp below turns that into 0 cells.
        glm::vec2 lo(1.0f), hi(0.0f);
        for (const glm::vec2& p : m_points)
        {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const glm::vec2 box = (hi - lo) * m_windowSize;
        requestX = static_cast<size_t>(std::clamp(std::trunc(box.x / resolution), 0.0f, kMaxMeshCells));
        requestY = static_cast<size_t>(std::clamp(std::trunc(box.y / resolution), 0.0f, kMaxMeshCells));
    }
    else
    {
        // Fixed density follows the content size and ignores where the points have been dragged.
        const int r = std::max(Resolution, 1);
        const auto cells = [&](float size) {
            const int n = std::max(static_cast<int>(std::trunc(size)), 0) / r;
            return static_cast<size_t>(std::min(n, static_cast<int>(kMaxMeshCells)));
        };
        requestX = cells(m_contentSize.x);
        requestY = cells(m_contentSize.y);
    }
    CreateBuffers(requestX, requestY);
    UpdateBuffers();
}

void WarpBilinear::CreateBuffers(size_t requestX, size_t requestY)
{
    // The cell limit applies to the request alone: a grid with more points than that still gets
    // one vertex per point.
    m_meshColumns = Fit(m_columns, requestX);
    m_meshRows = Fit(m_rows, requestY);
    const size_t vertices = m_meshColumns * m_meshRows;

    m_indices.clear();
    m_indices.reserve(6 * (m_meshColumns - 1) * (m_meshRows - 1));
    for (size_t i = 0; i + 1 < m_meshColumns; ++i)
        for (size_t j = 0; j + 1 < m_meshRows; ++j)
        {
            // a is the cell's upper left vertex and b its upper right; adding 1 goes one row down,
            // because columns are contiguous. The two triangles share the diagonal from a to b +
            // 1.
            const uint32_t a = static_cast<uint32_t>(i * m_meshRows + j);
            const uint32_t b = static_cast<uint32_t>((i + 1) * m_meshRows + j);
            m_indices.insert(m_indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    m_texCoords.resize(vertices);
    // The vertical coordinate runs from 1 in the first row to 0 in the last, since a y-down
    // framebuffer picture has its top in the last texture row.
    for (size_t i = 0; i < m_meshColumns; ++i)
        for (size_t j = 0; j < m_meshRows; ++j)
            m_texCoords[i * m_meshRows + j] = {static_cast<float>(i) / static_cast<float>(m_meshColumns - 1),
                                               1.0f - static_cast<float>(j) / static_cast<float>(m_meshRows - 1)};
    m_positions.assign(vertices, glm::vec2(0.0f));

    const warpgl::AttribLayout layout[] = {{GlAttrib_Position, 2}, {GlAttrib_TexCoord0, 2}};
    m_mesh = warpgl::GlVboMesh::Create(vertices, m_indices.size(), GL_TRIANGLES, layout);
    // The batches refer to the previous mesh, so they go before the failure check; otherwise a
    // failed creation would leave them behind.
    m_batch2D.reset();
    m_batchRect.reset();
    if (!m_mesh) return;
    m_mesh->BufferAttrib(GlAttrib_Position, {&m_positions[0].x, vertices * 2});
    m_mesh->BufferAttrib(GlAttrib_TexCoord0, {&m_texCoords[0].x, vertices * 2});
    m_mesh->BufferIndices(m_indices);
}

// Computes each vertex's window position from the grid, uploads it and binds the mesh to both
// programs. Does nothing without programs and mesh, so CreateShaders and CreateBuffers must have
// run.
void WarpBilinear::UpdateBuffers()
{
    if (!m_program2D || !m_programRect || !m_mesh || !m_dirty) return;
    const int C = static_cast<int>(m_columns), R = static_cast<int>(m_rows);
    for (size_t i = 0; i < m_meshColumns; ++i)
        for (size_t j = 0; j < m_meshRows; ++j)
        {
            // s and t are positions in grid cells: the whole part names the cell, the fraction the
            // place within it. Multiplying as integers before dividing keeps vertices that sit on
            // a control point exact, with fraction 0.
            const float s = static_cast<float>((C - 1) * static_cast<int>(i)) / static_cast<float>(m_meshColumns - 1);
            const float t = static_cast<float>((R - 1) * static_cast<int>(j)) / static_cast<float>(m_meshRows - 1);
            const int c = static_cast<int>(std::trunc(s)), r = static_cast<int>(std::trunc(t));
            const float fx = s - std::floor(s), fy = t - std::floor(t);
            glm::vec2 q(0.0f);
            auto bilinear = [&](auto&& P) {
                return ((1 - fx) * P(c, r) + fx * P(c + 1, r)) * (1 - fy) + ((1 - fx) * P(c, r + 1) + fx * P(c + 1, r + 1)) * fy;
            };
            // With the warp off, the mesh lies on the reset grid whatever the mode.
            if (!WarpEnabled)
                q = bilinear([&](int a, int b) { return GetResetPoint(a, b); });
            else if (Mode == WarpMode_Linear)
                q = bilinear([&](int a, int b) { return GetPoint(a, b); });
            else if (Mode == WarpMode_Bezier)
            {
                const PointWithHandles A = GetPointWithHandles(c, r), B = GetPointWithHandles(c + 1, r);
                const PointWithHandles Cc = GetPointWithHandles(c + 1, r + 1), D = GetPointWithHandles(c, r + 1);
                auto bz = [](glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float u) {
                    const float v = 1.0f - u;
                    return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
                };
                // The cell's four border curves, each shaped by the two handles that face each
                // other along it.
                const glm::vec2 top = bz(A.point, A.handles[1], B.handles[3], B.point, fx);
                const glm::vec2 bottom = bz(D.point, D.handles[1], Cc.handles[3], Cc.point, fx);
                const glm::vec2 left = bz(A.point, A.handles[2], D.handles[0], D.point, fy);
                const glm::vec2 right = bz(B.point, B.handles[2], Cc.handles[0], Cc.point, fy);
                // Averages the blend of left and right with the blend of top and bottom. At a
                // corner both blends give the control point itself, so the surface passes through
                // it.
                q = 0.5f * ((1 - fx) * left + fx * right + (1 - fy) * top + fy * bottom);
            }
            else
            {
                glm::vec2 k[4];
                // Sixteen points take part: four vertical curves at fy, then one horizontal curve
                // through their results at fx.
                for (int dx = -1; dx <= 2; ++dx)
                    k[dx + 1] = CatmullRom(GetPoint(c + dx, r - 1), GetPoint(c + dx, r), GetPoint(c + dx, r + 1),
                                           GetPoint(c + dx, r + 2), fy);
                q = CatmullRom(k[0], k[1], k[2], k[3], fx);
            }
            // From here on positions are in window pixels, which ExportPoints returns and Draw
            // uses for its points.
            m_positions[i * m_meshRows + j] = q * m_windowSize;
        }
    m_mesh->BufferAttrib(GlAttrib_Position, {&m_positions[0].x, m_positions.size() * 2});
    m_batch2D = warpgl::GlBatch::Create(m_mesh, m_program2D);
    m_batchRect = warpgl::GlBatch::Create(m_mesh, m_programRect);
    m_dirty = false;
}

// Needs a current GL context although it returns plain numbers: the positions are filled by
// UpdateBuffers, which wants the programs. The picture's top has texture coordinate 1 and so maps
// to rect.y2.
std::vector<float> WarpBilinear::ExportPoints(const GlRect& rect)
{
    CreateShaders();
    SetupMesh();
    std::vector<float> out;
    out.reserve(m_indices.size() * 6);
    for (uint32_t index : m_indices)
    {
        if (index >= m_positions.size()) continue;
        const glm::vec2 p = m_positions[index];
        const glm::vec2 uv = m_texCoords[index];
        out.insert(out.end(), {p.x, p.y, (1 - uv.x) * rect.x1 + uv.x * rect.x2, (1 - uv.y) * rect.y1 + uv.y * rect.y2,
                               0.0f, 1.0f});
    }
    return out;
}

void WarpBilinear::ReleaseGpuResources()
{
    m_fbo.reset();
    m_mesh.reset();
    m_program2D.reset();
    m_programRect.reset();
    m_batch2D.reset();
    m_batchRect.reset();
}

// Viewport and framebuffer are saved in members, so pairs of Begin and End on one warp must not be
// nested. If the wanted format cannot be created the default one is tried; if that fails too, no
// state is touched and End does nothing.
void WarpBilinear::Begin()
{
    if (!m_fbo)
    {
        const int w = static_cast<int>(m_contentSize.x), h = static_cast<int>(m_contentSize.y);
        m_fbo = GlFbo::Create(w, h, m_fboFormat);
        if (!m_fbo) m_fbo = GlFbo::Create(w, h, GlFbo::Format{});
        if (!m_fbo) return;
    }
    glGetIntegerv(GL_VIEWPORT, m_savedViewport.data());
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    m_fbo->Bind();
    glViewport(0, 0, m_fbo->GetWidth(), m_fbo->GetHeight());
    glmat::PushModelView();
    glmat::PushProjection();
    glmat::SetMatricesWindow(static_cast<int>(m_contentSize.x), static_cast<int>(m_contentSize.y));
    m_begun = true;
}

void WarpBilinear::End()
{
    if (!m_fbo || !m_begun) return;
    m_begun = false;
    // The caller's matrices, viewport and framebuffer must be back before the draw below, or the
    // warp would be drawn into the very framebuffer it reads.
    glmat::PopModelView();
    glmat::PopProjection();
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_savedFramebuffer));
    // The content was drawn y-down, so its top is the texture's last row: the whole picture
    // read as an area from the top shows it upright.
    const WarpTexture texture = WarpTexture::OfFramebuffer(*m_fbo);
    DrawTextured(texture, WarpArea{0, 0, m_fbo->GetWidth(), m_fbo->GetHeight()},
                 GlRect{0.0f, 0.0f, m_contentSize.x, m_contentSize.y});
}

// The destination is ignored, since the mesh alone decides where the picture lands.
void WarpBilinear::DrawTextured(const WarpTexture& texture, const WarpArea& source, const GlRect&)
{
    if (!texture.IsValid()) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture.target, texture.id);
    m_textureTarget = texture.target;
    // Rectangle textures are addressed in texels, 2D textures from 0 to 1: the left half of a 1280
    // wide picture is 0..640 or 0..0.5. Draw picks its batch by the target kept here.
    if (texture.target == GL_TEXTURE_RECTANGLE)
        m_subRect = {static_cast<float>(source.x1), static_cast<float>(source.y1), static_cast<float>(source.x2),
                     static_cast<float>(source.y2)};
    else
        m_subRect = {static_cast<float>(source.x1) / static_cast<float>(texture.width),
                     static_cast<float>(source.y1) / static_cast<float>(texture.height),
                     static_cast<float>(source.x2) / static_cast<float>(texture.width),
                     static_cast<float>(source.y2) / static_cast<float>(texture.height)};
    {
        // Bilinear and held at the picture's edges: the mesh bends the picture between its
        // texels, and a node's picture is a framebuffer's, whose own wrap repeats past its
        // edges (a stretched border took in the opposite one) and whose own filter takes the
        // nearest texel where the mesh shrinks it.
        ScopedSampler sampler(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
        Draw(true);
    }
    glBindTexture(texture.target, 0);
}

void WarpBilinear::Draw(bool controls)
{
    CreateShaders();
    SetupMesh();
    if (!m_mesh)
    {
        // ReleaseGpuResources drops the mesh without raising the flag, so it is raised here and
        // the next draw builds the mesh anew.
        m_dirty = true;
        return;
    }
    warpgl::ScopedColour savedColour;
    warpgl::ScopedDepth depth(false);
    warpgl::ScopedLineSmooth lines;
    // Dims through the current colour, leaving alpha alone; a brightness of 1 or more changes
    // nothing. The saved colour returns when the scope ends.
    if (Brightness < 1.0f)
    {
        glm::vec4 c = warpgl::Colour();
        warpgl::SetColour({c.r * Brightness, c.g * Brightness, c.b * Brightness, c.a});
    }
    const bool rectangle = m_textureTarget == GL_TEXTURE_RECTANGLE;
    const warpgl::GlBatchRef& batch = rectangle ? m_batchRect : m_batch2D;
    if (batch)
    {
        const GlProgram& program = *batch->GetProgram();
        ApplyBlendUniforms(program);
        const float cols = static_cast<float>(m_columns), rows = static_cast<float>(m_rows);
        // Content size, then the size of one grid cell in content pixels: 640 wide with three
        // columns gives 320.
        program.Uniform("uExtends", glm::vec4(m_contentSize.x, m_contentSize.y, m_contentSize.x / (cols - 1.0f),
                                              m_contentSize.y / (rows - 1.0f)));
        // Origin and extent of the source area, not its two corners.
        program.Uniform("uCoords", glm::vec4(m_subRect.x, m_subRect.y, m_subRect.z - m_subRect.x, m_subRect.w - m_subRect.y));
        program.Uniform("uEditMode", ShowGrid);
        program.Uniform("uSoftedge", SoftEdge);
        batch->Draw();
    }
    // Drawn after the picture so that the mesh points and markers lie on top of it.
    if (Editing && controls)
    {
        warpgl::SetColour({0.0f, 1.0f, 1.0f, 1.0f});
        warpgl::DrawPoints(m_positions);
        QueueGridMarkers();
        DrawControlPoints();
    }
}

// A marker is no wider than the grid's spacing: the markers of a dense grid stay apart, each
// point stays readable, and the GL does not fill every pixel many times over.
void WarpBilinear::QueueGridMarkers()
{
    const float spacing = std::min(m_windowSize.x / static_cast<float>(m_columns - 1),
                                   m_windowSize.y / static_cast<float>(m_rows - 1));
    const float radius = static_cast<float>(std::max(MarkerRadius, 1));
    // In a 640 × 480 window, 41 columns and 2 rows are 16 pixels apart at the closest, so a radius
    // of 24 becomes 8 and the scale 1/3. Taking the smaller of the two lower limits keeps the
    // clamp's bounds in order when MarkerRadius is below the smallest size.
    const float fitted = std::clamp(0.5f * spacing, std::min(kSmallestMarkerRadius, radius), radius);
    for (size_t i = 0; i < GetNumControlPoints(); ++i)
        QueueControlPoint(GetControlPoint(i) * m_windowSize, i == m_selected, fitted / radius);
}

namespace
{
// The control polygon that makes a cubic B-spline follow a Catmull-Rom-like row: each point,
// then two inner points from its neighbours' difference.
std::vector<glm::vec2> CatmullPolygon(const std::vector<glm::vec2>& line, const std::function<glm::vec2(int)>& at)
{
    // line supplies just the length; points come through at, which must also answer for −1 and n,
    // one step past either end. n points give 3n − 2 polygon points: for two at 0 and 1 the inner
    // ones are 1/3 and 2/3.
    std::vector<glm::vec2> polygon;
    const int n = static_cast<int>(line.size());
    for (int j = 0; j < n; ++j)
    {
        polygon.push_back(at(j));
        if (j + 1 < n)
        {
            polygon.push_back(at(j) + (at(j + 1) - at(j - 1)) / 6.0f);
            polygon.push_back(at(j + 1) - (at(j + 2) - at(j)) / 6.0f);
        }
    }
    return polygon;
}
}  // namespace

std::vector<glm::vec2> WarpBilinear::ResampleLine(const std::vector<glm::vec2>& line, bool alongColumns, int fixedIndex,
                                                  int n) const
{
    std::vector<glm::vec2> out(static_cast<size_t>(n), glm::vec2(0.0f));
    if (Mode == WarpMode_Bezier) return out;
    std::vector<glm::vec2> polygon;
    if (Mode == WarpMode_Linear)
        polygon = line;
    else
        polygon = CatmullPolygon(line, [&](int j) { return alongColumns ? GetPoint(j, fixedIndex) : GetPoint(fixedIndex, j); });
    const warpgl::BSpline2 spline(polygon, Mode == WarpMode_Linear ? 1 : 3);
    // The new points are spread evenly by length along the curve, not by the old spacing: a linear
    // row at 0, 0.2 and 1 resampled to three gives 0, 0.5 and 1. n must be at least 2, which both
    // callers see to.
    const float length = spline.GetLength(0.0f, 1.0f);
    for (int k = 0; k < n; ++k)
        out[static_cast<size_t>(k)] = spline.GetPosition(spline.GetTime(static_cast<float>(k) * length / static_cast<float>(n - 1)));
    return out;
}

// Resamples each row to n points. Fewer than 2 counts as 2, and a grid above the point limit is
// refused without any change.
void WarpBilinear::SetNumControlX(int n)
{
    n = std::max(n, 2);
    if (static_cast<size_t>(n) * m_rows > kMaxControlPoints) return;
    std::vector<glm::vec2> grid(static_cast<size_t>(n) * m_rows, glm::vec2(0.0f));
    for (size_t r = 0; r < m_rows; ++r)
    {
        std::vector<glm::vec2> row;
        for (size_t c = 0; c < m_columns; ++c) row.push_back(m_points[c * m_rows + r]);
        const std::vector<glm::vec2> resampled = ResampleLine(row, true, static_cast<int>(r), n);
        for (int k = 0; k < n; ++k) grid[static_cast<size_t>(k) * m_rows + r] = resampled[static_cast<size_t>(k)];
    }
    // The swap comes after the last row, because ResampleLine reads the old points and column
    // count through GetPoint.
    m_points = std::move(grid);
    m_handles.assign(4 * m_points.size(), glm::vec2(0.0f));
    m_columns = static_cast<size_t>(n);
    m_dirty = true;
}

// The same as SetNumControlX along the other axis. A column is contiguous in the list and can be
// copied as one range, but the new index uses n as its stride, since the row count itself changes.
void WarpBilinear::SetNumControlY(int n)
{
    n = std::max(n, 2);
    if (static_cast<size_t>(n) * m_columns > kMaxControlPoints) return;
    std::vector<glm::vec2> grid(static_cast<size_t>(n) * m_columns, glm::vec2(0.0f));
    for (size_t c = 0; c < m_columns; ++c)
    {
        std::vector<glm::vec2> column(m_points.begin() + static_cast<std::ptrdiff_t>(c * m_rows),
                                      m_points.begin() + static_cast<std::ptrdiff_t>((c + 1) * m_rows));
        const std::vector<glm::vec2> resampled = ResampleLine(column, false, static_cast<int>(c), n);
        for (int k = 0; k < n; ++k) grid[c * static_cast<size_t>(n) + static_cast<size_t>(k)] = resampled[static_cast<size_t>(k)];
    }
    m_points = std::move(grid);
    m_handles.assign(4 * m_points.size(), glm::vec2(0.0f));
    m_rows = static_cast<size_t>(n);
    m_dirty = true;
}
}  // namespace warping
