#include "mapping/SoftedgeBase.h"

#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpRenderPass.h"
#include "mapping/warping/WarpGl.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

const std::array<glm::vec2, 4> SoftedgeBase::kDefaultOuter{glm::vec2(0.0f, 0.0f), glm::vec2(1.0f, 0.0f),
                                                           glm::vec2(1.0f, 1.0f), glm::vec2(0.0f, 1.0f)};
const std::array<glm::vec2, 4> SoftedgeBase::kDefaultInner{glm::vec2(0.2f, 0.2f), glm::vec2(0.8f, 0.2f),
                                                           glm::vec2(0.8f, 0.8f), glm::vec2(0.2f, 0.8f)};

namespace
{
float ClampedExponent(float e) { return std::clamp(e, 1.0f, 100.0f); }

// Four points (x, y) from an array of exactly eight numbers; false otherwise.
bool ReadQuad(const JsonValue& object, const char* key, std::array<glm::vec2, 4>& out)
{
    const JsonValue* v = FindJsonMember(key, object);
    float numbers[8];
    // Eight numbers a float holds, or the quadrilateral stays as it was.
    if (!v || !v->IsArray() || v->Size() != 8 || !ReadJsonFloats(key, object, numbers, 8)) return false;
    for (std::size_t k = 0; k < 4; ++k) out[k] = glm::vec2(numbers[2 * k], numbers[2 * k + 1]);
    return true;
}

void WriteQuad(JsonWriter& w, const std::vector<glm::vec2>& points)
{
    w.StartArray();
    for (const glm::vec2& p : points)
    {
        w.Float(p.x);
        w.Float(p.y);
    }
    w.EndArray();
}

// A list property set to values: recorded changes (the caller's transaction) or written directly.
template <class T, size_t N>
void AssignList(VXCollectionProperty<T>& list, const std::array<T, N>& values, bool undoable)
{
    if (!undoable || list.items.size() != N)
    {
        list.items.assign(values.begin(), values.end());
        return;
    }
    list.BeginBatch();
    for (size_t i = 0; i < N; ++i) list.SetAt(i, values[i]);
    list.FlushChanges();
}

float Cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// True when the convex quad (corners in loop order, either turn) holds the whole unit square,
// edges included.
bool CoversUnitSquare(const std::array<glm::vec2, 4>& q)
{
    float turn = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        for (const glm::vec2 c : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)})
        {
            const float side = Cross(q[(k + 1) % 4] - q[k], c - q[k]);
            if (side == 0.0f) continue;
            if (turn == 0.0f) turn = side;
            else if ((side > 0.0f) != (turn > 0.0f)) return false;
        }
    return true;
}

float Pulse()
{
    const double t = warpgl::ElapsedSeconds();
    return 0.2f * static_cast<float>(std::fabs(std::sin(6.0 * t)));
}
}  // namespace

SoftedgeBase::SoftedgeBase(uint32_t id)
    : VXObject(id, VXType_NodeInnerObject),
      Warp(warping::MakeWarpPerspective()),
      Nodes(this, Prop_Nodes, RecordPropertyChange, QueueLiveEditCallback),
      Exp(this, Prop_Exp, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      Lum(this, Prop_Lum, glm::vec3(1.0f), RecordPropertyChange, QueueLiveEditCallback),
      Mode(this, Prop_Mode, SoftedgeMode_Free, RecordPropertyChange, QueueLiveEditCallback),
      Outer(this, Prop_Outer, RecordPropertyChange, QueueLiveEditCallback),
      Inner(this, Prop_Inner, RecordPropertyChange, QueueLiveEditCallback),
      EditCol(this, Prop_EditCol, RandomColor(), RecordPropertyChange, QueueLiveEditCallback),
      DrawHandles(this, Prop_DrawHandles, false, RecordPropertyChange, QueueLiveEditCallback)
{
    Nodes.items.assign(4, 0.0f);
    Nodes.RequiredSize = 4;
    Outer.items.assign(kDefaultOuter.begin(), kDefaultOuter.end());
    Outer.RequiredSize = 4;
    Inner.items.assign(kDefaultInner.begin(), kDefaultInner.end());
    Inner.RequiredSize = 4;
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Nodes, &Exp, &Lum, &Mode, &Outer, &Inner, &EditCol, &DrawHandles})
        AddProperty(p);
    Reset(false);
}

SoftedgeBase::~SoftedgeBase() { ReleaseGpuResources(); }

