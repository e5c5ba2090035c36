#include "stage/objects/VFixture.h"

#include "core/object/MasterObjectList.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "stage/outputs/VideoOutputController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "contentoverride/ContentOverride.h"
#include "dmx/FixtureLibrary.h"
#include "stage/outputs/ContentSource.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ContentDrawing.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "render/shaders/GlTexture.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
constexpr glm::ivec2 kNewFixtureResolution{320, 320};
constexpr glm::ivec2 kFileDefaultResolution{960, 540};
constexpr int kMaxFixtureSide = 8192;
// The Euler angles (radians) of a fixture made from a file: the panel stands upright.
constexpr glm::vec3 kFileRotation{1.5707964f, 0.0f, 0.0f};

glm::ivec2 UsableResolution(glm::ivec2 r) { return glm::clamp(r, glm::ivec2(1), glm::ivec2(kMaxFixtureSide)); }

bool ReadWhole(const char* key, const JsonValue& json, int32_t& out)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsNumber()) return false;
    out = v->IsInt() ? v->GetInt() : SaturatingInt32(v->GetDouble());
    return true;
}

const FixtureModel* DefaultModel()
{
    const auto& source = GetFixtureObjectLinks().defaultModel;
    return source ? source() : nullptr;
}

bool IsListed(const FixtureModel* model)
{
    if (!model) return false;
    for (const auto& listed : GetFixtureTemplates())
        if (listed.get() == model) return true;
    return false;
}

const FixtureModel* ListedByName(const std::string& name) { return FindFixtureTemplate(name); }

// A negative universe keeps its meaning (the fixture writes nothing) as -1.
int32_t HeldUniverse(int32_t u) { return std::clamp(u, -1, kFixtureMaxStartUniverse); }
int32_t HeldChannel(int32_t c) { return std::clamp(c, 1, kFixtureMaxStartChannel); }
}  // namespace

FixtureObjectLinks& GetFixtureObjectLinks()
{
    static FixtureObjectLinks links;
    return links;
}

// ---- construction ----------------------------------------------------------------------------

VFixture::VFixture(uint32_t id, const glm::vec3& position, const FixtureModel* model, const glm::vec3& rotation)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Resolution(this, FixturePropId_Resolution, glm::ivec2(960, 540), RecordPropertyChange),
      StartUniverse(this, FixturePropId_StartUniverse, 1, RecordPropertyChange),
      StartChannel(this, FixturePropId_StartChannel, 1, RecordPropertyChange),
      Enabled(this, FixturePropId_Enabled, true, RecordPropertyChange),
      AllowPixelSplitting(this, FixturePropId_AllowPixelSplitting, true, RecordPropertyChange),
      Blending(this, FixturePropId_Blending, 0, RecordPropertyChange)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Resolution, &StartUniverse, &StartChannel, &Enabled, &AllowPixelSplitting, &Blending})
        AddProperty(p);
    Type = ViewportActorType_Fixture;
    if (!model)
    {
        model = DefaultModel();
        LogMessage("Fixture", LogLevel_Warning, "Applying default fixture");
    }
    mModel = model;
    if (model)
    {
        mModelName = model->templateName;
        Name.SetText(model->productName.empty() ? model->templateName : model->productName);
    }
    RebuildMesh();
    Resolution.SetSilently(kNewFixtureResolution);
    Content.Ensure(Resolution.current);
    CapabilityFlags = CapabilityFlags_ReceivesContent | CapabilityFlags_RunOnMachines | CapabilityFlags_HasContentOverride;
    CreateContentHolders();
    Rotation.SetSilently(glm::quat(rotation));
    WorldMatrix = glm::mat4(1.0f);
    UpdateWorldMatrix();
}

VFixture::~VFixture() { Content.Release(); }

VFixture* VFixture::CreateFromJson(uint32_t requestedId, const JsonValue& json)
{
    const JsonValue* data = FindJsonMember("Data", json);
    const JsonValue* name = data && data->IsObject() ? FindJsonMember("Fixture", *data) : nullptr;
    if (!name || !name->IsString())
    {
        LogMessage("Fixture", LogLevel_Warning, "A stored fixture names no fixture model: it is kept as stored, not shown");
        return nullptr;
    }
    const FixtureTemplateList& models = GetFixtureTemplates();
    const FixtureModel* model = ListedByName(name->GetString());
    if (!model && !models.empty()) model = models.front().get();
    VFixture* fixture = CreateObject<VFixture>(requestedId, ReadJsonPosition(json), model, kFileRotation);
    fixture->PixelsDirty = true;
    return fixture;
}

