// Blocks and whole sounds of the process audio graph: planar 32-bit float samples, channel
// after channel (channel k occupies samples k x frames to (k + 1) x frames - 1).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vxaudio
{
class Buffer
{
public:
    Buffer() = default;
    // Zeroed samples for frames x channels.
    Buffer(std::size_t frames, std::size_t channels);

    std::size_t Frames() const { return mFrames; }
    std::size_t Channels() const { return mChannels; }
    std::size_t Size() const { return mData.size(); }
    bool Empty() const { return mData.empty(); }

    // Null for a channel the buffer does not have.
    float* Channel(std::size_t k) { return k < mChannels ? mData.data() + k * mFrames : nullptr; }
    const float* Channel(std::size_t k) const { return k < mChannels ? mData.data() + k * mFrames : nullptr; }
    float* Data() { return mData.data(); }
    const float* Data() const { return mData.data(); }

    // Re-shapes the buffer; every sample is zero afterwards.
    void SetSize(std::size_t frames, std::size_t channels);
    void Zero();

private:
    std::size_t mFrames = 0;
    std::size_t mChannels = 0;
    std::vector<float> mData;
};

using BufferRef = std::shared_ptr<Buffer>;
}
