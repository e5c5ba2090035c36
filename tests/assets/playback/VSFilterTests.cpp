// The filter graphs on real frames: sound resampled into fixed blocks, pictures converted in
// format and size, and stream descriptions read from ffmpeg-made files.
#include "assets/playback/StreamDescription.h"
#include "assets/playback/VSFilter.h"

#include "assets/AssetTestMedia.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace
{
// Builds stream descriptions and synthetic frames, then checks what a filter graph makes of them.
// The usual path is to describe input and output, initialise a VSFilter with the pair, push a
// frame, and pull until the result is no longer 0, because one push may yield several frames or
// none. Descriptions and frames must agree: the helpers set time bases so that a frame's pts
// counts samples for sound and pictures for video. Two cases take their input from real files
// through libavformat, and one compares only the text of the filter chain.
struct FrameDeleter
{
    // av_frame_free drops the frame's buffers along with the frame. It nulls the pointer it is
    // given, which here is only the parameter's copy.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
// The frame starts without buffers: either a helper below fills it or a pull does.
FramePtr NewFrame() { return FramePtr(av_frame_alloc()); }

// A time base of 1/rate makes one pts tick one sample, which is how SineFrame stamps its blocks. A
// layout of 0 names no channels and leaves the choice to the graph.
StreamDescription AudioDescription(int rate, int channels, uint32_t layout, AVSampleFormat format, int samples)
{
    StreamDescription d;
    d.kind = StreamDescription::kAudio;
    d.sampleRate = rate;
    d.channels = channels;
    d.channelLayout = layout;
    d.format = format;
    d.samplesPerFrame = samples;
    d.timeBase = {1, rate};
    return d;
}

// The time base is the inverse of the frame rate, so pts counts pictures: 30000/1001 pictures a
// second gives ticks of 1001/30000 s.
StreamDescription VideoDescription(int width, int height, AVPixelFormat format, int rateNum, int rateDen)
{
    StreamDescription d;
    d.kind = StreamDescription::kVideo;
    d.width = width;
    d.height = height;
    d.format = format;
    d.frameRate = {rateNum, rateDen};
    d.timeBase = {rateDen, rateNum};
    d.sampleAspectRatio = {1, 1};
    return d;
}

// A planar float sine block of the given layout, starting at sample `first`.
FramePtr SineFrame(int rate, int channels, int samples, int64_t first)
{
    FramePtr f = NewFrame();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    f->pts = first;
    // The buffer size is worked out from format, sample count and channel layout, so all three
    // must be set before this call.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int c = 0; c < channels; ++c)
    {
        // Planar sound keeps one plane per channel. extended_data reaches all of them, while data
        // stops at eight.
        auto* data = reinterpret_cast<float*>(f->extended_data[c]);
        // The phase comes from the absolute sample number, so a block starting at 1024 continues
        // the one starting at 0 without a click. Every channel carries the same 440 Hz wave with a
        // peak of 0.5.
        for (int i = 0; i < samples; ++i)
            data[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(first + i) / rate));
    }
    return f;
}

// A picture whose luma rises left to right and whose chroma is flat grey.
FramePtr PictureFrame(int width, int height, AVPixelFormat format, int64_t pts)
{
    FramePtr f = NewFrame();
    f->format = format;
    f->width = width;
    f->height = height;
    f->pts = pts;
    f->sample_aspect_ratio = {1, 1};
    // Format, width and height must be set first, since they decide the number and size of the
    // planes.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Rows are linesize bytes apart, which may exceed the width. At width 64 the luma runs from 16
    // at x = 0 to 16 + 63 * 200 / 64 = 212 at x = 63. One byte is written per sample, so the
    // format must be 8-bit planar YUV.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(16 + x * 200 / width);
    // Chroma sizes round up so that odd pictures keep their last column and row. For 64x48, 4:2:0
    // gives 32x24 and 4:2:2 gives 32x48.
    const int chromaHeight = AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
    const int chromaWidth = AV_CEIL_RSHIFT(width, desc->log2_chroma_w);
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < chromaHeight; ++y)
            for (int x = 0; x < chromaWidth; ++x)
                f->data[plane][y * f->linesize[plane] + x] = 128;
    return f;
}

// The mask is meaningful only for channel counts that have a native default layout, such as the
// six used below.
uint64_t DefaultMask(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    const uint64_t mask = layout.u.mask;
    av_channel_layout_uninit(&layout);
    return mask;
}
}

