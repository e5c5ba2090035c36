// The decoded-audio source on an offline audio context: which queued frames play for the
// play clock, the loop seam, speeds other than 1, seeks and clears, and a real ffmpeg-made
// track resampled to the context's rate.
#include "assets/playback/decoding/FfmpegAudio.h"

#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace vxaudio;

namespace
{
constexpr int kBlock = 480;  // 10 ms at 48 kHz
constexpr int kRate = 48000;

// One block-sized planar float frame stamped `seconds`, every sample of channel k being
// marker + k.
void QueueBlock(ffmpegAudio& source, double seconds, float marker, int channels = 2, int samples = kBlock)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->nb_samples = samples;
    f->sample_rate = kRate;
    av_channel_layout_default(&f->ch_layout, channels);
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int k = 0; k < channels; ++k)
    {
        auto* p = reinterpret_cast<float*>(f->extended_data[k]);
        for (int i = 0; i < samples; ++i) p[i] = marker + static_cast<float>(k);
    }
    f->pts = static_cast<int64_t>(std::llround(seconds * 1000000.0));
    source.PushFrame(f);
    av_frame_free(&f);
}

struct Rig
{
    Rig() : ctx(Context::MakeOffline(ContextSettings{kRate, kBlock, 2})), source(std::make_shared<ffmpegAudio>(2, ctx))
    {
        source->Connect(ctx->Output());
        source->m_loopIn = 0.0f;
        source->m_loopOut = 100.0f;
    }
    float Block() { return ctx->RenderOffline(1).Channel(0)[0]; }
    std::shared_ptr<Context> ctx;
    std::shared_ptr<ffmpegAudio> source;
};
}

TEST(FfmpegAudio, FramesNearThePositionPlayInQueueOrderAndFarOnesAreDropped)
{
    struct Case
    {
        float position;
        double head;
        bool played;
    };
    const Case cases[] = {
        {5.0f, 5.0, true},    // at the position
        {5.0f, 5.5, true},    // half a second ahead: played at once
        {5.0f, 6.5, false},   // more than a second ahead, no loop seam: dropped
        {5.0f, 4.9, false},   // older than the block: dropped
        {5.0f, 4.995, true},  // inside the block just ending at the position
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.source->SeekTo(c.position);
        QueueBlock(*rig.source, c.head, 7.0f);
        EXPECT_FLOAT_EQ(rig.Block(), c.played ? 7.0f : 0.0f) << c.head;
        EXPECT_EQ(rig.source->QueuedFrames(), 0u) << c.head;
    }

    Rig rig;
    rig.source->SeekTo(1.0f);
    for (int i = 0; i < 3; ++i) QueueBlock(*rig.source, 1.0 + i * 0.01, 1.0f + i);
    Buffer out = rig.ctx->RenderOffline(4);
    EXPECT_FLOAT_EQ(out.Channel(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(out.Channel(1)[kBlock], 3.0f);  // channel 1 carries marker + 1
    EXPECT_FLOAT_EQ(out.Channel(0)[2 * kBlock], 3.0f);
    EXPECT_FLOAT_EQ(out.Channel(0)[3 * kBlock], 0.0f);  // queue empty: silence
    EXPECT_NEAR(rig.source->PlayPosition(), 1.03f, 1e-4);  // the clock kept running
}

TEST(FfmpegAudio, TheLoopSeamWrapsThePositionAndKeepsTheNextPass)
{
    Rig rig;
    rig.source->m_loopIn = 2.0f;
    rig.source->m_loopOut = 10.0f;
    rig.source->SeekTo(10.05f);
    QueueBlock(*rig.source, 2.055, 4.0f);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);  // the wrap itself is a silent block
    EXPECT_NEAR(rig.source->PlayPosition(), 2.05f, 1e-5);
    EXPECT_FLOAT_EQ(rig.Block(), 4.0f);

    // Near the loop-out point, a head from the start of the next pass is older than the block
    // but is kept and played.
    rig.source->SeekTo(9.5f);
    QueueBlock(*rig.source, 2.1, 5.0f);
    EXPECT_FLOAT_EQ(rig.Block(), 5.0f);

    // Just after the loop-in point, a head from the end of the pass is kept too.
    rig.source->SeekTo(2.2f);
    QueueBlock(*rig.source, 9.8, 6.0f);
    EXPECT_FLOAT_EQ(rig.Block(), 6.0f);
}

TEST(FfmpegAudio, UnsetLoopPointsGiveSilenceAndRestartTheClockEachBlock)
{
    Rig rig;
    rig.source->m_loopOut = 0.0f;
    rig.source->SeekTo(0.0f);
    QueueBlock(*rig.source, 0.0, 3.0f);
    Buffer out = rig.ctx->RenderOffline(3);
    EXPECT_FLOAT_EQ(out.Channel(0)[kBlock + 1], 0.0f);
    EXPECT_EQ(rig.source->QueuedFrames(), 1u);
    // Each block restarts the clock where it stood: 10 ms per block.
    EXPECT_NEAR(rig.source->PlayPosition(), 0.02f, 1e-5);
}

TEST(FfmpegAudio, OtherSpeedsAreSilentAndDrainOneFramePerBlock)
{
    Rig rig;
    rig.source->m_speed = 2.0f;
    rig.source->SeekTo(3.0f);
    QueueBlock(*rig.source, 2.995, 1.0f);
    QueueBlock(*rig.source, 3.0, 1.0f);
    QueueBlock(*rig.source, 3.5, 1.0f);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);
    EXPECT_EQ(rig.source->QueuedFrames(), 2u);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);  // position 3.02 has passed 3.0
    EXPECT_EQ(rig.source->QueuedFrames(), 1u);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);  // 3.5 is still ahead
    EXPECT_EQ(rig.source->QueuedFrames(), 1u);
}

