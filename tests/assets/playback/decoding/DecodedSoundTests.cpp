// A clip's sound through the real chain: the decoder thread decodes it, the audio filter
// resamples it into blocks at the context's rate, the decoded-audio source queues it and the
// offline render plays it. What comes out is the track itself, at the context's rate, starting
// within one block of the position the source was seeked to, also when most of the track's
// frames carry no time (frames laced into Matroska blocks) and when the sound's codec is one
// FFmpeg decodes on a thread per frame (FLAC, ALAC).
#include "assets/playback/StreamDescription.h"
#include "assets/playback/VSFilter.h"
#include "assets/playback/decoding/AudioFileDecode.h"
#include "assets/playback/decoding/FfmpegAudio.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "assets/playback/decoding/VideoMuxer.h"

#include "support/LacedMatroska.h"
#include "support/MediaClipKit.h"
#include "support/TestMedia.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

using namespace vxaudio;

namespace
{
// Where in the reference the rendered samples sit: the offset (within [from, to]) with the
// smallest mean squared difference, and that difference.
std::pair<int64_t, double> Locate(const Buffer& rendered, const Buffer& reference, int64_t from, int64_t to)
{
    std::pair<int64_t, double> best{-1, std::numeric_limits<double>::max()};
    const std::size_t n = rendered.Frames();
    for (int64_t o = std::max<int64_t>(from, 0); o <= to && o + static_cast<int64_t>(n) <= static_cast<int64_t>(reference.Frames()); ++o)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double d = rendered.Channel(0)[i] - reference.Channel(0)[static_cast<std::size_t>(o) + i];
            sum += d * d;
        }
        if (sum / static_cast<double>(n) < best.second) best = {o, sum / static_cast<double>(n)};
    }
    return best;
}

// The track of `clip` as Apple Lossless packets laced eight to a Matroska block beside a HAP
// picture of the same length: only each block's first sound frame carries a time.
std::filesystem::path MakeLacedSoundClip(const std::filesystem::path& clip, double seconds)
{
    const std::filesystem::path folder = clip.parent_path();
    const std::filesystem::path alac = folder / (clip.stem().string() + "_alac.mkv");
    const std::filesystem::path laced = folder / (clip.stem().string() + "_laced.mkv");
    vxtest::HapClipOptions picture;
    picture.frames = static_cast<int>(seconds * picture.fps);
    const auto video = vxtest::ReadVideoPackets(vxtest::MakeHapClip(folder, clip.stem().string() + "_hap", picture));
    vxtest::LacedSound sound;
    sound.codecId = "A_ALAC";
    if (!vxtest::RunFfmpeg({"-i", clip.string(), "-vn", "-c:a", "alac", alac.string()}) ||
        !vxtest::ReadSoundPackets(alac, sound) || sound.codecPrivate.size() <= 12)
        return {};
    // A Matroska track keeps the codec's configuration without the atom header libavformat adds.
    sound.codecPrivate.erase(sound.codecPrivate.begin(), sound.codecPrivate.begin() + 12);
    constexpr uint32_t kHap1 = MKTAG('H', 'a', 'p', '1');
    if (!vxtest::WriteLacedSoundMatroska(laced, kHap1, picture.width, picture.height, picture.fps, video, sound, 8))
        return {};
    return laced;
}
}

TEST(DecodedSound, AClipsTrackPlaysAtTheContextRateWithinOneBlockOfTheSeek)
{
    struct Case
    {
        int fileRate;
        int contextRate;
        bool laced;
        const char* codec;  // of the sound, PCM when empty
    };
    const Case cases[] = {{48000, 48000, false, ""},
                          {44100, 48000, false, ""},
                          {48000, 44100, false, ""},
                          {44100, 48000, true, ""},
                          // FFmpeg decodes FLAC on a thread per frame when it may.
                          {48000, 48000, false, "flac"}};
    constexpr int kBlock = 512;
    constexpr float kSeek = 0.3f;
    vxtest::TempFolder temp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fileRate) + " Hz file, " + std::to_string(c.contextRate) + " Hz context" +
                     (c.laced ? ", laced" : "") + " " + c.codec);
        vxtest::AudioTrackOptions options;
        options.rate = c.fileRate;
        options.signal = "chirp";
        options.container = *c.codec ? "mkv" : "mov";
        options.codec = c.codec;
        options.seconds = 2.0;
        auto clip = vxtest::MakeAudioTrack(temp.Path(), "chirp" + std::to_string(c.fileRate) + c.codec, options);
        if (c.laced) clip = MakeLacedSoundClip(clip, options.seconds);
        ASSERT_FALSE(clip.empty());
        const auto reference = DecodeAudioFile(clip, c.contextRate);
        ASSERT_TRUE(reference);

        auto ctx = Context::MakeOffline(ContextSettings{c.contextRate, kBlock, 2});
        auto input = std::make_shared<ffmpeg::VideoMuxer>(clip);
        ASSERT_EQ(input->Open(), 0);
        ASSERT_GE(input->AudioStreamIndex(), 0);
        // The filter and the source outlive the decoder, whose thread uses them until the
        // decoder's end stops it.
        VSFilter filter;
        std::shared_ptr<ffmpegAudio> source;
        ffmpeg::VideoDecoder decoder(input, 20);
        ASSERT_TRUE(decoder.Open());
        ASSERT_NE(decoder.AudioCodecContext(), nullptr);

        const AVStream* stream = input->FormatContext()->streams[input->AudioStreamIndex()];
        StreamDescription in = DescribeStream(stream, input->FormatContext());
        in.format = decoder.AudioCodecContext()->sample_fmt;
        StreamDescription out = in;
        out.format = AV_SAMPLE_FMT_FLTP;
        out.sampleRate = ctx->SampleRate();
        out.samplesPerFrame = ctx->FramesPerBlock();
        ASSERT_GE(filter.InitAudio(in, out), 0);

        source = std::make_shared<ffmpegAudio>(in.channels, ctx);
        source->m_loopIn = 0.0f;
        source->m_loopOut = 2.0f;
        source->Connect(ctx->Output());
        decoder.SetAudioOutput(source, &filter);
        decoder.StartThread();
        // The decoder reads ahead until its picture ring is full: wait for that much sound.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (source->QueuedFrames() < 40 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(source->QueuedFrames(), 40u);

        source->SeekTo(kSeek);
        const Buffer rendered = ctx->RenderOffline(8);
        const int64_t at = std::llround(kSeek * c.contextRate);
        const auto [offset, error] = Locate(rendered, *reference, at - 2 * kBlock, at + 2 * kBlock);
        EXPECT_LT(error, 1e-8) << "the rendered sound is not the track";
        EXPECT_GE(offset, at - kBlock);
        EXPECT_LE(offset, at + kBlock);
    }
}
