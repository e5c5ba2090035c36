// The StagePrecision receiver: joins a multicast group (237.37.37.37:37373 by default), hands
// each datagram to the StagePrecision kit's parse on a receive thread of its own and keeps the
// rigid bodies, tracked points, movable objects and cameras of each as one frame, in the
// system's axes and degrees. Frames go through a latency list stepped once per update; nodes
// read positions and rotations by id from the front entry's first frame.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "platform/sdk/spnet/SpNet.h"

#include <array>
#include <memory>
#include <thread>

class Reader;

struct SPNetObjectEntry
{
    int32_t kind = 0;  // 0 rigid body, 1 tracked point, 2 movable object
    int16_t id = 0;
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};  // degrees
};

struct SPNetCameraEntry
{
    int16_t id = 0;
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    // Field of view X, aspect ratio, focus, zoom, K1, K2, P1, P2, centre X, centre Y,
    // projection area X, overscan, focus distance, aperture, diaphragm opening.
    std::array<float, 15> lens{};
};

struct SPNetFrame
{
    uint64_t timestamp = 0;
    uint16_t senderId = 0;
    uint8_t version = 0;
    std::vector<SPNetObjectEntry> objects;
    std::vector<SPNetCameraEntry> cameras;
};

inline constexpr const char* kSPNetDefaultGroup = "237.37.37.37";
inline constexpr int kSPNetDefaultPort = 37373;
// How long the receive thread waits after a failed receive before it tries again.
inline constexpr int kSPNetFailureWaitMs = 10;

class StagePrecisionReceiverDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    StagePrecisionReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~StagePrecisionReceiverDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void Disable() override;
    std::string GetInfoText() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // One datagram of `length` bytes as the receive thread hands it over: parsed by the kit and,
    // when taken, appended to the pending frames. False when the kit took nothing.
    bool ReceiveDatagram(const uint8_t* bytes, std::size_t length);
    // The kit's objects as one frame, converted to the system's axes and degrees (pure).
    static SPNetFrame MakeFrame(const vxspnet::Head& head, const std::vector<vxspnet::Object>& objects);

    const SPNetFrame* FrontFrame() const;
    size_t LatencyListSize() const { return latencyList.QueuedCount(); }
    // Changing the latency empties the queue.
    void ForgetLatencyQueue() override;
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    // Datagrams dropped since the open (too long for the buffer, or not taken by the kit).
    int DroppedCount() const { return dropped.load(); }
    // Receives the thread has made since the device was made (tests look at how often it tries).
    uint64_t ReceivePasses() const { return receivePasses.load(); }

    std::string Address;
    VXSizedStringProperty<16> MulticastAddress;  // 220

private:
    bool Open() override;
    // Opened on another machine or adapter: the delay line's frames are of where it ran before.
    void ForgetQueuedFrames() override;
    void ReceiveLoop();

    std::shared_ptr<Reader> reader;
    std::thread receiveThread;
    RecordBatchQueue<SPNetFrame> latencyList;
    ScrollingLog dataLog;
    std::atomic<int> dropped{0};
    std::atomic<uint64_t> receivePasses{0};
};
