// The MIDI read nodes and the Send MTC node.
#include "devicenodes/midi/MidiNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/Timecode.h"
#include "devices/DeviceTypes.h"
#include "devices/ScrollingLog.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "devices/midi/MIDISenderDeviceNode.h"
#include "devices/midi/MtcCodec.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceIoNode.h"
#include "logic/LogicNodeSupport.h"

#include <cmath>

namespace
{
constexpr const char* kReadMidiFieldNames[12] = {"Status", "Pitch", "Velocity", "Control", "Value", "Channel",
                                                 "Hours", "Minutes", "Seconds", "Frame", "Rate", "Message counter"};
constexpr int32_t kNoteNameEnumeration = 4;

template <class T>
T* InputAt(VLayerNode& node, size_t i)
{
    return i < node.inputs.size() ? dynamic_cast<T*>(node.inputs[i]) : nullptr;
}
template <class T>
T* OutputAt(VLayerNode& node, size_t i)
{
    return i < node.outputs.size() ? dynamic_cast<T*>(node.outputs[i]) : nullptr;
}

void AddReceiverDevicePin(VLayerNode& node)
{
    if (auto* pin = dynamic_cast<VDeviceInput*>(node.AddInput(PinDataType_Device, "Device")))
        pin->acceptedDeviceTypes = {DeviceType_MidiReceiver};
}

VIntegerInput* AddIntegerInput(VLayerNode& node, const char* name, int32_t value)
{
    auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    if (pin)
    {
        pin->value.SetSilently(value);
        pin->defaultValue.SetSilently(value);
    }
    return pin;
}

VXFloatInput* AddFloatInput(VLayerNode& node, const char* name, float value)
{
    auto* pin = dynamic_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    if (pin)
    {
        pin->value.SetSilently(value);
        pin->defaultValue.SetSilently(value);
    }
    return pin;
}

// The MIDI receiver the node's Device pin stands for, when the node may run.
MIDIReceiverDeviceNode* RunnableReceiver(VLayerNode& node, VDeviceInput* pin)
{
    if (!DeviceNodeMayRun(node)) return nullptr;
    return dynamic_cast<MIDIReceiverDeviceNode*>(DeviceOfTypes(ResolveDevice(pin), {DeviceType_MidiReceiver}));
}

constexpr const char* kSendMtcTimeInput = "Timecode";
constexpr const char* kOlderSendMtcTimeInput = "Time";

// Whether a stored node record lists an input of this name.
bool StoresInputNamed(const JsonValue& value, const char* name)
{
    const JsonValue* list = value.IsObject() ? FindJsonMember("Inputs", value) : nullptr;
    if (!list || !(list->IsArray() || list->IsObject())) return false;
    for (const JsonValue* e : JsonContainerElements(*list))
    {
        const JsonValue* description = e && e->IsObject() ? FindJsonMember("Description", *e) : nullptr;
        if (description && description->IsString() && std::string(description->GetString()) == name) return true;
    }
    return false;
}
}

// ---- Read MIDI ----------------------------------------------------------------------------

VReadMIDINode::VReadMIDINode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kReadMidiNodeType, position)
{
    AddReceiverDevicePin(*this);
    AddOutput(PinDataType_Lifeline, "New message");
    for (const char* name : kReadMidiFieldNames) AddOutput(PinDataType_Integer, name);
    nodeFlags |= NodeFlag_BypassIcon;
    BindPins();
}

void VReadMIDINode::BindPins()
{
    devicePin = InputAt<VDeviceInput>(*this, 0);
    newMessage = OutputAt<VLifeOutput>(*this, 0);
    for (size_t i = 0; i < 12; ++i) fields[i] = OutputAt<VIntegerOutput>(*this, i + 1);
}

void VReadMIDINode::OnPropertyChanged(int id)
{
    if (id == 998 || id == 999) BindPins();
}

void VReadMIDINode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {DeviceType_MidiReceiver}); }

