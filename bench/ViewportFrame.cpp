// One 1920 x 1080 main-window frame of the Viewport window on the headless context: the window
// drawn in a real Dear ImGui frame whose draw data Dear ImGui's GL back end renders, over a
// stage of 100 objects (projectors and throwers with their frusta, primitives), labels on, one
// projector selected, and the Objects window drawn in the same frame. The anchor, in the same
// run: the stage renderer alone drawing the same objects from the same camera into its own
// multisampled target (8 samples, or GL_MAX_SAMPLES where that is fewer: the "samples"
// counter), with no Dear ImGui at all. Goal: the window frame within 1.3x the anchor.
//
// BM_WindowAgainstAnchor times both in turn within each iteration, so that a load change on
// the machine reaches both sides alike, and reports their ratio as the "ratio" counter.
// BM_ViewportWindowFrameBackendShare reports the GL back end's part of a window frame.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/StageRegistration.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportWindow.h"

#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr int kDisplayWidth = 1920, kDisplayHeight = 1080;
constexpr int kObjects = 100;
constexpr int kObjectsWindow = 22;  // "Objects" in the window registry

class ViewportWorld
{
public:
    ViewportWorld()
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

        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-1, -1);
        InitUiStyle(1.0f);
        ok = ImGui_ImplOpenGL3_Init("#version 150");
        BuildWindowRegistry();
        RegistryEntry(Window_Viewport)->window->open = true;
        RegistryEntry(kObjectsWindow)->window->open = true;
        SetStageViewport(&viewport);
        GetObjectsWindow() = ObjectsWindow{};

        BuildStage();
        // The main window's own picture: what the back end draws the frame into.
        glGenTextures(1, &mainColour);
        glBindTexture(GL_TEXTURE_2D, mainColour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDisplayWidth, kDisplayHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mainFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, mainFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mainColour, 0);
        ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // A few frames to settle the layout and the viewport's size, then the anchor takes
        // the same size, camera and look.
        for (int i = 0; i < 3; ++i) WindowFrame();
        anchor.look = viewport.look;
        anchor.Resize(viewport.width, viewport.height);
        anchor.camera = viewport.camera;
        AnchorFrame();
    }
    ~ViewportWorld()
    {
        if (context)
        {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(context);
        }
        SetStageViewport(nullptr);
        GetObjectsWindow() = ObjectsWindow{};
        if (mainFbo) glDeleteFramebuffers(1, &mainFbo);
        if (mainColour) glDeleteTextures(1, &mainColour);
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

    // One main-window frame: the Viewport window over the whole display with the Objects
    // window floating at its right, drawn by the GL back end; finished before it returns.
    void WindowFrame(bool split = false)
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kDisplayWidth, kDisplayHeight));
        DrawViewportPanel();
        ImGui::SetNextWindowPos(ImVec2(kDisplayWidth - 440.0f, 60.0f));
        ImGui::SetNextWindowSize(ImVec2(420.0f, 900.0f));
        if (BeginRegistryWindow(kObjectsWindow))
        {
            GetObjectsWindow().Draw(kObjectsToolWindowFlags);
            ImGui::End();
        }
        ImGui::Render();
        // Split: the frame's own GL work (the stage picture) ends before the back end's starts,
        // so that the back end's share can be told apart (at the price of the overlap).
        if (split) glFinish();
        const auto backendStart = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, mainFbo);
        glViewport(0, 0, kDisplayWidth, kDisplayHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
        if (split) backendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - backendStart).count();
    }

    // The stage renderer alone: the same objects, camera and size into its 8-sample target.
    void AnchorFrame()
    {
        anchor.Render(true);
        glFinish();
    }

    int DrawLists() const
    {
        const ImDrawData* data = ImGui::GetDrawData();
        return data ? data->CmdListsCount : 0;
    }

    bool ok = false;
    // The time the GL back end took over all split window frames so far.
    double backendSeconds = 0.0;
    int projectors = 0, throwers = 0, primitives = 0;
    StageViewport viewport;
    StageViewport anchor;

