// PosiStageNet (PSN v2) packets: the chunk writer that builds data and info packets of at most
// 1472 bytes, and the bounds-checked reader that assembles frames sent in several packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace vxpsn
{
constexpr uint16_t kDataPacketId = 0x6755;
constexpr uint16_t kInfoPacketId = 0x6756;
constexpr uint8_t kVersionHigh = 2;
constexpr uint8_t kVersionLow = 3;
// UDP payload of a 1500-byte Ethernet frame: what a PSN packet may take at most.
constexpr std::size_t kMaxPacketBytes = 1472;
constexpr const char* kDefaultGroup = "236.10.10.10";
constexpr uint16_t kDefaultPort = 56565;

// The seven tracker fields in wire order of their chunk ids (0 to 6).
enum PsnField
{
    PsnField_Position = 0,
    PsnField_Speed,
    PsnField_Orientation,
    PsnField_Status,
    PsnField_Acceleration,
    PsnField_TargetPosition,
    PsnField_Timestamp,
    PsnField_Count
};

struct PsnTracker
{
    uint16_t id = 0;
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 speed{0.0f};
    glm::vec3 orientation{0.0f};
    float status = 0.0f;
    glm::vec3 acceleration{0.0f};
    glm::vec3 targetPosition{0.0f};
    uint64_t timestamp = 0;
    bool present[PsnField_Count] = {};
};

using PsnTrackerTable = std::map<uint16_t, PsnTracker>;

// Builds the packets of one frame; the data and the info frames count their own frame ids.
class PsnEncoder
{
public:
    explicit PsnEncoder(std::string systemName);

    // The table's trackers with their present fields, split over as many packets as needed.
    std::vector<std::string> EncodeData(const PsnTrackerTable& trackers, uint64_t timestampMicroseconds);
    // The system name and the tracker names.
    std::vector<std::string> EncodeInfo(const PsnTrackerTable& trackers, uint64_t timestampMicroseconds);

    const std::string& SystemName() const { return systemName_; }
    // How many trackers the last encode left out: a frame holds at most 255 packets.
    std::size_t LeftOut() const { return leftOut_; }

private:
    std::string systemName_;
    std::size_t leftOut_ = 0;
    uint8_t dataFrameId_ = 0;
    uint8_t infoFrameId_ = 0;
};

struct PsnDataFrame
{
    uint8_t frameId = 0;
    uint64_t timestamp = 0;
    PsnTrackerTable trackers;  // ascending id order
};

// Reads packets one datagram at a time. A datagram whose chunk lengths do not fit inside their
// parents (or inside the datagram), whose known fields have the wrong size or whose root is no
// PSN packet is rejected whole and changes nothing.
class PsnDecoder
{
public:
    enum Result
    {
        Result_Rejected,       // not a well-formed PSN packet
        Result_Info,           // an info packet: system name and tracker names taken
        Result_DataPartial,    // a data packet of a frame still missing packets
        Result_DataComplete,   // this packet completed a data frame
    };

    Result Decode(const uint8_t* bytes, std::size_t length);

    const std::string& SystemName() const { return systemName_; }
    // The latest complete data frame, trackers named after the latest info.
    const PsnDataFrame& LatestFrame() const { return latest_; }
    bool HasFrame() const { return hasFrame_; }
    // How many tracker names are kept.
    std::size_t TrackerNameCount() const { return trackerNames_.size(); }

private:
    std::string systemName_;
    // The names of the latest complete info frame. Each info frame carries the source's whole
    // list, so the table is replaced, never merged: what a sender can make the reader keep is
    // one frame's names (at most 255 packets) and the frame being assembled.
    std::map<uint16_t, std::string> trackerNames_;
    std::map<uint16_t, std::string> pendingNames_;
    std::string pendingSystemName_;
    bool pendingHasSystemName_ = false;
    uint8_t pendingInfoFrameId_ = 0;
    int pendingInfoPackets_ = 0;
    bool hasPendingInfo_ = false;
    PsnDataFrame latest_;
    bool hasFrame_ = false;
    // The data frame being assembled from several packets.
    PsnDataFrame pending_;
    int pendingPackets_ = 0;
    bool hasPending_ = false;
};
}  // namespace vxpsn
