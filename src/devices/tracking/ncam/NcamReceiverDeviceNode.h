// The Ncam receiver: camera tracking and lens data from an Ncam server through the data-stream
// kit, over TCP or UDP. Every reading becomes one 16-value record in the current batch; stage
// objects take the first record of the oldest batch as the camera's pose, timeline groups its
// timecode.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/ncam/NcamReader.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Sixteen 32-bit values: 0 timecode (packed bits), 1 packet rate, 2..4 position, 5..7 rotation
// (degrees), 8 zoom, 9 focus, 10 aperture, 11 and 12 fields of view (horizontal, vertical),
// 13 image aspect ratio, 14 K1, 15 K2.
struct NcamFrameRecord
{
    std::array<float, 16> values{};
    uint32_t Timecode() const;
};

inline constexpr uint32_t kNcamPacketMask = 0x2001031;
inline constexpr int kNcamTcpPort = 38860;
inline constexpr int kNcamUdpPort = 38862;
inline constexpr int kNcamUdpLocalPort = 38861;

class NcamReceiverDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    // Its frames carry the tracking system's timecode: a timeline group can follow it.
    bool OffersTimecode() const override { return true; }
    NcamReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~NcamReceiverDeviceNode() override;

    void RefreshStatus() override;
    void DrawSettings() override;
    std::string GetInfoText() override;
    void Disable() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // One reading of a packet set into the working record (the receive thread's step; pure).
    // waitedMicroseconds and readings are the thread's sums so far, this reading included.
    static void ReadPacketSet(const vxncam::Packets_t& set, double waitedMicroseconds, int64_t readings,
                              NcamFrameRecord& working);
    // The pose of a tracking record's rotation and translation: position and Euler degrees.
    static void PoseFromTracking(const double m[9], const double t[3], glm::vec3& position, glm::vec3& rotation);

    // The "TCP"/"UDP" choice: protocol and port in one undo step.
    void ChooseProtocol(int protocol);
    const NcamFrameRecord* FrontRecord() const;
    const std::vector<NcamFrameRecord>* OldestBatch() const { return batches.Oldest(); }
    // Changing the latency empties the queue.
    void ForgetLatencyQueue() override;
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    bool HasReader() const { return reader != nullptr; }

    std::string Address;
    VXProperty<int32_t> Protocol;  // 220: 0 TCP, 1 UDP

private:
    bool Open() override;
    void ReceiveLoop();
    // Clears the run flag, wakes the receive thread from its pause and joins it.
    void StopReceiving();

    std::shared_ptr<NcamReader> reader;
    std::thread receiveThread;
    // The receive thread's pause after a streaming step that answered at once with nothing;
    // stopping ends it.
    std::mutex pauseLock;
    std::condition_variable pauseWake;
    RecordBatchQueue<NcamFrameRecord> batches;
    ScrollingLog dataLog;
};
