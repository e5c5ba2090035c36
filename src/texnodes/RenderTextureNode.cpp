#include "texnodes/RenderTextureNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "platform/RedrawAll.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
RenderTextureTargetResolver gResolver;

constexpr int32_t kClipModeEnumeration = 5;
constexpr int32_t kBlendModeEnumeration = 6;
constexpr float kDegreesToRadians = 0.017453292f;
// The pin-rebuild notification.
constexpr int kPinsRebuiltPropertyId = 998;
}

void SetRenderTextureTargetResolver(RenderTextureTargetResolver resolver) { gResolver = std::move(resolver); }

RenderTextureTarget* ResolveRenderTextureTarget(VLayerNode& node) { return gResolver ? gResolver(node) : nullptr; }

namespace
{
// True when DrawTextureFitted maps every target pixel onto the same content pixel: no blend,
// the content exactly the target's size at its corner, unturned, unscaled, unflipped, at full
// opacity and without the texel clamp.
// (At full size the centre anchor places the content where the corner does.)
bool IsPlainCopy(const NodeTexture& content, glm::ivec2 target, int targetSamples, glm::vec2 fittedSize,
                 glm::vec2 flip, const RenderPlacement& record, float texelPrecision)
{
    return record.blendMode == -1 && record.x == 0 && record.y == 0 && record.angle == 0.0f &&
           record.opacity == 1.0f && record.scaleX == 1.0f && record.scaleY == 1.0f && flip == glm::vec2(0.0f) &&
           texelPrecision == 0.0f && targetSamples == 0 && content.GetWidth() == target.x &&
           content.GetHeight() == target.y && fittedSize == glm::vec2(target);
}
}

bool FittedDrawIsPlainCopy(const NodeTexture& content, glm::ivec2 targetSize, unsigned targetFormat, glm::vec2 flip,
                           float multiplier, glm::vec2 factors, const RenderPlacement& record, float texelPrecision)
{
    if (content.GetId() == 0 || !CopyKeepsEveryValue(content.GetInternalFormat(), targetFormat)) return false;
    const glm::vec2 size =
        FittedContentSize(record.clipMode, {content.GetWidth(), content.GetHeight()}, targetSize, factors, multiplier);
    return multiplier > 0.0f && size.x > 0.0f && size.y > 0.0f &&
           IsPlainCopy(content, targetSize, 0, size, flip, record, texelPrecision);
}

glm::vec2 FittedContentSize(int32_t clipMode, glm::ivec2 textureSize, glm::ivec2 targetSize, glm::vec2 factors,
                            float multiplier)
{
    if (textureSize.x < 1 || textureSize.y < 1 || targetSize.x < 1 || targetSize.y < 1) return glm::vec2(0.0f);
    const float a = static_cast<float>(textureSize.x) / static_cast<float>(textureSize.y);
    const float W = static_cast<float>(targetSize.x), H = static_cast<float>(targetSize.y);
    const float b = W / H;
    switch (clipMode)
    {
    case ClipMode_Fit:
        if (b < a) return {W, std::trunc(W / a)};
        return {std::trunc(H * a), H};
    case ClipMode_Crop:
        if (b > a) return {W, W / a};
        return {H * a, H};
    case ClipMode_Stretch: return {W, H};
    default:
        return {static_cast<float>(textureSize.x) * factors.x * std::fabs(multiplier),
                static_cast<float>(textureSize.y) * factors.y * std::fabs(multiplier)};
    }
}

