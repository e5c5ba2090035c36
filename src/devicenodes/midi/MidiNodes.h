// The MIDI device I/O nodes: Read MIDI, Read MIDI CC and Read MIDI Note turn what a MIDI
// receiver last received into pin values and events; Send MTC hands a timecode to a MIDI
// sender, whose thread sends it as quarter frames.
#pragma once

#include "graph/nodes/VLayerNode.h"

class VDeviceInput;
class VIntegerInput;
class VIntegerOutput;
class VLifeOutput;
class VXFloatInput;
class VXFloatOutput;
class VXTimeCodeInput;

inline constexpr int32_t kReadMidiNodeType = 40;
inline constexpr int32_t kSendMtcNodeType = 131;
inline constexpr int32_t kReadMidiCcNodeType = 170;
inline constexpr int32_t kReadMidiNoteNodeType = 171;

class VReadMIDINode : public VLayerNode
{
public:
    VReadMIDINode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void OnPropertyChanged(int id) override;

    VDeviceInput* devicePin = nullptr;
    VLifeOutput* newMessage = nullptr;
    // Status, Pitch, Velocity, Control, Value, Channel, Hours, Minutes, Seconds, Frame, Rate,
    // Message counter.
    VIntegerOutput* fields[12] = {};

private:
    void BindPins();
};

// What Read MIDI CC and Read MIDI Note share: the pins Device, two Integer selectors and Scale;
// New message, Value and Velocity; and the hand-over of a matching message.
class VReadMIDIValueNode : public VLayerNode
{
public:
    void RefreshStatus() override;
    void OnPropertyChanged(int id) override;

    VDeviceInput* devicePin = nullptr;
    // CC: Channel, Control. Note: Octave, Note.
    VIntegerInput* selectorPins[2] = {};
    VXFloatInput* scalePin = nullptr;
    VLifeOutput* newMessage = nullptr;
    VXFloatOutput* valuePin = nullptr;
    VXFloatOutput* velocityPin = nullptr;

protected:
    // Adds the pins, the selectors under the names and with the values given.
    VReadMIDIValueNode(uint32_t id, int32_t type, const glm::vec2& position, const char* firstName,
                       int32_t firstValue, const char* secondName);
    // The selector's value, else the fallback while the pin is missing.
    int32_t Selector(size_t i, int32_t fallback) const;
    // Value takes `value` times Scale, Velocity `velocity`; then New message fires.
    void Deliver(int32_t value, int32_t velocity, VLayerNode* loopSource);

private:
    void BindPins();
};

class VReadMIDICCNode : public VReadMIDIValueNode
{
public:
    VReadMIDICCNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

    // The message counter this node last fired for.
    int32_t lastCounter = 0;
};

class VReadMIDINoteNode : public VReadMIDIValueNode
{
public:
    VReadMIDINoteNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;

private:
    void ShowNoteByName();
};

class VSendMTCNode : public VLayerNode
{
public:
    VSendMTCNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // Also reads records whose time input carries the older name "Time".
    void ReadJson(const JsonValue& value) override;
    void RefreshStatus() override;

    VDeviceInput* devicePin = nullptr;
    VXTimeCodeInput* timePin = nullptr;
};

// The frames of a timecode at the project rate converted to a sender's MTC rate index:
// the integer part of frames / projectRate * mtcRate.
int32_t ConvertFramesToMtcRate(int32_t frames, float projectRate, int32_t rateIndex);

VLayerNode* MakeReadMidiNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeReadMidiCcNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeReadMidiNoteNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSendMtcNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
