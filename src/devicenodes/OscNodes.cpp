#include "devicenodes/OscNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "devices/DeviceTypes.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceIoNode.h"

#include <imgui.h>

namespace
{
constexpr int kInputsRebound = 998, kOutputsRebound = 999;
constexpr uint32_t kOscNodeFlags = NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins;

bool IsOscValueType(int32_t type)
{
    return type == PinDataType_Float || type == PinDataType_Integer || type == PinDataType_String;
}

// Whether the catalogue entry of the node type lists the data type among its conversions.
bool CatalogueAllows(int32_t nodeType, int32_t dataType)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(nodeType);
    if (!entry) return IsOscValueType(dataType);
    for (const NodeTypeConversion& c : entry->Conversions)
        if (c.From == dataType) return true;
    return false;
}

template <class T>
T* PinAt(const std::vector<VNodeInput*>& pins, std::size_t at)
{
    return at < pins.size() ? dynamic_cast<T*>(pins[at]) : nullptr;
}

void DropPin(VNodeInputOutput* pin)
{
    if (!pin) return;
    if (pin->IsConnected()) pin->RemoveConnections();
    DestroyPin(pin);
}

// A stored value pin of a type other than the starting Float was chosen by the user: the type
// stays, so that a wire dropped on the node later connects to it instead of replacing the pin
// (and its wires) with one of the wire's type. A stored Float pin may still be the open one.
void KeepChosenValueType(VLayerNode& node, const VNodeInputOutput* valuePin)
{
    if (valuePin && valuePin->DataTypeId() != PinDataType_Float)
        node.nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

void SetAddressDefault(VStringInput* pin)
{
    if (pin) pin->SetValue(kOscNodeDefaultAddress);
}

VLayerNode* MakeReadOsc(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VReadOSCMessageNode>(requestedId, position, startingPins);
}
VLayerNode* MakeSendOsc(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSendOSCMessageNode>(requestedId, position, startingPins);
}
}

OscLookup LookUpOscArgument(const OscMessage& message, int32_t index, int32_t dataType, bool local, double& number,
                            int32_t& integer, std::string& text)
{
    if (message.IsPlaceholder()) return OscLookup::NotFound;
    // A local receiver is not even searched with a negative index, so a bare message with the
    // address does not fire either; a relayed one is matched first and its index checked after.
    if (local && index < 0) return OscLookup::NotFound;
    if (message.arguments.empty()) return OscLookup::EmptyMatch;
    if (index < 0 || static_cast<std::size_t>(index) >= message.arguments.size()) return OscLookup::NotFound;
    const OscArgument& argument = message.arguments[static_cast<std::size_t>(index)];
    const OscLookup mismatch = local ? OscLookup::WrongType : OscLookup::NotFound;
    switch (dataType)
    {
    case PinDataType_Integer:
        if (argument.type != 'i') return mismatch;
        integer = static_cast<int32_t>(argument.integer);
        return OscLookup::Found;
    case PinDataType_Float:
        if (argument.type == 'f')
            number = argument.number;
        else if (argument.type == 'i' && local)
            number = static_cast<double>(argument.integer);
        else
            return mismatch;
        return OscLookup::Found;
    case PinDataType_String:
        if (argument.type != 's') return mismatch;
        text = argument.text;
        return OscLookup::Found;
    default: return mismatch;
    }
}

// ---- Read OSC -----------------------------------------------------------------------------

VReadOSCMessageNode::VReadOSCMessageNode(uint32_t id, const glm::vec2& position, bool addDefaultPins)
    : VLayerNode(id, kReadOscNodeType, position)
{
    nodeFlags = kOscNodeFlags;
    if (addDefaultPins)
    {
        AddInput(PinDataType_Device, "Device");
        AddInput(PinDataType_Integer, "Index");
        AddInput(PinDataType_String, "Address");
        AddOutput(PinDataType_Lifeline, "New message");
        AddOutput(PinDataType_Float, "Output");
    }
    OnPropertyChanged(kInputsRebound);
    OnPropertyChanged(kOutputsRebound);
}

void VReadOSCMessageNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kInputsRebound)
    {
        devicePin = PinAt<VDeviceInput>(inputs, 0);
        indexPin = PinAt<VIntegerInput>(inputs, 1);
        addressPin = PinAt<VStringInput>(inputs, 2);
        SetAddressDefault(addressPin);
    }
    else if (propertyId == kOutputsRebound)
        newMessage = outputs.empty() ? nullptr : dynamic_cast<VLifeOutput*>(outputs[0]);
    VLayerNode::OnPropertyChanged(propertyId);
}

int32_t VReadOSCMessageNode::OutputType() const { return outputs.size() > 1 && outputs[1] ? outputs[1]->DataTypeId() : -1; }

void VReadOSCMessageNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {DeviceType_OscReceiver}); }

void VReadOSCMessageNode::Update(VLayerNode* loopSource)
{
    if (!DeviceNodeMayRun(*this)) return;
    auto* receiver = static_cast<OSCReceiverDeviceNode*>(DeviceOfTypes(ResolveDevice(devicePin), {DeviceType_OscReceiver}));
    if (!receiver) return;
    const int32_t type = OutputType();
    if (!IsOscValueType(type))
    {
        SetStatusBits(NodeStatus_IncompatibleDataType);
        return;
    }
    if (!receiver->IsOpen()) return;
    const int32_t index = indexPin ? indexPin->GetValue() : 0;
    const std::string address = addressPin ? addressPin->GetValue() : std::string();
    OscMessage message;
    // A frame whose first message is the placeholder delivered nothing; FindMessage never
    // matches the placeholder.
    if (!receiver->FindMessage(address, message)) return;
    double number = 0.0;
    int32_t integer = 0;
    std::string text;
    switch (LookUpOscArgument(message, index, type, receiver->HasReceiver(), number, integer, text))
    {
    case OscLookup::Found:
        if (type == PinDataType_Float) static_cast<VXFloatOutput*>(outputs[1])->value = static_cast<float>(number);
        if (type == PinDataType_Integer) static_cast<VIntegerOutput*>(outputs[1])->value = integer;
        if (type == PinDataType_String) static_cast<VStringOutput*>(outputs[1])->SetValue(text);
        if (newMessage) newMessage->Fire(loopSource);
        break;
    case OscLookup::EmptyMatch:
        if (newMessage) newMessage->Fire(loopSource);
        break;
    case OscLookup::WrongType: SetStatusBits(NodeStatus_IncompatibleDataType); break;
    case OscLookup::NotFound: break;
    }
}

bool VReadOSCMessageNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!IsOscValueType(fromType) || !CatalogueAllows(TypeId(), fromType)) return false;
    if (outputs.size() > 1)
    {
        DropPin(outputs[1]);
        outputs.erase(outputs.begin() + 1);
    }
    if (!AddOutput(fromType, "Output")) return false;
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPropertyChanged(kInputsRebound);
    OnPropertyChanged(kOutputsRebound);
    OnPinsChanged();
    return true;
}

void VReadOSCMessageNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Address");
    writer.String(addressPin ? addressPin->GetValue() : std::string());
    writer.Key("Type");
    writer.Int(OutputType());
    writer.EndObject();
}

void VReadOSCMessageNode::ReadData(const JsonValue& value)
{
    KeepChosenValueType(*this, outputs.size() > 1 ? outputs[1] : nullptr);
    std::string address;
    if (addressPin && ReadJsonString("Address", value, address)) addressPin->value.SetSilently(address);
}

// ---- Send OSC -----------------------------------------------------------------------------