void VReadMIDINode::Update(VLayerNode* loopSource)
{
    MIDIReceiverDeviceNode* device = RunnableReceiver(*this, devicePin);
    if (!device) return;
    const MidiMessageFields& s = device->Snapshot();
    if (s.messageCount < 0) return;
    if (static_cast<int64_t>(FramesSince(device->LastMessageFrame())) > device->OldThreshold.Value()) return;
    const MidiOutputTimecode& tc = device->OutputTimecode();
    const int32_t values[12] = {s.status,          s.pitch,           s.velocity,        s.control,
                                s.value,           s.channel,         tc.time.hours,     tc.time.minutes,
                                tc.time.seconds,   tc.time.frames,    s.rateCode,        s.messageCount};
    for (size_t i = 0; i < 12; ++i)
        if (fields[i]) fields[i]->value = values[i];
    if (newMessage) newMessage->Fire(loopSource);
}

// ---- Read MIDI CC and Read MIDI Note -----------------------------------------------------

VReadMIDIValueNode::VReadMIDIValueNode(uint32_t id, int32_t type, const glm::vec2& position, const char* firstName,
                                       int32_t firstValue, const char* secondName)
    : VLayerNode(id, type, position)
{
    AddReceiverDevicePin(*this);
    AddIntegerInput(*this, firstName, firstValue);
    AddIntegerInput(*this, secondName, 0);
    AddFloatInput(*this, "Scale", 1.0f);
    AddOutput(PinDataType_Lifeline, "New message");
    AddOutput(PinDataType_Float, "Value");
    AddOutput(PinDataType_Float, "Velocity");
    nodeFlags |= NodeFlag_BypassIcon;
    BindPins();
}

void VReadMIDIValueNode::BindPins()
{
    devicePin = InputAt<VDeviceInput>(*this, 0);
    selectorPins[0] = InputAt<VIntegerInput>(*this, 1);
    selectorPins[1] = InputAt<VIntegerInput>(*this, 2);
    scalePin = InputAt<VXFloatInput>(*this, 3);
    newMessage = OutputAt<VLifeOutput>(*this, 0);
    valuePin = OutputAt<VXFloatOutput>(*this, 1);
    velocityPin = OutputAt<VXFloatOutput>(*this, 2);
}

void VReadMIDIValueNode::OnPropertyChanged(int id)
{
    if (id == 998 || id == 999) BindPins();
}

void VReadMIDIValueNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {DeviceType_MidiReceiver}); }

int32_t VReadMIDIValueNode::Selector(size_t i, int32_t fallback) const
{
    return selectorPins[i] ? selectorPins[i]->GetValue() : fallback;
}

void VReadMIDIValueNode::Deliver(int32_t value, int32_t velocity, VLayerNode* loopSource)
{
    const float scale = scalePin ? scalePin->GetValue() : 1.0f;
    if (valuePin) valuePin->value = static_cast<float>(value) * scale;
    if (velocityPin) velocityPin->value = static_cast<float>(velocity);
    if (newMessage) newMessage->Fire(loopSource);
}

VReadMIDICCNode::VReadMIDICCNode(uint32_t id, const glm::vec2& position)
    : VReadMIDIValueNode(id, kReadMidiCcNodeType, position, "Channel", 0, "Control")
{
}

void VReadMIDICCNode::Update(VLayerNode* loopSource)
{
    MIDIReceiverDeviceNode* device = RunnableReceiver(*this, devicePin);
    if (!device) return;
    const int32_t control = Selector(1, 0);
    const int32_t channel = Selector(0, 0);
    // The receiver's last control change, not its last message: a timecode quarter frame
    // leaves the last message's control fields standing (read as the last message, that control
    // fired again with its old value in every frame the timecode ran, and a control change that
    // a quarter frame followed within its frame was never seen), and the other channel messages
    // read as control 0.
    const MidiMessageFields& s = device->Snapshot();
    if (s.controlCount < 0 || s.controlChannel != channel || s.controlNumber != control) return;
    if (s.controlCount == lastCounter) return;
    Deliver(s.controlValue, 0, loopSource);  // a control change carries no velocity
    lastCounter = s.controlCount;
}

VReadMIDINoteNode::VReadMIDINoteNode(uint32_t id, const glm::vec2& position)
    : VReadMIDIValueNode(id, kReadMidiNoteNodeType, position, "Octave", 4, "Note")
{
    ShowNoteByName();
}

void VReadMIDINoteNode::ShowNoteByName()
{
    // The note names' own enumeration, in its narrow widget; a record that kept the names as the
    // pin's own labels (a wide drop-down) is shown the same way once read.
    if (VIntegerInput* note = selectorPins[1])
    {
        note->mode.SetSilently(0);
        note->labels.SetSilently({});
        note->SetEnumerator(kNoteNameEnumeration);
    }
}