// ---- edges ------------------------------------------------------------------------------------

float SoftedgeBase::WarpEdgeWidth(int edge) const
{
    if (!Warp || edge < 0 || edge > 3) return 0.0f;
    return Warp->GetBlendEdges()[edge];
}

void SoftedgeBase::ApplyEdgeWidth(int edge, float width)
{
    if (!Warp) return;
    switch (edge)
    {
    case 0: Warp->SetBlendEdgeLeft(width); break;
    case 1: Warp->SetBlendEdgeTop(width); break;
    case 2: Warp->SetBlendEdgeRight(width); break;
    case 3: Warp->SetBlendEdgeBottom(width); break;
    default: break;
    }
}

void SoftedgeBase::UpdateRectUniforms()
{
    if (!Warp) return;
    // Four values always; a list the editor somehow shortened counts missing edges as 0.
    for (int i = 0; i < 4; ++i) ApplyEdgeWidth(i, static_cast<size_t>(i) < Nodes.items.size() ? Nodes.items[static_cast<size_t>(i)] : 0.0f);
}

void SoftedgeBase::SetEdgeOverride(int edge, bool overridden, float value)
{
    if (edge < 0 || edge > 3 || !Warp) return;
    const size_t e = static_cast<size_t>(edge);
    const float current = WarpEdgeWidth(edge);
    if (overridden)
    {
        if (!EdgeOverride[e]) SavedEdge[e] = current;
        if (value != current) ApplyEdgeWidth(edge, value);
        EdgeOverride[e] = true;
    }
    else
    {
        if (EdgeOverride[e]) ApplyEdgeWidth(edge, SavedEdge[e]);
        EdgeOverride[e] = false;
    }
}

// ---- properties and JSON -----------------------------------------------------------------------

void SoftedgeBase::OnPropertyChanged(int id)
{
    // An edge a pin overrides keeps the list's width for the pin's end, also while the warp is
    // released (a bypassed or stopped node): the override outlives the warp, and a width undone
    // or taken from a peer meanwhile is the one to come back.
    if (id == Prop_Nodes)
        for (size_t i = 0; i < 4; ++i)
            if (EdgeOverride[i] && i < Nodes.items.size()) SavedEdge[i] = Nodes.items[i];
    if (!Warp) return;
    switch (id)
    {
    case Prop_Nodes: UpdateRectUniforms(); break;
    case Prop_Exp: Warp->SetBlendExponent(Exp.Value()); break;
    case Prop_Lum: Warp->SetBlendLuminance(Lum.Value().r, Lum.Value().g, Lum.Value().b); break;
    case Prop_Outer:
    case Prop_Inner: Dirty = true; break;
    default: break;
    }
}

void SoftedgeBase::WriteJson(JsonWriter& w)
{
    w.Key("EditCol");
    WriteValueForm(w, EditCol.Value());
    w.Key("Nodes");
    w.StartArray();
    for (float v : Nodes.items) w.Float(v);
    w.EndArray();
    w.Key("Exp");
    w.Float(std::isinf(Exp.Value()) ? 1.0f : Exp.Value());
    w.Key("Lum");
    WriteValueForm(w, Lum.Value());
    w.Key("Mode");
    w.Int(Mode.Value());
    w.Key("DrawHandles");
    w.Bool(DrawHandles.Value());
    w.Key("Outer");
    WriteQuad(w, Outer.items);
    w.Key("Inner");
    WriteQuad(w, Inner.items);
}

