// The PosiStageNet receiver: joins a multicast group (236.10.10.10:56565 by default), decodes
// the datagrams on a receive thread of its own and queues one record per new data frame; the
// main thread moves them into the latency list once per device step, where nodes and stage
// objects read trackers by id. On the Primary it relays its front frame to the cluster.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VKeyedFrameTrackerDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"

#include "core/object/VXProperty.h"

#include <array>
#include <atomic>
#include <optional>
#include <thread>

namespace vxpsn
{
class PsnSocket;
}

// A tracker as the receiver queues it: the decoded tracker, its fields marked present in the
// wire order of PsnField.
using PSNTrackerRecord = vxpsn::PsnTracker;

struct PSNFrameRecord
{
    std::string systemName;
    uint8_t frameId = 0;
    uint64_t timestamp = 0;
    int64_t trackerCount = 0;
    std::vector<PSNTrackerRecord> trackers;  // ascending id order
};

// The data types a receiver takes from the packets, in this order.
enum PSNDataType
{
    PSNDataType_Position = 0,
    PSNDataType_Orientation,
    PSNDataType_Speed,
    PSNDataType_Acceleration,
    PSNDataType_TargetPosition,
    PSNDataType_Count
};
extern const char* const kPSNDataTypeNames[PSNDataType_Count];

inline constexpr uint32_t kPSNReceiverGroupPropertyId = 220;
// "Position" to "Target position", in data-type order.
inline constexpr uint32_t kPSNReceiverTakePositionPropertyId = 221;

class PSNReceiverDeviceNode : public VKeyedFrameTrackerDeviceNode<PSNFrameRecord>
{
public:
    PSNReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~PSNReceiverDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool HandleMessage(const std::string& text) override;
    void OnFrameStart() override;
    void Disable() override;
    std::string GetInfoText() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    void OnPropertyChanged(int propertyId) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // One datagram as the receive thread handles it (tests feed it directly).
    void ReceiveDatagram(const uint8_t* bytes, std::size_t length);

    // The front entry's first record, what getters, relay and inspector read; null when none.
    const PSNFrameRecord* FrontRecord() const;
    // A reader takes the front entry: it is dropped at the next frame start.
    void MarkFrontRead();
    size_t LatencyListSize() const { return frames.QueuedCount(); }
    std::string DataText() const;
    // What the data log holds now (receive and open errors, or the last frame shown).
    std::string DataLogText() const;

    static std::string WriteRelayJson(const PSNFrameRecord& record);
    // False (record untouched) for a text that is not JSON, lacks "Header" or "Data", or whose
    // entries are not of the relayed count and kinds.
    static bool ParseRelayJson(const std::string& text, PSNFrameRecord& record);

    std::string InterfaceAddress;
    // A property, so that an edit is an undo step and reaches the machine the receiver runs on.
    VXSizedStringProperty<32> MulticastGroup;  // 220
    // Which fields are taken from the packets: properties, so that a switch is an undo step
    // and reaches the machine the receiver runs on; the receive thread reads their copy in
    // DataTypes, renewed on every change and device step.
    VXProperty<bool> TakePosition;        // 221
    VXProperty<bool> TakeOrientation;     // 222
    VXProperty<bool> TakeSpeed;           // 223
    VXProperty<bool> TakeAcceleration;    // 224
    VXProperty<bool> TakeTargetPosition;  // 225
    std::array<VXProperty<bool>*, PSNDataType_Count> DataTypeSwitches{};
    std::array<std::atomic<bool>, PSNDataType_Count> DataTypes;

private:
    bool Open() override;
    void Close();
    // The front entry's tracker `id`: true when it is there (the entry then counts as read),
    // with its `value` copied into out when the field is present.
    bool ReadFrontTracker(int id, int field, glm::vec3 PSNTrackerRecord::*value, glm::vec3& out);
    void ReceiveLoop();
    // The switches into the receive thread's copy.
    void TakeDataTypes();

    std::unique_ptr<vxpsn::PsnSocket> socket;
    // The group the open socket joined, which it leaves at the close whatever the property
    // holds by then.
    std::string joinedGroup;
    std::unique_ptr<vxpsn::PsnDecoder> decoder;
    std::thread receiveThread;
    // The frame id of the last data frame this receiver queued; unset after every open, so a
    // first frame with id 0 is queued and two receivers never take each other's frames.
    std::optional<uint8_t> lastFrameId;
    ScrollingLog dataLog;
};
