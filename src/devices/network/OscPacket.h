// The framing of OSC 1.0 packets: where the messages of a datagram lie. A packet is a
// message or a bundle ("#bundle", a time tag, then size-prefixed elements, each a message or a
// bundle); every size comes from the network and is checked against what is really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct OscSpan
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Bundles nested deeper than this are not walked (a hostile datagram could nest hundreds).
inline constexpr int kOscBundleDepthLimit = 16;

// True when the bytes start with the bundle marker "#bundle" and its zero byte.
bool IsOscBundle(const uint8_t* data, std::size_t size);

// Walks the packet depth first through its bundles and hands every message element to visit,
// in order, until visit returns false. A message is handed over as its bytes, unread: whether
// they decode is the caller's to find out. Returns how many parts could not be framed: a message
// whose size is not a positive multiple of four, a bundle nested past the limit or shorter than
// its header, an element whose size is zero, not a multiple of four or runs past the end (the
// rest of that bundle is dropped, the bundle around it goes on), or bytes after a bundle's last
// element. An empty packet has nothing to walk.
int ForEachOscMessage(const uint8_t* data, std::size_t size, const std::function<bool(const OscSpan&)>& visit);

// The bytes of the first message of the packet, depth first through bundles; false when there
// is none: an empty packet or one whose size is not a multiple of four, a bundle without a
// message element, or one whose elements cannot be framed up to a message. A bundle whose later
// elements are cut off still yields its first message.
bool FindFirstOscMessage(const uint8_t* data, std::size_t size, OscSpan& message);