TEST(VSFilter, VideoChainHoldsOnlyTheFiltersADifferenceNeeds)
{
    struct Case
    {
        StreamDescription in;
        StreamDescription out;
        const char* chain;
    };
    const StreamDescription uhd = VideoDescription(3840, 2160, AV_PIX_FMT_YUV422P, 50, 1);
    // The height differs too, 720 against 2160, yet the expected chain is empty: one unset
    // dimension is enough to leave the scale out.
    StreamDescription widthUnset = VideoDescription(-1, 720, AV_PIX_FMT_YUV422P, 50, 1);
    StreamDescription formatUnset = VideoDescription(3840, 2160, AV_PIX_FMT_YUV422P, 50, 1);
    // -1 is AV_PIX_FMT_NONE, which asks for no conversion.
    formatUnset.format = -1;
    // A description's own default rate, 0/0: no rate asked for, as an unset width asks no size.
    StreamDescription rateUnset = VideoDescription(3840, 2160, AV_PIX_FMT_YUV420P, 50, 1);
    rateUnset.frameRate = StreamDescription{}.frameRate;
    // Filters are expected in the order format, scale, fps, joined by commas. The step from 30 to
    // 30000/1001 is about 0.03 pictures a second and adds no fps filter, whereas 50 to 25 does.
    const Case cases[] = {
        {uhd, VideoDescription(1920, 1080, AV_PIX_FMT_YUV420P, 25, 1), "format=yuv420p,scale=w=1920:h=1080,fps=fps=25.000000"},
        {uhd, uhd, ""},
        {VideoDescription(1920, 1080, AV_PIX_FMT_YUV420P, 30, 1), VideoDescription(1920, 1080, AV_PIX_FMT_YUV420P, 30000, 1001), ""},
        {uhd, widthUnset, ""},
        {uhd, formatUnset, ""},
        {uhd, rateUnset, "format=yuv420p"},
        {uhd, VideoDescription(3840, 2160, AV_PIX_FMT_RGBA, 50, 1), "format=rgba"},
        {uhd, VideoDescription(1280, 720, AV_PIX_FMT_YUV422P, 50, 1), "scale=w=1280:h=720"},
        {VideoDescription(640, 360, AV_PIX_FMT_YUV420P, 24000, 1001), VideoDescription(640, 360, AV_PIX_FMT_YUV420P, 60, 1), "fps=fps=60.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VSFilter::BuildVideoFilterChain(c.in, c.out), c.chain);
}

TEST(VSFilter, SoundComesOutInBlocksOfTheContextRate)
{
    VSFilter filter;
    const StreamDescription in = AudioDescription(44100, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, 1024);
    const StreamDescription out = AudioDescription(48000, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, 512);
    // Only a negative result is a failure here; positive values pass as well.
    ASSERT_GE(filter.InitAudio(in, out), 0);
    EXPECT_TRUE(filter.configured);
    EXPECT_EQ(filter.tag, -1);

    int64_t pulled = 0;
    float peak = 0.0f;
    FramePtr got = NewFrame();
    const int blocks = 44;  // about one second
    for (int b = 0; b < blocks; ++b)
    {
        FramePtr frame = SineFrame(44100, 2, 1024, int64_t{b} * 1024);
        ASSERT_EQ(filter.Push(frame.get()), 0);
        // Draining after each push keeps the graph's backlog small. 1024 samples at 44.1 kHz
        // become about 1114.6 at 48 kHz: two blocks of 512, with the rest carried over to later
        // pushes.
        while (filter.Pull(got.get()) == 0)
        {
            EXPECT_EQ(got->nb_samples, 512);
            EXPECT_EQ(got->sample_rate, 48000);
            EXPECT_EQ(got->format, AV_SAMPLE_FMT_FLTP);
            EXPECT_EQ(got->ch_layout.nb_channels, 2);
            EXPECT_EQ(got->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);
            // Measured on the second channel, so a graph that filled only the first would fail the
            // peak check.
            for (int i = 0; i < got->nb_samples; ++i)
                peak = std::max(peak, std::fabs(reinterpret_cast<const float*>(got->extended_data[1])[i]));
            pulled += got->nb_samples;
        }
    }
    // All but what the resampler and the block cutter still hold has come out, at 48 kHz.
    const int64_t expected = int64_t{blocks} * 1024 * 48000 / 44100;
    // 44 * 1024 * 48000 / 44100 is 49040, so the bound is 47952. Only whole blocks come out, which
    // means 94 blocks (48128) or 95 (48640) pass.
    EXPECT_GT(pulled, expected - 2 * 512 - 64);
    EXPECT_LE(pulled, expected);
    // The tolerance allows for the small ripple of resampling, while silence or a changed level
    // would fall outside it.
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST(VSFilter, SixChannelsWithoutALayoutTakeTheDefaultLayout)
{
    VSFilter filter;
    const StreamDescription in = AudioDescription(48000, 6, 0, AV_SAMPLE_FMT_FLTP, 1024);
    // Both layouts are 0 and the rates are equal, so what changes is planar float to interleaved
    // float and the block size.
    const StreamDescription out = AudioDescription(48000, 6, 0, AV_SAMPLE_FMT_FLT, 256);
    ASSERT_GE(filter.InitAudio(in, out), 0);
    FramePtr frame = SineFrame(48000, 6, 1024, 0);
    ASSERT_EQ(filter.Push(frame.get()), 0);
    FramePtr got = NewFrame();
    int frames = 0;
    while (filter.Pull(got.get()) == 0)
    {
        EXPECT_EQ(got->nb_samples, 256);
        EXPECT_EQ(got->format, AV_SAMPLE_FMT_FLT);
        EXPECT_EQ(got->ch_layout.nb_channels, 6);
        // SineFrame stamps its frames with FFmpeg's default layout as well, so input, graph and
        // output all name the same six channels.
        EXPECT_EQ(got->ch_layout.u.mask, DefaultMask(6));
        ++frames;
    }
    // 1024 samples hold four blocks of 256; one may still be inside the graph.
    EXPECT_GE(frames, 3);
}

TEST(VSFilter, PullBeforeAnyPushAsksToTryAgainAndLeavesTheFrameEmpty)
{
    VSFilter filter;
    ASSERT_GE(filter.InitAudio(AudioDescription(44100, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, 1024),
                               AudioDescription(48000, 2, 0, AV_SAMPLE_FMT_FLTP, 512)),
              0);
    FramePtr got = SineFrame(48000, 2, 64, 0);  // a filled frame is emptied by the pull
    // EAGAIN means that more input is needed, not that the graph is broken, so a caller can push
    // and pull again.
    EXPECT_EQ(filter.Pull(got.get()), AVERROR(EAGAIN));
    EXPECT_EQ(got->nb_samples, 0);
    EXPECT_EQ(got->data[0], nullptr);
    // A null frame is accepted with 0, unlike a frame offered to an unconfigured filter, which
    // gets 1.
    EXPECT_EQ(filter.Push(nullptr), 0);
}

TEST(VSFilter, PicturesAreConvertedInFormatAndSize)
{
    VSFilter filter;
    const StreamDescription in = VideoDescription(64, 48, AV_PIX_FMT_YUV422P, 25, 1);
    const StreamDescription out = VideoDescription(32, 24, AV_PIX_FMT_YUV420P, 25, 1);
    ASSERT_EQ(filter.InitVideo(in, out, ""), 0);
    EXPECT_TRUE(filter.configured);
    FramePtr frame = PictureFrame(64, 48, AV_PIX_FMT_YUV422P, 0);
    ASSERT_EQ(filter.Push(frame.get()), 0);
    FramePtr got = NewFrame();
    ASSERT_EQ(filter.Pull(got.get()), 0);
    EXPECT_EQ(got->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(got->width, 32);
    EXPECT_EQ(got->height, 24);
    // The luma ramp survives the halving: dark on the left, bright on the right.
    EXPECT_LT(got->data[0][12 * got->linesize[0] + 1], 40);
    // Output column 30 covers source columns 60 and 61, whose luma is 203 and 206. Column 1 covers
    // 2 and 3, at 22 and 25, so both limits leave room for the scaler's filter.
    EXPECT_GT(got->data[0][12 * got->linesize[0] + 30], 190);
    // The chroma plane of a 32x24 4:2:0 picture is 16x12, so this is its centre. Flat grey must
    // stay grey through both conversions.
    EXPECT_NEAR(got->data[1][6 * got->linesize[1] + 8], 128, 2);
}

TEST(VSFilter, WithNothingToChangeOnlyTheExtraFiltersRun)
{
    struct Case
    {
        const char* extra;
        int leftOfRow;  // expected luma at x = 0
    };
    // Mirroring brings the last column, x = 63, to the left edge: 16 + 196 = 212.
    const Case cases[] = {{"", 16}, {"hflip", 16 + 63 * 200 / 64}};
    for (const Case& c : cases)
    {
        VSFilter filter;
        const StreamDescription d = VideoDescription(64, 48, AV_PIX_FMT_YUV420P, 25, 1);
        ASSERT_EQ(filter.InitVideo(d, d, c.extra), 0) << c.extra;
        EXPECT_EQ(filter.extraFilters, c.extra);
        FramePtr frame = PictureFrame(64, 48, AV_PIX_FMT_YUV420P, 0);
        ASSERT_EQ(filter.Push(frame.get()), 0);
        FramePtr got = NewFrame();
        ASSERT_EQ(filter.Pull(got.get()), 0) << c.extra;
        EXPECT_EQ(got->width, 64);
        EXPECT_EQ(got->format, AV_PIX_FMT_YUV420P);
        // No conversion takes place, so the luma must match exactly, without a tolerance.
        EXPECT_EQ(got->data[0][5 * got->linesize[0]], c.leftOfRow) << c.extra;
    }
}

TEST(VSFilter, ABrokenGraphIsReportedAndLeftUnconfigured)
{
    const StreamDescription d = VideoDescription(64, 48, AV_PIX_FMT_YUV420P, 25, 1);
    VSFilter video;
    // The two descriptions are equal, so the unknown filter name is the only thing that can make
    // the graph fail.
    EXPECT_LT(video.InitVideo(d, d, "nosuchfilter"), 0);
    EXPECT_FALSE(video.configured);
    // An unconfigured filter refuses frames instead of crashing.
    FramePtr frame = PictureFrame(64, 48, AV_PIX_FMT_YUV420P, 0);
    // The refusal is a positive 1, not a negative FFmpeg error, so a caller testing only for
    // results below 0 would miss it.
    EXPECT_EQ(video.Push(frame.get()), 1);
    FramePtr got = NewFrame();
    EXPECT_LT(video.Pull(got.get()), 0);

    VSFilter audio;
    StreamDescription out = AudioDescription(48000, 2, 0, AV_SAMPLE_FMT_FLTP, 512);
    // -1 is AV_SAMPLE_FMT_NONE. For video an unset format means no change, but here it makes the
    // setup fail.
    out.format = -1;
    EXPECT_LT(audio.InitAudio(AudioDescription(44100, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, 1024), out), 0);
    EXPECT_FALSE(audio.configured);

    // A filter built again drops its first graph and works with the second.
    ASSERT_EQ(video.InitVideo(d, d, ""), 0);
    // This is the frame refused earlier: the refusal must have left its picture intact.
    EXPECT_EQ(video.Push(frame.get()), 0);
    EXPECT_EQ(video.Pull(got.get()), 0);
}

TEST(VSFilter, StreamsOfFfmpegMadeFilesAreDescribed)
{
    struct Case
    {
        std::filesystem::path file;
        int32_t kind;
    };
    // A 44.1 kHz stereo AAC track, whose container names its channel layout.
    vxtest::TempFolder temp;
    const std::filesystem::path track = temp / "tone.m4a";
    // The sine source is mono, and -ac 2 turns it into the stereo track expected below.
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2",
                                   "-c:a", "aac", track.string()}));
    const Case cases[] = {{assettest::GetMedia().clip, StreamDescription::kVideo}, {track, StreamDescription::kAudio}};
    for (const Case& c : cases)
    {
        AVFormatContext* container = nullptr;
        ASSERT_EQ(avformat_open_input(&container, c.file.c_str(), nullptr, nullptr), 0) << c.file;
        // Reads some packets to fill in what a container header may lack, such as the frame rate
        // or the sample format.
        ASSERT_GE(avformat_find_stream_info(container, nullptr), 0);
        const AVStream* stream = container->streams[0];
        const StreamDescription d = DescribeStream(stream, container);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.streamIndex, 0);
        EXPECT_EQ(d.codecId, stream->codecpar->codec_id);
        EXPECT_EQ(d.timeBase.num, stream->time_base.num);
        EXPECT_EQ(d.timeBase.den, stream->time_base.den);
        EXPECT_EQ(d.secondTimeBase.den, d.timeBase.den);
        if (c.kind == StreamDescription::kVideo)
        {
            EXPECT_EQ(d.width, 320);
            EXPECT_EQ(d.height, 240);
            // The lower limit of 1 on the denominator avoids a division by zero when the rate is
            // unknown. The division drops fractions, so 30000/1001 would give 29 and fail.
            EXPECT_EQ(d.frameRate.num / std::max(d.frameRate.den, 1), 30);
            EXPECT_EQ(d.format, AV_PIX_FMT_YUV420P);
            EXPECT_FALSE(d.extradata.empty());
            // Unset fields do not share one value: the sample rate of a picture stream is 0, while
            // the width of a sound stream is -1.
            EXPECT_EQ(d.sampleRate, 0);
        }
        else
        {
            EXPECT_EQ(d.sampleRate, 44100);
            EXPECT_EQ(d.channels, 2);
            EXPECT_EQ(d.channelLayout, AV_CH_LAYOUT_STEREO);
            EXPECT_EQ(d.format, AV_SAMPLE_FMT_FLTP);
            EXPECT_EQ(d.samplesPerFrame, 1024);
            EXPECT_EQ(d.width, -1);
        }
        // Frees the streams as well, so every check that reads the stream pointer has to come
        // before it.
        avformat_close_input(&container);
    }
    // A missing stream leaves every field at its default.
    const StreamDescription none = DescribeStream(nullptr, nullptr);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.streamIndex, -1);
}

