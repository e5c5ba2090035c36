#include "texnodes/GeometryNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/AppHooks.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/Timecode.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <cmath>

namespace
{
// Bypass and a missing input, the same for both nodes; true when the update is done.
bool PassOrEmpty(VSimpleShaderNodeBase& node, const NodeTextureRef& input, int32_t counter)
{
    if (node.Passthrough.Value())
    {
        node.ReleaseRenderTarget();
        node.outputPin->SetValueWithCounter(input, counter);
        node.lastCounter = -1;
        return true;
    }
    if (!input || input->GetWidth() < 1 || input->GetHeight() < 1)
    {
        if (node.outputPin->texture) node.outputPin->SetValue(nullptr);
        node.lastCounter = -1;
        return true;
    }
    return false;
}

// Makes the node's framebuffer at the size when it is missing or of another size; true when it
// was (re)made.
bool EnsureTarget(VSimpleShaderNodeBase& node, int width, int height)
{
    if (node.renderTarget && node.renderTarget->GetWidth() == width && node.renderTarget->GetHeight() == height)
        return false;
    GlFbo* before = node.renderTarget.get();
    EnsureFbo(width, height, node.renderTarget, 0);
    const bool remade = node.renderTarget.get() != before;
    if (remade) node.targetTexture = NodeTexture::OfFramebuffer(node.renderTarget);
    node.UpdateVramUsage();
    return remade;
}

}  // namespace

// ---- rotate --------------------------------------------------------------------------------

VTextureRotateNode::VTextureRotateNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureRotateNodeType)
{
    inputPin->name = "Texture";
    anglePin = AddFloatParameter(*this, "Angle [deg]", 0.0f, kDragRate01x);
}

unsigned VTextureRotateNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_TextureMultiply);
    return p ? p->GetId() : 0;
}

float VTextureRotateNode::AngleOf(float degrees)
{
    // NaN or an infinity from a wire has no turn: the picture passes unturned, and the size is
    // never taken from converting NaN to an int.
    return std::isfinite(degrees) ? degrees : 0.0f;
}

glm::ivec2 VTextureRotateNode::RotatedSize(int width, int height, float degrees)
{
    degrees = AngleOf(degrees);
    const float t = static_cast<float>(degrees * 3.141592653589793 / 180.0);
    const float s = std::sin(t), c = std::cos(t);
    const float w = std::fabs(width * c) + std::fabs(height * s);
    const float h = std::fabs(height * c) + std::fabs(width * s);
    return {std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))};
}

void VTextureRotateNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->ReadTexture();
    const int32_t counter = inputPin->changeCounter;
    if (PassOrEmpty(*this, input, counter)) return;
    const float degrees = AngleOf(anglePin->GetValue());
    const glm::ivec2 size = RotatedSize(input->GetWidth(), input->GetHeight(), degrees);
    bool render = EnsureTarget(*this, size.x, size.y);
    if (counter != lastCounter) render = true;
    if (degrees != lastAngle)
    {
        lastAngle = degrees;
        render = true;
    }
    if (!renderTarget) return;
    lastCounter = counter;
    if (!render) return;
    Render(*input, degrees);
    outputPin->SetValue(targetTexture);
}

void VTextureRotateNode::Render(const NodeTexture& input, float degrees)
{
    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    GlProgramRef program = BeginTextureDraw(*renderTarget, input.GetId());
    if (!program) return;
    // Integer halves: an odd side draws one pixel short rather than between pixels.
    glmat::Translate(glm::vec2(static_cast<float>(renderTarget->GetWidth() / 2),
                               static_cast<float>(renderTarget->GetHeight() / 2)));
    glmat::Rotate(degrees * 0.017453292f);
    const float halfW = static_cast<float>(input.GetWidth() / 2), halfH = static_cast<float>(input.GetHeight() / 2);
    // A turn reads between texels: bilinear and held at the picture's edges, whichever node
    // made it (a framebuffer's own picture takes the nearest texel and repeats past its edges).
    ScopedSampler turned(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
    DrawTexturedRect(*program, GlRect{-halfW, -halfH, halfW, halfH});
    ++renderCount;
}

// ---- scroll --------------------------------------------------------------------------------

VTextureScrollNode::VTextureScrollNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureScrollNodeType)
{
    inputPin->name = "Texture";
    speedPin = AddFloatParameter(*this, "Speed", 1.0f, kDragRate001x);
    verticalPin = AddBooleanParameter(*this, "Vertical", false);
    lastCounter = 0;
}

unsigned VTextureScrollNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_TextureMultiply);
    return p ? p->GetId() : 0;
}

double VTextureScrollNode::Phase(int64_t frameNumber, float speed, double frameRate)
{
    // A speed that is no finite number has no phase: the picture stays where it is.
    if (!(frameRate > 0.0) || !std::isfinite(speed)) return 0.0;
    // Whole cycles are dropped before the product grows large: frame x speed / rate, taken
    // modulo 1 in steps that keep every digit.
    const double cycles = std::fmod(static_cast<double>(frameNumber) * static_cast<double>(speed), frameRate) / frameRate;
    return cycles - std::floor(cycles);
}

void VTextureScrollNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->ReadTexture();
    const int32_t counter = inputPin->changeCounter;
    if (PassOrEmpty(*this, input, counter)) return;
    const int w = input->GetWidth(), h = input->GetHeight();
    bool render = EnsureTarget(*this, w, h);
    if (counter != lastCounter)
    {
        lastCounter = counter;
        render = true;
    }
    const float speed = speedPin->GetValue();
    const bool vertical = verticalPin->GetValue();
    if (speed != lastSpeed || speed != 0.0f) render = true;
    if (vertical != lastVertical) render = true;
    lastSpeed = speed;
    lastVertical = vertical;
    if (!render || !renderTarget) return;
    Render(*input, Phase(ApplicationFrameNumber(), speed, GetProjectTimecodeRate()));
    outputPin->SetValue(targetTexture);
}

void VTextureScrollNode::Render(const NodeTexture& input, double phase)
{
    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    GlProgramRef program = BeginTextureDraw(*renderTarget, input.GetId());
    if (!program) return;
    const float w = static_cast<float>(input.GetWidth()), h = static_cast<float>(input.GetHeight());
    const bool vertical = lastVertical;
    const float dx = vertical ? 0.0f : std::trunc(static_cast<float>(w * phase));
    const float dy = vertical ? std::trunc(static_cast<float>(h * phase)) : 0.0f;
    // The source area from (dx, dy) to (w + dx, h + dy) wraps around through a repeating
    // sampler of our own: the shared input texture keeps its own wrap mode for its other users.
    {
        ScopedNearestSampler repeating(0, GL_REPEAT);
        // Texture coordinates of a y-down source area: its top edge at v = 1 - top / h.
        DrawTexturedRect(*program, GlRect{0.0f, 0.0f, w, h}, GlRect{dx / w, 1.0f - (h + dy) / h, (w + dx) / w, 1.0f - dy / h});
    }
    ++renderCount;
}

// ---- makers --------------------------------------------------------------------------------

VLayerNode* MakeTextureRotateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureRotateNode>(requestedId, position);
}

VLayerNode* MakeTextureScrollNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureScrollNode>(requestedId, position);
}
