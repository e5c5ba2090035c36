#include "stage/objects/Canvas.h"

#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FrameBudget.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "contentoverride/ContentOverride.h"
#include "stage/outputs/ContentSource.h"
#include "platform/RedrawAll.h"
#include "stage/ContentDrawing.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageObjectJson.h"
#include "ui/PropertyEditors.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr glm::vec4 kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};
constexpr glm::vec4 kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};
// A texture handed to the canvas goes over what the frame has drawn so far ("Normal").
constexpr int32_t kOverBlendMode = 0;

glm::ivec2 FramebufferSize(const DoubleFramebufferRef& pair)
{
    if (!pair || !pair->fbos[0]) return glm::ivec2(0, 0);
    return glm::ivec2(pair->fbos[0]->GetWidth(), pair->fbos[0]->GetHeight());
}
}  // namespace

VCanvas* AsCanvas(VXObject* object) { return dynamic_cast<VCanvas*>(object); }

VCanvas::VCanvas(uint32_t id, glm::ivec2 resolution)
    : ViewportActor(id, glm::vec3(0.0f), glm::vec3(0.0f)),
      Resolution(this, PropId_CanvasResolution, resolution, RecordPropertyChange),
      mTakenResolution(glm::max(resolution, glm::ivec2(1)))
{
    Framebuffers = MakeDoubleFramebuffer();
    EnsureFramebuffers(Resolution.Value());
    Type = ViewportActorType_Canvas;
    DragKind = kDragKindCanvas;
    mSourceEntry = std::make_unique<ContentSource>(this);
    mSourceEntry->OwnedByObject = true;
    SourceEntry = mSourceEntry.get();
    AddProperty(&Resolution);
    CapabilityFlags = CapabilityFlags_RunOnMachines | CapabilityFlags_OffersContent | CapabilityFlags_HasContentOverride;
    CreateContentHolders();
}

VCanvas::~VCanvas()
{
    {
        // The entry's areas go with the canvas; their removal is part of the canvas's own.
        ScopedUndoSuppress quiet;
        SourceEntry = nullptr;
        mSourceEntry.reset();
    }
    Framebuffers.reset();
}

bool VCanvas::EnsureFramebuffers(glm::ivec2 size)
{
    if (size.x < 1 || size.y < 1) return false;
    if (!EnsureDoubleFramebuffer(size.x, size.y, Framebuffers)) return false;
    // New targets hold nothing yet: a disabled canvas clears them to black again.
    BlackSinceLastDraw = false;
    ClearedWhileDisabled = false;
    mHanded.reset();
    return true;
}

GlFboRef VCanvas::CurrentFramebuffer() const
{
    if (!Framebuffers) return nullptr;
    return Framebuffers->fbos[Framebuffers->index & 1u];
}

std::shared_ptr<NodeTexture> VCanvas::GetContentTexture()
{
    if (mHanded) return mHanded;
    GlFboRef fbo = CurrentFramebuffer();
    return fbo ? NodeTexture::OfFramebuffer(fbo) : nullptr;
}

bool VCanvas::IsEffectivelyDisabled() const
{
    return IsContentSourceDisabled(this);
}

void VCanvas::ReleaseOverrideFrame()
{
    if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
}

bool VCanvas::BeginComposite(GlFboRef& previous, bool nodePresent)
{
    if (IsEffectivelyDisabled() || Override.Value() != 0) return false;
    if (!Framebuffers || !Framebuffers->fbos[0] || !Framebuffers->fbos[1]) return false;
    previous = CurrentFramebuffer();
    Framebuffers->index ^= 1u;
    (void)nodePresent;
    mHanded.reset();
    BlackSinceLastDraw = false;
    if (FrameRenderCount == 0 && FrameNodes.empty())
    {
        DoubleFramebuffer::Clear(Framebuffers, kTransparentBlack);
        previous = nullptr;
    }
    return true;
}

void VCanvas::RenderTextureToContent(std::shared_ptr<NodeTexture> texture)
{
    if (!texture) return;
    const NodeTextureRef handedSoFar = HandedSoFar();
    GlFboRef previous;
    if (!BeginComposite(previous, false)) return;
    const GlFboRef current = CurrentFramebuffer();
    FrameBudgetPass pass(current->GetWidth(), current->GetHeight(), "Canvas \"%s\"", Name.Text());
    const float ratio = ContentRatio();
    const unsigned background = handedSoFar ? handedSoFar->GetId() : previous ? previous->GetColourTexture() : 0;
    RenderPlacement record;
    record.blendMode = background ? kOverBlendMode : -1;
    record.opacity = 1.0f;
    // With the project's pixel margin, as every other draw into content: the sampling stays off
    // the picture's edges.
    DrawTextureFitted(texture.get(), background, *current, glm::vec2(0.0f), ratio, glm::vec2(1.0f), record,
                      TexelPrecision());
    // A texture handed over directly is never taken as unchanged.
    ++mCompositesThisFrame;
    mFirstComposite = CompositeKey{};
    if (SourceEntry) SourceEntry->UpdateAreas();
    ++FrameRenderCount;
}

