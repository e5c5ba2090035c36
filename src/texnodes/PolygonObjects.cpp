#include "texnodes/PolygonObjects.h"

#include "core/object/UndoController.h"
#include "core/util/FrameBudget.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/PlaneGeometry.h"
#include "core/util/RandomFloat.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
float Cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// A member that holds anything but the literal true reads as false.
void ReadBoolMember(const char* name, const JsonValue& object, VXProperty<bool>& property)
{
    if (const JsonValue* v = FindJsonMember(name, object)) property.SetSilently(v->IsBool() && v->GetBool());
}

void ReadNameMember(const JsonValue& object, VXSizedStringProperty<32>& name)
{
    const JsonValue* v = FindJsonMember("Name", object);
    if (v && v->IsString()) name.SetText(std::string(v->GetString(), v->GetStringLength()));
}

void ReadNodesMember(const JsonValue& object, VXCollectionProperty<glm::vec2>& nodes)
{
    const JsonValue* v = FindJsonMember("Nodes", object);
    std::vector<glm::vec2> points;
    if (v && ReadPolygonPoints(*v, points)) nodes.items = std::move(points);
}

void WriteNodes(JsonWriter& w, const std::vector<glm::vec2>& points)
{
    w.Key("Nodes");
    w.StartArray();
    for (const glm::vec2& p : points)
    {
        w.Float(p.x);
        w.Float(p.y);
    }
    w.EndArray();
}

float SegmentDistance(glm::vec2 p, glm::vec2 a, glm::vec2 b) { return DistanceToSegment(a, b, p); }

bool InsideTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    // Counter-clockwise a, b, c: inside or on an edge.
    return Cross(b - a, p - a) >= 0.0f && Cross(c - b, p - b) >= 0.0f && Cross(a - c, p - c) >= 0.0f;
}
}

const char* GradientTypeLabel(int32_t type)
{
    const int position = PositionOfValue(GradientTypeLabels, type);
    return position < 0 ? nullptr : LabelAt(GradientTypeLabels, position);
}

bool ReadPolygonPoints(const JsonValue& value, std::vector<glm::vec2>& out)
{
    if (!value.IsArray()) return false;
    std::vector<float> numbers;
    size_t count = 0;
    for (const JsonValue& n : value.GetArray())
    {
        // A non-number, or a number no float holds, ends the list there: what follows could not
        // be paired reliably.
        float number = 0.0f;
        if (!JsonNumberAsFloat(n, number)) break;
        if (count++ < 2 * kMostPolygonPoints) numbers.push_back(number);
    }
    out.clear();
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) out.emplace_back(numbers[i], numbers[i + 1]);
    if (const size_t points = count / 2; points > kMostPolygonPoints) LogOutlineCut(points);
    return true;
}

void LogOutlineCut(size_t points)
{
    LogMessage("Polygon", LogLevel_Warning, "Outline cut to its first %zu points: the last %zu of %zu points dropped",
               kMostPolygonPoints, points - kMostPolygonPoints, points);
}

void BoundOutline(VXCollectionProperty<glm::vec2>& nodes)
{
    nodes.MostItems = kMostPolygonPoints;
    nodes.OnCut = LogOutlineCut;
}

std::vector<uint32_t> TriangulateOutline(const std::vector<glm::vec2>& outline)
{
    // Ear clipping on a counter-clockwise copy of the index ring.
    std::vector<uint32_t> triangles;
    const size_t n = outline.size();
    if (n < 3) return triangles;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) area += Cross(outline[i], outline[(i + 1) % n]);
    std::vector<uint32_t> ring(n);
    for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(area >= 0.0 ? i : n - 1 - i);
    size_t guard = 0;
    while (ring.size() > 3 && guard < n * n)
    {
        ++guard;
        bool clipped = false;
        const size_t m = ring.size();
        for (size_t i = 0; i < m; ++i)
        {
            const uint32_t ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            const glm::vec2 a = outline[ia], b = outline[ib], c = outline[ic];
            const float turn = Cross(b - a, c - b);
            if (turn < 0.0f) continue;  // a reflex corner is no ear
            if (turn == 0.0f)
            {
                // A collinear or repeated point adds no area: drop it.
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                break;
            }
            bool empty = true;
            for (size_t j = 0; j < m && empty; ++j)
            {
                const uint32_t q = ring[j];
                if (q == ia || q == ib || q == ic) continue;
                const glm::vec2 p = outline[q];
                if (p == a || p == b || p == c) continue;
                if (InsideTriangle(p, a, b, c)) empty = false;
            }
            if (!empty) continue;
            triangles.insert(triangles.end(), {ia, ib, ic});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not a simple polygon: keep what was found
    }
    if (ring.size() == 3 && Cross(outline[ring[1]] - outline[ring[0]], outline[ring[2]] - outline[ring[1]]) != 0.0f)
        triangles.insert(triangles.end(), {ring[0], ring[1], ring[2]});
    return triangles;
}

