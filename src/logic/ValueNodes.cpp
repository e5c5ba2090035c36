#include "logic/ValueNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/AppHooks.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/RandomFloat.h"
#include "core/util/Timecode.h"
#include "graph/nodes/SplitJoin.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/LogicNodeSupport.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// Degrees to radians as the node has always done it, in single precision.
constexpr float kRadiansPerDegree = 0.017453292f;

const char* const kWaveformLabels[] = {"Sine", "Square", "Triangular", "Sawtooth"};
const char* const kTrigonometryLabels[] = {"Sinf", "Cosf", "Tanf", "Asinf", "Acosf", "Atanf"};

VXFloatInput* FloatPin(VLayerNode& node, const char* name, float value, int32_t dragRate = -1)
{
    auto* pin = dynamic_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    if (!pin) return nullptr;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    if (dragRate >= 0) pin->dragRate.SetSilently(dragRate);
    return pin;
}

VIntegerInput* IntegerPin(VLayerNode& node, const char* name, int32_t value)
{
    auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    if (!pin) return nullptr;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

void SetRange(VIntegerInput* pin, int32_t low, int32_t high)
{
    if (!pin) return;
    pin->minimum.SetSilently(low);
    pin->maximum.SetSilently(high);
}

// An Integer input shown as a drop-down of its own labels.
VIntegerInput* DropdownPin(VLayerNode& node, const char* name, const char* const* labels, int count)
{
    VIntegerInput* pin = IntegerPin(node, name, 0);
    if (!pin) return nullptr;
    pin->labels.SetSilently(std::vector<std::string>(labels, labels + count));
    pin->mode.SetSilently(1);
    return pin;
}

// A stored operation of an older file sets a drop-down's value and default.
void ReadStoredChoice(VLayerNode& node, const JsonValue& value, const char* key, size_t inputIndex, int32_t highest)
{
    int choice = 0;
    if (!value.IsObject() || !ReadJsonInt(key, value, choice)) return;
    if (inputIndex >= node.inputs.size()) return;
    auto* pin = dynamic_cast<VIntegerInput*>(node.inputs[inputIndex]);
    if (!pin) return;
    choice = std::clamp(choice, 0, highest);
    pin->value.SetSilently(choice);
    pin->defaultValue.SetSilently(choice);
}

template <class T>
T* OutputAt(const VLayerNode& node, size_t i)
{
    return i < node.outputs.size() ? dynamic_cast<T*>(node.outputs[i]) : nullptr;
}

const char* PinTypeName(int32_t type)
{
    const PinDataTypeInfo* info = FindPinDataType(type);
    return info ? info->name.c_str() : "";
}

} // namespace

// ---- Generate value -----------------------------------------------------------------------

VValueNode::VValueNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kValueNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    if (startingPins) AddOutput(PinDataType_Float, "Output");
}