private:
    void BuildStage()
    {
        // Ten rows of ten, 1.5 m apart, all in view of the camera above the front edge.
        ViewportActor* selected = nullptr;
        for (int i = 0; i < kObjects; ++i)
        {
            const glm::vec3 at(1.5f * static_cast<float>(i % 10) - 6.75f, 1.0f, 1.5f * static_cast<float>(i / 10) - 6.75f);
            ViewportActor* a = nullptr;
            char name[32];
            switch (i % 3)
            {
            case 0:
            {
                auto* p = CreateObjectWithNewId<VProjector>(at);
                p->Frustum.SetSilently(true);
                std::snprintf(name, sizeof name, "Projector %d", ++projectors);
                a = p;
                if (!selected) selected = p;
                break;
            }
            case 1:
            {
                auto* t = CreateObjectWithNewId<VThrower>(at, ThrowerShape_Perspective, 2);
                t->Frustum.SetSilently(true);
                std::snprintf(name, sizeof name, "Thrower %d", ++throwers);
                a = t;
                break;
            }
            default:
            {
                const int32_t kinds[] = {PrimitiveType_Cube, PrimitiveType_Sphere, PrimitiveType_Plane, PrimitiveType_Cone};
                auto* m = CreateObjectWithNewId<VPrimitive>(at, kinds[primitives % 4]);
                m->Size.SetSilently(glm::vec3(0.5f));
                std::snprintf(name, sizeof name, "Primitive %d", ++primitives);
                a = m;
                break;
            }
            }
            a->Name.SetText(name);
            a->Rotation.SetSilently(glm::angleAxis(0.3f * static_cast<float>(i), glm::vec3(0, 1, 0)));
            root->AddActor(a);
        }
        root->UpdateTransforms();
        std::vector<ViewportActor*> all;
        CollectAllActors(all);
        for (ViewportActor* a : all) a->UpdateFrame();
        root->UpdateTransforms();
        GetObjectsWindow().ShowLabels = true;
        GetObjectsWindow().SelectActor(selected, false, false);
        viewport.LookAt({0.0f, 9.0f, 16.0f}, {0.0f, 0.5f, 0.0f});
    }

    vxapp::EglHeadlessContext gl;
    UndoController undo;
    std::unique_ptr<SceneRoot> root;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    GLuint mainFbo = 0, mainColour = 0;
};

ViewportWorld& World()
{
    static ViewportWorld world;
    return world;
}

void Describe(benchmark::State& state, const ViewportWorld& world)
{
    state.counters["objects"] = world.projectors + world.throwers + world.primitives;
    state.counters["view_w"] = world.viewport.width;
    state.counters["view_h"] = world.viewport.height;
    state.counters["samples"] = world.anchor.GetViewSamples();
}

void BM_ViewportWindowFrame(benchmark::State& state)
{
    ViewportWorld& world = World();
    if (!world.ok)
    {
        state.SkipWithError("no headless GL context or Dear ImGui back end");
        return;
    }
    for (auto _ : state) world.WindowFrame();
    Describe(state, world);
    state.counters["draw_lists"] = world.DrawLists();
}
BENCHMARK(BM_ViewportWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window frame with the GL back end's share reported apart ("backend_ms").
void BM_ViewportWindowFrameBackendShare(benchmark::State& state)
{
    ViewportWorld& world = World();
    if (!world.ok)
    {
        state.SkipWithError("no headless GL context or Dear ImGui back end");
        return;
    }
    const double before = world.backendSeconds;
    for (auto _ : state) world.WindowFrame(true);
    Describe(state, world);
    state.counters["backend_ms"] = (world.backendSeconds - before) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ViewportWindowFrameBackendShare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageRenderAnchor(benchmark::State& state)
{
    ViewportWorld& world = World();
    if (!world.ok)
    {
        state.SkipWithError("no headless GL context or Dear ImGui back end");
        return;
    }
    for (auto _ : state) world.AnchorFrame();
    Describe(state, world);
}
BENCHMARK(BM_StageRenderAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn every iteration; the ratio of their total times.
void BM_WindowAgainstAnchor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    ViewportWorld& world = World();
    if (!world.ok)
    {
        state.SkipWithError("no headless GL context or Dear ImGui back end");
        return;
    }
    Clock::duration window{}, anchor{};
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        world.WindowFrame();
        const Clock::time_point t1 = Clock::now();
        world.AnchorFrame();
        const Clock::time_point t2 = Clock::now();
        window += t1 - t0;
        anchor += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double windowMs = std::chrono::duration<double, std::milli>(window).count() / n;
    const double anchorMs = std::chrono::duration<double, std::milli>(anchor).count() / n;
    Describe(state, world);
    state.counters["window_ms"] = windowMs;
    state.counters["anchor_ms"] = anchorMs;
    state.counters["ratio"] = anchorMs > 0.0 ? windowMs / anchorMs : 0.0;
}
BENCHMARK(BM_WindowAgainstAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