bool DrawTextureFitted(const NodeTexture* content, unsigned backgroundTexture, const GlFbo& target,
                       glm::vec2 flip, float multiplier, glm::vec2 factors, const RenderPlacement& record,
                       float texelPrecision)
{
    if (!content || content->GetWidth() < 1 || content->GetHeight() < 1) return false;
    const glm::ivec2 T(target.GetWidth(), target.GetHeight());
    if (T.x < 1 || T.y < 1) return false;
    // Sampling is kept within [margin, 1 - margin]: past one half that interval would turn
    // inside out, and what a GPU samples then is its own guess. One half (the content's centre)
    // is as far as the margin goes; a negative one keeps nothing off the edges.
    texelPrecision = texelPrecision > 0.0f ? std::min(texelPrecision, 0.5f) : 0.0f;
    glm::vec2 size = FittedContentSize(record.clipMode, {content->GetWidth(), content->GetHeight()}, T, factors,
                                       multiplier);
    if (size.x <= 0.0f || size.y <= 0.0f) return false;
    if (IsPlainCopy(*content, T, target.GetSamples(), size, flip, record, texelPrecision))
    {
        // Every target pixel takes the same pixel of the content: the plain texture program
        // draws that for a third of the fitting program's cost. (A draw, not a copy or blit: it
        // sees every clear before it, as the fitting program does.)
        GlProgramRef plain = UseBuiltinShader(Shader_TextureMultiply);
        if (!plain) return false;
        ScopedGlDrawState saved;
        glmat::ScopedMatrices matrices;
        target.Bind();
        SetTargetViewport(T.x, T.y);
        glDisable(GL_BLEND);
        plain->Bind();
        plain->Uniform("tex0", 0);
        plain->Uniform("uMultipliers", glm::vec4(1.0f));
        plain->Uniform("uFlipX", false);
        plain->Uniform("uFlipY", false);
        BindTexture2D(content->GetId(), 0);
        DrawTexturedRect(*plain, GlRect{0.0f, 0.0f, static_cast<float>(T.x), static_cast<float>(T.y)});
        return true;
    }
    // One program per blend mode (-1, none, among them); a mode outside the list blends as
    // "Normal", as the shared formulas do.
    const int mode = record.blendMode == -1 || (record.blendMode >= 0 && record.blendMode <= 20) ? record.blendMode : 0;
    GlProgramRef program = UseBuiltinShaderVariant(Shader_FittedTextureBlend, mode);
    if (!program) return false;
    const float sign = multiplier < 0.0f ? -1.0f : 1.0f;

    ScopedGlDrawState saved;
    target.Bind();
    glViewport(0, 0, T.x, T.y);
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("tex0Size", glm::vec2(T));
    program->Uniform("tex1", 1);
    program->Uniform("tex1Size", size * sign);
    program->Uniform("tex1Offset", glm::vec3(static_cast<float>(-record.x), static_cast<float>(-record.y),
                                             -record.angle * kDegreesToRadians));
    program->Uniform("tex1Render", glm::vec3(record.anchorCenter ? 1.0f : 0.0f, record.blendStrength,
                                             record.opacity));
    program->Uniform("blendMode", record.blendMode);
    program->Uniform("texFlip", flip);
    program->Uniform("texScale", glm::vec2(record.scaleX, record.scaleY));
    program->Uniform("texel_precision", texelPrecision);
    // Without a background the program sees a transparent one.
    NodeTextureRef transparent;
    if (backgroundTexture == 0 && record.blendMode >= 0 && DefaultTextures().TransparentTexture)
        backgroundTexture = DefaultTextures().TransparentTexture->GetId();
    if (backgroundTexture == 0 && record.blendMode >= 0)
    {
        transparent = NodeTexture::Create(1, 1, GL_RGBA8);
        if (transparent)
        {
            const uint8_t clear[4] = {0, 0, 0, 0};
            glBindTexture(GL_TEXTURE_2D, transparent->GetId());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, clear);
            backgroundTexture = transparent->GetId();
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, content->GetId());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture);
    {
        // The content is stretched, shrunk or turned into place bilinear and held at its edges:
        // a node's picture is a framebuffer's, whose own wrap repeats past its edges (a stretched
        // border took in the opposite one) and whose own filter takes the nearest texel when it
        // is shrunk. Outside the content the program shows the background and reads none of it.
        ScopedSampler fitted(1, GL_LINEAR, GL_CLAMP_TO_EDGE);
        DrawProgramRectangle(program->GetId(), static_cast<float>(T.x), static_cast<float>(T.y), 0.0f, 0.0f,
                             static_cast<float>(T.x), static_cast<float>(T.y));
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

VRenderToCanvasOrObjectNode::VRenderToCanvasOrObjectNode(uint32_t id, const glm::vec2& position,
                                                         bool addDefaultPins)
    : VLayerNode(id, kRenderTextureNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    preview = true;
    nodeFlags = NodeFlag_DynamicPins | NodeFlag_PreviewIcon | NodeFlag_BypassIcon;
    if (!addDefaultPins) return;
    // The Mapping input names the target stage object or canvas; the resolver or the node's
    // own target stand in while the stage does not answer for it.
    AddInput(89, "Mapping", "Target mapping");
    AddInput(PinDataType_Texture, "Texture");
    AddFloatParameter(*this, "Opacity", 1.0f, 0.0f, 1.0f, kDragRate001x);
    auto* placementGroup = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Placement"));
    VIntegerInput* x = AddIntegerParameter(*this, "X", 0);
    VIntegerInput* y = AddIntegerParameter(*this, "Y", 0);
    VBooleanInput* anchor = AddBooleanParameter(*this, "Anchor at center", false);
    VIntegerInput* clip = AddIntegerParameter(*this, "Clip mode", 0);
    clip->SetEnumerator(kClipModeEnumeration);
    auto* blendingGroup = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Blending"));
    VIntegerInput* mode = AddIntegerParameter(*this, "Blend mode", 0);
    mode->SetEnumerator(kBlendModeEnumeration);
    VXFloatInput* strength = AddFloatParameter(*this, "Blend strength", 1.0f, 0.0f, 1.0f, kDragRate001x);
    AddFloatParameter(*this, "Angle [deg]", 0.0f, 4);
    AddFloatParameter(*this, "Scale X", 1.0f, 0.0f, 536870912.0f, kDragRate001x);
    AddFloatParameter(*this, "Scale Y", 1.0f, 0.0f, 536870912.0f, kDragRate001x);
    if (placementGroup)
    {
        placementGroup->AddToGroup(x);
        placementGroup->AddToGroup(y);
        placementGroup->AddToGroup(anchor);
    }
    if (blendingGroup)
    {
        blendingGroup->AddToGroup(mode);
        blendingGroup->AddToGroup(strength);
    }
    BindPins();
}

VRenderToCanvasOrObjectNode::~VRenderToCanvasOrObjectNode() { ReleaseTarget(); }

void VRenderToCanvasOrObjectNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kPinsRebuiltPropertyId) BindPins();
}