void VReadMIDINoteNode::ReadJson(const JsonValue& value)
{
    VLayerNode::ReadJson(value);
    ShowNoteByName();
}

void VReadMIDINoteNode::Update(VLayerNode* loopSource)
{
    MIDIReceiverDeviceNode* device = RunnableReceiver(*this, devicePin);
    if (!device) return;
    const int32_t note = Selector(1, 0);
    const int32_t octave = Selector(0, 4);
    // The receiver's last note message, not its last message: the timecode's quarter frames and
    // the control changes that come while a note is held would end it, and a note struck just
    // before a quarter frame in its frame was never seen.
    const MidiMessageFields& s = device->Snapshot();
    if (s.messageCount < 0 || octave < -1 || octave > 9) return;
    // A note on of velocity 0 is MIDI's other way of releasing the note (running status keeps
    // the note-on status byte): it counts as a note off.
    if (s.noteStatus != 0x90 || s.noteVelocity == 0) return;
    if (s.notePitch != note + octave * 12 + 12) return;
    // A note message carries no value field (the receiver leaves it 0): the note's value is
    // how hard it was struck, scaled like a control's value (Scale 1/127 gives 0..1).
    Deliver(s.noteVelocity, s.noteVelocity, loopSource);
}

// ---- Send MTC -----------------------------------------------------------------------------

VSendMTCNode::VSendMTCNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kSendMtcNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    if (auto* pin = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Device")))
        pin->acceptedDeviceTypes = {DeviceType_MidiSender};
    AddInput(PinDataType_Timecode, kSendMtcTimeInput);
    nodeFlags |= NodeFlag_BypassIcon;
    devicePin = InputAt<VDeviceInput>(*this, 0);
    timePin = InputAt<VXTimeCodeInput>(*this, 1);
}

void VSendMTCNode::ReadJson(const JsonValue& value)
{
    // Projects saved while the input was called "Time" keep its value and its wire: for the
    // read the input answers to that name.
    const bool older = StoresInputNamed(value, kOlderSendMtcTimeInput) && !StoresInputNamed(value, kSendMtcTimeInput);
    if (older && timePin) timePin->name = kOlderSendMtcTimeInput;
    VLayerNode::ReadJson(value);
    if (timePin) timePin->name = kSendMtcTimeInput;
}

void VSendMTCNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, devicePin, {DeviceType_MidiSender}); }

int32_t ConvertFramesToMtcRate(int32_t frames, float projectRate, int32_t rateIndex)
{
    if (!(projectRate > 0.0f)) return 0;
    const double mtcRate = MtcRateFramesPerSecond(rateIndex);
    // Snapped to the MTC frame grid: 30000/1001 against 29.97 lands a hair below each whole
    // frame, and cut off there every frame would go out one early (0, 0, 1, ... 28).
    return static_cast<int32_t>(
        std::floor(static_cast<double>(frames) / static_cast<double>(projectRate) * mtcRate + 0.0001));
}

void VSendMTCNode::Update(VLayerNode*)
{
    if (!DeviceNodeMayRun(*this)) return;
    auto* sender = dynamic_cast<MIDISenderDeviceNode*>(DeviceOfTypes(ResolveDevice(devicePin), {DeviceType_MidiSender}));
    if (!sender || !timePin) return;
    const SignedTimecode time = timePin->GetValue();
    if (sender->OpenedPortIndex() == -1) return;
    const int32_t frames = ConvertFramesToMtcRate(time.time.frames, GetProjectTimecodeRate(), sender->SendingRateIndex());
    // Dropped on a Backup machine, and then nothing is logged as sending either.
    if (!sender->SetSendTime(time.time.hours, time.time.minutes, time.time.seconds, frames)) return;
    if (ScrollingLog* log = sender->DataLog())
        log->AppendLine("Sending: %02d:%02d:%02d:%02d\n", time.time.hours, time.time.minutes, time.time.seconds, frames);
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeReadMidiNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VReadMIDINode>(requestedId, position);
}
VLayerNode* MakeReadMidiCcNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VReadMIDICCNode>(requestedId, position);
}
VLayerNode* MakeReadMidiNoteNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VReadMIDINoteNode>(requestedId, position);
}
VLayerNode* MakeSendMtcNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSendMTCNode>(requestedId, position);
}
