// The video outputs' compositing cost per frame on the headless context: two 1920 x 1080
// outputs with four blocks each (the quarters of one 1920 x 1080 content), against eight
// full-frame textured quads into 1080p framebuffers as the anchor. Prints the ratio (goal: at
// most 1.3) and the delay ring's memory for a delay of eight frames.
// The same outputs once more with every block's layout running Texture perspective warp and
// Texture softedge (Simple mode), against bare quads of the count and sizes of those draws.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/NodeTexture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/WarpPerspectiveBase.h"
#include "logicdata/LogicRegistration.h"
#include "logic/ProjectorTextureNodes.h"
#include "texnodes/TextureNodesRegistration.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportActor.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
// The content object that both outputs draw from. It holds no picture until Scene assigns content,
// after which GetContentTexture hands out that one texture on each call.
class BenchContent : public ViewportActor
{
public:
    explicit BenchContent(uint32_t id) : ViewportActor(id, glm::vec3(0.0f), glm::vec3(1.0f))
    {
        // Assigns the flags rather than adding to them, so offering content is the only capability
        // set once construction ends.
        CapabilityFlags = CapabilityFlags_OffersContent;
    }
    // Matches the size of Scene's picture, and the four 960 x 540 quarters tile it exactly.
    glm::ivec2 GetResolution() override { return {1920, 1080}; }
    std::shared_ptr<NodeTexture> GetContentTexture() override { return content; }
    NodeTextureRef content;
};

// The state the benchmarks share. The members are destroyed in reverse order after the destructor
// body, so context, declared first, goes last and outlives the framebuffer held by picture.
struct Scene
{
    Scene()
    {
        // Comes first because the framebuffer creation and the clear below need a current GL
        // context.
        context.Create(vxapp::RendererOptions{});
        SetUndoController(&undo);
        RegisterOutputClasses();
        CreateFbo(1920, 1080, picture, 0);
        picture->Bind();
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        object = CreateObjectWithNewId<BenchContent>();
        // Wraps the framebuffer of picture instead of copying it, so content and picture refer to
        // the same image.
        object->content = NodeTexture::OfFramebuffer(picture);
        source = std::make_unique<ContentSource>(object);
        // i % 2 picks the column and i / 2 the row: i = 1 gives the corner (960, 0), i = 2 gives
        // (0, 540) and i = 3 gives (960, 540).
        for (int i = 0; i < 4; ++i)
            quarters.push_back(source->AddAreaAt(glm::ivec2((i % 2) * 960, (i / 2) * 540), glm::ivec2(960, 540)));
        // The loop variable is a reference to the array slot, so the assignment fills outputs
        // itself and not a temporary pointer.
        for (VideoOutput*& output : outputs)
        {
            output = CreateVideoOutput(AllocateObjectId(), &env, glm::ivec2(1920, 1080));
            output->Mapped.SetSilently(true);
            output->EnsureFramebuffers();
            // Each output gets its own copy of the list, so quarters, which the benchmarks walk on
            // every frame, stays untouched whatever AddBlocks does with its argument.
            std::vector<InputContentArea*> blocks = quarters;
            output->AddBlocks(blocks, glm::vec2(0.0f), false);
        }
    }
    ~Scene()
    {
        // Everything here runs while context still exists, since members are destroyed only after
        // this body. The undo controller is unset for the same reason: undo is a member and would
        // otherwise be left as a dangling global pointer.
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

// Built on the first call and kept until the program exits, so setup is paid once. Whatever one
// benchmark changes in the scene is still there for the next one.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_TwoOutputsFourBlocksEach(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Runs once outside the timed loop, so refreshing the input areas is not part of this figure;
    // BM_TwoOutputsWithTheirInputAreas times it.
    scene.source->UpdateAreas();
    for (auto _ : state)
    {
        // A moving show: every frame brings new area pictures, which an unchanged picture
        // would not (its composite is kept).
        for (InputContentArea* area : scene.quarters) area->Picture->MarkWritten();
        for (VideoOutput* output : scene.outputs) output->RenderContent();
        // Waits for the GPU to complete the frame. Without it the loop would mostly time the
        // queuing of commands.
        glFinish();
    }
}

// Marks the source picture instead of the area pictures and calls UpdateAreas inside the loop, so
// a frame costs the refresh of the areas plus the compositing.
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

// The anchor draws eight quads, one for each of the 2 x 4 blocks, and each covers a whole target:
// 8 x 1920 x 1080 is about 16.6 million pixels a frame.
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
            // Alternates between the two targets, so each receives four quads and every draw
            // switches framebuffer.
            const GlFbo& target = *targets[i % 2];
            target.Bind();
            SetTargetViewport(1920, 1080);
            program->Bind();
            // The sampler's unit 0 has to agree with the unit given to BindTexture2D below.
            program->Uniform("tex0", 0);
            program->Uniform("uMultipliers", glm::vec4(1.0f));
            BindTexture2D(scene.object->content->GetId(), 0);
            DrawTexturedRect(*program, GlRect{0, 0, 1920, 1080});
        }
        glFinish();
    }
}

