#include "texnodes/SimpleShaderNodes.h"

#include "core/object/MasterObjectList.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/ShaderLibrary.h"

#include <rapidjson/document.h>

GlProgram* VBuiltinShaderNode::Program(int id)
{
    program = UseBuiltinShader(id);
    return program.get();
}

// ---- modify --------------------------------------------------------------------------------

VTextureAdjustNode::VTextureAdjustNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureModifyNodeType)
{
    hue = AddFloatParameter(*this, "Hue", 0.0f, -0.5f, 0.5f, kDragRate001x);
    contrast = AddFloatParameter(*this, "Contrast", 0.0f, kDragRate001x);
    brightness = AddFloatParameter(*this, "Brightness", 0.0f, kDragRate001x);
    saturation = AddFloatParameter(*this, "Saturation", 0.0f, kDragRate001x);
    vibrance = AddFloatParameter(*this, "Vibrance", 0.0f, kDragRate001x);
    gamma = AddFloatParameter(*this, "Gamma", 1.0f, kDragRate001x);
}

bool VTextureAdjustNode::ParametersChanged()
{
    VXFloatInput* pins[6] = {hue, contrast, brightness, saturation, vibrance, gamma};
    const float neutral[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    bool changed = false;
    for (int i = 0; i < 6; ++i) changed |= CacheChanged(values[i], DrawableFloat(*pins[i], neutral[i]));
    return changed;
}

unsigned VTextureAdjustNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_ColorAdjust);
    if (!p) return 0;
    // Contrast and saturation are offsets from 1 on the pins, so every default is neutral.
    p->Uniform("uTexture", 0);
    p->Uniform("uHue", values[0]);
    p->Uniform("uContrast", values[1] + 1.0f);
    p->Uniform("uBrightness", values[2]);
    p->Uniform("uSaturation", values[3] + 1.0f);
    p->Uniform("uVibrance", values[4]);
    p->Uniform("uGamma", values[5]);
    return p->GetId();
}

// ---- channel multiply ----------------------------------------------------------------------

VTextureChannelMultiplyNode::VTextureChannelMultiplyNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureChannelMultiplyNodeType)
{
    const char* names[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) channels[i] = AddFloatParameter(*this, names[i], 1.0f, 0.0f, 1.0f, kDragRate001x);
}

bool VTextureChannelMultiplyNode::ParametersChanged()
{
    bool changed = false;
    for (int i = 0; i < 4; ++i) changed |= CacheChanged(factors[i], DrawableFloat(*channels[i], 1.0f));
    return changed;
}

unsigned VTextureChannelMultiplyNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_TextureMultiply);
    if (!p) return 0;
    p->Uniform("tex0", 0);
    p->Uniform("uMultipliers", factors);
    p->Uniform("uFlipX", false);
    p->Uniform("uFlipY", false);
    return p->GetId();
}

// ---- distort -------------------------------------------------------------------------------

VTextureDistortNode::VTextureDistortNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureDistortNodeType)
{
    k1 = AddFloatParameter(*this, "K1", 0.0f, kDragRate001x);
    k2 = AddFloatParameter(*this, "K2", 0.0f, kDragRate001x);
    p1 = AddFloatParameter(*this, "P1", 0.0f, kDragRate001x);
    p2 = AddFloatParameter(*this, "P2", 0.0f, kDragRate001x);
    k3 = AddFloatParameter(*this, "K3", 0.0f, kDragRate001x);
    fisheyePin = AddBooleanParameter(*this, "Fisheye", false);
}

bool VTextureDistortNode::ParametersChanged()
{
    VXFloatInput* pins[5] = {k1, k2, p1, p2, k3};
    bool changed = false;
    for (int i = 0; i < 5; ++i) changed |= CacheChanged(coefficients[i], DrawableFloat(*pins[i], 0.0f));
    changed |= CacheChanged(fisheye, fisheyePin->GetValue());
    return changed;
}

unsigned VTextureDistortNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_BrownDistort);
    if (!p) return 0;
    p->Uniform("tex0", 0);
    p->Uniform("k1", coefficients[0]);
    p->Uniform("k2", coefficients[1]);
    p->Uniform("p1", coefficients[2]);
    p->Uniform("p2", coefficients[3]);
    p->Uniform("k3", coefficients[4]);
    p->Uniform("uFisheye", fisheye);
    return p->GetId();
}

