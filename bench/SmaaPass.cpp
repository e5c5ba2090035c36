// The SMAA pass's cost per frame on the headless context: 1920 x 1080 pictures of hard-edged
// stripes near 45 degrees (argument 0, where the diagonal search runs most) and of a few shapes
// (argument 1), through the pass as built and through the same pass with its diagonal search
// switched off, against one full-frame copy as the anchor.
#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/shaders/Smaa.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

// Stripes 24 pixels wide: slope 0.8 on the left half, 1.5 on the right, 1 in the middle band;
// every eighth pixel or so is on an edge, far more than a show picture has.
std::vector<std::uint8_t> StripePicture()
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double slope = y > kHeight / 3 && y < 2 * kHeight / 3 ? 1.0 : x < kWidth / 2 ? 0.8 : 1.5;
            const double across = (y + 0.5 - slope * (x + 0.5)) / std::sqrt(1.0 + slope * slope);
            const std::uint8_t v = std::fmod(across + 1.0e4, 48.0) < 24.0 ? 230 : 20;
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return pixels;
}

// A pattern-like picture: a few discs and a square turned by 40 degrees on a flat ground.
std::vector<std::uint8_t> ShapesPicture()
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double fx = x + 0.5, fy = y + 0.5;
            bool inside = false;
            for (int k = 0; k < 4; ++k)
                inside = inside || std::hypot(fx - (300.0 + 420.0 * k), fy - 300.0) < 120.0 + 30.0 * k;
            const double u = c * (fx - 960.0) + s * (fy - 760.0), v = -s * (fx - 960.0) + c * (fy - 760.0);
            inside = inside || (std::fabs(u) < 200.0 && std::fabs(v) < 200.0);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = inside ? 240 : 30;
            p[1] = inside ? 200 : 40;
            p[2] = inside ? 60 : 90;
            p[3] = 255;
        }
    return pixels;
}

struct Scene
{
    Scene()
    {
        context.Create(vxapp::RendererOptions{});
        GlFbo::Format format;
        target = GlFbo::Create(kWidth, kHeight, format);
        const std::vector<std::uint8_t> pictures[2] = {StripePicture(), ShapesPicture()};
        for (int i = 0; i < 2; ++i)
        {
            sources[i] = GlFbo::Create(kWidth, kHeight, format);
            glBindTexture(GL_TEXTURE_2D, sources[i]->GetColourTexture());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pictures[i].data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);

        // The same weights program with no diagonal steps, built first and kept by its object.
        std::string weights = FindShaderSource("SmaaWeights.frag").value_or("");
        const std::string steps = "kMaxDiagonalSteps = 16;";
        if (const size_t at = weights.find(steps); at != std::string::npos)
            weights.replace(at, steps.size(), "kMaxDiagonalSteps = 0;");
        SetShaderSourceProvider([weights](const std::string& name) -> std::optional<std::string> {
            if (name == "SmaaWeights.frag") return weights;
            return std::nullopt;
        });
        orthogonalOnly = std::make_unique<SMAA>();
        ReleaseBuiltinShaders();
        SetShaderSourceProvider(nullptr);
        smaa = std::make_unique<SMAA>();
    }
    ~Scene()
    {
        smaa.reset();
        orthogonalOnly.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    vxapp::EglHeadlessContext context;
    GlFboRef sources[2], target;  // stripes, shapes
    std::unique_ptr<SMAA> smaa, orthogonalOnly;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_SmaaWithDiagonalSearch(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.smaa->Apply(*scene.target, *scene.sources[state.range(0)]);
        glFinish();
    }
}

void BM_SmaaOrthogonalOnly(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.orthogonalOnly->Apply(*scene.target, *scene.sources[state.range(0)]);
        glFinish();
    }
}

void BM_FullFrameCopy(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.sources[0]->GetId());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.target->GetId());
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
}
}  // namespace

BENCHMARK(BM_SmaaWithDiagonalSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmaaOrthogonalOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
