#include "stage/objects/Primitive.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportDrawing.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "stage/objects/ProjectionShading.h"
#include "stage/objects/SurfaceContent.h"
#include "stage/objects/VThrower.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
int CountPrimitives()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return 0;
    return static_cast<int>(std::count_if(root->ActorCollection.items.begin(), root->ActorCollection.items.end(),
                                          [](ViewportActor* a) { return a && a->Type == ViewportActorType_Primitive; }));
}

// A count from a file: huge counts would exhaust memory when built, so they are held to the
// builder's range as they are read.
void ReadCount(const char* key, const JsonValue& json, VXProperty<int32_t>& into)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return;
    const double d = v->GetDouble();
    if (!std::isfinite(d)) return;
    const double clamped = std::clamp(d, 1.0, static_cast<double>(kMaxPrimitiveSubdivisions));
    into.SetSilently(static_cast<int32_t>(clamped));
}

void ReadRadius(const char* key, const JsonValue& json, VXProperty<float>& into)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return;
    const float f = static_cast<float>(v->GetDouble());
    if (std::isfinite(f)) into.SetSilently(f);
}
}  // namespace

VPrimitive::VPrimitive(uint32_t id, const glm::vec3& position, int32_t primitiveType)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Autoblend(this, PropId_Autoblend, false, RecordPropertyChange),
      Sub0(this, PropId_Sub0, 1, RecordPropertyChange),
      Sub1(this, PropId_Sub1, 1, RecordPropertyChange),
      Sub2(this, PropId_Sub2, 1, RecordPropertyChange),
      Sub3(this, PropId_Sub3, 1, RecordPropertyChange),
      Rad0(this, PropId_Rad0, 0.5f, RecordPropertyChange),
      Rad1(this, PropId_Rad1, 0.5f, RecordPropertyChange)
{
    AddProperty(&Autoblend);
    AddProperty(&Sub0);
    AddProperty(&Sub1);
    AddProperty(&Sub2);
    AddProperty(&Sub3);
    AddProperty(&Rad0);
    AddProperty(&Rad1);
    PrimitiveType = primitiveType;
    Type = ViewportActorType_Primitive;
    ApplyStartValues();
    char name[32];
    std::snprintf(name, sizeof name, "Primitive %d", CountPrimitives());
    Name.SetText(name);
    BuildMesh();
    AllowedRenderModes.push_back(ObjectRenderMode_Unshaded);
    AllowedRenderModes.push_back(ObjectRenderMode_Wireframe);
    CapabilityFlags = CapabilityFlags_TrackerFollow;
    CreateContentHolders();
}

VPrimitive::~VPrimitive() = default;

namespace
{
// Content larger than this on a side is not baked at full size.
constexpr int kMaxShadingSide = 4096;

std::vector<VThrower*> ObservedThrowers(const ViewportActor& surface)
{
    std::vector<VThrower*> throwers;
    for (ViewportActor* a : surface.ObservedObjects.items)
        if (a && a->Type == ViewportActorType_Thrower)
            if (auto* t = dynamic_cast<VThrower*>(a)) throwers.push_back(t);
    return throwers;
}
}  // namespace

bool VPrimitive::CanObserve(const ViewportActor& object) const
{
    return IsObservableThrower(*this, object);
}

bool VPrimitive::TryAddObservedObjects(const std::vector<ViewportActor*>& objects)
{
    return AddObservedThrowers(*this, objects);
}

bool VPrimitive::TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects)
{
    return RemoveObservedIfAny(*this, objects);
}

glm::ivec2 VPrimitive::ShadingSize() const
{
    glm::ivec2 size(0);
    for (VThrower* t : ObservedThrowers(*this)) size = glm::max(size, t->Resolution.current);
    return glm::clamp(size, glm::ivec2(0), glm::ivec2(kMaxShadingSide));
}

void VPrimitive::RequestMeshRebuild()
{
    if (CalibrationRendering)
        RedrawRequest = 1;
    else
        RebuildWanted = true;
}

bool VPrimitive::PollMeshRebuilt()
{
    int32_t done = 3;
    return RedrawRequest.compare_exchange_strong(done, 0);
}

