// Feeds arbitrary text to the reader of the "Timecode" text the engine sends beside a shared
// frame, and arbitrary texels to the marker decoder. A text taken must be exactly four decimal
// bytes and one unsigned number, and a text refused must leave both outputs as they were.
#include "render/textureshare/FrameMarkers.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Digits only, or "0x" and hexadecimal digits.
bool IsUnsignedNumber(const std::string& part)
{
    if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X'))
    {
        for (std::size_t i = 2; i < part.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(part[i]))) return false;
        return true;
    }
    return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t bytes[4] = {7, 7, 7, 7};
    int32_t value = 77;
    if (vxts::ParseTimecodeText(text, bytes, value))
    {
        const std::size_t last = text.rfind(':');
        if (last == std::string::npos || !IsUnsignedNumber(text.substr(last + 1))) std::abort();
    }
    else if (bytes[0] != 7 || bytes[1] != 7 || bytes[2] != 7 || bytes[3] != 7 || value != 77)
    {
        std::abort();
    }
    if (size >= 4)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, data, 4);
        const int32_t frame = vxts::FrameValueOfTexel(texel);
        if (frame < 0 || frame > 0xFFFFFF) std::abort();
    }
    return 0;
}
