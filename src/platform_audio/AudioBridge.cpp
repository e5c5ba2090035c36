/*
 * Moves samples between two audio graphs through per-channel queues in a State that both nodes
 * share. The tap appends on the producing side and the source removes on the consuming side, both
 * under the State's mutex. The nodes own the State jointly with the bridge, so a node still
 * connected in a graph can outlive the bridge.
 */
#include "platform_audio/AudioBridge.h"

#include <algorithm>

namespace vxaudio
{
namespace
{
class TapNode : public Node
{
public:
    explicit TapNode(std::shared_ptr<AudioBridge::State> state) : Node(0), mState(std::move(state)) {}

protected:
    void Process(Buffer& buffer, const BlockInfo&) override
    {
        AudioBridge::State& s = *mState;
        std::lock_guard<std::mutex> hold(s.mutex);
        for (int k = 0; k < s.channels; ++k)
        {
            // A mono input feeds every channel; extra input channels are not carried.
            const float* from = buffer.Channel(std::min<std::size_t>(static_cast<std::size_t>(k), buffer.Channels() - 1));
            std::deque<float>& queue = s.queues[static_cast<std::size_t>(k)];
            // With no input channels, Channels() - 1 wraps to the largest size_t, k is kept and
            // Channel(k) gives null.
            if (from) queue.insert(queue.end(), from, from + buffer.Frames());
            // With maxFrames 1024, 900 queued and 512 new samples make 1412, so the oldest 388 go.
            if (queue.size() > s.maxFrames) queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - s.maxFrames));
        }
    }

private:
    std::shared_ptr<AudioBridge::State> mState;
};

class BridgeSourceNode : public InputNode
{
public:
    explicit BridgeSourceNode(std::shared_ptr<AudioBridge::State> state)
        : InputNode(state->channels), mState(std::move(state))
    {
    }

protected:
    void Process(Buffer& buffer, const BlockInfo&) override
    {
        AudioBridge::State& s = *mState;
        std::lock_guard<std::mutex> hold(s.mutex);
        for (std::size_t k = 0; k < buffer.Channels() && k < s.queues.size(); ++k)
        {
            std::deque<float>& queue = s.queues[k];
            float* to = buffer.Channel(k);
            const std::size_t n = std::min(queue.size(), buffer.Frames());
            std::copy_n(queue.begin(), n, to);
            // A short queue is padded: 300 queued samples in a 512-frame block leave 212 zeros.
            std::fill(to + n, to + buffer.Frames(), 0.0f);
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }

private:
    std::shared_ptr<AudioBridge::State> mState;
};
}  // namespace

AudioBridge::AudioBridge(int channels, std::size_t maxFrames) : mState(std::make_shared<State>())
{
    mState->channels = std::max(channels, 1);
    mState->maxFrames = std::max<std::size_t>(maxFrames, 1);
    mState->queues.resize(static_cast<std::size_t>(mState->channels));
    mTap = std::make_shared<TapNode>(mState);
    mSource = std::make_shared<BridgeSourceNode>(mState);
}

std::size_t AudioBridge::QueuedFrames() const
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    // The tap appends equally to every queue, so the first one stands for all.
    return mState->queues.empty() ? 0 : mState->queues.front().size();
}
}  // namespace vxaudio
