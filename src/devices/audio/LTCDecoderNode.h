// The LTC decoder at the end of an audio receiver's chain: it passes its input through, keeps a
// window of the latest frames of the input, and decodes SMPTE linear timecode from the first
// channel with libltc. A jump filter holds back single misread hours or minutes, and the frame
// rate is detected from the highest frame number seen.
#pragma once

#include "platform_audio/AudioNode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct LTCDecoder;

// What the decoder publishes for the main thread.
struct LTCDecoderReading
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    uint32_t rate = 1;             // highest frame number seen + 1
    uint32_t rateDenominator = 1;  // always 1
    uint64_t lastFrameNumber = 0;  // application frame counter when the last frame was decoded
};

// One float sample as libltc's unsigned 8-bit sample: truncate(x x 127 + 128), held within
// 0..255 so that over-driven input stays on its rail instead of wrapping to the other one.
uint8_t LTCSampleFromFloat(float x);

class LTCDecoderNode : public vxaudio::Node
{
public:
    static constexpr int kWindowFrames = 4096;
    static constexpr int kAudioSamplesPerFrame = 1920;
    static constexpr int kQueueFrames = 32;
    static constexpr std::size_t kPieceSamples = 1024;

    explicit LTCDecoderNode(int channels = 0);
    ~LTCDecoderNode() override;  // frees the libltc queue and decoder

    // Decoded frames a jump must persist before it is accepted (an atomic copy of the device's
    // "signalGrace").
    void SetThreshold(int32_t threshold) { mThreshold.store(threshold); }
    int32_t Threshold() const { return mThreshold.load(); }
    // The application frame counter that decoded frames are stamped with; the main thread sets
    // it once a frame, so the audio thread never reads the application's own counter.
    void SetApplicationFrame(uint64_t frame) { mApplicationFrame.store(frame); }

    LTCDecoderReading Read() const;
    // The latest kWindowFrames frames of the input, channel after channel (as vxaudio::Buffer).
    vxaudio::Buffer Window() const;

    // Decodes samples of the first channel (the audio thread's step, open to tests).
    void Decode(const float* samples, std::size_t count);
    // One timecode as libltc decoded it, through the jump filter and the rate detection, then
    // published (the step after libltc, open to tests).
    void AcceptDecoded(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames);

protected:
    void Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo& info) override;

private:
    void TakeDecodedFrames();

    LTCDecoder* mDecoder = nullptr;
    int64_t mPosition = 0;  // samples handed to libltc so far

    // Audio thread only: jump filter and rate detection.
    int32_t mPrevHours = 0, mPrevMinutes = 0, mPrevSeconds = 0, mPrevFrames = 0;
    int32_t mJumpCounter = 0;
    int32_t mHighestFrame = 1;
    int32_t mCountdown = 50;

    std::atomic<int32_t> mThreshold{3};
    std::atomic<uint64_t> mApplicationFrame{0};

    mutable std::mutex mMutex;  // guards mPublished
    LTCDecoderReading mPublished;

    mutable std::mutex mWindowMutex;
    vxaudio::Buffer mWindow;  // ring of kWindowFrames per channel
    std::size_t mWindowWrite = 0;
};