void SoftedgeBase::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    glm::vec3 colour = EditCol.Value();
    if (const JsonValue* c = FindJsonMember("EditCol", value); c && ReadValueForm(*c, colour)) EditCol.SetSilently(colour);
    Reset(false);
    // Four numbers a float holds or nothing: a shorter, longer or mixed list keeps the zero
    // edges, and so does an infinite width, which the save would write as 1.
    float widths[4] = {};
    if (const JsonValue* nodes = FindJsonMember("Nodes", value);
        nodes && nodes->IsArray() && nodes->Size() == 4 && ReadJsonFloats("Nodes", value, widths, 4))
    {
        Nodes.items.assign(std::begin(widths), std::end(widths));
        OnPropertyChanged(Prop_Nodes);
    }
    float exponent = Exp.Value();
    if (ReadJsonFloat("Exp", value, exponent)) Exp.SetSilently(exponent);
    glm::vec3 lum = Lum.Value();
    if (const JsonValue* l = FindJsonMember("Lum", value); l && ReadValueForm(*l, lum)) Lum.SetSilently(lum);
    int mode = Mode.Value();
    if (ReadJsonInt("Mode", value, mode)) Mode.SetSilently(mode);
    const JsonValue* handles = FindJsonMember("DrawHandles", value);
    DrawHandles.SetSilently(handles && handles->IsTrue());
    std::array<glm::vec2, 4> quad{};
    if (ReadQuad(value, "Outer", quad))
    {
        Outer.items.assign(quad.begin(), quad.end());
        OnPropertyChanged(Prop_Outer);
    }
    if (ReadQuad(value, "Inner", quad))
    {
        Inner.items.assign(quad.begin(), quad.end());
        OnPropertyChanged(Prop_Inner);
    }
    if (Warp)
    {
        Warp->SetBlendLuminance(Lum.Value().r, Lum.Value().g, Lum.Value().b);
        Warp->SetBlendExponent(ClampedExponent(Exp.Value()));
    }
}

void SoftedgeBase::Reset(bool undoable)
{
    if (Warp)
    {
        Warp->DeselectControlPoint();
        Warp->SelectControlPoint(0);
    }
    const std::array<float, 4> zero{0.0f, 0.0f, 0.0f, 0.0f};
    AssignList(Nodes, zero, undoable);
    SavedEdge = zero;
    OnPropertyChanged(Prop_Nodes);
    AssignList(Outer, kDefaultOuter, undoable);
    AssignList(Inner, kDefaultInner, undoable);
    Dirty = true;
    if (undoable)
    {
        Exp.Set(1.0f, PropFlag_Edit);
        Lum.Set(glm::vec3(1.0f), PropFlag_Edit);
    }
    else
    {
        Exp.SetSilently(1.0f);
        Lum.SetSilently(glm::vec3(1.0f));
    }
    if (Warp)
    {
        Warp->SetBlendExponent(ClampedExponent(Exp.Value()));
        Warp->SetBlendLuminance(Lum.Value().r, Lum.Value().g, Lum.Value().b);
    }
}

void SoftedgeBase::ReleaseGpuResources()
{
    if (Warp) Warp->ReleaseGpuResources();
    Warp.reset();
    ResultFbo.reset();
    mHandles.reset();
}

void SoftedgeBase::EnsureWarp()
{
    if (Warp) return;
    Warp = warping::MakeWarpPerspective();
    UpdateRectUniforms();
    // A fresh warp starts with its own blend defaults; the object's values are what it shows.
    Warp->SetBlendExponent(ClampedExponent(Exp.Value()));
    Warp->SetBlendLuminance(Lum.Value().r, Lum.Value().g, Lum.Value().b);
}

// ---- rendering ----------------------------------------------------------------------------------

