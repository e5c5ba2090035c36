// The framing of OSC 1.0 packets: where the first message of a datagram lies. A packet is a
// message or a bundle ("#bundle", a time tag, then size-prefixed elements, each a message or a
// bundle); every size comes from the network and is checked against what is really there.
#pragma once

#include <cstddef>
#include <cstdint>

struct OscSpan
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Bundles nested deeper than this are not walked (a hostile datagram could nest hundreds).
inline constexpr int kOscBundleDepthLimit = 16;

// True when the bytes start with the bundle marker "#bundle" and its zero byte.
bool IsOscBundle(const uint8_t* data, std::size_t size);

// The bytes of the first message of the packet, depth first through bundles; false when there
// is none: an empty or short packet, a bundle without a message element, an element whose size
// is not a positive multiple of four or runs past the end, or nesting past the limit. A bundle
// whose later elements are cut off still yields its first message.
bool FindFirstOscMessage(const uint8_t* data, std::size_t size, OscSpan& message);
