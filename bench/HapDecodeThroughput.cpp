// HAP and HAP Q at 1920 x 1080 with film-grain content (little for Snappy to find), made by
// ffmpeg in a temporary folder: every frame goes through the unwrap with its parallel chunk
// decode and the compressed upload, against snappy::RawUncompress of the very same chunks on
// the same worker threads in the same run; the goal is at least 0.8 of Snappy's bytes per
// second. Then the upload and draw of one 1080p frame on the headless renderer (llvmpipe here):
// planar YUV through the YUV drawer, DXT1 and DXT5 through the HAP renderer, each ended with
// glFinish.
#include "assets/playback/decoding/HapDecode.h"
#include "assets/playback/decoding/HapOpenGLRenderer.h"
#include "assets/playback/decoding/YuvRender.h"
#include "core/util/GlFbo.h"
#include "platform/ParallelFor.h"
#include "platform/ProcessLauncher.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <epoxy/gl.h>
#include <snappy.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 1920, kHeight = 1080;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool MakeClip(const std::filesystem::path& path, const char* format, int chunks, int frames)
{
    const std::string source = "testsrc2=size=1920x1080:rate=60,noise=alls=6:allf=t";
    const vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(
        {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-frames:v", std::to_string(frames),
         "-c:v", "hap", "-format", format, "-compressor", "snappy", "-chunks", std::to_string(chunks), path.string()},
        std::chrono::minutes(5));
    if (!r.Succeeded()) std::fprintf(stderr, "ffmpeg failed: %s\n", r.err.c_str());
    return r.Succeeded();
}

struct Clip
{
    std::uint32_t tag = 0;
    int width = 0, height = 0;
    std::vector<Bytes> packets;
};

Clip ReadClip(const std::filesystem::path& path)
{
    Clip clip;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return clip;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream >= 0)
    {
        clip.tag = format->streams[stream]->codecpar->codec_tag;
        clip.width = format->streams[stream]->codecpar->width;
        clip.height = format->streams[stream]->codecpar->height;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream) clip.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return clip;
}

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// The Snappy chunks of a complex texture section (the frame's only section), for the
// reference decode; well-formed ffmpeg output is assumed here.
struct RawChunk
{
    const char* source;
    std::size_t size;
    std::size_t offset;  // in the output
    bool snappy;         // else stored as it is
};
std::vector<RawChunk> ChunksOf(const Bytes& packet)
{
    std::vector<RawChunk> chunks;
    const std::uint8_t* section = nullptr;
    std::size_t length = 0;
    unsigned type = 0;
    if (HapGetSection(packet.data(), packet.size(), 0, &section, &length, &type) != 0) return chunks;
    if ((type & 0xF0) == 0xB0 || (type & 0xF0) == 0xA0)  // one plain section
    {
        const bool snappy = (type & 0xF0) == 0xB0;
        chunks.push_back({reinterpret_cast<const char*>(section), length, 0, snappy});
        return chunks;
    }
    if ((type & 0xF0) != 0xC0) return chunks;
    const std::size_t containerLength = U32(section) & 0xFFFFFF;
    const std::uint8_t* p = section + 4;
    const std::uint8_t* end = p + containerLength;
    const std::uint8_t *compressors = nullptr, *sizes = nullptr, *offsets = nullptr;
    std::size_t count = 0;
    while (p < end)
    {
        const std::size_t len = U32(p) & 0xFFFFFF;
        if (p[3] == 0x02) compressors = p + 4;
        if (p[3] == 0x03)
        {
            sizes = p + 4;
            count = len / 4;
        }
        if (p[3] == 0x04) offsets = p + 4;
        p += 4 + len;
    }
    const char* data = reinterpret_cast<const char*>(end);
    std::size_t in = 0, out = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t size = U32(sizes + 4 * i);
        const std::size_t at = offsets ? U32(offsets + 4 * i) : in;
        const bool snappy = compressors[i] == 0x0B;
        std::size_t produced = size;
        if (snappy) snappy::GetUncompressedLength(data + at, size, &produced);
        chunks.push_back({data + at, size, out, snappy});
        in += size;
        out += produced;
    }
    return chunks;
}

