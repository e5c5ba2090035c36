// The nodes that produce values (Generate value, Waveform generator, Random float in range,
// Application tick and the small makers of vectors, colours, times and resolutions) or shape
// them (Smooth value, Lerp, Remap, Clamp, Trigonometry). They have no lifelines: a downstream
// node pulls them, at most once per frame. Smooth value, Lerp and Waveform generator count
// application frames, so their speed follows the frame rate.
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinConversion.h"
#include "logic/ArithmeticNodes.h"
#include "logic/ResolvedInputs.h"

#include <glm/vec4.hpp>

#include <string>

class VXFloatOutput;

inline constexpr int32_t kColorConstructorNodeType = 26;
inline constexpr int32_t kTimeConstructorNodeType = 27;
inline constexpr int32_t kFloatToVec2NodeType = 56;
inline constexpr int32_t kFloatToVec3NodeType = 57;
inline constexpr int32_t kWaveformGeneratorNodeType = 64;
inline constexpr int32_t kFloatRemapNodeType = 71;
inline constexpr int32_t kFloatLerpNodeType = 72;
inline constexpr int32_t kFloatClampNodeType = 73;
inline constexpr int32_t kFloatTrigonometryNodeType = 75;
inline constexpr int32_t kIntegerToResolutionNodeType = 86;
inline constexpr int32_t kFloatRandNodeType = 106;
inline constexpr int32_t kValueNodeType = 110;
inline constexpr int32_t kSmoothValueNodeType = 117;
inline constexpr int32_t kApplicationTickNodeType = 176;

// A constant of a chosen type, typed by a wire dropped on its output side. Its inputs are
// edited on the node only; composite types are built from their parts.
class VValueNode : public VLayerNode
{
public:
    VValueNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // Builds the inputs of the output type and renames the output after it; false for a
    // type the node does not build.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    PinConversion conversion = PinConversion_None;

private:
    ResolvedOutput<VXFloatOutput> floatOut;
};

// A waveform of the application frame number: Sine, Square, Triangular or Sawtooth, scaled by
// Amplitude and raised by Baseline.
class VWaveformGeneratorNode : public VLayerNode
{
public:
    VWaveformGeneratorNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

// The value of one frame of the waveform, by the node's rule: type 0 Sine, 1 Square,
// 2 Triangular, 3 Sawtooth (clamped); frequency as on the pin (scaled by 0.1 inside).
float WaveformValue(int32_t type, float amplitude, float frequency, float baseline, int64_t frame, float frameRate);

// Moves its Result toward Target by at most Speed per update; typed Integer, Float, Vec2 or
// Vec3 by a wire dropped on its input side.
class VSmoothValueNode : public VWildcardNode
{
public:
    VSmoothValueNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    int32_t valueType = 0;  // 0 until typed

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> floatOut;
};

// One step of Smooth value in single precision: toward target by at most speed.
float SmoothStep(float result, float target, float speed);
// The Integer form: the step in single precision, saturated back to the integer range.
int32_t SmoothStepInteger(int32_t result, int32_t target, int32_t speed);

class VFloatRandNode : public VLayerNode
{
public:
    VFloatRandNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

// Exponential approach: Value moves by the fraction Alpha of its distance to Input per update.
class VFloatLerpNode : public VLayerNode
{
public:
    VFloatLerpNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

class VFloatRemapNode : public VLayerNode
{
public:
    VFloatRemapNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

class VFloatClampNode : public VLayerNode
{
public:
    VFloatClampNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

// sin, cos, tan, asin, acos or atan of the input taken as degrees (turned into radians for
// all six, a behaviour stored programs rely on).
class VFloatTrigonometryNode : public VLayerNode
{
public:
    VFloatTrigonometryNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    std::string GetOperationLabel() override;
    void ReadData(const JsonValue& value) override;

private:
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
};

// The application frame number, the application clock in seconds and as a 30 fps timecode,
// and the project frame rate.
class VXGetApplicationTickNode : public VLayerNode
{
public:
    VXGetApplicationTickNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VFloatToVec2Node : public VLayerNode
{
public:
    VFloatToVec2Node(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VFloatToVec3Node : public VLayerNode
{
public:
    VFloatToVec3Node(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VColorConstructorNode : public VLayerNode
{
public:
    VColorConstructorNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawSettings() override;

    glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};  // the colour last produced
};

class VTimeConstructorNode : public VLayerNode
{
public:
    VTimeConstructorNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VIntegerToResolutionNode : public VLayerNode
{
public:
    VIntegerToResolutionNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Makers of every type above, by type id; null for any other id.
VLayerNode* MakeValueNode(int32_t typeId, uint32_t requestedId, const glm::vec2& position, bool startingPins);
// The type ids MakeValueNode makes.
inline constexpr int32_t kValueNodeTypes[] = {26, 27, 56, 57, 64, 71, 72, 73, 75, 86, 106, 110, 117, 176};