bool VValueNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)fromType;  // the node is typed by its output
    std::vector<VNodeInput*> oldInputs;
    oldInputs.swap(inputs);
    std::vector<VNodeOutput*> oldOutputs;
    oldOutputs.swap(outputs);
    bool built = true;
    switch (toType)
    {
    case PinDataType_Float:
    case PinDataType_Integer:
    case PinDataType_Boolean:
    case PinDataType_String: built = AddInput(toType, "Value") != nullptr; break;
    case PinDataType_Color:
    {
        const glm::vec3 c = RandomColor();
        const char* names[] = {"R", "G", "B", "A"};
        for (int i = 0; i < 4 && built; ++i)
        {
            const int32_t v = i < 3 ? SaturatingInt32(c[i] * 255.0f) : 255;
            VIntegerInput* pin = IntegerPin(*this, names[i], v);
            SetRange(pin, 0, 255);
            built = pin != nullptr;
        }
        break;
    }
    case PinDataType_Timecode:
        for (const char* name : {"Hour", "Minute", "Second", "Frame"})
            built = built && AddInput(PinDataType_Integer, name);
        break;
    case PinDataType_Vec2:
        built = AddInput(PinDataType_Float, "X") && AddInput(PinDataType_Float, "Y");
        break;
    case PinDataType_Vec3:
        built = AddInput(PinDataType_Float, "X") && AddInput(PinDataType_Float, "Y") && AddInput(PinDataType_Float, "Z");
        break;
    case PinDataType_CameraProperties:
        built = AddInput(PinDataType_Vec3, "Position") && AddInput(PinDataType_Vec3, "Rotation") &&
                AddInput(PinDataType_Float, "H FOV [deg]") && AddInput(PinDataType_Float, "Aspect ratio") &&
                AddInput(PinDataType_Float, "Near clip") && AddInput(PinDataType_Float, "Far clip");
        break;
    case PinDataType_Resolution:
        built = AddInput(PinDataType_Integer, "Width") && AddInput(PinDataType_Integer, "Height");
        break;
    default: built = false; break;
    }
    if (built) built = AddOutput(toType, PinTypeName(toType)) != nullptr;
    if (!built)
    {
        for (VNodeInput* pin : inputs) DestroyPin(pin);
        for (VNodeOutput* pin : outputs) DestroyPin(pin);
        inputs.swap(oldInputs);
        outputs.swap(oldOutputs);
        return false;
    }
    for (VNodeInput* pin : oldInputs) DestroyPin(pin);
    for (VNodeOutput* pin : oldOutputs) DestroyPin(pin);
    for (VNodeInput* pin : inputs) pin->flags |= PinFlag_NoConnector;
    conversion = GetPinConversion(inputs.front()->DataTypeId(), toType, 0);
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VValueNode::Update(VLayerNode*)
{
    if (inputs.empty() || outputs.empty() || !inputs.front() || !outputs.front()) return;
    if (conversion == PinConversion_None)
        conversion = GetPinConversion(inputs.front()->DataTypeId(), outputs.front()->DataTypeId(), 0);
    if (conversion == PinConversion_None) return;
    if (conversion == PinConversion_SameType)
    {
        // The value is the input's own one, whatever is wired to it.
        if (VXFloatOutput* out = floatOut.Get(outputs))
        {
            if (inputs.front()->DataTypeId() == PinDataType_Float)
            {
                out->value = static_cast<VXFloatInput*>(inputs.front())->value.Value();
                return;
            }
        }
        outputs.front()->AdoptValue(inputs.front());
        return;
    }
    JoinPinValues(inputs, outputs.front(), conversion);
}

void VValueNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!inputs.empty() && !outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

void VValueNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Converter");
    writer.Int(conversion);
    writer.EndObject();
}

void VValueNode::ReadData(const JsonValue& value)
{
    int kind = 0;
    if (value.IsObject() && ReadJsonInt("Converter", value, kind) && kind >= 0 && kind <= 49) conversion = kind;
}

// ---- Waveform generator -------------------------------------------------------------------

float WaveformValue(int32_t type, float amplitude, float frequency, float baseline, int64_t frame, float frameRate)
{
    const float f = frequency * 0.1f;
    const float h = (60.0f / frameRate) * (static_cast<float>(frame) * f);
    const float s = std::sin(h);
    float w = s;
    switch (std::clamp(type, 0, 3))
    {
    case 0: w = s; break;
    case 1: w = std::fmod(s, 360.0f) < 0.0f ? -1.0f : 1.0f; break;
    default:
    {
        const float u = (1.0f / f) * 0.6f;
        const float p = std::fmod(h, u) / u;
        if (type == 2)
            w = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        else
            w = 2.0f * p - 1.0f;
        break;
    }
    }
    return w * amplitude + baseline;
}

VWaveformGeneratorNode::VWaveformGeneratorNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kWaveformGeneratorNodeType, position)
{
    plainPullNode = true;
    FloatPin(*this, "Amplitude", 0.5f, 5);
    FloatPin(*this, "Frequency", 1.0f, 5);
    FloatPin(*this, "Baseline", 0.5f, 5);
    DropdownPin(*this, "Type", kWaveformLabels, 4);
    AddOutput(PinDataType_Float, "Output");
}

void VWaveformGeneratorNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    // The pins first: their reads overlap, where the calls below would hold them up.
    const float amplitude = in.Float(0), frequency = in.Float(1), baseline = in.Float(2);
    const int32_t type = in.Int(3);
    o->value = WaveformValue(type, amplitude, frequency, baseline, ApplicationFrameNumber(), GetProjectTimecodeRate());
}

void VWaveformGeneratorNode::ReadData(const JsonValue& value)
{
    ReadStoredChoice(*this, value, "Type", 3, 3);
}

// ---- Smooth value -------------------------------------------------------------------------

float SmoothStep(float result, float target, float speed)
{
    // A result that is no number or endless (left by one such target) would stay so however
    // the target moves; it starts again at the target.
    if (!std::isfinite(result)) return target;
    if (target == result) return result;
    return target > result ? result + std::min(target - result, speed) : result - std::min(result - target, speed);
}

int32_t SmoothStepInteger(int32_t result, int32_t target, int32_t speed)
{
    const float r = static_cast<float>(result);
    const float t = static_cast<float>(target);
    if (t == r) return result;
    return SaturatingInt32(SmoothStep(r, t, static_cast<float>(speed)));
}

VSmoothValueNode::VSmoothValueNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VWildcardNode(id, kSmoothValueNodeType, position, startingPins,
                    NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins, "Target")
{
}

bool VSmoothValueNode::BuildTypedPins(int32_t type)
{
    if (type != PinDataType_Integer && type != PinDataType_Float && type != PinDataType_Vec2 && type != PinDataType_Vec3)
        return false;
    if (!AddInput(type, "Target")) return false;
    if (type == PinDataType_Integer)
    {
        VIntegerInput* speed = IntegerPin(*this, "Speed", 1);
        if (!speed) return false;
        speed->minimum.SetSilently(0);
    }
    else
    {
        VXFloatInput* speed = FloatPin(*this, "Speed", 1.0f);
        if (!speed) return false;
        speed->minimum.SetSilently(0.0f);
    }
    if (!AddOutput(type, "Result")) return false;
    valueType = type;
    in.Invalidate();
    return true;
}

void VSmoothValueNode::RefreshStatus()
{
    // Files from before the type was stored: the output tells it.
    if (valueType == 0 && !outputs.empty() && outputs.front()) valueType = outputs.front()->DataTypeId();
}

void VSmoothValueNode::Update(VLayerNode*)
{
    if (valueType == 0 || inputs.size() < 2 || outputs.empty()) return;
    in.Refresh(inputs);
    const bool bypass = Passthrough.Value();
    switch (valueType)
    {
    case PinDataType_Float:
        if (auto* o = floatOut.Get(outputs))
            o->value = bypass ? in.Float(0) : SmoothStep(o->value, in.Float(0), in.Float(1));
        break;
    case PinDataType_Integer:
        if (auto* o = OutputAt<VIntegerOutput>(*this, 0))
            o->value = bypass ? in.Int(0) : SmoothStepInteger(o->value, in.Int(0), in.Int(1));
        break;
    case PinDataType_Vec2:
        if (auto* o = OutputAt<VVec2Output>(*this, 0))
        {
            const glm::vec2 target = in.Vec2(0);
            const float speed = in.Float(1);
            for (int i = 0; i < 2; ++i) o->value[i] = bypass ? target[i] : SmoothStep(o->value[i], target[i], speed);
        }
        break;
    case PinDataType_Vec3:
        if (auto* o = OutputAt<VVec3Output>(*this, 0))
        {
            const glm::vec3 target = in.Vec3(0);
            const float speed = in.Float(1);
            for (int i = 0; i < 3; ++i) o->value[i] = bypass ? target[i] : SmoothStep(o->value[i], target[i], speed);
        }
        break;
    default: break;
    }
}

void VSmoothValueNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("type");
    writer.Int(valueType);
    writer.EndObject();
}

void VSmoothValueNode::ReadData(const JsonValue& value)
{
    VWildcardNode::ReadData(value);
    int type = 0;
    if (value.IsObject() && ReadJsonInt("type", value, type) &&
        (type == PinDataType_Integer || type == PinDataType_Float || type == PinDataType_Vec2 ||
         type == PinDataType_Vec3))
        valueType = type;
}

// ---- Random float in range ----------------------------------------------------------------

VFloatRandNode::VFloatRandNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kFloatRandNodeType, position)
{
    plainPullNode = true;
    if (auto* range = dynamic_cast<VVec2Input*>(AddInput(PinDataType_Vec2, "Range")))
    {
        range->value.SetSilently(glm::vec2(0.0f, 1.0f));
        range->defaultValue.SetSilently(glm::vec2(0.0f, 1.0f));
    }
    AddOutput(PinDataType_Float, "Output");
}

void VFloatRandNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    const glm::vec2 range = in.Vec2(0);
    o->value = RandomFloat() * (range.y - range.x) + range.x;
}

// ---- Lerp, Remap, Clamp -------------------------------------------------------------------

VFloatLerpNode::VFloatLerpNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kFloatLerpNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_BypassIcon;
    AddInput(PinDataType_Float, "Input");
    if (VXFloatInput* alpha = FloatPin(*this, "Alpha", 0.1f, 5))
    {
        alpha->minimum.SetSilently(0.0f);
        alpha->maximum.SetSilently(1.0f);
    }
    AddOutput(PinDataType_Float, "Value");
}

void VFloatLerpNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    const float x = in.Float(0);
    if (Passthrough.Value())
    {
        o->value = x;
        return;
    }
    const float alpha = in.Float(1);
    // An output that is no number or endless (left by one such input) would stay so for every
    // alpha; the approach starts again from the input.
    o->value = std::isfinite(o->value) ? (1.0f - alpha) * o->value + x * alpha : x;
}

VFloatRemapNode::VFloatRemapNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kFloatRemapNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_BypassIcon;
    AddInput(PinDataType_Float, "Input");
    for (const char* name : {"In range", "Out range"})
        if (auto* range = dynamic_cast<VVec2Input*>(AddInput(PinDataType_Vec2, name)))
        {
            range->value.SetSilently(glm::vec2(-10.0f, 10.0f));
            range->defaultValue.SetSilently(glm::vec2(-10.0f, 10.0f));
        }
    if (auto* clamp = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Clamp", "Clamp input to 'In range'")))
    {
        clamp->value.SetSilently(true);
        clamp->defaultValue.SetSilently(true);
    }
    AddOutput(PinDataType_Float, "Output");
}

void VFloatRemapNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    float x = in.Float(0);
    if (Passthrough.Value())
    {
        o->value = x;
        return;
    }
    const glm::vec2 from = in.Vec2(1);
    const glm::vec2 to = in.Vec2(2);
    // An empty In range divides by zero: the non-finite result is passed on.
    if (in.Bool(3)) x = std::min(from.y, std::max(from.x, x));
    o->value = (x - from.x) / (from.y - from.x) * (to.y - to.x) + to.x;
}

VFloatClampNode::VFloatClampNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kFloatClampNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_BypassIcon;
    AddInput(PinDataType_Float, "Input");
    AddInput(PinDataType_Vec2, "Range");
    AddOutput(PinDataType_Float, "Value");
}

void VFloatClampNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    const float x = in.Float(0);
    if (Passthrough.Value())
    {
        o->value = x;
        return;
    }
    const glm::vec2 range = in.Vec2(1);
    // The low end wins when the range is reversed.
    o->value = x < range.x ? range.x : x > range.y ? range.y : x;
}

// ---- Trigonometry -------------------------------------------------------------------------