// ---- model and shape -------------------------------------------------------------------------

const FixtureModel* VFixture::Model()
{
    // Models are released by a project reset and by the template library: the pointer is used
    // only while the list (or the default) still holds it.
    const FixtureModel* fallback = DefaultModel();
    if (mModel && (mModel == fallback || IsListed(mModel)))
    {
        // A template renamed in the fixture editor keeps its fixtures: they are saved under
        // its new name. A stand-in keeps the name of the model it stands in for.
        if (!mStandIn && mModel->templateName != mModelName) mModelName = mModel->templateName;
        return mModel;
    }
    const FixtureModel* found = ListedByName(mModelName);
    const FixtureModel* now = found ? found : fallback;
    mStandIn = !found && !mModelName.empty();
    if (now != mModel)
    {
        mModel = now;
        PixelsDirty = true;
        RebuildMesh();
    }
    return mModel;
}

void VFixture::SetModel(const FixtureModel* model)
{
    mModel = model ? model : DefaultModel();
    mModelName = mModel ? mModel->templateName : std::string();
    mStandIn = false;
    ModelChanged();
}

void VFixture::ModelChanged()
{
    PixelsDirty = true;
    RebuildMesh();
}

void VFixture::RebuildMesh()
{
    // The panel lies in the local XZ plane facing +Y, the model's centimetres in metres.
    const FixtureModel* model = mModel;
    const float w = (model ? model->width : 100.0f) * 0.01f, h = (model ? model->height : 100.0f) * 0.01f;
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->positions = {{-w / 2, 0.0f, -h / 2}, {-w / 2, 0.0f, h / 2}, {w / 2, 0.0f, -h / 2}, {w / 2, 0.0f, h / 2}};
    mesh->texCoords = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    mesh->normals.assign(4, glm::vec3(0.0f, 1.0f, 0.0f));
    mesh->indices = {0, 1, 2, 2, 1, 3};
    Mesh = mesh;
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
    BakeMesh.reset();
    Content.Shading().MarkBatchDirty();
}

SurfacePlacement VFixture::Placement()
{
    if (!BakeMesh && Mesh) BakeMesh = std::make_shared<TriangleMesh>(*Mesh);
    return PlacementOf(*this, BakeMesh);
}

std::shared_ptr<TriangleMesh> VFixture::BuildWorldMesh()
{
    const SurfacePlacement p = Placement();
    if (!p.bakeMesh) return nullptr;
    auto mesh = std::make_shared<TriangleMesh>(*p.bakeMesh);
    for (glm::vec3& v : mesh->positions) v *= p.scale;
    return mesh;
}

void VFixture::ConstrainSize()
{
    HoldSizeComponent(1, 1.0f);
    Content.Shading().MarkBatchDirty();
}

FixtureDmxPlacement VFixture::DmxPlacement() const
{
    FixtureDmxPlacement placement;
    placement.startUniverse = StartUniverse.current;
    placement.startChannel = StartChannel.current;
    placement.allowPixelSplitting = AllowPixelSplitting.current;
    const VideoOutputController* outputs = GetVideoOutputController();
    placement.dimming = (outputs ? outputs->MasterOpacity.current : 1.0f) * Opacity.current;
    return placement;
}

glm::ivec2 VFixture::DmxEndAddress()
{
    const FixtureModel* model = Model();
    if (!model) return {StartUniverse.current, StartChannel.current};
    const long end = FixtureDmxEnd(*model, DmxPlacement());
    // Divided rounding down: with a start universe of -1 (nothing is written) the end lies in
    // that universe, where a division toward zero showed universe 0 and a negative channel.
    const long universe = end >= 0 ? end / 512 : -((511 - end) / 512);
    return {static_cast<int32_t>(universe), static_cast<int32_t>(end - universe * 512)};
}

void VFixture::WriteDmx(vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written)
{
    // In a cluster each fixture is written by the machines its work-on settings select.
    WorkOnSelection selection{WorkOn.Items(), AutoWorkMode.current, ShownOnMachines};
    if (GetClusterLink().IsEnabled() && IsExcludedByWorkOn(selection, true)) return;
    Pixels.WriteDmx(out, DmxPlacement(), written);
}

