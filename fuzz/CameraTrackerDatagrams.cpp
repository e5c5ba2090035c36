// Feeds arbitrary datagrams to the FreeD D1, stYpe and F4 decoders, whole and cut at every
// length up to the first hundred bytes. Nothing may read past the bytes given.
#include "devices/tracking/freed/FreeDCodec.h"
#include "devices/tracking/mosys/F4Codec.h"
#include "devices/tracking/stype/StypeCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::size_t cuts = std::min<std::size_t>(size, 100);
    for (std::size_t n = 0; n <= cuts; ++n)
    {
        const std::size_t length = n == cuts ? size : n;
        // A copy of exactly the length, so the sanitizer sees any read past its end.
        const std::vector<uint8_t> bytes(data, data + length);
        vxfreed::FreeDPacket freed;
        if (vxfreed::DecodeD1(bytes.data(), bytes.size(), freed)) (void)vxfreed::EncodeD1(freed);
        vxstype::StypeFrame frame;
        vxstype::StypeTimecode timecode;
        if (vxstype::DecodePacket(bytes.data(), bytes.size(), frame, timecode))
            (void)vxstype::EncodePacket(frame, timecode);
        vxmosys::F4Frame f4;
        if (vxmosys::DecodeF4(bytes.data(), bytes.size(), f4) == vxmosys::F4Result_Ok) (void)vxmosys::EncodeF4(f4);
    }
    return 0;
}
