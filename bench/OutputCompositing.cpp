// The video outputs' compositing cost per frame on the headless context: two 1920 x 1080
// outputs with four blocks each (the quarters of one 1920 x 1080 content), against eight
// full-frame textured quads into 1080p framebuffers as the anchor. Prints the ratio (goal: at
// most 1.3) and the delay ring's memory for a delay of eight frames.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/NodeTexture.h"
#include "outputs/ContentSource.h"
#include "outputs/OutputsRegistration.h"
#include "outputs/VideoOutput.h"
#include "platform/app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportActor.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
class BenchContent : public ViewportActor
{
public:
    explicit BenchContent(uint32_t id) : ViewportActor(id, glm::vec3(0.0f), glm::vec3(1.0f))
    {
        CapabilityFlags = CapabilityFlags_OffersContent;
    }
    glm::ivec2 GetResolution() override { return {1920, 1080}; }
    std::shared_ptr<NodeTexture> GetContentTexture() override { return content; }
    NodeTextureRef content;
};

struct Scene
{
    Scene()
    {
        context.Create(vxapp::RendererOptions{});
        SetUndoController(&undo);
        RegisterOutputClasses();
        CreateFbo(1920, 1080, picture, 0);
        picture->Bind();
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        object = CreateObjectWithNewId<BenchContent>();
        object->content = NodeTexture::OfFramebuffer(picture);
        source = std::make_unique<ContentSource>(object);
        for (int i = 0; i < 4; ++i)
            quarters.push_back(source->AddAreaAt(glm::ivec2((i % 2) * 960, (i / 2) * 540), glm::ivec2(960, 540)));
        for (VideoOutput*& output : outputs)
        {
            output = CreateVideoOutput(AllocateObjectId(), &env, glm::ivec2(1920, 1080));
            output->Mapped.SetSilently(true);
            output->EnsureFramebuffers();
            std::vector<InputContentArea*> blocks = quarters;
            output->AddBlocks(blocks, glm::vec2(0.0f), false);
        }
    }
    ~Scene()
    {
        ReleaseAllObjects();
        source.reset();
        UnregisterOutputClasses();
        SetUndoController(nullptr);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    vxapp::EglHeadlessContext context;
    UndoController undo;
    VideoOutputEnvironment env;
    BenchContent* object = nullptr;
    std::unique_ptr<ContentSource> source;
    std::vector<InputContentArea*> quarters;
    VideoOutput* outputs[2] = {};
    GlFboRef picture;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_TwoOutputsFourBlocksEach(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.source->UpdateAreas();
    for (auto _ : state)
    {
        // A moving show: every frame brings new area pictures, which an unchanged picture
        // would not (its composite is kept).
        for (InputContentArea* area : scene.quarters) area->Picture->MarkWritten();
        for (VideoOutput* output : scene.outputs) output->RenderContent();
        glFinish();
    }
}

void BM_TwoOutputsWithTheirInputAreas(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.picture->MarkWritten();  // the content's next frame
        scene.source->UpdateAreas();
        for (VideoOutput* output : scene.outputs) output->RenderContent();
        glFinish();
    }
}

void BM_EightFullFrameQuads(benchmark::State& state)
{
    Scene& scene = TheScene();
    GlFboRef targets[2];
    for (GlFboRef& t : targets) CreateFbo(1920, 1080, t, 0);
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
        {
            const GlFbo& target = *targets[i % 2];
            target.Bind();
            SetTargetViewport(1920, 1080);
            program->Bind();
            program->Uniform("tex0", 0);
            program->Uniform("uMultipliers", glm::vec4(1.0f));
            BindTexture2D(scene.object->content->GetId(), 0);
            DrawTexturedRect(*program, GlRect{0, 0, 1920, 1080});
        }
        glFinish();
    }
}

void BM_DelayRingMemory(benchmark::State& state)
{
    Scene& scene = TheScene();
    VideoOutput* output = scene.outputs[0];
    output->SetDelayFrames(8);
    double megabytes = 0.0;
    for (const GlFboRef& slot : output->DelayRing()) megabytes += FboMemoryMegabytes(slot.get());
    for (auto _ : state) benchmark::DoNotOptimize(megabytes);
    state.counters["ring_MB"] = megabytes;
    state.counters["slots"] = static_cast<double>(output->RingSize());
    output->SetDelayFrames(0);
}

BENCHMARK(BM_TwoOutputsFourBlocksEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoOutputsWithTheirInputAreas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightFullFrameQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayRingMemory)->Iterations(1);

// Keeps each run's real time per iteration so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double anchor = reporter.times["BM_EightFullFrameQuads"];
    if (anchor > 0.0)
    {
        std::printf("compositing / anchor: %.2f (goal <= 1.3)\n", reporter.times["BM_TwoOutputsFourBlocksEach"] / anchor);
        std::printf("with the input areas / anchor: %.2f\n", reporter.times["BM_TwoOutputsWithTheirInputAreas"] / anchor);
    }
    benchmark::Shutdown();
    return 0;
}
