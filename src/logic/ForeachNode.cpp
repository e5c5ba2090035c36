/*
 * Walks an array input and fires a lifeline for each element, once a first wire has given the node
 * its pins. RebuildPins lays the pins out in a fixed order and RunOver finds them again by
 * position, so the two must change together. Update picks the element type from the input pin on
 * each run, so the node keeps no type field of its own.
 */
#include "logic/ForeachNode.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VectorPins.h"
#include "logic/LogicNodeSupport.h"
#include "logic/NodePinEdits.h"

#include <climits>

namespace
{
// Returns 0 for a type the node cannot walk, which makes RebuildPins refuse before it touches a
// pin. An array type added here also needs a case in Update.
int32_t ElementTypeOf(int32_t arrayType)
{
    switch (arrayType)
    {
    case PinDataType_Vec2Array: return PinDataType_Vec2;
    case PinDataType_Vec3Array: return PinDataType_Vec3;
    case PinDataType_StringArray: return PinDataType_String;
    case PinDataType_TransformArray: return PinDataType_Transform;
    default: return 0;
    }
}

void SetElement(VNodeOutput* out, const glm::vec2& v)
{
    if (auto* pin = dynamic_cast<VVec2Output*>(out)) pin->value = v;
}
void SetElement(VNodeOutput* out, const glm::vec3& v)
{
    if (auto* pin = dynamic_cast<VVec3Output*>(out)) pin->value = v;
}
void SetElement(VNodeOutput* out, const std::string& v)
{
    if (auto* pin = dynamic_cast<VStringOutput*>(out)) pin->SetValue(v);
}
void SetElement(VNodeOutput* out, const transform3d& v)
{
    if (auto* pin = dynamic_cast<VXTransformOutput*>(out)) pin->value = v;
}

// A copy of the array is walked: the body may change what the input delivers.
template <class T>
void RunOver(VXForeachNode& node)
{
    const auto* in = dynamic_cast<const VArrayInput<T>*>(node.inputs[0]);
    // An untyped node lacks the three outputs indexed below.
    if (!in || node.outputs.size() < 3) return;
    const std::vector<T> elements = in->GetValue();
    auto* tick = dynamic_cast<VLifeOutput*>(node.outputs[0]);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        // Element and index are set before the firing because the body runs inside Fire and reads
        // them there. Three elements give indices 0, 1, 2; an empty array fires nothing and leaves
        // the old values.
        SetElement(node.outputs[1], elements[i]);
        // Past INT32_MAX the index stays at that value instead of wrapping negative.
        WriteIntegerOutput(node.outputs[2], i > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(i));
        if (tick) tick->Fire(&node);
    }
}
} // namespace

VXForeachNode::VXForeachNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kForeachNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    // Float has no case in Update, so the node does nothing until it is typed.
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VXForeachNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    const int32_t element = ElementTypeOf(fromType);
    if (element == 0) return false;
    ClearPinsForRetyping(*this, true);
    AddInput(fromType, "Array");
    AddOutput(PinDataType_Lifeline, "Index tick");
    AddOutput(element, "Element");
    AddOutput(PinDataType_Integer, "Index");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VXForeachNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // the body runs with this node as its source
    if (statusBits != 0 || inputs.empty() || !inputs[0]) return;
    switch (inputs[0]->DataTypeId())
    {
    case PinDataType_Vec2Array: RunOver<glm::vec2>(*this); break;
    case PinDataType_Vec3Array: RunOver<glm::vec3>(*this); break;
    case PinDataType_StringArray: RunOver<std::string>(*this); break;
    case PinDataType_TransformArray: RunOver<transform3d>(*this); break;
    default: break;
    }
}

void VXForeachNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    // Only RebuildPins adds outputs here, so having some means the node was already typed, and the
    // flag set by the constructor is cleared again.
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VLayerNode* MakeForeachNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXForeachNode>(requestedId, position, startingPins);
}
