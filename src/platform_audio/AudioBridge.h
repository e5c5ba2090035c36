// Carries one audio context's sound into another: the tap, in the producing context's chain,
// passes its input through and queues each block; the source, in the consuming context, plays
// the queue (silence while it is empty). The queue keeps at most `maxFrames` per channel, the
// oldest going first, so the delay between the two contexts' clocks stays bounded.
#pragma once

#include "platform_audio/AudioNode.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vxaudio
{
class AudioBridge
{
public:
    AudioBridge(int channels, std::size_t maxFrames);
    const std::shared_ptr<Node>& Tap() const { return mTap; }
    const std::shared_ptr<Node>& Source() const { return mSource; }
    int Channels() const { return mState->channels; }
    // Frames queued per channel now.
    std::size_t QueuedFrames() const;

    struct State
    {
        int channels = 1;
        std::size_t maxFrames = 0;
        mutable std::mutex mutex;
        std::vector<std::deque<float>> queues;
    };

private:
    std::shared_ptr<State> mState;
    std::shared_ptr<Node> mTap;
    std::shared_ptr<Node> mSource;
};
}  // namespace vxaudio
