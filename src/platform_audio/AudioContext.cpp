/*
 * Renders audio in fixed-size blocks for a PortAudio callback, a timed thread or an offline
 * caller. All three go through RenderBlock, which pulls the output node under the graph mutex. The
 * factories construct a context first and start its output afterwards; the destructor stops the
 * output before it disconnects the graph. PortAudio counts its starts, so each successful one in
 * StartDevice is matched by one Pa_Terminate, on a failure path or in the destructor. The process
 * context sits in a slot behind its own mutex, and its users share ownership of it.
 */
#include "platform_audio/AudioContext.h"

#include "platform/PlatformLog.h"

#include <portaudio.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vxaudio
{
namespace
{
class SteadyClock : public Clock
{
public:
    int64_t NowNs() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Starts at the steady clock's reading and moves only when the offline render advances it.
class SteppedClock : public Clock
{
public:
    // Starting from the steady clock's reading keeps the times in the same range as those of a
    // live context.
    SteppedClock() : mNow(SteadyClock().NowNs()) {}
    int64_t NowNs() const override { return mNow.load(); }
    void Advance(int64_t ns) { mNow.fetch_add(ns); }

private:
    std::atomic<int64_t> mNow;
};

std::mutex& ProcessContextMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold ProcessContextMutex while they use the returned reference, since the slot itself
// has no protection.
std::shared_ptr<Context>& ProcessContextSlot()
{
    static std::shared_ptr<Context> context;
    return context;
}

// Whether any sound system could offer a device: an ALSA card, a PulseAudio (or PipeWire)
// server or a JACK server. Without one, PortAudio is not started at all: its JACK probe would
// leave a registry segment in /dev/shm behind, and its ALSA probe only prints errors.
bool SoundSystemPresent(std::string* why)
{
    namespace fs = std::filesystem;
    // The error_code overloads make a missing directory count as "nothing found" instead of
    // throwing.
    std::error_code ec;
    {
        std::ifstream cards("/proc/asound/cards");
        std::stringstream text;
        text << cards.rdbuf();
        const std::string t = text.str();
        // The file can exist with no card in it, so its text is checked as well as its presence.
        if (cards && !t.empty() && t.find("no soundcards") == std::string::npos) return true;
    }
    if (std::getenv("PULSE_SERVER")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the usual per-user directory is tried, /run/user/1000 for user id
    // 1000.
    const fs::path runtimeDir = runtime && *runtime ? fs::path(runtime) : fs::path("/run/user") / std::to_string(getuid());
    if (fs::exists(runtimeDir / "pulse" / "native", ec) || fs::exists(runtimeDir / "pipewire-0", ec)) return true;
    // rfind(prefix, 0) == 0 tests for a prefix. A name such as "jack_db-1000" is left out because
    // the metadata store can be there with no server running.
    for (const fs::directory_entry& e : fs::directory_iterator("/dev/shm", ec))
        if (e.path().filename().string().rfind("jack_", 0) == 0 && e.path().filename().string().rfind("jack_db", 0) != 0)
            return true;
    if (why) *why = "no sound card or sound server";
    return false;
}

// PortAudio's JACK probe opens JACK's metadata store in /dev/shm even when no JACK server
// runs, and leaves it behind. Initialising through this removes what the probe made.
PaError InitialisePortAudio()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path store = fs::path("/dev/shm") / ("jack_db-" + std::to_string(getuid()));
    // Must be read before Pa_Initialize, which may create the store; afterwards an older store
    // could not be told from a new one.
    const bool hadStore = fs::exists(store, ec);
    const PaError err = Pa_Initialize();
    bool jackRuns = false;
    for (const fs::directory_entry& e : fs::directory_iterator("/dev/shm", ec))
    {
        const std::string name = e.path().filename().string();
        jackRuns |= name.rfind("jack_", 0) == 0 && name.rfind("jack_db", 0) != 0;
    }
    // The store is removed only if it appeared during this call and no JACK server shows in
    // /dev/shm, so a store in use by a server is kept.
    if (!hadStore && !jackRuns) fs::remove_all(store, ec);
    return err;
}

// A device's key: its host API's name, ":" and its own name.
std::string PortAudioDeviceKey(const PaDeviceInfo& info)
{
    // Both names may be null and then count as empty, so the key still has its colon.
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
    return std::string(api && api->name ? api->name : "") + ":" + (info.name ? info.name : "");
}

// PortAudio keeps its own count of initialisations; each user pairs one with a termination.
class PortAudioSession
{
public:
    PortAudioSession() : mError(InitialisePortAudio()) {}
    ~PortAudioSession()
    {
        // A failed Pa_Initialize must not be paired with Pa_Terminate.
        if (mError == paNoError) Pa_Terminate();
    }
    bool Ok() const { return mError == paNoError; }
    const char* Error() const { return Pa_GetErrorText(mError); }

private:
    PaError mError;
};
}

// Lives outside the unnamed namespace so that it is the DeviceCallback that Context names as a
// friend.
struct DeviceCallback
{
    static int Run(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user)
    {
        auto* ctx = static_cast<Context*>(user);
        // The stream is opened with paNonInterleaved, so the output is an array of channel
        // pointers and not one mixed block.
        auto** out = static_cast<float**>(output);
        const std::size_t channels = static_cast<std::size_t>(ctx->mChannels);
        // mDeviceBlock holds exactly mFramesPerBlock frames. A request of another size gets
        // silence, and the graph is not pulled for it.
        if (frames != static_cast<unsigned long>(ctx->mFramesPerBlock))
        {
            for (std::size_t k = 0; k < channels; ++k) std::memset(out[k], 0, frames * sizeof(float));
            return paContinue;
        }
        ctx->RenderBlock(ctx->mDeviceBlock);
        for (std::size_t k = 0; k < channels; ++k)
            std::memcpy(out[k], ctx->mDeviceBlock.Channel(k), frames * sizeof(float));
        return paContinue;
    }
};

// Settings of zero or less fall back to 48000 Hz, 512 frames and 2 channels, which keeps the later
// divisions and buffer sizes valid. Nothing is started here; a Device context carries the null
// output's name until StartDevice succeeds.
Context::Context(OutputKind kind, const ContextSettings& settings)
    : mKind(kind), mSampleRate(settings.sampleRate > 0 ? settings.sampleRate : 48000),
      mFramesPerBlock(settings.framesPerBlock > 0 ? settings.framesPerBlock : 512),
      mChannels(settings.channels > 0 ? settings.channels : 2), mOutput(std::make_shared<OutputNode>(mChannels))
{
    if (kind == OutputKind::Offline)
    {
        mClock = std::make_shared<SteppedClock>();
        mOutputName = "Offline render";
    }
    else
    {
        mClock = std::make_shared<SteadyClock>();
        mOutputName = "Null output";
    }
}

Context::~Context()
{
    // mStream is set only after a complete start, so a context whose StartDevice failed, and which
    // has already called Pa_Terminate, does not do so again.
    if (mStream)
    {
        auto* stream = static_cast<PaStream*>(mStream);
        // The callback uses this object, so the stream has to stop before any member is destroyed.
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        Pa_Terminate();
        mStream = nullptr;
    }
    if (mNullThread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(mStopMutex);
            // Set under the mutex so that the thread cannot miss the wake-up between testing mStop
            // and going to sleep.
            mStop = true;
        }
        mStopWake.notify_all();
        mNullThread.join();
    }
    // Sources still connected are released with the output node here.
    std::lock_guard<std::recursive_mutex> lock(GraphMutex());
    mOutput->DisconnectAllInputs();
}

std::shared_ptr<Context> Context::MakeNull(const ContextSettings& settings)
{
    // The constructor is private, which rules out make_shared. The thread starts once the object
    // is fully built, as it calls RenderBlock at once.
    std::shared_ptr<Context> ctx(new Context(OutputKind::Null, settings));
    ctx->StartNullThread();
    return ctx;
}

std::shared_ptr<Context> Context::MakeOffline(const ContextSettings& settings)
{
    return std::shared_ptr<Context>(new Context(OutputKind::Offline, settings));
}

std::shared_ptr<Context> Context::OpenDeviceOrNull(const ContextSettings& settings, std::string* whyNoDevice)
{
    std::shared_ptr<Context> ctx(new Context(OutputKind::Device, settings));
    std::string why;
    if (ctx->StartDevice(&why)) return ctx;
    if (whyNoDevice) *whyNoDevice = why;
    // The failed device context is dropped, and a new one is built from the caller's settings, so
    // the rate tried for the device does not carry over.
    return MakeNull(settings);
}

std::shared_ptr<Context> Context::OpenDevice(const std::string& key, const ContextSettings& settings, std::string* why)
{
    std::shared_ptr<Context> ctx(new Context(OutputKind::Device, settings));
    std::string reason;
    if (ctx->StartDevice(&reason, key)) return ctx;
    if (why) *why = reason;
    return nullptr;
}

// Returns true with the stream running. On failure mStream stays null, PortAudio is terminated if
// it had been started, and `why`, which must not be null, holds the reason. An empty key means the
// default output.
bool Context::StartDevice(std::string* why, const std::string& key)
{
    if (!SoundSystemPresent(why)) return false;
    PaError err = InitialisePortAudio();
    if (err != paNoError)
    {
        *why = Pa_GetErrorText(err);
        return false;
    }
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (!key.empty())
    {
        device = PortAudioDeviceIndexOf(key);
    }
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels <= 0)
    {
        *why = "no output device";
        Pa_Terminate();
        return false;
    }
    // Adding 0.5 rounds to the nearest integer: 44099.9 becomes 44100, where a plain cast would
    // give 44099.
    const int rate = info->defaultSampleRate > 0 ? static_cast<int>(info->defaultSampleRate + 0.5) : mSampleRate;
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = mChannels;
    params.sampleFormat = paFloat32 | paNonInterleaved;
    params.suggestedLatency = info->defaultLowOutputLatency;
    // The rate and the block are set before the stream starts, because the callback may run before
    // Pa_StartStream returns. Sizing mDeviceBlock here also spares RenderBlock an allocation on
    // the audio thread.
    mSampleRate = rate;
    mDeviceBlock.SetSize(static_cast<std::size_t>(mFramesPerBlock), static_cast<std::size_t>(mChannels));
    PaStream* stream = nullptr;
    err = Pa_OpenStream(&stream, nullptr, &params, rate, static_cast<unsigned long>(mFramesPerBlock), paNoFlag,
                        &DeviceCallback::Run, this);
    if (err == paNoError) err = Pa_StartStream(stream);
    if (err != paNoError)
    {
        *why = Pa_GetErrorText(err);
        // The open may have succeeded and only the start failed, so a stream can exist here.
        if (stream) Pa_CloseStream(stream);
        Pa_Terminate();
        return false;
    }
    mStream = stream;
    mOutputName = std::string("PortAudio: ") + (info->name ? info->name : "default output");
    return true;
}