void RunThroughput(const char* name, const std::filesystem::path& path)
{
    const Clip clip = ReadClip(path);
    if (clip.packets.empty()) return;
    const auto info = MakeHapTextureInfo(clip.tag, clip.width, clip.height);
    Bytes output(info->decompressedSize[0]);
    HAPOpenGLRenderer renderer;
    renderer.Init(*info);
    std::vector<std::vector<RawChunk>> chunks;
    for (const Bytes& packet : clip.packets) chunks.push_back(ChunksOf(packet));
    const double bytes = double(info->decompressedSize[0]) * clip.packets.size();
    std::size_t stored = 0;
    for (const std::vector<RawChunk>& frame : chunks)
        for (const RawChunk& c : frame) stored += c.snappy ? 1 : 0;

    // The best of five passes on each side (the first also warms caches and the pool), the two
    // sides taking turns, so that load from elsewhere on the machine touches both alike.
    Clock::duration bestUnwrap = Clock::duration::max(), bestUpload{}, bestSnappy = Clock::duration::max();
    int failed = 0;
    for (int pass = 0; pass < 5; ++pass)
    {
        Clock::duration unwrap{}, upload{}, snappyTime{};
        for (const Bytes& packet : clip.packets)
        {
            HapOutputBuffer out{output.data(), output.size(), 0};
            const Clock::time_point t0 = Clock::now();
            failed += HapUnwrapFrame(packet.data(), packet.size(), *info, std::span<HapOutputBuffer>(&out, 1)) != 0;
            const Clock::time_point t1 = Clock::now();
            renderer.Upload(0, output.data(), output.size());
            glFinish();
            upload += Clock::now() - t1;
            unwrap += t1 - t0;
        }
        for (const std::vector<RawChunk>& frame : chunks)
        {
            const Clock::time_point t0 = Clock::now();
            vxplatform::ParallelFor(frame.size(), [&](std::size_t i) {
                char* out = reinterpret_cast<char*>(output.data()) + frame[i].offset;
                if (frame[i].snappy)
                    snappy::RawUncompress(frame[i].source, frame[i].size, out);
                else
                    std::memcpy(out, frame[i].source, frame[i].size);
            });
            snappyTime += Clock::now() - t0;
        }
        if (unwrap < bestUnwrap)
        {
            bestUnwrap = unwrap;
            bestUpload = upload;
        }
        bestSnappy = std::min(bestSnappy, snappyTime);
    }
    {
        const Clock::duration unwrap = bestUnwrap, upload = bestUpload, snappyTime = bestSnappy;
        const double ours = bytes / Seconds(unwrap) / 1e9, theirs = bytes / Seconds(snappyTime) / 1e9;
        std::printf("%-6s %zu frames, %zu chunks/frame, %zu pool threads: unwrap %.3f GB/s, snappy::RawUncompress %.3f GB/s, "
                    "ratio %.2f (goal >= 0.80); unwrap+upload %.3f GB/s (upload %.2f ms/frame); %zu Snappy chunks%s\n",
                    name, clip.packets.size(), chunks.front().size(), vxplatform::ParallelForThreads(), ours, theirs,
                    ours / theirs, bytes / Seconds(unwrap + upload) / 1e9,
                    Seconds(upload) * 1000 / clip.packets.size(), stored, failed ? " FAILED FRAMES" : "");
    }
}