void VRenderToCanvasOrObjectNode::BindPins()
{
    bool missing = false;
    texturePin = InputNamed<VTextureInput>(*this, "Texture", missing);
    xPin = InputNamed<VIntegerInput>(*this, "X", missing);
    yPin = InputNamed<VIntegerInput>(*this, "Y", missing);
    opacityPin = InputNamed<VXFloatInput>(*this, "Opacity", missing);
    if (opacityPin)
    {
        opacityPin->minimum.SetSilently(0.0f);
        opacityPin->maximum.SetSilently(1.0f);
        opacityPin->dragRate.SetSilently(kDragRate001x);
    }
    bool angleMissing = false;
    anglePin = InputNamed<VXFloatInput>(*this, "Angle [deg]", angleMissing);
    if (!anglePin) anglePin = AddFloatParameter(*this, "Angle [deg]", 0.0f, 4);
    anchorPin = InputNamed<VBooleanInput>(*this, "Anchor at center", missing);
    clipModePin = InputNamed<VIntegerInput>(*this, "Clip mode", missing);
    blendModePin = InputNamed<VIntegerInput>(*this, "Blend mode", missing);
    blendStrengthPin = InputNamed<VXFloatInput>(*this, "Blend strength", missing);
    if (blendStrengthPin)
    {
        blendStrengthPin->minimum.SetSilently(0.0f);
        blendStrengthPin->maximum.SetSilently(1.0f);
        blendStrengthPin->dragRate.SetSilently(kDragRate001x);
    }
    bool optional = false;
    scalePin = InputNamed<VXFloatInput>(*this, "Scale", optional);
    scaleXPin = InputNamed<VXFloatInput>(*this, "Scale X", missing);
    scaleYPin = InputNamed<VXFloatInput>(*this, "Scale Y", missing);
    for (VXFloatInput* s : {scaleXPin, scaleYPin})
        if (s)
        {
            s->minimum.SetSilently(0.0f);
            s->dragRate.SetSilently(kDragRate001x);
        }
    // Older nodes carried a Canvas or Viewport-object input first, or a single "Scale" where
    // "Scale X" and "Scale Y" are now: such a node still runs (the one Scale sets both axes) and
    // asks to be made again, as every older pin set does.
    const bool oldTarget = !inputs.empty() && (inputs.front()->DataTypeId() == 16 || inputs.front()->DataTypeId() == 17);
    legacyBuild = missing || oldTarget;
}

namespace
{
// The stage object an older node's Viewport-object input holds: the connected output's, else
// its own pick.
ViewportActor* OldTargetActor(const VNodeInput* input)
{
    const auto* pin = dynamic_cast<const VFullElementInput*>(input);
    if (!pin) return nullptr;
    if (pin->connections.empty()) return pin->reference.current;
    const auto* source = dynamic_cast<const VFullElementOutput*>(pin->connections.front());
    return source ? source->object : nullptr;
}

// The stage objects that take a placed picture into their content.
bool TakesPlacedPictures(int32_t actorType)
{
    return actorType == kStageTypeVideoScreen || actorType == kStageTypeThrower || actorType == kStageTypeProjector ||
           actorType == kStageTypeFixture || actorType == kStageType3DModel;
}
}

