// The process audio context: one output node at a fixed sample rate and block size, pulled
// block by block by one of three outputs.
//   - device: the PortAudio default output device's callback pulls each block;
//   - null:   with no device, a thread of the context pulls one block per block period on the
//             steady clock and discards it, so sources advance and drain as with a device;
//   - offline: nothing pulls by itself; RenderOffline pulls N blocks into memory and advances
//             the context's clock by one block period per block (tests).
// Sources that keep a play clock read the context clock, so the three run the same code.
#pragma once

#include "platform_audio/AudioBuffer.h"
#include "platform_audio/AudioNode.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxaudio
{
enum class OutputKind
{
    Device,
    Null,
    Offline,
};

struct ContextSettings
{
    int sampleRate = 48000;    // the null and offline outputs' rate; a device uses its own
    int framesPerBlock = 512;
    int channels = 2;
};

// Monotonic nanoseconds: the steady clock, or a clock advanced by the offline render.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual int64_t NowNs() const = 0;
};

class Context
{
public:
    // The default output device through PortAudio; when no device opens, a clocked null output.
    // whyNoDevice receives PortAudio's reason when it falls back.
    static std::shared_ptr<Context> OpenDeviceOrNull(const ContextSettings& settings, std::string* whyNoDevice = nullptr);
    // The output device with this key (as EnumerateDevices gives it); null with the reason in
    // `why` when it does not open.
    static std::shared_ptr<Context> OpenDevice(const std::string& key, const ContextSettings& settings, std::string* why = nullptr);
    static std::shared_ptr<Context> MakeNull(const ContextSettings& settings = {});
    static std::shared_ptr<Context> MakeOffline(const ContextSettings& settings = {});

    ~Context();  // stops the output (joins its thread or closes the stream)
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    int SampleRate() const { return mSampleRate; }
    int FramesPerBlock() const { return mFramesPerBlock; }
    int Channels() const { return mChannels; }
    OutputKind Kind() const { return mKind; }
    // "PortAudio: <device name>", "Null output" or "Offline render".
    const std::string& OutputName() const { return mOutputName; }
    // One line naming the output, its rate and block size (what start-up logs).
    std::string Describe() const;

    // Connect sources (or chains ending in a gain or monitor) into this node to be heard.
    const std::shared_ptr<OutputNode>& Output() const { return mOutput; }

    const std::shared_ptr<const Clock>& GetClock() const { return mClock; }
    int64_t NowNs() const { return mClock->NowNs(); }
    int64_t BlockPeriodNs() const;

    // A disabled context pulls nothing: the null output and the device output play silence.
    // Contexts are made enabled.
    void Enable() { mEnabled.store(true); }
    void Disable() { mEnabled.store(false); }
    bool IsEnabled() const { return mEnabled.load(); }
    uint64_t BlocksRendered() const { return mBlockIndex.load(); }

    // Offline contexts: pulls `blocks` blocks through the graph (one after another, the clock
    // advancing one block period after each) and returns them joined: Channels() channels of
    // blocks x FramesPerBlock() frames. Other kinds return an empty buffer.
    Buffer RenderOffline(int blocks);

    // One block into out (resized to the context's shape): what every output calls.
    void RenderBlock(Buffer& out);

private:
    Context(OutputKind kind, const ContextSettings& settings);
    bool StartDevice(std::string* why, const std::string& key = {});
    void StartNullThread();
    void NullThreadBody();

    const OutputKind mKind;
    int mSampleRate;
    const int mFramesPerBlock;
    const int mChannels;
    std::string mOutputName;
    std::shared_ptr<OutputNode> mOutput;
    std::shared_ptr<const Clock> mClock;
    std::atomic<bool> mEnabled{true};
    std::atomic<uint64_t> mBlockIndex{0};

    // Null output.
    std::thread mNullThread;
    std::mutex mStopMutex;
    std::condition_variable mStopWake;
    bool mStop = false;

    // Device output.
    void* mStream = nullptr;  // PaStream
    Buffer mDeviceBlock;
    friend struct DeviceCallback;
};

// The process-wide context that players and sources use; null until start-up creates it.
std::shared_ptr<Context> ProcessContext();
// Installs a context as the process context (tests install an offline one) and returns the
// previous one.
std::shared_ptr<Context> SetProcessContext(std::shared_ptr<Context> context);

// Start-up: the device output when one opens, else the clocked null output; installs it as the
// process context and returns it. preferDevice is the "-ASIO" switch; PortAudio is this
// platform's only device layer, so both ways try it.
std::shared_ptr<Context> CreateProcessContext(bool preferDevice, std::string* whyNoDevice = nullptr);

// The devices the device layer reports, in its order.
struct DeviceInfo
{
    std::string name;
    std::string key;
    int outputChannels = 0;
    int inputChannels = 0;
    double defaultSampleRate = 0.0;
};
std::vector<DeviceInfo> EnumerateDevices();

// Whether any sound system could offer a device (an ALSA card, a PulseAudio, PipeWire or JACK
// server); PortAudio is started only when one is there.
bool SoundSystemAvailable();
// Pa_Initialize without the files PortAudio's JACK probe leaves behind; pair with Pa_Terminate.
int StartPortAudio();
// The PortAudio index of the device with this key (as EnumerateDevices gives it), the last
// one when several share it; paNoDevice (-1) when none has it. PortAudio must be started.
int PortAudioDeviceIndexOf(const std::string& key);
}
