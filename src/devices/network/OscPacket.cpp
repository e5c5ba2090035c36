#include "devices/network/OscPacket.h"

#include <cstring>

namespace
{
constexpr std::size_t kBundleHeaderSize = 16;  // "#bundle\0" and the 8-byte time tag

uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool FindIn(const uint8_t* data, std::size_t size, OscSpan& message, int depth)
{
    if (size == 0 || size % 4 != 0) return false;
    if (!IsOscBundle(data, size))
    {
        // A message starts with its address pattern, which starts with '/'. Anything else is
        // left to the message decoder, which refuses what it cannot read.
        message = {data, size};
        return true;
    }
    if (depth >= kOscBundleDepthLimit || size < kBundleHeaderSize) return false;
    std::size_t at = kBundleHeaderSize;
    while (size - at >= 4)
    {
        const uint32_t elementSize = ReadBigEndian32(data + at);
        at += 4;
        if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - at) return false;
        if (FindIn(data + at, elementSize, message, depth + 1)) return true;
        at += elementSize;
    }
    return false;
}
}

bool IsOscBundle(const uint8_t* data, std::size_t size)
{
    return data && size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
}

bool FindFirstOscMessage(const uint8_t* data, std::size_t size, OscSpan& message)
{
    message = {};
    if (!data) return false;
    return FindIn(data, size, message, 0);
}