TEST(FfmpegAudio, SeekDropsOlderHeadsAndClearEmptiesTheQueue)
{
    Rig rig;
    QueueBlock(*rig.source, 4.96, 1.0f);
    QueueBlock(*rig.source, 4.98, 2.0f);
    QueueBlock(*rig.source, 5.0, 3.0f);
    rig.source->SeekTo(5.0f);
    EXPECT_EQ(rig.source->QueuedFrames(), 1u);
    EXPECT_FLOAT_EQ(rig.Block(), 3.0f);

    QueueBlock(*rig.source, 5.01, 1.0f);
    rig.source->ClearQueue();
    EXPECT_EQ(rig.source->QueuedFrames(), 0u);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);  // the silence frame is rebuilt

    rig.source->Release();
    EXPECT_FALSE(rig.source->IsEnabled());
    EXPECT_EQ(rig.source->OutputCount(), 0u);
}

TEST(FfmpegAudio, ShortNarrowOrForeignFramesNeverReadPastTheirData)
{
    Rig rig;
    rig.source->SeekTo(1.0f);
    QueueBlock(*rig.source, 1.0, 2.0f, 1, 100);  // mono, 100 samples
    Buffer out = rig.ctx->RenderOffline(1);
    EXPECT_FLOAT_EQ(out.Channel(0)[99], 2.0f);
    EXPECT_FLOAT_EQ(out.Channel(0)[100], 0.0f);
    EXPECT_FLOAT_EQ(out.Channel(1)[0], 0.0f);

    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = kBlock;
    av_channel_layout_default(&f->ch_layout, 2);
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    std::fill_n(f->data[0], f->linesize[0], 0x7f);
    f->pts = 1010000;
    rig.source->PushFrame(f);
    av_frame_free(&f);
    EXPECT_FLOAT_EQ(rig.Block(), 0.0f);
    EXPECT_EQ(rig.source->QueuedFrames(), 0u);
}

// A wired speed so large that one block runs past the loop-out point more than a whole pass
// still lands inside the loop, where the queue goes on draining; otherwise the position stayed
// past the loop-out for good and kept every frame the decoder queued.
TEST(FfmpegAudio, AHugeSpeedWrapsIntoTheLoopAndKeepsDraining)
{
    Rig rig;
    rig.source->m_speed = 1.0e6f;
    rig.source->SeekTo(3.0f);
    for (int i = 0; i < 3; ++i)
    {
        QueueBlock(*rig.source, 3.0 + i, 1.0f);
        EXPECT_FLOAT_EQ(rig.Block(), 0.0f);
        const float at = rig.source->PlayPosition();
        EXPECT_GE(at, 0.0f) << "block " << i;
        EXPECT_LT(at, 100.0f) << "block " << i;
    }
    EXPECT_EQ(rig.source->QueuedFrames(), 0u);
}
