// Texture nodes that move a picture: "Texture rotate" turns a texture by an angle into a
// framebuffer just large enough to hold it, "Texture scroll" scrolls it cyclically at a speed
// tied to the project clock (so that machines showing the same frame number show the same
// phase). Both draw into a framebuffer of their own, pass their input through while bypassed
// and let go of the framebuffer when bypassed or idle.
#pragma once

#include "texnodes/SimpleShaderNodes.h"

#include <glm/vec2.hpp>

inline constexpr int kTextureRotateNodeType = 152;
inline constexpr int kTextureScrollNodeType = 154;

class VTextureRotateNode : public VBuiltinShaderNode
{
public:
    VTextureRotateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    unsigned ApplyUniforms() override;

    // The framebuffer size that holds a width x height picture turned by the angle.
    static glm::ivec2 RotatedSize(int width, int height, float degrees);
    // The angle the node turns by: an angle that is no finite number counts as 0.
    static float AngleOf(float degrees);

    VXFloatInput* anglePin;
    float lastAngle = -1.0f;

private:
    void Render(const NodeTexture& input, float degrees);
};

class VTextureScrollNode : public VBuiltinShaderNode
{
public:
    VTextureScrollNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    unsigned ApplyUniforms() override;

    // The scroll phase (0 ≤ phase < 1) at a frame number: the project clock in seconds times
    // the speed, reduced to one cycle so that it stays exact however long the show runs.
    static double Phase(int64_t frameNumber, float speed, double frameRate);

    VXFloatInput* speedPin;
    VBooleanInput* verticalPin;
    float lastSpeed = 0.0f;
    bool lastVertical = false;

private:
    void Render(const NodeTexture& input, double phase);
};

VLayerNode* MakeTextureRotateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTextureScrollNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
