/*
 * Builds and runs the graph nodes that read or drive devices: running state, audio, NDI stream
 * settings, camera properties and lookup by index. Pins are addressed by position in a node's
 * input list, so the order of the AddInput calls in a constructor is fixed by the indices its
 * other methods use. RefreshStatus judges whether the connected object fits, and some Update
 * methods do nothing while the bits it set remain. The two audio nodes start with a placeholder
 * input and get their real pins in RebuildPins. The ReadData and ReadJson methods restore saved
 * state onto pins that must already exist.
 */
#include "devicenodes/DeviceControlNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceIoNode.h"
#include "stage/VpCaptureDevice.h"
#include "timeline/editor/TimelineToolWindows.h"

#include <rapidjson/document.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Reads as false when the index is past the end or the pin is not a Boolean one, so callers need
// no checks of their own while a node's pins are incomplete.
bool ReadBooleanPin(const VLayerNode& node, std::size_t index)
{
    const auto* pin = index < node.inputs.size() ? dynamic_cast<const VBooleanInput*>(node.inputs[index]) : nullptr;
    return pin && pin->GetValue();
}

// A missing pin reads as 0, which Device by index takes as index 0, collection 0 or no filter.
int32_t ReadIntegerPin(const VLayerNode& node, std::size_t index)
{
    return index < node.inputs.size() ? ReadIntegerInput(node.inputs[index]) : 0;
}

// Destroys the pins and then empties both lists, since the lists hold plain pointers that would
// otherwise dangle. Any pointer a node keeps to one of its pins, such as audioPin, is invalid
// after this and must be bound again.
void DropAllPins(VLayerNode& node)
{
    for (VNodeInput* pin : node.inputs) DestroyPin(pin);
    node.inputs.clear();
    for (VNodeOutput* pin : node.outputs) DestroyPin(pin);
    node.outputs.clear();
}

// True when the node type's catalogue entry lists a conversion that starts from this data type. A
// node type without a catalogue entry allows nothing.
bool AllowsType(int32_t nodeType, int32_t dataType)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(nodeType);
    if (!entry) return false;
    return std::any_of(entry->Conversions.begin(), entry->Conversions.end(),
                       [dataType](const NodeTypeConversion& c) { return c.From == dataType; });
}
} // namespace

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid and later calls cost nothing.
const std::vector<std::string>& DeviceFilterLabels()
{
    static const std::vector<std::string> labels = [] {
        // Position 0 is the entry that switches filtering off; Update of Device by index compares
        // types only for a filter above 0.
        std::vector<std::string> l{"No filter"};
        for (int32_t id = kFirstDeviceTypeId; id <= kLastDeviceTypeId; ++id)
            if (const DeviceTypeInfo* info = FindDeviceTypeInfo(id)) l.emplace_back(info->catalogueName);
        return l;
    }();
    return labels;
}

// ---- Get and Set device status ----------------------------------------------------------------

VGetDeviceStatusNode::VGetDeviceStatusNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetDeviceStatusNodeType, position)
{
    AddInput(PinDataType_Device, "Device");
    AddOutput(PinDataType_Boolean, "Streaming");
}

// Reports the Running property itself and does not probe the device. The early return leaves the
// output's earlier value in place when the node is bypassed or has no device.
void VGetDeviceStatusNode::Update(VLayerNode*)
{
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    auto* streaming = outputs.empty() ? nullptr : dynamic_cast<VBooleanOutput*>(outputs[0]);
    if (Passthrough.Value() || !device || !streaming) return;
    streaming->value = device->Running.Value();
}

VSetDeviceStatusNode::VSetDeviceStatusNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetDeviceStatusNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Device, "Device");
    AddInput(PinDataType_Boolean, "Streaming");
    nodeFlags = NodeFlag_BypassIcon;
}

// Clears the failure bit that Update may have set, so a start that succeeds later does not keep
// showing the old failure.
void VSetDeviceStatusNode::RefreshStatus() { SetOnlyStatus(*this, 0); }

