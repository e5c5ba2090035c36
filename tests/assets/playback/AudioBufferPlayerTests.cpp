// The buffer player on an offline audio context: where each block reads from the buffer in
// time and synchronised mode, looping, short and empty buffers, and the device lists.
#include "assets/playback/AudioBufferPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace vxaudio;

namespace
{
// A buffer whose sample i of channel k is i + k x 100000: every read shows where it came from.
std::shared_ptr<Buffer> Ramp(std::size_t frames, std::size_t channels)
{
    auto b = std::make_shared<Buffer>(frames, channels);
    for (std::size_t k = 0; k < channels; ++k)
        for (std::size_t i = 0; i < frames; ++i) b->Channel(k)[i] = static_cast<float>(i + k * 100000);
    return b;
}

struct Rig
{
    explicit Rig(int block, std::size_t frames, int mode = AudioBufferPlayer::kTimeMode, std::size_t channels = 2)
        : ctx(Context::MakeOffline(ContextSettings{48000, block, 2})),
          player(std::make_shared<AudioBufferPlayer>(static_cast<int>(channels), mode, ctx))
    {
        player->SetBuffer(Ramp(frames, channels));
        player->Connect(ctx->Output());
    }
    std::shared_ptr<Context> ctx;
    std::shared_ptr<AudioBufferPlayer> player;
};
}

TEST(AudioBufferPlayer, TimeModeRepositionsToTheBlockOfTheClock)
{
    Rig rig(512, 200000);
    EXPECT_FLOAT_EQ(rig.player->length.load(), 200000.0f / 48000.0f);
    rig.player->StartAt(1.0f);
    // 0.25 s have passed since the start when the first block is asked for.
    rig.player->startClock.store(rig.ctx->NowNs() - 250000000);
    Buffer out = rig.ctx->RenderOffline(2);
    EXPECT_EQ(rig.player->blockSize.load(), 512);
    EXPECT_FLOAT_EQ(out.Channel(0)[0], 59904.0f);  // floor(1.25 x 48000 / 512) = 117 blocks
    EXPECT_FLOAT_EQ(out.Channel(1)[511], 100000.0f + 59904.0f + 511.0f);
    EXPECT_FLOAT_EQ(out.Channel(0)[512], 59904.0f + 512.0f);  // then block after block
    EXPECT_EQ(rig.player->readPosition.load(), 59904u + 512u);
    EXPECT_FLOAT_EQ(rig.player->position.load(), (59904.0f + 512.0f) / 48000.0f);
}

TEST(AudioBufferPlayer, SynchronisedModeStartsOneBlockBeforeTheSourceFrame)
{
    struct Case
    {
        uint64_t frame;
        float first;
    };
    // 10000 - 10000 mod 512 - 512 = 9216; a frame inside the first block wraps to 0.
    const Case cases[] = {{10000, 9216.0f}, {100, 0.0f}, {1024, 512.0f}};
    for (const Case& c : cases)
    {
        Rig rig(512, 20000, AudioBufferPlayer::kSynchronisedMode);
        rig.player->StartSynchronised(c.frame);
        Buffer out = rig.ctx->RenderOffline(1);
        EXPECT_FLOAT_EQ(out.Channel(0)[0], c.first) << c.frame;
    }
}

TEST(AudioBufferPlayer, TheEndOfTheBufferWrapsToItsStart)
{
    struct Case
    {
        std::size_t frames;      // buffer length
        uint64_t readPosition;   // where the block starts
        std::vector<std::pair<std::size_t, float>> samples;  // (index in the block, value)
        uint64_t nextStart;      // where the next block starts
    };
    const Case cases[] = {
        // 768..999 then 0..279; the next block would start at 1280, beyond the end: 0.
        {1000, 768, {{0, 768.0f}, {231, 999.0f}, {232, 0.0f}, {511, 279.0f}}, 0},
        // Shorter than one block: the buffer repeats inside the block.
        {300, 0, {{0, 0.0f}, {299, 299.0f}, {300, 0.0f}, {511, 211.0f}}, 0},
        {1, 0, {{0, 0.0f}, {511, 0.0f}}, 0},
    };
    for (const Case& c : cases)
    {
        Rig rig(512, c.frames);
        rig.player->state.store(AudioBufferPlayer::kPlaying);
        rig.player->readPosition.store(c.readPosition - 512);  // the block adds one block size
        Buffer out = rig.ctx->RenderOffline(2);
        for (const auto& [i, v] : c.samples) EXPECT_FLOAT_EQ(out.Channel(0)[i], v) << c.frames << " at " << i;
        EXPECT_EQ(rig.player->readPosition.load(), c.nextStart) << c.frames;
        EXPECT_FLOAT_EQ(out.Channel(0)[512], static_cast<float>(c.nextStart)) << c.frames;
    }
}

TEST(AudioBufferPlayer, EmptyMissingOrStoppedBuffersAreSilent)
{
    Rig empty(512, 0);
    empty.player->StartAt(0.0f);
    Buffer out = empty.ctx->RenderOffline(2);
    EXPECT_FLOAT_EQ(out.Channel(0)[100], 0.0f);
    EXPECT_EQ(empty.player->readPosition.load(), 0u);
    EXPECT_FLOAT_EQ(empty.player->length.load(), 0.0f);

    Rig none(512, 100);
    none.player->SetBuffer(nullptr);
    none.player->StartAt(0.0f);
    EXPECT_FLOAT_EQ(none.ctx->RenderOffline(1).Channel(0)[3], 0.0f);

    Rig stopped(512, 2000);
    stopped.player->readPosition.store(1000);
    EXPECT_FLOAT_EQ(stopped.ctx->RenderOffline(1).Channel(0)[3], 0.0f);
    EXPECT_EQ(stopped.player->readPosition.load(), 1000u);  // nothing moved
}