VSendOSCMessageNode::VSendOSCMessageNode(uint32_t id, const glm::vec2& position, bool addDefaultPins)
    : VLayerNode(id, kSendOscNodeType, position), AddressOnly(this, kSendOscAddressOnlyPropertyId, false, RecordPropertyChange)
{
    AddProperty(&AddressOnly);
    nodeFlags = kOscNodeFlags;
    CreateInLife();
    CreateOutLife();
    if (addDefaultPins)
    {
        AddInput(PinDataType_Device, "Device");
        AddInput(PinDataType_String, "Address");
        AddInput(PinDataType_Float, "Input");
    }
    OnPropertyChanged(kInputsRebound);
}

void VSendOSCMessageNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kInputsRebound)
    {
        devicePin = PinAt<VDeviceInput>(inputs, 0);
        addressPin = PinAt<VStringInput>(inputs, 1);
        SetAddressDefault(addressPin);
    }
    VLayerNode::OnPropertyChanged(propertyId);
}

void VSendOSCMessageNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {DeviceType_OscSender}); }

void VSendOSCMessageNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!DeviceNodeMayRun(*this)) return;
    auto* sender = static_cast<OSCSenderDeviceNode*>(DeviceOfTypes(ResolveDevice(devicePin), {DeviceType_OscSender}));
    if (!sender) return;
    const std::string address = addressPin ? addressPin->GetValue() : std::string();
    // The sender queues only while it sends from this machine and the machine is no Backup.
    if (AddressOnly.Value())
    {
        sender->Queue(address, nullptr);
        return;
    }
    VNodeInput* input = inputs.size() > 2 ? inputs[2] : nullptr;
    if (!input) return;
    OscArgument argument;
    if (auto* i = dynamic_cast<VIntegerInput*>(input))
    {
        argument.type = 'i';
        argument.integer = i->GetValue();
    }
    else if (auto* f = dynamic_cast<VXFloatInput*>(input))
    {
        argument.type = 'f';
        // A Timecode output wired to the Float input gives its seconds.
        const auto* timecode = f->connections.empty() ? nullptr : dynamic_cast<const VXTimeCodeOutput*>(f->connections.front());
        argument.number = timecode ? timecode->GetSeconds() : f->GetValue();
    }
    else if (auto* s = dynamic_cast<VStringInput*>(input))
    {
        argument.type = 's';
        argument.text = s->GetValue();
    }
    else
        return;
    sender->Queue(address, &argument);
}

void VSendOSCMessageNode::DrawNodeUi()
{
    bool on = AddressOnly.Value();
    if (ImGui::Checkbox("Send address only", &on)) AddressOnly.Set(on);
    ImGui::Spacing();
}

bool VSendOSCMessageNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!IsOscValueType(fromType) || !CatalogueAllows(TypeId(), fromType)) return false;
    if (inputs.size() > 2)
    {
        DropPin(inputs[2]);
        inputs.erase(inputs.begin() + 2);
    }
    if (!AddInput(fromType, "Input")) return false;
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPropertyChanged(kInputsRebound);
    OnPropertyChanged(kOutputsRebound);
    OnPinsChanged();
    return true;
}

void VSendOSCMessageNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("AddressOnly");
    writer.Bool(AddressOnly.Value());
    writer.EndObject();
}

void VSendOSCMessageNode::ReadData(const JsonValue& value)
{
    KeepChosenValueType(*this, inputs.size() > 2 ? inputs[2] : nullptr);
    if (!value.IsObject()) return;
    const auto member = value.FindMember("AddressOnly");
    if (member != value.MemberEnd()) AddressOnly.SetSilently(member->value.IsTrue());
}

void RegisterOscNodeMakers()
{
    RegisterLayerNodeMaker(kSendOscNodeType, MakeSendOsc);
    RegisterLayerNodeMaker(kReadOscNodeType, MakeReadOsc);
}

void UnregisterOscNodeMakers()
{
    UnregisterLayerNodeMaker(kSendOscNodeType, MakeSendOsc);
    UnregisterLayerNodeMaker(kReadOscNodeType, MakeReadOsc);
}
