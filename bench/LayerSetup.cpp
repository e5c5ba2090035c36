// Reading and writing a layer's node program at scale: N nodes in a chain joined by lifelines
// and data wires, written as the "Setup" record and read back into a new layer. The cost per
// node must stay flat as N grows, since wires find their pins by stored id.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <string>

namespace
{
constexpr int kStepNodeType = 118;

class StepNode : public VLayerNode
{
public:
    StepNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kStepNodeType, position)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "In");
        AddInput(PinDataType_Boolean, "Enabled");
        AddOutput(PinDataType_Float, "Out");
    }
};

VLayerNode* MakeStepNode(uint32_t id, const glm::vec2& position, bool) { return CreateObject<StepNode>(id, position); }

// The written program of a chain of n nodes.
std::string ChainSetup(int n)
{
    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), nullptr, 0.0f, 10.0f, 0.0f);
    VLayerNode* previous = nullptr;
    for (int i = 0; i < n; ++i)
    {
        VLayerNode* node = CreateNodeOfType(kStepNodeType, layer, glm::vec2(24.0f * i, 0.0f));
        layer->AddNode(node);
        if (previous)
        {
            layer->AddConnection(NewConnection(previous->OutLife, node->InLife));
            layer->AddConnection(NewConnection(previous->outputs[0], node->inputs[0]));
        }
        previous = node;
    }
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    layer->WriteSetupJson(w);
    w.EndObject();
    RemoveObject(layer);
    return out;
}

void ReadLayerSetup(benchmark::State& state)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    BuildNodeCatalogue({});
    RegisterLayerNodeMaker(kStepNodeType, MakeStepNode);
    const int n = static_cast<int>(state.range(0));
    const std::string text = ChainSetup(n);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    for (auto _ : state)
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), nullptr, 0.0f, 10.0f, 0.0f);
        layer->ReadSetupJson(doc["Setup"], layer);
        benchmark::DoNotOptimize(layer->connections.size());
        state.PauseTiming();
        RemoveObject(layer);
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.counters["per node"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
    ReleaseAllObjects();
    FreeNodeCatalogue();
    ClearLayerNodeMakers();
}
BENCHMARK(ReadLayerSetup)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace

BENCHMARK_MAIN();
