// Feeds arbitrary bytes to the SYNC frame reader, as one datagram and as a sync connection's
// stream cut into reads where the input says. Whatever the bytes: every frame read writes back
// to the same bytes, the stream finds the same frames however it is cut, and the stream cutter
// never holds more than one largest frame and one read.
#include "cluster/VorsyncFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckRoundTrip(const vorsync::SyncFrame& frame, const uint8_t* bytes)
{
    std::vector<uint8_t> out(frame.SerializedSize());
    const size_t n = frame.Serialize(out.data(), out.size());
    if (n != out.size()) std::abort();
    // The version and type bytes are copied; the rest is the frame's own layout.
    if (std::memcmp(out.data(), bytes, n) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t readSize = 1 + data[0] % 97;
    const uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    vorsync::SyncFrame datagram;
    if (datagram.Parse(bytes, length))
    {
        if (length < datagram.SerializedSize()) std::abort();
        CheckRoundTrip(datagram, bytes);
    }

    vorsync::SyncStreamCutter whole;
    std::vector<vorsync::SyncFrame> once;
    whole.Feed(bytes, length, once);

    vorsync::SyncStreamCutter pieces;
    std::vector<vorsync::SyncFrame> cut;
    for (std::size_t at = 0; at < length; at += readSize)
    {
        const std::size_t n = length - at < readSize ? length - at : readSize;
        pieces.Feed(bytes + at, n, cut);
        if (pieces.Buffered() > vorsync::kMaxFrameSize + readSize) std::abort();
    }
    if (once.size() != cut.size()) std::abort();
    for (std::size_t i = 0; i < once.size(); ++i)
    {
        if (once[i].frameNumber != cut[i].frameNumber || once[i].type != cut[i].type) std::abort();
        if (once[i].timelineEntries != cut[i].timelineEntries || once[i].freeRunEntries != cut[i].freeRunEntries)
            std::abort();
        if (once[i].SerializedSize() > vorsync::kMaxFrameSize) std::abort();
    }
    (void)vorsync::FollowerPeriodMs(static_cast<int32_t>(length), data[0] - 128, data[0] % 7 - 2);
    return 0;
}