void SoftedgeBase::Render(const NodeTextureRef& texture, const std::vector<int32_t>& selectedHandles,
                          const std::array<bool, 8>& flags, const std::array<glm::ivec2, 8>& values, bool alpha)
{
    if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1) return;
    const int W = texture->GetWidth(), H = texture->GetHeight();
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    if (ResultFbo && (ResultFbo->GetWidth() != W || ResultFbo->GetHeight() != H)) ResultFbo.reset();
    if (!ResultFbo)
    {
        EnsureFbo(W, H, ResultFbo, 0);
        if (!ResultFbo) return;
        for (const auto& slot : FboCreated)
            if (slot) slot();
    }
    const int32_t mode = Mode.Value();
    if (mode == SoftedgeMode_Simple && Warp && Warp->SetSize(fw, fh)) Warp->SetBlendExponent(ClampedExponent(Exp.Value()));

    if (mode != SoftedgeMode_Simple)
        for (size_t i = 0; i < 8; ++i) HandleOverride[i] = flags[i];
    else
        for (int i = 0; i < 4; ++i)
        {
            const float size = (i == 0 || i == 2) ? fw : fh;
            SetEdgeOverride(i, flags[static_cast<size_t>(i)], static_cast<float>(values[static_cast<size_t>(i)].x) / size);
        }

    // The quads as drawn, in fractions of the picture (y down), handles driven from pins
    // taking their pixel values.
    std::array<glm::vec2, 4> inner{}, outer{};
    for (size_t k = 0; k < 4; ++k)
        for (int loop = 0; loop < 2; ++loop)
        {
            const auto& list = loop == 0 ? Inner.items : Outer.items;
            const size_t h = static_cast<size_t>(kLoopHandle[k] + (loop == 0 ? 0 : 4));
            glm::vec2 p = k < list.size() ? list[k] : glm::vec2(0.0f);
            if (HandleOverride[h]) p = glm::vec2(static_cast<float>(values[h].x) / fw, static_cast<float>(values[h].y) / fh);
            (loop == 0 ? inner : outer)[k] = p;
        }
    const bool tiles = mode == SoftedgeMode_Free && SoftedgeBandsTile(inner, outer);
    // The inner quad and the bands never overlap, and each lands on the clear: over transparent
    // black the blend gives the drawn colour as it is, and so it does over opaque black for an
    // opaque picture. Written without blending, no pixel is read back; and where they tile an
    // outer quad that holds the whole picture, every pixel is written and the clear goes too.
    const bool overwrite = tiles && (alpha || texture->KnownOpaque());
    WarpRenderPass pass(*ResultFbo, alpha, !(overwrite && CoversUnitSquare(outer)));
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass budget(W, H, "Soft edge %u", static_cast<unsigned>(VXId()));

    if (mode == SoftedgeMode_Simple)
    {
        if (!Warp) return;
        const bool transparent = Warp->Transparent;
        Warp->Transparent = alpha;
        Warp->DrawTextured(warping::WarpTexture::Of(*texture), warping::WarpArea{0, 0, W, H});
        Warp->Transparent = transparent;
        if (!alpha) ResultFbo->MarkOpaque();
        return;
    }
    if (mode != SoftedgeMode_Free) return;
    auto setFade = [&](const GlProgram& program) {
        program.Uniform("uAlpha", alpha);
        program.Uniform("uExponent", Exp.Value());
        program.Uniform("tex0", 0);
    };
    auto setUniforms = [&](const GlProgram& program) {
        setFade(program);
        char name[48];
        for (int k = 0; k < 4; ++k)
        {
            const glm::vec2 i = inner[static_cast<size_t>(k)], o = outer[static_cast<size_t>(k)];
            std::snprintf(name, sizeof name, "innerPolygonVertices[%d]", k);
            program.Uniform(name, glm::vec2(i.x, 1.0f - i.y));
            std::snprintf(name, sizeof name, "outerPolygonVertices[%d]", k);
            program.Uniform(name, glm::vec2(o.x, 1.0f - o.y));
        }
    };
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    if (tiles)
    {
        // Inside the inner quad the picture is unchanged, outside the outer one nothing is drawn
        // (the clear stays): only the four bands between them need the fall-off, each drawn over
        // its own quad by a program that works out that band alone. The same picture for a
        // fraction of the work.
        auto place = [&](const std::array<glm::vec2, 4>& q, std::array<glm::vec2, 4>& corners, std::array<glm::vec2, 4>& tex) {
            for (size_t k = 0; k < 4; ++k)
            {
                corners[k] = q[k] * glm::vec2(fw, fh);
                tex[k] = glm::vec2(q[k].x, 1.0f - q[k].y);
            }
        };
        std::array<glm::vec2, 4> corners{}, tex{};
        if (overwrite) glDisable(GL_BLEND);
        // Every pixel takes the texel under its centre: sampled nearest, the same colours for
        // less work than a filter that would weigh in nothing but that texel.
        ScopedNearestSampler nearest(0, GL_CLAMP_TO_EDGE);
        if (GlProgramRef plain = UseBuiltinShader(Shader_TextureMultiply))
        {
            plain->Uniform("tex0", 0);
            plain->Uniform("uMultipliers", glm::vec4(1.0f));
            plain->Uniform("uFlipX", false);
            plain->Uniform("uFlipY", false);
            place(inner, corners, tex);
            DrawTexturedQuad(*plain, corners, tex);
        }
        for (int band = 0; band < 4; ++band)
        {
            const size_t k = static_cast<size_t>(band), n = (k + 1) % 4;
            place({inner[k], inner[n], outer[n], outer[k]}, corners, tex);
            // A band whose edges run parallel ramps straight across: the corners carry the
            // fall-off and the pixels only take their share, as cheap as a copy. Any other band
            // works out its fall-off per pixel.
            if (SoftedgeBandRamps(inner, outer, k))
            {
                if (GlProgramRef program = UseBuiltinShader(Shader_SoftEdgeBand))
                {
                    setFade(*program);
                    DrawTexturedQuad(*program, corners, tex, {1.0f, 1.0f, 0.0f, 0.0f});
                }
            }
            else if (GlProgramRef program = UseBuiltinShaderVariant(Shader_SoftEdgeQuad, band))
            {
                setUniforms(*program);
                DrawTexturedQuad(*program, corners, tex);
            }
        }
        if (overwrite) glEnable(GL_BLEND);
    }
    else if (GlProgramRef program = UseBuiltinShader(Shader_SoftEdgeQuad))
    {
        setUniforms(*program);
        DrawTexturedRect(*program, GlRect{0.0f, 0.0f, fw, fh});
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (DrawHandles.Value())
    {
        DrawPolygonLines(fw, fh);
        DrawHandleCircles(selectedHandles, fw, fh);
    }
    else
        mHandles.reset();
    // Drawn over opaque black: every pixel's alpha is 1.
    if (!alpha) ResultFbo->MarkOpaque();
}

