// The process audio graph on an offline context: what sources, gains and monitors put into
// the rendered blocks, and how the context's clock follows the render.
#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vxaudio;

namespace
{
// Writes value v + channel into every sample and counts its blocks.
class ConstantSource : public InputNode
{
public:
    ConstantSource(int channels, float v) : InputNode(channels), value(v) {}
    float value;
    int blocks = 0;
    int64_t lastClock = 0;

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override
    {
        ++blocks;
        lastClock = info.clockNs;
        for (std::size_t k = 0; k < buffer.Channels(); ++k)
            for (std::size_t i = 0; i < buffer.Frames(); ++i) buffer.Channel(k)[i] = value + static_cast<float>(k);
    }
};

ContextSettings Small() { return ContextSettings{48000, 64, 2}; }
}

TEST(AudioGraph, SourcesThroughGainsAreSummedIntoTheOutput)
{
    struct Case
    {
        int channels;
        float gain;
        float left, right;  // expected samples of the two output channels
    };
    // A mono source fills both channels; a stereo one keeps its channels; a six-channel one
    // loses the channels the output lacks.
    const Case cases[] = {{1, 1.0f, 0.25f, 0.25f}, {2, 0.5f, 0.125f, 0.625f}, {6, 2.0f, 0.5f, 2.5f}};
    for (const Case& c : cases)
    {
        auto ctx = Context::MakeOffline(Small());
        auto src = std::make_shared<ConstantSource>(c.channels, 0.25f);
        auto gain = std::make_shared<GainNode>(c.gain);
        src->Connect(gain)->Connect(ctx->Output());
        Buffer out = ctx->RenderOffline(3);
        ASSERT_EQ(out.Channels(), 2u);
        ASSERT_EQ(out.Frames(), 3u * 64u);
        EXPECT_FLOAT_EQ(out.Channel(0)[0], c.left) << c.channels;
        EXPECT_FLOAT_EQ(out.Channel(1)[191], c.right) << c.channels;
        EXPECT_EQ(src->blocks, 3);
    }
}

TEST(AudioGraph, TwoSourcesMixAndANodePulledTwiceProcessesOnce)
{
    auto ctx = Context::MakeOffline(Small());
    auto a = std::make_shared<ConstantSource>(1, 0.25f);
    auto b = std::make_shared<ConstantSource>(1, 0.5f);
    auto g1 = std::make_shared<GainNode>(1.0f);
    auto g2 = std::make_shared<GainNode>(1.0f);
    a->Connect(g1)->Connect(ctx->Output());
    b->Connect(ctx->Output());
    a->Connect(g2)->Connect(ctx->Output());  // a reaches the output twice
    a->Connect(g2);                          // a second connect does nothing
    Buffer out = ctx->RenderOffline(2);
    EXPECT_FLOAT_EQ(out.Channel(0)[10], 0.25f * 2 + 0.5f);
    EXPECT_EQ(a->blocks, 2);
    EXPECT_EQ(ctx->Output()->Inputs().size(), 3u);
}

TEST(AudioGraph, DisabledNodesAndContextsAreSilentAndDisconnectStopsSound)
{
    auto ctx = Context::MakeOffline(Small());
    auto src = std::make_shared<ConstantSource>(2, 1.0f);
    auto gain = std::make_shared<GainNode>(1.0f);
    src->Connect(gain)->Connect(ctx->Output());

    gain->Disable();
    Buffer out = ctx->RenderOffline(1);
    EXPECT_FLOAT_EQ(out.Channel(0)[0], 0.0f);
    EXPECT_EQ(src->blocks, 0);  // a disabled node pulls nothing
    gain->Enable();
    ctx->Disable();
    EXPECT_FLOAT_EQ(ctx->RenderOffline(1).Channel(1)[5], 0.0f);
    ctx->Enable();
    EXPECT_FLOAT_EQ(ctx->RenderOffline(1).Channel(1)[5], 2.0f);

    gain->Disconnect(ctx->Output());
    EXPECT_FALSE(gain->IsConnectedTo(ctx->Output()));
    EXPECT_EQ(src->OutputCount(), 1u);
    EXPECT_FLOAT_EQ(ctx->RenderOffline(1).Channel(0)[0], 0.0f);
}