TEST(VSFilter, AFileTrackFeedsTheResampler)
{
    // The 48 kHz stereo file decoded and resampled for a 44.1 kHz context in 441-frame blocks.
    // The file names no channel layout, so the graph takes the default one for two channels.
    AVFormatContext* container = nullptr;
    ASSERT_EQ(avformat_open_input(&container, assettest::GetMedia().wav.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(container, nullptr), 0);
    const AVStream* stream = container->streams[0];
    const StreamDescription in = DescribeStream(stream, container);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    // The decoder needs the stream's rate, channels and setup data before it is opened.
    ASSERT_GE(avcodec_parameters_to_context(decoder, stream->codecpar), 0);
    ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);

    VSFilter filter;
    StreamDescription decoded = in;
    // The graph must be told the format of the frames it will receive, and that is the opened
    // decoder's choice.
    decoded.format = decoder->sample_fmt;
    ASSERT_GE(filter.InitAudio(decoded, AudioDescription(44100, 2, 0, AV_SAMPLE_FMT_FLTP, 441)), 0);

    AVPacket* packet = av_packet_alloc();
    FramePtr frame = NewFrame();
    FramePtr got = NewFrame();
    int64_t pulled = 0;
    // Neither decoder nor graph is flushed at the end of the file, so the last samples may stay
    // inside.
    while (av_read_frame(container, packet) >= 0)
    {
        // One packet can give several frames, and each frame several blocks, so both are drained
        // before the next packet is read.
        if (avcodec_send_packet(decoder, packet) == 0)
            while (avcodec_receive_frame(decoder, frame.get()) == 0)
            {
                EXPECT_EQ(filter.Push(frame.get()), 0);
                while (filter.Pull(got.get()) == 0)
                {
                    EXPECT_EQ(got->nb_samples, 441);
                    EXPECT_EQ(got->sample_rate, 44100);
                    EXPECT_EQ(got->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);
                    pulled += got->nb_samples;
                }
            }
        // av_read_frame hands over a new reference each time; without this release every packet's
        // data would leak.
        av_packet_unref(packet);
    }
    // One second of sound, less what is still held inside the graph.
    EXPECT_GT(pulled, 44100 - 3 * 441);
    // A second holds 100 blocks of 441, and the lower bound of 42777 is exactly 97, so 98 to 100
    // blocks pass.
    EXPECT_LE(pulled, 44100);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&container);
}