bool VPrimitive::SetCalibrationRendering(bool on)
{
    CalibrationRendering = on;
    RedrawRequest = 0;
    ShadedThisFrame = false;
    return true;
}

std::shared_ptr<NodeTexture> VPrimitive::GetContentTexture()
{
    if (!Mesh) return nullptr;
    std::vector<ProjectionSource> sources;
    glm::ivec2 size(0);
    if (CalibrationRendering)
    {
        // The projectors that observe the surface, through their lenses, with what their
        // programs put out.
        std::vector<ViewportActor*> projectors;
        CollectActorsOfTypes(projectors, {ViewportActorType_Projector});
        for (ViewportActor* p : projectors)
        {
            const auto& seen = p->ObservedObjects.items;
            const PerspectiveCamera* camera = std::find(seen.begin(), seen.end(), this) != seen.end() ? p->GetCamera() : nullptr;
            if (!camera) continue;
            sources.push_back(ProjectionSourceFromCamera(camera->ViewMatrix(), camera->ProjectionMatrix(), p->GetContentTexture()));
            size = glm::max(size, p->GetResolution());
        }
        size = glm::clamp(size, glm::ivec2(0), glm::ivec2(kMaxShadingSide));
    }
    else
    {
        for (VThrower* t : ObservedThrowers(*this)) sources.push_back(ProjectionSourceOf(*t));
        size = ShadingSize();
    }
    if (sources.empty()) return nullptr;
    if (!Shading) Shading = std::make_unique<SurfaceShading>();
    // In a calibration run the bake is made only when asked (until the request is reported
    // done), as a 3D model's is: between requests the surface keeps the bake it was asked for.
    const int32_t request = RedrawRequest.load();
    const bool asked = request == 1 || request == 2;
    if (CalibrationRendering && !asked && Shading->Content()) return Shading->Content();
    if (!ShadedThisFrame)
    {
        ShadedThisFrame = true;
        const glm::vec3 scale(ScaleMatrix[0][0], ScaleMatrix[1][1], ScaleMatrix[2][2]);
        const glm::quat rotation = glm::normalize(glm::quat_cast(glm::mat3(WorldMatrix)));
        Shading->Bake(Mesh, scale, GetWorldPosition(), rotation, sources, size);
        ContentState = CalibrationRendering ? ContentState_Visualizer : ContentState_Throwers;
    }
    return Shading->Content();
}

