// Feeds arbitrary datagrams to the BlackTrax packet decoder, whole and cut in two. Nothing may
// read out of bounds, and a packet that is not taken whole leaves no trackables.
#include "devices/tracking/rttrp/RttrpCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vxrttrp::RttrpPacket packet;
    for (std::size_t length : {size, size / 2})
        if (vxrttrp::DecodeRttrpPacket(data, length, packet) != vxrttrp::DecodeResult::Ok && !packet.trackables.empty())
            std::abort();
    return 0;
}