// Reports memory through counters; its time means nothing. The loop is there because the library
// needs one to run, and the sum is finished before it starts.
void BM_DelayRingMemory(benchmark::State& state)
{
    Scene& scene = TheScene();
    VideoOutput* output = scene.outputs[0];
    // The ring is read only after the delay is set. The delay goes back to 0 at the end because
    // this output is shared with the benchmarks that run later.
    output->SetDelayFrames(8);
    double megabytes = 0.0;
    for (const GlFboRef& slot : output->DelayRing()) megabytes += FboMemoryMegabytes(slot.get());
    for (auto _ : state) benchmark::DoNotOptimize(megabytes);
    state.counters["ring_MB"] = megabytes;
    state.counters["slots"] = static_cast<double>(output->RingSize());
    output->SetDelayFrames(0);
}

// Every block of both outputs gets a layout: Tick -> Output texture; Input texture ->
// perspective warp (corners moved, no anti-aliasing) -> soft edge (Simple, a tenth on the left)
// -> Output texture.
void AddWarpAndSoftEdgeLayouts(Scene& scene)
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the static flag keeps the registration to a single run.
    static Registrar registrar;
    static bool registered = false;
    if (!registered)
    {
        BuildPinDataTypeTable();
        BuildNodeCatalogue({});
        registrar.Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar.Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        registered = true;
    }
    const char* empty = R"({"Setup": {"Variables": [], "Nodes": [], "Connections": [], "Comments": []}})";
    rapidjson::Document doc;
    doc.Parse(empty);
    for (VideoOutput* output : scene.outputs)
        for (OutputContentArea* block : output->Blocks)
        {
            // A block that already has a layout is left alone, which makes repeated calls on the
            // shared scene harmless: no second set of nodes is added.
            if (block->Layout) continue;
            auto* layout = ContentAreaWindowEditor::Create(AllocateObjectId(nullptr), *block, &doc);
            block->Layout = layout;
            block->UseLayout.SetSilently(true);
            // Returns null when the node could not be created, and then adds nothing to the
            // layout. The caller checks all five results together.
            auto add = [&](int type, float x) {
                VLayerNode* node = CreateNodeOfType(type, layout, glm::vec2(x, 0.0f));
                if (node) layout->AddNode(node);
                return node;
            };
            // Makes a connection only when both pins exist, and adds it only when
            // CreateLayoutConnection returned one.
            auto wire = [&](VNodeInputOutput* from, VNodeInputOutput* to) {
                if (VConnection* c = from && to ? CreateLayoutConnection(from, to) : nullptr) layout->AddConnection(c);
            };
            VLayerNode* tick = add(kTickNodeType, 0.0f);
            layout->InputNode = add(kInputTextureNodeType, 100.0f);
            // The cast is unchecked, so the type constant and the class must belong together. A
            // null result stays null through the cast and is caught by the check below.
            auto* warp = static_cast<VTextureWarpPerspectiveNode*>(add(kTextureWarpPerspectiveNodeType, 200.0f));
            auto* soft = static_cast<VTextureSoftedgeNode*>(add(kTextureSoftedgeNodeType, 300.0f));
            layout->OutputNode = add(kOutputTextureNodeType, 400.0f);
            if (!tick || !layout->InputNode || !warp || !soft || !layout->OutputNode) continue;
            warp->Warp()->Smaa.SetSilently(false);
            // The corners as fractions of the picture: on 960 x 540 the first one, (0.05, 0.1),
            // lies 48 pixels and 54 pixels in from its corner.
            warp->Warp()->Nodes.items = {{0.05f, 0.1f}, {0.9f, 0.0f}, {1.0f, 0.95f}, {0.1f, 0.85f}};
            // The corners were written straight into items, so the change is announced by hand.
            warp->Warp()->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
            soft->ChangeMode(SoftedgeMode_Simple);
            soft->Object()->Nodes.items = {0.1f, 0.0f, 0.0f, 0.0f};
            // Likewise, the new widths are passed on explicitly after the direct write to items.
            soft->Object()->UpdateRectUniforms();
            wire(tick->outputs.front(), layout->OutputNode->InLife);
            wire(layout->InputNode->outputs.front(), warp->inputs.front());
            wire(warp->outputs.front(), soft->inputs.front());
            wire(soft->outputs.front(), layout->OutputNode->inputs.front());
        }
}

