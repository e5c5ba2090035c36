// The nodes of the process audio graph: a pull graph processed block by block on the audio
// context's thread. A node sums what its inputs produced for the block (up- or down-mixing
// channels), then processes the sum in place; sources have no inputs and fill the block
// themselves. Topology changes (connect, disconnect) come from the main thread and are
// serialised with block processing by one graph lock.
#pragma once

#include "platform_audio/AudioBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vxaudio
{
// What a node is told about the block it produces.
struct BlockInfo
{
    int sampleRate = 48000;
    int framesPerBlock = 512;
    int64_t clockNs = 0;       // the context clock when the block was asked for
    uint64_t blockIndex = 0;   // counts blocks since the context started; one pull per index
};

// The lock every graph change and every block pull takes. One for all contexts.
std::recursive_mutex& GraphMutex();

// Nodes live in std::shared_ptr (make_shared): a connection holds its input node.
class Node : public std::enable_shared_from_this<Node>
{
public:
    // channels 0: as many channels as the widest input of the block (at least one).
    explicit Node(int channels = 0);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Makes this node an input of dest (once; a second connect does nothing) and returns dest,
    // so chains read a->Connect(b)->Connect(c). A connection that would close a loop is refused
    // (dest returned unchanged, nothing connected).
    const std::shared_ptr<Node>& Connect(const std::shared_ptr<Node>& dest);
    void Disconnect(const std::shared_ptr<Node>& dest);
    void DisconnectAllOutputs();
    void DisconnectAllInputs();
    bool IsConnectedTo(const std::shared_ptr<Node>& dest) const;
    std::vector<std::shared_ptr<Node>> Inputs() const;
    std::size_t OutputCount() const;

    // A disabled node produces silence and does not process (nor pull its inputs). Nodes are
    // made enabled.
    void Enable() { mEnabled.store(true); }
    void Disable() { mEnabled.store(false); }
    void SetEnabled(bool on) { mEnabled.store(on); }
    bool IsEnabled() const { return mEnabled.load(); }

    // The fixed channel count given at construction (0 for "as the inputs").
    int Channels() const { return mChannels; }

    // Audio thread, under the graph lock: the block this node produced for info.blockIndex
    // (processed once per index, however many nodes pull it).
    const Buffer& Pull(const BlockInfo& info);

protected:
    // In-place processing of the summed inputs (sources: fill the zeroed block).
    virtual void Process(Buffer& buffer, const BlockInfo& info) = 0;

private:
    bool Reaches(const Node* target) const;

    const int mChannels;
    std::atomic<bool> mEnabled{true};
    std::vector<std::shared_ptr<Node>> mInputs;
    std::vector<std::weak_ptr<Node>> mOutputs;
    Buffer mBlock;
    uint64_t mProcessedBlock = UINT64_MAX;
};

// A source: a node whose block is filled by Process alone (inputs connected to it are ignored).
class InputNode : public Node
{
public:
    explicit InputNode(int channels) : Node(channels > 0 ? channels : 1) {}
};

// Multiplies every sample by its value.
class GainNode : public Node
{
public:
    explicit GainNode(float value = 1.0f, int channels = 0) : Node(channels), mValue(value) {}
    void SetValue(float value) { mValue.store(value); }
    float Value() const { return mValue.load(); }

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override;

private:
    std::atomic<float> mValue;
};

// Passes its input through and keeps the last block's levels and samples for readers on
// other threads.
class MonitorNode : public Node
{
public:
    explicit MonitorNode(int channels = 0) : Node(channels) {}
    float Peak() const { return mPeak.load(); }   // largest absolute sample of the last block
    float Rms() const { return mRms.load(); }     // root mean square over all its channels
    uint64_t BlocksSeen() const { return mBlocks.load(); }
    Buffer LastBlock() const;

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override;

private:
    std::atomic<float> mPeak{0.0f};
    std::atomic<float> mRms{0.0f};
    std::atomic<uint64_t> mBlocks{0};
    mutable std::mutex mCopyMutex;
    Buffer mCopy;
};

// The context's sink: what reaches it is what the output plays. Its channel count is the
// output's.
class OutputNode : public Node
{
public:
    explicit OutputNode(int channels) : Node(channels > 0 ? channels : 2) {}

protected:
    void Process(Buffer&, const BlockInfo&) override {}
};
}