// ---- property rules --------------------------------------------------------------------------

void VFixture::OnOwnPropertyChanged(int id)
{
    switch (id)
    {
    case FixturePropId_Resolution:
    {
        const glm::ivec2 wanted = UsableResolution(Resolution.current);
        if (wanted != Resolution.current) Resolution.SetSilently(wanted);
        const bool made = Content.Ensure(wanted);
        if (made || Content.Size() == wanted)
        {
            if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
            InvalidateContent();
        }
        else if (Content.Size() != glm::ivec2(0))
            Resolution.SetSilently(Content.Size());
        InvalidateContentSources();
        break;
    }
    // Records and peers may carry any address: it is held to what the inspector allows.
    case FixturePropId_StartUniverse:
        if (StartUniverse.current != HeldUniverse(StartUniverse.current))
            StartUniverse.SetSilently(HeldUniverse(StartUniverse.current));
        break;
    case FixturePropId_StartChannel:
        if (StartChannel.current != HeldChannel(StartChannel.current))
            StartChannel.SetSilently(HeldChannel(StartChannel.current));
        break;
    case PropId_ObservedObjects: PixelsDirty = true; break;
    default: break;
    }
}

bool VFixture::CanObserve(const ViewportActor& object) const
{
    return IsObservableThrower(*this, object);
}

bool VFixture::TryAddObservedObjects(const std::vector<ViewportActor*>& objects)
{
    return AddSurfaceThrowers(*this, objects);
}

bool VFixture::TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects)
{
    return RemoveObservedIfAny(*this, objects);
}

bool VFixture::CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point, bool)
{
    return CreateSurfaceContentSources(*this, areas, point);
}

// ---- content ---------------------------------------------------------------------------------

void VFixture::RenderTextureToContent(std::shared_ptr<NodeTexture> texture)
{
    Content.RenderTexture(*this, texture, Resolution.current.x);
}

void VFixture::RenderSourceToContent(VRenderToCanvasOrObjectNode& source)
{
    Content.RenderSource(*this, source, Resolution.current.x);
}

void VFixture::RenderTextureToContentArea(const RenderPlacement&, ViewportActor* thrower, std::shared_ptr<NodeTexture> texture)
{
    auto* source = dynamic_cast<VThrower*>(thrower);
    if (!source || !texture) return;
    ProjectionSource projection = ProjectionSourceOf(*source);
    projection.content = std::move(texture);
    Content.RenderProjected(*this, Placement(), projection);
}

void VFixture::RenderTexturesToContentAreas(const std::vector<std::shared_ptr<NodeTexture>>&) { Content.RenderAreas(*this); }

void VFixture::UpdateFrame()
{
    const FixtureModel* model = Model();
    if (PixelsDirty || !Pixels.HasGpuObjects())
    {
        // The pixel layout is built again from the model; the sampling starts next frame.
        Pixels.Rebuild(model);
        PixelsDirty = false;
        return;
    }
    if (ResizeRenderTarget(Content.Buffers()) && HasCapability(CapabilityFlags_HasContentOverride))
    {
        SetContentOverrideMode(Override.current);
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        InvalidateContent();
    }
    UpdateContent();
}

void VFixture::UpdateContent()
{
    if (!Content.Current()) return;
    if (Override.current != ContentOverride_None)
    {
        if (Override.current == ContentOverride_EditColor)
            Content.Fill(glm::vec4(Color.current, 1.0f));
        else if (OverrideFrame)
            OverrideFrame->Render(Resolution.current, Content.Current());
        ContentState = ContentState_Override;
    }
    else if (FrameRenderCount != 0)
    {
        ContentState = ContentState_Nodes;
        std::vector<ProjectionSource> overridden;
        for (ViewportActor* a : ObservedObjects.items)
            if (auto* t = dynamic_cast<VThrower*>(a); t && t->ContentState == ContentState_Override)
                overridden.push_back(ProjectionSourceOf(*t));
        if (!overridden.empty()) Content.ProjectOver(Placement(), overridden);
        Content.RenderAreas(*this, true);
    }
    else
    {
        Content.ClearCurrent(glm::vec4(0.0f));
        ContentState = ContentState_None;
        if (ContentSources && !ContentSources->Blocks.empty())
        {
            RenderActorsToFbo(Content.Current().get(), *ContentSources, false);
            Content.Current()->MarkWritten();
            ContentState = ContentState_Canvas;
        }
        Content.RenderAreas(*this, true);
        // The throwers land in one pass that rewrites the panel's picture: at most 16, a
        // perspective thrower costing 1 of the budget of 24 and any other 6.
        std::vector<ProjectionSource> throwers;
        int budget = 24;
        for (ViewportActor* a : ObservedObjects.items)
        {
            auto* t = dynamic_cast<VThrower*>(a);
            if (!t) continue;
            budget -= t->Shape == ThrowerShape_Perspective ? 1 : 6;
            if (budget < 0 || throwers.size() >= 16) break;
            throwers.push_back(ProjectionSourceOf(*t));
        }
        if (!ObservedObjects.items.empty())
        {
            if (!throwers.empty()) Content.ProjectAll(Placement(), throwers, Blending.current);
            ContentState = ContentState_Throwers;
        }
    }
    // Content that went away is sampled once more, so the pixels follow it to black.
    Pixels.SampleFrame(ContentState, Content.Current()->GetColourTexture());
}

