#include "devices/audio/LTCDecoderNode.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

uint8_t LTCSampleFromFloat(float x)
{
    if (!(x == x)) return 128;  // not a number: the signal's middle
    const double v = std::trunc(static_cast<double>(x) * 127.0 + 128.0);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

LTCDecoderNode::LTCDecoderNode(int channels)
    : vxaudio::Node(channels), mDecoder(ltc_decoder_create(kAudioSamplesPerFrame, kQueueFrames))
{
}

LTCDecoderNode::~LTCDecoderNode()
{
    if (mDecoder)
    {
        ltc_decoder_queue_flush(mDecoder);
        ltc_decoder_free(mDecoder);
    }
}

LTCDecoderReading LTCDecoderNode::Read() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPublished;
}

vxaudio::Buffer LTCDecoderNode::Window() const
{
    std::lock_guard<std::mutex> lock(mWindowMutex);
    vxaudio::Buffer out(mWindow.Frames(), mWindow.Channels());
    const std::size_t n = mWindow.Frames();
    for (std::size_t k = 0; k < mWindow.Channels(); ++k)
    {
        // Oldest frame first: the ring's write position holds the oldest sample.
        const float* ring = mWindow.Channel(k);
        float* dst = out.Channel(k);
        std::memcpy(dst, ring + mWindowWrite, (n - mWindowWrite) * sizeof(float));
        std::memcpy(dst + (n - mWindowWrite), ring, mWindowWrite * sizeof(float));
    }
    return out;
}

void LTCDecoderNode::Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo&)
{
    {
        // The window carries the input signal, so a device pin reading the receiver's audio
        // block sees what came in.
        std::lock_guard<std::mutex> lock(mWindowMutex);
        const std::size_t channels = std::max<std::size_t>(buffer.Channels(), 1);
        if (mWindow.Channels() != channels || mWindow.Frames() != static_cast<std::size_t>(kWindowFrames))
        {
            mWindow.SetSize(kWindowFrames, channels);
            mWindowWrite = 0;
        }
        const std::size_t frames = buffer.Frames();
        const std::size_t n = mWindow.Frames();
        for (std::size_t i = 0; i < frames; ++i)
        {
            for (std::size_t k = 0; k < buffer.Channels(); ++k) mWindow.Channel(k)[mWindowWrite] = buffer.Channel(k)[i];
            mWindowWrite = (mWindowWrite + 1) % n;
        }
    }
    if (const float* first = buffer.Channel(0)) Decode(first, buffer.Frames());
}

void LTCDecoderNode::Decode(const float* samples, std::size_t count)
{
    if (!mDecoder || !samples) return;
    ltcsnd_sample_t piece[kPieceSamples];
    for (std::size_t done = 0; done < count; done += kPieceSamples)
    {
        const std::size_t n = std::min(kPieceSamples, count - done);
        for (std::size_t i = 0; i < n; ++i) piece[i] = LTCSampleFromFloat(samples[done + i]);
        ltc_decoder_write(mDecoder, piece, n, mPosition);
        mPosition += static_cast<int64_t>(n);
        TakeDecodedFrames();
    }
}

void LTCDecoderNode::TakeDecodedFrames()
{
    LTCFrameExt frame;
    while (ltc_decoder_read(mDecoder, &frame) > 0)
    {
        SMPTETimecode time{};
        ltc_frame_to_time(&time, &frame.ltc, 0);
        AcceptDecoded(time.hours, time.mins, time.secs, time.frame);
    }
}

void LTCDecoderNode::AcceptDecoded(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames)
{
    const int32_t decodedFrame = frames;
    // Jump filter: a change of hours counts as a jump unless minutes and seconds are both zero
    // (a rollover), a change of minutes unless seconds are zero; seconds and frames always pass.
    if (mHighestFrame >= 2)
    {
        const bool hoursJump = hours != mPrevHours && (minutes != 0 || seconds != 0);
        const bool minutesJump = minutes != mPrevMinutes && seconds != 0;
        if (!hoursJump && !minutesJump)
            mJumpCounter = 0;
        else
        {
            ++mJumpCounter;
            if (mJumpCounter <= mThreshold.load())
            {
                if (hoursJump) hours = mPrevHours;
                if (minutesJump) minutes = mPrevMinutes;
            }
            else
                mJumpCounter = 0;
        }
    }
    mPrevHours = hours;
    mPrevMinutes = minutes;
    mPrevSeconds = seconds;
    mPrevFrames = frames;

    std::lock_guard<std::mutex> lock(mMutex);
    mPublished.hours = hours;
    mPublished.minutes = minutes;
    mPublished.seconds = seconds;
    mPublished.frames = frames;
    // Rate detection on the frame number as decoded: the highest number seen plus one; 50
    // frames in a row below it forget it, so the rate follows a source that slowed down.
    if (decodedFrame > mHighestFrame)
    {
        mHighestFrame = decodedFrame;
        mPublished.rate = static_cast<uint32_t>(decodedFrame + 1);
        mCountdown = 50;
    }
    else if (decodedFrame == mHighestFrame)
        mCountdown = 50;
    else if (--mCountdown < 1)
        mHighestFrame = 0;
    mPublished.rateDenominator = 1;
    mPublished.lastFrameNumber = mApplicationFrame.load();
}
