#include "stage/objects/VThrower.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/TextConversion.h"
#include "contentoverride/ContentOverride.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ContentDrawing.h"
#include "stage/SceneRoot.h"
#include "stage/StageModels.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "render/shaders/GlTexture.h"
#include "stage/ViewportDrawing.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

const glm::vec2 kThrowerCubeMapTexCoords[24] = {
    {0.5f, 0.6667f},  {0.75f, 0.6667f}, {0.75f, 1.0f},       {0.5f, 1.0f},
    {0.25f, 0.3333f}, {0.25f, 0.6667f}, {0.0f, 0.6667f},     {0.0f, 0.3333f},
    {1.0f, 0.3333f},  {1.0f, 0.6667f},  {0.75f, 0.6667f},    {0.75f, 0.3333f},
    {0.5f, 0.0f},     {0.75f, 0.000008f}, {0.75f, 0.3333f},  {0.5f, 0.3333f},
    {0.5f, 0.3333f},  {0.5f, 0.6667f},  {0.25f, 0.6667f},    {0.25f, 0.3333f},
    {0.75f, 0.3333f}, {0.75f, 0.6667f}, {0.5f, 0.6667f},     {0.5f, 0.3333f},
};

namespace
{
constexpr int32_t kThrowerCapabilities = CapabilityFlags_ReceivesContent | CapabilityFlags_RunOnMachines |
                                         CapabilityFlags_OffersContent | CapabilityFlags_HasContentOverride;

glm::ivec2 PresetResolution(int32_t preset)
{
    switch (preset)
    {
    case 0: return {3840, 2160};
    case 1: return {1920, 1200};
    case 2: return {1920, 1080};
    case 3: return {1280, 720};
    default: return {1920, 1080};
    }
}

int CountThrowers()
{
    std::vector<ViewportActor*> throwers;
    CollectActorsOfTypes(throwers, {ViewportActorType_Thrower});
    return static_cast<int>(throwers.size());
}

}  // namespace

VThrower::VThrower(uint32_t id, const glm::vec3& position, int32_t shape, int32_t preset)
    : VpCaptureDevice(id, position, RandomColor()),
      Flip(this, PropId_Flip, false, RecordPropertyChange),
      ShareName(this, PropId_ShareName, "", RecordPropertyChange),
      FrameSync(this, PropId_FrameSync, 1, RecordPropertyChange),
      SurfaceSync(this, PropId_SurfaceSync, 0, RecordPropertyChange),
      GpuIndex(this, PropId_GpuIndex, -1, RecordPropertyChange),
      NDisplayEnabled(this, PropId_NDisplayEnabled, true, RecordPropertyChange),
      Shape(shape)
{
    AddProperty(&Flip);
    AddProperty(&ShareName);
    AddProperty(&FrameSync);
    AddProperty(&SurfaceSync);
    AddProperty(&GpuIndex);
    AddProperty(&NDisplayEnabled);
    Type = ViewportActorType_Thrower;
    // A thrower takes canvas areas but is left off the canvas maps until the operator shows it
    // there: it usually only relays a canvas to a plane, and would crowd the receiving objects.
    ShownInCanvasMaps = false;

    if (shape == ThrowerShape_Spherical) Flip.SetSilently(true);
    if (shape == ThrowerShape_Cubic || shape == ThrowerShape_Spherical || shape == ThrowerShape_CubicUnmapped)
        Uniform.SetSilently(true);

    const int number = CountThrowers();
    ShareName.SetText(
        MakeUniqueNDisplayName("VXThrow_" + std::to_string(number), StageShareNames(this), {}, ShareName.current.size() - 1));
    Name.SetFormatted("Thrower %d", number);

    Resolution.SetSilently(PresetResolution(preset));
    const glm::vec2 r(Resolution.current);
    if (shape == ThrowerShape_Ortho)
        Size.SetSilently(glm::vec3(r.x / 1000.0f, r.y / 1000.0f, 0.01f));
    else if (shape == ThrowerShape_Cylindrical)
    {
        const float c = r.x / 1000.0f / 6.2831855f;
        Size.SetSilently(glm::vec3(2.0f * c, r.y / 1000.0f * 0.5f, 2.0f * c));
    }
    UpdateWorldMatrix();

    BuildModel();
    UpdateThrowRatio();
    UpdateCamera(true);
    CapabilityFlags = kThrowerCapabilities;
    CreateContentHolders();
}

