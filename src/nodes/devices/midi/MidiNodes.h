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

class VReadMIDICCNode : public VLayerNode
{
public:
    VReadMIDICCNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void OnPropertyChanged(int id) override;

    VDeviceInput* devicePin = nullptr;
    VIntegerInput* channelPin = nullptr;
    VIntegerInput* controlPin = nullptr;
    VXFloatInput* scalePin = nullptr;
    VLifeOutput* newMessage = nullptr;
    VXFloatOutput* valuePin = nullptr;
    VXFloatOutput* velocityPin = nullptr;
    // The message counter this node last fired for.
    int32_t lastCounter = 0;

private:
    void BindPins();
};

class VReadMIDINoteNode : public VLayerNode
{
public:
    VReadMIDINoteNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void OnPropertyChanged(int id) override;

    VDeviceInput* devicePin = nullptr;
    VIntegerInput* octavePin = nullptr;
    VIntegerInput* notePin = nullptr;
    VXFloatInput* scalePin = nullptr;
    VLifeOutput* newMessage = nullptr;
    VXFloatOutput* valuePin = nullptr;
    VXFloatOutput* velocityPin = nullptr;

private:
    void BindPins();
};

class VSendMTCNode : public VLayerNode
{
public:
    VSendMTCNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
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
