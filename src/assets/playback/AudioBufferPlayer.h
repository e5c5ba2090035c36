// Plays a fully decoded sound (an audio asset's buffer, a buffer on a node pin) block by block
// on the audio context's thread, looping at its end. In time mode it follows a clock the main
// thread restarts with a start offset; in synchronised mode it follows a frame position the
// main thread copies from a live source. Also the process-wide lists of audio devices.
#pragma once

#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class AudioBufferPlayer : public vxaudio::InputNode
{
public:
    static constexpr int kTimeMode = 0;
    static constexpr int kSynchronisedMode = 1;
    static constexpr int kStopped = 0;
    static constexpr int kPlaying = 1;
    static constexpr int kPaused = 2;

    // channels: the buffer's channel count. The context gives the clock and the rate.
    AudioBufferPlayer(int channels, int mode, std::shared_ptr<vxaudio::Context> context = vxaudio::ProcessContext());

    // Keeps the buffer (planar, at the context's rate); total frames and length follow it.
    void SetBuffer(std::shared_ptr<const vxaudio::Buffer> buffer);
    std::shared_ptr<const vxaudio::Buffer> GetBuffer() const;
    // Whole milliseconds since the start clock, in seconds.
    float ElapsedSeconds() const;
    void Pause();
    // The caller's starts, written in the order the audio thread relies on (reposition last).
    void StartAt(float seconds);                    // time mode
    void StartSynchronised(uint64_t absoluteFrame);  // synchronised mode
    void Stop() { state.store(kStopped); }
    int64_t NowNs() const;

    std::atomic<uint64_t> readPosition{0};
    std::atomic<int32_t> blockSize{0};
    std::atomic<bool> repositionPending{false};
    std::atomic<float> startOffset{0.0f};
    std::atomic<uint64_t> absoluteFrame{0};
    std::atomic<int64_t> startClock{0};
    std::atomic<int32_t> state{kStopped};
    std::atomic<int64_t> totalFrames{0};
    std::atomic<float> length{0.0f};
    std::atomic<float> position{0.0f};
    const int32_t mode;

protected:
    void Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo& info) override;

private:
    std::shared_ptr<const vxaudio::Clock> mClock;
    int mContextRate;
    mutable std::mutex mBufferMutex;
    std::shared_ptr<const vxaudio::Buffer> mBuffer;
};

// (name, key) pairs; the first entry of each list is ("None", "-1").
using AudioDeviceList = std::vector<std::pair<std::string, std::string>>;

// Rebuilds both lists from the device layer's devices (outputs: at least one output channel;
// inputs: at least one input channel), in the layer's order.
void RefreshAudioDeviceList();
void RefreshAudioDeviceList(const std::vector<vxaudio::DeviceInfo>& devices);
const AudioDeviceList& AudioOutputDevices();
const AudioDeviceList& AudioInputDevices();
