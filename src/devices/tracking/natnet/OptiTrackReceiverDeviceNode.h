// The OptiTrack receiver: finds NatNet servers by itself (or takes manual settings), connects
// this program's NatNet client to one and queues one record per frame of motion-capture data,
// taken on the client's receive thread. Stage objects and nodes read a rigid body's position
// and orientation by id from the first record of the oldest batch; timeline groups read the
// frame timecode.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/natnet/NatNetClient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct OptiTrackFrameRecord
{
    float systemLatency = 0, softwareLatency = 0, clientLatency = 0, transitLatency = 0;  // ms
    char timecodeText[128] = {};
    std::vector<vxnatnet::RigidBody> rigidBodies;        // at most 1000; id -1 for an untracked body
    std::vector<vxnatnet::LabeledMarker> labeledMarkers; // at most 1000
    int32_t frameNumber = -1;
    uint32_t timecode = 0;
    uint32_t timecodeSubframe = 0;
    double timestamp = 0.0;
    uint64_t cameraMidExposureTimestamp = 0;
    uint64_t cameraDataReceivedTimestamp = 0;
    uint64_t transmitTimestamp = 0;
};

enum OptiTrackDataType
{
    OptiTrackDataType_Position = 0,
    OptiTrackDataType_Orientation,
    OptiTrackDataType_Count
};

class OptiTrackReceiverDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    // Its frames carry the tracking system's timecode: a timeline group can follow it.
    bool OffersTimecode() const override { return true; }
    OptiTrackReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~OptiTrackReceiverDeviceNode() override;

    void RefreshStatus() override;
    void DrawSettings() override;
    void Disable() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // The frame callback's work (the client's receive thread; tests call it directly).
    void OnFrame(const vxnatnet::FrameOfMocapData& frame);
    // "Refresh list": the list and the selection are emptied and a new search starts.
    void RefreshServerList();
    // A copy of the servers found so far (the discovery thread appends to the list).
    std::vector<vxnatnet::DiscoveredServer> DiscoveredServers() const;
    // Chooses a found server as the combo does (index in the list; -1 for none).
    void SelectServer(int index);
    int SelectedServer() const { return selectedServer; }
    // The first record of the oldest batch; null when none.
    const OptiTrackFrameRecord* FrontRecord() const;
    const std::vector<OptiTrackFrameRecord>* OldestBatch() const { return batches.Oldest(); }
    // Changing the latency empties the queue.
    void ForgetLatencyQueue() override;
    size_t BatchCount() const { return batches.QueuedCount(); }
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    vxnatnet::ConnectParams ConnectParamsUsed() const { return connectParams; }

    bool Autodetect = true;
    bool Unicast = false;
    int ConnectionTypeIndex = 0;  // 0 "Multicast", 1 "Unicast"
    std::string MulticastAddress = vxnatnet::kDefaultMulticastGroup;
    int ServerCommandPort = vxnatnet::kDefaultCommandPort;
    int ConnectionDataPort = vxnatnet::kDefaultDataPort;
    std::string ServerAddress;
    std::string LocalAddress;
    std::atomic<bool> DataTypes[OptiTrackDataType_Count];
    int AnalogSamplesPerFrame = 0;

    // The connect to the server runs on a thread of its own: true from the open until its
    // outcome has been taken by a later device step.
    bool Connecting() const { return connectRun != nullptr; }

private:
    // What the connect thread learnt of the server.
    struct ConnectOutcome
    {
        int code = 0;
        bool hostPresent = false;
        bool haveRate = false;
        float rate = 0.0f;
        bool haveSamples = false;
        int32_t samples = 0;
    };
    class ConnectRun;
    struct FrameSink;
    bool Open() override;
    // The main thread's end of an open once the connect thread is done: its lines to the device
    // log, the client kept or dropped. True when the device is open.
    bool FinishOpen();
    // Lets go of a connect under way without waiting for it: it takes the client along and
    // ends by itself, kept by the device controller until then; no frame of it reaches the
    // device any more.
    void GiveUpConnect();
    void FillConnectParams();
    void StartDiscovery();
    void StopDiscovery();
    void OnServerFound(const vxnatnet::DiscoveredServer& server);
    const vxnatnet::RigidBody* FrontBody(int id) const;

    int selectedServer = -1;
    int serverListIndex = 0;
    mutable std::mutex serversLock;  // the discovered list against the discovery thread
    std::vector<vxnatnet::DiscoveredServer> servers;
    vxnatnet::DiscoveryHandle discovery = nullptr;

    std::unique_ptr<vxnatnet::NatNetClient> client;
    // Where the client's frames go; let go of with the client.
    std::shared_ptr<FrameSink> frameSink;
    vxnatnet::ConnectParams connectParams;
    // The connect and its questions take up to seconds when the server is slow or gone: they
    // run on a thread of their own, whose end the device steps look for.
    std::unique_ptr<ConnectRun> connectRun;
    RecordBatchQueue<OptiTrackFrameRecord> batches;
    bool firstFrameLogged = false;
    int refusalsLogged = 0;
    ScrollingLog dataLog;
};