// Upload and draw of one 1080p frame, averaged over `frames` frames.
void RunDrawCosts(const Clip& dxt1, const Clip& dxt5)
{
    GlFbo::Format format;
    GlFboRef target = GlFbo::Create(kWidth, kHeight, format);
    const int frames = 30;

    // Planar YUV: three planes uploaded and converted.
    {
        std::vector<std::uint8_t> planes[3] = {Bytes(kWidth * kHeight, 100), Bytes(kWidth * kHeight / 4, 90),
                                               Bytes(kWidth * kHeight / 4, 160)};
        yuv::Planes p;
        p.width = kWidth;
        p.height = kHeight;
        for (int i = 0; i < 3; ++i)
        {
            p.data[i] = planes[i].data();
            p.linesize[i] = i == 0 ? kWidth : kWidth / 2;
        }
        yuv::Render render;
        render.Init();
        target->Bind();
        SetTargetViewport(kWidth, kHeight);
        render.Draw(p, glm::vec4(1));
        glFinish();
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < frames; ++i)
        {
            planes[0][i] = static_cast<std::uint8_t>(i);  // a changing frame
            render.Draw(p, glm::vec4(1));
            glFinish();
        }
        const double totalMs = Seconds(Clock::now() - t0) * 1000 / frames;
        // The upload alone: the same three plane updates into the drawer's own textures.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const Clock::time_point u0 = Clock::now();
        for (int i = 0; i < frames; ++i)
        {
            planes[0][i] = static_cast<std::uint8_t>(i + 1);
            for (int plane = 0; plane < 3; ++plane)
            {
                glBindTexture(GL_TEXTURE_2D, render.GetTexture(plane));
                const int w = plane == 0 ? kWidth : kWidth / 2, h = plane == 0 ? kHeight : kHeight / 2;
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, planes[plane].data());
            }
            glFinish();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const double uploadMs = Seconds(Clock::now() - u0) * 1000 / frames;
        std::printf("YUV 4:2:0 1080p: upload %.2f ms/frame, draw %.2f ms/frame (together %.2f)\n", uploadMs,
                    totalMs - uploadMs, totalMs);
    }
    for (const Clip* clip : {&dxt1, &dxt5})
    {
        if (clip->packets.empty()) continue;
        const auto info = MakeHapTextureInfo(clip->tag, clip->width, clip->height);
        Bytes blocks(info->decompressedSize[0]);
        HapOutputBuffer out{blocks.data(), blocks.size(), 0};
        HapUnwrapFrame(clip->packets[0].data(), clip->packets[0].size(), *info, std::span<HapOutputBuffer>(&out, 1));
        HAPOpenGLRenderer renderer;
        renderer.Init(*info);
        renderer.BuildProgram(clip->tag);
        target->Bind();
        SetTargetViewport(kWidth, kHeight);
        Clock::duration upload{}, draw{};
        for (int i = 0; i < frames; ++i)
        {
            const Clock::time_point t0 = Clock::now();
            renderer.Upload(0, blocks.data(), blocks.size());
            glFinish();
            const Clock::time_point t1 = Clock::now();
            renderer.Draw(GlRect{0, 0, float(kWidth), float(kHeight)});
            glFinish();
            draw += Clock::now() - t1;
            upload += t1 - t0;
        }
        std::printf("%s 1080p: upload %.2f ms/frame, draw %.2f ms/frame\n", clip == &dxt1 ? "DXT1" : "DXT5 (HAP Q)",
                    Seconds(upload) * 1000 / frames, Seconds(draw) * 1000 / frames);
    }
}
}  // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vx_hapbench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    vxapp::EglHeadlessContext context;
    if (!context.Create(vxapp::RendererOptions{}))
    {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    const int chunks = static_cast<int>(vxplatform::ParallelForThreads());
    const int frames = 120;
    const std::filesystem::path hap = folder / "grain_hap.mov", hapq = folder / "grain_hapq.mov";
    const std::filesystem::path hap1 = folder / "grain_hap_1chunk.mov", hapq1 = folder / "grain_hapq_1chunk.mov";
    if (!MakeClip(hap, "hap", chunks, frames) || !MakeClip(hapq, "hap_q", chunks, frames) ||
        !MakeClip(hap1, "hap", 1, frames) || !MakeClip(hapq1, "hap_q", 1, frames))
        return 1;
    std::printf("LP_NUM_THREADS=%s, cores %u\n", std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)",
                std::thread::hardware_concurrency());
    RunThroughput("DXT1", hap);
    RunThroughput("DXT5", hapq);
    // One chunk per frame: a single thread on both sides.
    RunThroughput("DXT1", hap1);
    RunThroughput("DXT5", hapq1);
    RunDrawCosts(ReadClip(hap), ReadClip(hapq));
    ReleaseDrawResources();
    std::filesystem::remove_all(folder);
    return 0;
}