namespace
{

// +1 or -1 for a convex quadrilateral turning always the same way (no three corners in a
// line), 0 for any other.
int ConvexTurn(const std::array<glm::vec2, 4>& q)
{
    int turn = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        const float c = Cross(q[(k + 1) % 4] - q[k], q[(k + 2) % 4] - q[(k + 1) % 4]);
        const int t = c > 1e-9f ? 1 : c < -1e-9f ? -1 : 0;
        if (t == 0 || (turn != 0 && t != turn)) return 0;
        turn = t;
    }
    return turn;
}

float Area(const std::array<glm::vec2, 4>& q)
{
    float twice = 0.0f;
    for (size_t k = 0; k < 4; ++k) twice += Cross(q[k], q[(k + 1) % 4]);
    return std::abs(twice) * 0.5f;
}
}  // namespace

bool SoftedgeBandsTile(const std::array<glm::vec2, 4>& inner, const std::array<glm::vec2, 4>& outer)
{
    // Both quads convex and turning the same way, the inner one's corners inside the outer one,
    // every band convex, and the bands' areas adding up to the space between the two: then the
    // bands cover that space once, and each of its points lies in exactly one band, the one
    // the full program would pick for it.
    const int turn = ConvexTurn(outer);
    if (turn == 0 || ConvexTurn(inner) != turn) return false;
    for (const glm::vec2& p : inner)
        for (size_t k = 0; k < 4; ++k)
            if (Cross(outer[(k + 1) % 4] - outer[k], p - outer[k]) * static_cast<float>(turn) <= 0.0f) return false;
    float bands = 0.0f;
    for (size_t k = 0; k < 4; ++k)
    {
        const size_t n = (k + 1) % 4;
        const std::array<glm::vec2, 4> band = {inner[k], inner[n], outer[n], outer[k]};
        if (ConvexTurn(band) == 0) return false;
        bands += Area(band);
    }
    return std::abs(bands + Area(inner) - Area(outer)) <= 1e-5f * std::max(Area(outer), 1e-6f);
}

bool SoftedgeBandRamps(const std::array<glm::vec2, 4>& inner, const std::array<glm::vec2, 4>& outer, size_t k)
{
    const size_t n = (k + 1) % 4;
    const glm::vec2 in = inner[n] - inner[k], out = outer[n] - outer[k];
    const float inLength = glm::length(in), outLength = glm::length(out);
    if (!(inLength > 1e-6f) || !(outLength > 1e-6f)) return false;
    return glm::dot(in, out) > 0.0f && std::abs(Cross(in, out)) <= 1e-6f * inLength * outLength;
}

void SoftedgeBase::AppendPictureKey(std::vector<float>& key) const
{
    const glm::vec3 lum = Lum.Value(), colour = EditCol.Value();
    key.insert(key.end(), {static_cast<float>(Mode.Value()), Exp.Value(), lum.r, lum.g, lum.b, colour.r, colour.g,
                           colour.b, DrawHandles.Value() ? 1.0f : 0.0f, static_cast<float>(Nodes.items.size()),
                           static_cast<float>(Outer.items.size()), static_cast<float>(Inner.items.size())});
    key.insert(key.end(), Nodes.items.begin(), Nodes.items.end());
    for (const auto* loop : {&Outer.items, &Inner.items})
        for (const glm::vec2& p : *loop) key.insert(key.end(), {p.x, p.y});
    for (size_t i = 0; i < 4; ++i) key.insert(key.end(), {EdgeOverride[i] ? 1.0f : 0.0f, SavedEdge[i]});
    key.push_back(Warp ? 1.0f : 0.0f);
    if (Warp) Warp->AppendPictureKey(key);
}