void FillOutlineOddRule(const std::vector<glm::vec2>& outline, std::vector<glm::vec2>& corners,
                        std::vector<uint32_t>& triangles)
{
    corners.clear();
    triangles.clear();
    const size_t n = outline.size();
    if (n < 3) return;
    for (const glm::vec2& p : outline)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // The plane is cut into slabs at the height of every corner and every crossing of two
    // edges. Inside a slab no two edges cross, so the edges met from left to right bound the
    // filled spans in pairs (first to second, third to fourth, ...), each a trapezoid.
    struct Edge
    {
        glm::dvec2 top, bottom;  // top.y < bottom.y
        double XAt(double y) const { return top.x + (y - top.y) * (bottom.x - top.x) / (bottom.y - top.y); }
    };
    std::vector<Edge> edges;
    std::vector<double> heights;
    edges.reserve(n);
    heights.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const glm::dvec2 a(outline[i]), b(outline[(i + 1) % n]);
        heights.push_back(a.y);
        if (a.y == b.y) continue;  // level edges bound no span
        edges.push_back(a.y < b.y ? Edge{a, b} : Edge{b, a});
    }
    // Every pair of edges is met once for its crossing and every slab once for each edge: past
    // this much work (an outline of thousands of points crossing itself everywhere, which no
    // editor draws) the simple-polygon fill stands in, so that no outline holds up the frame.
    constexpr double kWorkBound = 1.0e8;
    const double m = static_cast<double>(edges.size());
    bool bounded = m * m / 2.0 <= kWorkBound;
    for (size_t i = 0; bounded && i < edges.size(); ++i)
        for (size_t j = i + 1; bounded && j < edges.size(); ++j)
        {
            if (static_cast<double>(heights.size()) * m > kWorkBound) bounded = false;
            const Edge& e = edges[i];
            const Edge& f = edges[j];
            if (e.bottom.y <= f.top.y || f.bottom.y <= e.top.y) continue;
            const glm::dvec2 r = e.bottom - e.top, s = f.bottom - f.top, q = f.top - e.top;
            const double denominator = r.x * s.y - r.y * s.x;
            if (denominator == 0.0) continue;  // parallel: their ends are slab heights already
            const double t = (q.x * s.y - q.y * s.x) / denominator;
            const double u = (q.x * r.y - q.y * r.x) / denominator;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) heights.push_back(e.top.y + t * r.y);
        }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    bounded = bounded && static_cast<double>(heights.size()) * m <= kWorkBound;
    const auto simpleFill = [&] {
        triangles = TriangulateOutline(outline);
        corners = outline;
    };
    if (!bounded) return simpleFill();
    // A million triangles is far beyond any drawn mask; the spans of an outline crossing itself
    // everywhere would take gigabytes.
    constexpr size_t kMostIndices = 3u * 1000000u;
    std::vector<std::pair<double, size_t>> met;
    for (size_t h = 0; h + 1 < heights.size(); ++h)
    {
        if (triangles.size() > kMostIndices) return simpleFill();
        const double y0 = heights[h], y1 = heights[h + 1];
        const double middle = 0.5 * (y0 + y1);
        met.clear();
        for (size_t i = 0; i < edges.size(); ++i)
            if (edges[i].top.y < middle && middle < edges[i].bottom.y) met.emplace_back(edges[i].XAt(middle), i);
        std::sort(met.begin(), met.end());
        for (size_t k = 0; k + 1 < met.size(); k += 2)
        {
            const Edge& left = edges[met[k].second];
            const Edge& right = edges[met[k + 1].second];
            const auto corner = [](double x, double y) { return glm::vec2(static_cast<float>(x), static_cast<float>(y)); };
            const glm::vec2 quad[4] = {corner(left.XAt(y0), y0), corner(right.XAt(y0), y0), corner(right.XAt(y1), y1),
                                       corner(left.XAt(y1), y1)};
            if (quad[1].x - quad[0].x + quad[2].x - quad[3].x <= 0.0f) continue;
            const auto first = static_cast<uint32_t>(corners.size());
            corners.insert(corners.end(), quad, quad + 4);
            triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
}

bool QuadStaysConvex(const std::vector<glm::vec2>& quad, size_t k, glm::vec2 candidate, float epsilon)
{
    if (quad.size() != 4 || k >= 4) return false;
    glm::vec2 p[4] = {quad[0], quad[1], quad[2], quad[3]};
    p[k] = candidate;
    bool allAbove = true, allBelow = true;
    for (int i = 0; i < 4; ++i)
    {
        const float c = Cross(p[(i + 1) % 4] - p[(i + 2) % 4], p[i] - p[(i + 2) % 4]);
        allAbove = allAbove && c >= -epsilon;
        allBelow = allBelow && c <= -epsilon;
    }
    return allAbove || allBelow;
}

void DrawPolygonMesh(unsigned program, const TriMesh& mesh, int width, int height)
{
    if (program == 0 || width <= 0 || height <= 0 || mesh.indices.empty()) return;
    std::vector<float> vertices;
    vertices.reserve(mesh.indices.size() * 2);
    for (uint32_t index : mesh.indices)
    {
        if (index >= mesh.positions.size()) continue;
        vertices.push_back(mesh.positions[index].x);
        vertices.push_back(mesh.positions[index].y);
    }
    float matrix[16];
    WindowMatrix(static_cast<float>(width), static_cast<float>(height), matrix);
    const GLint mvp = glGetUniformLocation(program, "ciModelViewProjection");
    if (mvp >= 0) glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix);
    const GLint position = glGetAttribLocation(program, "ciPosition");
    GLint previousVao = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    if (position >= 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 2));
    CountFrameBudgetDraw();
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
}

