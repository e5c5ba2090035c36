// A Matroska file whose video frames are laced together into one block, so that only the first
// frame carries a time: libavformat hands the others on with neither a presentation nor a
// decoding time. libavformat's own writer never laces video, so the file is put together here.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vxtest
{
namespace laced_mkv
{
using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// An element: its id bytes, its size as an eight-byte variable-length integer, its data.
inline Bytes Element(const Bytes& id, const Bytes& data)
{
    Bytes out = id;
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) out.push_back(uint8_t(uint64_t(data.size()) >> shift));
    Append(out, data);
    return out;
}

inline Bytes Unsigned(const Bytes& id, uint64_t value)
{
    Bytes data;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (!data.empty() || (value >> shift) != 0 || shift == 0) data.push_back(uint8_t(value >> shift));
    return Element(id, data);
}

inline Bytes Text(const Bytes& id, const char* text) { return Element(id, Bytes(text, text + std::char_traits<char>::length(text))); }

inline void Le(Bytes& to, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) to.push_back(uint8_t(value >> (8 * i)));
}
}  // namespace laced_mkv

// The video packets of a file, in order.
inline std::vector<std::vector<uint8_t>> ReadVideoPackets(const std::filesystem::path& path)
{
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return packets;
    avformat_find_stream_info(in, nullptr);
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(in, packet) >= 0)
    {
        if (packet->stream_index == video) packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&in);
    return packets;
}

// Writes the packets (fewer than 256) as one Xiph-laced block at time 0 of a Matroska video
// track of the four-character tag, with no frame duration; false when the file cannot be written.
inline bool WriteLacedMatroska(const std::filesystem::path& path, uint32_t tag, int width, int height,
                               const std::vector<std::vector<uint8_t>>& packets)
{
    using namespace laced_mkv;
    if (packets.empty() || packets.size() > 255) return false;
    const Bytes header = Element({0x1A, 0x45, 0xDF, 0xA3},
                                 [&] {
                                     Bytes b = Unsigned({0x42, 0x86}, 1);
                                     Append(b, Unsigned({0x42, 0xF7}, 1));
                                     Append(b, Unsigned({0x42, 0xF2}, 4));
                                     Append(b, Unsigned({0x42, 0xF3}, 8));
                                     Append(b, Text({0x42, 0x82}, "matroska"));
                                     Append(b, Unsigned({0x42, 0x87}, 4));
                                     Append(b, Unsigned({0x42, 0x85}, 2));
                                     return b;
                                 }());
    Bytes info = Unsigned({0x2A, 0xD7, 0xB1}, 1000000);
    Append(info, Text({0x4D, 0x80}, "vxtest"));
    Append(info, Text({0x57, 0x41}, "vxtest"));
    // The video-for-windows bitmap header that names the codec by its tag.
    Bytes bitmap;
    Le(bitmap, 40, 4);
    Le(bitmap, uint32_t(width), 4);
    Le(bitmap, uint32_t(height), 4);
    Le(bitmap, 1, 2);
    Le(bitmap, 24, 2);
    Le(bitmap, tag, 4);
    for (int i = 0; i < 5; ++i) Le(bitmap, 0, 4);
    Bytes video = Unsigned({0xB0}, uint64_t(width));
    Append(video, Unsigned({0xBA}, uint64_t(height)));
    Bytes track = Unsigned({0xD7}, 1);
    Append(track, Unsigned({0x73, 0xC5}, 1));
    Append(track, Unsigned({0x83}, 1));
    Append(track, Text({0x86}, "V_MS/VFW/FOURCC"));
    Append(track, Element({0x63, 0xA2}, bitmap));
    Append(track, Element({0xE0}, video));
    // Track 1, time 0, a key frame, Xiph lacing: the count less one, then every size but the last.
    Bytes block = {0x81, 0x00, 0x00, 0x82, uint8_t(packets.size() - 1)};
    for (size_t i = 0; i + 1 < packets.size(); ++i)
    {
        size_t size = packets[i].size();
        for (; size >= 255; size -= 255) block.push_back(0xFF);
        block.push_back(uint8_t(size));
    }
    for (const auto& packet : packets) Append(block, packet);
    Bytes cluster = Unsigned({0xE7}, 0);
    Append(cluster, Element({0xA3}, block));
    Bytes segment = Element({0x15, 0x49, 0xA9, 0x66}, info);
    Append(segment, Element({0x16, 0x54, 0xAE, 0x6B}, Element({0xAE}, track)));
    Append(segment, Element({0x1F, 0x43, 0xB6, 0x75}, cluster));
    Bytes file = header;
    Append(file, Element({0x18, 0x53, 0x80, 0x67}, segment));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}
}  // namespace vxtest
