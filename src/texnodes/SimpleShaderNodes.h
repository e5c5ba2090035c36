// The texture nodes that run one built-in program over one texture: modify (colour
// adjustment), channel multiply, distort, flip, invert and luma key. Each keeps the values its
// program last used, so that it draws again only when one of them or its input changed.
#pragma once

#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/ValuePins.h"

#include <glm/vec4.hpp>
#include <memory>

class GlProgram;
class VIntegerInput;

inline constexpr int kTextureModifyNodeType = 112;
inline constexpr int kTextureChannelMultiplyNodeType = 55;
inline constexpr int kTextureDistortNodeType = 137;
inline constexpr int kTextureFlipNodeType = 80;
inline constexpr int kTextureInvertNodeType = 115;
inline constexpr int kTextureLumaKeyNodeType = 134;

// A one-program node that asks the shader library for its program by number.
class VBuiltinShaderNode : public VSimpleShaderNodeBase
{
public:
    using VSimpleShaderNodeBase::VSimpleShaderNodeBase;

protected:
    // The program of the id, built on first use; null when it cannot be built. The node holds
    // it until the next call, so the draw always has a live program.
    GlProgram* Program(int id);
    std::shared_ptr<GlProgram> program;
};

class VTextureAdjustNode : public VBuiltinShaderNode
{
public:
    VTextureAdjustNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VXFloatInput *hue, *contrast, *brightness, *saturation, *vibrance, *gamma;
    float values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

class VTextureChannelMultiplyNode : public VBuiltinShaderNode
{
public:
    VTextureChannelMultiplyNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VXFloatInput* channels[4];
    glm::vec4 factors{1.0f};
};

class VTextureDistortNode : public VBuiltinShaderNode
{
public:
    VTextureDistortNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;
    void ReadData(const JsonValue& value) override;
    // A distortion reads between texels; with every coefficient 0 it reads the pixel centres.
    bool SamplesPixelCentres() const override;

    VXFloatInput *k1, *k2, *p1, *p2, *k3;
    VBooleanInput* fisheyePin;
    float coefficients[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // K1, K2, P1, P2, K3
    bool fisheye = false;
};

class VTextureFlipNode : public VBuiltinShaderNode
{
public:
    VTextureFlipNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VBooleanInput *horizontalPin, *verticalPin;
    bool horizontal = false, vertical = false;
};

class VTextureInvertNode : public VBuiltinShaderNode
{
public:
    VTextureInvertNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VBooleanInput* channels[4];
    bool invert[4] = {true, true, true, false};
};

class VTextureLumaNode : public VBuiltinShaderNode
{
public:
    VTextureLumaNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VIntegerInput *luminancePin, *softnessPin;
    int32_t luminance = 1, softness = 1;
};

VLayerNode* MakeTextureAdjustNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureChannelMultiplyNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureDistortNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureFlipNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureInvertNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureLumaNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