// Layouts are channel masks: one holding the 32nd channel bit (front wide left) is handed to
// the source as the same mask, not as a negative number that names other channels.
TEST(VSFilter, ALayoutWithTheHighestChannelBitIsKept)
{
    // The mask is 0x80000003. Widened from a signed 32-bit number it would become
    // 0xFFFFFFFF80000003, with bits 32 to 63 set as well.
    const uint32_t layout = static_cast<uint32_t>(AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_WIDE_LEFT);
    ASSERT_EQ(layout & 0x80000000u, 0x80000000u);
    VSFilter filter;
    const StreamDescription in = AudioDescription(48000, 3, layout, AV_SAMPLE_FMT_FLTP, 1024);
    const StreamDescription out = AudioDescription(48000, 3, layout, AV_SAMPLE_FMT_FLTP, 256);
    ASSERT_GE(filter.InitAudio(in, out), 0);
    ASSERT_TRUE(filter.configured);
    FramePtr frame = SineFrame(48000, 3, 1024, 0);
    // SineFrame gave the frame the default layout for three channels. It is replaced so that the
    // frame names the same channels as the graph's source.
    av_channel_layout_uninit(&frame->ch_layout);
    ASSERT_EQ(av_channel_layout_from_mask(&frame->ch_layout, layout), 0);
    ASSERT_EQ(filter.Push(frame.get()), 0);
    FramePtr got = NewFrame();
    int frames = 0;
    while (filter.Pull(got.get()) == 0)
    {
        EXPECT_EQ(got->ch_layout.nb_channels, 3);
        // Compared over all 64 bits, so any extra high channel bit shows up.
        EXPECT_EQ(got->ch_layout.u.mask, uint64_t{layout});
        ++frames;
    }
    EXPECT_GE(frames, 3);
}
