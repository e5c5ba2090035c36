#include "logicdata/ObjectPlacementNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FiniteValues.h"
#include "layers/VLayer.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logicdata/ObjectDataPins.h"
#include "stage/ViewportActor.h"

#include <glm/gtc/quaternion.hpp>

using namespace objectdata;

namespace
{
VVec3Input* AddVec3(VLayerNode& node, const char* name, int32_t dragRate, const glm::vec3& value)
{
    auto* pin = dynamic_cast<VVec3Input*>(node.AddInput(PinDataType_Vec3, name));
    if (!pin) return nullptr;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    pin->dragRate.SetSilently(dragRate);
    return pin;
}

void AddSwitch(VLayerNode& node, const char* name, bool on)
{
    if (auto* pin = dynamic_cast<VBooleanInput*>(node.AddInput(PinDataType_Boolean, name)))
    {
        pin->value.SetSilently(on);
        pin->defaultValue.SetSilently(on);
    }
}
} // namespace

// ---- Set object transform ------------------------------------------------------------------------

VSetObjectTransformNode::VSetObjectTransformNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetObjectTransformNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_ViewportObject, "Input");
    AddSwitch(*this, "Set position", true);
    AddVec3(*this, "Position", 5, glm::vec3(0.0f));
    AddSwitch(*this, "Set rotation", true);
    AddVec3(*this, "Rotation", 3, glm::vec3(0.0f));
    AddSwitch(*this, "Set size", false);
    AddVec3(*this, "Size", 5, glm::vec3(1.0f));
    nodeFlags = NodeFlag_BypassIcon;
}

void VSetObjectTransformNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value() || inputs.size() < 7) return;
    ViewportActor* actor = AsViewportActor(InputObject(inputs[0]));
    if (!actor || actor->Locked.current) return;
    bool changed = false;
    if (ReadBoolean(inputs[1]))
    {
        const glm::vec3 p = ReadVec3(inputs[2]);
        if (IsFinite(p) && p != actor->Position.current)
        {
            actor->Position.SetSilently(p);
            actor->OnPositionEdited();
            changed = true;
        }
    }
    if (ReadBoolean(inputs[3]))
    {
        const glm::vec3 euler = ReadVec3(inputs[4]);
        if (IsFinite(euler) && euler != actor->Rotation.EulerDegrees)
        {
            // Stored as the angles given, with the matrix and its committed copies level.
            actor->Rotation.SetSilently(glm::quat(glm::radians(euler)));
            actor->Rotation.EulerDegrees = euler;
            actor->OnRotationEdited();
            changed = true;
        }
    }
    if (ReadBoolean(inputs[5]))
    {
        const glm::vec3 size = ReadVec3(inputs[6]);
        if (IsFinite(size) && size != actor->Size.current)
        {
            actor->Size.SetSilently(size);
            actor->ConstrainSize();
            actor->OnRotationEdited();
            changed = true;
        }
    }
    if (changed) actor->UpdateWorldMatrix();
}

// ---- Get object transform ------------------------------------------------------------------------

VGetObjectTransformNode::VGetObjectTransformNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetObjectTransformNodeType, position)
{
    if (startingPins)
    {
        AddInput(PinDataType_ViewportObject, "Input");
        AddOutput(PinDataType_Transform, "Transform");
    }
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_DynamicPins;
}

void VGetObjectTransformNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value() || outputs.empty() || inputs.empty()) return;
    ViewportActor* actor = AsViewportActor(InputObject(inputs.back()));
    if (!actor) return;
    if (auto* out = dynamic_cast<VXTransformOutput*>(outputs.front()))
    {
        out->value.position = actor->Position.current;
        out->value.rotation = actor->Rotation.EulerDegrees;
        out->value.scale = actor->Size.current;
        return;
    }
    const glm::vec3 parts[3] = {actor->Position.current, actor->Rotation.EulerDegrees, actor->Size.current};
    for (size_t i = 0; i < 3 && i < outputs.size(); ++i) WriteVec3(outputs[i], parts[i]);
}

// ---- Get layer data --------------------------------------------------------------------------------

VGetLayerDataNode::VGetLayerDataNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetLayerDataNodeType, position)
{
    AddOutput(PinDataType_String, "Name");
    AddOutput(PinDataType_Integer, "Lane");
    AddOutput(PinDataType_Float, "Start");
    AddOutput(PinDataType_Float, "Duration");
    AddOutput(PinDataType_Float, "Time");
}

void VGetLayerDataNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* layer = dynamic_cast<VLayer*>(OwningLayer());
    if (!layer || outputs.size() < 5) return;
    WriteString(outputs[0], layer->Name.Text());
    WriteInteger(outputs[1], layer->Lane());
    WriteFloat(outputs[2], layer->Start());
    WriteFloat(outputs[3], layer->Duration());
    WriteFloat(outputs[4], static_cast<float>(layer->localTime));
}

// ---- Get name --------------------------------------------------------------------------------------

VGetObjectNameNode::VGetObjectNameNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetObjectNameNodeType, position)
{
    if (startingPins)
    {
        AddInput(PinDataType_ViewportObject, "Input");
        AddOutput(PinDataType_String, "Name");
    }
    nodeFlags = NodeFlag_AdaptivePins;
}

bool VGetObjectNameNode::RebuildPins(int32_t sourceType, int32_t toType)
{
    (void)toType;
    if (sourceType == 106) sourceType = inputs.empty() ? PinDataType_ViewportObject : inputs.front()->DataTypeId();
    if (sourceType != PinDataType_ViewportObject && sourceType != PinDataType_Mapping) return false;
    if (sourceType == PinDataType_Mapping && (inputs.empty() || inputs.front()->DataTypeId() != PinDataType_Mapping))
    {
        for (VNodeInput* pin : inputs) RemovePin(pin);
        inputs.clear();
        AddInput(PinDataType_Mapping, "Input");
    }
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

void VGetObjectNameNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty() || outputs.empty()) return;
    const int32_t type = inputs.front()->DataTypeId();
    if (type != PinDataType_ViewportObject && type != PinDataType_Mapping) return;
    ViewportActor* object = AsViewportActor(InputObject(inputs.front()));
    const std::string name = object ? object->GetDragLabel() : std::string();
    auto* out = dynamic_cast<VStringOutput*>(outputs.front());
    if (out && out->value != name) out->value = name;
}

void VGetObjectNameNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    if (!inputs.empty() && !outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VLayerNode* MakeSetObjectTransformNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetObjectTransformNode>(requestedId, position);
}

VLayerNode* MakeGetObjectTransformNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetObjectTransformNode>(requestedId, position, startingPins);
}

VLayerNode* MakeGetLayerDataNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetLayerDataNode>(requestedId, position);
}

VLayerNode* MakeGetObjectNameNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetObjectNameNode>(requestedId, position, startingPins);
}
