// The stage's per-frame transform and query pass at show scale: 100 stage objects, a third of
// them children of groups, must stay well under a millisecond per frame.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <memory>

namespace
{
// Sets Type in the constructor, so that one class can stand in for each kind of actor the stage
// mixes.
class BenchActor : public ViewportActor
{
public:
    BenchActor(uint32_t id, const glm::vec3& position, int32_t type) : ViewportActor(id, position, glm::vec3(1.0f))
    {
        Type = type;
    }
};

// Works on process-wide state (object list, scene root, undo controller), so only one may exist at
// a time. Google Benchmark may call a case several times while it settles the iteration count, so
// setup and teardown must pair up.
struct Stage
{
    explicit Stage(int count)
    {
        ReleaseAllObjects();
        SetUndoController(&undo);
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        RegisterStageClasses();
        const int32_t kinds[] = {3, 1, 11, 12, 4, 6, 13};
        BenchActor* group = nullptr;
        for (int i = 0; i < count; ++i)
        {
            // Multiples of ten become null objects, the rest cycle through kinds: i = 20 is a null
            // object, i = 23 takes kinds[2], which is 11. As i = 0 is a null object, group is set
            // before any child looks for one.
            const int32_t type = i % 10 == 0 ? ViewportActorType_NullObject : kinds[i % 7];
            auto* a = CreateObjectWithNewId<BenchActor>(glm::vec3(static_cast<float>(i), 1.0f, 2.0f), type);
            a->Rotation.SetSilently(glm::angleAxis(0.01f * static_cast<float>(i), glm::vec3(0, 1, 0)));
            root->AddActor(a);
            // A null object becomes the parent for later actors whose index divides by 3, until
            // the next one replaces it: 12 and 18 go under 10, 21 under 20.
            if (type == ViewportActorType_NullObject)
                group = a;
            else if (group && i % 3 == 0)
                AttachActorToParent(a, group, false);
            lastId = a->VXId();
        }
    }
    ~Stage()
    {
        // The root goes first, while the actors added to it still exist.
        root.reset();
        ReleaseAllObjects();
        UnregisterStageClasses();
        // The undo member dies right after this body, so the global pointer is cleared here.
        SetUndoController(nullptr);
    }
    UndoController undo;
    std::unique_ptr<SceneRoot> root;
    uint32_t lastId = 0;
};

void BM_UpdateStageObjects(benchmark::State& state)
{
    // Built outside the loop, so setup is not timed.
    Stage stage(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        UpdateStageObjects();
        // Emptied each pass so that warnings cannot pile up over the iterations; the clearing is
        // part of the measured time.
        StageWarnings().clear();
    }
}

void BM_StageQueries(benchmark::State& state)
{
    Stage stage(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A new vector each pass, so its allocations count towards the query's time.
        std::vector<ViewportActor*> list;
        CollectActorsOfTypes(list, {ViewportActorType_Model3D, ViewportActorType_VideoScreen, ViewportActorType_Fixture});
        benchmark::DoNotOptimize(list.data());
        benchmark::DoNotOptimize(FindActorByVXId(stage.lastId));
    }
}
}  // namespace

// The tenfold larger stage shows how the cost grows with the object count.
BENCHMARK(BM_UpdateStageObjects)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageQueries)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
