// Matroska files whose frames are laced together into blocks, so that only the first frame of a
// block carries a time: libavformat hands the others on with neither a presentation nor a
// decoding time when the track gives no frame duration. libavformat's own writer never laces,
// so the files are put together here.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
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

inline Bytes EbmlHeader()
{
    Bytes b = Unsigned({0x42, 0x86}, 1);
    Append(b, Unsigned({0x42, 0xF7}, 1));
    Append(b, Unsigned({0x42, 0xF2}, 4));
    Append(b, Unsigned({0x42, 0xF3}, 8));
    Append(b, Text({0x42, 0x82}, "matroska"));
    Append(b, Unsigned({0x42, 0x87}, 4));
    Append(b, Unsigned({0x42, 0x85}, 2));
    return Element({0x1A, 0x45, 0xDF, 0xA3}, b);
}

// Millisecond times (a time-code scale of 1,000,000 ns).
inline Bytes SegmentInfo()
{
    Bytes info = Unsigned({0x2A, 0xD7, 0xB1}, 1000000);
    Append(info, Text({0x4D, 0x80}, "vxtest"));
    Append(info, Text({0x57, 0x41}, "vxtest"));
    return Element({0x15, 0x49, 0xA9, 0x66}, info);
}

// A video track that names its codec by a four-character tag in a video-for-windows bitmap
// header, with no frame duration.
inline Bytes FourccVideoTrack(uint64_t number, uint32_t tag, int width, int height)
{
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
    Bytes track = Unsigned({0xD7}, number);
    Append(track, Unsigned({0x73, 0xC5}, number));
    Append(track, Unsigned({0x83}, 1));
    Append(track, Text({0x86}, "V_MS/VFW/FOURCC"));
    Append(track, Element({0x63, 0xA2}, bitmap));
    Append(track, Element({0xE0}, video));
    return Element({0xAE}, track);
}

// A block of the track at the time (milliseconds from the cluster's start), a key frame; more
// than one packet are Xiph-laced: the count less one, then every size but the last.
inline Bytes LacedBlock(uint64_t track, int16_t timeMs, const std::vector<Bytes>& packets, size_t first, size_t count)
{
    const bool laced = count > 1;
    Bytes block = {uint8_t(0x80 | track), uint8_t(uint16_t(timeMs) >> 8), uint8_t(timeMs), uint8_t(laced ? 0x82 : 0x80)};
    if (laced)
    {
        block.push_back(uint8_t(count - 1));
        for (size_t i = first; i + 1 < first + count; ++i)
        {
            size_t size = packets[i].size();
            for (; size >= 255; size -= 255) block.push_back(0xFF);
            block.push_back(uint8_t(size));
        }
    }
    for (size_t i = first; i < first + count; ++i) Append(block, packets[i]);
    return Element({0xA3}, block);
}

inline bool WriteFile(const std::filesystem::path& path, const Bytes& tracks, const Bytes& cluster)
{
    Bytes segment = SegmentInfo();
    Append(segment, Element({0x16, 0x54, 0xAE, 0x6B}, tracks));
    Append(segment, Element({0x1F, 0x43, 0xB6, 0x75}, cluster));
    Bytes file = EbmlHeader();
    Append(file, Element({0x18, 0x53, 0x80, 0x67}, segment));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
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
    Bytes cluster = Unsigned({0xE7}, 0);
    Append(cluster, LacedBlock(1, 0, packets, 0, packets.size()));
    return WriteFile(path, FourccVideoTrack(1, tag, width, height), cluster);
}

// A sound track's packets as stored, with what a Matroska track names the codec by.
struct LacedSound
{
    std::string codecId;           // "A_ALAC" ...
    std::vector<uint8_t> codecPrivate;
    int rate = 48000;
    int channels = 2;
    int samplesPerPacket = 4096;   // every packet's length
    std::vector<std::vector<uint8_t>> packets;
};

// The packets of the file's first sound stream, in order, with its rate, channels, packet
// length and codec data as libavformat gives them; false without such a stream.
inline bool ReadSoundPackets(const std::filesystem::path& path, LacedSound& sound)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(in, nullptr);
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream >= 0)
    {
        const AVCodecParameters* par = in->streams[stream]->codecpar;
        sound.rate = par->sample_rate;
        sound.channels = par->ch_layout.nb_channels;
        if (par->frame_size > 0) sound.samplesPerPacket = par->frame_size;
        sound.codecPrivate.assign(par->extradata, par->extradata + par->extradata_size);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(in, packet) >= 0)
        {
            if (packet->stream_index == stream) sound.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&in);
    return stream >= 0 && !sound.packets.empty();
}

// Video frames one block each at the frame rate (track 1, four-character tag), and the sound
// (track 2, no frame duration) in Xiph-laced blocks of perBlock packets, each block at its first
// packet's time: the packets after it in a block carry no time. Blocks in time order, one
// cluster (at most 32 s); false when the file cannot be written.
inline bool WriteLacedSoundMatroska(const std::filesystem::path& path, uint32_t tag, int width, int height, int fps,
                                    const std::vector<std::vector<uint8_t>>& video, const LacedSound& sound,
                                    size_t perBlock)
{
    using namespace laced_mkv;
    if (fps <= 0 || sound.rate <= 0 || perBlock < 1 || perBlock > 255) return false;
    Bytes audio = Element({0xB5}, [&] {
        // SamplingFrequency is a big-endian double.
        const double rate = sound.rate;
        uint64_t bits = 0;
        std::memcpy(&bits, &rate, sizeof bits);
        Bytes b;
        for (int shift = 56; shift >= 0; shift -= 8) b.push_back(uint8_t(bits >> shift));
        return b;
    }());
    Append(audio, Unsigned({0x9F}, uint64_t(sound.channels)));
    Bytes track = Unsigned({0xD7}, 2);
    Append(track, Unsigned({0x73, 0xC5}, 2));
    Append(track, Unsigned({0x83}, 2));
    Append(track, Text({0x86}, sound.codecId.c_str()));
    if (!sound.codecPrivate.empty()) Append(track, Element({0x63, 0xA2}, sound.codecPrivate));
    Append(track, Element({0xE1}, audio));
    Bytes tracks = FourccVideoTrack(1, tag, width, height);
    Append(tracks, Element({0xAE}, track));

    Bytes cluster = Unsigned({0xE7}, 0);
    size_t frame = 0, packet = 0;
    auto videoMs = [&](size_t i) { return int64_t(i) * 1000 / fps; };
    auto soundMs = [&](size_t i) { return int64_t(i) * sound.samplesPerPacket * 1000 / sound.rate; };
    while (frame < video.size() || packet < sound.packets.size())
    {
        const bool takeVideo = packet >= sound.packets.size() || (frame < video.size() && videoMs(frame) <= soundMs(packet));
        const int64_t at = takeVideo ? videoMs(frame) : soundMs(packet);
        if (at > 32767) return false;
        if (takeVideo)
            Append(cluster, LacedBlock(1, int16_t(at), video, frame++, 1));
        else
        {
            const size_t count = std::min(perBlock, sound.packets.size() - packet);
            Append(cluster, LacedBlock(2, int16_t(at), sound.packets, packet, count));
            packet += count;
        }
    }
    return WriteFile(path, tracks, cluster);
}
}  // namespace vxtest
