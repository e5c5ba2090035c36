#include "logic/ExplodeMergeNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/SplitJoin.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/NodePinEdits.h"
#include "logic/StringNodes.h"

#include <rapidjson/document.h>

namespace
{
constexpr int32_t kRestoreCode = 106;

struct KindRow
{
    int32_t from;
    int32_t to;
    int32_t kind;
};

// The conversion list of each type, in catalogue order, with the kind each pair chooses.
constexpr KindRow kExplodeRows[] = {
    {PinDataType_Color, PinDataType_Float, PinConversion_SplitColor},
    {PinDataType_Vec2, PinDataType_Float, PinConversion_SplitVec2},
    {PinDataType_Vec3, PinDataType_Float, PinConversion_SplitVec3},
    {PinDataType_Timecode, PinDataType_Integer, PinConversion_SplitTimecode},
    {PinDataType_Resolution, PinDataType_Integer, PinConversion_SplitResolution},
    {PinDataType_CameraProperties, PinDataType_Vec3, PinConversion_SplitCameraProperties},
    {PinDataType_CameraProperties, PinDataType_Float, PinConversion_SplitCameraProperties},
    {PinDataType_String, PinDataType_StringArray, PinConversion_SplitString},
    {PinDataType_Transform, PinDataType_Vec3, PinConversion_SplitTransform},
    {PinDataType_TransformArray, PinDataType_Vec3Array, PinConversion_SplitTransformArray},
};

constexpr KindRow kMergeRows[] = {
    {PinDataType_Float, PinDataType_Color, PinConversion_JoinColor},
    {PinDataType_Float, PinDataType_Vec2, PinConversion_JoinVec2},
    {PinDataType_Float, PinDataType_Vec3, PinConversion_JoinVec3},
    {PinDataType_Integer, PinDataType_Timecode, PinConversion_JoinTimecode},
    {PinDataType_Integer, PinDataType_Resolution, PinConversion_JoinResolution},
    {PinDataType_Vec3, PinDataType_Transform, PinConversion_JoinTransform},
    {PinDataType_Vec3Array, PinDataType_TransformArray, PinConversion_JoinTransformArray},
};

template <size_t N>
bool IsFromType(const KindRow (&rows)[N], int32_t from)
{
    for (const KindRow& r : rows)
        if (r.from == from) return true;
    return false;
}

template <size_t N>
int32_t KindOf(const KindRow (&rows)[N], int32_t from, int32_t to)
{
    for (const KindRow& r : rows)
        if (r.from == from && r.to == to) return r.kind;
    return 0;
}

// The kind an untyped-kind node (an older file without "Converter") takes from the type of its
// typed pin.
int32_t ExplodeKindOfInput(int32_t type)
{
    switch (type)
    {
    case PinDataType_String: return PinConversion_SplitString;
    case PinDataType_Color: return PinConversion_SplitColor;
    case PinDataType_Timecode: return PinConversion_SplitTimecode;
    case PinDataType_Vec2: return PinConversion_SplitVec2;
    case PinDataType_Vec3: return PinConversion_SplitVec3;
    case PinDataType_CameraProperties: return PinConversion_SplitCameraProperties;
    case PinDataType_Resolution: return PinConversion_SplitResolution;
    case PinDataType_Transform: return PinConversion_SplitTransform;
    case PinDataType_TransformArray: return PinConversion_SplitTransformArray;
    default: return 0;
    }
}

int32_t MergeKindOfOutput(int32_t type)
{
    switch (type)
    {
    case PinDataType_Color: return PinConversion_JoinColor;
    case PinDataType_Timecode: return PinConversion_JoinTimecode;
    case PinDataType_Vec2: return PinConversion_JoinVec2;
    case PinDataType_Vec3: return PinConversion_JoinVec3;
    case PinDataType_Resolution: return PinConversion_JoinResolution;
    case PinDataType_Transform: return PinConversion_JoinTransform;
    case PinDataType_TransformArray: return PinConversion_JoinTransformArray;
    default: return 0;
    }
}

void AddOutputs(VLayerNode& node, int32_t type, std::initializer_list<const char*> names)
{
    for (const char* name : names) node.AddOutput(type, name);
}

void AddExplodePins(VLayerNode& node, int32_t kind)
{
    switch (kind)
    {
    case PinConversion_SplitColor:
        node.AddInput(PinDataType_Color, "Input");
        AddOutputs(node, PinDataType_Float, {"R", "G", "B", "A"});
        break;
    case PinConversion_SplitVec2:
        node.AddInput(PinDataType_Vec2, "Input");
        AddOutputs(node, PinDataType_Float, {"X", "Y"});
        break;
    case PinConversion_SplitVec3:
        node.AddInput(PinDataType_Vec3, "Input");
        AddOutputs(node, PinDataType_Float, {"X", "Y", "Z"});
        break;
    case PinConversion_SplitTimecode:
        node.AddInput(PinDataType_Timecode, "Input");
        AddOutputs(node, PinDataType_Integer, {"Hour", "Minute", "Second", "Frame"});
        break;
    case PinConversion_SplitResolution:
        node.AddInput(PinDataType_Resolution, "Input");
        AddOutputs(node, PinDataType_Integer, {"Width", "Height"});
        break;
    case PinConversion_SplitCameraProperties:
        node.AddInput(PinDataType_CameraProperties, "Input");
        AddOutputs(node, PinDataType_Vec3, {"Position", "Rotation"});
        AddOutputs(node, PinDataType_Float, {"FOV [deg]", "Aspect ratio", "Near clip", "Far clip"});
        break;
    case PinConversion_SplitString:
        node.AddInput(PinDataType_String, "Input");
        if (auto* d = dynamic_cast<VStringInput*>(node.AddInput(PinDataType_String, "Delimiter"))) d->SetValue(",");
        node.AddOutput(PinDataType_StringArray, "Array");
        break;
    case PinConversion_SplitTransform:
        node.AddInput(PinDataType_Transform, "Transform");
        AddOutputs(node, PinDataType_Vec3, {"Position", "Rotation", "Size"});
        break;
    case PinConversion_SplitTransformArray:
        node.AddInput(PinDataType_TransformArray, "Transform array");
        AddOutputs(node, PinDataType_Vec3Array, {"Position", "Rotation", "Size"});
        break;
    default: break;
    }
}

VXFloatInput* UnitFloat(VLayerNode& node, const char* name)
{
    auto* pin = dynamic_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    if (!pin) return nullptr;
    pin->minimum.SetSilently(0.0f);
    pin->maximum.SetSilently(1.0f);
    pin->value.SetSilently(1.0f);
    pin->defaultValue.SetSilently(1.0f);
    pin->dragRate.SetSilently(5);
    return pin;
}

void RangedInteger(VLayerNode& node, const char* name, int32_t low, int32_t high)
{
    if (auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name)))
    {
        pin->minimum.SetSilently(low);
        pin->maximum.SetSilently(high);
    }
}

