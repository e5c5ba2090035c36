/*
 * Opens audio inputs and outputs through a replaceable device layer, with PortAudio as the
 * default. Captured samples arrive on PortAudio's thread, wait in an InputDeviceNode's queues and
 * leave when the graph pulls that node. The layer owns each input stream and pairs its PortAudio
 * start with one Pa_Terminate, while callers share the node. A stream that ends by itself marks
 * its device's status disconnected; a stream closed through the layer does not. Outputs are whole
 * contexts, and the process context is reused where it already plays on the wanted device.
 */
#include "platform_audio/AudioDevices.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

namespace vxaudio
{
void DeviceStatus::MarkDisconnected()
{
    // exchange returns the earlier value, so repeated reports signal once until the status is
    // marked connected again.
    if (!mDisconnected.exchange(true)) mSignal();
}

InputDeviceNode::InputDeviceNode(DeviceInfo device, int channels, int sampleRate)
    : InputNode(channels), mDevice(std::move(device)), mSampleRate(sampleRate > 0 ? sampleRate : 48000),
      mQueues(static_cast<std::size_t>(Channels()))
{
}

// The caller supplies at least as many channel pointers as there are queues. Process runs on
// another thread, hence the mutex.
void InputDeviceNode::Push(const float* const* channels, std::size_t frames)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // One second of samples per channel. At 48000 Hz, 47900 queued and 512 new ones make 48412, so
    // the oldest 412 are dropped.
    const std::size_t limit = static_cast<std::size_t>(mSampleRate);
    for (std::size_t k = 0; k < mQueues.size(); ++k)
    {
        std::deque<float>& q = mQueues[k];
        q.insert(q.end(), channels[k], channels[k] + frames);
        if (q.size() > limit) q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() - limit));
    }
}

void InputDeviceNode::Process(Buffer& buffer, const BlockInfo&)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (std::size_t k = 0; k < buffer.Channels() && k < mQueues.size(); ++k)
    {
        std::deque<float>& q = mQueues[k];
        // Takes what is there, at most one block, so a late device does not hold up the graph.
        const std::size_t n = std::min(buffer.Frames(), q.size());
        std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n), buffer.Channel(k));
        q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

// Creates the status on first request; later calls with the same key get the same object, so an
// opened stream and its observers share one state.
std::shared_ptr<DeviceStatus> AudioDeviceLayer::StatusOf(const DeviceInfo& device)
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    std::shared_ptr<DeviceStatus>& s = mStatus[device.key];
    if (!s) s = std::make_shared<DeviceStatus>();
    return s;
}

void AudioDeviceLayer::Forget(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    // Holders of the old status keep it, but the next StatusOf for this key makes a new one.
    mStatus.erase(key);
}

namespace
{
// An input stream's owner: the stream pushes into its node on PortAudio's thread and marks the
// device disconnected when the stream ends by itself.
struct PortAudioInput
{
    // Weak, so that the stream does not keep the node alive; the callback locks it for the length
    // of one push.
    std::weak_ptr<InputDeviceNode> node;
    std::shared_ptr<DeviceStatus> status;
    PaStream* stream = nullptr;
    // Tells a deliberate stop from a lost device, since PortAudio calls Finished in both cases.
    bool closing = false;

    static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<PortAudioInput*>(user);
        // Input can be null, and the node may already be gone; the block is then dropped and the
        // stream goes on.
        if (auto node = self->node.lock(); node && input)
            node->Push(static_cast<const float* const*>(input), frames);
        return paContinue;
    }
    static void Finished(void* user)
    {
        auto* self = static_cast<PortAudioInput*>(user);
        if (!self->closing && self->status) self->status->MarkDisconnected();
    }
};

class PortAudioLayer : public AudioDeviceLayer
{
public:
    ~PortAudioLayer() override
    {
        for (auto& [node, input] : mInputs) Stop(*input);
    }

    std::string Name() const override { return "PortAudio"; }

    std::vector<DeviceInfo> InputDevices() override
    {
        std::vector<DeviceInfo> list;
        for (DeviceInfo& d : EnumerateDevices())
            if (d.inputChannels > 0) list.push_back(std::move(d));
        return list;
    }

    // The process context plays on one output; without a device that is the null output, which
    // is then the one output device offered.
    std::vector<DeviceInfo> OutputDevices() override
    {
        std::vector<DeviceInfo> list;
        std::shared_ptr<Context> process = ProcessContext();
        // Covers the offline kind too: any process context that is not on a device is listed
        // first, under the null output's key.
        if (process && process->Kind() != OutputKind::Device)
        {
            DeviceInfo null;
            null.name = process->OutputName();
            null.key = kNullOutputKey;
            null.outputChannels = process->Channels();
            null.defaultSampleRate = process->SampleRate();
            list.push_back(null);
        }
        for (DeviceInfo& d : EnumerateDevices())
            if (d.outputChannels > 0) list.push_back(std::move(d));
        return list;
    }