void VSetDeviceStatusNode::Update(VLayerNode*)
{
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (Passthrough.Value() || !device) return;
    // Index 1 is the Streaming pin: the life pins made in the constructor take no place in the
    // input list, so Device is 0.
    const bool streaming = ReadBooleanPin(*this, 1);
    // The request may be turned down, which is why the property is read back afterwards instead of
    // being assumed to equal the pin.
    device->SetRunning(streaming);
    // A start the device refused (changed less than a second ago) or that failed.
    if (device->Running.Value() != streaming) SetStatusBits(NodeStatus_FailedToStartDevice);
}

// ---- Get audio and Set audio ------------------------------------------------------------------

VGetAudioNode::VGetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetAudioNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    // The Float input is only a placeholder to wire to. There is no Result output until
    // RebuildPins has chosen a type, and ReadData uses that to tell a typed node from an untyped
    // one.
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

// Swaps the placeholder for an input of the wired type and an audio Result. Everything that can
// fail comes before the old pins are dropped, so a false return leaves the node as it was, with
// its pins and conversion unchanged.
bool VGetAudioNode::RebuildPins(int32_t fromType, int32_t)
{
    // Device is let through without asking the catalogue; other types must be listed there as a
    // source for this node. The conversion lookup below still has the last word for both.
    if (fromType != PinDataType_Device && !AllowsType(kGetAudioNodeType, fromType)) return false;
    const int32_t kind = GetPinConversion(fromType, PinDataType_Audio, fromType == PinDataType_Asset ? kAudioAssetKind : 0);
    if (kind == PinConversion_None) return false;
    // Both new pins are held by unique_ptr until they are appended, so if only one of them could
    // be made it is freed on the return.
    std::unique_ptr<VNodeInput> input = CreateInputPin(fromType, "Input", this, 0);
    std::unique_ptr<VNodeOutput> result = CreateOutputPin(PinDataType_Audio, "Result", this);
    if (!input || !result) return false;
    // An asset input is narrowed to audio assets here; RefreshStatus checks the kind again because
    // the object on the pin can change later.
    if (auto* asset = dynamic_cast<VAssetInput*>(input.get())) asset->TakeOnlyKind(kAudioAssetKind);
    conversion = kind;
    DropAllPins(*this);
    AppendInput(std::move(input));
    AppendOutput(std::move(result));
    // With the type settled the node stops being adaptive, so its pins are no longer up for
    // replacement by the next wire.
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

// Only Device and Asset inputs can be wrong in a way the pin type does not show. An empty pin
// gives no error bit, and neither does an asset while no kind query is installed.
void VGetAudioNode::RefreshStatus()
{
    uint32_t bits = 0;
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    const int32_t type = input ? input->DataTypeId() : 0;
    if (type == PinDataType_Device)
    {
        VDeviceNode* device = GetInputDevice(input);
        if (device && !DeviceOfTypes(device, {DeviceType_NdiReceiver, DeviceType_AudioReceiver}))
            bits = NodeStatus_IncompatibleDevice;
    }
    else if (type == PinDataType_Asset)
    {
        VXObject* asset = static_cast<VAssetInput*>(input)->GetObject();
        const auto& kindOf = GetAssetKindQuery();
        if (asset && kindOf && kindOf(asset) != kAudioAssetKind) bits = NodeStatus_IncompatibleDataType;
    }
    SetOnlyStatus(*this, bits);
}

// Moves sound from the input to Result by the conversion picked in RebuildPins or read from the
// project. It stops on any status bit, so a device or asset that RefreshStatus rejected is never
// converted.
void VGetAudioNode::Update(VLayerNode*)
{
    if (statusBits != 0 || inputs.empty() || outputs.empty()) return;
    // The conversion is still unknown when the pins came from a record without a usable
    // "Converter" value. It is then derived from the input's type once and kept in the field for
    // later runs.
    if (conversion == PinConversion_None)
    {
        switch (inputs.front()->DataTypeId())
        {
        case PinDataType_Audio: conversion = PinConversion_SameType; break;
        case PinDataType_Device: conversion = PinConversion_DeviceToAudio; break;
        case PinDataType_Asset: conversion = PinConversion_AssetToAudio; break;
        default: break;
        }
    }
    // Audio to audio needs no conversion: the output takes the input's value directly and
    // ConvertPinValue is not called.
    if (conversion == PinConversion_SameType)
    {
        auto* in = dynamic_cast<VAudioBufferInput*>(inputs.front());
        auto* out = dynamic_cast<VAudioBufferOutput*>(outputs.front());
        if (in && out) out->buffer = in->GetValue();
        return;
    }
    ConvertPinValue(inputs.front(), outputs.front(), static_cast<PinConversion>(conversion));
}

void VGetAudioNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Converter");
    writer.Int(conversion);
    writer.EndObject();
}