void Context::StartNullThread() { mNullThread = std::thread(&Context::NullThreadBody, this); }

// Deadlines are advanced by whole periods from the previous deadline, not from the time rendering
// ended, so the time a block takes does not add up as drift.
void Context::NullThreadBody()
{
    using namespace std::chrono;
    const nanoseconds period(BlockPeriodNs());
    Buffer block;
    auto next = steady_clock::now();
    std::unique_lock<std::mutex> lock(mStopMutex);
    while (!mStop)
    {
        // The lock is released while rendering so that the destructor can set mStop without
        // waiting for the graph.
        lock.unlock();
        RenderBlock(block);
        lock.lock();
        next += period;
        // After a stall (a suspended machine, a debugger) the clock jumps ahead instead of
        // pulling a burst of blocks to catch up.
        const auto now = steady_clock::now();
        // At 512 frames and 48000 Hz the limit is about 85 ms. Past it the next block is due at
        // once and the missed ones are skipped; a smaller lag is caught up block by block.
        if (now - next > 8 * period) next = now;
        // The predicate ends the wait early on a stop and ignores spurious wake-ups.
        mStopWake.wait_until(lock, next, [this] { return mStop; });
    }
}

int64_t Context::BlockPeriodNs() const
{
    // Multiplying first keeps the precision: 512 x 1000000000 / 48000 gives 10666666 ns, the
    // fraction being cut off.
    return static_cast<int64_t>(mFramesPerBlock) * 1000000000LL / static_cast<int64_t>(mSampleRate);
}