VFloatTrigonometryNode::VFloatTrigonometryNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kFloatTrigonometryNodeType, position)
{
    plainPullNode = true;
    AddInput(PinDataType_Float, "Angle [deg]");
    DropdownPin(*this, "Function", kTrigonometryLabels, 6);
    AddOutput(PinDataType_Float, "Value");
}

void VFloatTrigonometryNode::Update(VLayerNode*)
{
    VXFloatOutput* o = out.Get(outputs);
    if (!o) return;
    in.Refresh(inputs);
    // The inverse functions take their input through the same conversion: programs were built
    // on it. Outside [-1, 1] they give NaN, which is passed on.
    const float x = in.Float(0) * kRadiansPerDegree;
    switch (std::clamp(in.Int(1), 0, 5))
    {
    case 0: o->value = std::sin(x); break;
    case 1: o->value = std::cos(x); break;
    case 2: o->value = std::tan(x); break;
    case 3: o->value = std::asin(x); break;
    case 4: o->value = std::acos(x); break;
    default: o->value = std::atan(x); break;
    }
}

std::string VFloatTrigonometryNode::GetOperationLabel()
{
    const int32_t k = inputs.size() > 1 ? std::clamp(ReadIntegerInput(inputs[1]), 0, 5) : 0;
    return kTrigonometryLabels[k];
}

void VFloatTrigonometryNode::ReadData(const JsonValue& value)
{
    ReadStoredChoice(*this, value, "Operation", 1, 5);
}

// ---- Application tick ---------------------------------------------------------------------

VXGetApplicationTickNode::VXGetApplicationTickNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kApplicationTickNodeType, position)
{
    plainPullNode = true;
    AddOutput(PinDataType_Integer, "Integer");
    AddOutput(PinDataType_Float, "Time [Float]");
    AddOutput(PinDataType_Timecode, "Time [HMSF/30FPS]");
    AddOutput(PinDataType_Float, "Project framerate");
}

void VXGetApplicationTickNode::Update(VLayerNode*)
{
    const int64_t frame = ApplicationFrameNumber();
    WriteIntegerOutput(OutputAt<VNodeOutput>(*this, 0),
                       static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX)));
    const auto& clock = GetAppHooks().applicationElapsedSeconds;
    const double seconds = clock ? clock() : 0.0;
    if (auto* o = OutputAt<VXFloatOutput>(*this, 1)) o->value = static_cast<float>(seconds);
    if (auto* o = OutputAt<VXTimeCodeOutput>(*this, 2))
    {
        const int32_t t = SaturatingInt32(std::round(std::fabs(seconds) * 30.0));
        o->value.hours = t / 108000;
        o->value.minutes = (t % 108000) / 1800;
        o->value.seconds = (t % 1800) / 30;
        o->value.frames = t % 30;
        o->negative = false;
    }
    if (auto* o = OutputAt<VXFloatOutput>(*this, 3)) o->value = GetProjectTimecodeRate();
}

// ---- the makers of composite values -------------------------------------------------------

VFloatToVec2Node::VFloatToVec2Node(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kFloatToVec2NodeType, position)
{
    plainPullNode = true;
    AddInput(PinDataType_Float, "Input");
    AddInput(PinDataType_Float, "Input");
    AddOutput(PinDataType_Vec2, "Output");
}

void VFloatToVec2Node::Update(VLayerNode*)
{
    JoinPinValues(inputs, outputs.empty() ? nullptr : outputs[0], PinConversion_JoinVec2);
}

VFloatToVec3Node::VFloatToVec3Node(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kFloatToVec3NodeType, position)
{
    plainPullNode = true;
    AddInput(PinDataType_Float, "Input");
    AddInput(PinDataType_Float, "Input");
    AddInput(PinDataType_Float, "Input");
    AddOutput(PinDataType_Vec3, "Output");
}

void VFloatToVec3Node::Update(VLayerNode*)
{
    JoinPinValues(inputs, outputs.empty() ? nullptr : outputs[0], PinConversion_JoinVec3);
}

