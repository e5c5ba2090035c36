// The Deltacast card layouts to and from RGBA for one 1080p frame, with libswscale doing the
// same conversion in the same run as the anchor (one thread, limited-range BT.709); then a whole
// receive (buffer to picture texture) and a whole SDI send (texture to card buffer in memory)
// per frame, on the GPU through the converter beside the same work done on the CPU with one
// upload or read-back of the full RGBA picture, in the offscreen GL context.
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"
#include "platform_app/EglHeadlessContext.h"

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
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

// One GL context for the GPU cases, made at the first.
bool Gl()
{
    static vxapp::EglHeadlessContext context;
    static const bool made = context.Create(vxapp::RendererOptions{});
    return made;
}

std::vector<uint8_t> Uyvy()
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight));
    deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight, deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size());
    return uyvy;
}

void ReceiveOnGpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const std::vector<uint8_t> uyvy = Uyvy();
    deltacast::DeltacastConverter converter;
    converter.UploadUyvy(uyvy.data(), uyvy.size(), kWidth, kHeight);
    for (auto _ : state)
    {
        converter.UploadUyvy(uyvy.data(), uyvy.size(), kWidth, kHeight);
        glFinish();
    }
}

void ReceiveOnCpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const std::vector<uint8_t> uyvy = Uyvy();
    std::vector<uint8_t> rgba, flipped(deltacast::RgbaFrameBytes(kWidth, kHeight));
    NodeTextureRef texture = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
    const size_t row = size_t(kWidth) * 4;
    for (auto _ : state)
    {
        deltacast::DeltacastConverter::Unpack(uyvy.data(), uyvy.size(), kWidth, kHeight, 0, rgba);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&rgba[size_t(y) * row], row, &flipped[size_t(kHeight - 1 - y) * row]);
        glBindTexture(GL_TEXTURE_2D, texture->GetId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        glFinish();
    }
}

NodeTextureRef PictureTexture()
{
    const std::vector<uint8_t> rgba = Picture();
    NodeTextureRef texture = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void SendOnGpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const NodeTextureRef texture = PictureTexture();
    deltacast::DeltacastConverter converter;
    std::vector<uint8_t> surface;
    for (auto _ : state)
    {
        converter.PackForSdi(texture, kWidth, kHeight);
        converter.ReadOutput(surface, true);
        benchmark::DoNotOptimize(surface.data());
    }
}

void SendOnCpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const NodeTextureRef texture = PictureTexture();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
    std::vector<uint8_t> raw(deltacast::RgbaFrameBytes(kWidth, kHeight)), upright(raw.size()), packed;
    const size_t row = size_t(kWidth) * 4;
    for (auto _ : state)
    {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&raw[size_t(kHeight - 1 - y) * row], row, &upright[size_t(y) * row]);
        deltacast::DeltacastConverter::Pack(upright.data(), upright.size(), kWidth, kHeight, kWidth, kHeight, true, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
}

void UyvyToRgbaSwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_UYVY422, AV_PIX_FMT_RGBA); }
void RgbaToUyvySwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_UYVY422); }
}  // namespace

BENCHMARK(UyvyToRgbaOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(UyvyToRgbaSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvyOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvySwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiveOnCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiveOnGpu)->Unit(benchmark::kMillisecond);
BENCHMARK(SendOnCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(SendOnGpu)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