std::string Context::Describe() const
{
    return mOutputName + " at " + std::to_string(mSampleRate) + " Hz, " + std::to_string(mFramesPerBlock) +
           " frames per block, " + std::to_string(mChannels) + " channels";
}

// Runs on the device's thread, the null thread or the caller's thread, depending on the output
// kind. A disabled context yields zeros and leaves the block index where it was.
void Context::RenderBlock(Buffer& out)
{
    const std::size_t frames = static_cast<std::size_t>(mFramesPerBlock);
    const std::size_t channels = static_cast<std::size_t>(mChannels);
    if (out.Frames() != frames || out.Channels() != channels) out.SetSize(frames, channels);
    if (!IsEnabled())
    {
        out.Zero();
        return;
    }
    BlockInfo info;
    info.sampleRate = mSampleRate;
    info.framesPerBlock = mFramesPerBlock;
    // The clock is read once, so all nodes pulled for this block see the same time.
    info.clockNs = NowNs();
    info.blockIndex = mBlockIndex.load();
    {
        // Held through the copy as well, because b refers to a buffer that the graph owns.
        std::lock_guard<std::recursive_mutex> lock(GraphMutex());
        const Buffer& b = mOutput->Pull(info);
        std::memcpy(out.Data(), b.Data(), std::min(out.Size(), b.Size()) * sizeof(float));
    }
    mBlockIndex.fetch_add(1);
}

