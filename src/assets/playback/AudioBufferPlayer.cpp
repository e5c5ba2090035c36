/*
 * Feeds a decoded buffer to the audio graph one block at a time and keeps the lists of audio
 * devices. The main thread writes the start values into atomics and raises repositionPending last;
 * Process takes that flag, works out a new read position from the clock or the given frame, and
 * otherwise steps on by one block. The buffer pointer is guarded by a mutex held just for the
 * copy, and Process keeps its own reference, so SetBuffer may replace the buffer while a block is
 * being filled.
 */
#include "assets/playback/AudioBufferPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
AudioDeviceList& OutputList()
{
    // Built on first use, so the "None" entry is there even before any refresh.
    static AudioDeviceList list{{"None", "-1"}};
    return list;
}

AudioDeviceList& InputList()
{
    static AudioDeviceList list{{"None", "-1"}};
    return list;
}
}

AudioBufferPlayer::AudioBufferPlayer(int channels, int mode_, std::shared_ptr<vxaudio::Context> context)
    : vxaudio::InputNode(channels), mode(mode_)
{
    // A null context is replaced by an offline one, so that clock and rate have a source.
    if (!context) context = vxaudio::Context::MakeOffline();
    mClock = context->GetClock();
    mContextRate = context->SampleRate();
}

void AudioBufferPlayer::SetBuffer(std::shared_ptr<const vxaudio::Buffer> buffer)
{
    const int64_t frames = buffer ? static_cast<int64_t>(buffer->Frames()) : 0;
    {
        std::lock_guard<std::mutex> lock(mBufferMutex);
        mBuffer = std::move(buffer);
    }
    totalFrames.store(frames);
    // For example 96000 frames at a context rate of 48000 give 2 seconds.
    length.store(mContextRate > 0 ? static_cast<float>(frames) / static_cast<float>(mContextRate) : 0.0f);
}

std::shared_ptr<const vxaudio::Buffer> AudioBufferPlayer::GetBuffer() const
{
    std::lock_guard<std::mutex> lock(mBufferMutex);
    return mBuffer;
}

int64_t AudioBufferPlayer::NowNs() const { return mClock->NowNs(); }

float AudioBufferPlayer::ElapsedSeconds() const
{
    // The integer division drops the part below a millisecond: 1999999 ns count as 1 ms.
    const int64_t ms = (NowNs() - startClock.load()) / 1000000;
    return static_cast<float>(ms) * 0.001f;
}

// Folds the time played so far into the start offset, so StartAt with that offset resumes at the
// same place. It expects a playing player: the start clock is not moved, and each call adds the
// time since the start.
void AudioBufferPlayer::Pause()
{
    startOffset.store(startOffset.load() + ElapsedSeconds());
    state.store(kPaused);
}

void AudioBufferPlayer::StartAt(float seconds)
{
    startOffset.store(seconds);
    startClock.store(NowNs());
    state.store(kPlaying);
    repositionPending.store(true);
}

void AudioBufferPlayer::StartSynchronised(uint64_t frame)
{
    absoluteFrame.store(frame);
    startClock.store(NowNs());
    state.store(kPlaying);
    repositionPending.store(true);
}

void AudioBufferPlayer::Process(vxaudio::Buffer& block, const vxaudio::BlockInfo& info)
{
    if (state.load() != kPlaying) return;
    std::shared_ptr<const vxaudio::Buffer> buffer = GetBuffer();
    if (!buffer) return;
    const uint64_t n = static_cast<uint64_t>(std::max(info.framesPerBlock, 0));
    if (n == 0) return;
    blockSize.store(static_cast<int32_t>(n));
    const float sr = static_cast<float>(info.sampleRate);

    uint64_t rp = readPosition.load();
    // Taken and cleared in one step, before the fields are read: a start made while this block
    // reads them sets the flag again and repositions the next block, where a clear after the
    // reading would drop it.
    if (repositionPending.exchange(false))
    {
        if (mode == kSynchronisedMode)
        {
            // Unsigned on purpose: a frame smaller than one block lands beyond the end and the
            // wrap below turns it into 0.
            const uint64_t frame = absoluteFrame.load();
            // Goes to the block before the one that holds the frame: with 512-frame blocks, frame
            // 1300 gives 1300 - 276 - 512 = 512.
            rp = frame - (frame % n) - n;
        }
        else
        {
            // Rounded down to whole blocks: 1 second at 48000 with 512-frame blocks is 93.75, so
            // block 93 and frame 47616. Negative or non-finite times start at 0.
            const float blocks = std::floor((ElapsedSeconds() + startOffset.load()) * sr / static_cast<float>(n));
            rp = std::isfinite(blocks) && blocks > 0.0f ? static_cast<uint64_t>(blocks) * n : 0;
        }
    }
    else
    {
        rp += n;
    }
    const uint64_t total = buffer->Frames();
    if (rp >= total) rp = 0;
    readPosition.store(rp);
    position.store(sr > 0.0f ? static_cast<float>(rp) / sr : 0.0f);
    // An empty buffer plays silence.
    if (total == 0) return;

    // The block wraps to the buffer's start as often as it needs: a buffer shorter than one
    // block repeats within the block.
    const std::size_t channels = std::min(block.Channels(), buffer->Channels());
    // Channels of the block beyond the buffer's count are left as they came.
    for (std::size_t k = 0; k < channels; ++k)
    {
        const float* src = buffer->Channel(k);
        float* dst = block.Channel(k);
        uint64_t from = rp;
        uint64_t done = 0;
        while (done < n)
        {
            // With 300 frames in the buffer and a block of 512, the runs are 300 and then 212 from
            // the start.
            const uint64_t run = std::min(n - done, total - from);
            std::memcpy(dst + done, src + from, static_cast<std::size_t>(run) * sizeof(float));
            done += run;
            from = 0;
        }
    }
}

void RefreshAudioDeviceList() { RefreshAudioDeviceList(vxaudio::EnumerateDevices()); }

void RefreshAudioDeviceList(const std::vector<vxaudio::DeviceInfo>& devices)
{
    AudioDeviceList& outputs = OutputList();
    AudioDeviceList& inputs = InputList();
    // Refilled in place, so the list references handed out earlier show the new devices. A device
    // with both inputs and outputs goes into both lists.
    outputs.clear();
    outputs.emplace_back("None", "-1");
    for (const auto& d : devices)
        if (d.outputChannels > 0) outputs.emplace_back(d.name, d.key);
    inputs.clear();
    inputs.emplace_back("None", "-1");
    for (const auto& d : devices)
        if (d.inputChannels > 0) inputs.emplace_back(d.name, d.key);
}

const AudioDeviceList& AudioOutputDevices() { return OutputList(); }
const AudioDeviceList& AudioInputDevices() { return InputList(); }
