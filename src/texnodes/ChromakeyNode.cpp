/*
 * Keys a colour out of the input texture in one pass, or in two when a feather is set. Update
 * makes the pin values usable, compares them with the cached ones and calls Render only when a
 * setting, the input or a framebuffer changed. Without a feather the key program writes straight
 * to the output framebuffer; with one it writes the mask framebuffer, which the blur program then
 * reads along with the input. Render works from the cached values, so Update must refresh them
 * first.
 */
#include "texnodes/ChromakeyNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
// Makes or re-makes the framebuffer at the size; true when it was (re)made. The stand-in kept
// for a size the GPU refused serves that size: it is not re-made (and drawn) every frame.
bool ChromakeyNodeEnsureTarget(GlFboRef& framebuffer, NodeTextureRef& texture, int w, int h)
{
    if (FboServesSize(framebuffer, w, h)) return false;
    GlFbo* before = framebuffer.get();
    EnsureFbo(w, h, framebuffer, 0);
    if (framebuffer.get() != before) texture = framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
    // The helper has no access to the node, so the caller has to update the memory figure when
    // this returns true.
    return true;
}

// Binds the target and sets the viewport itself, because a feathered draw switches targets between
// its passes. The caller provides the textures and uniforms.
void DrawPass(GlFbo& target, unsigned program)
{
    const float w = static_cast<float>(target.GetWidth()), h = static_cast<float>(target.GetHeight());
    target.Bind();
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    DrawProgramRectangle(program, w, h, 0.0f, 0.0f, w, h);
}
}