void AddMergePins(VLayerNode& node, int32_t kind)
{
    switch (kind)
    {
    case PinConversion_JoinColor:
        node.AddOutput(PinDataType_Color, "Color");
        for (const char* name : {"R", "G", "B", "A"}) UnitFloat(node, name);
        break;
    case PinConversion_JoinVec2:
        node.AddOutput(PinDataType_Vec2, "Vec2");
        for (const char* name : {"X", "Y"}) node.AddInput(PinDataType_Float, name);
        break;
    case PinConversion_JoinVec3:
        node.AddOutput(PinDataType_Vec3, "Vec3");
        for (const char* name : {"X", "Y", "Z"}) node.AddInput(PinDataType_Float, name);
        break;
    case PinConversion_JoinTimecode:
        node.AddOutput(PinDataType_Timecode, "Time");
        RangedInteger(node, "Hour", 0, 23);
        RangedInteger(node, "Minute", 0, 59);
        RangedInteger(node, "Second", 0, 59);
        RangedInteger(node, "Frame", 0, 120);
        node.AddInput(PinDataType_Boolean, "Negative");
        break;
    case PinConversion_JoinResolution:
        node.AddOutput(PinDataType_Resolution, "Resolution");
        for (const char* name : {"Width", "Height"})
            if (auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name)))
                pin->minimum.SetSilently(1);
        break;
    case PinConversion_JoinTransform:
    {
        node.AddOutput(PinDataType_Transform, "Transform");
        if (auto* p = dynamic_cast<VVec3Input*>(node.AddInput(PinDataType_Vec3, "Position"))) p->dragRate.SetSilently(5);
        node.AddInput(PinDataType_Vec3, "Rotation");
        if (auto* s = dynamic_cast<VVec3Input*>(node.AddInput(PinDataType_Vec3, "Size")))
        {
            s->dragRate.SetSilently(5);
            s->value.SetSilently(glm::vec3(1.0f));
            s->defaultValue.SetSilently(glm::vec3(1.0f));
        }
        break;
    }
    case PinConversion_JoinTransformArray:
        node.AddOutput(PinDataType_TransformArray, "Transform array");
        for (const char* name : {"Position", "Rotation", "Size"}) node.AddInput(PinDataType_Vec3Array, name);
        break;
    default: break;
    }
}