TEST(AudioBufferPlayer, AMonoBufferLeavesTheBlocksOtherChannelsSilent)
{
    auto ctx = Context::MakeOffline(ContextSettings{48000, 64, 2});
    auto player = std::make_shared<AudioBufferPlayer>(2, AudioBufferPlayer::kTimeMode, ctx);
    player->SetBuffer(Ramp(1000, 1));
    auto out = std::make_shared<MonitorNode>(2);
    player->Connect(out)->Connect(ctx->Output());
    player->StartAt(0.0f);
    ctx->RenderOffline(1);
    Buffer block = out->LastBlock();
    EXPECT_FLOAT_EQ(block.Channel(0)[10], 10.0f);
    EXPECT_FLOAT_EQ(block.Channel(1)[10], 0.0f);
}

TEST(AudioBufferPlayer, PauseKeepsTheElapsedTimeAndARestartContinuesFromIt)
{
    Rig rig(480, 480000);
    rig.player->StartAt(2.0f);
    rig.ctx->RenderOffline(50);  // 0.5 s
    rig.player->Pause();
    EXPECT_EQ(rig.player->state.load(), AudioBufferPlayer::kPaused);
    EXPECT_FLOAT_EQ(rig.player->startOffset.load(), 2.5f);
    const uint64_t held = rig.player->readPosition.load();
    rig.ctx->RenderOffline(10);
    EXPECT_EQ(rig.player->readPosition.load(), held);
    rig.player->StartAt(rig.player->startOffset.load());
    Buffer out = rig.ctx->RenderOffline(1);
    EXPECT_FLOAT_EQ(out.Channel(0)[0], 2.5f * 48000.0f);
}

TEST(AudioBufferPlayer, DeviceListsStartWithNoneAndKeepTheLayersOrder)
{
    RefreshAudioDeviceList({});
    ASSERT_EQ(AudioOutputDevices().size(), 1u);
    EXPECT_EQ(AudioOutputDevices()[0], (std::pair<std::string, std::string>{"None", "-1"}));
    ASSERT_EQ(AudioInputDevices().size(), 1u);

    std::vector<DeviceInfo> devices(3);
    devices[0] = {"Speakers", "ALSA:Speakers", 2, 0, 48000};
    devices[1] = {"Headset", "ALSA:Headset", 2, 1, 48000};
    devices[2] = {"Microphone", "ALSA:Microphone", 0, 2, 44100};
    RefreshAudioDeviceList(devices);
    ASSERT_EQ(AudioOutputDevices().size(), 3u);
    EXPECT_EQ(AudioOutputDevices()[1].first, "Speakers");
    EXPECT_EQ(AudioOutputDevices()[2].second, "ALSA:Headset");
    ASSERT_EQ(AudioInputDevices().size(), 3u);
    EXPECT_EQ(AudioInputDevices()[1].first, "Headset");
    EXPECT_EQ(AudioInputDevices()[2].first, "Microphone");

    // The real device layer: whatever it reports, both lists begin with ("None", "-1").
    RefreshAudioDeviceList();
    EXPECT_EQ(AudioOutputDevices().front().second, "-1");
    EXPECT_EQ(AudioInputDevices().front().first, "None");
}

// A start that the main thread makes while the audio thread is taking the one before must not
// be dropped: a later block plays from the new start. The audio thread renders one block each
// time it is told to; each trial starts at 0 s, tells it to render, starts at 100 s once that
// block is under way, and lets it render one more block while a start is still pending. The
// player must then stand at 100 s.
TEST(AudioBufferPlayer, AStartMadeWhileABlockTakesTheOneBeforeIsNotLost)
{
    auto ctx = Context::MakeOffline(ContextSettings{48000, 512, 1});
    auto player = std::make_shared<AudioBufferPlayer>(1, AudioBufferPlayer::kTimeMode, ctx);
    player->SetBuffer(std::make_shared<Buffer>(std::size_t(48000) * 150, 1));
    player->Connect(ctx->Output());
    std::atomic<bool> run{true}, go{false}, done{false};
    std::thread audio([&] {
        while (run.load())
        {
            if (!go.exchange(false))
            {
                std::this_thread::yield();
                continue;
            }
            ctx->RenderOffline(1);
            done.store(true);
        }
    });
    // The second start follows the beginning of the block after a delay that varies from trial
    // to trial, so that some trials land it while the block takes the first.
    const auto renderOne = [&](int overlapDelay) {
        player->blockSize.store(0);  // the audio thread writes it at the start of every block
        go.store(true);
        if (overlapDelay >= 0)
        {
            while (player->blockSize.load() == 0) {}
            for (volatile int k = 0; k < overlapDelay;) k = k + 1;
            player->StartAt(100.0f);
        }
        while (!done.exchange(false)) std::this_thread::yield();
    };
    int lost = 0;
    const int trials = 50000;
    for (int i = 0; i < trials; ++i)
    {
        player->StartAt(0.0f);
        renderOne(i % 64);
        if (player->repositionPending.load()) renderOne(-1);
        if (player->readPosition.load() < uint64_t(48000) * 100) ++lost;
    }
    run = false;
    audio.join();
    EXPECT_EQ(lost, 0) << "starts lost of " << trials;
}
