/*
 * Keeps the links between audio nodes and computes each node's block on demand. A link is stored
 * twice, as an owning pointer in the reader's mInputs and a weak one in the source's mOutputs, and
 * connecting or disconnecting edits both sides under GraphMutex. Pull climbs through mInputs,
 * mixes what the inputs return into the node's own block and hands that to Process. The recursion
 * ends because Connect refuses loops.
 */
#include "platform_audio/AudioNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxaudio
{
// Recursive because dropping an input inside a locked method can destroy that node, whose
// destructor takes the lock again.
std::recursive_mutex& GraphMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

Node::Node(int channels) : mChannels(channels > 0 ? channels : 0) {}

Node::~Node()
{
    // Inputs are owned by this node; outputs hold this node and so cannot be alive here unless
    // they already dropped it.
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    mInputs.clear();
}

// Searches upstream, starting with this node itself, so connecting a node to itself counts as a
// loop. Takes no lock: Connect already holds it.
bool Node::Reaches(const Node* target) const
{
    if (this == target) return true;
    for (const auto& in : mInputs)
        if (in->Reaches(target)) return true;
    return false;
}

const std::shared_ptr<Node>& Node::Connect(const std::shared_ptr<Node>& dest)
{
    if (!dest) return dest;
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    // dest already pulling from this node, or this node (through its inputs) pulling from dest,
    // would make the pull recurse without end.
    if (Reaches(dest.get())) return dest;
    auto& ins = dest->mInputs;
    if (std::find(ins.begin(), ins.end(), shared_from_this()) != ins.end()) return dest;
    ins.push_back(shared_from_this());
    mOutputs.push_back(dest);
    return dest;
}

void Node::Disconnect(const std::shared_ptr<Node>& dest)
{
    if (!dest) return;
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    // A destroyed reader leaves an expired entry behind; such entries are swept out along with
    // dest.
    std::erase_if(mOutputs, [&](const std::weak_ptr<Node>& w) {
        auto o = w.lock();
        return !o || o == dest;
    });
    // Keep this node alive until the erase is done: dest may hold the last reference.
    std::shared_ptr<Node> self = shared_from_this();
    std::erase_if(dest->mInputs, [&](const std::shared_ptr<Node>& n) { return n.get() == this; });
}

void Node::DisconnectAllOutputs()
{
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    std::vector<std::weak_ptr<Node>> outs;
    outs.swap(mOutputs);
    std::shared_ptr<Node> self = shared_from_this();
    for (auto& w : outs)
        if (auto o = w.lock()) std::erase_if(o->mInputs, [&](const std::shared_ptr<Node>& n) { return n.get() == this; });
}

void Node::DisconnectAllInputs()
{
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    std::vector<std::shared_ptr<Node>> ins;
    // The local list keeps the inputs alive while their back links are erased. An input with no
    // other owner is destroyed when the list goes out of scope, still under the lock.
    ins.swap(mInputs);
    for (auto& in : ins)
        std::erase_if(in->mOutputs, [&](const std::weak_ptr<Node>& w) {
            auto o = w.lock();
            return !o || o.get() == this;
        });
}

bool Node::IsConnectedTo(const std::shared_ptr<Node>& dest) const
{
    if (!dest) return false;
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    for (const auto& n : dest->mInputs)
        if (n.get() == this) return true;
    return false;
}

std::vector<std::shared_ptr<Node>> Node::Inputs() const
{
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    return mInputs;
}

std::size_t Node::OutputCount() const
{
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    std::size_t n = 0;
    for (const auto& w : mOutputs)
        if (!w.expired()) ++n;
    return n;
}

namespace
{
// Adds src into dst: a mono source fills every channel; otherwise channel k goes to channel k
// and channels the destination lacks are dropped.
void MixInto(Buffer& dst, const Buffer& src)
{
    // Stereo into mono keeps channel 0 alone, without averaging; stereo into four channels leaves
    // the last two as they were.
    const std::size_t frames = std::min(dst.Frames(), src.Frames());
    if (src.Channels() == 0 || frames == 0) return;
    for (std::size_t k = 0; k < dst.Channels(); ++k)
    {
        const float* s = src.Channels() == 1 ? src.Channel(0) : src.Channel(k);
        if (!s) continue;
        float* d = dst.Channel(k);
        for (std::size_t i = 0; i < frames; ++i) d[i] += s[i];
    }
}
}

const Buffer& Node::Pull(const BlockInfo& info)
{
    // A node with two readers is processed for the first and returned as it stands to the second;
    // otherwise a SineNode would advance its phase twice per block. The same index with another
    // block length is computed again.
    if (mProcessedBlock == info.blockIndex && mBlock.Frames() == static_cast<std::size_t>(info.framesPerBlock)) return mBlock;
    mProcessedBlock = info.blockIndex;
    const std::size_t frames = static_cast<std::size_t>(std::max(info.framesPerBlock, 0));
    const bool enabled = IsEnabled();
    const bool source = dynamic_cast<InputNode*>(this) != nullptr;

    // Pull the inputs first: their channel counts decide this node's when it follows them.
    std::vector<const Buffer*> pulled;
    if (enabled && !source)
    {
        pulled.reserve(mInputs.size());
        for (const auto& in : mInputs) pulled.push_back(&in->Pull(info));
    }
    std::size_t channels = static_cast<std::size_t>(mChannels);
    // Inputs of 1 and 2 channels give 2 here. Without inputs, or when disabled, pulled is empty
    // and the block has one channel.
    if (channels == 0)
    {
        channels = 1;
        for (const Buffer* b : pulled) channels = std::max(channels, b->Channels());
    }
    if (mBlock.Frames() != frames || mBlock.Channels() != channels)
        mBlock.SetSize(frames, channels);
    else
        mBlock.Zero();
    if (!enabled) return mBlock;
    for (const Buffer* b : pulled) MixInto(mBlock, *b);
    Process(mBlock, info);
    return mBlock;
}

void GainNode::Process(Buffer& buffer, const BlockInfo&)
{
    // Read once, so a concurrent SetValue never changes the gain in the middle of a block.
    const float g = mValue.load();
    if (g == 1.0f) return;
    float* d = buffer.Data();
    for (std::size_t i = 0; i < buffer.Size(); ++i) d[i] *= g;
}

void MonitorNode::Process(Buffer& buffer, const BlockInfo&)
{
    float peak = 0.0f;
    double sum = 0.0;
    const float* d = buffer.Data();
    for (std::size_t i = 0; i < buffer.Size(); ++i)
    {
        peak = std::max(peak, std::fabs(d[i]));
        sum += static_cast<double>(d[i]) * d[i];
    }
    mPeak.store(peak);
    // Samples 0.6 and 0.8 give a sum of 1.0, a mean of 0.5 and an RMS of about 0.707, with a peak
    // of 0.8. An empty block reads 0.
    mRms.store(buffer.Size() ? static_cast<float>(std::sqrt(sum / static_cast<double>(buffer.Size()))) : 0.0f);
    {
        std::lock_guard<std::mutex> lock(mCopyMutex);
        mCopy = buffer;
    }
    // Raised last, so a reader that sees the new count finds levels and samples at least as recent
    // as that block.
    mBlocks.fetch_add(1);
}

Buffer MonitorNode::LastBlock() const
{
    std::lock_guard<std::mutex> lock(mCopyMutex);
    return mCopy;
}
}
