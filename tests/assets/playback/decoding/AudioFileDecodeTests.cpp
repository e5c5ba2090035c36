// Whole sound files decoded in process: ffmpeg-made sine tracks come out at the wanted rate
// with their own channels and pitch; files without sound give no buffer and a reason.
#include "assets/playback/decoding/AudioFileDecode.h"

#include "support/MediaClipKit.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Upward zero crossings per second of channel k: a 440 Hz sine gives about 440.
double Frequency(const vxaudio::Buffer& b, std::size_t k, int rate)
{
    int crossings = 0;
    const float* s = b.Channel(k);
    for (std::size_t i = 1; i < b.Frames(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) ++crossings;
    return crossings * static_cast<double>(rate) / static_cast<double>(b.Frames());
}

std::filesystem::path MakeSine(const std::filesystem::path& folder, const std::string& name, int rate, int channels,
                               double seconds, const std::string& container = "wav")
{
    vxtest::AudioTrackOptions options;
    options.rate = rate;
    options.channels = channels;
    options.seconds = seconds;
    options.container = container;
    return vxtest::MakeAudioTrack(folder, name, options);
}
}

TEST(AudioFileDecode, SineTracksComeOutAtTheWantedRateWithTheirChannelsAndPitch)
{
    struct Case
    {
        int fileRate;
        int channels;
        const char* extension;
        int wantedRate;
    };
    const Case cases[] = {
        {48000, 2, "wav", 48000},
        {44100, 2, "wav", 48000},
        {48000, 1, "wav", 44100},
        {44100, 2, "m4a", 48000},
    };
    vxtest::TempFolder temp;
    for (const Case& c : cases)
    {
        const auto path = MakeSine(temp.Path(), "sine" + std::to_string(c.fileRate) + "_" + std::to_string(c.channels),
                                   c.fileRate, c.channels, 1.5, c.extension);
        std::string error;
        auto buffer = DecodeAudioFile(path, c.wantedRate, &error);
        ASSERT_TRUE(buffer) << path << ": " << error;
        EXPECT_EQ(buffer->Channels(), static_cast<std::size_t>(c.channels)) << path;
        // AAC carries an encoder delay and padding of its own: allow a few of its frames.
        const double slack = std::string(c.extension) == "m4a" ? 0.05 : 0.001;
        EXPECT_NEAR(static_cast<double>(buffer->Frames()), 1.5 * c.wantedRate, slack * c.wantedRate) << path;
        EXPECT_NEAR(Frequency(*buffer, 0, c.wantedRate), 440.0, 3.0) << path;
        float peak = 0.0f;
        for (std::size_t i = 0; i < buffer->Frames(); ++i) peak = std::max(peak, std::fabs(buffer->Channel(c.channels - 1)[i]));
        EXPECT_GT(peak, 0.05f) << path;  // every channel carries the tone
    }
}

TEST(AudioFileDecode, FilesWithoutSoundGiveNoBufferAndAReason)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "empty.wav", "");
    vxtest::WriteFile(temp / "bad.wav", "RIFF but nothing else");
    vxtest::MakeTestClip(temp / "silent.mp4", 0.5);
    const auto truncated = temp / "cut.wav";
    MakeSine(temp.Path(), "whole", 48000, 2, 1.0);
    {
        std::string whole = vxtest::ReadFile(temp / "whole.wav");
        vxtest::WriteFile(truncated, whole.substr(0, 40));
    }
    for (const char* name : {"empty.wav", "bad.wav", "silent.mp4", "cut.wav", "missing.wav"})
    {
        std::string error;
        EXPECT_FALSE(DecodeAudioFile(temp / name, 48000, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_FALSE(DecodeAudioFile(temp / "whole.wav", 0, &error));
}
