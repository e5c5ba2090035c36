// The SYNC frame: the one binary record of Vorsync, on the multicast channel and on each sync
// connection's stream. Its writer and reader, and the cutter that finds frames in a stream.
// Plain bytes in and out, no sockets, so hostile input can be fed to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorsync
{
// Header: "SYNC", version, type, frame number (u32), two entry counts (u16); then 15 bytes per
// entry. Every multi-byte field is big-endian.
inline constexpr size_t kHeaderSize = 14;
inline constexpr size_t kEntrySize = 15;
inline constexpr uint8_t kVersion = 1;
// The largest frame a receiver takes, on the channel and on a stream (135 entries). Longer
// datagrams are dropped whole; a stream header announcing more is garbage to skip.
inline constexpr size_t kMaxFrameSize = 2048;

enum SyncFrameType : uint8_t
{
    SyncFrame_Join = 1,
    // Never sent; read like State.
    SyncFrame_StateAlias = 2,
    SyncFrame_State = 3,
    SyncFrame_End = 5,
    SyncFrame_Ready = 6,
    SyncFrame_Busy = 7,
};
inline constexpr int kFrameTypeSlots = 8;

struct SyncEntry
{
    uint32_t objectId = 0;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint16_t rateNumerator = 0, rateDenominator = 0;
    uint8_t nonNegative = 0;
    uint8_t state = 0;
    uint8_t sessionCounter = 0;
    bool operator==(const SyncEntry&) const = default;
};

// Sets an entry's playhead time and rate as every peer reads them: each timecode field is the
// low 8 bits of its value, each rate field the low 16 bits. Timelines and free-running nodes
// fill their entries through here, so that one field never follows two rules.
void SetEntryTime(SyncEntry& entry, int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                  int32_t rateNumerator, int32_t rateDenominator);

struct SyncFrame
{
    uint32_t magic = 0x53594E43;  // "SYNC" read as a big-endian u32
    uint8_t version = kVersion;
    uint8_t type = 0;
    uint32_t frameNumber = 0;
    // As read; the writer writes the sizes of the lists.
    uint16_t timelineCount = 0, freeRunCount = 0;
    std::vector<SyncEntry> timelineEntries;
    std::vector<SyncEntry> freeRunEntries;

    size_t SerializedSize() const { return kHeaderSize + kEntrySize * (timelineEntries.size() + freeRunEntries.size()); }
    // The bytes written; 0 (nothing written) when capacity is too small or a list holds more
    // entries than a count can say.
    size_t Serialize(uint8_t* buffer, size_t capacity) const;
    // False for fewer than 14 bytes, another magic, or fewer bytes than the counts announce
    // (the frame is then left as it was). Bytes past the announced length are ignored; the
    // version is not checked.
    bool Parse(const uint8_t* bytes, size_t length);
};

// True when the bytes begin with "SYNC".
bool StartsWithMagic(const uint8_t* bytes, size_t length);
// The length a header announces; 0 for fewer than 14 bytes.
size_t AnnouncedLength(const uint8_t* bytes, size_t length);

// Cuts a sync connection's stream into frames. After bytes that are not a frame it resyncs
// byte by byte on the next "SYNC"; a header that announces more than kMaxFrameSize counts as
// such garbage, so the buffer never holds more than one largest frame plus one read.
class SyncStreamCutter
{
public:
    // Appends the bytes and moves every frame now complete, in order, onto frames.
    void Feed(const uint8_t* data, size_t size, std::vector<SyncFrame>& frames);
    void Reset() { mBuffer.clear(); }
    size_t Buffered() const { return mBuffer.size(); }

private:
    std::vector<uint8_t> mBuffer;
};

// A follower's pause between checks of its stop request: one SyncGrace of frames at the
// project rate, in whole milliseconds, never below 1 ms (a grace of 0 or a rate that reads
// as 0 would spin a thread of raised priority, or divide by zero).
int64_t FollowerPeriodMs(int32_t rateNumerator, int32_t rateDenominator, int32_t syncGrace);
}  // namespace vorsync
