// PosiStageNet packet writer and reader. Every chunk starts with a 32-bit little-endian word:
// bits 0-15 the chunk id, bits 16-30 the length of its data, bit 31 set when the data is made
// of sub-chunks. Lengths come from the network, so every one is checked against its parent.
#include "devices/tracking/psn/PsnCodec.h"

#include "core/util/StringHelpers.h"

#include <algorithm>
#include <cstring>

namespace vxpsn
{
namespace
{
// Chunk ids inside a packet.
constexpr uint16_t kPacketHeader = 0x0000;
constexpr uint16_t kDataTrackerList = 0x0001;
constexpr uint16_t kInfoSystemName = 0x0001;
constexpr uint16_t kInfoTrackerList = 0x0002;
constexpr uint16_t kInfoTrackerName = 0x0000;
constexpr std::size_t kChunkHeaderBytes = 4;
constexpr std::size_t kPacketHeaderBytes = 12;
constexpr std::size_t kMaxChunkData = 0x7FFF;
// Names longer than this are cut so that one tracker always fits into a packet; the cut steps
// back before a letter that does not fit whole, so a peer never reads a broken UTF-8 sequence.
constexpr std::size_t kMaxNameBytes = 255;

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    PutU32(out, v);
}

uint32_t ChunkWord(uint16_t id, std::size_t dataLength, bool hasSubChunks)
{
    return uint32_t(id) | (uint32_t(dataLength & kMaxChunkData) << 16) | (hasSubChunks ? 0x80000000u : 0u);
}

std::string Chunk(uint16_t id, const std::string& data, bool hasSubChunks)
{
    std::string out;
    out.reserve(kChunkHeaderBytes + data.size());
    PutU32(out, ChunkWord(id, data.size(), hasSubChunks));
    out += data;
    return out;
}

std::string PacketHeader(uint64_t timestamp, uint8_t frameId, uint8_t packetCount)
{
    std::string data;
    PutU64(data, timestamp);
    data.push_back(char(kVersionHigh));
    data.push_back(char(kVersionLow));
    data.push_back(char(frameId));
    data.push_back(char(packetCount));
    return Chunk(kPacketHeader, data, false);
}

std::string Vec3Data(const glm::vec3& v)
{
    std::string data;
    PutFloat(data, v.x);
    PutFloat(data, v.y);
    PutFloat(data, v.z);
    return data;
}

std::string DataTrackerChunk(const PsnTracker& t)
{
    std::string fields;
    if (t.present[PsnField_Position]) fields += Chunk(PsnField_Position, Vec3Data(t.position), false);
    if (t.present[PsnField_Speed]) fields += Chunk(PsnField_Speed, Vec3Data(t.speed), false);
    if (t.present[PsnField_Orientation]) fields += Chunk(PsnField_Orientation, Vec3Data(t.orientation), false);
    if (t.present[PsnField_Status])
    {
        std::string data;
        PutFloat(data, t.status);
        fields += Chunk(PsnField_Status, data, false);
    }
    if (t.present[PsnField_Acceleration]) fields += Chunk(PsnField_Acceleration, Vec3Data(t.acceleration), false);
    if (t.present[PsnField_TargetPosition])
        fields += Chunk(PsnField_TargetPosition, Vec3Data(t.targetPosition), false);
    if (t.present[PsnField_Timestamp])
    {
        std::string data;
        PutU64(data, t.timestamp);
        fields += Chunk(PsnField_Timestamp, data, false);
    }
    return Chunk(t.id, fields, true);
}

std::string InfoTrackerChunk(const PsnTracker& t)
{
    const std::string name = CutTextAtCharacter(t.name, kMaxNameBytes);
    return Chunk(t.id, Chunk(kInfoTrackerName, name, false), true);
}

// Packs tracker chunks greedily into packets of at most kMaxPacketBytes: `prefix` (the chunks
// before the tracker list, header excluded) goes into every packet. A frame counts its packets
// in one byte: the trackers past its 255th packet are not sent, and `leftOut` says how many.
std::vector<std::string> Pack(uint16_t packetId, uint16_t listId, const std::string& prefix,
                              const std::vector<std::string>& trackerChunks, uint64_t timestamp, uint8_t frameId,
                              std::size_t& leftOut)
{
    const std::size_t fixed = kChunkHeaderBytes + (kChunkHeaderBytes + kPacketHeaderBytes) + prefix.size() +
                              kChunkHeaderBytes;
    std::vector<std::string> lists(1);
    leftOut = 0;
    for (const std::string& chunk : trackerChunks)
    {
        if (!lists.back().empty() && fixed + lists.back().size() + chunk.size() > kMaxPacketBytes)
            lists.emplace_back();
        lists.back() += chunk;
        if (lists.size() > 255) ++leftOut;
    }
    const uint8_t count = uint8_t(std::min<std::size_t>(lists.size(), 255));
    std::vector<std::string> packets;
    for (std::size_t i = 0; i < lists.size() && i < 255; ++i)
    {
        const std::string body = PacketHeader(timestamp, frameId, count) + prefix + Chunk(listId, lists[i], true);
        packets.push_back(Chunk(packetId, body, true));
    }
    return packets;
}

// A bounds-checked view of the bytes of one chunk's data.
struct Span
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct ChunkView
{
    uint16_t id = 0;
    bool hasSubChunks = false;
    Span data;
};

// Splits `span` into its chunks; false when a header is cut short or a length runs past the end.
bool SplitChunks(Span span, std::vector<ChunkView>& out)
{
    out.clear();
    std::size_t at = 0;
    while (at < span.size)
    {
        if (span.size - at < kChunkHeaderBytes) return false;
        const uint8_t* p = span.data + at;
        const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        ChunkView c;
        c.id = uint16_t(word & 0xFFFF);
        const std::size_t length = (word >> 16) & kMaxChunkData;
        c.hasSubChunks = (word & 0x80000000u) != 0;
        if (length > span.size - at - kChunkHeaderBytes) return false;
        c.data = Span{p + kChunkHeaderBytes, length};
        out.push_back(c);
        at += kChunkHeaderBytes + length;
    }
    return true;
}

uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

float ReadFloat(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f = 0.0f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

glm::vec3 ReadVec3(const uint8_t* p) { return {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)}; }

struct PacketHeaderFields
{
    uint64_t timestamp = 0;
    uint8_t frameId = 0;
    uint8_t packetCount = 0;
};

bool ReadPacketHeader(const ChunkView& c, PacketHeaderFields& out)
{
    if (c.hasSubChunks || c.data.size != kPacketHeaderBytes) return false;
    const uint8_t* p = c.data.data;
    if (p[8] != kVersionHigh) return false;
    out.timestamp = ReadU64(p);
    out.frameId = p[10];
    out.packetCount = p[11];
    return true;
}

bool ReadDataTracker(const ChunkView& c, PsnTracker& t)
{
    if (!c.hasSubChunks) return false;
    t = PsnTracker{};
    t.id = c.id;
    std::vector<ChunkView> fields;
    if (!SplitChunks(c.data, fields)) return false;
    for (const ChunkView& f : fields)
    {
        if (f.id >= PsnField_Count) continue;  // a field of a later protocol version
        const std::size_t want = f.id == PsnField_Status ? 4 : f.id == PsnField_Timestamp ? 8 : 12;
        if (f.hasSubChunks || f.data.size != want) return false;
        const uint8_t* p = f.data.data;
        switch (f.id)
        {
        case PsnField_Position: t.position = ReadVec3(p); break;
        case PsnField_Speed: t.speed = ReadVec3(p); break;
        case PsnField_Orientation: t.orientation = ReadVec3(p); break;
        case PsnField_Status: t.status = ReadFloat(p); break;
        case PsnField_Acceleration: t.acceleration = ReadVec3(p); break;
        case PsnField_TargetPosition: t.targetPosition = ReadVec3(p); break;
        case PsnField_Timestamp: t.timestamp = ReadU64(p); break;
        default: break;
        }
        t.present[f.id] = true;
    }
    return true;
}
}  // namespace

