// Reading one stored group of 5,000, 20,000 or 65,536 Float variables (the most a group reads)
// through the global variables' section reader, as a project load reads it. The time per
// variable must stay flat as the group grows: a read that looked at the whole group for each
// variable grows with the square of its size. The anchor parses the same text alone.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "variables/VVariableList.h"
#include "variables/VariablesRegistration.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace
{
std::string GroupText(int count)
{
    std::string json = R"([{"VXId": 1000000003, "VXType": 15, "Label": "Custom", "Vars": [)";
    for (int i = 0; i < count; ++i)
        json += (i ? ", " : "") + std::string(R"({"VXId": )") + std::to_string(100 + i) +
                R"(, "VXType": 6, "Type": 1, "Name": "Float )" + std::to_string(i) + R"("})";
    return json + "]}]";
}

struct World
{
    World()
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        BuildPinDataTypeTable();
        CreateGlobalObject();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Run(ControllerRow::GlobalVariables);
    }
    ~World()
    {
        DestroyGlobalVariableList();
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
};

void BM_ReadGroup(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string text = GroupText(count);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    World world;
    for (auto _ : state)
    {
        ReadGlobalVariablesSection(doc);
        state.PauseTiming();
        // The next read starts from an empty list again.
        rapidjson::Document empty;
        empty.Parse("[]");
        ReadGlobalVariablesSection(empty);
        state.ResumeTiming();
    }
    state.counters["variables"] = count;
    state.counters["per variable"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseAnchor(benchmark::State& state)
{
    const std::string text = GroupText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(doc.IsArray());
    }
}
} // namespace

BENCHMARK(BM_ReadGroup)->Arg(5000)->Arg(20000)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAnchor)->Arg(5000)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
