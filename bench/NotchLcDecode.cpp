// NotchLC at 1920 x 1080, with and without alpha: each frame unwrapped from its LZ4 packet on
// the CPU, decoded by the GL compute passes and read back as RGBA, against ffmpeg's own
// NotchLC decoder (libavcodec, the same packets, as many threads as the software GL uses) in
// the same run. Frames come from the tests' encoder (ten pictures, cycled). The counters give
// the stage times per frame (unwrap, upload and passes to glFinish, read-back), both totals
// and ours / ffmpeg's time per frame; the goal is at most 1.5 on llvmpipe.
#include "assets/playback/decoding/HpAVPacket.h"
#include "assets/playback/decoding/NotchLcDecoder.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "platform_app/EglHeadlessContext.h"

#include "support/NotchLcClip.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 1920, kHeight = 1080, kPictures = 10, kFramesPerPass = 60;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

vxapp::EglHeadlessContext& Context()
{
    static vxapp::EglHeadlessContext context;
    static const bool made = context.Create(vxapp::RendererOptions{});
    if (!made) std::fprintf(stderr, "no GL context\n");
    return context;
}

const std::vector<Bytes>& Packets(bool alpha)
{
    static std::vector<Bytes> sets[2];
    std::vector<Bytes>& packets = sets[alpha ? 1 : 0];
    if (packets.empty())
    {
        vxtest::NotchLcEncodeOptions options;
        options.alpha = alpha;
        for (int i = 0; i < kPictures; ++i)
        {
            const Bytes picture = vxtest::NotchLcTestPicture(kWidth, kHeight, i, alpha);
            packets.push_back(vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), kWidth, kHeight, options)));
        }
    }
    return packets;
}

int Threads()
{
    if (const char* lp = std::getenv("LP_NUM_THREADS")) return std::max(1, std::atoi(lp));
    return std::max(1, int(std::min(16u, std::thread::hardware_concurrency())));
}

struct Stages
{
    double unwrap = 0, decode = 0, readback = 0, total = 0;
};

// One pass of kFramesPerPass frames through the GPU decoder; false on a failed frame.
bool GpuPass(NotchLCDecompressorGPU_OpenGL& decoder, const std::vector<Bytes>& packets, Bytes& pixels, Stages& out)
{
    HpAVPacket payload;
    Stages s;
    for (int i = 0; i < kFramesPerPass; ++i)
    {
        const Bytes& packet = packets[size_t(i) % packets.size()];
        const Clock::time_point t0 = Clock::now();
        if (ffmpeg::VideoDecoder::UnwrapNotchLc(packet.data(), packet.size(), payload) != 0) return false;
        const Clock::time_point t1 = Clock::now();
        if (!decoder.DecodeFrame(payload.buffers[0], size_t(payload.sizes[0]), 8)) return false;
        glFinish();
        const Clock::time_point t2 = Clock::now();
        glBindTexture(GL_TEXTURE_2D, decoder.OutputTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        const Clock::time_point t3 = Clock::now();
        s.unwrap += Ms(t1 - t0);
        s.decode += Ms(t2 - t1);
        s.readback += Ms(t3 - t2);
    }
    s.total = s.unwrap + s.decode + s.readback;
    out = s;
    return true;
}

// The same frames through libavcodec's decoder: every frame sent and received.
double FfmpegPass(const std::vector<Bytes>& packets, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NOTCHLC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = threads;
    context->thread_type = FF_THREAD_FRAME;
    if (avcodec_open2(context, codec, nullptr) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int received = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFramesPerPass; ++i)
    {
        const Bytes& p = packets[size_t(i) % packets.size()];
        av_new_packet(packet, int(p.size()));
        std::memcpy(packet->data, p.data(), p.size());
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = i;
        if (avcodec_send_packet(context, packet) < 0) break;
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) >= 0) ++received;
    }
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) >= 0) ++received;
    const double ms = Ms(Clock::now() - start);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return received == kFramesPerPass ? ms : -1;
}

void BM_NotchLc1080p(benchmark::State& state)
{
    const bool alpha = state.range(0) != 0;
    Context();
    const std::vector<Bytes>& packets = Packets(alpha);
    NotchLCDecompressorGPU_OpenGL decoder;
    if (!decoder.Ready() || !decoder.InitTextures(kWidth, kHeight))
    {
        state.SkipWithError("no GPU decoder");
        return;
    }
    Bytes pixels(size_t(kWidth) * kHeight * 4);
    const int threads = Threads();
    Stages warm;
    GpuPass(decoder, packets, pixels, warm);  // compiles, first-touches the buffers
    // The best turn on each side, the two taking turns: the machine is shared.
    Stages best;
    best.total = 1e18;
    double theirs = 1e18;
    for (auto _ : state)
    {
        Stages s;
        const double f = FfmpegPass(packets, threads);
        if (!GpuPass(decoder, packets, pixels, s) || f <= 0)
        {
            state.SkipWithError("a frame failed");
            return;
        }
        if (s.total < best.total) best = s;
        theirs = std::min(theirs, f);
        state.SetIterationTime(s.total / 1000.0);
    }
    const double n = kFramesPerPass;
    state.counters["unwrap_ms"] = best.unwrap / n;
    state.counters["gpu_decode_ms"] = best.decode / n;
    state.counters["readback_ms"] = best.readback / n;
    state.counters["ours_ms"] = best.total / n;
    state.counters["ffmpeg_ms"] = theirs / n;
    state.counters["ratio"] = best.total / theirs;
    std::printf("NotchLC 1080p%s, %d threads: unwrap %.2f + upload and passes %.2f + read-back %.2f = %.2f ms/frame; "
                "ffmpeg %.2f ms/frame; ratio %.2f (goal <= 1.5)\n",
                alpha ? " with alpha" : "", threads, best.unwrap / n, best.decode / n, best.readback / n, best.total / n,
                theirs / n, best.total / theirs);
}
}  // namespace

BENCHMARK(BM_NotchLc1080p)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
