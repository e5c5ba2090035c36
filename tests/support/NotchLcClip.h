// NotchLC clips and ffmpeg's decode of them, for programs that link libavformat, libavcodec and
// LZ4: the LZ4 packet around a payload (ffmpeg's reader takes the stored form at the wrong
// offset, so clips meant for it are LZ4), a QuickTime file of packets, and ffmpeg's picture
// of a packet, turned to RGBA 8-bit with the decoder's own colour conversion.
#pragma once

#include "support/MovPackets.h"
#include "support/NotchLcEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vxtest
{
inline std::vector<uint8_t> NotchLcLz4Packet(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> body(size_t(LZ4_compressBound(int(payload.size()))));
    body.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(payload.data()),
                                            reinterpret_cast<char*>(body.data()), int(payload.size()), int(body.size()))));
    std::vector<uint8_t> packet = NotchLcStoredPacket(payload);
    packet.resize(16 + body.size());
    const uint32_t words[2] = {uint32_t(body.size()), 1u};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i) packet[8 + 4 * w + i] = uint8_t(words[w] >> (8 * i));
    std::memcpy(packet.data() + 16, body.data(), body.size());
    return packet;
}

// A QuickTime file of NotchLC packets at fps frames per second.
inline bool WriteNotchLcMovFile(const std::filesystem::path& path, const std::vector<std::vector<uint8_t>>& packets,
                                int width, int height, int fps = 25)
{
    return WriteMovOfPackets(path, AV_CODEC_ID_NOTCHLC, MKTAG('n', 'c', 'l', 'c'), width, height, packets, fps);
}

// The NotchLC decoder's colour conversion (analogue YUV, red first) of 0..1 values, quantised.
inline void NotchLcYuvToRgba8(float y, float u, float v, float a, uint8_t* out)
{
    const float up = (2.0f * u - 1.0f) * 0.436f, vp = (2.0f * v - 1.0f) * 0.615f;
    const float rgba[4] = {y + 1.14f * vp, y - 0.395f * up - 0.581f * vp, y + 2.033f * up, a};
    for (int c = 0; c < 4; ++c) out[c] = uint8_t(std::floor(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f + 0.5f));
}

// Decodes packets with ffmpeg's NotchLC decoder: one RGBA picture (rows top first) per packet
// it decodes, in order; a packet it refuses gives an empty picture.
class FfmpegNotchLc
{
public:
    explicit FfmpegNotchLc(int threads = 1)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NOTCHLC);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = threads;
        if (avcodec_open2(m_context, codec, nullptr) < 0) avcodec_free_context(&m_context);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~FfmpegNotchLc()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    FfmpegNotchLc(const FfmpegNotchLc&) = delete;
    FfmpegNotchLc& operator=(const FfmpegNotchLc&) = delete;
    bool Open() const { return m_context != nullptr; }

    // ffmpeg's own planes (12-bit YUVA 4:4:4) of one packet; false when it refuses it.
    bool DecodePlanes(const std::vector<uint8_t>& packet)
    {
        if (!m_context) return false;
        av_packet_unref(m_packet);
        if (av_new_packet(m_packet, int(packet.size())) < 0) return false;
        std::memcpy(m_packet->data, packet.data(), packet.size());
        m_packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(m_context, m_packet) < 0) return false;
        return avcodec_receive_frame(m_context, m_frame) >= 0;
    }
    const AVFrame* Frame() const { return m_frame; }

    std::vector<uint8_t> DecodeRgba(const std::vector<uint8_t>& packet)
    {
        if (!DecodePlanes(packet)) return {};
        const int w = m_frame->width, h = m_frame->height;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        auto at = [&](int plane, int x, int y) {
            return float(reinterpret_cast<const uint16_t*>(m_frame->data[plane] + size_t(y) * m_frame->linesize[plane])[x]) /
                   4095.0f;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                NotchLcYuvToRgba8(at(0, x, y), at(1, x, y), at(2, x, y), m_frame->data[3] ? at(3, x, y) : 1.0f,
                                  &rgba[(size_t(y) * w + x) * 4]);
        return rgba;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};
}  // namespace vxtest
