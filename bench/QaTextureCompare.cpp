// The QA texture comparison of one exported pair: two 1920 x 1080 PNG files differing in one
// texel, decoded, uploaded, counted by the compute program and read back in the headless
// context, against ImageMagick's "compare -metric AE" on the same pair as the anchor.
#include "MedianReporter.h"

#include "platform/ProcessLauncher.h"
#include "platform_app/AppWindow.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "app/qa/QAComparisons.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

// A picture like a rendered stage: soft gradients, a few lit shapes and a little grain, so the
// PNG is about as hard to decode as a real export.
vxapp::WindowImage StagePicture()
{
    vxapp::WindowImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t grain = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            grain = grain * 1664525u + 1013904223u;
            const double disc = std::hypot(x - 700.0, y - 500.0) < 260.0 ? 90.0 : 0.0;
            const double bar = (x / 160) % 3 == 0 && y > 800 ? 60.0 : 0.0;
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(std::min(255.0, 30.0 + 0.08 * x + disc + (grain >> 29)));
            p[1] = static_cast<uint8_t>(std::min(255.0, 20.0 + 0.12 * y + bar + ((grain >> 26) & 7)));
            p[2] = static_cast<uint8_t>(std::min(255.0, 80.0 + disc * 0.5 + ((grain >> 23) & 7)));
            p[3] = 255;
        }
    return image;
}

struct Pair
{
    Pair()
    {
        folder = fs::temp_directory_path() / ("vx_bench_qa_" + std::to_string(getpid()));
        fs::create_directories(folder);
        vxapp::WindowImage picture = StagePicture();
        vxapp::WriteWindowImagePng(reference, picture);
        picture.rgba[(static_cast<size_t>(777) * kWidth + 1234) * 4 + 1] ^= 0x10;
        vxapp::WriteWindowImagePng(testRun, picture);
        context.Create(vxapp::RendererOptions{});
        std::string error;
        if (!shader.Build(error)) std::fprintf(stderr, "comparison program: %s\n", error.c_str());
    }
    ~Pair()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    fs::path reference = folder / "reference.png", testRun = folder / "testrun.png";
    vxapp::EglHeadlessContext context;
    QACompareShader shader;
};

Pair& ThePair()
{
    static Pair pair;
    return pair;
}

// The comparison as the end of a test runs it: one group of one image through the groups'
// walk (listing, both decodes, upload, dispatch, read-back).
void BM_GpuCompareExports(benchmark::State& state)
{
    Pair& pair = ThePair();
    const fs::path root = pair.folder / "ref", run = pair.folder / "run";
    fs::create_directories(root / "TEX0");
    fs::create_directories(run / "TEX0");
    fs::copy_file(pair.reference, root / "TEX0" / "Screen.png", fs::copy_options::overwrite_existing);
    fs::copy_file(pair.testRun, run / "TEX0" / "Screen.png", fs::copy_options::overwrite_existing);
    std::shared_ptr<QACompareShader> shader = std::make_shared<QACompareShader>();
    std::string error;
    shader->Build(error);
    int failures = 0;
    const QACompareSink sink{[](const std::string&, const std::string&) {},
                             [&](const std::string&, const std::string&, const std::string&) { ++failures; }};
    for (auto _ : state)
    {
        failures = 0;
        CompareTextureGroups({root, run, 1}, shader, sink);
        if (failures != 1) state.SkipWithError("the changed texel was not found");
    }
}
BENCHMARK(BM_GpuCompareExports)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the GPU's part: upload, dispatch and read-back of the decoded pair.
void BM_GpuCompareDecoded(benchmark::State& state)
{
    Pair& pair = ThePair();
    QAImage a, b;
    std::string error;
    LoadQAImage(pair.testRun, a, error);
    LoadQAImage(pair.reference, b, error);
    for (auto _ : state)
    {
        const QATextureComparison r = CompareImagesOnGpu(pair.shader, a, b);
        if (r.mismatches != 1) state.SkipWithError("the changed texel was not found");
    }
}
BENCHMARK(BM_GpuCompareDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickCompare(benchmark::State& state)
{
    Pair& pair = ThePair();
    for (auto _ : state)
    {
        // compare exits 1 when the images differ; the count goes to stderr.
        const vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(
            {"compare", "-metric", "AE", pair.testRun.string(), pair.reference.string(), "null:"},
            std::chrono::seconds(60));
        if (!r.started) state.SkipWithError("ImageMagick's compare is not installed");
        else if (r.err.rfind("1", 0) != 0) state.SkipWithError(("compare said: " + r.err).c_str());
    }
}
BENCHMARK(BM_ImageMagickCompare)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    ThePair();
    MedianReporter reporter;
    RunRepeatedBenchmarks(argc, argv, 5, reporter);
    const double gpu = reporter.Median("BM_GpuCompareExports");
    const double decoded = reporter.Median("BM_GpuCompareDecoded");
    const double anchor = reporter.Median("BM_ImageMagickCompare");
    if (gpu > 0.0 && anchor > 0.0)
        std::printf("QA texture compare of a 1920 x 1080 pair (medians): %.1f ms from the files (GPU part %.1f ms), "
                    "ImageMagick compare -metric AE %.1f ms, ratio %.3f (goal under 0.5)\n",
                    gpu, decoded, anchor, gpu / anchor);
    benchmark::Shutdown();
    return 0;
}