void VCanvas::ResetFrameContent()
{
    FrameNodes.clear();
    mCompositesLastFrame = mCompositesThisFrame;
    mCompositesThisFrame = 0;
}

NodeTextureRef VCanvas::HandedSoFar() const
{
    return FrameRenderCount == 0 && FrameNodes.empty() ? nullptr : mHanded;
}

void VCanvas::RenderSourceToContent(VRenderToCanvasOrObjectNode& node)
{
    const bool first = FrameRenderCount == 0 && FrameNodes.empty();
    if (first && !IsEffectivelyDisabled() && Override.Value() == 0 && Framebuffers && Framebuffers->fbos[0])
    {
        const GlFboRef shown = CurrentFramebuffer();
        const NodeTextureRef picture = node.GetOutputTexture();
        RenderPlacement record;
        record.clipMode = node.placement.clipMode;
        record.blendStrength = node.placement.blendStrength;
        record.blendMode = -1;  // the first composite draws over nothing
        if (picture && shown && !vxplatform::RedrawAllRequested() &&
            FittedDrawIsPlainCopy(*picture, {shown->GetWidth(), shown->GetHeight()},
                                  shown->GetFormat().colourInternalFormat, glm::vec2(0.0f), ContentRatio(),
                                  glm::vec2(1.0f), record))
        {
            // The frame's first composite would only copy the node's picture into a target of
            // its size: the canvas shows that picture itself. A second composite this frame
            // draws over it into the framebuffer, as it would over a drawn one.
            mHanded = picture;
            mFirstComposite = CompositeKey{};
            ++mCompositesThisFrame;
            BlackSinceLastDraw = false;
            NoteHandedNode(node);
            return;
        }
        const CompositeKey key{&node, picture ? picture->GetId() : 0u, picture ? picture->ContentGeneration() : 0u,
                               shown ? shown->Generation() : 0u, node.placement.clipMode, node.placement.blendStrength,
                               ContentRatio()};
        if (key.generation != 0 && mCompositesLastFrame == 1 && key == mFirstComposite)
        {
            ++mCompositesThisFrame;
            NoteHandedNode(node);
            return;
        }
        mFirstComposite = key;
    }
    NodeTextureRef before = HandedSoFar();
    GlFboRef previous;
    if (!BeginComposite(previous, true)) return;
    const GlFboRef current = CurrentFramebuffer();
    FrameBudgetPass pass(current->GetWidth(), current->GetHeight(), "Canvas \"%s\"", Name.Text());
    const float ratio = ContentRatio();
    if (!before && previous) before = NodeTexture::OfFramebuffer(previous);
    DrawActorContentTexture(node, before.get(), *current, ratio);
    if (++mCompositesThisFrame == 1) mFirstComposite.target = current->Generation();
    NoteHandedNode(node);
}

float VCanvas::ContentRatio() const
{
    return static_cast<float>(Framebuffers->fbos[0]->GetWidth()) / static_cast<float>(std::max(1, Resolution.Value().x));
}

void VCanvas::NoteHandedNode(VRenderToCanvasOrObjectNode& node)
{
    if (SourceEntry) SourceEntry->UpdateAreas();
    if (node.OwningLayer())
    {
        if (std::find(FrameNodes.begin(), FrameNodes.end(), &node) == FrameNodes.end()) FrameNodes.push_back(&node);
    }
    else
    {
        ++FrameRenderCount;
    }
}

bool VCanvas::FitFramebuffers()
{
    // The framebuffers follow the resolution, at a fraction of it on a machine that does not
    // show the canvas (unless it is never downsampled).
    const bool remade = ResizeRenderTarget(Framebuffers);
    const bool refused = Resolution.Value().x < 1 || Resolution.Value().y < 1 ||
                         (Framebuffers && Framebuffers->fbos[0] && FramebufferSize(Framebuffers) != RenderTargetSize());
    if (refused)
    {
        // A size they cannot take: the canvas keeps the resolution it had. Their own size is no
        // stand-in for it, being a fraction of it where the canvas is downsampled.
        Resolution.SetSilently(mTakenResolution);
        ResizeRenderTarget(Framebuffers);
    }
    else
        mTakenResolution = Resolution.Value();
    if (remade)
    {
        // New targets hold nothing yet: a disabled canvas clears them to black again (a new
        // resolution, a change of the machines it is shown on).
        BlackSinceLastDraw = false;
        ClearedWhileDisabled = false;
        mHanded.reset();
    }
    return remade;
}