// ---- VXSimplePolygon --------------------------------------------------------------------------

VXSimplePolygon::VXSimplePolygon(uint32_t id)
    : VXObject(id, VXType_SimplePolygon),
      Name(this, Prop_Name, "", RecordPropertyChange),
      Nodes(this, Prop_Nodes, RecordPropertyChange),
      Enabled(this, Prop_Enabled, true, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&Nodes);
    AddProperty(&Enabled);
    BoundOutline(Nodes);
    const float a = 0.15f + 0.3f * RandomFloat();
    const float b = 0.55f + 0.3f * RandomFloat();
    Nodes.items = {glm::vec2(a, a), glm::vec2(b, b)};
}

void VXSimplePolygon::WriteJson(JsonWriter& w)
{
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Enabled");
    w.Bool(Enabled.Value());
    WriteNodes(w, Nodes.items);
}

void VXSimplePolygon::OnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(Prop_Enabled) || propertyId == static_cast<int>(Prop_Nodes)) changed = true;
}

void VXSimplePolygon::ReadJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    ReadNameMember(object, Name);
    ReadBoolMember("Enabled", object, Enabled);
    ReadNodesMember(object, Nodes);
}

// ---- VPolygon ---------------------------------------------------------------------------------

VPolygon::VPolygon(uint32_t id)
    : VXObject(id, VXType_NodeInnerObject),
      Nodes(this, Prop_Nodes, RecordPropertyChange),
      GradientStart(this, Prop_GradientStart, glm::vec2(0.333f, 0.5f), RecordPropertyChange),
      GradientEnd(this, Prop_GradientEnd, glm::vec2(0.666f, 0.5f), RecordPropertyChange),
      Type(this, Prop_Type, GradientType_Linear, RecordPropertyChange),
      Opacity(this, Prop_Opacity, 0.5f, RecordPropertyChange),
      Swap(this, Prop_Swap, false, RecordPropertyChange),
      Enabled(this, Prop_Enabled, true, RecordPropertyChange),
      Name(this, Prop_Name, "", RecordPropertyChange)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Nodes, &GradientStart, &GradientEnd, &Type, &Opacity, &Swap, &Enabled, &Name})
        AddProperty(p);
    BoundOutline(Nodes);
    Nodes.items = {glm::vec2(0.25f, 0.25f), glm::vec2(0.75f, 0.25f), glm::vec2(0.75f, 0.75f),
                   glm::vec2(0.25f, 0.75f)};
}