void VRenderToCanvasOrObjectNode::RefreshStatus()
{
    // The node's own zero-size mark is kept by Update itself.
    uint32_t bits = 0;
    if (!inputs.empty() && inputs.front() && inputs.front()->DataTypeId() == PinDataType_ViewportObject)
    {
        // An older node's object input can hold any stage object; one that takes no picture
        // stops the node until it is changed.
        if (ViewportActor* actor = OldTargetActor(inputs.front()))
        {
            const auto& typeOf = GetStagePinLinks().actorType;
            if (typeOf && !TakesPlacedPictures(typeOf(actor))) bits = NodeStatus_IncompatibleObject;
        }
    }
    const uint32_t kept = statusBits & static_cast<uint32_t>(NodeStatus_InvalidInputOutput);
    if ((statusBits & ~kept) != bits)
    {
        if (statusBits & ~kept) ClearStatusBits(statusBits & ~kept);
        if (bits) SetStatusBits(bits);
    }
}

void VRenderToCanvasOrObjectNode::UpdateVramUsage()
{
    vramMB = renderTarget ? FboMemoryMegabytes(renderTarget.get()) : 0.0f;
}

void VRenderToCanvasOrObjectNode::ReleaseTarget()
{
    targetTexture.reset();
    if (!renderTarget) return;
    renderTarget.reset();
    UpdateVramUsage();
}

void VRenderToCanvasOrObjectNode::OnFrameEnd()
{
    if (ranThisFrame) return;
    ReleaseTarget();
    // The picture of the last run goes too: held, it would keep the memory its source just gave
    // back for as long as the layer stays idle.
    heldTexture.reset();
}

NodeTextureRef VRenderToCanvasOrObjectNode::GetPreviewTexture() const { return ranThisFrame ? heldTexture : nullptr; }

void VRenderToCanvasOrObjectNode::DrawNodeUi()
{
    if (ranThisFrame && preview && heldTexture) DrawNodeThumbnail(*this, *heldTexture, placement.opacity);
}

RenderTextureTarget* VRenderToCanvasOrObjectNode::FindTarget()
{
    if (gResolver)
        if (RenderTextureTarget* found = gResolver(*this)) return found;
    return target;
}

void VRenderToCanvasOrObjectNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value() || (statusBits & ~static_cast<uint32_t>(NodeStatus_InvalidInputOutput)))
    {
        ReleaseTarget();
        return;
    }
    heldTexture = texturePin ? texturePin->ReadTexture() : nullptr;
    if (!heldTexture)
    {
        ReleaseTarget();
        return;
    }
    RenderTextureTarget* object = FindTarget();
    if (!object) return;
    const glm::ivec2 resolution = object->GetResolution();
    if (resolution.x == -1 && resolution.y == -1) return;
    // A target or picture without pixels cannot be fitted (its aspect divides by zero): the
    // node draws nothing and says why.
    const bool empty = resolution.x < 1 || resolution.y < 1 || heldTexture->GetWidth() < 1 || heldTexture->GetHeight() < 1;
    if (empty)
    {
        SetStatusBits(NodeStatus_InvalidInputOutput);
        return;
    }
    if (statusBits & NodeStatus_InvalidInputOutput) ClearStatusBits(NodeStatus_InvalidInputOutput);

    LayerState* layer = OwningLayer();
    placement.x = xPin ? xPin->GetValue() : 0;
    placement.y = yPin ? yPin->GetValue() : 0;
    // A wired value that is no number (a 0 / 0 upstream) counts as the pin's default: through
    // the placing program a NaN opacity, scale or strength made the picture vanish from the
    // object, and a NaN or endless angle filled the whole target with one texel.
    const auto number = [](const VXFloatInput* pin, float fallback, bool endlessToo) {
        if (!pin) return fallback;
        const float v = pin->GetValue();
        return std::isnan(v) || (endlessToo && std::isinf(v)) ? fallback : v;
    };
    // The layer's MasterFade counts twice: once inside its fade, once more on its own.
    const float masterFade = layer ? layer->MasterFadeValue() : 1.0f;
    placement.opacity = std::clamp(number(opacityPin, 1.0f, false), 0.0f, 1.0f) * GetLayerFade() * masterFade;
    placement.angle = number(anglePin, 0.0f, true);
    placement.clipMode = clipModePin ? clipModePin->GetValue() : 0;
    placement.anchorCenter = anchorPin && anchorPin->GetValue();
    if (scalePin)
        placement.scaleX = placement.scaleY = number(scalePin, 1.0f, true);
    else
    {
        placement.scaleX = number(scaleXPin, 1.0f, true);
        placement.scaleY = number(scaleYPin, 1.0f, true);
    }
    placement.blendStrength = number(blendStrengthPin, 1.0f, false);
    if (placement.scaleX == 0.0f || placement.scaleY == 0.0f) return;
    const int32_t mode = blendModePin ? blendModePin->GetValue() : 0;
    const int32_t b = mode >= 0 && mode < kBlendModeCount ? mode : -1;

    // The node pass: placed, fitted and faded into the node's own target, without blending.
    const float opacity = placement.opacity;
    placement.blendMode = -1;
    if (layer && layer->InCrossFade()) placement.opacity *= layer->CrossFadeFactor();
    // The picture is placed, scaled or turned here, so here is where its edges are sampled.
    const float margin = object->TexelPrecision();
    if (!vxplatform::RedrawAllRequested() &&
        FittedDrawIsPlainCopy(*heldTexture, resolution, FboColourInternalFormat(), glm::vec2(0.0f), 1.0f,
                              glm::vec2(1.0f), placement, margin))
    {
        // The pass would copy the picture unchanged into a target of its own size: the node
        // hands the picture itself on and holds no target (a played clip costs no pass here).
        // Any change of the placement draws again, in the frame it comes.
        if (renderTarget)
        {
            renderTarget.reset();
            UpdateVramUsage();
        }
        targetTexture = heldTexture;
        lastPass = PassKey{};
    }
    else if (!EnsureTarget(resolution))
    {
        return;
    }
    // A picture whose content is known not to have changed, placed as before, is not drawn
    // again: the target still holds it (a still pattern costs nothing after its first frame).
    const PassKey key{heldTexture->GetId(), heldTexture->ContentGeneration(), renderTarget ? renderTarget->Generation() : 0,
                      placement.x, placement.y, placement.clipMode, placement.opacity, placement.angle,
                      placement.scaleX, placement.scaleY, placement.anchorCenter, margin};
    if (renderTarget && (key.generation == 0 || !(key == lastPass)))
    {
        // The clear and the draw share one binding of the target: going back to the previous
        // framebuffer between them would make a software rasteriser run the clear as a pass
        // over the whole target of its own.
        ScopedGlDrawState saved;
        renderTarget->Bind();
        // Marked once the target is bound: a timestamp marked before lands in the target bound before.
        FrameBudgetPass pass(resolution.x, resolution.y, "Render texture node %u", static_cast<unsigned>(VXId()));
        glViewport(0, 0, resolution.x, resolution.y);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (DrawTextureFitted(heldTexture.get(), 0, *renderTarget, glm::vec2(0.0f), 1.0f, glm::vec2(1.0f), placement,
                              margin))
            ++renderCount;
        lastPass = key;
        lastPass.target = renderTarget->Generation();
    }
    placement.opacity = opacity;
    placement.blendMode = b;

    if ((layer && (layer->IsMuted() || layer->IsLaneMuted())))
    {
        nodeFlags |= NodeFlag_ParentLayerMuted;
        return;
    }
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_ParentLayerMuted);
    object->RenderSourceToContent(*this);
}

bool VRenderToCanvasOrObjectNode::EnsureTarget(glm::ivec2 resolution)
{
    if (!renderTarget || renderTarget->GetWidth() != resolution.x || renderTarget->GetHeight() != resolution.y)
    {
        renderTarget.reset();
        targetTexture.reset();
        EnsureFbo(resolution.x, resolution.y, renderTarget, 0);
        UpdateVramUsage();
    }
    // Also after a frame that handed its input on.
    if (renderTarget && (!targetTexture || targetTexture->Framebuffer() != renderTarget))
        targetTexture = NodeTexture::OfFramebuffer(renderTarget);
    return renderTarget != nullptr;
}

VLayerNode* MakeRenderTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // its constructor always gets the default pins
    return CreateObject<VRenderToCanvasOrObjectNode>(requestedId, position, true);
}