VColorConstructorNode::VColorConstructorNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kColorConstructorNodeType, position)
{
    plainPullNode = true;
    const glm::vec3 c = RandomColor();
    const char* names[] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i)
        if (VXFloatInput* pin = FloatPin(*this, names[i], i < 3 ? c[i] : 1.0f, 5))
        {
            pin->minimum.SetSilently(0.0f);
            pin->maximum.SetSilently(1.0f);
        }
    AddOutput(PinDataType_Color, "Color");
}

void VColorConstructorNode::Update(VLayerNode*)
{
    // Unclamped: the editor's range is only the editor's.
    for (int i = 0; i < 4; ++i) color[i] = i < static_cast<int>(inputs.size()) ? ReadFloatInput(inputs[i]) : 0.0f;
    if (auto* o = OutputAt<VColorOutput>(*this, 0)) o->value = color;
}

void VColorConstructorNode::DrawSettings()
{
    float shown[4] = {color.r, color.g, color.b, color.a};
    ImGui::ColorEdit4("Color", shown, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoPicker);
}

VTimeConstructorNode::VTimeConstructorNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTimeConstructorNodeType, position)
{
    plainPullNode = true;
    SetRange(IntegerPin(*this, "Hour", 0), 0, 23);
    SetRange(IntegerPin(*this, "Minute", 0), 0, 59);
    SetRange(IntegerPin(*this, "Second", 0), 0, 59);
    SetRange(IntegerPin(*this, "Frame", 0), 0, 120);
    AddInput(PinDataType_Boolean, "Negative");
    AddOutput(PinDataType_Timecode, "Time");
}

void VTimeConstructorNode::Update(VLayerNode*)
{
    // Frames up to 999, beyond the editor's 120, as wired values may bring them.
    JoinPinValues(inputs, outputs.empty() ? nullptr : outputs[0], PinConversion_JoinTimecode);
}

VIntegerToResolutionNode::VIntegerToResolutionNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kIntegerToResolutionNodeType, position)
{
    plainPullNode = true;
    IntegerPin(*this, "X", 1920);
    IntegerPin(*this, "Y", 1080);
    AddOutput(PinDataType_Resolution, "Resolution");
}

void VIntegerToResolutionNode::Update(VLayerNode*)
{
    JoinPinValues(inputs, outputs.empty() ? nullptr : outputs[0], PinConversion_JoinResolution);
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeValueNode(int32_t typeId, uint32_t id, const glm::vec2& p, bool startingPins)
{
    switch (typeId)
    {
    case kColorConstructorNodeType: return CreateObject<VColorConstructorNode>(id, p);
    case kTimeConstructorNodeType: return CreateObject<VTimeConstructorNode>(id, p);
    case kFloatToVec2NodeType: return CreateObject<VFloatToVec2Node>(id, p);
    case kFloatToVec3NodeType: return CreateObject<VFloatToVec3Node>(id, p);
    case kWaveformGeneratorNodeType: return CreateObject<VWaveformGeneratorNode>(id, p);
    case kFloatRemapNodeType: return CreateObject<VFloatRemapNode>(id, p);
    case kFloatLerpNodeType: return CreateObject<VFloatLerpNode>(id, p);
    case kFloatClampNodeType: return CreateObject<VFloatClampNode>(id, p);
    case kFloatTrigonometryNodeType: return CreateObject<VFloatTrigonometryNode>(id, p);
    case kIntegerToResolutionNodeType: return CreateObject<VIntegerToResolutionNode>(id, p);
    case kFloatRandNodeType: return CreateObject<VFloatRandNode>(id, p);
    case kValueNodeType: return CreateObject<VValueNode>(id, p, startingPins);
    case kSmoothValueNodeType: return CreateObject<VSmoothValueNode>(id, p, startingPins);
    case kApplicationTickNodeType: return CreateObject<VXGetApplicationTickNode>(id, p);
    default: return nullptr;
    }
}