void VPolygon::WriteBaseJson(JsonWriter& w)
{
    w.Key("Parent");
    w.Uint(parent);
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Enabled");
    w.Bool(Enabled.Value());
    w.Key("Swap");
    w.Bool(Swap.Value());
    WriteNodes(w, Nodes.items);
    w.Key("Gradient");
    w.StartArray();
    w.Float(GradientStart.Value().x);
    w.Float(GradientStart.Value().y);
    w.Float(GradientEnd.Value().x);
    w.Float(GradientEnd.Value().y);
    w.EndArray();
    w.Key("Type");
    w.Int(Type.Value());
    w.Key("Uniform");
    // The project file cannot hold an infinity; a NaN would not read back either.
    const float opacity = Opacity.Value();
    w.Float(std::isfinite(opacity) ? opacity : 1.0f);
}

void VPolygon::WriteJson(JsonWriter& w) { WriteBaseJson(w); }

void VPolygon::ReadBaseJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    ReadNameMember(object, Name);
    ReadBoolMember("Enabled", object, Enabled);
    ReadBoolMember("Swap", object, Swap);
    ReadNodesMember(object, Nodes);
    if (const JsonValue* g = FindJsonMember("Gradient", object); g && g->IsArray() && g->Size() >= 4)
    {
        // Points are fractions of the picture. One far beyond any handle an editor can place
        // (a damaged file, a hostile paste) would overflow the gradient's length once scaled to
        // pixels and squared, and the whole polygon would turn one colour: the record's gradient
        // is then refused and the polygon keeps the one it has.
        static constexpr double kGradientReach = 1.0e6;
        bool numbers = true;
        for (rapidjson::SizeType i = 0; i < 4; ++i)
            numbers = numbers && (*g)[i].IsNumber() && std::fabs((*g)[i].GetDouble()) <= kGradientReach;
        if (numbers)
        {
            GradientStart.SetSilently(
                glm::vec2(static_cast<float>((*g)[0].GetDouble()), static_cast<float>((*g)[1].GetDouble())));
            GradientEnd.SetSilently(
                glm::vec2(static_cast<float>((*g)[2].GetDouble()), static_cast<float>((*g)[3].GetDouble())));
        }
    }
    if (const JsonValue* t = FindJsonMember("Type", object); t && t->IsInt()) Type.SetSilently(t->GetInt());
    if (const JsonValue* u = FindJsonMember("Uniform", object); u && u->IsNumber())
        Opacity.SetSilently(static_cast<float>(u->GetDouble()));
    meshDirty = true;
    renderDirty = true;
}

void VPolygon::ReadJson(const JsonValue& object) { ReadBaseJson(object); }

void VPolygon::OnPropertyChanged(int propertyId)
{
    (void)propertyId;
    meshDirty = true;
    renderDirty = true;
}

void VPolygon::BuildMesh(int width, int height)
{
    mesh.reset();
    std::vector<glm::vec2> scaled;
    scaled.reserve(Nodes.items.size());
    for (const glm::vec2& p : Nodes.items)
        scaled.emplace_back(p.x * static_cast<float>(width), p.y * static_cast<float>(height));
    auto built = std::make_shared<TriMesh>();
    std::vector<glm::vec2> corners;
    FillOutlineOddRule(scaled, corners, built->indices);
    for (const glm::vec2& p : corners) built->positions.emplace_back(p, 0.0f);
    mesh = std::move(built);
}

void VPolygon::ResetToUnitSquare()
{
    const glm::vec2 square[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    Nodes.BeginBatch();
    while (Nodes.Size() < 4) Nodes.PushBack(glm::vec2(0.0f));
    while (Nodes.Size() > 4) Nodes.Erase(Nodes.Size() - 1);
    for (size_t i = 0; i < 4; ++i) Nodes.SetAt(i, square[i]);
    Nodes.FlushChanges();
    meshDirty = true;
}

void VPolygon::InsertNodeNear(glm::vec2 p)
{
    const std::vector<glm::vec2>& pts = Nodes.items;
    const size_t n = pts.size();
    // Past the most points a file keeps, the saved outline would not read back whole.
    if (n < 2 || n >= kMostPolygonPoints) return;
    float best = 100.0f;
    size_t index = n - 1;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const float d = SegmentDistance(p, pts[i], pts[i + 1]);
        if (d < best)
        {
            best = d;
            index = i;
        }
    }
    if (SegmentDistance(p, pts[n - 1], pts[0]) < best) index = n - 1;
    Nodes.BeginBatch();
    if (index == n - 1)
        Nodes.PushBack(p);
    else
        Nodes.InsertAt(p, index + 1);
    Nodes.FlushChanges();
    meshDirty = true;
}

