// The Mo-Sys receiver: camera tracking from a Mo-Sys StarTracker through the tracking
// worker (MoSysTracking.h: F4 over UDP, port 30265 by default), read on a receive thread of
// its own and kept as the newest record per camera id; stage objects and the read-Mo-Sys node
// read a camera by id, timeline groups its timecode. On the Primary it relays its oldest frame.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VKeyedFrameTrackerDeviceNode.h"
#include "devices/tracking/mosys/MoSysTracking.h"

#include <memory>
#include <string>
#include <thread>

struct MoSysFrameRecord
{
    int32_t cameraId = 0;
    uint16_t frameCounter = 0;
    std::string timecodeText;
    uint32_t compactTimecode = 0;
    float pan = 0.0f;
    float tilt = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint16_t focus = 0;
    uint16_t zoom = 0;
    float k1 = 0.0f;
    float k2 = 0.0f;  // the worker has no source for it
};

inline constexpr int32_t kMoSysDefaultPort = 30265;

class MoSysReceiverDeviceNode : public VKeyedFrameTrackerDeviceNode<MoSysFrameRecord>
{
public:
    // Its frames carry the tracking system's timecode: a timeline group can follow it.
    bool OffersTimecode() const override { return true; }
    MoSysReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~MoSysReceiverDeviceNode() override;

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

    const TrackerFrame<MoSysFrameRecord>* OldestFrame() const { return frames.Oldest(); }
    // The record of the camera in the oldest frame; null when there is none. Marks nothing.
    const MoSysFrameRecord* FindCamera(int id) const;
    // A reader takes the oldest frame: it goes at the next frame start.
    void MarkOldestRead() { frames.MarkOldestRead(FrameNumber()); }
    size_t QueuedFrames() const { return frames.QueuedCount(); }
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    const std::string& Address() const { return address; }
    int32_t BoundPort() const { return worker ? worker->BoundPort() : 0; }
    // Whether the receive thread still reads (it ends after the sixth failed read).
    bool Receiving() const { return receiving.load(); }

    static MoSysFrameRecord RecordOf(const vxmosys::TrackingFrame& frame);
    static std::string BuildRelayJson(const MoSysFrameRecord& record);
    // False (record untouched) for a text that is not JSON, lacks "Header" or "Data", or whose
    // arrays are not 2 integers and 10 numbers.
    static bool ParseRelayJson(const std::string& text, MoSysFrameRecord& record);

private:
    bool Open() override;
    void ReceiveLoop();
    void LogReceived();

    std::unique_ptr<vxmosys::Worker> worker;
    std::thread receiveThread;
    std::atomic<bool> receiving{false};
    std::string address;
    ScrollingLog dataLog;
    size_t receivedInStep = 0;
};