PsnEncoder::PsnEncoder(std::string systemName) : systemName_(CutTextAtCharacter(systemName, kMaxNameBytes)) {}

std::vector<std::string> PsnEncoder::EncodeData(const PsnTrackerTable& trackers, uint64_t timestampMicroseconds)
{
    std::vector<std::string> chunks;
    chunks.reserve(trackers.size());
    for (const auto& entry : trackers) chunks.push_back(DataTrackerChunk(entry.second));
    return Pack(kDataPacketId, kDataTrackerList, {}, chunks, timestampMicroseconds, dataFrameId_++, leftOut_);
}

std::vector<std::string> PsnEncoder::EncodeInfo(const PsnTrackerTable& trackers, uint64_t timestampMicroseconds)
{
    std::vector<std::string> chunks;
    chunks.reserve(trackers.size());
    for (const auto& entry : trackers) chunks.push_back(InfoTrackerChunk(entry.second));
    const std::string prefix = Chunk(kInfoSystemName, systemName_, false);
    return Pack(kInfoPacketId, kInfoTrackerList, prefix, chunks, timestampMicroseconds, infoFrameId_++, leftOut_);
}

PsnDecoder::Result PsnDecoder::Decode(const uint8_t* bytes, std::size_t length)
{
    if (!bytes) return Result_Rejected;
    std::vector<ChunkView> roots;
    if (!SplitChunks(Span{bytes, length}, roots) || roots.size() != 1) return Result_Rejected;
    const ChunkView& root = roots[0];
    if (!root.hasSubChunks || (root.id != kDataPacketId && root.id != kInfoPacketId)) return Result_Rejected;
    std::vector<ChunkView> parts;
    if (!SplitChunks(root.data, parts)) return Result_Rejected;

    PacketHeaderFields header;
    bool hasHeader = false;
    std::vector<ChunkView> entries;
    std::vector<ChunkView> fields;

    if (root.id == kInfoPacketId)
    {
        std::string systemName;
        bool hasSystemName = false;
        std::map<uint16_t, std::string> names;
        for (const ChunkView& part : parts)
        {
            if (part.id == kPacketHeader)
            {
                if (!ReadPacketHeader(part, header)) return Result_Rejected;
                hasHeader = true;
            }
            else if (part.id == kInfoSystemName)
            {
                if (part.hasSubChunks) return Result_Rejected;
                systemName.assign(reinterpret_cast<const char*>(part.data.data), part.data.size);
                hasSystemName = true;
            }
            else if (part.id == kInfoTrackerList)
            {
                if (!part.hasSubChunks || !SplitChunks(part.data, entries)) return Result_Rejected;
                for (const ChunkView& tracker : entries)
                {
                    if (!tracker.hasSubChunks || !SplitChunks(tracker.data, fields)) return Result_Rejected;
                    for (const ChunkView& f : fields)
                    {
                        if (f.id != kInfoTrackerName) continue;
                        if (f.hasSubChunks) return Result_Rejected;
                        names[tracker.id].assign(reinterpret_cast<const char*>(f.data.data), f.data.size);
                    }
                }
            }
        }
        if (!hasHeader) return Result_Rejected;
        // The packet is whole; it joins the info frame of its id, which replaces the kept
        // names once all of its packets are in.
        if (!hasPendingInfo_ || pendingInfoFrameId_ != header.frameId)
        {
            pendingNames_.clear();
            pendingSystemName_.clear();
            pendingHasSystemName_ = false;
            pendingInfoFrameId_ = header.frameId;
            pendingInfoPackets_ = 0;
            hasPendingInfo_ = true;
        }
        if (hasSystemName)
        {
            pendingSystemName_ = std::move(systemName);
            pendingHasSystemName_ = true;
        }
        for (auto& entry : names) pendingNames_[entry.first] = std::move(entry.second);
        ++pendingInfoPackets_;
        if (pendingInfoPackets_ < std::max<int>(1, header.packetCount)) return Result_Info;
        if (pendingHasSystemName_) systemName_ = std::move(pendingSystemName_);
        trackerNames_ = std::move(pendingNames_);
        pendingNames_.clear();
        pendingSystemName_.clear();
        pendingHasSystemName_ = false;
        hasPendingInfo_ = false;
        return Result_Info;
    }

    PsnTrackerTable trackers;
    for (const ChunkView& part : parts)
    {
        if (part.id == kPacketHeader)
        {
            if (!ReadPacketHeader(part, header)) return Result_Rejected;
            hasHeader = true;
        }
        else if (part.id == kDataTrackerList)
        {
            if (!part.hasSubChunks || !SplitChunks(part.data, entries)) return Result_Rejected;
            for (const ChunkView& tracker : entries)
            {
                PsnTracker t;
                if (!ReadDataTracker(tracker, t)) return Result_Rejected;
                trackers[t.id] = t;
            }
        }
    }
    if (!hasHeader) return Result_Rejected;

    // The packet is whole: only now does the decoder's state change.
    if (!hasPending_ || pending_.frameId != header.frameId)
    {
        pending_ = PsnDataFrame{};
        pending_.frameId = header.frameId;
        pending_.timestamp = header.timestamp;
        pendingPackets_ = 0;
        hasPending_ = true;
    }
    for (auto& entry : trackers) pending_.trackers[entry.first] = std::move(entry.second);
    ++pendingPackets_;
    if (pendingPackets_ < std::max<int>(1, header.packetCount)) return Result_DataPartial;

    latest_ = std::move(pending_);
    for (auto& entry : latest_.trackers)
    {
        const auto name = trackerNames_.find(entry.first);
        entry.second.name = name != trackerNames_.end() ? name->second : std::string();
    }
    hasFrame_ = true;
    hasPending_ = false;
    pending_ = PsnDataFrame{};
    return Result_DataComplete;
}
}  // namespace vxpsn
