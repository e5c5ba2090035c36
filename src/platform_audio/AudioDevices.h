// The machine's audio devices as the device framework uses them: input and output devices
// listed with name and key in the device layer's order, an input device opened as a source
// node of a context of its own, an output device as the output node of the context that plays
// on it, and each device's disconnect notice. PortAudio is the default device layer; without a
// sound system it lists no input device and the process context's null output as the one
// output, so an audio output device plays into the null output here. Tests install a layer of
// their own.
#pragma once

#include "platform/Signal.h"
#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxaudio
{
// What the device layer raises when a device cannot be opened or connected; the text is the
// layer's own.
class AudioError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether a device went away (unplugged, disabled, no longer present). The flag and the notice
// come from the layer's own thread; the notice is raised once per disconnection.
class DeviceStatus
{
public:
    bool IsDisconnected() const { return mDisconnected.load(); }
    Signal<void()>& DisconnectSignal() { return mSignal; }
    void MarkDisconnected();
    void MarkConnected() { mDisconnected.store(false); }

private:
    std::atomic<bool> mDisconnected{false};
    Signal<void()> mSignal;
};

// A captured input: the device pushes what it recorded, each pull takes one block of it (the
// missing part of a block is silence; what the reader falls behind by is dropped beyond a
// second, so the chain stays close to the input).
class InputDeviceNode : public InputNode
{
public:
    InputDeviceNode(DeviceInfo device, int channels, int sampleRate);
    const DeviceInfo& Device() const { return mDevice; }
    int SampleRate() const { return mSampleRate; }
    // The device layer's thread: planar samples, `frames` per channel.
    void Push(const float* const* channels, std::size_t frames);

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override;

private:
    const DeviceInfo mDevice;
    const int mSampleRate;
    std::mutex mMutex;
    std::vector<std::deque<float>> mQueues;
};

// An output device opened for playing: the node sounds reach it through, and the context
// that plays it (kept alive by whoever holds the handle).
struct OutputDeviceHandle
{
    std::shared_ptr<Context> context;
    std::shared_ptr<OutputNode> output;
};

class AudioDeviceLayer
{
public:
    virtual ~AudioDeviceLayer() = default;
    virtual std::string Name() const = 0;
    // Devices with at least one input (output) channel, in the layer's order.
    virtual std::vector<DeviceInfo> InputDevices() = 0;
    virtual std::vector<DeviceInfo> OutputDevices() = 0;
    // A context of its own for an input device's chain; it pulls the chain block by block.
    virtual std::shared_ptr<Context> MakeInputContext(const DeviceInfo& device) = 0;
    // Opens the input as a source node of `context`; throws AudioError.
    virtual std::shared_ptr<InputDeviceNode> OpenInput(const DeviceInfo& device, Context& context) = 0;
    // Opens the output; throws AudioError.
    virtual OutputDeviceHandle OpenOutput(const DeviceInfo& device) = 0;
    // Lets go of what OpenInput started for the node (streams, threads).
    virtual void CloseInput(const std::shared_ptr<InputDeviceNode>&) {}

    // The disconnect state of a device by its key (made on first use, kept by the layer).
    std::shared_ptr<DeviceStatus> StatusOf(const DeviceInfo& device);
    // Forgets a released device's state: the next open meets it afresh.
    void Forget(const std::string& key);

private:
    std::mutex mStatusMutex;
    std::map<std::string, std::shared_ptr<DeviceStatus>> mStatus;
};

// The layer in use: PortAudio's unless one was installed. Main thread.
AudioDeviceLayer& GetAudioDeviceLayer();
// Installs a layer (null: back to PortAudio's) and returns the previous installed one.
std::unique_ptr<AudioDeviceLayer> SetAudioDeviceLayer(std::unique_ptr<AudioDeviceLayer> layer);

// The key of the null output as an output device.
inline constexpr const char* kNullOutputKey = "null";
}
