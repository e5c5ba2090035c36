// The audio device layer of the device tests (no sound card here): input devices that play a
// sound file decoded by the asset audio code, offline contexts the tests render block by block,
// and one output device that is an offline context. Also the LTC WAV files the tests make with
// the vx_ltc_wav tool (libltc's encoder) and sox.
#pragma once

#include "assets/playback/decoding/AudioFileDecode.h"
#include "platform_audio/AudioDevices.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace audiotest
{
// An input whose device plays a sound from its start, block by block, then silence.
class PlayingInputNode : public vxaudio::InputDeviceNode
{
public:
    PlayingInputNode(vxaudio::DeviceInfo device, std::shared_ptr<const vxaudio::Buffer> sound, int sampleRate)
        : InputDeviceNode(std::move(device), static_cast<int>(sound ? sound->Channels() : 1), sampleRate),
          mSound(std::move(sound))
    {
    }
    std::size_t played = 0;

protected:
    void Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo&) override
    {
        if (!mSound) return;
        const std::size_t n = std::min(buffer.Frames(), mSound->Frames() - std::min(played, mSound->Frames()));
        for (std::size_t k = 0; k < buffer.Channels() && k < mSound->Channels(); ++k)
            std::copy(mSound->Channel(k) + played, mSound->Channel(k) + played + n, buffer.Channel(k));
        played += n;
    }

private:
    std::shared_ptr<const vxaudio::Buffer> mSound;
};

class TestAudioLayer : public vxaudio::AudioDeviceLayer
{
public:
    struct Input
    {
        vxaudio::DeviceInfo info;
        std::shared_ptr<const vxaudio::Buffer> sound;
    };

    std::string Name() const override { return "test devices"; }
    std::vector<vxaudio::DeviceInfo> InputDevices() override
    {
        std::vector<vxaudio::DeviceInfo> list;
        for (const Input& in : inputs) list.push_back(in.info);
        return list;
    }
    std::vector<vxaudio::DeviceInfo> OutputDevices() override { return outputs; }
    std::shared_ptr<vxaudio::Context> MakeInputContext(const vxaudio::DeviceInfo&) override
    {
        auto ctx = vxaudio::Context::MakeOffline(vxaudio::ContextSettings{sampleRate, framesPerBlock, 1});
        contexts.push_back(ctx);
        return ctx;
    }
    std::shared_ptr<vxaudio::InputDeviceNode> OpenInput(const vxaudio::DeviceInfo& device, vxaudio::Context& ctx) override
    {
        if (!openError.empty()) throw vxaudio::AudioError(openError);
        for (const Input& in : inputs)
            if (in.info.key == device.key) return std::make_shared<PlayingInputNode>(device, in.sound, ctx.SampleRate());
        throw vxaudio::AudioError("no such device");
    }
    vxaudio::OutputDeviceHandle OpenOutput(const vxaudio::DeviceInfo&) override
    {
        if (!openError.empty()) throw vxaudio::AudioError(openError);
        if (!outputContext) outputContext = vxaudio::Context::MakeOffline(vxaudio::ContextSettings{sampleRate, framesPerBlock, 2});
        return {outputContext, outputContext->Output()};
    }

    // An input device named `name` (key "test:" + name) playing the sound.
    void AddInput(const std::string& name, std::shared_ptr<const vxaudio::Buffer> sound)
    {
        inputs.push_back({vxaudio::DeviceInfo{name, "test:" + name, 0, 1, double(sampleRate)}, std::move(sound)});
    }

    std::vector<Input> inputs;
    std::vector<vxaudio::DeviceInfo> outputs{vxaudio::DeviceInfo{"Test output", "test:out", 2, 0, 48000.0}};
    std::vector<std::shared_ptr<vxaudio::Context>> contexts;  // made for inputs, newest last
    std::shared_ptr<vxaudio::Context> outputContext;
    std::string openError;  // raised by every open while not empty
    int sampleRate = 48000;
    int framesPerBlock = 1920;  // one application frame at 25 fps
};

// Installs a fresh test layer for a scope and puts PortAudio's back afterwards.
class ScopedTestAudioLayer
{
public:
    ScopedTestAudioLayer()
    {
        auto layer = std::make_unique<TestAudioLayer>();
        mLayer = layer.get();
        vxaudio::SetAudioDeviceLayer(std::move(layer));
    }
    ~ScopedTestAudioLayer() { vxaudio::SetAudioDeviceLayer(nullptr); }
    TestAudioLayer* operator->() { return mLayer; }
    TestAudioLayer& operator*() { return *mLayer; }

private:
    TestAudioLayer* mLayer;
};

// Writes an LTC WAV with vx_ltc_wav: fps 24, 25, 29.97 (drop-frame) or 30, from `start`
// (HH:MM:SS:FF) for `seconds`; then, when `soxEffects` is not empty, runs it through
// sox with those effects (gain, noise) into the returned file.
inline std::filesystem::path MakeLtcWav(const std::filesystem::path& folder, const std::string& fps,
                                        const std::string& start, double seconds, const std::string& soxEffects = {},
                                        const std::string& noiseLevel = {})
{
    const std::filesystem::path clean = folder / ("ltc_" + fps + ".wav");
    const std::string make = std::string(VX_LTC_WAV_TOOL) + " '" + clean.string() + "' " + fps + " " + start + " " +
                             std::to_string(seconds);
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    std::filesystem::path out = clean;
    if (!noiseLevel.empty())
    {
        // White noise at the given amplitude, mixed in over the whole length.
        const std::filesystem::path noise = folder / ("noise_" + fps + ".wav");
        const std::filesystem::path mixed = folder / ("ltc_" + fps + "_noisy.wav");
        const std::string n = "sox -n -r 48000 -c 1 -b 16 '" + noise.string() + "' synth " + std::to_string(seconds) +
                              " whitenoise vol " + noiseLevel;
        EXPECT_EQ(std::system(n.c_str()), 0) << n;
        const std::string m = "sox -m '" + out.string() + "' '" + noise.string() + "' '" + mixed.string() + "'";
        EXPECT_EQ(std::system(m.c_str()), 0) << m;
        out = mixed;
    }
    if (!soxEffects.empty())
    {
        const std::filesystem::path shaped = folder / ("ltc_" + fps + "_shaped.wav");
        const std::string s = "sox '" + out.string() + "' '" + shaped.string() + "' " + soxEffects;
        EXPECT_EQ(std::system(s.c_str()), 0) << s;
        out = shaped;
    }
    return out;
}

// The file's sound at 48 kHz, as the asset audio code decodes it.
inline std::shared_ptr<vxaudio::Buffer> LoadSound(const std::filesystem::path& file)
{
    std::string error;
    std::shared_ptr<vxaudio::Buffer> sound = DecodeAudioFile(file, 48000, &error);
    EXPECT_TRUE(sound) << error;
    return sound;
}
}
