// The tracker read nodes: each reads the tracking device on its Device pin and copies the
// fields of one tracked item of the device's current frame into its outputs, firing
// "New message" once the outputs are set. Camera trackers (FreeD, stYpe, Mo-Sys, Ncam,
// StagePrecision cameras), object trackers (Antilatency, OptiTrack, BlackTrax, StagePrecision
// objects, Vive), any tracker by id, and TUIO cursors. Outputs keep their last values: nothing
// clears them when the device stops. All run on the main thread and read the device's queue
// without its mutex, as only the main thread changes the queue itself.
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "devicenodes/DeviceIoNode.h"

#include <initializer_list>

class VDeviceInput;
class VDeviceNode;

inline constexpr int32_t kReadTuioNodeType = 35;
inline constexpr int32_t kReadMoSysNodeType = 37;
inline constexpr int32_t kReadStypeNodeType = 38;
inline constexpr int32_t kReadFreeDNodeType = 39;
inline constexpr int32_t kReadOptiTrackNodeType = 41;
inline constexpr int32_t kReadBlackTraxNodeType = 42;
inline constexpr int32_t kReadNcamNodeType = 43;
inline constexpr int32_t kReadSPNetCameraNodeType = 44;
inline constexpr int32_t kReadTrackerNodeType = 65;
inline constexpr int32_t kReadViveNodeType = 66;
inline constexpr int32_t kReadSPNetObjectNodeType = 67;
inline constexpr int32_t kReadAntilatencyNodeType = 157;

// What the members share: the Device pin of one accepted type, the typed status check and
// the output setters.
class VTrackerReadNode : public VLayerNode
{
public:
    VTrackerReadNode(uint32_t id, int32_t type, const glm::vec2& position, int32_t acceptedDevice, bool passthrough);
    void RefreshStatus() override;

protected:
    // The device on the Device pin when it is of the accepted type, else null.
    VDeviceNode* AcceptedDevice() const;
    // The accepted device as its own type while the node may run this frame; null otherwise.
    template <class Device>
    Device* RunnableDevice() const
    {
        return DeviceNodeMayRun(*this) ? static_cast<Device*>(AcceptedDevice()) : nullptr;
    }
    int32_t IntegerInput(size_t index) const;
    void SetVec3(size_t index, const glm::vec3& v);
    void SetVec2(size_t index, const glm::vec2& v);
    void SetFloat(size_t index, float v);
    // The float outputs from `first` on, one value each, in order.
    void SetFloats(size_t first, std::initializer_list<float> values);
    void SetInteger(size_t index, int32_t v);
    void SetBoolean(size_t index, bool v);
    void FireNewMessage(VLayerNode* loopSource);
    void AddOutputs(int32_t type, std::initializer_list<const char*> names);
    // The pins most readers start with: the integer id input `idInput`, then the "New message"
    // lifeline and the "Position" and "Orientation" outputs.
    void AddPosePins(const char* idInput);

    int32_t acceptedDevice;
};

class VReadFreeDNode : public VTrackerReadNode
{
public:
    VReadFreeDNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadMoSysNode : public VTrackerReadNode
{
public:
    VReadMoSysNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadStypeNode : public VTrackerReadNode
{
public:
    VReadStypeNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadNcamNode : public VTrackerReadNode
{
public:
    VReadNcamNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadOptiTrackNode : public VTrackerReadNode
{
public:
    VReadOptiTrackNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadSPNetCameraNode : public VTrackerReadNode
{
public:
    VReadSPNetCameraNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadSPNetObjectNode : public VTrackerReadNode
{
public:
    VReadSPNetObjectNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VReadAntilatencyNode : public VTrackerReadNode
{
public:
    VReadAntilatencyNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Any tracker receiver, by the id its getters take.
class VReadTrackerNode : public VTrackerReadNode
{
public:
    VReadTrackerNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
};

// The cursor at "Message index" of a TUIO receiver's cursor list; it has no Passthrough.
class VReadTUIONode : public VTrackerReadNode
{
public:
    VReadTUIONode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// A data node: runs when a downstream node pulls it. Its Beacon index is the pin's own value;
// a wire into that pin is not followed.
class VReadViveNode : public VTrackerReadNode
{
public:
    VReadViveNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Read BlackTrax: an RTTrP trackable by name (String "Beacon name") or by id (an Integer pin
// of that name). Its pins are bound by name whenever the pin lists change; while one is
// missing the node does nothing.
class VReadRTTrPNode : public VTrackerReadNode
{
public:
    VReadRTTrPNode(uint32_t id, const glm::vec2& position);
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    bool MissingPins() const { return missingPins; }

private:
    VDeviceInput* devicePin = nullptr;
    VNodeInput* beaconPin = nullptr;
    VNodeOutput* newMessage = nullptr;
    VNodeOutput* position = nullptr;
    VNodeOutput* orientation = nullptr;
    VNodeOutput* acceleration = nullptr;
    VNodeOutput* velocity = nullptr;
    VNodeOutput* ledPosition = nullptr;
    VNodeOutput* ledAcceleration = nullptr;
    VNodeOutput* ledVelocity = nullptr;
    bool missingPins = true;
};

void RegisterTrackerReadNodeMakers();
void UnregisterTrackerReadNodeMakers();
