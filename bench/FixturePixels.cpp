// A fixture's per-frame pixel work on the headless context: one sampling pass of a 320 x 320
// content texture at N pixels (argument) with its read-back, then the pack into the DMX output
// universes, against reading the whole content texture back to the CPU, the path the GPU
// sampling spares.
#include "dmx/DmxUniverses.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/objects/FixturePixels.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kContent = 320;

struct Rig
{
    vxapp::EglHeadlessContext context;
    std::shared_ptr<GlTexture> texture;
    bool ok = false;
    Rig()
    {
        if (!context.Create(vxapp::RendererOptions{})) return;
        std::vector<uint8_t> pixels(size_t(kContent) * kContent * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 % 251);
        texture = GlTexture::Create2D(kContent, kContent, pixels.data());
        ok = static_cast<bool>(texture);
    }
    ~Rig()
    {
        texture.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
};

// A square grid of about n RGB pixels, all in DMX order.
FixtureModel Grid(int n)
{
    FixtureModel model;
    const int side = std::max(1, int(std::lround(std::sqrt(double(n)))));
    model.rows = model.columns = side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            FixturePixel p;
            p.x = (x + 0.5f) / float(side) - 0.5f;
            p.y = (y + 0.5f) / float(side) - 0.5f;
            p.id = int32_t(model.pixels.size());
            model.dmxOrder.push_back(p.id);
            model.pixels.push_back(p);
        }
    return model;
}

void SampleAndWrite(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const FixtureModel model = Grid(int(state.range(0)));
    FixturePixels pixels;
    pixels.Rebuild(&model);
    vxdmx::DmxUniverses universes;
    universes.Allocate();
    std::vector<vxdmx::DmxWrittenSpan> written;
    for (auto _ : state)
    {
        pixels.Sample(rig.texture->GetId());
        written.clear();
        pixels.WriteDmx(universes, {1, 1, false, 1.0f}, written);
        benchmark::DoNotOptimize(universes.Out(1)[0]);
    }
    state.counters["pixels"] = double(pixels.Pixels().size());
}
BENCHMARK(SampleAndWrite)->Arg(256)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

// The pack alone, from the colours the last pass read back.
void WriteOnly(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const FixtureModel model = Grid(int(state.range(0)));
    FixturePixels pixels;
    pixels.Rebuild(&model);
    pixels.Sample(rig.texture->GetId());
    vxdmx::DmxUniverses universes;
    universes.Allocate();
    std::vector<vxdmx::DmxWrittenSpan> written;
    for (auto _ : state)
    {
        written.clear();
        pixels.WriteDmx(universes, {1, 1, false, 1.0f}, written);
        benchmark::DoNotOptimize(universes.Out(1)[0]);
    }
}
BENCHMARK(WriteOnly)->Arg(256)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

// The anchor: the whole content texture to the CPU once.
void WholeTextureReadBack(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kContent) * kContent * 4);
    glBindTexture(GL_TEXTURE_2D, rig.texture->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels[0]);
    }
}
BENCHMARK(WholeTextureReadBack)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
