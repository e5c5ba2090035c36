// The sound of a playing video file as a source of the process audio graph. The decoder thread
// queues block-sized planar float frames (already resampled to the context's rate by the
// player's audio filter); each processing block plays one queued frame. The node's own play
// clock (speed and loop points) only decides which frames are too old to play and where the
// loop wraps; frames are played in queue order.
#pragma once

#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

struct AVFrame;

class ffmpegAudio : public vxaudio::InputNode
{
public:
    // channels: the audio stream's channel count. The context gives the clock and the rate.
    explicit ffmpegAudio(int channels, std::shared_ptr<vxaudio::Context> context = vxaudio::ProcessContext());
    ~ffmpegAudio() override;

    // Decoder thread: queues a new reference of a filtered frame (time stamp in microseconds).
    void PushFrame(const AVFrame* frame);
    // Drops head frames older than seconds, then restarts the play clock at seconds.
    void SeekTo(float seconds);
    // Frees every queued frame; the silence frame is rebuilt by the next block.
    void ClearQueue();
    // Copies `frames` samples of each of `channels` planes of the silence frame into buffer.
    void WriteSilence(vxaudio::Buffer& buffer, int channels, int frames);
    // The player's close: empties the queue, disables the node and disconnects it.
    void Release();

    std::size_t QueuedFrames() const;
    // Time stamp of the oldest queued frame in microseconds; AV_NOPTS_VALUE when none is queued.
    int64_t HeadTimeUs() const;
    // Position at the last clock restart, and where the clock stands now (seconds).
    float PlayPosition() const;
    float ClockPosition() const;

    // Written by the main thread without the queue lock.
    std::atomic<float> m_loopIn{0.0f};
    std::atomic<float> m_loopOut{0.0f};
    std::atomic<float> m_speed{1.0f};

protected:
    void Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo& info) override;

private:
    float PositionAt(int64_t nowNs) const;  // queue lock held
    void FreeHead();                        // queue lock held

    const int mChannels;
    std::shared_ptr<const vxaudio::Clock> mClock;
    mutable std::mutex mQueueMutex;
    std::deque<AVFrame*> mQueue;
    AVFrame* m_silence = nullptr;
    float m_playPosition = 0.0f;
    int64_t m_clockStartNs = 0;
};
