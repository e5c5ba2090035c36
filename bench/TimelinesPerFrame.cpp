// The timeline work of one frame at show scale: 100 timelines of 50 layers each in 10 groups,
// half of them playing and half stopped, every layer with an empty node program. The manager's three frame
// steps (Update: playheads; BeginFrame; UpdateLayers: every timeline's layer step) are timed
// one by one and together. The anchor, in the same run, is the layers' own evaluation done
// directly: UpdateTime, UpdateTargetState and Tick of the same 5,000 layers. Goals: the
// manager's own cost (its total minus the anchor) at most the anchor, the total under 2 ms,
// and a stopped timeline under 1 us per frame (the all-stopped frame under 100 us).
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
constexpr int kGroups = 10;
constexpr int kTimelinesPerGroup = 10;
constexpr int kLayersPerTimeline = 50;
constexpr int kLanes = 3;

struct World
{
    explicit World(bool play)
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        CreateGlobalObject();
        manager = CreateTimelineManager();
        int index = 0;
        for (int g = 0; g < kGroups; ++g)
        {
            VXTimelineGroup* group = manager->MakeGroup("");
            for (int t = 0; t < kTimelinesPerGroup; ++t, ++index)
            {
                VXTimeline* timeline = group->CreateTimeline("");
                timeline->AutoDuration.Set(false);
                timeline->Duration.Set(3600.0f);
                while (static_cast<int>(timeline->Lanes.Size()) < kLanes) timeline->AddLane();
                // Layers side by side on three lanes, 20 s each, so the playhead is inside one
                // layer per lane at every moment.
                for (int l = 0; l < kLayersPerTimeline; ++l)
                {
                    VLayer* layer = timeline->CreateLayerAt(nullptr, static_cast<float>(l / kLanes) * 20.0f, 20.0f, l % kLanes);
                    if (layer) layers.push_back(layer);
                }
                timeline->SortLayers();
                group->Timelines.Items().push_back(timeline);
                if (play && index % 2 == 0) timeline->EnterPlayState(PlayheadMode_Play);
                else timeline->Stop(true, true);
                timelines.push_back(timeline);
            }
            manager->Groups.Items().push_back(group);
        }
        // A few frames so that every cache and first-frame path is behind us.
        for (int i = 0; i < 3; ++i) Frame();
    }
    ~World()
    {
        DestroyTimelineManager();
        ReleaseAllObjects();
    }
    void Frame()
    {
        manager->Update();
        manager->BeginFrame();
        manager->UpdateLayers();
        manager->FinishFrame();
    }
    bool Complete() const
    {
        return layers.size() == static_cast<size_t>(kGroups * kTimelinesPerGroup * kLayersPerTimeline);
    }

    TimelineManager* manager = nullptr;
    std::vector<VXTimeline*> timelines;
    std::vector<VLayer*> layers;
};

// Time is per frame; a frame steps all 100 timelines, so a timeline's share is Time / 100.
void Report(benchmark::State& state, size_t timelines)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(timelines));
}

template <class Step>
void RunStep(benchmark::State& state, bool play, Step step)
{
    World world(play);
    if (!world.Complete())
    {
        state.SkipWithError("the layers could not be made");
        return;
    }
    for (auto _ : state)
    {
        step(world);
        benchmark::ClobberMemory();
    }
    Report(state, world.timelines.size());
}
}  // namespace

static void BM_ManagerUpdate(benchmark::State& state)
{
    RunStep(state, true, [](World& w) { w.manager->Update(); });
}
BENCHMARK(BM_ManagerUpdate)->Unit(benchmark::kMicrosecond);

static void BM_ManagerBeginFrame(benchmark::State& state)
{
    RunStep(state, true, [](World& w) { w.manager->BeginFrame(); });
}
BENCHMARK(BM_ManagerBeginFrame)->Unit(benchmark::kMicrosecond);

static void BM_ManagerUpdateLayers(benchmark::State& state)
{
    RunStep(state, true, [](World& w) { w.manager->UpdateLayers(); });
}
BENCHMARK(BM_ManagerUpdateLayers)->Unit(benchmark::kMicrosecond);

// The whole frame of the manager: the number to hold against the anchor.
static void BM_ManagerWholeFrame(benchmark::State& state)
{
    RunStep(state, true, [](World& w) { w.Frame(); });
}
BENCHMARK(BM_ManagerWholeFrame)->Unit(benchmark::kMicrosecond);

// Every timeline stopped: what a timeline costs when nothing plays (us_per_timeline).
static void BM_ManagerWholeFrameAllStopped(benchmark::State& state)
{
    RunStep(state, false, [](World& w) { w.Frame(); });
}
BENCHMARK(BM_ManagerWholeFrameAllStopped)->Unit(benchmark::kMicrosecond);

// The anchor: the same 5,000 layers evaluated directly, as a layer's frame runs its node
// program, with no timeline or manager around them.
static void BM_AnchorLayerEvaluation(benchmark::State& state)
{
    World world(true);
    if (!world.Complete())
    {
        state.SkipWithError("the layers could not be made");
        return;
    }
    for (auto _ : state)
    {
        for (VLayer* layer : world.layers)
        {
            layer->UpdateTime();
            layer->UpdateTargetState();
            layer->Tick();
        }
        benchmark::ClobberMemory();
    }
    Report(state, world.timelines.size());
}
BENCHMARK(BM_AnchorLayerEvaluation)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