TEST(AudioGraph, AConnectionThatClosesALoopIsRefused)
{
    auto ctx = Context::MakeOffline(Small());
    auto g1 = std::make_shared<GainNode>();
    auto g2 = std::make_shared<GainNode>();
    g1->Connect(g2)->Connect(ctx->Output());
    g2->Connect(g1);
    g1->Connect(g1);
    EXPECT_FALSE(g2->IsConnectedTo(g1));
    EXPECT_FALSE(g1->IsConnectedTo(g1));
    EXPECT_EQ(ctx->RenderOffline(1).Frames(), 64u);
}

TEST(AudioGraph, MonitorKeepsTheLevelsOfTheLastBlock)
{
    auto ctx = Context::MakeOffline(Small());
    auto src = std::make_shared<ConstantSource>(1, -0.5f);
    auto monitor = std::make_shared<MonitorNode>();
    src->Connect(monitor)->Connect(ctx->Output());
    ctx->RenderOffline(2);
    EXPECT_FLOAT_EQ(monitor->Peak(), 0.5f);
    EXPECT_NEAR(monitor->Rms(), 0.5f, 1e-6);
    EXPECT_EQ(monitor->BlocksSeen(), 2u);
    EXPECT_EQ(monitor->LastBlock().Frames(), 64u);
}

TEST(AudioGraph, OfflineClockAdvancesOneBlockPeriodPerRenderedBlock)
{
    auto ctx = Context::MakeOffline(ContextSettings{48000, 480, 2});
    EXPECT_EQ(ctx->BlockPeriodNs(), 10000000);
    auto src = std::make_shared<ConstantSource>(1, 0.0f);
    src->Connect(ctx->Output());
    const int64_t start = ctx->NowNs();
    ctx->RenderOffline(5);
    EXPECT_EQ(ctx->NowNs() - start, 50000000);
    EXPECT_EQ(src->lastClock - start, 40000000);  // the fifth block was asked for at 40 ms
    EXPECT_EQ(ctx->BlocksRendered(), 5u);
    EXPECT_EQ(ctx->Describe(), "Offline render at 48000 Hz, 480 frames per block, 2 channels");
}

TEST(AudioGraph, NullOutputPullsBlocksOnItsOwnThread)
{
    auto ctx = Context::MakeNull(ContextSettings{48000, 256, 2});
    EXPECT_EQ(ctx->Kind(), OutputKind::Null);
    auto src = std::make_shared<ConstantSource>(2, 0.1f);
    src->Connect(ctx->Output());
    // Polls for progress; the bound is generous and only stops a broken thread from hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ctx->BlocksRendered() < 4 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(ctx->BlocksRendered(), 4u);
    EXPECT_TRUE(ctx->RenderOffline(1).Empty());  // only offline contexts render on request
    ctx.reset();                                 // joins the thread
    SUCCEED();
}

TEST(AudioGraph, ProcessContextOpensADeviceOrFallsBackToTheNullOutput)
{
    std::string why;
    auto ctx = CreateProcessContext(false, &why);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ProcessContext(), ctx);
    if (ctx->Kind() == OutputKind::Null)
    {
        EXPECT_FALSE(why.empty());
    }
    else
    {
        EXPECT_EQ(ctx->Kind(), OutputKind::Device);
    }
    EXPECT_GT(ctx->SampleRate(), 0);
    EXPECT_EQ(ctx->FramesPerBlock(), 512);

    auto offline = Context::MakeOffline();
    EXPECT_EQ(SetProcessContext(offline), ctx);
    EXPECT_EQ(ProcessContext(), offline);
    SetProcessContext(nullptr);
}

TEST(AudioGraph, ADeviceProbeThatFindsNoDeviceFallsBackAndLeavesNothingInSharedMemory)
{
    namespace fs = std::filesystem;
    const fs::path store = fs::path("/dev/shm") / ("jack_db-" + std::to_string(getuid()));
    if (fs::exists(store)) GTEST_SKIP() << store << " exists already";
    // A sound server named but not there: the device layer is started and finds nothing.
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", "127.0.0.1:1", 1);
    std::string why;
    auto ctx = Context::OpenDeviceOrNull(ContextSettings{}, &why);
    EnumerateDevices();
    old ? setenv("PULSE_SERVER", saved.c_str(), 1) : unsetenv("PULSE_SERVER");
    ASSERT_TRUE(ctx);
    if (ctx->Kind() == OutputKind::Null)
    {
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(fs::exists(store));
}

TEST(AudioGraph, DeviceListingNamesEveryDeviceWithAKey)
{
    for (const DeviceInfo& d : EnumerateDevices())
    {
        EXPECT_FALSE(d.key.empty());
        EXPECT_TRUE(d.outputChannels > 0 || d.inputChannels > 0);
    }
}
