// The per-frame variable step of many running layers with layer connections between them:
// 500 layers holding 1,000 or 10,000 Float variables in all, and 1,000 connections, each into
// a variable of its own, so that every frame makes 1,000 copies whatever the variable count.
// The whole step (every variable's frame start, curves, update and connection step), the same
// step without the connection step, and the connection step alone over every variable are
// measured; the anchor is the same 1,000 float copies done
// directly. The connection part must grow with the connections, not with variables times
// connections.
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "layers/VLayer.h"
#include "variables/LayerConnections.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariablesRegistration.h"
#include "stage/SceneRoot.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
constexpr int kLayers = 500;
constexpr int kConnections = 1000;

class BenchTimeline : public VXObject, public LayerTimeline
{
public:
    explicit BenchTimeline(uint32_t id) : VXObject(id, VXType_Timeline) {}
    void WriteJson(JsonWriter&) override {}
    double PlayheadSeconds() const override { return 1.0; }
    int32_t CurrentPlayState() const override { return TimelinePlay_Play; }
    bool IsRunning() const override { return true; }
    LayerTimelineSection* ActiveSection() override { return nullptr; }
    std::vector<LayerTimelineSection*> SectionsInTimeOrder() override { return {}; }
    bool HasLane(int lane) const override { return lane >= 0; }
    bool GetLaneFlag(int, int) const override { return false; }
    float GetFadeFactor(bool, bool) const override { return 1.0f; }
    void RefreshMarkerTimes(bool) override {}
};

struct World
{
    explicit World(int totalVariables)
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        CreateGlobalObject();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        timeline = CreateObjectWithNewId<BenchTimeline>();
        const int perLayer = totalVariables / kLayers;
        vars.resize(kLayers);
        for (int i = 0; i < kLayers; ++i)
        {
            VLayer* layer = CreateObjectWithNewId<VLayer>(timeline, 0.0f, 100.0f, 0.0f);
            VariableListOwner owner;
            owner.layer = layer;
            layer->variables = CreateVariableListWithNewId(owner);
            VVariableSubList* custom = layer->variables->CreateSubList("Custom");
            for (int k = 0; k < perLayer; ++k)
                vars[i].push_back(static_cast<VFloatVariable*>(layer->variables->AddVariableOfType(custom, VariableType_Float)));
            layers.push_back(layer);
        }
        // Two connections into each layer, from its neighbours: variables 0 and 1 are fed by
        // the last variable of the layer before and the first of the layer after.
        for (int i = 0; i < kLayers; ++i)
        {
            const int before = (i + kLayers - 1) % kLayers, after = (i + 1) % kLayers;
            Connect(vars[before].back(), vars[i][0], layers[before], layers[i]);
            Connect(vars[after][perLayer > 2 ? 2 : 0], vars[i][1], layers[after], layers[i]);
        }
        for (VLayer* layer : layers)
        {
            layer->UpdateTime();
            layer->UpdateTargetState();
            layer->Tick();
        }
    }
    ~World()
    {
        RemoveAllLayerConnections();
        for (VLayer* layer : layers) RemoveObject(layer);
        SetSceneRoot(nullptr);
        scene.reset();
        registrar.reset();
        ReleaseAllObjects();
    }
    void Connect(VFloatVariable* from, VFloatVariable* to, VLayer* fromLayer, VLayer* toLayer)
    {
        VXLayerConnection* c = CreateObjectWithNewId<VXLayerConnection>();
        c->srcTimeline.SetSilently(timeline);
        c->srcLayer.SetSilently(fromLayer);
        c->srcVariable.SetSilently(from);
        c->dstTimeline.SetSilently(timeline);
        c->dstLayer.SetSilently(toLayer);
        c->dstVariable.SetSilently(to);
        c->Enabled.SetSilently(true);
        scene->LayerConnectionCollection.PushBack(c);
        sources.push_back(from);
        destinations.push_back(to);
    }

    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<SceneRoot> scene;
    BenchTimeline* timeline = nullptr;
    std::vector<VLayer*> layers;
    std::vector<std::vector<VFloatVariable*>> vars;
    std::vector<VFloatVariable*> sources, destinations;
};

void BM_VariableStep(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (VLayer* layer : world.layers) layer->variables->StepVariables(true);
    int copied = 0;
    for (VFloatVariable* d : world.destinations) copied += d->ConnectionState == LayerConnection_Copied;
    state.counters["copies"] = copied;
    state.counters["variables"] = static_cast<double>(state.range(0));
}

// The same step without the connection step: the difference is what the connections add.
void BM_VariableStepWithoutConnections(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    LayerConnectionStep step = GetLayerConnectionStep();
    GetLayerConnectionStep() = nullptr;
    for (auto _ : state)
        for (VLayer* layer : world.layers) layer->variables->StepVariables(true);
    GetLayerConnectionStep() = step;
    state.counters["variables"] = static_cast<double>(state.range(0));
}

void BM_ConnectionPart(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& layerVars : world.vars)
            for (VFloatVariable* v : layerVars) v->ConnectionState = ApplyLayerConnections(v);
    state.counters["variables"] = static_cast<double>(state.range(0));
}

void BM_DirectCopiesAnchor(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (size_t k = 0; k < world.sources.size(); ++k)
            world.destinations[k]->Pin()->value.SetSilently(world.sources[k]->Value());
    state.counters["copies"] = static_cast<double>(world.sources.size());
}
} // namespace

BENCHMARK(BM_VariableStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VariableStepWithoutConnections)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectionPart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCopiesAnchor)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
