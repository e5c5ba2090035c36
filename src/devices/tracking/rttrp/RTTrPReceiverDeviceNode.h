// The BlackTrax receiver: takes RTTrP motion packets on a local UDP port (24002 by default) of
// the interface its run-on choice names, or from a multicast group (233.86.79.82:24540 by
// default), on a receive thread of its own. Every packet becomes a packet record on the
// receive side of a double buffer; once per device step the main thread takes what came, keeps
// a 16-packet history and chooses the current packet: the newest (several packets of one step
// merged into their mean) or, with "Interpolate", the state a fixed delay ago blended from the
// two packets around it. Getters, the relay to the cluster and the inspector read the current
// packet.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/rttrp/RttrpCodec.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class Reader;

struct RTTrPLedRecord
{
    uint8_t index = 0;
    glm::vec3 position{0.0f};
    glm::vec3 acceleration{0.0f};
    glm::vec3 velocity{0.0f};
};

// The eight flags of a trackable record, in this order.
enum RTTrPFlag
{
    RTTrPFlag_Position = 0,
    RTTrPFlag_RotationEuler,
    RTTrPFlag_RotationQuaternion,
    RTTrPFlag_Acceleration,
    RTTrPFlag_Velocity,
    RTTrPFlag_LedPosition,
    RTTrPFlag_LedAcceleration,
    RTTrPFlag_LedVelocity,
    RTTrPFlag_Count
};

struct RTTrPTrackableRecord
{
    uint32_t index = 0;  // position in its packet: the tracker id of the getters
    std::string name;
    uint32_t timestamp = 0;
    glm::vec3 position{0.0f};
    std::vector<RTTrPLedRecord> leds;
    glm::vec3 rotation{0.0f};  // degrees
    glm::vec3 velocity{0.0f};
    glm::vec3 acceleration{0.0f};
    std::array<bool, RTTrPFlag_Count> flags{};
    bool HasRotation() const { return flags[RTTrPFlag_RotationEuler] || flags[RTTrPFlag_RotationQuaternion]; }
    bool HasLeds() const
    {
        return flags[RTTrPFlag_LedPosition] || flags[RTTrPFlag_LedAcceleration] || flags[RTTrPFlag_LedVelocity];
    }
};

struct RTTrPPacketRecord
{
    uint32_t packetId = 0;
    uint16_t packetSize = 0;
    uint8_t trackableCount = 0;
    int64_t receiveTime = 0;  // steady-clock nanoseconds at the parse; 0 for relayed packets
    std::vector<RTTrPTrackableRecord> trackables;
};

enum RTTrPDataType
{
    RTTrPDataType_Position = 0,
    RTTrPDataType_Orientation,
    RTTrPDataType_Acceleration,
    RTTrPDataType_Velocity,
    RTTrPDataType_Leds,
    RTTrPDataType_Count
};
extern const char* const kRTTrPDataTypeNames[RTTrPDataType_Count];

inline constexpr const char* kRTTrPDefaultGroup = "233.86.79.82";
inline constexpr int32_t kRTTrPDefaultGroupPort = 24540;
inline constexpr int32_t kRTTrPDefaultPort = 24002;
inline constexpr std::size_t kRTTrPHistorySize = 16;

class RTTrPReceiverDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    RTTrPReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~RTTrPReceiverDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool HandleMessage(const std::string& text) override;
    void Disable() override;
    std::string GetInfoText() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    bool ReadTrackerPositionByName(const std::string& name, glm::vec3& out) override;
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientationByName(const std::string& name, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;

    // Everything of the trackable with exactly this name in the current packet, each value
    // copied only when its module was there; false when there is no such trackable.
    bool GetTrackableByName(const std::string& name, glm::vec3& position, glm::vec3& rotation, glm::vec3& acceleration,
                            glm::vec3& velocity, std::vector<RTTrPLedRecord>& leds) const;
    // The current trackable of that name, or null.
    const RTTrPTrackableRecord* FindTrackable(const std::string& name) const;

    // One received datagram, as the receive thread hands it on (tests feed it directly):
    // parsed at receiveTime into the receive side of the double buffer. False when it was
    // not taken (not a motion packet, or refused with a line in the data log).
    bool ParseDatagram(const uint8_t* bytes, std::size_t length, int64_t receiveTime);

    // The device step's two halves, on the main thread: the packets of the last step into
    // the history, then the current packet chosen at steady-clock time now.
    void CollectPackets();
    void SelectCurrentPacket(int64_t now);
    static RTTrPPacketRecord InterpolatePackets(const RTTrPPacketRecord& earlier, const RTTrPPacketRecord& later, float t);
    static RTTrPPacketRecord MergePackets(const std::vector<RTTrPPacketRecord>& packets);
    // What a merge works in, kept from one device step to the next.
    struct MergeScratch
    {
        std::vector<uint32_t> groupOf;  // per trackable, in the order the packets hold them
        std::vector<const RTTrPTrackableRecord*> firsts;
        std::vector<std::vector<int>> ledMembers;  // per group, per merged LED
        // Per group: the position, rotation, velocity and acceleration of the members that had
        // them, summed, and how many had each.
        struct Sums
        {
            std::array<glm::dvec3, 4> total{};
            std::array<uint32_t, 4> count{};
        };
        std::vector<Sums> sums;
        std::unordered_map<uint32_t, size_t> firstOfIndex;
        std::unordered_map<std::string_view, size_t> firstOfName;
    };
    // The merge into `merged` (written over, its storage reused).
    static void MergePacketsInto(const std::vector<RTTrPPacketRecord>& packets, RTTrPPacketRecord& merged,
                                 MergeScratch& scratch);

    const RTTrPPacketRecord* CurrentPacket() const { return current.empty() ? nullptr : &current.front(); }
    const std::vector<RTTrPPacketRecord>& History() const { return history; }
    // The steady clock the device step reads; tests set their own.
    std::function<int64_t()> clock;

    static bool WriteRelayJson(const RTTrPPacketRecord& packet, bool withLeds, std::string& text);
    // False (packet untouched) for a text that is not JSON, lacks "Header" or "Data", or whose
    // entries are not of the relayed count and kinds.
    static bool ParseRelayJson(const std::string& text, RTTrPPacketRecord& packet);

    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    int32_t BoundPort() const;
    // The unicast or multicast socket record (tests reach its socket through it).
    const std::shared_ptr<Reader>& SocketRecord() const { return reader; }

    std::string InterfaceAddress;
    std::string MulticastInterface;
    std::array<VXProperty<bool>*, RTTrPDataType_Count> DataTypes{};
    VXProperty<bool> TakePosition;      // 220
    VXProperty<bool> TakeOrientation;   // 221
    VXProperty<bool> TakeAcceleration;  // 222
    VXProperty<bool> TakeVelocity;      // 223
    VXProperty<bool> TakeLeds;          // 224
    VXProperty<bool> Interpolate;       // 225
    VXProperty<int32_t> Delay;          // 226: microseconds
    VXProperty<bool> Multicast;         // 227
    VXProperty<std::string> MulticastGroup;  // 228
    VXProperty<int32_t> MulticastPort;  // 229

    // Motion packets parsed and handed over since construction (any thread).
    uint64_t DatagramsTaken() const { return datagramsTaken.load(); }

    std::atomic<int32_t> Rate{0};
    std::atomic<int32_t> Averaged{0};
    std::atomic<float> InterpolationFactor{1.0f};
    std::atomic<int32_t> InterpolationOpen{-1};
    std::atomic<int32_t> InterpolationClose{-1};

private:
    bool Open() override;
    // Opened on another machine or adapter: the packets of the run before are no packets of
    // where the device runs now, so neither the history nor the current packet keeps them.
    void ForgetQueuedFrames() override;
    void Close();
    void ReceiveLoop();
    void AppendToHistory(RTTrPPacketRecord&& packet);
    // Spent records go back to the receive side, which fills them again (their storage kept).
    void Recycle(std::vector<RTTrPPacketRecord>& spent);
    void SetCurrent(const RTTrPPacketRecord& packet);
    const RTTrPTrackableRecord* FindTrackable(int id) const;

    std::shared_ptr<Reader> reader;
    std::atomic<uint64_t> datagramsTaken{0};
    std::thread receiveThread;
    std::atomic<bool> receiving{false};
    // What the receive thread takes, copied from the data-type properties at every step.
    std::array<std::atomic<bool>, RTTrPDataType_Count> taking;
    // The receive side and the taken side of the double buffer; swapped under the mutex.
    std::vector<RTTrPPacketRecord> buffers[2];
    std::vector<RTTrPPacketRecord>* receiveSide = &buffers[0];
    std::vector<RTTrPPacketRecord>* takenSide = &buffers[1];
    std::vector<RTTrPPacketRecord> history;  // oldest first
    // The receive side's decoded packet and the record it fills, both written over from one
    // datagram to the next (one caller of ParseDatagram at a time); records the main thread is
    // done with, under the mutex, for the receive side to fill again.
    vxrttrp::RttrpPacket decoded;
    RTTrPPacketRecord filling;
    std::vector<RTTrPPacketRecord> spare;
    // The main thread's: the records the step is done with, and the merge's work space.
    std::vector<RTTrPPacketRecord> spent;
    MergeScratch mergeScratch;
    std::vector<RTTrPPacketRecord> current;  // at most one
    std::string lastSender;  // the address of the latest datagram taken, under the mutex
    int32_t packetCounter = 0;
    int64_t lastLogLine = 0;  // clock time of the last "received" line
    std::atomic<int64_t> lastDropLine{0};  // receive time of the last "dropped" line
    int64_t rateClock = 0;
    ScrollingLog dataLog;
};