void VGetAudioNode::ReadData(const JsonValue& value)
{
    int kind = 0;
    // A number outside 0 to 49 is ignored and the field keeps its value; if that is still 0,
    // Update works the conversion out from the pin type.
    if (value.IsObject() && ReadJsonInt("Converter", value, kind) && kind >= 0 && kind <= 49) conversion = kind;
    // An output exists only after a type was chosen, so a node loaded with one must not go back to
    // waiting for a type.
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VSetAudioNode::VSetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSetAudioNodeType, position)
{
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    CreateInLife();
    CreateOutLife();
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

// Accepts a Device only. As in Get audio, both pins are made before the old ones are destroyed, so
// a failure changes nothing.
bool VSetAudioNode::RebuildPins(int32_t fromType, int32_t)
{
    if (fromType != PinDataType_Device) return false;
    std::unique_ptr<VNodeInput> input = CreateInputPin(fromType, "Input", this, 0);
    std::unique_ptr<VNodeInput> audio = CreateInputPin(PinDataType_Audio, "Audio", this, 1);
    if (!input || !audio) return false;
    DropAllPins(*this);
    AppendInput(std::move(input));
    // audioPin has to be set again here, because DropAllPins destroyed whatever pin it pointed to
    // before.
    audioPin = AppendInput(std::move(audio));
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

void VSetAudioNode::OnPropertyChanged(int propertyId)
{
    // 998: the pins were read back; bind the Audio input. Pins read back with their Device
    // input were chosen before: the node no longer waits for a type, or the editor's next wire
    // or "Recreate node" would build them anew and drop their wires.
    if (propertyId != 998) return;
    // The Audio input is the second pin, in the order RebuildPins appends them; a node that still
    // has only its placeholder gets null.
    audioPin = inputs.size() > 1 ? inputs[1] : nullptr;
    if (!inputs.empty() && inputs.front() && inputs.front()->DataTypeId() == PinDataType_Device)
        nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

// An empty Device pin is no error; only a connected device of another type than NDI sender raises
// the bit.
void VSetAudioNode::RefreshStatus()
{
    uint32_t bits = 0;
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    if (input && input->DataTypeId() == PinDataType_Device)
        if (VDeviceNode* device = GetInputDevice(input); device && !DeviceOfTypes(device, {DeviceType_NdiSender}))
            bits = NodeStatus_IncompatibleDevice;
    SetOnlyStatus(*this, bits);
}

// ---- Set ndi stream ---------------------------------------------------------------------------

namespace
{
// This count doubles as the index of "Extra IPs", the optional fifth input. Adding a fixed pin
// means changing it together with the pin indices used in Update.
constexpr std::size_t kNdiStreamInputs = 4;  // Device, Name, Group, Streaming
// A length without the closing zero. AsStoredText expects a capacity that includes it, so Update
// passes this value plus one.
constexpr std::size_t kNdiExtraIpsChars = 63;

std::string ReadStringPin(const VLayerNode& node, std::size_t index)
{
    // A missing pin or one of another type reads as an empty text.
    const auto* pin = index < node.inputs.size() ? dynamic_cast<const VStringInput*>(node.inputs[index]) : nullptr;
    return pin ? pin->GetValue() : std::string();
}

// A text as a device's fixed-size text property keeps it: up to its first zero byte and at most
// capacity - 1 bytes, cut before a character that does not fit whole. Comparing the node's text
// in this form is what lets a long or odd text (a group of 40 characters, a received message
// with a zero byte in it) count as unchanged on the next run, instead of restarting the stream
// on every run; and a cut inside a character would hand the device a name that is no UTF-8.
std::string AsStoredText(const std::string& text, std::size_t capacity)
{
    // With a capacity of 64 at most 63 bytes remain. When the text holds no zero byte, find
    // returns npos and substr keeps the whole text.
    return CutTextAtCharacter(std::string_view(text).substr(0, text.find('\0')), capacity - 1);
}

// A source's full NDI name is "MACHINE (stream)"; the receiver finds a source by either, so
// either counts as the same source and a found source is not set again every frame.
bool NamesSameSource(const std::string& full, const std::string& name)
{
    if (full == name) return true;
    // For "PC (Cam)" and "Cam": the bracket is at 3 and the size is 8, so 8 - 3 - 2 = 3 characters
    // from position 4 are compared, which is "Cam". The size test keeps that subtraction from
    // wrapping below zero.
    const std::size_t open = full.find('(');
    return open != std::string::npos && full.size() >= open + 2 && full.back() == ')' &&
           full.compare(open + 1, full.size() - open - 2, name) == 0;
}
}  // namespace

VSetNdiStreamNode::VSetNdiStreamNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetNdiStreamNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    if (auto* pin = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Device")))
        pin->acceptedDeviceTypes = {DeviceType_NdiReceiver, DeviceType_NdiSender};
    char name[32];
    // The object id gives each new node its own default stream name, for example "Stream42" for id
    // 42.
    std::snprintf(name, sizeof(name), "Stream%u", VXId());
    if (auto* pin = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Name"))) pin->SetValue(name);
    AddInput(PinDataType_String, "Group");
    AddInput(PinDataType_Boolean, "Streaming");
}

// Besides the status this keeps the optional pin in step with the device type. With no device
// connected the pins are left alone, so unplugging a receiver for a while does not lose the text
// or wire of "Extra IPs".
void VSetNdiStreamNode::RefreshStatus()
{
    uint32_t bits = 0;
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (device && device->TypeId() == DeviceType_NdiReceiver)
    {
        // The exact count makes this happen once: with five inputs the pin is already there, made
        // by an earlier refresh or by ReadJson.
        if (inputs.size() == kNdiStreamInputs) extraIpsPin = AddInput(PinDataType_String, "Extra IPs");
    }
    else if (device && device->TypeId() == DeviceType_NdiSender)
    {
        if (inputs.size() == kNdiStreamInputs + 1)
        {
            // The optional pin is the last one, so removing it does not shift the indices of the
            // four fixed pins. extraIpsPin is cleared because it pointed to the destroyed pin.
            DestroyPin(inputs.back());
            inputs.pop_back();
            extraIpsPin = nullptr;
        }
    }
    else if (device)
    {
        bits = NodeStatus_IncompatibleDevice;
    }
    SetOnlyStatus(*this, bits);
}

void VSetNdiStreamNode::ReadJson(const JsonValue& value)
{
    // The pin list of this node is fixed but for "Extra IPs", which the reader matches by name:
    // without the pin here the saved addresses and their wire would be dropped.
    const JsonValue* list = value.IsObject() ? FindJsonMember("Inputs", value) : nullptr;
    // Looks ahead in the record for a pin named "Extra IPs". The size test and the break see to it
    // that at most one is added, however often the name occurs.
    if (list && (list->IsArray() || list->IsObject()) && inputs.size() == kNdiStreamInputs)
        for (const JsonValue* pin : JsonContainerElements(*list))
        {
            std::string name;
            if (pin && pin->IsObject() && ReadJsonString("Description", *pin, name) && name == "Extra IPs")
            {
                AddInput(PinDataType_String, "Extra IPs");
                break;
            }
        }
    VLayerNode::ReadJson(value);
    // Bound after the base class has read the record, so the pointer matches the input list as it
    // stands at the end of loading.
    extraIpsPin = inputs.size() == kNdiStreamInputs + 1 ? inputs.back() : nullptr;
}

void VSetNdiStreamNode::ReadData(const JsonValue&)
{
    extraIpsPin = inputs.size() == kNdiStreamInputs + 1 ? inputs.back() : nullptr;
}

// Brings an NDI sender or receiver in line with the pins, and returns early when nothing differs.
// That comparison is essential: the node may run every frame, and each pass beyond it closes or
// disables the stream.
void VSetNdiStreamNode::Update(VLayerNode*)
{
    if (!DeviceNodeMayRun(*this)) return;
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (!device) return;
    const bool streaming = ReadBooleanPin(*this, 3);
    const std::string group = ReadStringPin(*this, 2);
    const std::string name = ReadStringPin(*this, 1);
    if (name.empty()) return;
    if (auto* sender = dynamic_cast<NDISenderDeviceNode*>(DeviceOfTypes(device, {DeviceType_NdiSender})))
    {
        const std::string cutName = AsStoredText(name, sizeof(sender->StreamName.current));
        const std::string cutGroup = AsStoredText(group, sizeof(sender->Group.current));
        // A name that begins with a zero byte is not empty above but becomes so once cut, so it is
        // tested a second time.
        if (cutName.empty()) return;
        if (cutName == sender->StreamName.Text() && cutGroup == sender->Group.Text() && streaming == sender->Running.Value())
            return;
        // A new name or group takes a new sender: the old one stops first.
        sender->Close();
        // Running is put to false first and to true only after Open succeeded. If opening fails
        // while Streaming is ticked, the two still differ and the next run tries again.
        sender->Running.SetSilently(false);
        sender->StreamName.SetText(cutName);
        sender->Group.SetText(cutGroup);
        ++sender->EditCount;
        if (streaming && sender->Open())
        {
            sender->Running.SetSilently(true);
            sender->EnabledState = true;
        }
        return;
    }
    auto* receiver = dynamic_cast<NDIReceiverDeviceNode*>(DeviceOfTypes(device, {DeviceType_NdiReceiver}));
    if (!receiver) return;

    // The texts are cut to the receiver's own capacities before comparing, for otherwise a text
    // that is too long would differ from the stored one on every run.
    const std::string source = AsStoredText(name, sizeof(receiver->Sender.current));
    const std::string groups = AsStoredText(group, sizeof(receiver->Group.current));
    if (source.empty()) return;
    bool changed = false;
    if (!NamesSameSource(receiver->Sender.Text(), source))
    {
        receiver->Sender.SetText(source);
        changed = true;
    }
    // Kept apart from the source change: groups and addresses decide which sources can be seen at
    // all and need a new scan, while another source name only needs a new lookup.
    bool finderChanged = false;
    if (groups != receiver->Group.Text())
    {
        receiver->Group.SetText(groups);
        finderChanged = true;
    }
    // Without the optional pin this is an empty text, so addresses the receiver still holds are
    // cleared.
    const std::string extraIps =
        extraIpsPin ? AsStoredText(ReadStringPin(*this, kNdiStreamInputs), kNdiExtraIpsChars + 1) : std::string();
    if (extraIps != receiver->ExtraIPs)
    {
        receiver->ExtraIPs = extraIps;
        finderChanged = true;
    }
    // When a source was not found, Running is false while Streaming may be true. The two then
    // differ, so the lookup below is repeated on each run until the source turns up.
    if (!changed && !finderChanged && streaming == receiver->Running.Value()) return;

    // New groups or addresses make a new finder before the source is looked up in what it sees.
    if (finderChanged)
    {
        receiver->RequestRescan();
        receiver->ScanSources(true);
    }
    const int found = receiver->FindSourceIndex(source);
    // The receiver is stopped before the outcome of the lookup is used, so it does not go on
    // showing the former source when the new one is missing.
    receiver->Disable();
    if (found < 0)
    {
        // Not seen: the receiver stays off until the source appears.
        if (receiver->Running.Value()) receiver->Running.Set(false, 0);
        return;
    }
    // The receiver opens on the source's full name.
    const std::string& full = receiver->SourceNames()[static_cast<std::size_t>(found)];
    // Storing the full name does not count as a change on the next run, because NamesSameSource
    // also accepts the short name still on the pin.
    if (full != receiver->Sender.Text()) receiver->Sender.SetText(full.c_str());
    if (receiver->Running.Value() != streaming) receiver->Running.Set(streaming, 0);
    receiver->EnabledState = streaming;
    receiver->RefreshStatus();
}

// ---- Get and Set camera properties ------------------------------------------------------------

namespace
{
// The order of these names sets the bit order of the applied mask: Position is bit 0 and Far clip
// bit 5. Reordering them would change what saved "Applied" masks mean.
constexpr const char* kAppliedPins[6] = {"Position", "Rotation", "FOV", "Aspect ratio", "Near clip", "Far clip"};

// A projector, thrower or camera; null for any other stage object.
VpCaptureDevice* CaptureDeviceOf(ViewportActor* actor)
{
    if (!actor) return nullptr;
    // While the type query is not installed the type is -1, which matches none of the accepted
    // types, so every object is turned down.
    const auto& typeOf = GetStagePinLinks().actorType;
    const int32_t type = typeOf ? typeOf(actor) : -1;
    if (type != kStageTypeThrower && type != kStageTypeProjector && type != 5) return nullptr;
    return dynamic_cast<VpCaptureDevice*>(actor);
}
}

VGetCapturePropertiesNode::VGetCapturePropertiesNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetCapturePropertiesNodeType, position)
{
    AddInput(PinDataType_ViewportObject, "Object");
    AddOutput(PinDataType_CameraProperties, "Properties");
}

// Takes the pose from the device's world matrix and the lens values from its camera. With no
// suitable object the output keeps its last value.
void VGetCapturePropertiesNode::Update(VLayerNode*)
{
    VpCaptureDevice* device = inputs.empty() ? nullptr : CaptureDeviceOf(InputActor(inputs[0]));
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VCapturePropertiesOutput*>(outputs[0]);
    if (!device || !out) return;
    glm::vec3 translation, scale, skew;
    glm::quat rotation;
    glm::vec4 perspective;
    // The last column of the matrix holds the translation, which is why it can be read directly
    // when decompose fails. The rotation set in that case is the identity, with w first.
    if (!glm::decompose(device->WorldMatrix, scale, rotation, translation, skew, perspective))
    {
        // A matrix flattened along an axis has no rotation to take apart: the place it carries
        // still stands, and the turn is none rather than what the decomposition left unwritten.
        translation = glm::vec3(device->WorldMatrix[3]);
        rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    CaptureProperties& p = out->value;
    p.position[0] = translation.x;
    p.position[1] = translation.y;
    p.position[2] = translation.z;
    // Stored as x, y, z, w, whereas the glm::quat constructor takes w first; Set camera properties
    // reorders them when it reads the value.
    p.rotation[0] = rotation.x;
    p.rotation[1] = rotation.y;
    p.rotation[2] = rotation.z;
    p.rotation[3] = rotation.w;
    p.fieldOfView = device->HFov.Value();
    const PerspectiveCamera& camera = device->Camera;
    p.aspectRatio = camera.aspect;
    p.nearClip = camera.nearClip;
    p.farClip = camera.farClip;
    // Focal length relative to an image height of 1, from the vertical angle: 90 degrees gives 1 /
    // (2 x tan 45) = 0.5. The fieldOfView above is the horizontal angle, so the two must not be
    // mixed.
    p.focalLength = 1.0f / (2.0f * std::tan(glm::radians(camera.verticalFovDegrees) * 0.5f));
    // The midpoint between the clip planes: near 1 and far 101 give 1 + 100 / 2 = 51.
    p.focusDistance = camera.nearClip + (camera.farClip - camera.nearClip) / 2.0f;
    p.lastFactor = 1.0f;
}

VSetCapturePropertiesNode::VSetCapturePropertiesNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetCapturePropertiesNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_ViewportObject, "Object");
    AddInput(PinDataType_CameraProperties, "Properties");
    auto* group = dynamic_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Applied properties"));
    for (const char* name : kAppliedPins)
        if (auto* pin = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, name)))
        {
            // All six parts start ticked, which makes the mask 63. The default value is set as
            // well, so that it agrees with the starting value.
            pin->value.SetSilently(true);
            pin->defaultValue.SetSilently(true);
            if (group) group->AddToGroup(pin);
        }
    nodeFlags = NodeFlag_BypassIcon;
}

