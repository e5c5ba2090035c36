// The stYpe receiver: camera-tracking packets over UDP (port 30267 by default), decoded on a
// receive thread of its own; the main thread moves what arrived into the latency list once
// per device step, where nodes and stage objects read the front entry's first frame (any
// tracker id of 0 or more). Timeline groups read its timecode. On the Primary it relays the
// front frame to the cluster.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerDatagramReceiver.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VKeyedFrameTrackerDeviceNode.h"
#include "devices/tracking/stype/StypeCodec.h"

#include <atomic>
#include <string>

using StypeFrame = vxstype::StypeFrame;

inline constexpr int32_t kStypeDefaultPort = 30267;

class StypeReceiverDeviceNode : public VKeyedFrameTrackerDeviceNode<StypeFrame>
{
public:
    // Its frames carry the tracking system's timecode: a timeline group can follow it.
    bool OffersTimecode() const override { return true; }
    StypeReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~StypeReceiverDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool HandleMessage(const std::string& text) override;
    void OnFrameStart() override;
    void Disable() override;
    std::string GetInfoText() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // One datagram as the receive thread hands it over; nowNs is the steady clock at arrival.
    void ReceiveDatagram(const uint8_t* bytes, std::size_t kept, std::size_t length, const std::string& from,
                         int64_t nowNs);

    // The front entry's first frame, what getters, relay, nodes and the inspector read.
    const StypeFrame* FrontFrame() const;
    // A reader takes the front entry: it goes at the next frame start.
    void MarkFrontRead() { frames.MarkOldestRead(FrameNumber()); }
    size_t LatencyListSize() const { return frames.QueuedCount(); }
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    const std::string& Address() const { return address; }
    int32_t BoundPort() const { return receiver.BoundPort(); }
    // Datagrams per wall-clock second, over the last whole second of receiving.
    int32_t PacketsPerSecond() const { return packetsPerSecond.load(); }

    // Datagrams decoded and handed over since construction (any thread).
    uint64_t DatagramsTaken() const { return datagramsTaken.load(); }

    static std::string BuildRelayJson(const StypeFrame& frame);
    // False (frame untouched) for a text that is not JSON, lacks "Header" or "Data", or whose
    // arrays are not 2 integers and 15 numbers.
    static bool ParseRelayJson(const std::string& text, StypeFrame& frame);

private:
    bool Open() override;
    void LogReceived();

    std::string address;
    TrackerDatagramReceiver receiver;
    ScrollingLog dataLog;
    // Counted per wall-clock second on the receive thread.
    std::atomic<int32_t> packetsPerSecond{0};
    int64_t rateWindowStart = 0;
    int32_t rateWindowCount = 0;
    int64_t lastArrivalNs = 0;
    size_t receivedInStep = 0;
    std::string lastSender;
    std::atomic<uint64_t> datagramsTaken{0};
};
