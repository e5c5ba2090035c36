#include "texnodes/FilterNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr PinColor kDefaultVignetteColor{0.0f, 0.0f, 0.0f, 1.0f};
}

// ---- blur ----------------------------------------------------------------------------------

VTextureBlurNode::VTextureBlurNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureBlurNodeType)
{
    sizePin = AddIntegerParameter(*this, "Size", 5, 0, kIntegerPinRangeLimit, kDragRate1x);
    strengthPin = AddFloatParameter(*this, "Strength", 2.5f, 0.0f, kFloatMax, kDragRate01x);
}

VTextureBlurNode::~VTextureBlurNode()
{
    intermediate.reset();
    intermediateTexture.reset();
}

void VTextureBlurNode::UpdateVramUsage()
{
    VBuiltinShaderNode::UpdateVramUsage();
    if (intermediate) vramMB += FboMemoryMegabytes(intermediate.get());
}

void VTextureBlurNode::OnFrameEnd()
{
    VBuiltinShaderNode::OnFrameEnd();
    if (!renderTarget && intermediate)
    {
        intermediate.reset();
        intermediateTexture.reset();
        UpdateVramUsage();
    }
}

void VTextureBlurNode::Update(VLayerNode* loopSource)
{
    if (!Passthrough.Value() && (sizePin->GetValue() < 1 || DrawnStrength(strengthPin->GetValue()) <= 0.0f))
    {
        // Nothing to blur: the input itself is the output, and no target is held for it.
        NodeTextureRef texture = inputPin->ReadTexture();
        ReleaseRenderTarget();
        intermediate.reset();
        intermediateTexture.reset();
        UpdateVramUsage();
        if (texture) outputPin->SetValueWithCounter(texture, inputPin->changeCounter);
        else outputPin->SetValue(nullptr);
        lastCounter = -1;
        return;
    }
    VBuiltinShaderNode::Update(loopSource);
    if (!renderTarget && intermediate)
    {
        intermediate.reset();
        intermediateTexture.reset();
        UpdateVramUsage();
    }
}

bool VTextureBlurNode::ParametersChanged()
{
    bool changed = CacheChanged(size, sizePin->GetValue());
    changed |= CacheChanged(strength, DrawnStrength(strengthPin->GetValue()));
    return changed;
}

unsigned VTextureBlurNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_GaussianBlurPass);
    if (!p) return 0;
    p->Uniform("uTexture", 0);
    p->Uniform("uBlurRadius", DrawnRadius(size, strength, renderTarget ? std::max(renderTarget->GetWidth(), renderTarget->GetHeight()) : 0));
    p->Uniform("uGaussSigma", strength);
    p->Uniform("uOffset", m_offset);
    return p->GetId();
}

int32_t VTextureBlurNode::DrawnRadius(int32_t size, float sigma, int32_t longestSide)
{
    // Past six sigma a sample's weight is below 2e-8 of the centre's, and past the picture's
    // longest side every sample is outside it and left out: neither changes the picture, and a
    // wired-in size of millions would otherwise read millions of texels for every pixel.
    int32_t radius = std::max(size / 2, 0);
    if (sigma > 0.0f && std::isfinite(sigma))
        radius = static_cast<int32_t>(std::min<double>(radius, std::ceil(6.0 * static_cast<double>(sigma)) + 1.0));
    if (longestSide > 0) radius = std::min(radius, longestSide);
    return radius;
}

float VTextureBlurNode::DrawnStrength(float strength)
{
    // At a sigma of 1e6 the weights across the longest picture a GPU makes (32768 texels)
    // differ by less than 6e-4, below what 8 or 16 bits can show: every wider sigma draws that
    // picture.
    constexpr float kWidestSigma = 1.0e6f;
    if (std::isnan(strength)) return 0.0f;
    return std::min(strength, kWidestSigma);
}

bool VTextureBlurNode::RenderShader(const NodeTexture& texture)
{
    if (!renderTarget) return false;
    const int w = texture.GetWidth(), h = texture.GetHeight();
    if (!intermediate || intermediate->GetWidth() != w || intermediate->GetHeight() != h)
    {
        GlFbo* before = intermediate.get();
        EnsureFbo(w, h, intermediate, 0);
        if (!intermediate) return false;
        if (intermediate.get() != before) intermediateTexture = NodeTexture::OfFramebuffer(intermediate);
        UpdateVramUsage();
    }
    // The base draws into the render target: the first pass borrows it for the intermediate.
    m_offset = {1.0f / static_cast<float>(w), 0.0f};
    std::swap(renderTarget, intermediate);
    const bool first = VBuiltinShaderNode::RenderShader(texture);
    std::swap(renderTarget, intermediate);
    if (!first) return false;
    m_offset = {0.0f, 1.0f / static_cast<float>(h)};
    return VBuiltinShaderNode::RenderShader(*intermediateTexture);
}

