// The Deltacast card layouts to and from RGBA for one 1080p frame, with libswscale doing the
// same conversion in the same run as the anchor (one thread, limited-range BT.709).
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgba(deltacast::RgbaFrameBytes(kWidth, kHeight));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t((i * 7) ^ (i >> 9));
    return rgba;
}

void UyvyToRgbaOurs(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight)), out(rgba.size());
    deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight, deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(deltacast::UyvyToRgba(uyvy.data(), uyvy.size(), kWidth, kHeight,
                                                       deltacast::YuvMatrix::Bt709, out.data(), out.size()));
}

void RgbaToUyvyOurs(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight));
    for (auto _ : state)
        benchmark::DoNotOptimize(deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight,
                                                       deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size()));
}

void Swscale(benchmark::State& state, AVPixelFormat from, AVPixelFormat to)
{
    SwsContext* sws = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coefficients, 0, coefficients, 0, 0, 1 << 16, 1 << 16);
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight)), out(rgba.size());
    const bool toRgba = to == AV_PIX_FMT_RGBA;
    const uint8_t* src[1] = {toRgba ? uyvy.data() : rgba.data()};
    uint8_t* dst[1] = {toRgba ? out.data() : uyvy.data()};
    const int srcStride[1] = {toRgba ? kWidth * 2 : kWidth * 4}, dstStride[1] = {toRgba ? kWidth * 4 : kWidth * 2};
    for (auto _ : state) benchmark::DoNotOptimize(sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride));
    sws_freeContext(sws);
}

void UyvyToRgbaSwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_UYVY422, AV_PIX_FMT_RGBA); }
void RgbaToUyvySwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_UYVY422); }
}  // namespace

BENCHMARK(UyvyToRgbaOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(UyvyToRgbaSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvyOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvySwscale)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