void SoftedgeBase::DrawPolygonLines(float W, float H)
{
    if (Outer.items.size() < 4 || Inner.items.size() < 4) return;
    std::vector<glm::vec2> lines;
    lines.reserve(24);
    const glm::vec2 scale(W, H);
    for (const auto* loop : {&Outer.items, &Inner.items})
        for (size_t k = 0; k < 4; ++k)
        {
            lines.push_back((*loop)[k] * scale);
            lines.push_back((*loop)[(k + 1) % 4] * scale);
        }
    for (size_t k = 0; k < 4; ++k)
    {
        lines.push_back(Outer.items[k] * scale);
        lines.push_back(Inner.items[k] * scale);
    }
    warpgl::ScopedColour colour(glm::vec4(EditCol.Value(), 1.0f));
    warpgl::DrawLines(lines);
}

void SoftedgeBase::DrawHandleCircles(const std::vector<int32_t>& selected, float W, float H)
{
    if (!mHandles)
    {
        mHandles = warping::MakeWarpPerspective();
        mHandles->MarkerRadius = kHandleRadius;
    }
    HandleInstances.clear();
    for (const auto* loop : {&Outer.items, &Inner.items})
        for (const glm::vec2& p : *loop) HandleInstances.emplace_back(p.x * W, p.y * H, 1.0f);
    const float pulse = Pulse();
    for (int32_t k : selected)
        if (k >= 0 && static_cast<size_t>(k) < HandleInstances.size()) HandleInstances[static_cast<size_t>(k)].z += pulse;
    for (const glm::vec3& h : HandleInstances) mHandles->QueueMarkerInstance({h.x, h.y}, glm::vec3(1.0f), h.z);
    warpgl::ScopedColour colour(glm::vec4(EditCol.Value(), 1.0f));
    mHandles->DrawControlPoints();
}

// ---- the "Setup" panel --------------------------------------------------------------------------

void SoftedgeBase::DrawSetup(bool handlesOverridden)
{
    if (!ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (handlesOverridden) TextPaletteColor(13, "One or more handles overridden with values on node input pins");

    ImGui::BeginDisabled(handlesOverridden);
    PushUiSpacing(8.0f);
    if (ImGui::BeginCombo("Mode", Mode.Value() == SoftedgeMode_Simple ? "Simple" : "Free"))
    {
        int32_t picked = -1;
        if (ImGui::Selectable("Simple", Mode.Value() == SoftedgeMode_Simple)) picked = SoftedgeMode_Simple;
        if (ImGui::Selectable("Free", Mode.Value() == SoftedgeMode_Free)) picked = SoftedgeMode_Free;
        ImGui::EndCombo();
        if (picked >= 0)
            for (const auto& slot : ModeRequested)
                if (slot) slot(picked);
    }
    PopUiSpacing();
    ImGui::EndDisabled();

    float exponent = Exp.Value();
    if (DragScalarClamped("Exponent", ImGuiDataType_Float, &exponent, 0.005f, nullptr, nullptr, "%.3f"))
    {
        Exp.Store(exponent);
        Exp.InvokeCallback(true);
        Exp.NotifySecond();
        if (Warp) Warp->SetBlendExponent(ClampedExponent(Exp.Value()));
    }
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        Exp.Commit(PropFlag_Edit);
        if (Warp) Warp->SetBlendExponent(ClampedExponent(Exp.Value()));
    }

    if (Mode.Value() == SoftedgeMode_Simple)
    {
        if (DragVec3Property("Luminance", Lum, 0.01f) && Warp) Warp->SetBlendLuminance(Lum.Value().r, Lum.Value().g, Lum.Value().b);
        DelayedTooltipLines("Luminance",
                            {"Set the luminance value for the red, green and blue channels,",
                             "used for edge blending (0.5 = linear)"},
                            false, PaletteColorU32(30));
    }
    if (Mode.Value() == SoftedgeMode_Free)
    {
        CheckboxProperty("Render handles", DrawHandles);
    }

    ImGui::BeginDisabled(!Warp);
    const bool reset = ImGui::Button("Reset", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight()));
    ImGui::EndDisabled();
    if (reset && Warp)
    {
        UndoController* undo = GetUndoController();
        if (undo) undo->BeginTransaction("");
        Reset(true);
        if (undo) undo->EndTransaction(true);
    }
}