VChromakeyNode::VChromakeyNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kChromakeyNodeType, position)
{
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    colorPin = AddColorParameter(*this, "Color (RGB)", kDefaultKey);
    rangePin = static_cast<VVec2Input*>(AddInput(PinDataType_Vec2, "Mask range"));
    rangePin->value.SetSilently(kDefaultRange);
    rangePin->defaultValue.SetSilently(kDefaultRange);
    rangePin->minimum.SetSilently(glm::vec2(0.0f));
    rangePin->maximum.SetSilently(glm::vec2(1.0f));
    rangePin->dragRate.SetSilently(kDragRate001x);
    // The limits given here apply to the field; Update applies the upper one again for wired
    // values.
    featherPin = AddIntegerParameter(*this, "Feather (px)", 0, 0, kMaxFeatherRadius, kDragRate1x);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

VChromakeyNode::~VChromakeyNode() { Release(); }

void VChromakeyNode::Release()
{
    // Both have to be absent to stop here: without a feather the mask framebuffer does not exist
    // while the main one does.
    if (!framebuffer && !maskFramebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    maskFramebuffer.reset();
    maskTexture.reset();
    UpdateVramUsage();
}

void VChromakeyNode::RefreshStatus()
{
    if (Passthrough.Value()) Release();
}

void VChromakeyNode::UpdateVramUsage()
{
    // A feathered node holds two framebuffers of the input's size, and both are counted.
    vramMB = (framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f) +
             (maskFramebuffer ? FboMemoryMegabytes(maskFramebuffer.get()) : 0.0f);
}

NodeTextureRef VChromakeyNode::GetPreviewTexture() const { return outputPin->texture; }

void VChromakeyNode::ResetSettings()
{
    // Has to be opened before the first Set and stay alive through the last, so that the three
    // changes fall into one step.
    ScopedUndoStep step("");
    colorPin->value.Set(kDefaultKey);
    rangePin->value.Set(kDefaultRange);
    featherPin->value.Set(0);
}

void VChromakeyNode::DrawNodeUi()
{
    if (NodeButton("Reset")) ResetSettings();
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

glm::vec2 VChromakeyNode::KeyChroma(const PinColor& key)
{
    const double r = key.r, g = key.g, b = key.b;
    // Luma from the usual 0.299/0.587/0.114 weights. The default key gives y of about 0.401 and a
    // chroma of about (-0.147, -0.250); a grey key has y equal to its components and lands at
    // about (0, 0).
    const double y = static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
    return {static_cast<float>((b - y) * 0.565), static_cast<float>((r - y) * 0.713)};
}

glm::vec2 VChromakeyNode::OrderedRange(glm::vec2 range)
{
    // (0.4, 0.1) comes out as (0.1, 0.4); a range already in order is unchanged.
    return {std::min(range.x, range.y), std::max(range.x, range.y)};
}

PinColor VChromakeyNode::DrawnKey(PinColor key) { return FiniteColor(key, kDefaultKey); }

// Each end is replaced on its own: (NaN, 0.5) becomes (0.245, 0.5).
glm::vec2 VChromakeyNode::DrawnRange(glm::vec2 range)
{
    // An endless end is a range all the same: every texel then lies on the keyed side of it.
    for (int i = 0; i < 2; ++i)
        if (std::isnan(range[i])) range[i] = kDefaultRange[i];
    return range;
}

void VChromakeyNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    NodeTextureRef texture = inputPin->ReadTexture();
    const int32_t counter = inputPin->changeCounter;
    if (Passthrough.Value())
    {
        outputPin->SetValueWithCounter(texture, counter);
        // Forgetting the counter forces a draw once the bypass ends, even if the input stayed the
        // same meanwhile.
        lastCounter = -1;
        return;
    }
    if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1)
    {
        outputPin->SetValue(nullptr);
        lastCounter = -1;
        return;
    }
    const int w = texture->GetWidth(), h = texture->GetHeight();
    bool render = false;
    if (ChromakeyNodeEnsureTarget(framebuffer, framebufferTexture, w, h))
    {
        UpdateVramUsage();
        render = true;
    }
    render |= CacheChanged(lastCounter, counter);
    // Values are made usable before they are compared and stored. A NaN is unequal even to itself
    // and would otherwise look like a change on every frame.
    render |= CacheChanged(lastKey, DrawnKey(colorPin->GetValue()));
    render |= CacheChanged(lastRange, DrawnRange(rangePin->GetValue()));
    // A wired value is held to the same bound as the field.
    render |= CacheChanged(lastFeather, std::min(featherPin->GetValue(), kMaxFeatherRadius));
    // This has to follow the refresh of lastFeather, which decides whether a mask is needed. A
    // negative wired value counts as no feather. Dropping the mask requests no draw of its own,
    // since the feather change already did.
    if (lastFeather <= 0)
    {
        if (maskFramebuffer)
        {
            maskFramebuffer.reset();
            maskTexture.reset();
            UpdateVramUsage();
        }
    }
    else if (ChromakeyNodeEnsureTarget(maskFramebuffer, maskTexture, w, h))
    {
        // A new mask framebuffer holds no mask yet, so both passes have to run.
        UpdateVramUsage();
        render = true;
    }
    if (render && Render(*texture)) outputPin->SetValue(framebufferTexture);
}

bool VChromakeyNode::Render(const NodeTexture& input)
{
    if (!framebuffer) return false;
    const bool feathered = lastFeather > 0;
    if (feathered && !maskFramebuffer) return false;
    GlProgramRef key = UseBuiltinShader(Shader_ChromaKey);
    GlProgramRef soft = feathered ? UseBuiltinShader(Shader_ChromaKeyMaskBlur) : nullptr;
    // Both programs are checked before anything is drawn, so a missing blur program cannot leave a
    // mask drawn without its second pass.
    if (!key || (feathered && !soft)) return false;
    ScopedGlDrawState saved;
    // The key program's target: the mask when a second pass follows, otherwise the output itself.
    GlFbo& first = feathered ? *maskFramebuffer : *framebuffer;
    first.Bind();
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(first.GetWidth(), first.GetHeight(), "Chromakey node %u", static_cast<unsigned>(VXId()));
    // Every pass covers every pixel: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    // The input stays on unit 0 for both passes; the second adds the mask on unit 1.
    glBindTexture(GL_TEXTURE_2D, input.GetId());
    key->Bind();
    key->Uniform("tex0", 0);
    // The alpha is sent as 1 whatever the pin's colour holds.
    key->Uniform("keyRGBA", glm::vec4(lastKey.r, lastKey.g, lastKey.b, 1.0f));
    key->Uniform("keyCC", KeyChroma(lastKey));
    key->Uniform("range", OrderedRange(lastRange));
    // The same program serves both cases, and this flag tells it which one is being drawn.
    key->Uniform("feather", feathered);
    DrawPass(first, key->GetId());
    if (feathered)
    {
        soft->Bind();
        soft->Uniform("tex0", 0);
        soft->Uniform("tex1", 1);
        soft->Uniform("resolution", glm::vec2(static_cast<float>(maskFramebuffer->GetWidth()),
                                              static_cast<float>(maskFramebuffer->GetHeight())));
        soft->Uniform("radius", std::max(lastFeather, 1));
        glActiveTexture(GL_TEXTURE1);
        // The mask can be read now because DrawPass makes the output framebuffer the target before
        // it draws; a texture must not be sampled while it is being drawn to.
        glBindTexture(GL_TEXTURE_2D, maskTexture->GetId());
        glActiveTexture(GL_TEXTURE0);
        // The disc reaches past the borders: there the edge texels are read again, instead of
        // the far side of the picture that a repeating texture would give. Samplers of their
        // own leave the shared textures' settings alone.
        {
            // The inner braces end the samplers' lifetime right after the draw, before unit 1 is
            // emptied.
            ScopedNearestSampler picture(0), mask(1);
            DrawPass(*framebuffer, soft->GetId());
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    // A feathered draw counts once, although it takes two passes.
    ++renderCount;
    return true;
}

VLayerNode* MakeChromakeyNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VChromakeyNode>(requestedId, position);
}
