// Object-model costs at show scale: creating, finding by id and key, and allocating ids must
// not grow with the number of live objects.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXProperty.h"

#include <benchmark/benchmark.h>
#include <string>

namespace
{
class BenchThing : public VXObject
{
public:
    explicit BenchThing(uint32_t id) : VXObject(id, VXType_Device), Value(this, 1, 0, RecordPropertyChange)
    {
        AddProperty(&Value);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<int32_t> Value;
};

void Populate(int64_t n)
{
    ReleaseAllObjects();
    char key[24] = {};
    for (int64_t i = 0; i < n; ++i)
    {
        BenchThing* t = CreateObjectWithNewId<BenchThing>();
        std::snprintf(key, sizeof(key), "k%015lld", static_cast<long long>(i % 1000000000000000LL));
        t->SetKey(key);
    }
}

void BM_CreateObject(benchmark::State& state)
{
    Populate(state.range(0));
    for (auto _ : state)
    {
        BenchThing* t = CreateObjectWithNewId<BenchThing>();
        benchmark::DoNotOptimize(t);
        state.PauseTiming();
        RemoveObject(t);
        state.ResumeTiming();
    }
    ReleaseAllObjects();
}

void BM_FindObjectById(benchmark::State& state)
{
    Populate(state.range(0));
    uint32_t id = 1;
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindObjectById(id));
        id = id % n + 1;
    }
    ReleaseAllObjects();
}

void BM_FindObjectByKey(benchmark::State& state)
{
    Populate(state.range(0));
    char key[24] = {};
    int64_t i = 0;
    for (auto _ : state)
    {
        std::snprintf(key, sizeof(key), "k%015lld", static_cast<long long>(i % 1000000000000000LL));
        benchmark::DoNotOptimize(FindObjectByKey(key));
        i = (i + 7919) % state.range(0);
    }
    ReleaseAllObjects();
}

void BM_PropertyEditRecorded(benchmark::State& state)
{
    UndoController undo;
    ReleaseAllObjects();
    BenchThing* t = CreateObjectWithNewId<BenchThing>();
    int v = 0;
    for (auto _ : state) t->Value.Set(++v);
    ReleaseAllObjects();
}
}

BENCHMARK(BM_CreateObject)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindObjectById)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindObjectByKey)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PropertyEditRecorded);
BENCHMARK_MAIN();
