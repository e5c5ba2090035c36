// The node editor window's canvas frame on the CPU (Dear ImGui frames built, nothing drawn by
// GL): a program of 1,000 nodes and 1,000 wires, all of it in view at the smallest zoom, and
// zoomed in 1:1 onto about 50 nodes. Two anchors run in the same process: 1,000 bare ImGui
// rectangles, and the same boxes, titles and Bezier wires drawn straight into a draw list.
// Goals: all in view within 1.5x the second anchor; zoomed in within 10x the bare rectangles.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kNodes = 1000;
constexpr int kColumns = 40;
constexpr float kSpacingX = 192.0f, kSpacingY = 144.0f;

// A node with lifelines, two float inputs and a float output.
class CanvasNode : public VLayerNode
{
public:
    CanvasNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Float, "Gain");
        AddOutput(PinDataType_Float, "Result");
    }
};

// One headless ImGui context with the system's style and a 1920 x 1080 display, and a layer
// window holding the program.
class CanvasScene
{
public:
    CanvasScene()
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        BuildNodeCatalogue({});
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-1000, -1000);
        // As the GL back end of the program does: large draw lists are split by vertex offset.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

        window = std::make_unique<VLayerWindow>();
        window->open = true;
        window->splitRatio = window->rememberedSplit = 1.0f;
        for (int i = 0; i < kNodes; ++i)
        {
            const glm::vec2 at((i % kColumns) * kSpacingX, (i / kColumns) * kSpacingY);
            CanvasNode* node = CreateObjectWithNewId<CanvasNode>(at);
            node->window = window.get();
            window->AddNode(node);
            nodes.push_back(node);
        }
        // A data wire from each node to the next, and the lifeline from the last to the first.
        for (int i = 0; i + 1 < kNodes; ++i)
            window->AddConnection(NewConnection(nodes[i]->outputs[0], nodes[i + 1]->inputs[i % 2]));
        window->AddConnection(NewConnection(nodes.back()->OutLife, nodes.front()->InLife));
        AllInView();
        for (int i = 0; i < 3; ++i) Frame();  // sizes the nodes to their rows
    }
    ~CanvasScene()
    {
        window.reset();
        ImGui::DestroyContext(context);
        ReleaseAllObjects();
        FreeNodeCatalogue();
    }

    void AllInView()
    {
        window->view->zoomLevel = 1.0f;
        window->view->pan = glm::vec2(0.0f);
    }
    // 1:1, on the nodes of the first rows and columns.
    void ZoomedIn()
    {
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(kSpacingX * 4.0f, kSpacingY * 4.0f);
    }
    void Frame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        window->Draw();
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
    }
    size_t VisibleNodes() const
    {
        const float s = window->view->zoomLevel / 12.0f;
        const glm::vec2 lo = window->view->pan / s;
        const glm::vec2 hi = (window->view->pan + window->canvasSize) / s;
        size_t n = 0;
        for (VLayerNode* node : nodes)
        {
            const glm::vec3 p = node->Position.Value(), sz = node->Size.Value();
            if (p.x + sz.x >= lo.x && p.y + sz.y >= lo.y && p.x <= hi.x && p.y <= hi.y) ++n;
        }
        return n;
    }

    ImGuiContext* context = nullptr;
    std::unique_ptr<VLayerWindow> window;
    std::vector<CanvasNode*> nodes;
};

CanvasScene& Scene()
{
    static CanvasScene* scene = new CanvasScene();  // one program for every case
    return *scene;
}

void BM_CanvasAllInView(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    scene.AllInView();
    scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["visible_nodes"] = static_cast<double>(scene.VisibleNodes());
}
BENCHMARK(BM_CanvasAllInView)->Unit(benchmark::kMicrosecond);

void BM_CanvasZoomedIn(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    scene.ZoomedIn();
    scene.Frame();
    const uint64_t generation = WireGeometryGeneration();
    for (auto _ : state) scene.Frame();
    state.counters["visible_nodes"] = static_cast<double>(scene.VisibleNodes());
    // Frames in which the wires' curves had to be worked out again (none while nothing moves).
    state.counters["wire_relayouts"] = static_cast<double>(WireGeometryGeneration() - generation);
    scene.AllInView();
}
BENCHMARK(BM_CanvasZoomedIn)->Unit(benchmark::kMicrosecond);

