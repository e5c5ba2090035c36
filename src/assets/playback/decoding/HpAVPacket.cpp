/*
 * Allocates, reuses and frees a frame's buffers through three parallel lists, in which one index
 * stands for a buffer, its bytes in use and its allocated bytes.
 */
#include "assets/playback/decoding/HpAVPacket.h"

extern "C" {
#include <libavutil/mem.h>
}

HpAVPacket::HpAVPacket(const std::vector<uint64_t>& bufferSizes)
{
    for (uint64_t size : bufferSizes)
    {
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(size_t(size)));
        buffers.push_back(buffer);
        // A failed allocation still adds a null entry with size 0, which keeps the lists in step.
        sizes.push_back(buffer != nullptr ? size : 0);
        capacities.push_back(buffer != nullptr ? size : 0);
    }
}

HpAVPacket::~HpAVPacket() { FreeBuffers(); }

void HpAVPacket::FreeBuffers()
{
    for (uint8_t* buffer : buffers)
        av_free(buffer);
    buffers.clear();
    sizes.clear();
    capacities.clear();
}

bool HpAVPacket::Fits(const std::vector<uint64_t>& wantedSizes) const
{
    if (capacities.size() < wantedSizes.size() || buffers.size() < wantedSizes.size())
        return false;
    // Compared with the capacity, not the size in use: a 1000-byte buffer last used for 600 bytes
    // still fits 900.
    for (size_t i = 0; i < wantedSizes.size(); ++i)
        if (buffers[i] == nullptr || capacities[i] < wantedSizes[i])
            return false;
    return true;
}

void HpAVPacket::SetSizes(const std::vector<uint64_t>& wantedSizes)
{
    for (size_t i = 0; i < wantedSizes.size() && i < sizes.size(); ++i)
        sizes[i] = wantedSizes[i];
}

bool HpAVPacket::Valid() const
{
    for (uint8_t* buffer : buffers)
        if (buffer == nullptr)
            return false;
    return true;
}
