/*
 * Shapes and clears planar sample storage; SetSize uses assign, so samples from an earlier shape
 * are zeroed too.
 */
#include "platform_audio/AudioBuffer.h"

#include <algorithm>

namespace vxaudio
{
Buffer::Buffer(std::size_t frames, std::size_t channels) { SetSize(frames, channels); }

void Buffer::SetSize(std::size_t frames, std::size_t channels)
{
    mFrames = frames;
    mChannels = channels;
    mData.assign(frames * channels, 0.0f);
}

void Buffer::Zero() { std::fill(mData.begin(), mData.end(), 0.0f); }
}