void VCanvas::UpdateFrame()
{
    if (FitFramebuffers())
    {
        Override.SetSilently(Override.Value());
        ReleaseOverrideFrame();
        InvalidateContent();
    }
    // A picture handed on stays shown only while nodes drew this frame.
    if (Override.Value() != ContentOverride_None || IsEffectivelyDisabled() ||
        (FrameNodes.empty() && FrameRenderCount == 0))
        mHanded.reset();
    if (IsEffectivelyDisabled())
    {
        if (!ClearedWhileDisabled) DoubleFramebuffer::Clear(Framebuffers, kOpaqueBlack);
        ClearedWhileDisabled = true;
        return;
    }
    const int32_t mode = Override.Value();
    if (mode == ContentOverride_EditColor)
    {
        DoubleFramebuffer::Clear(Framebuffers, glm::vec4(Color.Value(), 1.0f));
        ContentState = ContentState_Override;
    }
    else if (mode != ContentOverride_None)
    {
        if (ClearedWhileDisabled) ReleaseOverrideFrame();
        if (OverrideFrame) OverrideFrame->Render(Resolution.Value(), CurrentFramebuffer());
        ContentState = ContentState_Override;
    }
    else if (!FrameNodes.empty() || FrameRenderCount > 0)
    {
        ContentState = ContentState_Nodes;
    }
    else
    {
        // Both targets stay black until something draws again: clearing them every idle
        // frame would only cost two full-size passes.
        if (!BlackSinceLastDraw) DoubleFramebuffer::Clear(Framebuffers, kOpaqueBlack);
        BlackSinceLastDraw = true;
        ContentState = ContentState_None;
    }
    if (ContentState != ContentState_None) BlackSinceLastDraw = false;
    ClearedWhileDisabled = false;
}

void VCanvas::OnOwnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(PropId_CanvasResolution))
    {
        // Sized for this machine at once: an undo or a peer's edit makes no full-size
        // framebuffers for the frame step to shrink again.
        if (FitFramebuffers())
        {
            ReleaseOverrideFrame();
            InvalidateContent();
        }
        RequestStageRoutingRefresh();
    }
    else if (propertyId == static_cast<int>(PropId_Disabled))
    {
        ReleaseOverrideFrame();
        InvalidateContent();
    }
}

void VCanvas::DrawResolutionField(const char* label)
{
    // The framebuffers are fitted before the edit is recorded: a size they refuse is put back
    // to the one the edit started from, so it leaves no undo step that would undo nothing and
    // redo the refused size.
    const bool committed = DragResolutionProperty(label, Resolution, [this] {
        const glm::ivec2 asked = Resolution.Value();
        const glm::ivec2 started = Resolution.previous;
        FitFramebuffers();
        if (Resolution.Value() == asked) return;
        Resolution.SetSilently(started);
        FitFramebuffers();
    });
    // While it is dragged the per-frame step follows the new size; the override frame and the
    // content are made again from it.
    if (ImGui::IsItemEdited())
    {
        ReleaseOverrideFrame();
        InvalidateContent();
    }
    if (committed)
    {
        OnPropertyChanged(static_cast<int>(PropId_CanvasResolution));
        InvalidateContentSources();
    }
}

void VCanvas::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    w.Key("Res");
    w.StartArray();
    w.Int(Resolution.Value().x);
    w.Int(Resolution.Value().y);
    w.EndArray();
    w.Key("VXId");
    w.Uint(SourceEntry && SourceEntry->DefaultArea ? SourceEntry->DefaultArea->VXId() : kNullObjectRef);
    w.Key("Hash");
    w.String(SourceEntry ? SourceEntry->HashText() : std::string());
    w.Key("Blocks");
    w.StartArray();
    if (SourceEntry)
        for (InputContentArea* area : SourceEntry->Areas)
        {
            w.StartObject();
            WriteObjectIdentity(*area, w);
            area->WriteJson(w);
            w.EndObject();
        }
    w.EndArray();
    w.EndObject();
}

void VCanvas::ReadDataJson(const JsonValue& data)
{
    glm::ivec2 res = kDefaultResolution;
    if (const JsonValue* r = FindJsonMember("Res", data); r && r->IsArray() && r->Size() >= 2 && (*r)[0].IsInt() &&
                                                          (*r)[1].IsInt())
        res = glm::ivec2((*r)[0].GetInt(), (*r)[1].GetInt());
    // A file's size the framebuffers cannot take keeps the resolution the canvas has.
    if (res.x < 1 || res.y < 1)
    {
        LogMessage("Viewport", LogLevel_Warning, "Canvas \"%s\": resolution %d x %d refused", Name.Text(), res.x,
                   res.y);
        res = mTakenResolution;
    }
    Resolution.SetSilently(res);
    // The machines it runs on are read before "Data": the framebuffers are sized for this one.
    FitFramebuffers();
    if (SourceEntry && data.IsObject()) SourceEntry->ReadJson(data, this);
    ReleaseOverrideFrame();
}

bool HasCanvasData(const JsonValue& json)
{
    const JsonValue* data = json.IsObject() ? FindJsonMember("Data", json) : nullptr;
    return data && (data->IsObject() || data->IsArray());
}

VCanvas* CreateCanvasFromJson(uint32_t requestedId, const JsonValue& json)
{
    if (!HasCanvasData(json)) return nullptr;
    VCanvas* canvas = CreateObject<VCanvas>(requestedId, VCanvas::kDefaultResolution);
    ReadJson(*canvas, json);
    return canvas;
}
