// The CPU time of one frame of the timeline editor at 1920x1080 (Dear ImGui's frame and draw
// lists, no GL draw): 100 layers in view on ten lanes, each layer with a float variable whose
// curve has 1,000 keys; one layer selected with its variable open, so the curve strip shows one
// curve. The anchor, in the same run: a bare Dear ImGui window issuing the same primitives,
// counted from the editor's draw data: as many child windows as the editor's draw lists, as many
// glyphs (in runs of 16) as its textured quads and as many rectangles as half its solid
// triangles. Goal: the editor within 1.5x the anchor. A second
// editor case keeps the curve strip closed and a third gives the 99 layers not shown no keys at
// all: the curves of layers that are not shown cost nothing.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "variables/V1Curve.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kLanes = 10;
constexpr int kLayersPerLane = 10;
constexpr int kKeys = 1000;

// What the editor's draw data holds, by kind: text glyphs (textured quads) and solid
// triangles, per draw list.
struct DrawCounts
{
    int lists = 0;
    int glyphs = 0;
    int solidTriangles = 0;
};

class EditorWorld
{
public:
    EditorWorld(bool curveStrip, bool keysOnHiddenLayers)
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        BuildNodeCatalogue({});
        CreateGlobalObject();
        SetUndoController(&undo);
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        manager = GetTimelineManager();

        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-1, -1);
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        BuildWindowRegistry();
        SetProjectTimecodeRate(25.0f);

        VXTimelineGroup* group = manager->MakeGroup("Group");
        timeline = group->CreateTimeline("");
        group->Timelines.PushBack(timeline);
        manager->Groups.PushBack(group);
        manager->FocusTimeline(timeline);
        manager->CurvesExpand = curveStrip;
        timeline->AutoDuration.Set(false);
        timeline->Duration.Set(600.0f);
        while (static_cast<int>(timeline->Lanes.Size()) < kLanes) timeline->AddLane();
        // 30 seconds across 1024 pixels: 4-second layers, ten to a lane, all in view.
        timeline->View->zoom = 16.0f;
        timeline->View->pan.x = -100.0f;
        VLayer* shown = nullptr;
        for (int lane = 0; lane < kLanes; ++lane)
            for (int i = 0; i < kLayersPerLane; ++i)
            {
                VLayer* layer = timeline->CreateLayerAt(nullptr, static_cast<float>(i) * 4.0f, 3.5f, lane);
                const bool isShown = lane == 0 && i == 0;
                AddCurve(*layer, isShown || keysOnHiddenLayers ? kKeys : 2, isShown);
                if (isShown) shown = layer;
                ++layers;
            }
        timeline->ClearSelection();
        timeline->SelectElement(shown);
        for (int i = 0; i < 3; ++i) EditorFrame();
    }
    ~EditorWorld()
    {
        ImGui::DestroyContext(context);
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        FreeNodeCatalogue();
    }

    void EditorFrame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1920, 1080));
        ImGui::Begin("TIMELINE EDITOR", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        DrawTimelineEditor();
        ImGui::End();
        ImGui::Render();
    }

    DrawCounts Counts() const
    {
        DrawCounts c;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return c;
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        c.lists = data->CmdListsCount;
        for (int i = 0; i < data->CmdListsCount; ++i)
        {
            const ImDrawList& list = *data->CmdLists[i];
            for (int t = 0; t + 2 < list.IdxBuffer.Size; t += 3)
            {
                const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[t]];
                if (v.uv.x != white.x || v.uv.y != white.y) ++c.glyphs;
                else ++c.solidTriangles;
            }
        }
        c.glyphs /= 2;  // two triangles a glyph
        return c;
    }

    // The same draw lists, glyphs and solid triangles, issued by a bare window as text runs of
    // 16 characters and rectangles.
    void AnchorFrame(const DrawCounts& counts)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1920, 1080));
        ImGui::Begin("ANCHOR", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoSavedSettings);
        const int lists = std::max(1, counts.lists);
        auto issue = [&](int glyphs, int rects) {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            static const char kRun[] = "Layer 12 [00:01]";
            for (int g = 0; g < glyphs; g += 16)
                dl->AddText(ImVec2(static_cast<float>(g % 1600), static_cast<float>((g / 1600) * 14)), IM_COL32_WHITE, kRun,
                            kRun + std::min(16, glyphs - g));
            for (int q = 0; q < rects; ++q)
            {
                const float x = static_cast<float>(q % 200) * 9.0f, y = static_cast<float>(q / 200) * 9.0f;
                dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 8.0f, y + 8.0f), IM_COL32(200, 200, 200, 255));
            }
        };
        const int glyphsPerList = counts.glyphs / lists, rectsPerList = counts.solidTriangles / 2 / lists;
        issue(glyphsPerList + counts.glyphs % lists, rectsPerList + (counts.solidTriangles / 2) % lists);
        for (int i = 1; i < lists; ++i)
        {
            ImGui::PushID(i);
            ImGui::BeginChild("child", ImVec2(1900, 40));
            issue(glyphsPerList, rectsPerList);
            ImGui::EndChild();
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
    }

    int layers = 0;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;

