// One editor frame of a warp-and-blend grid of 65 x 65 points (subdivision level 6 both ways,
// the largest square grid the engine takes; a "64 x 64" grid in the user's terms) while a point is being dragged, on the headless
// context: the "Warp and blend setup" window's canvas in a real Dear ImGui frame (handles,
// picking, the drag, the points and the mesh lines), Dear ImGui's own frame end, and the
// object's render of its warped 1280 x 720 output. Argument 0 drags one grid point, argument 1
// every point at once (Ctrl+A, then a drag); the second argument 1 has "Render mesh" on (points
// and lines drawn into the output). The third is the subdivision level: 0, a grid of 2 x 2
// points, is the anchor, the same frame with nothing of the grid's size in it. The counters
// split the frame into the main thread's part (the editor and the draw calls) and the wait for
// the GL (the software renderer's threads). Goal: a frame within 16.7 ms.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/canvas/MappingRegistration.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "mapping/WarpAndBlend.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

class DragWorld
{
public:
    explicit DragWorld(int level)
    {
        ok = gl.Create(vxapp::RendererOptions{});
        if (!ok) return;
        ReleaseAllObjects();
        ResetObjectIdCounter();
        SetUndoController(&undo);
        registrar.Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        // As the program's GL back end: draw lists may pass 65536 vertices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

        warp = CreateObjectWithNewId<WarpAndBlend>();
        warp->CommitSplits(glm::ivec2(level, level));
        warp->InputTexture = NodeTexture::Create(1280, 720, GL_RGBA8);
        warp->OutputFbo = GlFbo::Create(1280, 720, GlFbo::Format{});
        window = std::make_unique<VWarpAndBlendWindow>(warp);
        window->DrivenByNode = true;
        window->OpenEditor();
        for (int i = 0; i < 3; ++i) Frame();
        undo.ClearHistory();
        const size_t side = static_cast<size_t>(WarpAndBlend::PointsForLevel(level));
        ok = warp->Columns() == side && warp->Rows() == side && window->DisplayedWidth > 0.0f;
    }
    ~DragWorld()
    {
        window.reset();
        if (imgui) ImGui::DestroyContext(imgui);
        ReleaseAllObjects();
        SetUndoController(nullptr);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    void Frame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        window->DrawEditor();
        ImGui::Render();
        warp->Render();
    }

    // Presses on the middle point (with every point selected first when asked) and moves the
    // mouse until the drag has begun.
    void BeginDrag(bool everyPoint)
    {
        warp->ClearSelections();
        if (everyPoint)
            for (size_t e = 0; e < warp->Points.Entries.size(); ++e) warp->SelectAsTarget(e);
        const glm::vec2 O = window->PictureOrigin, S(window->DisplayedWidth, window->DisplayedHeight);
        const size_t middle = warp->IndexAtPlace((warp->Columns() / 2) * warp->Rows() + warp->Rows() / 2);
        at = warp->Shown(O, S, middle);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(at.x, at.y);
        io.MouseDown[0] = false;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int i = 0; i < 4 && !warp->Dragging; ++i) Step();
    }
    // One frame with the mouse one pixel further (back and forth, so the grid stays put).
    void Step()
    {
        step = -step;
        at.x += step;
        ImGui::GetIO().MousePos = ImVec2(at.x, at.y);
        Frame();
    }
    void EndDrag()
    {
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
        Frame();
    }

    bool ok = false;
    vxapp::EglHeadlessContext gl;
    ImGuiContext* imgui = nullptr;
    UndoController undo;
    Registrar registrar;
    WarpAndBlend* warp = nullptr;
    std::unique_ptr<VWarpAndBlendWindow> window;
    glm::vec2 at{0.0f};
    float step = 8.0f;
};

void BM_WarpAndBlendDragFrame(benchmark::State& state)
{
    DragWorld world(static_cast<int>(state.range(2)));
    if (!world.ok)
    {
        state.SkipWithError("no headless GL context or no grid of that level");
        return;
    }
    world.warp->Helpers.SetSilently(state.range(1) == 1);
    world.warp->Engine->ShowGrid = state.range(1) == 1;
    world.BeginDrag(state.range(0) == 1);
    if (!world.warp->Dragging)
    {
        state.SkipWithError("the drag did not begin");
        return;
    }
    double ui = 0.0, render = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        world.Step();
        const auto drawn = std::chrono::steady_clock::now();
        glFinish();
        const auto end = std::chrono::steady_clock::now();
        ui += std::chrono::duration<double, std::milli>(drawn - start).count();
        render += std::chrono::duration<double, std::milli>(end - drawn).count();
    }
    // The main thread's share (editor frame and the draw calls) and the wait for the GL.
    state.counters["frame_ms"] = benchmark::Counter(ui, benchmark::Counter::kAvgIterations);
    state.counters["gl_wait_ms"] = benchmark::Counter(render, benchmark::Counter::kAvgIterations);
    world.EndDrag();
    state.SetLabel(std::string(state.range(0) == 1 ? "every point" : "one point") +
                   (state.range(1) == 1 ? ", mesh rendered" : "") +
                   (state.range(2) == 0 ? ", 2 x 2 anchor" : ", 65 x 65"));
}
BENCHMARK(BM_WarpAndBlendDragFrame)->ArgsProduct({{0, 1}, {0, 1}, {6, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