bool VPolygon::IsConvexWith(size_t corner, glm::vec2 candidate, float epsilon) const
{
    if (Nodes.items.size() < 4) return false;
    const std::vector<glm::vec2> quad(Nodes.items.begin(), Nodes.items.begin() + 4);
    return QuadStaysConvex(quad, corner, candidate, epsilon);
}

void VPolygon::ScaleAboutCentroid(float factor)
{
    if (Nodes.Size() < 4) return;
    glm::vec2 centre(0.0f);
    for (size_t i = 0; i < 4; ++i) centre += Nodes.At(i);
    centre *= 0.25f;
    for (size_t i = 0; i < 4; ++i) Nodes.SetAt(i, (Nodes.At(i) - centre) * factor + centre);
}

void VPolygon::PopBackNode()
{
    if (Nodes.Size() == 0) return;
    Nodes.Erase(Nodes.Size() - 1);
}

void VPolygon::DrawProperties()
{
    ImGui::PushID(this);
    ImGui::InputText("Name", Name.Buffer(), 32);
    if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();
    bool enabled = Enabled.Value();
    if (ImGui::Checkbox("Enabled", &enabled))
    {
        Enabled.Set(enabled);
        renderDirty = true;
    }
    if (Type.Value() != GradientType_Uniform)
    {
        bool swap = Swap.Value();
        if (ImGui::Checkbox("Swap black & white", &swap))
        {
            Swap.Set(swap);
            renderDirty = true;
        }
    }
    const char* current = GradientTypeLabel(Type.Value());
    if (ImGui::BeginCombo("Type##gradient", current ? current : ""))
    {
        for (int32_t t = 0; t < 3; ++t)
            if (ImGui::Selectable(GradientTypeLabel(t), t == Type.Value()))
            {
                Type.Set(t);
                renderDirty = true;
            }
        ImGui::EndCombo();
    }
    DelayedTooltip("Polygon type", "Adjust the type of the polygon.", false);
    if (Type.Value() == GradientType_Uniform)
    {
        const float lo = 0.0f, hi = 1.0f;
        if (DragScalarClamped("Opacity", ImGuiDataType_Float, &Opacity.current, 0.01f, &lo, &hi, "%.3f"))
            Opacity.InvokeCallback(true);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            Opacity.Commit();
            renderDirty = true;
        }
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (!maskFbo)
            ImGui::TextUnformatted("No mask");
        else
        {
            const float w = ImGui::GetContentRegionAvail().x;
            const float aspect = maskFbo->GetWidth() > 0 ? static_cast<float>(maskFbo->GetHeight()) / static_cast<float>(maskFbo->GetWidth()) : 1.0f;
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(maskFbo->GetColourTexture())),
                         ImVec2(w, w * aspect), ImVec2(0, 1), ImVec2(1, 0));
            ImGui::TextUnformatted("Polygon");
        }
    }
    ImGui::PopID();
}

// ---- VPolygonCombiner -------------------------------------------------------------------------

VPolygonCombiner::VPolygonCombiner(uint32_t id)
    : VPolygon(id), FlipX(this, Prop_FlipX, false, RecordPropertyChange),
      FlipY(this, Prop_FlipY, false, RecordPropertyChange)
{
    AddProperty(&FlipX);
    AddProperty(&FlipY);
}

void VPolygonCombiner::WriteJson(JsonWriter& w)
{
    WriteBaseJson(w);
    w.Key("FlipX");
    w.Bool(FlipX.Value());
    w.Key("FlipY");
    w.Bool(FlipY.Value());
}

void VPolygonCombiner::ReadJson(const JsonValue& object)
{
    ReadBaseJson(object);
    if (!object.IsObject()) return;
    ReadBoolMember("FlipX", object, FlipX);
    ReadBoolMember("FlipY", object, FlipY);
}
