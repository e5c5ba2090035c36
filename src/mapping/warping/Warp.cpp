#include "mapping/warping/Warp.h"

#include "core/util/NodeTexture.h"
#include "mapping/warping/WarpShaders.h"
#include "render/shaders/GlTexture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace warping
{
const char* WarpModeLabel(int32_t mode)
{
    switch (mode)
    {
    case WarpMode_CatmullRom: return "Catmul-Rom";
    case WarpMode_Linear: return "Linear";
    case WarpMode_Bezier: return "Bezier";
    default: return "";
    }
}

// ---- textures -------------------------------------------------------------------------------
WarpTexture WarpTexture::Of(const NodeTexture& texture)
{
    return WarpTexture{texture.GetId(), GL_TEXTURE_2D, texture.GetWidth(), texture.GetHeight(), false};
}

WarpTexture WarpTexture::Of(const GlTexture& texture, bool topDown)
{
    return WarpTexture{texture.GetId(), texture.GetTarget(), texture.GetWidth(), texture.GetHeight(), topDown};
}

WarpTexture WarpTexture::OfFramebuffer(const GlFbo& fbo)
{
    return WarpTexture{fbo.GetColourTexture(), GL_TEXTURE_2D, fbo.GetWidth(), fbo.GetHeight(), false};
}

GlRect WarpTexture::AreaTexCoords(const WarpArea& area) const
{
    GlRect r{static_cast<float>(area.x1), static_cast<float>(area.y1), static_cast<float>(area.x2),
             static_cast<float>(area.y2)};
    const bool rectangle = target == GL_TEXTURE_RECTANGLE;
    if (!rectangle)
    {
        const float w = width > 0 ? static_cast<float>(width) : 1.0f;
        const float h = height > 0 ? static_cast<float>(height) : 1.0f;
        r = {r.x1 / w, r.y1 / h, r.x2 / w, r.y2 / h};
    }
    if (!topDown)
    {
        // Rows run bottom up: the area's top is the texture's high end.
        const float full = rectangle ? static_cast<float>(height) : 1.0f;
        r.y1 = full - r.y1;
        r.y2 = full - r.y2;
    }
    return r;
}

// ---- base -----------------------------------------------------------------------------------
Warp::Warp(WarpKind kind) : m_kind(kind) {}

Warp::~Warp() = default;

void Warp::SetWidth(float width) { SetSize(width, m_contentSize.y); }
void Warp::SetHeight(float height) { SetSize(m_contentSize.x, height); }

bool Warp::SetSize(float width, float height)
{
    // A NaN compares unequal, so it counts as a change.
    const bool changed = !(width == m_contentSize.x) || !(height == m_contentSize.y);
    m_dirty = m_dirty || changed;
    m_contentSize = {width, height};
    m_windowSize = {width, height};
    return changed;
}

void Warp::SetBlendExponent(float exponent) { Exponent = std::clamp(exponent, 1.0f, 100.0f); }

glm::vec4 Warp::GetBlendEdges() const { return {Edges.x, Edges.y, 1.0f - Edges.z, 1.0f - Edges.w}; }
void Warp::SetBlendEdgeLeft(float width) { Edges.x = std::clamp(width, 0.0f, 1.0f); }
void Warp::SetBlendEdgeTop(float width) { Edges.y = std::clamp(width, 0.0f, 1.0f); }
void Warp::SetBlendEdgeRight(float width) { Edges.z = std::clamp(1.0f - width, 0.0f, 1.0f); }
void Warp::SetBlendEdgeBottom(float width) { Edges.w = std::clamp(1.0f - width, 0.0f, 1.0f); }
void Warp::SetBlendEdges(const glm::vec4& widths) { SetBlendEdges(widths.x, widths.y, widths.z, widths.w); }
void Warp::SetBlendEdges(float left, float top, float right, float bottom)
{
    SetBlendEdgeLeft(left);
    SetBlendEdgeTop(top);
    SetBlendEdgeRight(right);
    SetBlendEdgeBottom(bottom);
}

glm::vec2 Warp::GetControlPoint(size_t index) const
{
    return index < m_points.size() ? m_points[index] : glm::vec2(0.0f);
}

glm::vec2 Warp::GetHandle(size_t point, int k) const
{
    if (k < 0 || k > 3) return glm::vec2(0.0f);
    const size_t i = 4 * point + static_cast<size_t>(k);
    return i < m_handles.size() ? m_handles[i] : glm::vec2(0.0f);
}

namespace
{
// A place that is no finite number (a typed or stored number beyond a float, a 0/0 upstream)
// would take the whole picture with it and be saved as another place: the point keeps its own.
bool Placeable(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

void Warp::SetControlPoint(size_t index, glm::vec2 position)
{
    if (index >= m_points.size() || !Placeable(position)) return;
    m_points[index] = position;
    m_dirty = true;
}

void Warp::SetHandle(size_t point, int k, glm::vec2 position)
{
    if (k < 0 || k > 3 || !Placeable(position)) return;
    const size_t i = 4 * point + static_cast<size_t>(k);
    if (i >= m_handles.size()) return;
    m_handles[i] = position;
    m_dirty = true;
}

void Warp::MoveControlPoint(size_t index, glm::vec2 delta)
{
    if (index >= m_points.size() || !Placeable(m_points[index] + delta)) return;
    m_points[index] += delta;
    m_dirty = true;
}

void Warp::SelectControlPoint(uint32_t index)
{
    if (index < GetNumControlPoints() && index != m_selected)
    {
        m_selected = index;
        SelectionTime = warpgl::ElapsedSeconds();
    }
}

void Warp::DeselectControlPoint() { m_selected = kNoPoint; }

uint32_t Warp::FindControlPoint(glm::vec2 position, float* distance) const
{
    float best = std::numeric_limits<float>::max();
    uint32_t result = kNoPoint;
    const size_t n = GetNumControlPoints();
    for (size_t i = 0; i < n; ++i)
    {
        const glm::vec2 p = GetControlPoint(i);
        const float d = glm::length(glm::vec2(p.x * m_windowSize.x, p.y * m_windowSize.y) - position);
        if (d < best)
        {
            best = d;
            result = static_cast<uint32_t>(i);
        }
    }
    if (distance) *distance = best;
    return result;
}

uint32_t Warp::MouseMove(WarpMouseEvent& event)
{
    m_selected = FindControlPoint(glm::vec2(static_cast<float>(event.x), static_cast<float>(event.y)));
    return m_selected;
}

void Warp::MouseDown(WarpMouseEvent& event)
{
    if (!Editing || !IsSelectedValid()) return;
    const glm::vec2 p = GetControlPoint(m_selected);
    const int px = static_cast<int>(std::trunc(p.x * m_windowSize.x));
    const int py = static_cast<int>(std::trunc(p.y * m_windowSize.y));
    m_dragOffset = {static_cast<float>(event.x - px), static_cast<float>(event.y - py)};
    event.handled = true;
}

void Warp::MouseDrag(WarpMouseEvent& event)
{
    if (!Editing || !IsSelectedValid()) return;
    SetControlPoint(m_selected, {(static_cast<float>(event.x) - m_dragOffset.x) / m_windowSize.x,
                                 (static_cast<float>(event.y) - m_dragOffset.y) / m_windowSize.y});
    m_dirty = true;
    event.handled = true;
}

void Warp::Resize(glm::ivec2 size)
{
    m_windowSize = {static_cast<float>(size.x), static_cast<float>(size.y)};
    m_dirty = true;
}

void Warp::Resize() { Resize(warpgl::AppWindowSize()); }

void Warp::DrawTextured(const WarpTexture& texture, const WarpArea& source)
{
    DrawTextured(texture, source, GlRect{0.0f, 0.0f, m_contentSize.x, m_contentSize.y});
}

bool Warp::Clip(WarpArea& src, GlRect& dst) const
{
    bool clipped = false;
    const float W = m_contentSize.x, H = m_contentSize.y;
    // One edge: the destination coordinate against 0..size, the source moved in proportion.
    auto edge = [&](float& d, int& s, int span, float size) {
        const float f = d / size;
        if (f < 0.0f)
        {
            d = 0.0f;
            s -= static_cast<int>(std::trunc(static_cast<float>(span) * f));
            clipped = true;
        }
        else if (f > 1.0f)
        {
            d = size;
            s -= static_cast<int>(std::trunc(static_cast<float>(span) * (1.0f / f)));
            clipped = true;
        }
    };
    edge(dst.x1, src.x1, src.x2 - src.x1, W);
    edge(dst.x2, src.x2, src.x2 - src.x1, W);
    edge(dst.y1, src.y1, src.y2 - src.y1, H);
    edge(dst.y2, src.y2, src.y2 - src.y1, H);
    return clipped;
}

// ---- markers --------------------------------------------------------------------------------
void Warp::QueueControlPoint(glm::vec2 windowPosition, bool selected, float size)
{
    // A selected marker pulses up to 1.1 times its size.
    const float reach = static_cast<float>(DrawnMarkerRadius()) * size * 1.1f;
    if (windowPosition.x < -reach || windowPosition.y < -reach || windowPosition.x > m_windowSize.x + reach ||
        windowPosition.y > m_windowSize.y + reach)
        return;
    if (selected)
        QueueMarkerInstance(windowPosition, glm::vec3(0.9f), size * SelectedMarkerPulse());
    else
        QueueMarkerInstance(windowPosition, glm::vec3(0.4f), size);
}

float Warp::SelectedMarkerPulse() const
{
    const float elapsed = static_cast<float>(warpgl::ElapsedSeconds() - SelectionTime);
    return std::sin(6.0f * elapsed) * 0.2f + 0.9f;
}

void Warp::QueueMarkerInstance(glm::vec2 windowPosition, glm::vec3 colour, float scale)
{
    if (m_markerQueue.size() >= kMaxMarkers) return;
    m_markerQueue.push_back(MarkerRecord{windowPosition.x, windowPosition.y, scale, 0.0f, colour.r, colour.g, colour.b, 1.0f});
}

void Warp::DrawControlPoints()
{
    m_lastMarkerDraw = 0;
    if (!m_markerBatch)
    {
        GlProgramRef program = BuildMarkerProgram();
        if (!program)
        {
            m_markerQueue.clear();
            return;
        }
        // Each marker is the square around its disc; the fragment program keeps the disc. A
        // polygon of the circle's automatic segment count would cost a hundred vertices a
        // marker, and a grid of thousands of points spends its frame on them.
        const float r = static_cast<float>(DrawnMarkerRadius());
        warpgl::CircleGeometry circle;
        circle.positions = {-r, -r, 0.0f, 1.0f, r, -r, 0.0f, 1.0f, -r, r, 0.0f, 1.0f, r, r, 0.0f, 1.0f};
        circle.texCoords = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
        const warpgl::AttribLayout layout[] = {{GlAttrib_Position, 4}, {GlAttrib_TexCoord0, 2}};
        const size_t vertices = circle.positions.size() / 4;
        warpgl::GlVboMeshRef mesh = warpgl::GlVboMesh::Create(vertices, 0, GL_TRIANGLE_STRIP, layout);
        std::vector<MarkerRecord> initial(kMaxMarkers, MarkerRecord{0, 0, 1, 0, 1, 1, 1, 1});
        m_markerInstances = warpgl::GlBuffer::Create(GL_ARRAY_BUFFER, kMaxMarkers * sizeof(MarkerRecord),
                                                     initial.data(), GL_STATIC_DRAW);
        if (!mesh || !m_markerInstances)
        {
            m_markerInstances.reset();
            m_markerQueue.clear();
            return;
        }
        mesh->BufferAttrib(GlAttrib_Position, circle.positions);
        mesh->BufferAttrib(GlAttrib_TexCoord0, circle.texCoords);
        const warpgl::AttribLayout instanceLayout[] = {{warpgl::Attrib_InstancePositionScale, 4},
                                                       {warpgl::Attrib_InstanceColor, 4}};
        mesh->AttachInstanceBuffer(m_markerInstances->GetId(), instanceLayout, sizeof(MarkerRecord));
        m_markerBatch = warpgl::GlBatch::Create(mesh, program);
    }
    if (m_markerQueue.empty()) return;
    if (void* target = m_markerInstances->MapWrite())
    {
        std::memcpy(target, m_markerQueue.data(), m_markerQueue.size() * sizeof(MarkerRecord));
        m_markerInstances->Unmap();
        // One instance draws like many: DrawInstanced with a count of one still advances the divisor.
        m_markerBatch->GetProgram()->Bind();
        glmat::ApplyTo(*m_markerBatch->GetProgram());
        m_markerBatch->GetProgram()->Uniform("ciViewProjection", glmat::Projection());
        m_markerBatch->GetProgram()->Uniform("uColor", warpgl::Colour());
        glBindVertexArray(m_markerBatch->GetMesh()->GetVao());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(m_markerBatch->GetMesh()->GetNumVertices()),
                              static_cast<GLsizei>(m_markerQueue.size()));
        glBindVertexArray(0);
        m_lastMarkerDraw = m_markerQueue.size();
    }
    m_markerQueue.clear();
}

void Warp::ReleaseControlPointBatch()
{
    m_markerBatch.reset();
    m_markerInstances.reset();
}

void Warp::ApplyBlendUniforms(const GlProgram& program) const
{
    program.Uniform("uTex0", 0);
    program.Uniform("uLuminance", Luminance);
    program.Uniform("uGamma", Gamma);
    program.Uniform("uEdges", Edges);
    program.Uniform("uTransparent", Transparent);
    program.Uniform("uExponent", Exponent);
    program.Uniform("uGammaMode", GammaModeOn());
}
void Warp::AppendPictureKey(std::vector<float>& key) const
{
    key.insert(key.end(), {static_cast<float>(m_kind), m_contentSize.x, m_contentSize.y, static_cast<float>(m_columns),
                           static_cast<float>(m_rows), static_cast<float>(m_selected), Transparent ? 1.0f : 0.0f,
                           ShowGrid ? 1.0f : 0.0f, EditColour.r, EditColour.g, EditColour.b, static_cast<float>(MarkerRadius),
                           Brightness, Luminance.r, Luminance.g, Luminance.b, Gamma.r, Gamma.g, Gamma.b, Edges.x, Edges.y,
                           Edges.z, Edges.w, Exponent, static_cast<float>(SelectionTime), Editing ? 1.0f : 0.0f,
                           GammaTest ? 1.0f : 0.0f, SoftEdge ? 1.0f : 0.0f, WarpEnabled ? 1.0f : 0.0f,
                           static_cast<float>(m_points.size()), static_cast<float>(m_handles.size())});
    for (const glm::vec2& p : m_points) key.insert(key.end(), {p.x, p.y});
    for (const glm::vec2& h : m_handles) key.insert(key.end(), {h.x, h.y});
    // While editing, the selected point's marker pulses: each new size is a new picture.
    if (Editing && IsSelectedValid()) key.push_back(SelectedMarkerPulse());
}

bool Warp::ShadesNeutrally() const
{
    return !ShowGrid && !Editing && !GammaTest && Brightness >= 1.0f && Edges == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
}
}  // namespace warping
