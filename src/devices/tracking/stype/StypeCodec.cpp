#include "devices/tracking/stype/StypeCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxstype
{
StypeTimecode DecodeTimecode(const uint8_t b[3])
{
    StypeTimecode t;
    t.hours = b[0] >> 1;
    t.minutes = ((b[0] & 1) << 5) | (b[1] >> 3);
    t.seconds = ((b[1] & 7) << 3) | (b[2] >> 5);
    t.frames = b[2] & 0x1F;
    return t;
}

bool DecodePacket(const uint8_t* data, std::size_t length, StypeFrame& frame, StypeTimecode& timecode)
{
    if (!data && length > 0) return false;
    // A short datagram decodes as if its missing bytes were zero.
    uint8_t bytes[kPacketLength] = {};
    std::memcpy(bytes, data, std::min(length, kPacketLength));
    StypeFrame f;
    f.packetNumber = bytes[5];
    for (int i = 0; i < kValueCount; ++i)
    {
        const uint8_t* p = bytes + 6 + 4 * i;
        const uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        std::memcpy(&f.values[std::size_t(i)], &bits, sizeof bits);
        // A value that is no finite float (a damaged packet, a stray sender) would reach the
        // readers and every object following the camera as it is, while the relay can only
        // hand the peers 0: the datagram is refused whole.
        if (!std::isfinite(f.values[std::size_t(i)])) return false;
    }
    f.checksum = bytes[66];
    timecode = DecodeTimecode(bytes + 2);
    frame = f;
    return true;
}

std::vector<uint8_t> EncodePacket(const StypeFrame& frame, const StypeTimecode& t)
{
    std::vector<uint8_t> out(kPacketLength, 0);
    const uint32_t h = uint32_t(t.hours) & 0x7F, m = uint32_t(t.minutes) & 0x3F, s = uint32_t(t.seconds) & 0x3F,
                   f = uint32_t(t.frames) & 0x1F;
    const uint32_t packed = (h << 17) | (m << 11) | (s << 5) | f;
    out[2] = uint8_t(packed >> 16);
    out[3] = uint8_t(packed >> 8);
    out[4] = uint8_t(packed);
    out[5] = frame.packetNumber;
    for (int i = 0; i < kValueCount; ++i)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &frame.values[std::size_t(i)], sizeof bits);
        for (int k = 0; k < 4; ++k) out[std::size_t(6 + 4 * i + k)] = uint8_t(bits >> (8 * k));
    }
    out[66] = frame.checksum;
    return out;
}
}  // namespace vxstype