// ---- drawing ---------------------------------------------------------------------------------

void VFixture::DrawInViewport(bool decorated)
{
    if (!Mesh || Mesh->Empty()) return;
    const glm::mat4 model = GetModelMatrix();
    // The pixels, each a square of its colour; the panel's content alone (no pixels yet).
    if (!Pixels.Pixels().empty() && Pixels.HasGpuObjects())
        Pixels.Draw(model);
    else if (GlProgramRef program = UseBuiltinShader(Shader_TexturedSurface))
    {
        const GlFboRef content = Content.Current();
        GLint src = GL_ONE, dst = GL_ZERO;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        const GLboolean blend = glIsEnabled(GL_BLEND), cull = glIsEnabled(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        program->Bind();
        ApplyViewportMatrices(*program, model);
        program->Uniform("tex0", 0);
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        program->Uniform("uShaded", false);
        program->Uniform("uOpacity", 1.0f);
        program->Uniform("uMasked", false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, content ? content->GetColourTexture() : 0);
        {
            // Shrunk or stretched to wherever the panel stands, its picture is read bilinear
            // and held at its edges (a framebuffer's own filter takes the nearest texel when
            // shrunk, and its wrap brings in the opposite border).
            const ScopedSampler seen(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
            DrawTriangleMeshNow(*Mesh);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
    if (decorated)
    {
        glmat::PushModelView();
        glmat::MultModelView(model);
        DrawBoundingBox(Selected ? kViewportSelectionColour : Color.current);
        glmat::PopModelView();
    }
}

void VFixture::ReleaseOwnResources()
{
    Content.Shading().Release();
    Pixels.ReleaseGpuObjects();
    BakeMesh.reset();
}

// ---- JSON ------------------------------------------------------------------------------------

void VFixture::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    // The fixture's own resolution, not its content's size: a machine that the fixture is
    // shown elsewhere from keeps the content at a fraction of it, and a refused size has
    // already set the resolution back to what the buffers took.
    w.Key("Resolution");
    w.StartArray();
    w.Int(Resolution.current.x);
    w.Int(Resolution.current.y);
    w.EndArray();
    if (ContentSources) ContentSources->WriteJson(w);
    // Throwers not looked up yet (a fixture read or pasted this frame, whose record is written
    // at once) are written back as read.
    if (!ObservedObjects.items.empty() || !PendingObserved.empty())
    {
        w.Key("Observed");
        w.StartArray();
        for (ViewportActor* a : ObservedObjects.items)
            if (a) w.Uint(a->VXId());
        for (const PendingObjectRef& r : PendingObserved) WriteStoredObjectRef(w, r);
        w.EndArray();
    }
    // A model that is no longer listed is still the fixture's by name.
    if (Model() || !mModelName.empty()) w.Member("Fixture", mModelName);
    JsonWriteBool(w, "Enabled", Enabled.current);
    JsonWriteBool(w, "AllowPixelSplitting", AllowPixelSplitting.current);
    w.Key("Blending");
    w.Int(Blending.current);
    w.Key("Start universe");
    w.Int(StartUniverse.current);
    w.Key("Start channel");
    w.Int(StartChannel.current);
    w.EndObject();
}

void VFixture::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    glm::ivec2 resolution = kFileDefaultResolution;
    ReadJsonIntPair("Resolution", data, resolution.x, resolution.y);
    const glm::ivec2 usable = UsableResolution(resolution);
    if (usable != resolution)
        LogMessage("Fixture", LogLevel_Warning, "\"%s\": resolution %d x %d held to %d x %d", Name.Text(), resolution.x,
                   resolution.y, usable.x, usable.y);
    Resolution.SetSilently(usable);
    if (Content.Size() != usable)
    {
        Content.Ensure(usable);
        Content.Shading().Release();
    }
    // Observed throwers by number or 16-letter key, found once every object exists.
    if (const JsonValue* observed = FindJsonMember("Observed", data); observed && observed->IsArray())
        for (rapidjson::SizeType i = 0; i < observed->Size(); ++i)
        {
            const ObjectRef ref = ReadObjectRefValue((*observed)[i]);
            if (!ref.valid) continue;
            PendingObjectRef pending;
            pending.byId = ref.byId;
            pending.id = ref.byId ? ref.id : -1;
            if (!ref.byId && ref.key) pending.key.assign(ref.key, kObjectKeyLength);
            pending.pending = true;
            PendingObserved.push_back(std::move(pending));
        }
    if (ContentSources) ContentSources->ReadJson(data);
    int32_t number = 0;
    if (ReadWhole("SourceType", data, number) && number == 3)
        LogMessage("Parallel bake", LogLevel_Warning,
                   "Parallel bake functionality with video screens has been removed. Please use Throwers.");
    if (const JsonValue* name = FindJsonMember("Fixture", data); name && name->IsString())
    {
        const FixtureModel* found = ListedByName(name->GetString());
        if (found)
            SetModel(found);
        else
        {
            LogMessage("Fixture", LogLevel_Warning, "\"%s\" missing. Using default dmx fixture.", name->GetString());
            // The name stays the fixture's, so a save keeps it for when the model returns.
            mModelName = name->GetString();
            mStandIn = true;
        }
    }
    if (const JsonValue* v = FindJsonMember("Enabled", data)) Enabled.SetSilently(v->IsBool() && v->GetBool());
    if (const JsonValue* v = FindJsonMember("AllowPixelSplitting", data))
        AllowPixelSplitting.SetSilently(v->IsBool() && v->GetBool());
    if (ReadWhole("Blending", data, number)) Blending.SetSilently(number);
    // Addresses from files are held to the inspector's range: no pixel may land past the DMX
    // output buffer.
    if (ReadWhole("Start universe", data, number))
    {
        if (number != HeldUniverse(number))
            LogMessage("Fixture", LogLevel_Warning, "\"%s\": start universe %d held to %d", Name.Text(), number,
                       HeldUniverse(number));
        StartUniverse.SetSilently(HeldUniverse(number));
    }
    if (ReadWhole("Start channel", data, number))
    {
        if (number != HeldChannel(number))
            LogMessage("Fixture", LogLevel_Warning, "\"%s\": start channel %d held to %d", Name.Text(), number,
                       HeldChannel(number));
        StartChannel.SetSilently(HeldChannel(number));
    }
    if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    PixelsDirty = true;
}

// ---- the stage's fixtures -------------------------------------------------------------------

const FixtureModel* FixtureModelOf(ViewportActor& object)
{
    auto* fixture = object.Type == ViewportActorType_Fixture ? dynamic_cast<VFixture*>(&object) : nullptr;
    return fixture ? fixture->Model() : nullptr;
}

void RebuildFixturesUsingModel(const FixtureModel& model)
{
    std::vector<ViewportActor*> fixtures;
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    for (ViewportActor* a : fixtures)
        if (auto* fixture = dynamic_cast<VFixture*>(a); fixture && fixture->Model() == &model) fixture->ModelChanged();
}

// ---- maker -----------------------------------------------------------------------------------

void RegisterFixtureKind()
{
    // The maker has made the fixture from "Data" already; the factory reads the common keys.
    RegisterStageObjectMaker(ViewportActorType_Fixture,
                             StageObjectMaker{[](uint32_t id, const glm::vec3&, const JsonValue& json) {
                                                  return static_cast<ViewportActor*>(VFixture::CreateFromJson(id, json));
                                              },
                                              false});
}

void UnregisterFixtureKind() { UnregisterStageObjectMaker(ViewportActorType_Fixture); }