bool VTextureDistortNode::SamplesPixelCentres() const
{
    // The fisheye angle bends the picture even without coefficients (theta = atan r).
    if (fisheye) return false;
    for (float c : coefficients)
        if (c != 0.0f) return false;
    return true;
}

void VTextureDistortNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || !value.HasMember("Fisheye")) return;
    bool on = value["Fisheye"].IsBool() && value["Fisheye"].GetBool();
    fisheyePin->value.SetSilently(on);
    fisheyePin->defaultValue.SetSilently(on);
}

// ---- flip ----------------------------------------------------------------------------------

VTextureFlipNode::VTextureFlipNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureFlipNodeType)
{
    horizontalPin = AddBooleanParameter(*this, "Horizontal", false);
    verticalPin = AddBooleanParameter(*this, "Vertical", false);
}

bool VTextureFlipNode::ParametersChanged()
{
    bool changed = CacheChanged(horizontal, horizontalPin->GetValue());
    changed |= CacheChanged(vertical, verticalPin->GetValue());
    return changed;
}

unsigned VTextureFlipNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_TextureMultiply);
    if (!p) return 0;
    p->Uniform("uMultipliers", glm::vec4(1.0f));
    p->Uniform("uFlipX", horizontal);
    p->Uniform("uFlipY", vertical);
    p->Uniform("tex0", 0);
    return p->GetId();
}

// ---- invert --------------------------------------------------------------------------------

VTextureInvertNode::VTextureInvertNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureInvertNodeType)
{
    const char* names[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) channels[i] = AddBooleanParameter(*this, names[i], invert[i]);
}

bool VTextureInvertNode::ParametersChanged()
{
    bool changed = false;
    for (int i = 0; i < 4; ++i) changed |= CacheChanged(invert[i], channels[i]->GetValue());
    return changed;
}

unsigned VTextureInvertNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_InvertChannels);
    if (!p) return 0;
    p->Uniform("uInvRed", invert[0]);
    p->Uniform("uInvGreen", invert[1]);
    p->Uniform("uInvBlue", invert[2]);
    p->Uniform("uInvAlpha", invert[3]);
    return p->GetId();
}

// ---- luma key ------------------------------------------------------------------------------

VTextureLumaNode::VTextureLumaNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kTextureLumaKeyNodeType)
{
    luminancePin = AddIntegerParameter(*this, "Luminance", 1, 0, 255, kDragRate1x);
    softnessPin = AddIntegerParameter(*this, "Softness", 1, 0, 255, kDragRate1x);
}

bool VTextureLumaNode::ParametersChanged()
{
    bool changed = CacheChanged(luminance, luminancePin->GetValue());
    changed |= CacheChanged(softness, softnessPin->GetValue());
    return changed;
}

unsigned VTextureLumaNode::ApplyUniforms()
{
    const bool hard = softness < 1;
    GlProgram* p = Program(hard ? Shader_LumaKeyHard : Shader_LumaKeySoft);
    if (!p) return 0;
    if (!hard) p->Uniform("uSoft", static_cast<float>(softness) / 255.0f);
    p->Uniform("tex0", 0);
    p->Uniform("uLum", static_cast<float>(luminance) / 255.0f);
    return p->GetId();
}

// ---- makers --------------------------------------------------------------------------------

namespace
{
template <class Node>
VLayerNode* Make(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are the class's own; a saved node matches them by name
    return CreateObject<Node>(requestedId, position);
}
}

VLayerNode* MakeTextureAdjustNode(uint32_t id, const glm::vec2& p, bool s) { return Make<VTextureAdjustNode>(id, p, s); }
VLayerNode* MakeTextureChannelMultiplyNode(uint32_t id, const glm::vec2& p, bool s)
{
    return Make<VTextureChannelMultiplyNode>(id, p, s);
}
VLayerNode* MakeTextureDistortNode(uint32_t id, const glm::vec2& p, bool s) { return Make<VTextureDistortNode>(id, p, s); }
VLayerNode* MakeTextureFlipNode(uint32_t id, const glm::vec2& p, bool s) { return Make<VTextureFlipNode>(id, p, s); }
VLayerNode* MakeTextureInvertNode(uint32_t id, const glm::vec2& p, bool s) { return Make<VTextureInvertNode>(id, p, s); }
VLayerNode* MakeTextureLumaNode(uint32_t id, const glm::vec2& p, bool s) { return Make<VTextureLumaNode>(id, p, s); }