    // An input needs something to pull it, so it gets a null context whose thread runs at the
    // device's own rate, rounded to the nearest integer.
    std::shared_ptr<Context> MakeInputContext(const DeviceInfo& device) override
    {
        ContextSettings settings;
        if (device.defaultSampleRate > 0) settings.sampleRate = static_cast<int>(device.defaultSampleRate + 0.5);
        settings.channels = std::max(1, device.inputChannels);
        return Context::MakeNull(settings);
    }

    // Throws AudioError on failure. Once PortAudio has started, each error path below terminates
    // it; on success that duty passes to Stop.
    std::shared_ptr<InputDeviceNode> OpenInput(const DeviceInfo& device, Context& context) override
    {
        if (!SoundSystemAvailable()) throw AudioError("no sound system on this machine");
        if (StartPortAudio() != paNoError) throw AudioError("PortAudio does not start");
        // Looked up by key at each opening, because PortAudio's indices can change between
        // initialisations.
        const PaDeviceIndex index = PortAudioDeviceIndexOf(device.key);
        const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
        if (!info || info->maxInputChannels <= 0)
        {
            Pa_Terminate();
            throw AudioError("the device is not present");
        }
        const int channels = std::max(1, info->maxInputChannels);
        auto node = std::make_shared<InputDeviceNode>(device, channels, context.SampleRate());
        auto input = std::make_unique<PortAudioInput>();
        input->node = node;
        input->status = StatusOf(device);
        PaStreamParameters params{};
        params.device = index;
        params.channelCount = channels;
        params.sampleFormat = paFloat32 | paNonInterleaved;
        params.suggestedLatency = info->defaultLowInputLatency;
        // Opened at the context's rate and block size, so the node's queues need no resampling.
        // input.get() stays valid as the callback's argument because moving the unique_ptr into
        // the map does not move the object.
        PaError err = Pa_OpenStream(&input->stream, &params, nullptr, context.SampleRate(),
                                    static_cast<unsigned long>(context.FramesPerBlock()), paNoFlag,
                                    &PortAudioInput::Callback, input.get());
        // Set before the start, as PortAudio accepts this callback only while the stream is
        // stopped.
        if (err == paNoError) err = Pa_SetStreamFinishedCallback(input->stream, &PortAudioInput::Finished);
        if (err == paNoError) err = Pa_StartStream(input->stream);
        if (err != paNoError)
        {
            const std::string text = Pa_GetErrorText(err);
            if (input->stream) Pa_CloseStream(input->stream);
            Pa_Terminate();
            throw AudioError(text);
        }
        input->status->MarkConnected();
        mInputs.emplace(node.get(), std::move(input));
        return node;
    }

    // Does nothing for a node this layer did not open or has already closed.
    void CloseInput(const std::shared_ptr<InputDeviceNode>& node) override
    {
        auto it = mInputs.find(node.get());
        if (it == mInputs.end()) return;
        Stop(*it->second);
        mInputs.erase(it);
    }

    OutputDeviceHandle OpenOutput(const DeviceInfo& device) override
    {
        std::shared_ptr<Context> process = ProcessContext();
        // The text must match the name StartDevice builds, "PortAudio: " plus the device name;
        // otherwise a second stream would be opened on a device already playing.
        if (process && (device.key == kNullOutputKey || process->OutputName() == "PortAudio: " + device.name))
            return {process, process->Output()};
        ContextSettings settings;
        std::string why;
        std::shared_ptr<Context> ctx = Context::OpenDevice(device.key, settings, &why);
        if (!ctx) throw AudioError(why.empty() ? "the device does not open" : why);
        return {ctx, ctx->Output()};
    }

private:
    static void Stop(PortAudioInput& input)
    {
        if (!input.stream) return;
        // Must come before Pa_StopStream, or Finished would report this stop as a disconnection.
        input.closing = true;
        Pa_StopStream(input.stream);
        Pa_CloseStream(input.stream);
        Pa_Terminate();
        // A second Stop then returns at once and does not terminate PortAudio twice.
        input.stream = nullptr;
    }

    std::map<InputDeviceNode*, std::unique_ptr<PortAudioInput>> mInputs;
};

std::unique_ptr<AudioDeviceLayer>& InstalledLayer()
{
    static std::unique_ptr<AudioDeviceLayer> layer;
    return layer;
}

AudioDeviceLayer& DefaultLayer()
{
    // Built on first use, so a program that installs its own layer beforehand does not create this
    // one.
    static PortAudioLayer layer;
    return layer;
}
}

AudioDeviceLayer& GetAudioDeviceLayer()
{
    std::unique_ptr<AudioDeviceLayer>& installed = InstalledLayer();
    return installed ? *installed : DefaultLayer();
}

// Returns null if the default layer was in use; passing null goes back to it. References from
// GetAudioDeviceLayer to the old layer last only as long as the returned pointer is kept.
std::unique_ptr<AudioDeviceLayer> SetAudioDeviceLayer(std::unique_ptr<AudioDeviceLayer> layer)
{
    std::unique_ptr<AudioDeviceLayer> previous = std::move(InstalledLayer());
    InstalledLayer() = std::move(layer);
    return previous;
}
}