namespace
{
// The throwers' images of this frame. Baking draws into framebuffers of its own, so the
// caller's target, viewport, matrices and depth and blend state are put back after it.
std::shared_ptr<NodeTexture> BakedContent(VPrimitive& primitive)
{
    GLint framebuffer = 0, viewport[4] = {0, 0, 0, 0}, depthFunc = GL_LESS, blendSrc = GL_ONE, blendDst = GL_ZERO;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    std::shared_ptr<NodeTexture> content;
    {
        glmat::ScopedMatrices keep;
        content = primitive.GetContentTexture();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glDepthMask(depthWrite);
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    return content;
}
}  // namespace

void VPrimitive::DrawInViewport(bool decorated)
{
    if (!Mesh || Mesh->Empty()) return;
    const glm::mat4 model = GetModelMatrix();
    if (RenderMode.current == ObjectRenderMode_Wireframe)
    {
        if (GlProgramRef wire = UseBuiltinShader(Shader_WireframeOverlay))
        {
            wire->Bind();
            ApplyViewportMatrices(*wire, model);
            wire->Uniform("uColor", glm::vec4(Color.current, 1.0f));
            wire->Uniform("uViewportSize", CurrentViewportSize());
            glLineWidth(1.0f);
            DrawTriangleMeshWireframe(*Mesh);
        }
    }
    else
    {
        const std::shared_ptr<NodeTexture> content = BakedContent(*this);
        if (GlProgramRef flat = UseBuiltinShader(Shader_FlatColorSurface))
        {
            flat->Bind();
            ApplyViewportMatrices(*flat, model);
            flat->Uniform("uShaded", RenderMode.current == ObjectRenderMode_Shaded);
            flat->Uniform("uColor", CalibrationRendering ? glm::vec3(0.0f) : Color.current);
            DrawTriangleMeshNow(*Mesh);
        }
        // Where a thrower's image lands it covers the colour (premultiplied, by its alpha).
        GlProgramRef textured = content && content->GetId() ? UseBuiltinShader(Shader_TexturedSurface) : nullptr;
        if (textured)
        {
            GLint depthFunc = GL_LESS, blendSrc = GL_ONE, blendDst = GL_ZERO;
            glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
            glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
            glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
            const GLboolean blend = glIsEnabled(GL_BLEND);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthFunc(GL_LEQUAL);
            textured->Bind();
            ApplyViewportMatrices(*textured, model);
            textured->Uniform("tex0", 0);
            textured->Uniform("uFlipX", false);
            textured->Uniform("uFlipY", false);
            textured->Uniform("uShaded", RenderMode.current == ObjectRenderMode_Shaded);
            textured->Uniform("uOpacity", 1.0f);
            textured->Uniform("uMasked", true);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, content->GetId());
            {
                // Shrunk or stretched to wherever the primitive stands, the throwers' picture
                // is read bilinear and held at its edges (the bake's framebuffer takes the
                // nearest texel when shrunk, and its wrap brings in the opposite border).
                const ScopedSampler seen(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
                DrawTriangleMeshNow(*Mesh);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            glDepthFunc(static_cast<GLenum>(depthFunc));
            glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
            if (!blend) glDisable(GL_BLEND);
        }
    }
    if (decorated && Selected)
    {
        glmat::PushModelView();
        glmat::MultModelView(model);
        DrawBoundingBox(kViewportSelectionColour);
        glmat::PopModelView();
    }
}

bool VPrimitive::AppendViewportPictureKey(std::vector<float>& key)
{
    // A thrower's image on the surface changes with the thrower's content: drawn every frame.
    if (!ObservedThrowers(*this).empty()) return false;
    // So is the projectors' light on black during a virtual calibration run, pattern by
    // pattern; the frame after the run then draws the primitive in its own colour again.
    if (CalibrationRendering) return false;
    // What DrawInViewport reads without content: the mesh, where it stands, its colour and
    // render mode, the selection box. A mesh too large to compare cheaply is drawn anyway.
    constexpr std::size_t kMostVertices = 20000;
    if (Mesh && Mesh->positions.size() > kMostVertices) return false;
    const glm::mat4 model = GetModelMatrix();
    key.insert(key.end(), &model[0][0], &model[0][0] + 16);
    const glm::vec3 colour = Color.current;
    key.insert(key.end(), {colour.x, colour.y, colour.z, static_cast<float>(RenderMode.current), Selected ? 1.0f : 0.0f});
    key.push_back(Mesh ? static_cast<float>(Mesh->positions.size()) : -1.0f);
    key.push_back(Mesh ? static_cast<float>(Mesh->indices.size()) : -1.0f);
    if (Mesh)
        for (const glm::vec3& p : Mesh->positions) key.insert(key.end(), {p.x, p.y, p.z});
    return true;
}

void VPrimitive::ReleaseOwnResources()
{
    if (Shading) Shading->Release();
    ShadedThisFrame = false;
}

void VPrimitive::ApplyStartValues()
{
    switch (PrimitiveType)
    {
    case PrimitiveType_Plane:
        Sub0.SetSilently(1);
        Sub1.SetSilently(1);
        break;
    case PrimitiveType_Sphere:
        Sub0.SetSilently(16);
        Rad0.SetSilently(0.5f);
        break;
    case PrimitiveType_Cone:
        Sub0.SetSilently(16);
        Sub1.SetSilently(16);
        Sub2.SetSilently(16);
        Rad0.SetSilently(0.5f);
        Rad1.SetSilently(0.0f);
        break;
    default:
        Sub0.SetSilently(1);
        Sub1.SetSilently(1);
        Sub2.SetSilently(1);
        Sub3.SetSilently(1);
        Rad0.SetSilently(0.5f);
        break;
    }
}

void VPrimitive::BuildMesh()
{
    Mesh.reset();
    MeshBatch.reset();
    TriangleMesh m;
    switch (PrimitiveType)
    {
    case PrimitiveType_Plane: m = MakePlaneMesh(Sub0.Value(), Sub1.Value()); break;
    case PrimitiveType_Sphere: m = MakeSphereMesh(Rad0.Value(), Sub0.Value()); break;
    case PrimitiveType_Cone:
        m = MakeConeMesh(Rad0.Value(), Rad1.Value(), Sub0.Value(), Sub2.Value(), Sub1.Value());
        break;
    default: m = MakeCubeMesh(Sub1.Value(), Sub2.Value(), Sub3.Value()); break;
    }
    Mesh = std::make_shared<TriangleMesh>(std::move(m));
    CachedColor = Color.Value();
    RebuildColorTexture();
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
}

void VPrimitive::RebuildColorTexture()
{
    for (int i = 0; i < 3; ++i)
        ColorTexel[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::clamp(static_cast<int>(CachedColor[i] * 255.0f), 0, 255));
    ++ColorTextureVersion;
}

std::shared_ptr<TriangleMesh> VPrimitive::BuildWorldMesh()
{
    if (!Mesh) return nullptr;
    auto world = std::make_shared<TriangleMesh>(*Mesh);
    const glm::mat4 model = GetModelMatrix();
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    for (glm::vec3& p : world->positions) p = glm::vec3(model * glm::vec4(p, 1.0f));
    for (glm::vec3& n : world->normals)
    {
        const glm::vec3 t = normalMatrix * n;
        const float len = glm::length(t);
        if (len > 0.0f) n = t / len;
    }
    return world;
}

void VPrimitive::OnOwnPropertyChanged(int propertyId)
{
    if (propertyId < static_cast<int>(PropId_Sub0) || propertyId > static_cast<int>(PropId_Rad1)) return;
    // An edit may store any count, but one beyond what the builder takes is held to it.
    for (VXProperty<int32_t>* sub : {&Sub0, &Sub1, &Sub2, &Sub3})
        if (static_cast<int>(sub->PropertyId) == propertyId && sub->Value() > kMaxPrimitiveSubdivisions)
            sub->SetSilently(kMaxPrimitiveSubdivisions);
    RebuildWanted = true;
}

void VPrimitive::UpdateFrame()
{
    if (Color.Value() != CachedColor)
    {
        CachedColor = Color.Value();
        RebuildColorTexture();
    }
    if (RebuildWanted)
    {
        BuildMesh();
        RebuildWanted = false;
    }
    // The content is baked anew at its first use in each frame: two steps after a request a
    // bake has used what the projectors showed at the request.
    if (const int32_t request = RedrawRequest.load(); request == 1)
        RedrawRequest = 2;
    else if (request == 2)
        RedrawRequest = 3;
}

void VPrimitive::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    w.Key("Type");
    w.Int(PrimitiveType);
    w.Key("Autoblend");
    w.Bool(Autoblend.Value());
    w.Key("Data");
    w.StartObject();
    w.Key("UI");
    w.Int(1);
    w.Key("Sub0");
    w.Int(Sub0.Value());
    w.Key("Sub1");
    w.Int(Sub1.Value());
    w.Key("Sub2");
    w.Int(Sub2.Value());
    w.Key("Sub3");
    w.Int(Sub3.Value());
    w.Key("Rad0");
    w.Float(Rad0.Value());
    w.Key("Rad1");
    w.Float(Rad1.Value());
    w.EndObject();
    // The throwers the surface receives, only when there are any (and those not yet resolved
    // as read).
    WriteObservedThrowers(w, *this);
    w.EndObject();
}

void VPrimitive::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    int type = 0;
    if (ReadJsonInt("Type", data, type))
    {
        PrimitiveType = type;
        const JsonValue* inner = FindJsonMember("Data", data);
        if (inner && inner->IsObject())
        {
            int ui = 0;
            if (ReadJsonInt("UI", *inner, ui) && ui == 1)
            {
                ReadCount("Sub0", *inner, Sub0);
                ReadCount("Sub1", *inner, Sub1);
                ReadCount("Sub2", *inner, Sub2);
                ReadCount("Sub3", *inner, Sub3);
                ReadRadius("Rad0", *inner, Rad0);
                ReadRadius("Rad1", *inner, Rad1);
            }
            else if (type == PrimitiveType_Plane)
            {
                ReadCount("Subdivisions.x", *inner, Sub0);
                ReadCount("Subdivisions.y", *inner, Sub1);
            }
            else if (type == PrimitiveType_Sphere)
            {
                ReadCount("Subdivision", *inner, Sub0);
                ReadRadius("Radius", *inner, Rad0);
            }
            else if (type == PrimitiveType_Cone)
            {
                ReadCount("Subdivision.axis", *inner, Sub0);
                ReadCount("Subdivision.cap", *inner, Sub1);
                ReadCount("Subdivision.height", *inner, Sub2);
                ReadRadius("Radius.base", *inner, Rad0);
                ReadRadius("Radius.apex", *inner, Rad1);
            }
            else
            {
                ReadCount("Subdivisions", *inner, Sub0);
                ReadCount("Subdivision.x", *inner, Sub1);
                ReadCount("Subdivision.y", *inner, Sub2);
                ReadCount("Subdivision.z", *inner, Sub3);
                ReadRadius("Radius", *inner, Rad0);
            }
        }
    }
    RebuildWanted = true;
    CachedColor = Color.Value();
    RebuildColorTexture();
    if (const JsonValue* a = FindJsonMember("Autoblend", data)) Autoblend.SetSilently(a->IsTrue());
    // Thrower references by number or 16-letter key, resolved once every object exists; any
    // other entry is skipped.
    ReadObservedThrowers(data, *this);
}

