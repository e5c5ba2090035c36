// Feeds arbitrary datagrams to the Art-Net and sACN readers, as the receive threads hand them
// over (the buffer of the protocol's largest datagram, the length as the system reported it,
// which may be longer). The levels a reader accepts must lie inside the datagram.
#include "dmx/DmxWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void Check(const vxdmx::ReceivedDatagram& d, const uint8_t* buffer, std::size_t held)
{
    if (!d.levels) return;
    if (d.universe < 0 || d.universe >= vxdmx::kUniverseCount) std::abort();
    if (d.levels < buffer || d.levels + d.levelCount > buffer + held || d.levelCount > vxdmx::kUniverseSize) std::abort();
    uint8_t universe[vxdmx::kUniverseSize] = {};
    std::memcpy(universe, d.levels, d.levelCount);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The first byte says by how much the system's reported length exceeds what was read.
    const std::size_t extra = size > 0 ? data[0] : 0;
    for (const std::size_t capacity : {vxdmx::kArtNetDatagramSize, vxdmx::kSacnPacketSize})
    {
        std::vector<uint8_t> buffer(capacity, 0);
        const std::size_t held = std::min(size, capacity);
        std::memcpy(buffer.data(), data, held);
        const std::size_t reported = held + (size > capacity ? extra : 0);
        const std::size_t length = std::min(reported, capacity + 255);
        if (capacity == vxdmx::kArtNetDatagramSize)
        {
            const vxdmx::ReceivedDatagram d = vxdmx::ReadArtNet(buffer.data(), std::min(length, held));
            Check(d, buffer.data(), held);
            vxdmx::PollReplyNode node;
            if (d.kind == vxdmx::ReceivedKind::ArtPollReply) vxdmx::ReadArtPollReply(buffer.data(), held, node);
            (void)vxdmx::ReadArtNet(buffer.data(), length > held ? length : held).kind;
        }
        else
        {
            const vxdmx::ReceivedDatagram d = vxdmx::ReadSacn(buffer.data(), std::min(length, held));
            Check(d, buffer.data(), held);
            (void)vxdmx::ReadSacn(buffer.data(), length > held ? length : held).kind;
        }
    }
    return 0;
}