void WriteConverter(JsonWriter& w, int32_t kind)
{
    w.StartObject();
    w.Key("Converter");
    w.Int(kind);
    w.EndObject();
}

void ReadConverter(const JsonValue& value, int32_t& kind)
{
    int stored = 0;
    if (value.IsObject() && ReadJsonInt("Converter", value, stored)) kind = stored;
}
} // namespace

// ---- Explode ------------------------------------------------------------------------------

VExplodeNode::VExplodeNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kExplodeNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    plainPullNode = true;
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VExplodeNode::RebuildPins(int32_t fromType, int32_t toType)
{
    if (fromType == kRestoreCode)
    {
        fromType = 0;
        for (const KindRow& r : kExplodeRows)
            if (r.to == toType)
            {
                fromType = r.from;
                break;
            }
    }
    else if (!IsFromType(kExplodeRows, fromType))
        return false;
    const int32_t kind = KindOf(kExplodeRows, fromType, toType);
    ConversionKind = kind;
    if (kind == 0) return false;
    ClearPinsForRetyping(*this, true);
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    AddExplodePins(*this, kind);
    OnPinsChanged();
    return true;
}

void VExplodeNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (statusBits != 0 || inputs.empty() || !inputs[0]) return;
    if (ConversionKind == 0) ConversionKind = ExplodeKindOfInput(inputs[0]->DataTypeId());
    if (ConversionKind == PinConversion_SplitString)
    {
        const auto* text = dynamic_cast<const VStringInput*>(inputs[0]);
        const auto* delimiters = inputs.size() > 1 ? dynamic_cast<const VStringInput*>(inputs[1]) : nullptr;
        auto* array = outputs.empty() ? nullptr : dynamic_cast<VStringVectorOutput*>(outputs[0]);
        if (!text || !array) return;
        array->value = SplitAtAnyOf(text->GetValue(), delimiters ? delimiters->GetValue() : std::string());
        return;
    }
    SplitPinValue(inputs[0], outputs, ConversionKind);
}

void VExplodeNode::WriteData(JsonWriter& writer)
{
    WriteConverter(writer, ConversionKind);
}

void VExplodeNode::ReadData(const JsonValue& value)
{
    ReadConverter(value, ConversionKind);
}

void VExplodeNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

// ---- Merge --------------------------------------------------------------------------------

VJoinNode::VJoinNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kMergeNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    plainPullNode = true;
    if (startingPins) AddOutput(PinDataType_Float, "Output");
}

bool VJoinNode::RebuildPins(int32_t fromType, int32_t toType)
{
    if (fromType == kRestoreCode)
    {
        ConversionKind = 0;
        return false;
    }
    if (!IsFromType(kMergeRows, fromType)) return false;
    const int32_t kind = KindOf(kMergeRows, fromType, toType);
    ConversionKind = kind;
    if (kind == 0) return false;
    ClearPinsForRetyping(*this, true);
    AddMergePins(*this, kind);
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VJoinNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (outputs.empty() || !outputs[0]) return;
    if (ConversionKind == 0) ConversionKind = MergeKindOfOutput(outputs[0]->DataTypeId());
    JoinPinValues(inputs, outputs[0], ConversionKind);
}

void VJoinNode::WriteData(JsonWriter& writer)
{
    WriteConverter(writer, ConversionKind);
}

void VJoinNode::ReadData(const JsonValue& value)
{
    ReadConverter(value, ConversionKind);
}

void VJoinNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!inputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VLayerNode* MakeExplodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VExplodeNode>(requestedId, position, startingPins);
}

VLayerNode* MakeMergeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VJoinNode>(requestedId, position, startingPins);
}
