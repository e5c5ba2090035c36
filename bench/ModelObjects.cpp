// A 3D model of 1,000,000 triangles (a finely divided sphere given to the model as its mesh)
// drawn by a 1920 x 1080 projector that observes it: the projector's own per-frame picture of
// its observed surfaces, with the model's content texture on it. The anchor, in the same run:
// one bare draw of the same mesh buffers (the ones the mesh keeps from its first draw) with
// the library's one-colour surface program into a framebuffer of the same size and
// format (colour and depth), through the same camera. Goal: the projector within 1.2x the
// anchor.
//
// BM_ProjectorAgainstAnchor times both in turn within each iteration, so that a load change on
// the machine reaches both sides alike, and reports their ratio as the "ratio" counter. The
// "covered" counters are the share of pixels each side drew, read back once, so that a side
// that draws nothing shows.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/GlFbo.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/StageRegistration.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProjector.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;
// 1000 segments around, 500 rings: 2 x 1000 x 500 triangles.
constexpr int kAround = 1000, kRings = 500;

// A unit sphere with normals and texture coordinates, kAround x kRings quads of two triangles.
TriangleMesh MakeFineSphere()
{
    constexpr float kPi = 3.14159265358979f;
    TriangleMesh m;
    const size_t vertices = static_cast<size_t>(kAround + 1) * (kRings + 1);
    m.positions.reserve(vertices);
    m.normals.reserve(vertices);
    m.texCoords.reserve(vertices);
    for (int k = 0; k <= kRings; ++k)
    {
        const float phi = kPi * static_cast<float>(k) / kRings;
        for (int i = 0; i <= kAround; ++i)
        {
            const float theta = 2.0f * kPi * static_cast<float>(i) / kAround;
            const glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m.positions.push_back(n);
            m.normals.push_back(n);
            m.texCoords.emplace_back(static_cast<float>(i) / kAround, 1.0f - static_cast<float>(k) / kRings);
        }
    }
    m.indices.reserve(static_cast<size_t>(kAround) * kRings * 6);
    const uint32_t row = kAround + 1;
    for (int k = 0; k < kRings; ++k)
        for (int i = 0; i < kAround; ++i)
        {
            const uint32_t p0 = static_cast<uint32_t>(k) * row + static_cast<uint32_t>(i);
            const uint32_t p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
            m.indices.insert(m.indices.end(), {p0, p1, p2, p1, p3, p2});
        }
    return m;
}

// The share of pixels of the framebuffer that are not transparent black.
double CoveredShare(const GlFbo& fbo)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(fbo.GetWidth()) * fbo.GetHeight() * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fbo.GetWidth(), fbo.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    size_t covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] | pixels[i + 1] | pixels[i + 2] | pixels[i + 3]) ++covered;
    return pixels.empty() ? 0.0 : static_cast<double>(covered) / static_cast<double>(pixels.size() / 4);
}

