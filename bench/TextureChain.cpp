// Texture chains at 1920 x 1080 on the headless GL context: a checkerboard and ten texture
// nodes, every step drawing each frame, against an anchor measured in the same run: a bare
// textured full-screen quad into a 1080p framebuffer. The goal is a chain frame rate of at least
// 80 % of anchor / 11 (eleven full-screen draws per chain frame). A second case leaves every
// input unchanged and shows that nothing draws again. Each frame ends with glFinish, so the
// rates are those of the renderer, not of command submission. The output names LP_NUM_THREADS
// (Mesa's llvmpipe thread count) and the core count, on which the anchor depends.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/pins/TexturePins.h"
#include "nodes/texture/PatternGeneratorNodes.h"
#include "nodes/texture/SimpleShaderNodes.h"
#include "platform/app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kChainNodes = 10;

// Made in main before the cases run and closed after them, once the programs are released.
vxapp::EglHeadlessContext gContext;


// One bare full-screen textured quad into a 1080p framebuffer of the nodes' format.
struct Anchor
{
    GlFboRef target;
    NodeTextureRef source;
    GlProgramRef program;
    bool Ready()
    {
        if (!target) EnsureFbo(kWidth, kHeight, target, 0);
        if (!source) source = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
        if (!program) program = UseBuiltinShader(Shader_TextureMultiply);
        return target && source && program;
    }
    void Draw()
    {
        target->Bind();
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_BLEND);
        program->Bind();
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source->GetId());
        DrawProgramRectangle(program->GetId(), kWidth, kHeight, 0, 0, kWidth, kHeight);
        glFinish();
    }
};

struct Chain
{
    VXCheckerBoardNode* checker = nullptr;
    std::vector<VBuiltinShaderNode*> steps;

    Chain()
    {
        checker = CreateObjectWithNewId<VXCheckerBoardNode>(glm::vec2(0.0f));
        VTextureOutput* previous = checker->outputPin;
        for (int i = 0; i < kChainNodes; ++i)
        {
            VBuiltinShaderNode* node = nullptr;
            switch (i % 5)
            {
            case 0: node = CreateObjectWithNewId<VTextureAdjustNode>(glm::vec2(0.0f)); break;
            case 1: node = CreateObjectWithNewId<VTextureChannelMultiplyNode>(glm::vec2(0.0f)); break;
            case 2: node = CreateObjectWithNewId<VTextureFlipNode>(glm::vec2(0.0f)); break;
            case 3: node = CreateObjectWithNewId<VTextureInvertNode>(glm::vec2(0.0f)); break;
            default: node = CreateObjectWithNewId<VTextureDistortNode>(glm::vec2(0.0f)); break;
            }
            node->inputPin->Connect(previous);
            previous->AddConnection(node->inputPin);
            previous = node->outputPin;
            steps.push_back(node);
        }
    }
    ~Chain() { ReleaseAllObjects(); }
    // One frame, pulled in order as a layer's evaluation would; true when every step drew.
    int Frame()
    {
        int draws = 0;
        const int before = checker->renderCount;
        checker->ranThisFrame = true;
        checker->Update(nullptr);
        draws += checker->renderCount - before;
        for (VBuiltinShaderNode* node : steps)
        {
            const int n = node->renderCount;
            node->ranThisFrame = true;
            node->Update(nullptr);
            draws += node->renderCount - n;
        }
        glFinish();
        return draws;
    }
};

void BM_Anchor(benchmark::State& state)
{
    Anchor anchor;
    if (!anchor.Ready())
    {
        state.SkipWithError("no GL program");
        return;
    }
    for (auto _ : state) anchor.Draw();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Every step draws each frame: the checkerboard's colour changes, so every counter moves on.
// Each chain frame is followed by one anchor draw, timed apart, so that both rates see the same
// load of a shared machine.
void BM_ChainAllChanging(benchmark::State& state)
{
    Anchor anchor;
    if (!anchor.Ready())
    {
        state.SkipWithError("no GL program");
        return;
    }
    Chain chain;
    chain.checker->resolutionPin->value.SetSilently({kWidth, kHeight});
    chain.Frame();
    int frame = 0;
    int64_t draws = 0;
    double chainSeconds = 0.0, anchorSeconds = 0.0;
    for (auto _ : state)
    {
        const float shade = (frame++ % 2) ? 0.9f : 0.8f;
        chain.checker->color2Pin->value.SetSilently({shade, shade, shade, 1.0f});
        auto t0 = std::chrono::steady_clock::now();
        draws += chain.Frame();
        auto t1 = std::chrono::steady_clock::now();
        anchor.Draw();
        auto t2 = std::chrono::steady_clock::now();
        chainSeconds += std::chrono::duration<double>(t1 - t0).count();
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    const double fps = n / chainSeconds, anchorFps = n / anchorSeconds;
    const double goal = 0.8 * anchorFps / (kChainNodes + 1);
    state.counters["fps"] = fps;
    state.counters["anchor_fps"] = anchorFps;
    state.counters["goal_fps"] = goal;
    state.counters["of_goal"] = fps / goal;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / n;
}

// Nothing changes after the first frame: no step draws again.
void BM_ChainUnchanged(benchmark::State& state)
{
    Chain chain;
    chain.checker->resolutionPin->value.SetSilently({kWidth, kHeight});
    chain.Frame();
    int64_t draws = 0;
    for (auto _ : state) draws += chain.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
}
}

BENCHMARK(BM_Anchor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ChainAllChanging)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ChainUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv)
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", threads ? threads : "unset (all cores)");
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!gContext.Create(vxapp::RendererOptions{})) return 1;
    SetColourDepths(10, 10);  // the project default: 16-bit render targets
    BuildPinDataTypeTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
    gContext.Destroy();
    return 0;
}