// Walks the inputs and gives each Boolean pin the next bit, ticked or not; other pins use up no
// bit. With only Position and FOV ticked the result is 1 + 4 = 5.
uint32_t VSetCapturePropertiesNode::AppliedMask() const
{
    uint32_t mask = 0;
    uint32_t bit = 1;
    for (const VNodeInput* pin : inputs)
        if (const auto* flag = dynamic_cast<const VBooleanInput*>(pin))
        {
            if (flag->GetValue()) mask |= bit;
            bit <<= 1;
        }
    return mask;
}

void VSetCapturePropertiesNode::RefreshStatus()
{
    ViewportActor* actor = inputs.empty() ? nullptr : InputActor(inputs[0]);
    // An object that is connected but is no capture device is an error; an empty pin is not, and
    // Update simply does nothing for it.
    const uint32_t bits = actor && !CaptureDeviceOf(actor) ? uint32_t{NodeStatus_IncompatibleObject} : 0u;
    SetOnlyStatus(*this, bits);
}

void VSetCapturePropertiesNode::Update(VLayerNode*)
{
    if (statusBits != 0 || Passthrough.Value() || inputs.size() < 2) return;
    VpCaptureDevice* device = CaptureDeviceOf(InputActor(inputs[0]));
    const auto* properties = dynamic_cast<const VCapturePropertiesInput*>(inputs[1]);
    if (!device || !properties) return;
    const CaptureProperties p = properties->GetValue();
    CapturePose pose;
    pose.position = glm::vec3(p.position[0], p.position[1], p.position[2]);
    // glm::quat takes w first, while the property value keeps it last at index 3.
    pose.rotation = glm::quat(p.rotation[3], p.rotation[0], p.rotation[1], p.rotation[2]);
    pose.hfovDegrees = p.fieldOfView;
    pose.aspect = p.aspectRatio;
    pose.nearClip = p.nearClip;
    pose.farClip = p.farClip;
    // The whole pose is handed over and the mask tells the device which parts to take, so unticked
    // values may hold anything.
    device->ApplyPose(pose, AppliedMask());
}