// ---- erode ---------------------------------------------------------------------------------

VXTextureErodeNode::VXTextureErodeNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureErodeNodeType)
{
    kernelSizePin = AddIntegerParameter(*this, "Kernel size", 3, 2, kIntegerPinRangeLimit, kDragRate1x);
    minPin = AddBooleanParameter(*this, "Min", true);
}

bool VXTextureErodeNode::ParametersChanged()
{
    bool changed = CacheChanged(kernelSize, kernelSizePin->GetValue());
    changed |= CacheChanged(useMin, minPin->GetValue());
    return changed;
}

unsigned VXTextureErodeNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_MinMaxFilter);
    if (!p) return 0;
    p->Uniform("tex0", 0);
    p->Uniform("fboSize", glm::vec2(static_cast<float>(renderTarget->GetWidth()),
                                    static_cast<float>(renderTarget->GetHeight())));
    p->Uniform("kernelSize", std::min(kernelSize, kMaxKernelSize));
    p->Uniform("kernelMin", useMin);
    return p->GetId();
}

// ---- edge detection ------------------------------------------------------------------------

VXTextureSobelEdgeDetectionNode::VXTextureSobelEdgeDetectionNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kEdgeDetectionNodeType)
{
    thresholdPin = AddFloatParameter(*this, "Edge threshold", 0.0f, 0.0f, 1.0f, kDragRate001x);
}

bool VXTextureSobelEdgeDetectionNode::ParametersChanged()
{
    // No edge passes a threshold that is no number (a wired 0 / 0): it counts as 0, none.
    const float wired = thresholdPin->GetValue();
    return CacheChanged(threshold, std::isnan(wired) ? 0.0f : wired);
}

unsigned VXTextureSobelEdgeDetectionNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_SobelEdges);
    if (!p) return 0;
    p->Uniform("tex0", 0);
    p->Uniform("edgeThreshold", threshold);
    p->Uniform("fboSize", glm::vec2(static_cast<float>(renderTarget->GetWidth()),
                                    static_cast<float>(renderTarget->GetHeight())));
    return p->GetId();
}

// ---- vignette ------------------------------------------------------------------------------

VXVignetteNode::VXVignetteNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kVignetteNodeType)
{
    outputPin->name = "Texture";
    colorPin = AddColorParameter(*this, "Color", kDefaultVignetteColor);
    innerPin = AddFloatParameter(*this, "Inner radius", 0.3f, 0.0f, 1.0f, kDragRate001x);
    outerPin = AddFloatParameter(*this, "Outer radius", 0.8f, 0.0f, 1.0f, kDragRate001x);
    falloffPin = AddFloatParameter(*this, "Falloff", 0.75f, 0.0f, 16.0f, kDragRate001x);
    nodeFlags = NodeFlag_PreviewIcon;  // nothing to pass through: bypass is not offered
}

bool VXVignetteNode::ParametersChanged()
{
    // A colour component that is no number turned the picture black where it was mixed in (all
    // of it for the alpha): it counts as the pin's default there.
    bool changed = CacheChanged(color, FiniteColor(colorPin->GetValue(), kDefaultVignetteColor));
    changed |= CacheChanged(inner, innerPin->GetValue());
    changed |= CacheChanged(outer, outerPin->GetValue());
    changed |= CacheChanged(falloff, falloffPin->GetValue());
    return changed;
}

unsigned VXVignetteNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_Vignette);
    if (!p) return 0;
    p->Uniform("uTex0", 0);
    // Wired values may be anything. A radius that is no number (0 / 0 upstream) or a falloff
    // that is no number or endless leaves the picture as it is, where each turned every pixel
    // into the vignette's colour or black; a negative falloff counts as 0, where it raised 0 to
    // a negative power beyond the outer radius.
    if (std::isnan(inner) || std::isnan(outer) || !std::isfinite(falloff))
    {
        p->Uniform("vigColor", glm::vec4(color.r, color.g, color.b, 0.0f));
        p->Uniform("vigInner", 0.0f);
        p->Uniform("vigOuter", 1.0f);
        p->Uniform("vigFalloff", 1.0f);
        return p->GetId();
    }
    p->Uniform("vigColor", color);
    p->Uniform("vigInner", inner);
    p->Uniform("vigOuter", outer);
    p->Uniform("vigFalloff", std::max(falloff, 0.0f));
    return p->GetId();
}

// ---- makers --------------------------------------------------------------------------------

VLayerNode* MakeTextureBlurNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureBlurNode>(requestedId, position);
}

VLayerNode* MakeTextureErodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXTextureErodeNode>(requestedId, position);
}

VLayerNode* MakeEdgeDetectionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXTextureSobelEdgeDetectionNode>(requestedId, position);
}

VLayerNode* MakeVignetteNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXVignetteNode>(requestedId, position);
}