VThrower::~VThrower()
{
    CubeMapBatch.reset();
    CubeMapMesh.reset();
    ContentTarget.reset();
}

ViewportActor* VThrower::CreateFromJson(uint32_t requestedId, const JsonValue& json)
{
    VThrower* t = CreateObject<VThrower>(requestedId, ReadJsonPosition(json), ThrowerShape_Perspective, 2);
    if (!t) return nullptr;
    ReadJson(*t, json);
    return t;
}

// ---- model -----------------------------------------------------------------------------------

const char* VThrower::ModelPath(int32_t shape)
{
    switch (shape)
    {
    case ThrowerShape_Perspective: return "models/thrower.obj";
    case ThrowerShape_Cubic:
    case ThrowerShape_CubicUnmapped: return "models/thrower_cube.obj";
    case ThrowerShape_Spherical: return "models/thrower_equirectangular.obj";
    case ThrowerShape_Ortho: return "models/thrower_orthoplane.obj";
    case ThrowerShape_Cylindrical: return "models/thrower_cylinder.obj";
    default: return "models/thrower.obj";
    }
}

void VThrower::BuildModel()
{
    MeshBatch.reset();
    Mesh.reset();
    MeshBuilt = false;
    CubeMapBatch.reset();
    CubeMapMesh.reset();
    // A missing or unreadable model leaves the thrower without a body; it still works as a
    // content target and a projection source.
    Mesh = LoadStageModel(ModelPath(Shape));
    if (!Mesh) return;
    if (Shape == ThrowerShape_Cubic && Mesh->VertexCount() == 24)
    {
        auto cube = std::make_shared<TriangleMesh>(*Mesh);
        cube->texCoords.assign(std::begin(kThrowerCubeMapTexCoords), std::end(kThrowerCubeMapTexCoords));
        CubeMapMesh = std::move(cube);
    }
    glm::vec3 lo(0.0f), hi(0.0f);
    if (!Mesh->Empty())
    {
        lo = hi = Mesh->positions.front();
        for (const glm::vec3& p : Mesh->positions)
        {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    BoundsCentre = (lo + hi) * 0.5f;
    BoundsHalfExtents = (hi - lo) * 0.5f;
    MeshBuilt = true;
}

// ---- projection ------------------------------------------------------------------------------

void VThrower::GetThrowerProjection(glm::mat4& view, glm::mat4& projection, glm::vec3& eye, int32_t& shape,
                                    bool& flip) const
{
    shape = Shape;
    flip = Flip.current;
    // The world matrix carries translation and rotation only (sizes live in ScaleMatrix).
    const glm::vec3 translation(WorldMatrix[3]);
    const glm::quat rotation = glm::normalize(glm::quat_cast(glm::mat3(WorldMatrix)));
    eye = translation;
    if (Shape == ThrowerShape_Ortho)
    {
        OrthoCamera cam;
        cam.eye = translation;
        cam.orientation = rotation;
        // A plane scaled to no width or height would give an infinite projection: the plane
        // is taken at least a millimetre across (on its own side), the stored size stays.
        const auto held = [](float extent) {
            constexpr float kLeast = 0.001f;
            return std::fabs(extent) >= kLeast ? extent : std::copysign(kLeast, std::isnan(extent) ? 1.0f : extent);
        };
        const float w = held(Size.current.x), h = held(Size.current.y);
        cam.extents = FrustumExtents{-w / 2, w / 2, -h / 2, h / 2};
        cam.nearClip = Near.current;
        cam.farClip = Far.current;
        view = cam.ViewMatrix();
        projection = cam.ProjectionMatrix();
        return;
    }
    PerspectiveCamera cam;
    cam.eye = translation;
    cam.orientation = rotation;
    if (Shape == ThrowerShape_Perspective)
    {
        float aspect = Camera.aspect;
        if (ContentTarget && ContentTarget->fbos[0])
            aspect = static_cast<float>(ContentTarget->fbos[0]->GetWidth()) / ContentTarget->fbos[0]->GetHeight();
        cam.SetPerspective(VFov.current, aspect, Near.current, Far.current);
        cam.lensShift = glm::vec2(HShift.current / 100.0f, VShift.current / 100.0f);
    }
    else if (Shape == ThrowerShape_Cylindrical && Size.current.x > 0.0f && Size.current.y > 0.0f)
        cam.SetPerspective(2.0f * std::atan(Size.current.y / Size.current.x) * kRadToDeg,
                           Size.current.x / Size.current.y, Near.current, Far.current);
    else
        cam.SetPerspective(90.0f, 1.0f, Near.current, Far.current);
    view = cam.ViewMatrix();
    projection = cam.ProjectionMatrix();
}

void VThrower::ConstrainSize()
{
    if (Shape == ThrowerShape_Ortho)
        HoldSizeComponent(2, 0.01f);
    else if (Shape == ThrowerShape_Cylindrical)
    {
        // The depth follows the width in each copy: the settled size keeps the width a drag
        // started from, and its depth with it.
        Size.current.z = Size.current.x;
        Size.previous.z = Size.previous.x;
        Size.committed.z = Size.committed.x;
    }
}

// ---- property rules --------------------------------------------------------------------------

void VThrower::OnOwnPropertyChanged(int id)
{
    if (ApplyLensRule(id)) return;
    switch (id)
    {
    case PropId_Resolution:
        UpdateVerticalFov();
        UpdateHorizontalFov(true);
        UpdateThrowRatio();
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        InvalidateContent();
        if (ContentTarget) ResizeContentTarget();
        UpdateThrowRatio();
        UpdateCamera(true);
        // The areas placed on the thrower are rebuilt against its new size, whether the size
        // came from its field, an undo or redo, or a peer.
        InvalidateContentSources();
        break;
    default: break;
    }
}

bool VThrower::ApplyPose(const CapturePose& pose, uint32_t flags)
{
    bool changed = false;
    bool lensChanged = false;
    bool resized = false;
    flags = UsablePoseParts(pose, flags);
    if ((flags & ApplyPose_Position) && Position.current != pose.position)
    {
        Position.SetSilently(pose.position);
        changed = true;
    }
    if (flags & ApplyPose_Rotation)
    {
        const glm::quat& q = Rotation.current;
        if (q.x != pose.rotation.x || q.y != pose.rotation.y || q.z != pose.rotation.z || q.w != pose.rotation.w)
        {
            Rotation.SetSilently(pose.rotation);
            changed = true;
        }
    }
    if ((flags & ApplyPose_HFov) && HFov.current != pose.hfovDegrees)
    {
        HFov.SetSilently(pose.hfovDegrees);
        UpdateVerticalFov();
        UpdateThrowRatio();
        changed = lensChanged = true;
    }
    if ((flags & ApplyPose_Aspect) && std::fabs(pose.aspect - Camera.aspect) >= 0.001f && TakeAspect(pose.aspect))
        changed = lensChanged = resized = true;
    if (flags & ApplyPose_Near) Near.SetSilently(pose.nearClip);
    if (flags & ApplyPose_Far) Far.SetSilently(pose.farClip);
    if (resized && ContentTarget) ResizeContentTarget();
    if (changed) UpdateWorldMatrix();
    // The planes alone are no change of pose to report, but the camera takes them; the frustum
    // mesh follows the lens only.
    if (changed || (flags & (ApplyPose_Near | ApplyPose_Far))) UpdateCamera(lensChanged);
    return changed;
}

// ---- content ---------------------------------------------------------------------------------

bool VThrower::ResizeContentTarget()
{
    // The resolution, at a fraction of it on a machine outside the thrower's work-on list
    // (unless it is never downsampled).
    if (!ContentTarget) ContentTarget = MakeDoubleFramebuffer();
    return ResizeRenderTarget(ContentTarget);
}

void VThrower::DrawInViewport(bool decorated)
{
    const glm::vec3 colour = Selected ? kViewportSelectionColour : Color.current;
    const glm::mat4 model = GetModelMatrix();
    if (Mesh)
        if (GlProgramRef wire = UseBuiltinShader(Shader_WireframeOverlay))
        {
            wire->Bind();
            ApplyViewportMatrices(*wire, model);
            wire->Uniform("uColor", glm::vec4(colour, 1.0f));
            wire->Uniform("uViewportSize", CurrentViewportSize());
            DrawTriangleMeshWireframe(*Mesh);
        }
    const bool enclosing = Shape == ThrowerShape_Cubic || Shape == ThrowerShape_Spherical ||
                           Shape == ThrowerShape_CubicUnmapped;
    if (enclosing && Mesh)
        if (GlProgramRef textured = UseBuiltinShader(Shader_TexturedSurface))
        {
            textured->Bind();
            ApplyViewportMatrices(*textured, model);
            textured->Uniform("tex0", 0);
            textured->Uniform("uFlipX", Flip.current);
            textured->Uniform("uFlipY", false);
            textured->Uniform("uShaded", false);
            textured->Uniform("uOpacity", 1.0f);
            textured->Uniform("uMasked", false);
            unsigned texture = 0;
            if (const GlFboRef target = CurrentFramebuffer())
                texture = target->GetColourTexture();
            else if (DefaultTextures().GreyTexture)
                texture = DefaultTextures().GreyTexture->GetId();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            const bool cubeCross = Shape == ThrowerShape_Cubic && Flip.current && CubeMapMesh;
            {
                // Shrunk or stretched over the shape, the picture is read bilinear (a
                // framebuffer's own filter takes the nearest texel when shrunk); around the
                // shape it repeats, as the framebuffer does.
                const ScopedSampler seen(0, GL_LINEAR, GL_REPEAT);
                DrawTriangleMeshNow(cubeCross ? *CubeMapMesh : *Mesh);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    const bool flat = Shape == ThrowerShape_Perspective || Shape == ThrowerShape_Ortho ||
                      Shape == ThrowerShape_Cylindrical;
    if (decorated && Frustum.current && flat)
    {
        DrawFrustumMesh(colour, WorldMatrix);
        DrawFrustumFade(colour, WorldMatrix);
    }
}

GlFboRef VThrower::CurrentFramebuffer() const
{
    if (!ContentTarget) return nullptr;
    return ContentTarget->fbos[1 - (ContentTarget->index & 1)];
}

std::shared_ptr<NodeTexture> VThrower::GetContentTexture()
{
    return NodeTexture::OfFramebuffer(CurrentFramebuffer());
}

bool VThrower::ExportContent(bool openFolder, std::filesystem::path* written)
{
    std::shared_ptr<NodeTexture> texture = GetContentTexture();
    if (!texture) return false;
    // The name is the user's text: it must not reach outside the exports folder.
    std::string name = SanitizeFileName(Name.Text(), '_');
    if (name.empty() || name == "." || name == "..") name = "Thrower";
    std::filesystem::path path;
    if (!ExportTextureAsPng(texture->View(), name, path)) return false;
    if (written) *written = path;
    if (openFolder) ShellOpenPathOrNotify(path.parent_path());
    return true;
}

bool VThrower::BeginContentDraw()
{
    if (!ContentTarget) return false;
    ContentTarget->index = 1 - (ContentTarget->index & 1);
    if (FrameRenderCount == 0) DoubleFramebuffer::Clear(ContentTarget, glm::vec4(0.0f));
    return true;
}

void VThrower::RenderTextureToContent(std::shared_ptr<NodeTexture> texture)
{
    if (Override.current != ContentOverride_None || !texture) return;
    const bool first = FrameRenderCount == 0;
    if (!BeginContentDraw()) return;
    // The picture fills the content target; a later one in the same frame goes over what the
    // earlier ones left rather than replacing it.
    if (const GlFboRef current = CurrentFramebuffer())
    {
        const GlFboRef previous = first ? nullptr : ContentTarget->fbos[ContentTarget->index & 1];
        ContentDrawRecord record;
        record.fitMode = ContentFitMode_Stretch;
        record.blendMode = previous ? 0 : -1;
        const float k = static_cast<float>(current->GetWidth()) / static_cast<float>(std::max(1, Resolution.current.x));
        DrawContentTexture(record, texture.get(), previous.get(), *current, k);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ForwardThrowerTextureFromNode(this, nullptr, texture);
    ++FrameRenderCount;
}

void VThrower::RenderSourceToContent(VRenderToCanvasOrObjectNode& source)
{
    if (Override.current != ContentOverride_None) return;
    if (!BeginContentDraw()) return;
    const GlFboRef current = CurrentFramebuffer();
    if (!current) return;
    // The node's placed picture goes over what earlier nodes drew this frame, with its blend
    // mode; the first one of the frame is a plain copy.
    const GlFboRef previous = FrameRenderCount > 0 ? ContentTarget->fbos[ContentTarget->index & 1] : nullptr;
    const NodeTextureRef before = previous ? NodeTexture::OfFramebuffer(previous) : nullptr;
    const float k = static_cast<float>(current->GetWidth()) / static_cast<float>(std::max(1, Resolution.current.x));
    DrawActorContentTexture(source, before.get(), *current, k);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ForwardThrowerTextureFromNode(this, &source, source.GetOutputTexture());
    ++FrameRenderCount;
}

void VThrower::RenderTexturesToContentAreas(const std::vector<std::shared_ptr<NodeTexture>>& textures)
{
    if (Override.current != ContentOverride_None || textures.empty()) return;
    for (const auto& t : textures)
        if (t) RenderTextureToContent(t);
}

bool VThrower::CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point,
                                    bool recordUndo)
{
    (void)recordUndo;
    if (!ContentSources) return false;
    bool added = false;
    for (InputContentArea* area : areas)
    {
        if (!area) continue;
        OutputContentArea* out = ContentSources->CreateOutputArea(area, point ? *point : glm::vec2(0.0f), point != nullptr);
        if (!out) continue;
        ContentSources->AddArea(out);
        added = true;
    }
    // The canvas maps and the inspector's rows tell the areas apart by their letters.
    if (added) ContentSources->RelabelAreas();
    return added;
}

void VThrower::UpdateContent()
{
    if (!ContentTarget) return;
    if (Override.current != ContentOverride_None)
    {
        if (Override.current == ContentOverride_EditColor)
            DoubleFramebuffer::Clear(ContentTarget, glm::vec4(Color.current, 1.0f));
        else if (OverrideFrame)
            OverrideFrame->Render(Resolution.current, CurrentFramebuffer());
        ContentState = ContentState_Override;
        return;
    }
    if (FrameRenderCount != 0)
        ContentState = ContentState_Nodes;
    else
    {
        // The canvas maps hand the areas of canvases that drew this frame over as a picture
        // (the branch above); here nothing came.
        DoubleFramebuffer::Clear(ContentTarget, glm::vec4(0.0f));
        ContentState = ContentState_None;
        if (ContentSources && !ContentSources->Blocks.empty()) ContentState = ContentState_Canvas;
    }
    // A canvas showing its test picture draws nothing the canvas maps could hand over: its
    // areas are drawn here, over whatever else the thrower got, where they lie.
    const int overridden = ContentSources ? DrawOverriddenSourceAreas(*ContentSources, *ContentTarget) : 0;
    // The surfaces it lights took the picture that layers or canvases drew when it was drawn,
    // and look no further this frame: they are handed the picture again with the test
    // pictures in it. Without such a draw they take the thrower's picture as it ends the frame.
    if (overridden > 0 && FrameRenderCount != 0) ForwardThrowerTextureFromNode(this, nullptr, GetContentTexture());
}

void VThrower::UpdateFrame()
{
    // The look-at mode keeps the lens on the observed objects while they stay in the image.
    UpdateLookAt();
    // The target is made here, on the first frame that runs with a GL context, and follows
    // the resolution and this machine's downsampling.
    if (ResizeContentTarget())
    {
        SetContentOverrideMode(Override.current);
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        InvalidateContent();
        UpdateCamera(true);
    }
    UpdateContent();
}

// ---- JSON ------------------------------------------------------------------------------------

void VThrower::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    w.Key("Resolution");
    w.StartArray();
    w.Int(Resolution.current.x);
    w.Int(Resolution.current.y);
    w.EndArray();
    if (ContentSources) ContentSources->WriteJson(w);
    w.Key("Type");
    w.Int(Shape);
    w.Key("Flip");
    w.Bool(Flip.current);
    WriteNDisplayJson(w, NDisplayEnabled.current, ShareName.Text(), FrameSync.current, SurfaceSync.current,
                      GpuIndex.current);
    w.Key("Capture");
    WriteFrustumJson(w);
    w.EndObject();
}

namespace
{
bool ReadIntMember(const char* key, const JsonValue& json, int32_t& out)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return false;
    out = SaturatingInt32(v->GetDouble());
    return true;
}
}  // namespace

void VThrower::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    glm::ivec2 resolution(1920, 1080);
    ReadJsonIntPair("Resolution", data, resolution.x, resolution.y);
    // A picture needs at least one pixel each way.
    resolution = glm::max(resolution, glm::ivec2(1));
    Resolution.SetSilently(resolution);
    if (ContentTarget) ResizeContentTarget();
    UpdateThrowRatio();
    UpdateCamera(true);

    if (ContentSources) ContentSources->ReadJson(data);

    const int32_t previousShape = Shape;
    int32_t shape = Shape;
    if (ReadIntMember("Type", data, shape)) Shape = shape;
    Flip.SetSilently(FindJsonMember("Flip", data) && FindJsonMember("Flip", data)->IsTrue());

    int32_t sourceType = 0;
    if (ReadIntMember("SourceType", data, sourceType) && sourceType == 1)
        LogMessage("Texture share with thrower", LogLevel_Warning,
                   "Texture share functionality with thrower has been removed. Please use Set Texture.");

    const JsonValue* nd = FindJsonMember("nDisplay", data);
    if (nd && nd->IsObject())
    {
        if (const JsonValue* v = FindJsonMember("enabled", *nd)) NDisplayEnabled.SetSilently(v->IsTrue());
        if (const JsonValue* v = FindJsonMember("shareName", *nd); v && v->IsString()) ShareName.SetText(v->GetString());
        int32_t value = 0;
        if (ReadIntMember("frameSync", *nd, value)) FrameSync.SetSilently(value);
        if (ReadIntMember("surfaceSync", *nd, value)) SurfaceSync.SetSilently(value);
        if (ReadIntMember("gpuIndex", *nd, value)) GpuIndex.SetSilently(value);
    }

    if (const JsonValue* capture = FindJsonMember("Capture", data))
    {
        ReadFrustumJson(*capture);
        UpdateCamera(true);
    }
    if (const JsonValue* setup = FindJsonMember("Setup", data); setup && (setup->IsObject() || setup->IsArray()))
        LogMessage("Thrower", LogLevel_Warning, "Thrower setup was discontinued since v4.12. Please use Layer Layouts.");

    if (Shape != previousShape) BuildModel();
    if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
}

// ---- the kind --------------------------------------------------------------------------------

void RegisterThrowerKind()
{
    RegisterStageObjectMaker(ViewportActorType_Thrower,
                             StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue&) {
                                                  return static_cast<ViewportActor*>(CreateObject<VThrower>(
                                                      id, position, ThrowerShape_Perspective, 2));
                                              },
                                              false});
}

void UnregisterThrowerKind() { UnregisterStageObjectMaker(ViewportActorType_Thrower); }
