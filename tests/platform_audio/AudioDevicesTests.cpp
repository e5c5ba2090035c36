// The audio devices of the PortAudio layer on a machine without a sound system (this one): no
// input device, the null output as the one output device; and the pieces the audio devices
// build their chains from: a captured input's blocks, the disconnect notice, the spectrum
// monitor and the sine tone.
#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioDevices.h"
#include "platform_audio/SpectrumMonitorNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vxaudio;

TEST(AudioDevices, WithoutASoundSystemTheNullOutputIsTheOneOutputAndNoInputOpens)
{
    if (SoundSystemAvailable()) GTEST_SKIP() << "this machine has a sound system";
    std::shared_ptr<Context> previous = SetProcessContext(Context::MakeNull());
    AudioDeviceLayer& layer = GetAudioDeviceLayer();
    EXPECT_EQ(layer.Name(), "PortAudio");
    EXPECT_TRUE(layer.InputDevices().empty());
    const std::vector<DeviceInfo> outputs = layer.OutputDevices();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "Null output");
    EXPECT_EQ(outputs[0].key, kNullOutputKey);
    // The null output's device is the process context itself: sounds connected to it are
    // pulled by the context's null thread.
    OutputDeviceHandle handle = layer.OpenOutput(outputs[0]);
    EXPECT_EQ(handle.context, ProcessContext());
    EXPECT_EQ(handle.output, ProcessContext()->Output());

    DeviceInfo missing{"Line in", "ALSA:Line in", 0, 2, 48000.0};
    auto ctx = Context::MakeOffline();
    try
    {
        layer.OpenInput(missing, *ctx);
        ADD_FAILURE() << "an input opened without a sound system";
    }
    catch (const AudioError& e)
    {
        EXPECT_STREQ(e.what(), "no sound system on this machine");
    }
    SetProcessContext(previous);
}

TEST(AudioDevices, CapturedInputIsTakenBlockByBlockAndMissingSamplesAreSilence)
{
    auto ctx = Context::MakeOffline(ContextSettings{48000, 4, 1});
    auto input = std::make_shared<InputDeviceNode>(DeviceInfo{"Test", "t", 0, 1, 48000.0}, 1, 48000);
    input->Connect(ctx->Output());
    const float samples[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const float* channels[1] = {samples};
    input->Push(channels, 6);
    Buffer out = ctx->RenderOffline(2);
    const float expected[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out.Channel(0)[i], expected[i]) << i;
}

TEST(AudioDevices, DisconnectNoticeIsRaisedOncePerDisconnection)
{
    DeviceStatus status;
    int notices = 0;
    status.DisconnectSignal().connect([&] { ++notices; });
    status.MarkDisconnected();
    status.MarkDisconnected();
    EXPECT_TRUE(status.IsDisconnected());
    EXPECT_EQ(notices, 1);
    status.MarkConnected();
    status.MarkDisconnected();
    EXPECT_EQ(notices, 2);
}

TEST(AudioDevices, SpectrumOfASinePeaksInItsBinAndTheDecibelScaleHasItsFloor)
{
    auto ctx = Context::MakeOffline(ContextSettings{16000, 64, 1});
    auto sine = std::make_shared<SineNode>(4000.0f);  // a quarter of the rate: bin 4 of 16
    auto monitor = std::make_shared<SpectrumMonitorNode>(16, 16);
    sine->Connect(monitor)->Connect(ctx->Output());
    ctx->RenderOffline(2);
    const std::vector<float> spectrum = monitor->MagnitudeSpectrum();
    ASSERT_EQ(spectrum.size(), 8u);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 4);
    EXPECT_GT(monitor->Peak(), 0.9f);

    sine->SetFrequency(1000.0f);
    ctx->RenderOffline(1);
    const std::vector<float> lower = monitor->MagnitudeSpectrum();
    EXPECT_EQ(std::max_element(lower.begin(), lower.end()) - lower.begin(), 1);

    EXPECT_FLOAT_EQ(MagnitudeToDecibels(0.000001f), 0.0f);
    EXPECT_FLOAT_EQ(MagnitudeToDecibels(1.0f), 100.0f);
    EXPECT_NEAR(MagnitudeToDecibels(0.1f), 80.0f, 1e-4);
}
