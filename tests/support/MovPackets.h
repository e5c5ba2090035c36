// A QuickTime file of ready-made video packets, written with libavformat: for codecs whose clips
// the tests make by hand (ffmpeg has no encoder for them, or none for the sizes a test needs).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vxtest
{
// One key frame a packet at fps frames per second; false when a step of the writing fails.
inline bool WriteMovOfPackets(const std::filesystem::path& path, AVCodecID codec, uint32_t tag, int width, int height,
                              const std::vector<std::vector<uint8_t>>& packets, int fps = 25)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mov", path.c_str()) < 0) return false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = codec;
    stream->codecpar->codec_tag = tag;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->time_base = {1, fps};
    stream->avg_frame_rate = {fps, 1};
    bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    for (size_t i = 0; ok && i < packets.size(); ++i)
    {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, int(packets[i].size()));
        std::memcpy(p->data, packets[i].data(), packets[i].size());
        p->pts = p->dts = av_rescale_q(int64_t(i), {1, fps}, stream->time_base);
        p->duration = av_rescale_q(1, {1, fps}, stream->time_base);
        p->flags |= AV_PKT_FLAG_KEY;
        p->stream_index = 0;
        ok = av_interleaved_write_frame(out, p) >= 0;
        av_packet_free(&p);
    }
    ok = ok && av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}
}  // namespace vxtest
