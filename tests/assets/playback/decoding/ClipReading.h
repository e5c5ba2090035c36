// Reading ffmpeg-made clips in the decoding tests: raw packets of the video stream, decoded
// frames, and the difference of a drawn picture from ffmpeg's own.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


namespace cliptest
{
struct FrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct VideoPackets
{
    std::uint32_t codecTag = 0;
    int codecId = 0;
    int width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> packets;
};

// Every packet of the first video stream, as stored.
inline VideoPackets ReadVideoPackets(const std::filesystem::path& path)
{
    VideoPackets out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream >= 0)
    {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        out.codecTag = par->codec_tag;
        out.codecId = par->codec_id;
        out.width = par->width;
        out.height = par->height;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream) out.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return out;
}

// The first `count` decoded frames of the first video stream, in presentation order.
inline std::vector<FramePtr> DecodeFrames(const std::filesystem::path& path, int count)
{
    std::vector<FramePtr> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(context, codec, nullptr) >= 0)
    {
        AVPacket* packet = av_packet_alloc();
        auto drain = [&] {
            for (;;)
            {
                FramePtr frame(av_frame_alloc());
                if (avcodec_receive_frame(context, frame.get()) < 0) return;
                if (static_cast<int>(frames.size()) < count) frames.push_back(std::move(frame));
            }
        };
        while (static_cast<int>(frames.size()) < count && av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// Mean absolute difference over the colour channels, and the share of channel values that
// differ by more than `far`.
struct Difference
{
    double mean = 0;
    double farShare = 0;
};
inline Difference CompareRgb(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int far)
{
    Difference d;
    if (a.size() != b.size() || a.empty()) return {255, 1};
    std::size_t count = 0, farCount = 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (i % 4 == 3) continue;
        const int diff = std::abs(int(a[i]) - int(b[i]));
        sum += diff;
        farCount += diff > far ? 1 : 0;
        ++count;
    }
    d.mean = sum / count;
    d.farShare = double(farCount) / count;
    return d;
}
}  // namespace cliptest
