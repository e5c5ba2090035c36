#include "devices/network/OscPacket.h"

#include <cstring>

namespace
{
constexpr std::size_t kBundleHeaderSize = 16;  // "#bundle\0" and the 8-byte time tag

uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The walk of one packet or bundle element; false once visit asked to stop.
bool Walk(const uint8_t* data, std::size_t size, int depth, const std::function<bool(const OscSpan&)>& visit,
          int& unframed)
{
    if (!IsOscBundle(data, size))
    {
        // A message starts with its address pattern, which starts with '/'. Anything else is
        // left to the message decoder, which refuses what it cannot read.
        if (size == 0 || size % 4 != 0)
        {
            ++unframed;
            return true;
        }
        return visit(OscSpan{data, size});
    }
    if (depth >= kOscBundleDepthLimit || size < kBundleHeaderSize)
    {
        ++unframed;
        return true;
    }
    std::size_t at = kBundleHeaderSize;
    while (size - at >= 4)
    {
        const uint32_t elementSize = ReadBigEndian32(data + at);
        at += 4;
        if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - at)
        {
            ++unframed;  // the rest of the bundle cannot be framed
            return true;
        }
        if (!Walk(data + at, elementSize, depth + 1, visit, unframed)) return false;
        at += elementSize;
    }
    if (at != size) ++unframed;
    return true;
}
}

bool IsOscBundle(const uint8_t* data, std::size_t size)
{
    return data && size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
}

int ForEachOscMessage(const uint8_t* data, std::size_t size, const std::function<bool(const OscSpan&)>& visit)
{
    int unframed = 0;
    if (data && size > 0) Walk(data, size, 0, visit, unframed);
    return unframed;
}

bool FindFirstOscMessage(const uint8_t* data, std::size_t size, OscSpan& message)
{
    message = {};
    // A packet is a whole number of words; a bundle of any other length is refused whole here.
    if (!data || size % 4 != 0) return false;
    bool found = false;
    ForEachOscMessage(data, size, [&](const OscSpan& span) {
        message = span;
        found = true;
        return false;
    });
    return found;
}
