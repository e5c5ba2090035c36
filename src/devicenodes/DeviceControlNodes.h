// Layer nodes that read or change the state of devices rather than their message streams:
// Get and Set device status (the Running wish), Get audio (an audio input's or audio asset's
// sound as an audio pin), Set audio (an audio pin aimed at an NDI sender), Set ndi stream (the
// stream settings of an NDI receiver) and Device by index.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <cstdint>

class VDeviceNode;

inline constexpr int32_t kGetAudioNodeType = 31;
inline constexpr int32_t kSetAudioNodeType = 32;
inline constexpr int32_t kGetDeviceStatusNodeType = 97;
inline constexpr int32_t kSetDeviceStatusNodeType = 98;
inline constexpr int32_t kSetNdiStreamNodeType = 102;
inline constexpr int32_t kDeviceByIndexNodeType = 156;
inline constexpr int32_t kGetCapturePropertiesNodeType = 62;
inline constexpr int32_t kSetCapturePropertiesNodeType = 69;

class VGetDeviceStatusNode : public VLayerNode
{
public:
    VGetDeviceStatusNode(uint32_t id, const glm::vec2& position);
    // Streaming := the device's Running wish; with no device the last value stays.
    void Update(VLayerNode* loopSource) override;
};

class VSetDeviceStatusNode : public VLayerNode
{
public:
    VSetDeviceStatusNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    // Asks the device to run or stop; "Failed to start device" when it did not follow.
    void Update(VLayerNode* loopSource) override;
};

class VGetAudioNode : public VLayerNode
{
public:
    VGetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // An Audio, Device or Asset input replaces the placeholder; the Result is an audio pin.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    int32_t conversion = 0;  // the pin conversion from the Input's type to Audio; 0 until known
};

class VSetAudioNode : public VLayerNode
{
public:
    VSetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void OnPropertyChanged(int propertyId) override;
    // "Incompatible device" for any device but an NDI sender; the sender takes no audio from it.
    void RefreshStatus() override;

    VNodeInput* audioPin = nullptr;  // the "Audio" input once typed
};

// Sets the stream name, groups and extra addresses of an NDI receiver and switches it on or
// off. The "Extra IPs" input exists only while the Device is an NDI receiver. NDI senders are
// accepted by the Device pin, but this build has no NDI sender class: nothing happens for one.
class VSetNdiStreamNode : public VLayerNode
{
public:
    VSetNdiStreamNode(uint32_t id, const glm::vec2& position);
    // Adds "Extra IPs" for a receiver, removes it for a sender, "Incompatible device" otherwise.
    void RefreshStatus() override;
    // Nothing while Name is empty; a receiver whose settings or running state differ from the
    // pins is disabled and, when its source is seen, started or left off as Streaming asks.
    void Update(VLayerNode* loopSource) override;
    // A record saved while the node named a receiver holds "Extra IPs": the pin is made before
    // the record is read, so that its text and wires come back with it.
    void ReadJson(const JsonValue& value) override;
    // A loaded node with five inputs binds the fifth as "Extra IPs".
    void ReadData(const JsonValue& value) override;

    VNodeInput* extraIpsPin = nullptr;
};

class VDeviceByIndexNode : public VLayerNode
{
public:
    VDeviceByIndexNode(uint32_t id, const glm::vec2& position);
    // Output := the first device of the device collection whose index is Index + Collection x
    // 256, when it passes Filter (0: any; else the device type at list position Filter - 1).
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawNodeUi() override;
    // Older projects: "Filter" as a device type id.
    void ReadData(const JsonValue& value) override;
};

// The camera properties of a projector, thrower or camera: its world position and rotation,
// the horizontal field of view and the camera's aspect, clip planes and focal length.
class VGetCapturePropertiesNode : public VLayerNode
{
public:
    VGetCapturePropertiesNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Applies the ticked parts of a camera properties value to a projector, thrower or camera.
class VSetCapturePropertiesNode : public VLayerNode
{
public:
    VSetCapturePropertiesNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    // Older projects: "Applied", the bit mask of the six Boolean pins.
    void ReadData(const JsonValue& value) override;
    // Position 1, Rotation 2, FOV 4, Aspect ratio 8, Near clip 16, Far clip 32.
    uint32_t AppliedMask() const;
};

// The labels of Device by index's Filter list: "No filter", then every device type's
// catalogue name in type-id order.
const std::vector<std::string>& DeviceFilterLabels();

VLayerNode* MakeGetDeviceStatusNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetDeviceStatusNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetNdiStreamNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeDeviceByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
