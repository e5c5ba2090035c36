#include "assets/playback/decoding/AudioFileDecode.h"

#include "assets/playback/StreamDescription.h"
#include "assets/playback/VSFilter.h"
#include "core/util/MediaFileUrl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Frames per pulled block while decoding a whole file; only the buffer's layout cares.
constexpr int kChunk = 4096;
// A sound longer than this (about 12 hours at 48 kHz) is refused rather than filling memory.
constexpr int64_t kMaxFrames = int64_t(1) << 31;

struct Resources
{
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* filtered = nullptr;
    ~Resources()
    {
        av_frame_free(&filtered);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&container);
    }
};

std::shared_ptr<vxaudio::Buffer> Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return nullptr;
}
}

std::shared_ptr<vxaudio::Buffer> DecodeAudioFile(const std::filesystem::path& path, int sampleRate, std::string* error)
{
    Resources r;
    if (sampleRate <= 0) return Fail(error, "no sample rate");
    if (avformat_open_input(&r.container, MediaFileUrl(path).c_str(), nullptr, nullptr) < 0) return Fail(error, "cannot open the file");
    if (avformat_find_stream_info(r.container, nullptr) < 0) return Fail(error, "no stream information");
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(r.container, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return Fail(error, "no audio stream");
    AVStream* stream = r.container->streams[index];
    r.codec = avcodec_alloc_context3(decoder);
    if (!r.codec || avcodec_parameters_to_context(r.codec, stream->codecpar) < 0) return Fail(error, "no decoder");
    r.codec->thread_count = 0;
    r.codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(r.codec, decoder, nullptr) < 0) return Fail(error, "the decoder does not open");
    const int channels = r.codec->ch_layout.nb_channels;
    if (channels <= 0 || r.codec->sample_rate <= 0) return Fail(error, "no channels");

    StreamDescription in = DescribeStream(stream, r.container);
    in.format = r.codec->sample_fmt;
    in.sampleRate = r.codec->sample_rate;
    in.channels = channels;
    in.channelLayout = r.codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<uint32_t>(r.codec->ch_layout.u.mask) : 0;
    StreamDescription out = in;
    out.format = AV_SAMPLE_FMT_FLTP;
    out.sampleRate = sampleRate;
    out.samplesPerFrame = kChunk;
    VSFilter filter;
    if (filter.InitAudio(in, out) < 0) return Fail(error, "the resampler does not configure");

    r.packet = av_packet_alloc();
    r.decoded = av_frame_alloc();
    r.filtered = av_frame_alloc();
    if (!r.packet || !r.decoded || !r.filtered) return Fail(error, "out of memory");

    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels));
    int64_t inputSamples = 0;
    bool tooLong = false;
    auto drain = [&] {
        while (!tooLong && filter.Pull(r.filtered) == 0)
        {
            const int n = r.filtered->nb_samples;
            const int k = std::min(channels, r.filtered->ch_layout.nb_channels);
            if (r.filtered->format == AV_SAMPLE_FMT_FLTP && n > 0)
                for (int c = 0; c < channels; ++c)
                {
                    auto& plane = planes[static_cast<std::size_t>(c)];
                    const std::size_t at = plane.size();
                    plane.resize(at + static_cast<std::size_t>(n), 0.0f);
                    if (c < k) std::memcpy(plane.data() + at, r.filtered->extended_data[c], static_cast<std::size_t>(n) * sizeof(float));
                }
            if (!planes.empty() && static_cast<int64_t>(planes[0].size()) > kMaxFrames) tooLong = true;
            av_frame_unref(r.filtered);
        }
    };
    auto receive = [&] {
        while (avcodec_receive_frame(r.codec, r.decoded) == 0)
        {
            // A frame whose format changed mid-stream cannot enter the configured graph; it
            // is skipped.
            if (r.decoded->sample_rate == in.sampleRate && r.decoded->format == in.format &&
                r.decoded->ch_layout.nb_channels == channels)
            {
                inputSamples += r.decoded->nb_samples;
                filter.Push(r.decoded);
            }
            av_frame_unref(r.decoded);
            drain();
        }
    };
    while (!tooLong && av_read_frame(r.container, r.packet) >= 0)
    {
        if (r.packet->stream_index == index && avcodec_send_packet(r.codec, r.packet) >= 0) receive();
        av_packet_unref(r.packet);
    }
    avcodec_send_packet(r.codec, nullptr);
    receive();
    // End of input: the resampler and the block filter give what they still hold.
    if (filter.source && av_buffersrc_add_frame_flags(filter.source, nullptr, 0) >= 0) drain();
    if (tooLong) return Fail(error, "the sound is too long");

    // The block filter pads its last block with zeros; the sound ends where the input did.
    const int64_t expected = static_cast<int64_t>(
        std::llround(static_cast<double>(inputSamples) * sampleRate / static_cast<double>(in.sampleRate)));
    const std::size_t frames = std::min<std::size_t>(planes.empty() ? 0 : planes[0].size(), static_cast<std::size_t>(expected));
    if (frames == 0) return Fail(error, "no samples decoded");
    auto buffer = std::make_shared<vxaudio::Buffer>(frames, static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        std::memcpy(buffer->Channel(static_cast<std::size_t>(c)), planes[static_cast<std::size_t>(c)].data(), frames * sizeof(float));
    return buffer;
}