// The same with the pointer resting on the canvas, where nodes in view take the mouse.
void BM_CanvasZoomedInHovered(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    scene.ZoomedIn();
    ImGui::GetIO().MousePos = ImVec2(700, 700);
    scene.Frame();
    for (auto _ : state) scene.Frame();
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    scene.AllInView();
}
BENCHMARK(BM_CanvasZoomedInHovered)->Unit(benchmark::kMicrosecond);

// Anchor: a frame with one window holding 1,000 filled rectangles.
void BM_AnchorBareRectangles(benchmark::State& state)
{
    Scene();
    for (auto _ : state)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1440, 810), ImGuiCond_Always);
        ImGui::Begin("anchor rectangles");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (int i = 0; i < kNodes; ++i)
        {
            const ImVec2 a((i % kColumns) * 16.0f, (i / kColumns) * 12.0f);
            dl->AddRectFilled(a, ImVec2(a.x + 12.0f, a.y + 8.0f), IM_COL32(90, 90, 90, 255));
        }
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_AnchorBareRectangles)->Unit(benchmark::kMicrosecond);

// Anchor: the program's boxes (body, header band, outline), titles and wires at the
// all-in-view zoom, drawn straight from the node positions without any canvas logic.
void BM_AnchorBoxesTitlesAndWires(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    const float s = 1.0f / 12.0f;
    struct Box
    {
        ImVec2 min, max, header;
    };
    std::vector<Box> boxes;
    for (CanvasNode* n : scene.nodes)
    {
        const glm::vec3 p = n->Position.Value(), sz = n->Size.Value();
        const ImVec2 a(p.x * s, p.y * s);
        boxes.push_back({a, ImVec2(a.x + (sz.x + 24.0f) * s, a.y + (sz.y + 8.0f) * s), ImVec2(a.x + (sz.x + 24.0f) * s, a.y + 30.0f * s)});
    }
    for (auto _ : state)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1440, 810), ImGuiCond_Always);
        ImGui::Begin("anchor program");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (const Box& b : boxes)
        {
            dl->AddRectFilled(b.min, b.max, IM_COL32(40, 40, 40, 242), 4.0f * s, ImDrawFlags_RoundCornersBottom);
            dl->AddRectFilled(b.min, b.header, IM_COL32(80, 120, 200, 217));
            dl->AddRect(b.min, b.max, IM_COL32(80, 120, 200, 255), 4.0f * s, ImDrawFlags_RoundCornersBottom, 1.0f);
            dl->AddText(ImVec2(b.min.x + 1.0f, b.min.y + 1.0f), IM_COL32(220, 220, 220, 255), "If");
            // The pin rows' labels.
            dl->AddText(ImVec2(b.min.x + 1.0f, b.min.y + 54.0f * s), IM_COL32(220, 220, 220, 255), "Amount");
            dl->AddText(ImVec2(b.min.x + 1.0f, b.min.y + 78.0f * s), IM_COL32(220, 220, 220, 255), "Gain");
            dl->AddText(ImVec2(b.max.x - 40.0f * s, b.min.y + 54.0f * s), IM_COL32(220, 220, 220, 255), "Result");
        }
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
        {
            const ImVec2 a(boxes[i].max.x, boxes[i].min.y + 5.0f), b(boxes[i + 1].min.x, boxes[i + 1].min.y + 5.0f);
            const float l = 0.5f * std::abs(b.x - a.x);
            dl->AddBezierCubic(a, ImVec2(a.x + l, a.y), ImVec2(b.x - l, b.y), b, IM_COL32(200, 200, 80, 255), 2.0f);
        }
        // The lifeline from the last node back to the first.
        const ImVec2 a(boxes.back().max.x, boxes.back().min.y), b(boxes.front().min.x, boxes.front().min.y);
        dl->AddBezierCubic(a, ImVec2(a.x + 40.0f, a.y), ImVec2(b.x - 40.0f, b.y), b, IM_COL32(200, 200, 200, 255), 2.0f);
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_AnchorBoxesTitlesAndWires)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
