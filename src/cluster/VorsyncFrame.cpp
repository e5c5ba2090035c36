// SYNC frames: writing, reading and finding them in a stream.
#include "cluster/VorsyncFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorsync
{
void SetEntryTime(SyncEntry& entry, int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                  int32_t rateNumerator, int32_t rateDenominator)
{
    entry.hours = static_cast<uint8_t>(hours & 0xFF);
    entry.minutes = static_cast<uint8_t>(minutes & 0xFF);
    entry.seconds = static_cast<uint8_t>(seconds & 0xFF);
    entry.frames = static_cast<uint8_t>(frames & 0xFF);
    entry.rateNumerator = static_cast<uint16_t>(rateNumerator & 0xFFFF);
    entry.rateDenominator = static_cast<uint16_t>(rateDenominator & 0xFFFF);
}

namespace
{
constexpr uint8_t kMagic[4] = {'S', 'Y', 'N', 'C'};

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint8_t* PutEntry(uint8_t* p, const SyncEntry& e)
{
    Put32(p, e.objectId);
    p[4] = e.hours;
    p[5] = e.minutes;
    p[6] = e.seconds;
    p[7] = e.frames;
    Put16(p + 8, e.rateNumerator);
    Put16(p + 10, e.rateDenominator);
    p[12] = e.nonNegative;
    p[13] = e.state;
    p[14] = e.sessionCounter;
    return p + kEntrySize;
}

SyncEntry GetEntry(const uint8_t* p)
{
    SyncEntry e;
    e.objectId = Get32(p);
    e.hours = p[4];
    e.minutes = p[5];
    e.seconds = p[6];
    e.frames = p[7];
    e.rateNumerator = Get16(p + 8);
    e.rateDenominator = Get16(p + 10);
    e.nonNegative = p[12];
    e.state = p[13];
    e.sessionCounter = p[14];
    return e;
}
}  // namespace

bool StartsWithMagic(const uint8_t* bytes, size_t length)
{
    return length >= 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

size_t AnnouncedLength(const uint8_t* bytes, size_t length)
{
    if (length < kHeaderSize) return 0;
    return kHeaderSize + kEntrySize * (size_t{Get16(bytes + 10)} + size_t{Get16(bytes + 12)});
}

size_t SyncFrame::Serialize(uint8_t* buffer, size_t capacity) const
{
    if (timelineEntries.size() > 0xFFFF || freeRunEntries.size() > 0xFFFF) return 0;
    const size_t needed = SerializedSize();
    if (!buffer || capacity < needed) return 0;
    std::memcpy(buffer, kMagic, 4);
    buffer[4] = version;
    buffer[5] = type;
    Put32(buffer + 6, frameNumber);
    Put16(buffer + 10, static_cast<uint16_t>(timelineEntries.size()));
    Put16(buffer + 12, static_cast<uint16_t>(freeRunEntries.size()));
    uint8_t* p = buffer + kHeaderSize;
    for (const SyncEntry& e : timelineEntries) p = PutEntry(p, e);
    for (const SyncEntry& e : freeRunEntries) p = PutEntry(p, e);
    return needed;
}

bool SyncFrame::Parse(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < kHeaderSize || !StartsWithMagic(bytes, length)) return false;
    if (length < AnnouncedLength(bytes, length)) return false;
    magic = Get32(bytes);
    version = bytes[4];
    type = bytes[5];
    frameNumber = Get32(bytes + 6);
    timelineCount = Get16(bytes + 10);
    freeRunCount = Get16(bytes + 12);
    timelineEntries.clear();
    freeRunEntries.clear();
    timelineEntries.reserve(timelineCount);
    freeRunEntries.reserve(freeRunCount);
    const uint8_t* p = bytes + kHeaderSize;
    for (uint16_t i = 0; i < timelineCount; ++i, p += kEntrySize) timelineEntries.push_back(GetEntry(p));
    for (uint16_t i = 0; i < freeRunCount; ++i, p += kEntrySize) freeRunEntries.push_back(GetEntry(p));
    return true;
}

void SyncStreamCutter::Feed(const uint8_t* data, size_t size, std::vector<SyncFrame>& frames)
{
    if (size > 0) mBuffer.insert(mBuffer.end(), data, data + size);
    size_t at = 0;
    while (mBuffer.size() - at >= kHeaderSize)
    {
        const uint8_t* p = mBuffer.data() + at;
        const size_t held = mBuffer.size() - at;
        if (!StartsWithMagic(p, held))
        {
            ++at;
            continue;
        }
        const size_t length = AnnouncedLength(p, held);
        if (length > kMaxFrameSize)
        {
            ++at;
            continue;
        }
        if (held < length) break;
        SyncFrame frame;
        if (frame.Parse(p, length)) frames.push_back(std::move(frame));
        at += length;
    }
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(at));
}

int64_t FollowerPeriodMs(int32_t rateNumerator, int32_t rateDenominator, int32_t syncGrace)
{
    double rate = rateNumerator > 0 && rateDenominator > 0 ? static_cast<double>(rateNumerator) / rateDenominator : 60.0;
    if (!(rate > 0.0) || !std::isfinite(rate)) rate = 60.0;
    const double period = std::floor(1000.0 / rate * std::max(syncGrace, 0));
    // Bounded above too: a rate of one frame an hour would leave the stop request unread.
    return static_cast<int64_t>(std::clamp(period, 1.0, 1000.0));
}
}  // namespace vorsync