void VSetCapturePropertiesNode::ReadData(const JsonValue& value)
{
    int mask = 0;
    if (!value.IsObject() || !ReadJsonInt("Applied", value, mask)) return;
    // Mirrors AppliedMask: the bit number moves on only at Boolean pins. A saved mask of 5 ticks
    // Position and FOV and clears the other four; without a saved mask the pins stay as they are.
    int bit = 0;
    for (VNodeInput* pin : inputs)
        if (auto* flag = dynamic_cast<VBooleanInput*>(pin)) flag->value.SetSilently(((mask >> bit++) & 1) != 0);
}

// ---- Device by index --------------------------------------------------------------------------

VDeviceByIndexNode::VDeviceByIndexNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kDeviceByIndexNodeType, position)
{
    AddInput(PinDataType_Integer, "Index");
    AddInput(PinDataType_Integer, "Collection");
    if (auto* filter = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Filter")))
    {
        // The list entries are labels for an integer pin, so what Update reads is a list position
        // and not a device type id.
        filter->labels.SetSilently(DeviceFilterLabels());
        filter->mode.SetSilently(1);
    }
    AddOutput(PinDataType_Device, "Output");
}

// Also removes the type mismatch that an earlier Update may have reported.
void VDeviceByIndexNode::RefreshStatus() { SetOnlyStatus(*this, 0); }

void VDeviceByIndexNode::Update(VLayerNode*)
{
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VDeviceOutput*>(outputs[0]);
    if (!out) return;
    // Index 5 in collection 2 looks for 5 + 2 x 256 = 517. The sum is made in 64 bits because a
    // large collection number times 256 would overflow 32.
    const int64_t wanted = static_cast<int64_t>(ReadIntegerPin(*this, 0)) + static_cast<int64_t>(ReadIntegerPin(*this, 1)) * 256;
    const int32_t filter = ReadIntegerPin(*this, 2);
    VDeviceNode* found = nullptr;
    // Devices may share an index; the first in scene order wins. The filter is applied to that one
    // only, so a later device with the same index and the right type is not considered.
    for (VDeviceNode* device : DevicesOfScene())
        if (device && device->DMXIndex.Value() == wanted)
        {
            found = device;
            break;
        }
    // Filter 1 stands for the first device type id, hence the minus one. A mismatch counts as
    // nothing found and raises the status bit.
    if (found && filter > 0 && found->DeviceType() != kFirstDeviceTypeId + (filter - 1))
    {
        SetStatusBits(NodeStatus_IncompatibleDataType);
        found = nullptr;
    }
    // Written even when nothing was found, so the output turns null and does not keep the previous
    // device.
    out->object = found;
}

void VDeviceByIndexNode::DrawNodeUi()
{
    if (NodeButton("Open Index manager window")) ShowToolWindow(kIndexManagerWindow);
}

void VDeviceByIndexNode::ReadData(const JsonValue& value)
{
    int type = 0;
    if (!value.IsObject() || !ReadJsonInt("Filter", value, type)) return;
    auto* filter = inputs.size() > 2 ? dynamic_cast<VIntegerInput*>(inputs[2]) : nullptr;
    if (!filter) return;
    // Turns a saved type id into a list position, the reverse of the sum in Update: the first type
    // id becomes 1, and a number that is no device type becomes 0, no filter.
    filter->value.SetSilently(IsDeviceTypeId(type) ? type - kFirstDeviceTypeId + 1 : 0);
}

// The makers share one signature so that they can be used alike. Nodes with fixed pins ignore the
// last argument and always build their full set.
VLayerNode* MakeGetDeviceStatusNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetDeviceStatusNode>(requestedId, position);
}
VLayerNode* MakeSetDeviceStatusNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetDeviceStatusNode>(requestedId, position);
}
// The audio nodes pass startingPins on: with false they are created without the placeholder input.
VLayerNode* MakeGetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetAudioNode>(requestedId, position, startingPins);
}
VLayerNode* MakeSetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSetAudioNode>(requestedId, position, startingPins);
}
VLayerNode* MakeGetCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetCapturePropertiesNode>(requestedId, position);
}
VLayerNode* MakeSetCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetCapturePropertiesNode>(requestedId, position);
}
VLayerNode* MakeSetNdiStreamNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetNdiStreamNode>(requestedId, position);
}
VLayerNode* MakeDeviceByIndexNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VDeviceByIndexNode>(requestedId, position);
}
