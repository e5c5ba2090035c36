// One HAP or NotchLC frame prepared on the decoder thread for the render thread: the raw texture
// data (HAP block-compressed textures, or the NotchLC payload with its outer compression
// removed) in buffers from av_malloc, and the frame's presentation time. Always held by shared
// ownership so that a ring slot and the render thread can refer to the same frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct HpAVPacket
{
    HpAVPacket() = default;
    // One buffer per size, each allocated with exactly that many bytes (sizes == capacities).
    // A failed allocation leaves no buffer behind for that size (Valid() tells).
    explicit HpAVPacket(const std::vector<uint64_t>& bufferSizes);
    ~HpAVPacket();
    HpAVPacket(const HpAVPacket&) = delete;
    HpAVPacket& operator=(const HpAVPacket&) = delete;

    // av_free of every buffer; the three lists become empty.
    void FreeBuffers();
    // True when there are at least as many buffers as wanted sizes and each is large enough.
    bool Fits(const std::vector<uint64_t>& wantedSizes) const;
    // Marks the first wanted.size() buffers in use with the wanted sizes (Fits must hold).
    void SetSizes(const std::vector<uint64_t>& wantedSizes);
    // Every buffer allocated (no null entries).
    bool Valid() const;

    std::vector<uint8_t*> buffers;     // one per texture: HAP colour (and alpha), NotchLC payload
    std::vector<uint64_t> sizes;       // bytes of each buffer in use
    std::vector<uint64_t> capacities;  // bytes allocated for each buffer
    int64_t timeStampUs = 0;           // presentation time, microseconds
};

using HpAVPacketPtr = std::shared_ptr<HpAVPacket>;
