/*
 * Unpacks marker bytes from packed 10-bit texels and parses the five-part timecode text, keeping
 * no state between calls.
 */
#include "render/textureshare/FrameMarkers.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vxts
{
MarkerBytes DecodeMarkerTexel(uint32_t v)
{
    // Shifting by 2, 12 and 22 drops a channel's two lowest bits: a ten-bit red of 0x3FF becomes
    // 0xFF, and 0x004 becomes 0x01.
    return MarkerBytes{uint8_t((v >> 2) & 0xFF), uint8_t((v >> 12) & 0xFF), uint8_t((v >> 22) & 0xFF)};
}

int32_t FrameValueOfTexel(uint32_t texel)
{
    const MarkerBytes b = DecodeMarkerTexel(texel);
    // Bytes 0, 1 and 2 give 258. Three bytes fill 24 bits, so the result is never negative.
    return int32_t(b.red) << 16 | int32_t(b.green) << 8 | int32_t(b.blue);
}

bool ParseTimecodeText(const std::string& text, uint8_t bytes[4], int32_t& value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        // A sixth part already proves the text wrong, so splitting stops there.
        if (colon == std::string::npos || parts.size() > 5) break;
        start = colon + 1;
    }
    if (parts.size() != 5) return false;
    uint8_t read[4];
    for (int i = 0; i < 4; ++i)
    {
        const std::string& p = parts[size_t(i)];
        // At most three digits, so strtol cannot overflow; 256 to 999 fall to the next check.
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        const long n = std::strtol(p.c_str(), nullptr, 10);
        if (n > 255) return false;
        read[i] = uint8_t(n);
    }
    const std::string& last = parts[4];
    // The number itself must lead: strtoull would skip any white space (tab, newline) and take a sign.
    if (last.empty() || last[0] < '0' || last[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads the prefix: "010" is 8 here, but 10 in the first four parts.
    const unsigned long long n = std::strtoull(last.c_str(), &end, 0);
    if (errno != 0 || end != last.c_str() + last.size() || n > 0xFFFFFFFFull) return false;
    for (int i = 0; i < 4; ++i) bytes[i] = read[i];
    // An unsigned 32-bit value kept in the signed field, as the frame value is.
    value = int32_t(uint32_t(n));
    return true;
}
}  // namespace vxts