private:
    static void AddCurve(VLayer& layer, int keys, bool open)
    {
        layer.PanWithLayer.SetSilently(true);
        VVariableSubList* custom = layer.variables ? layer.variables->FindGroup("Custom") : nullptr;
        if (!custom) return;
        auto* v = dynamic_cast<VFloatVariable*>(custom->CreateVariable(VariableType_Float));
        if (!v) return;
        custom->Vars.items.push_back(v);
        v->InputSource.SetSilently(InputSource_Curve);
        v->Selected = open;
        V1Curve* c = v->CurveAt(0);
        if (!c) return;
        c->normalized = true;
        c->offset = layer.Start();
        c->scale = layer.Duration();
        c->Points.keys.clear();
        for (int k = 0; k < keys; ++k)
        {
            auto key = std::make_unique<CurveKey>();
            key->time = static_cast<double>(k) / (keys - 1);
            key->value = 0.5 + 0.4 * ((k % 7) / 6.0 - 0.5);
            key->kind = k % 3;
            c->Points.keys.push_back(std::move(key));
        }
        c->SortKeys();
    }

    UndoController undo;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
};

void Report(benchmark::State& state, EditorWorld& world)
{
    const DrawCounts c = world.Counts();
    state.counters["layers"] = world.layers;
    state.counters["draw_lists"] = c.lists;
    state.counters["glyphs"] = c.glyphs;
    state.counters["solid_tris"] = c.solidTriangles;
}

void BM_EditorFrame(benchmark::State& state)
{
    EditorWorld world(true, true);
    for (auto _ : state) world.EditorFrame();
    Report(state, world);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);

void BM_AnchorSamePrimitives(benchmark::State& state)
{
    EditorWorld world(true, true);
    world.EditorFrame();
    const DrawCounts counts = world.Counts();
    for (auto _ : state) world.AnchorFrame(counts);
    state.counters["draw_lists"] = counts.lists;
    state.counters["glyphs"] = counts.glyphs;
    state.counters["solid_tris"] = counts.solidTriangles;
}
BENCHMARK(BM_AnchorSamePrimitives)->Unit(benchmark::kMicrosecond);

void BM_EditorFrameCurveStripClosed(benchmark::State& state)
{
    EditorWorld world(false, true);
    for (auto _ : state) world.EditorFrame();
    Report(state, world);
}
BENCHMARK(BM_EditorFrameCurveStripClosed)->Unit(benchmark::kMicrosecond);

void BM_EditorFrameNoKeysOnHiddenCurves(benchmark::State& state)
{
    EditorWorld world(true, false);
    for (auto _ : state) world.EditorFrame();
    Report(state, world);
}
BENCHMARK(BM_EditorFrameNoKeysOnHiddenCurves)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
