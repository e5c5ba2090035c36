// H.264 decoding through the decoder thread and the ring hand-over, against ffmpeg's own
// command line on the same clip and the same number of codec threads.
//
// A 1080p60 testsrc2 clip of 600 frames is made once with ffmpeg into a temporary folder. For
// each thread count (1, and 0 = FFmpeg's automatic choice) one run opens the clip, starts the
// decoder thread and takes every frame in order at its own time, as the render thread would
// when it keeps up; the same run then times `ffmpeg -threads N -i clip -an -f null -`. The
// counters give both frame rates and ours / ffmpeg's time (the goal is at most 1.1).
//
// The clip goes where TMPDIR points. On a disk folder our input reads around the page cache
// while ffmpeg reads from it, so a one-thread run also measures the disk; with TMPDIR=/dev/shm
// (tmpfs, read buffered) both sides read from memory.
#include "assets/playback/decoding/VideoDecoder.h"
#include "assets/playback/decoding/VideoMuxer.h"
#include "platform/ProcessLauncher.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
constexpr int kFrames = 600;
constexpr int kFps = 60;

const fs::path& Clip()
{
    static const fs::path clip = [] {
        const fs::path folder = fs::temp_directory_path() / ("vx_bench_decode_" + std::to_string(getpid()));
        fs::create_directories(folder);
        const fs::path path = folder / "testsrc2_1080p60.mp4";
        const vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(
            {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60",
             "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             path.string()},
            std::chrono::minutes(10));
        if (!r.Succeeded())
            std::fprintf(stderr, "ffmpeg could not make the clip: %s\n", r.err.c_str());
        std::atexit([] { fs::remove_all(Clip().parent_path()); });
        return path;
    }();
    return clip;
}

double DecodeThroughRing(int threads)
{
    auto input = std::make_shared<ffmpeg::VideoMuxer>(Clip());
    if (input->Open() != 0)
        return -1;
    ffmpeg::VideoDecoder decoder(input, 20);
    decoder.SetCodecThreads(threads);
    if (!decoder.Open())
        return -1;
    const auto start = std::chrono::steady_clock::now();
    decoder.StartThread();
    int skipped = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        // Frame i's time snapped to the frame grid, as the player asks for it.
        const int64_t wanted = int64_t(std::llround(double(i) / kFps * 1e6));
        AVFrame* frame = nullptr;
        // Polled, as the render thread does, but without spinning: a spinning consumer would
        // take a core from the codec's threads.
        while ((frame = decoder.TakeFrame(wanted, skipped)) == nullptr)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        av_frame_free(&frame);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return skipped == 0 ? seconds : -1;
}

double DecodeWithFfmpeg(int threads)
{
    const auto start = std::chrono::steady_clock::now();
    const vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(
        {"ffmpeg", "-v", "error", "-nostdin", "-threads", std::to_string(threads), "-i", Clip().string(), "-an", "-f",
         "null", "-"},
        std::chrono::minutes(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r.Succeeded() ? seconds : -1;
}

void BM_H264ThroughDecoderThread(benchmark::State& state)
{
    const int threads = int(state.range(0));
    Clip();
    // The best of the turns on each side: the machine is shared, and the best turn is the
    // one least disturbed.
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state)
    {
        const double a = DecodeThroughRing(threads);
        const double b = DecodeWithFfmpeg(threads);
        if (a <= 0 || b <= 0)
        {
            ours = theirs = -1;
            break;
        }
        ours = std::min(ours, a);
        theirs = std::min(theirs, b);
        state.SetIterationTime(a);
    }
    if (ours <= 0 || theirs <= 0)
    {
        state.SkipWithError("decoding failed");
        return;
    }
    state.counters["ours_fps"] = kFrames / ours;
    state.counters["ffmpeg_fps"] = kFrames / theirs;
    state.counters["ratio"] = ours / theirs;
    std::printf("threads %d: decoder thread + ring %.3f s (%.0f fps), ffmpeg %.3f s (%.0f fps), ratio %.3f\n", threads,
                ours, kFrames / ours, theirs, kFrames / theirs, ours / theirs);
}
}

BENCHMARK(BM_H264ThroughDecoderThread)->Arg(1)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
