// Feeds arbitrary bytes to the EDID reader as a display's blob. It must never read past the
// end, and whatever it calls valid must hold up: the header, the length the extension count
// gives and a zero checksum in every block.
#include "platform/DisplayEdid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const vxplatform::EdidInfo info = vxplatform::ReadEdid(bytes);
    if (info.check == vxplatform::Edid_Valid)
    {
        if (bytes.size() != 128u * (1u + bytes[126]) || bytes[0] != 0 || bytes[7] != 0) std::abort();
        for (size_t block = 0; block < bytes.size(); block += 128)
        {
            unsigned sum = 0;
            for (size_t i = 0; i < 128; ++i) sum += bytes[block + i];
            if (sum % 256 != 0) std::abort();
        }
        if (info.manufacturer.size() != 3) std::abort();
    }
    return 0;
}