void BM_TwoOutputsWarpAndSoftEdgeLayouts(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The layouts stay on the shared outputs afterwards, so a benchmark of plain compositing has
    // to run before this one.
    AddWarpAndSoftEdgeLayouts(scene);
    scene.source->UpdateAreas();
    // The first frames build the nodes' programs and framebuffers; they are not the frame cost.
    for (int warm = 0; warm < 3; ++warm)
    {
        for (InputContentArea* area : scene.quarters) area->Picture->MarkWritten();
        for (VideoOutput* output : scene.outputs) output->RenderContent();
    }
    // Drains the warm-up work, which would otherwise be charged to the first timed frame.
    glFinish();
    for (auto _ : state)
    {
        for (InputContentArea* area : scene.quarters) area->Picture->MarkWritten();
        for (VideoOutput* output : scene.outputs) output->RenderContent();
        glFinish();
    }
    // Counts the blocks that yield a texture, adding 0 or 1 for each. With two outputs of four
    // blocks a full count is 8; a lower one means the timing covers fewer pictures than the bare
    // quads do.
    int shown = 0;
    for (VideoOutput* output : scene.outputs)
        for (OutputContentArea* block : output->Blocks) shown += block->GetTexture() != nullptr;
    state.counters["blocks_with_layout_picture"] = shown;
}

// The draws of those layouts as bare quads: per block a warp and a soft-edge pass over a
// 960 x 540 target, then the block's quad of that size into its 1080p output.
void BM_LayoutDrawsAsBareQuads(benchmark::State& state)
{
    Scene& scene = TheScene();
    GlFboRef passes[2];
    for (GlFboRef& t : passes) CreateFbo(960, 540, t, 0);
    GlFboRef targets[2];
    for (GlFboRef& t : targets) CreateFbo(1920, 1080, t, 0);
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    // Takes the viewport from the target, so the same code serves the 960 x 540 passes and the
    // 1080p outputs. State is set anew on every draw, as in the other anchor.
    auto quad = [&](const GlFbo& target, unsigned texture, GlRect rect) {
        target.Bind();
        SetTargetViewport(target.GetWidth(), target.GetHeight());
        program->Bind();
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        BindTexture2D(texture, 0);
        DrawTexturedRect(*program, rect);
    };
    for (auto _ : state)
    {
        // Eight blocks with three quads each make 24 draws a frame.
        for (int i = 0; i < 8; ++i)
        {
            const GlRect block{0, 0, 960, 540};
            quad(*passes[0], scene.object->content->GetId(), block);
            // Reads what the previous quad drew. Two pass targets are needed because sampling a
            // texture while rendering into it is undefined in GL.
            quad(*passes[1], passes[0]->GetColourTexture(), block);
            // Only x1 and y1 are used. For i = 5 the column is 1, the row (5 / 2) % 2 = 0 and the
            // target 5 / 4 = 1, so the quad covers (960, 0) to (1920, 540) of the second output.
            const GlRect placed{static_cast<float>((i % 2) * 960), static_cast<float>(((i / 2) % 2) * 540), 0, 0};
            quad(*targets[i / 4], passes[1]->GetColourTexture(),
                 GlRect{placed.x1, placed.y1, placed.x1 + 960.0f, placed.y1 + 540.0f});
        }
        glFinish();
    }
}

// Benchmarks run in registration order by default, which puts the plain compositing runs ahead of
// the one that adds layouts to the shared blocks.
BENCHMARK(BM_TwoOutputsFourBlocksEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoOutputsWithTheirInputAreas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightFullFrameQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayRingMemory)->Iterations(1);
BENCHMARK(BM_TwoOutputsWarpAndSoftEdgeLayouts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutDrawsAsBareQuads)->Unit(benchmark::kMillisecond);

// Keeps each run's real time per iteration so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Stores the times under the full benchmark name, which main must match exactly, then forwards
    // the runs so the usual table is still printed.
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
    // Looking up a benchmark that did not run, for example because of a filter, inserts 0.0, and
    // the check below then skips the division. Both sides of each ratio are registered in
    // milliseconds, so the units cancel: 2.6 ms against 2.0 ms prints 1.30.
    const double anchor = reporter.times["BM_EightFullFrameQuads"];
    if (anchor > 0.0)
    {
        std::printf("compositing / anchor: %.2f (goal <= 1.3)\n", reporter.times["BM_TwoOutputsFourBlocksEach"] / anchor);
        std::printf("with the input areas / anchor: %.2f\n", reporter.times["BM_TwoOutputsWithTheirInputAreas"] / anchor);
    }
    const double quads = reporter.times["BM_LayoutDrawsAsBareQuads"];
    if (quads > 0.0)
        std::printf("warp and soft-edge layouts / bare quads: %.2f (goal <= 1.3)\n",
                    reporter.times["BM_TwoOutputsWarpAndSoftEdgeLayouts"] / quads);
    benchmark::Shutdown();
    return 0;
}
