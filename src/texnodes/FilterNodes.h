// Texture nodes that filter one texture into a target of its size: a separable Gaussian blur
// (two passes through an intermediate target), a minimum or maximum over a square kernel
// (erode or dilate), Sobel edges and a vignette towards a colour.
#pragma once

#include "texnodes/SimpleShaderNodes.h"

inline constexpr int kTextureBlurNodeType = 111;
inline constexpr int kTextureErodeNodeType = 189;
inline constexpr int kEdgeDetectionNodeType = 173;
inline constexpr int kVignetteNodeType = 206;

class VTextureBlurNode : public VBuiltinShaderNode
{
public:
    VTextureBlurNode(uint32_t id, const glm::vec2& position);
    ~VTextureBlurNode() override;

    // A size below 1 or a strength of 0 or less passes the input on without drawing.
    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void OnFrameEnd() override;
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;
    // Horizontal into the intermediate target, then vertical into the output's.
    bool RenderShader(const NodeTexture& texture) override;

    VIntegerInput* sizePin;
    // The radius the passes take for a size and sigma on a picture of that longest side: the
    // size's half, but no further than the Gaussian or the picture reaches.
    static int32_t DrawnRadius(int32_t size, float sigma, int32_t longestSide);
    // The sigma the passes take for a Strength: no number is 0 (no blur), and one wider than
    // the weights can tell apart is held where they are all but even, since past it the
    // program's first weight is below what a float holds and the sum is 0 / 0.
    static float DrawnStrength(float strength);

    VXFloatInput* strengthPin;
    int32_t size = 5;
    float strength = 2.5f;
    GlFboRef intermediate;
    NodeTextureRef intermediateTexture;

private:
    glm::vec2 m_offset{0.0f};
};

class VXTextureErodeNode : public VBuiltinShaderNode
{
public:
    VXTextureErodeNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    // The largest kernel drawn: the program reads (size + 1)² texels for every output texel, so
    // a wired-in size must not stall the renderer.
    static constexpr int32_t kMaxKernelSize = 64;

    VIntegerInput* kernelSizePin;
    VBooleanInput* minPin;
    int32_t kernelSize = -1;
    bool useMin = false;
};

class VXTextureSobelEdgeDetectionNode : public VBuiltinShaderNode
{
public:
    VXTextureSobelEdgeDetectionNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VXFloatInput* thresholdPin;
    float threshold = -1.0f;
};

class VXVignetteNode : public VBuiltinShaderNode
{
public:
    VXVignetteNode(uint32_t id, const glm::vec2& position);
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;

    VColorInput* colorPin;
    VXFloatInput *innerPin, *outerPin, *falloffPin;
    PinColor color{0.0f, 0.0f, 0.0f, 1.0f};
    float inner = 0.3f, outer = 0.8f, falloff = 0.75f;
};

VLayerNode* MakeTextureBlurNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureErodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeEdgeDetectionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeVignetteNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