Buffer Context::RenderOffline(int blocks)
{
    if (mKind != OutputKind::Offline || blocks <= 0) return {};
    const std::size_t frames = static_cast<std::size_t>(mFramesPerBlock);
    Buffer all(frames * static_cast<std::size_t>(blocks), static_cast<std::size_t>(mChannels));
    Buffer block;
    // The cast holds because the constructor gives every Offline context a SteppedClock, and other
    // kinds have returned above.
    auto* clock = const_cast<SteppedClock*>(static_cast<const SteppedClock*>(mClock.get()));
    for (int i = 0; i < blocks; ++i)
    {
        RenderBlock(block);
        // Channels are planar, so each is copied on its own: with 512 frames, block 2 starts at
        // frame 1024 of every channel.
        for (std::size_t k = 0; k < all.Channels(); ++k)
            std::memcpy(all.Channel(k) + static_cast<std::size_t>(i) * frames, block.Channel(k), frames * sizeof(float));
        // Advancing after the render lets block i see the start time plus i periods.
        clock->Advance(BlockPeriodNs());
    }
    return all;
}

bool SoundSystemAvailable() { return SoundSystemPresent(nullptr); }
int StartPortAudio() { return InitialisePortAudio(); }

int PortAudioDeviceIndexOf(const std::string& key)
{
    PaDeviceIndex index = paNoDevice;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
    {
        const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
        // The loop does not stop at a match, which is what makes the last of several equal keys
        // win.
        if (d && PortAudioDeviceKey(*d) == key) index = i;
    }
    return index;
}

std::shared_ptr<Context> ProcessContext()
{
    std::lock_guard<std::mutex> lock(ProcessContextMutex());
    return ProcessContextSlot();
}

std::shared_ptr<Context> SetProcessContext(std::shared_ptr<Context> context)
{
    std::lock_guard<std::mutex> lock(ProcessContextMutex());
    // The old context is moved out and returned, so its destructor, which may join a thread, runs
    // after the mutex is released.
    std::shared_ptr<Context> previous = std::move(ProcessContextSlot());
    ProcessContextSlot() = std::move(context);
    return previous;
}

std::shared_ptr<Context> CreateProcessContext(bool preferDevice, std::string* whyNoDevice)
{
    (void)preferDevice;
    std::shared_ptr<Context> ctx = Context::OpenDeviceOrNull(ContextSettings{}, whyNoDevice);
    // The old context (if any) stops once its last user lets go.
    SetProcessContext(ctx);
    return ctx;
}

std::vector<DeviceInfo> EnumerateDevices()
{
    std::vector<DeviceInfo> devices;
    if (!SoundSystemPresent(nullptr)) return devices;
    // Keeps PortAudio started until the function returns; the PaDeviceInfo pointers are valid only
    // that long, so names are copied into DeviceInfo.
    PortAudioSession session;
    if (!session.Ok())
    {
        vxplatform::PlatformLog("Audio", 1, "Audio devices cannot be listed: %s", session.Error());
        return devices;
    }
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        DeviceInfo d;
        d.name = info->name ? info->name : "";
        d.key = PortAudioDeviceKey(*info);
        d.outputChannels = info->maxOutputChannels;
        d.inputChannels = info->maxInputChannels;
        d.defaultSampleRate = info->defaultSampleRate;
        devices.push_back(std::move(d));
    }
    return devices;
}
}