VPrimitive* CreatePrimitiveFromJson(uint32_t requestedId, const JsonValue& json)
{
    VPrimitive* primitive = CreateObject<VPrimitive>(requestedId, ReadJsonPosition(json), PrimitiveType_Plane);
    ReadJson(*primitive, json);
    return primitive;
}

// ---- inspector -------------------------------------------------------------------------------

namespace
{
const char* PrimitiveRenderModeName(int32_t mode)
{
    switch (mode)
    {
    case ObjectRenderMode_Shaded: return "Shaded";
    case ObjectRenderMode_Unshaded: return "Unshaded";
    case ObjectRenderMode_Wireframe: return "Wireframe";
    default: return "";
    }
}
}  // namespace

void VPrimitive::DrawRenderModeSection()
{
    if (ImGui::BeginCombo("Render mode##render", PrimitiveRenderModeName(RenderMode.current)))
    {
        for (ObjectRenderMode mode : AllowedRenderModes)
            if (ImGui::Selectable(PrimitiveRenderModeName(mode), RenderMode.current == mode) && RenderMode.current != mode)
                SetRenderModeIfAllowed(mode);
        ImGui::EndCombo();
    }
    DelayedTooltip(nullptr, "Determines the render mode of the object in the Viewport.", false);
}

void VPrimitive::DrawTypeSection()
{
    if (!ImGui::CollapsingHeader("Mesh", ImGuiTreeNodeFlags_DefaultOpen)) return;
    struct Count
    {
        const char* label;
        VXProperty<int32_t>* property;
    };
    struct Length
    {
        const char* label;
        VXProperty<float>* property;
    };
    std::vector<Count> counts;
    std::vector<Length> lengths;
    switch (PrimitiveType)
    {
    case PrimitiveType_Plane: counts = {{"Subdivisions X", &Sub0}, {"Subdivisions Y", &Sub1}}; break;
    case PrimitiveType_Sphere:
        counts = {{"Subdivisions", &Sub0}};
        lengths = {{"Radius", &Rad0}};
        break;
    case PrimitiveType_Cone:
        counts = {{"Subdivisions axis", &Sub0}, {"Subdivisions cap", &Sub1}, {"Subdivisions height", &Sub2}};
        lengths = {{"Base radius", &Rad0}, {"Apex radius", &Rad1}};
        break;
    default:
        counts = {{"Subdivisions", &Sub0}, {"Subdivisions X", &Sub1}, {"Subdivisions Y", &Sub2}, {"Subdivisions Z", &Sub3}};
        break;
    }
    // Counts stay within what the mesh builder takes; the radii are free (the builder raises
    // them to 1 cm).
    bool changed = false;
    for (const Count& c : counts) changed = DragIntProperty(c.label, *c.property, 1.0f, 1, kMaxPrimitiveSubdivisions) || changed;
    for (const Length& l : lengths) changed = DragFloatProperty(l.label, *l.property, 0.01f) || changed;
    if (changed) RebuildWanted = true;
}