class ModelWorld
{
public:
    ModelWorld()
    {
        ok = gl.Create(vxapp::RendererOptions{});
        if (!ok) return;
        ReleaseAllObjects();
        ResetObjectIdCounter();
        SetUndoController(&undo);
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Stage, RegisterStage, UnregisterStage);
        registrar->Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);

        // The model at the origin, 1 m in radius; the projector 3 m in front of it, looking at it.
        model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
        model->Name.SetText("Sphere");
        model->Size.SetSilently(glm::vec3(1.0f));
        model->SetMesh(MakeFineSphere());
        root->AddActor(model);
        projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 0.0f, 3.0f), 2);  // 1920 x 1080
        projector->Name.SetText("Projector");
        // The comparison is of drawing the model: the anti-aliasing passes over the finished
        // picture (three full-screen passes) are the texture chain's to measure.
        projector->Antialiasing.SetSilently(false);
        root->AddActor(projector);
        root->UpdateTransforms();
        ok = projector->TryAddObservedObjects({model});
        triangles = model->Mesh ? static_cast<double>(model->Mesh->indices.size() / 3) : 0.0;

        // The model's content for this frame, then one picture of the projector to make its
        // output pair; the anchor then takes the same size, format and camera.
        model->ResetFrameContent();
        model->UpdateFrame();
        ProjectorFrame();
        const GlFboRef output = projector->CurrentFramebuffer();
        ok = ok && output && output->GetWidth() == kWidth && output->GetHeight() == kHeight;
        if (!ok) return;
        anchorTarget = GlFbo::Create(kWidth, kHeight, output->GetFormat());
        flat = UseBuiltinShader(Shader_FlatColorSurface);
        ok = anchorTarget && flat && model->Mesh && !model->Mesh->indices.empty();
        if (!ok) return;
        AnchorFrame();
        projectorCovered = CoveredShare(*output);
        anchorCovered = CoveredShare(*anchorTarget);
    }
    ~ModelWorld()
    {
        anchorTarget.reset();
        flat.reset();
        if (root)
        {
            RemoveAllStageObjects();
            RemoveAllStageCollections();
            root.reset();
        }
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        ReleaseDefaultTextures();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // The projector's frame: its picture of what it observes, finished before it returns.
    void ProjectorFrame()
    {
        projector->ResetFrameContent();
        projector->UpdateFrame();
        glFinish();
    }

    // The same triangles, once, in one colour, through the projector's camera.
    void AnchorFrame()
    {
        glm::mat4 projection, view;
        glm::vec3 eye;
        projector->ComputeViewProjection(projection, view, eye);
        anchorTarget->Bind();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        flat->Bind();
        flat->Uniform("ciModelViewProjection", projection * view * model->GetModelMatrix());
        flat->Uniform("ciNormalMatrix", glm::mat3(1.0f));
        flat->Uniform("uShaded", false);
        flat->Uniform("uColor", glm::vec3(1.0f, 0.5f, 0.25f));
        DrawTriangleMeshNow(*model->Mesh);
        glDisable(GL_DEPTH_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    bool ok = false;
    double triangles = 0.0;
    double projectorCovered = 0.0, anchorCovered = 0.0;

private:
    vxapp::EglHeadlessContext gl;
    UndoController undo;
    std::unique_ptr<SceneRoot> root;
    std::unique_ptr<Registrar> registrar;
    VBatch* model = nullptr;
    VProjector* projector = nullptr;
    GlFboRef anchorTarget;
    GlProgramRef flat;
};

ModelWorld& World()
{
    static ModelWorld world;
    return world;
}

void Describe(benchmark::State& state, const ModelWorld& world)
{
    state.counters["triangles"] = world.triangles;
    state.counters["width"] = kWidth;
    state.counters["height"] = kHeight;
    state.counters["projector_covered"] = world.projectorCovered;
    state.counters["anchor_covered"] = world.anchorCovered;
}

// The world when it is ready; otherwise the case is skipped with the reason and null returned.
ModelWorld* ReadyWorld(benchmark::State& state)
{
    ModelWorld& world = World();
    if (world.ok) return &world;
    state.SkipWithError("no headless GL context, or the projector drew no 1920 x 1080 picture");
    return nullptr;
}

void BM_ProjectorModelFrame(benchmark::State& state)
{
    ModelWorld* ready = ReadyWorld(state);
    if (!ready) return;
    ModelWorld& world = *ready;
    for (auto _ : state) world.ProjectorFrame();
    Describe(state, world);
}
BENCHMARK(BM_ProjectorModelFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareDrawAnchor(benchmark::State& state)
{
    ModelWorld* ready = ReadyWorld(state);
    if (!ready) return;
    ModelWorld& world = *ready;
    for (auto _ : state) world.AnchorFrame();
    Describe(state, world);
}
BENCHMARK(BM_BareDrawAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn every iteration; the ratio of their total times.
void BM_ProjectorAgainstAnchor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    ModelWorld* ready = ReadyWorld(state);
    if (!ready) return;
    ModelWorld& world = *ready;
    Clock::duration projector{}, anchor{};
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        world.ProjectorFrame();
        const Clock::time_point t1 = Clock::now();
        world.AnchorFrame();
        const Clock::time_point t2 = Clock::now();
        projector += t1 - t0;
        anchor += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double projectorMs = std::chrono::duration<double, std::milli>(projector).count() / n;
    const double anchorMs = std::chrono::duration<double, std::milli>(anchor).count() / n;
    Describe(state, world);
    state.counters["projector_ms"] = projectorMs;
    state.counters["anchor_ms"] = anchorMs;
    state.counters["ratio"] = anchorMs > 0.0 ? projectorMs / anchorMs : 0.0;
}
BENCHMARK(BM_ProjectorAgainstAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
