#include "assets/playback/decoding/FfmpegAudio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kMicroseconds = 1000000.0;

double HeadSeconds(const AVFrame* frame)
{
    if (frame->pts == AV_NOPTS_VALUE) return -1.0e30;  // unstamped: older than any block
    return static_cast<double>(frame->pts) / kMicroseconds;
}
}

ffmpegAudio::ffmpegAudio(int channels, std::shared_ptr<vxaudio::Context> context)
    : vxaudio::InputNode(channels), mChannels(channels > 0 ? channels : 1)
{
    if (context) mClock = context->GetClock();
    if (!mClock) mClock = vxaudio::Context::MakeOffline()->GetClock();
    m_silence = av_frame_alloc();
    if (m_silence) m_silence->pts = AV_NOPTS_VALUE;
    m_clockStartNs = mClock->NowNs();
}

ffmpegAudio::~ffmpegAudio()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    for (AVFrame* f : mQueue) av_frame_free(&f);
    mQueue.clear();
    av_frame_free(&m_silence);
}

void ffmpegAudio::PushFrame(const AVFrame* frame)
{
    if (!frame) return;
    AVFrame* copy = av_frame_clone(frame);
    if (!copy) return;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.push_back(copy);
}

void ffmpegAudio::FreeHead()
{
    AVFrame* head = mQueue.front();
    mQueue.pop_front();
    av_frame_free(&head);
}

void ffmpegAudio::SeekTo(float seconds)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    while (!mQueue.empty() && seconds > HeadSeconds(mQueue.front())) FreeHead();
    m_playPosition = seconds;
    m_clockStartNs = mClock->NowNs();
}

void ffmpegAudio::ClearQueue()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    for (AVFrame* f : mQueue) av_frame_free(&f);
    mQueue.clear();
    av_frame_free(&m_silence);
    m_silence = av_frame_alloc();
    if (m_silence) m_silence->pts = AV_NOPTS_VALUE;
}

void ffmpegAudio::Release()
{
    ClearQueue();
    Disable();
    DisconnectAllOutputs();
}

std::size_t ffmpegAudio::QueuedFrames() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}

int64_t ffmpegAudio::HeadTimeUs() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.empty() ? AV_NOPTS_VALUE : mQueue.front()->pts;
}

float ffmpegAudio::PlayPosition() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return m_playPosition;
}

float ffmpegAudio::ClockPosition() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return PositionAt(mClock->NowNs());
}

float ffmpegAudio::PositionAt(int64_t nowNs) const
{
    // Whole milliseconds of the clock, as the player's position is kept.
    const int64_t ms = (nowNs - m_clockStartNs) / 1000000;
    return static_cast<float>(static_cast<double>(ms) * 0.001 * m_speed.load()) + m_playPosition;
}

void ffmpegAudio::WriteSilence(vxaudio::Buffer& buffer, int channels, int frames)
{
    const int k = std::min<int>(channels, static_cast<int>(buffer.Channels()));
    const int f = std::min<int>(frames, static_cast<int>(buffer.Frames()));
    for (int c = 0; c < k; ++c)
    {
        float* dst = buffer.Channel(static_cast<std::size_t>(c));
        const bool have = m_silence && m_silence->pts != AV_NOPTS_VALUE && c < m_silence->ch_layout.nb_channels &&
                          m_silence->extended_data && m_silence->nb_samples >= f;
        if (have)
            std::memcpy(dst, m_silence->extended_data[c], static_cast<std::size_t>(f) * sizeof(float));
        else
            std::memset(dst, 0, static_cast<std::size_t>(f) * sizeof(float));
    }
}

void ffmpegAudio::Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo& info)
{
    const int F = info.framesPerBlock;
    const int K = static_cast<int>(buffer.Channels());
    const double R = info.sampleRate > 0 ? info.sampleRate : 48000;
    std::lock_guard<std::mutex> lock(mQueueMutex);

    // One block of zeros, built once (again after a queue clear or a change of block size).
    if (m_silence && (m_silence->pts == AV_NOPTS_VALUE || m_silence->nb_samples != F ||
                      m_silence->ch_layout.nb_channels != K))
    {
        av_frame_unref(m_silence);
        m_silence->nb_samples = F;
        m_silence->sample_rate = static_cast<int>(R);
        m_silence->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&m_silence->ch_layout, K);
        if (av_frame_get_buffer(m_silence, 1) == 0)
        {
            for (int c = 0; c < K; ++c) std::memset(m_silence->extended_data[c], 0, static_cast<std::size_t>(m_silence->linesize[0]));
            m_silence->pts = 0;
        }
        else
        {
            m_silence->pts = AV_NOPTS_VALUE;
        }
    }

    const int64_t now = info.clockNs;
    double p = PositionAt(now);
    const float loopIn = m_loopIn.load();
    const float loopOut = m_loopOut.load();
    auto restart = [&](double at) {
        m_playPosition = static_cast<float>(at);
        m_clockStartNs = now;
    };

    if (p >= loopOut)
    {
        // A block may run past the loop-out by more than a pass at a large wired speed: the
        // remainder keeps the position inside the loop. At such speeds, silent anyway, every
        // block may wrap, so the queue is drained below rather than kept behind the seam.
        p = loopOut > loopIn ? loopIn + std::fmod(p - loopOut, static_cast<double>(loopOut - loopIn))
                             : p - loopOut + loopIn;
        restart(p);
        if (m_speed.load() == 1.0f)
        {
            WriteSilence(buffer, K, F);
            return;
        }
    }
    if (mQueue.empty())
    {
        restart(p);
        WriteSilence(buffer, K, F);
        return;
    }

    const double b = p - F / R;
    double h = 0.0;
    while (!mQueue.empty())
    {
        h = HeadSeconds(mQueue.front());
        if (h < b)
        {
            // The start of the next loop pass while the position is in the last second before
            // the loop-out point: keep it.
            if (h < loopIn + 1.0 && p > loopOut - 1.0) break;
            FreeHead();
        }
        else if (h < p + 1.0)
        {
            break;
        }
        else
        {
            // At least a second ahead: kept only across the loop seam.
            if (p < loopIn + 1.0 && h > loopOut - 1.0) break;
            FreeHead();
        }
    }
    if (mQueue.empty())
    {
        WriteSilence(buffer, K, F);
        return;
    }

    if (m_speed.load() == 1.0f)
    {
        const AVFrame* head = mQueue.front();
        const int have = head->format == AV_SAMPLE_FMT_FLTP && head->extended_data ? std::min(head->nb_samples, F) : 0;
        const int planes = std::min(K, head->ch_layout.nb_channels);
        for (int c = 0; c < K; ++c)
        {
            float* dst = buffer.Channel(static_cast<std::size_t>(c));
            int copied = 0;
            if (c < planes && have > 0)
            {
                std::memcpy(dst, head->extended_data[c], static_cast<std::size_t>(have) * sizeof(float));
                copied = have;
            }
            if (copied < F) std::memset(dst + copied, 0, static_cast<std::size_t>(F - copied) * sizeof(float));
        }
        FreeHead();
        return;
    }
    // Sound is heard only at speed 1; other speeds let the queue drain past the position.
    if (h <= p) FreeHead();
    WriteSilence(buffer, K, F);
}
