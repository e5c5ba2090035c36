// The FreeD receiver: FreeD D1 messages over UDP (port 30261 by default) from camera heads,
// cranes and camera trackers, decoded on a receive thread of its own and kept as the newest
// record per camera id; the main thread queues them once per device step, where stage objects
// and nodes read a camera by id. On the Primary it relays its oldest frame to the cluster.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerDatagramReceiver.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VKeyedFrameTrackerDeviceNode.h"
#include "devices/tracking/freed/FreeDCodec.h"

#include <atomic>
#include <string>

using FreeDPacket = vxfreed::FreeDPacket;

inline constexpr int32_t kFreeDDefaultPort = 30261;

class FreeDReceiverDeviceNode : public VKeyedFrameTrackerDeviceNode<FreeDPacket>
{
public:
    FreeDReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~FreeDReceiverDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool HandleMessage(const std::string& text) override;
    void OnFrameStart() override;
    void Disable() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // One datagram as the receive thread hands it over (its whole length, the bytes kept).
    void ReceiveDatagram(const uint8_t* bytes, std::size_t kept, std::size_t length, const std::string& from);

    // The oldest queued frame, what getters, relay, nodes and the inspector read; null when none.
    const TrackerFrame<FreeDPacket>* OldestFrame() const { return frames.Oldest(); }
    // The record of the camera in the oldest frame, without marking it read (the read-FreeD
    // node's way); null when there is none.
    const FreeDPacket* FindCamera(int id) const;
    size_t QueuedFrames() const { return frames.QueuedCount(); }
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    const std::string& Address() const { return address; }
    // Open on this machine, with the socket of its own (not only relayed records from the
    // machine it runs on): the tracker reads and the read-FreeD node answer only then.
    bool ReceivesHere() const { return opened && !(nodeFlags & DeviceFlag_RunsElsewhere); }
    // The bound port while open here (the one picked for port 0), else 0.
    int32_t BoundPort() const { return receiver.BoundPort(); }

    // Datagrams decoded and handed over since construction (any thread).
    uint64_t DatagramsTaken() const { return datagramsTaken.load(); }

    static std::string BuildRelayJson(const FreeDPacket& packet);
    // False (packet untouched) for a text that is not JSON, lacks "Header" or "Data", or whose
    // arrays are not 3 integers and 9 numbers.
    static bool ParseRelayJson(const std::string& text, FreeDPacket& packet);

private:
    bool Open() override;
    // The received frames of the step go into the log when "Log every message" is on.
    void LogReceived();

    std::string address;
    TrackerDatagramReceiver receiver;
    ScrollingLog dataLog;
    // Receive side, read and reset by the main thread under the device mutex.
    size_t receivedInStep = 0;
    std::string lastSender;
    std::atomic<uint64_t> datagramsTaken{0};
};
