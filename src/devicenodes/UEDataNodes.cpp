#include "devicenodes/UEDataNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/nodes/NodeFactories.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/unreal/UEDataDevices.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/DeviceIoNode.h"
#include "logic/NodePinEdits.h"

#include <imgui.h>

namespace
{
constexpr uint32_t kUENodeFlags = 0x1002;  // bypassable, pins from the file

void AddDevicePin(VLayerNode& node, int32_t accepted)
{
    if (auto* device = dynamic_cast<VDeviceInput*>(node.AddInput(PinDataType_Device, "Device")))
        device->acceptedDeviceTypes = {accepted};
}

// Inputs made anew from a stored record: the Device pin offers only the node's device type again.
void AcceptOnly(VLayerNode& node, int id, int32_t accepted)
{
    if (id != 998) return;
    if (VDeviceInput* device = FirstDevicePin(node)) device->acceptedDeviceTypes = {accepted};
}

bool IsConnected(const VNodeInputOutput* pin) { return pin && pin->IsConnected(); }

// The value into an output of the pair's type; false when the output is of another class.
bool Store(VNodeOutput* out, const UEDataValue& v)
{
    switch (v.index())
    {
    case 0: if (auto* p = dynamic_cast<VIntegerOutput*>(out)) { p->value = std::get<int32_t>(v); return true; } break;
    case 1: if (auto* p = dynamic_cast<VXFloatOutput*>(out)) { p->value = std::get<float>(v); return true; } break;
    case 2: if (auto* p = dynamic_cast<VStringOutput*>(out)) { p->SetValue(std::get<std::string>(v)); return true; } break;
    case 3: if (auto* p = dynamic_cast<VBooleanOutput*>(out)) { p->value = std::get<bool>(v); return true; } break;
    case 4: if (auto* p = dynamic_cast<VVec2Output*>(out)) { p->value = std::get<glm::vec2>(v); return true; } break;
    case 5: if (auto* p = dynamic_cast<VXVec2ArrayOutput*>(out)) { p->value = std::get<std::vector<glm::vec2>>(v); return true; } break;
    case 6: if (auto* p = dynamic_cast<VVec3Output*>(out)) { p->value = std::get<glm::vec3>(v); return true; } break;
    case 7: if (auto* p = dynamic_cast<VXVec3ArrayOutput*>(out)) { p->value = std::get<std::vector<glm::vec3>>(v); return true; } break;
    case 8: if (auto* p = dynamic_cast<VXTransformOutput*>(out)) { p->value = std::get<transform3d>(v); return true; } break;
    case 9: if (auto* p = dynamic_cast<VXTransformArrayOutput*>(out)) { p->value = std::get<std::vector<transform3d>>(v); return true; } break;
    default: break;
    }
    return false;
}

// A value input read by the pair's type; false for a pin of another class.
bool Read(const VNodeInput* in, int32_t type, UEDataValue& v)
{
    switch (type)
    {
    case PinDataType_Integer: if (auto* p = dynamic_cast<const VIntegerInput*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Float:
        if (auto* p = dynamic_cast<const VXFloatInput*>(in))
        {
            // A Timecode output wired in gives its seconds.
            const auto* tc = p->connections.empty() ? nullptr : dynamic_cast<const VXTimeCodeOutput*>(p->connections.front());
            v = tc ? tc->GetSeconds() : p->GetValue();
            return true;
        }
        break;
    case PinDataType_String: if (auto* p = dynamic_cast<const VStringInput*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Boolean: if (auto* p = dynamic_cast<const VBooleanInput*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Vec2: if (auto* p = dynamic_cast<const VVec2Input*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Vec3: if (auto* p = dynamic_cast<const VVec3Input*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Transform: if (auto* p = dynamic_cast<const VXTransformInput*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Vec2Array: if (auto* p = dynamic_cast<const VArrayInput<glm::vec2>*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_Vec3Array: if (auto* p = dynamic_cast<const VArrayInput<glm::vec3>*>(in)) { v = p->GetValue(); return true; } break;
    case PinDataType_TransformArray: if (auto* p = dynamic_cast<const VArrayInput<transform3d>*>(in)) { v = p->GetValue(); return true; } break;
    default: break;
    }
    return false;
}

// The "Add pair" button with its type menu, the optional "Auto populate" entry and "Remove
// pair".
template <class Node>
void PairControls(Node& node, bool withAutoPopulate)
{
    if (node.NodeButton("Add pair")) ImGui::OpenPopup("add_ue_compatible_menu");
    if (ImGui::BeginPopup("add_ue_compatible_menu"))
    {
        for (int32_t type : kUEDataPairTypes)
        {
            const PinDataTypeInfo* info = FindPinDataType(type);
            ImGui::PushID(type);
            if (ImGui::Selectable(info ? info->name.c_str() : "?")) node.AddPair(type);
            ImGui::PopID();
        }
        if constexpr (requires { node.AutoPopulate(); })
            if (withAutoPopulate)
            {
                ImGui::Separator();
                if (ImGui::Selectable("Auto populate")) node.AutoPopulate();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Populate node UI based on device data");
            }
        ImGui::EndPopup();
    }
    if (node.NodeButton("Remove pair")) node.RemoveLastPair();
}
}  // namespace

// ---- Read UE data ----------------------------------------------------------------------------

VReadUEDataNode::VReadUEDataNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kReadUEDataNodeType, position)
{
    nodeFlags |= kUENodeFlags;
    if (!startingPins) return;
    AddDevicePin(*this, DeviceType_UeDataReceiver);
    AddInput(PinDataType_String, "Key");
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutput(PinDataType_Float, "Value");
}

void VReadUEDataNode::OnPropertyChanged(int id) { AcceptOnly(*this, id, DeviceType_UeDataReceiver); }

void VReadUEDataNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {DeviceType_UeDataReceiver}); }

void VReadUEDataNode::Update(VLayerNode* loopSource)
{
    if (!DeviceNodeMayRun(*this)) return;
    auto* receiver = dynamic_cast<UEDataReceiverInterface*>(
        DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {DeviceType_UeDataReceiver}));
    if (!receiver) return;
    bool found = false;
    const size_t pairs = std::min(inputs.size(), outputs.size());
    for (size_t i = 1; i < pairs; ++i)
    {
        const auto* key = dynamic_cast<const VStringInput*>(inputs[i]);
        if (!key || !outputs[i]->dataType) continue;
        UEDataValue value;
        if (receiver->LookupKey(key->GetValue(), outputs[i]->DataTypeId(), value) && Store(outputs[i], value))
            found = true;
    }
    if (found && !outputs.empty())
        if (auto* life = dynamic_cast<VLifeOutput*>(outputs[0])) life->Fire(loopSource);
}

bool VReadUEDataNode::AddPair(int32_t dataType)
{
    if (!IsUEDataPairType(dataType)) return false;
    ScopedUndoStep step("");
    if (!AddInputRecorded(*this, PinDataType_String, "Key")) return false;
    AddOutputRecorded(*this, dataType, "Value");
    return true;
}

bool VReadUEDataNode::RemoveLastPair()
{
    if (inputs.size() < 2 || outputs.size() < 2) return false;
    if (IsConnected(inputs.back()) || IsConnected(outputs.back())) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    RemoveLastOutputRecorded(*this);
    return true;
}

bool VReadUEDataNode::AutoPopulate()
{
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    const std::string category = Name.Value();
    if (!device)
    {
        ::LogMessage(category.c_str(), LogLevel_Warning, "Device not set");
        return false;
    }
    auto* receiver = dynamic_cast<UEDataReceiverInterface*>(device);
    const auto keys = receiver ? receiver->ListKeys() : std::vector<std::pair<std::string, int32_t>>();
    if (keys.empty())
    {
        ::LogMessage(category.c_str(), LogLevel_Warning, "Empty list returned");
        return false;
    }
    ScopedUndoStep step("");
    while (inputs.size() > 1) RemoveLastInputRecorded(*this);
    while (outputs.size() > 1) RemoveLastOutputRecorded(*this);
    for (const auto& [key, type] : keys)
    {
        if (auto* pin = dynamic_cast<VStringInput*>(AddInputRecorded(*this, PinDataType_String, "Key")))
            pin->SetValue(key);
        AddOutputRecorded(*this, type, "Value");
    }
    return true;
}

void VReadUEDataNode::DrawNodeUi() { PairControls(*this, true); }

// ---- Send UE data ----------------------------------------------------------------------------

VSendUEDataNode::VSendUEDataNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSendUEDataNodeType, position)
{
    nodeFlags |= kUENodeFlags;
    CreateInLife();
    CreateOutLife();
    if (!startingPins) return;
    AddDevicePin(*this, DeviceType_UeDataSender);
    AddInput(PinDataType_String, "Key");
    AddInput(PinDataType_Integer, "Value");
}

void VSendUEDataNode::OnPropertyChanged(int id) { AcceptOnly(*this, id, DeviceType_UeDataSender); }

void VSendUEDataNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {DeviceType_UeDataSender}); }

void VSendUEDataNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!DeviceNodeMayRun(*this)) return;
    auto* sender = dynamic_cast<UEDataSenderInterface*>(
        DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {DeviceType_UeDataSender}));
    if (!sender) return;
    for (size_t k = 1; k + 1 < inputs.size(); k += 2)
    {
        const auto* key = dynamic_cast<const VStringInput*>(inputs[k]);
        VNodeInput* valuePin = inputs[k + 1];
        if (!key || !valuePin->dataType) continue;
        const std::string text = key->GetValue();
        if (text.empty()) continue;
        UEDataEntry entry;
        entry.key = text;
        entry.dataType = valuePin->DataTypeId();
        if (!Read(valuePin, entry.dataType, entry.value)) continue;
        if (sender->IsOpen()) sender->QueueEntry(std::move(entry));
    }
}

bool VSendUEDataNode::AddPair(int32_t dataType)
{
    if (!IsUEDataPairType(dataType)) return false;
    ScopedUndoStep step("");
    if (!AddInputRecorded(*this, PinDataType_String, "Key")) return false;
    AddInputRecorded(*this, dataType, "Value");
    return true;
}

bool VSendUEDataNode::RemoveLastPair()
{
    if (inputs.size() < 3) return false;
    if (IsConnected(inputs[inputs.size() - 1]) || IsConnected(inputs[inputs.size() - 2])) return false;
    ScopedUndoStep step("");
    RemoveLastInputRecorded(*this);
    RemoveLastInputRecorded(*this);
    return true;
}

void VSendUEDataNode::DrawNodeUi() { PairControls(*this, false); }

VLayerNode* MakeReadUEDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VReadUEDataNode>(requestedId, position, startingPins);
}

VLayerNode* MakeSendUEDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSendUEDataNode>(requestedId, position, startingPins);
}

void RegisterUEDataNodeMakers()
{
    RegisterLayerNodeMaker(kReadUEDataNodeType, &MakeReadUEDataNode);
    RegisterLayerNodeMaker(kSendUEDataNodeType, &MakeSendUEDataNode);
}

void UnregisterUEDataNodeMakers()
{
    UnregisterLayerNodeMaker(kReadUEDataNodeType, &MakeReadUEDataNode);
    UnregisterLayerNodeMaker(kSendUEDataNodeType, &MakeSendUEDataNode);
}
