// Node-program evaluation at scale: a Tick node starting a chain of N nodes that are joined by
// lifelines and by data wires, run once per iteration as a layer's frame runs it; and a chain
// of N nodes joined only by data wires, pulled from its last node. The cost per node must stay
// flat as N grows, and no length may exhaust the call stack. The same pull chain is measured
// with real Add nodes (Float, each adding its own addend of 1), against the same additions
// done directly, and as a fan: one Add node feeding many, and many feeding one.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "nodes/logic/ArithmeticNodes.h"
#include "nodes/logic/EventNodes.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
// Adds one to what arrives at "In" and offers it at "Out".
class IncrementNode : public VLayerNode
{
public:
    IncrementNode(uint32_t id, bool lifelines) : VLayerNode(id, 118, glm::vec2(0.0f))
    {
        if (lifelines)
        {
            CreateInLife();
            CreateOutLife();
        }
        in = dynamic_cast<VXFloatInput*>(AddInput(PinDataType_Float, "In"));
        out = dynamic_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Out"));
    }
    void Update(VLayerNode*) override { out->value = in->GetValue() + 1.0f; }

    VXFloatInput* in = nullptr;
    VXFloatOutput* out = nullptr;
};

void Wire(VNodeOutput* from, VNodeInput* to)
{
    from->AddConnection(to);
    to->Connect(from);
}

struct Chain
{
    VLayerEventNode* tick = nullptr;
    std::vector<IncrementNode*> nodes;

    void ClearRunMarks()
    {
        if (tick) tick->ranThisFrame = false;
        for (IncrementNode* n : nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
    }
};

Chain BuildChain(int64_t length, bool lifelines)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    Chain chain;
    if (lifelines) chain.tick = static_cast<VLayerEventNode*>(MakeOnTickNode(AllocateObjectId(), glm::vec2(0.0f), true));
    for (int64_t i = 0; i < length; ++i)
    {
        IncrementNode* node = CreateObjectWithNewId<IncrementNode>(lifelines);
        if (!chain.nodes.empty()) Wire(chain.nodes.back()->out, node->in);
        if (lifelines)
            Wire(chain.nodes.empty() ? chain.tick->RunOutput() : chain.nodes.back()->OutLife, node->InLife);
        chain.nodes.push_back(node);
    }
    return chain;
}

void BM_LifelineChain(benchmark::State& state)
{
    Chain chain = BuildChain(state.range(0), true);
    for (auto _ : state)
    {
        chain.ClearRunMarks();
        chain.tick->Trigger();
        benchmark::DoNotOptimize(chain.nodes.back()->out->value);
    }
    if (chain.nodes.back()->out->value != static_cast<float>(state.range(0))) state.SkipWithError("chain did not run");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ReleaseAllObjects();
}

void BM_PullChain(benchmark::State& state)
{
    Chain chain = BuildChain(state.range(0), false);
    for (auto _ : state)
    {
        chain.ClearRunMarks();
        chain.nodes.back()->Execute(nullptr);
        benchmark::DoNotOptimize(chain.nodes.back()->out->value);
    }
    if (chain.nodes.back()->out->value != static_cast<float>(state.range(0))) state.SkipWithError("chain did not run");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ReleaseAllObjects();
}
}

// N real Add nodes typed Float: Result of one into Input of the next, each Addend 1.
void BM_SumNodeChain(benchmark::State& state)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    if (!BuildNodeCatalogue({}))
    {
        state.SkipWithError("no node catalogue");
        return;
    }
    std::vector<VLayerNode*> nodes;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        VLayerNode* node = MakeArithmeticNode(kSumNodeType, AllocateObjectId(), glm::vec2(0.0f), true);
        if (!node || !node->RebuildPins(PinDataType_Float, PinDataType_Float))
        {
            state.SkipWithError("no Add node");
            return;
        }
        static_cast<VXFloatInput*>(node->inputs[1])->value.SetSilently(1.0f);
        if (!nodes.empty()) Wire(nodes.back()->outputs[0], node->inputs[0]);
        nodes.push_back(node);
    }
    auto* last = static_cast<VXFloatOutput*>(nodes.back()->outputs[0]);
    for (auto _ : state)
    {
        for (VLayerNode* n : nodes) n->ranThisFrame = false;
        nodes.back()->Execute(nullptr);
        benchmark::DoNotOptimize(last->value);
    }
    if (last->value != static_cast<float>(state.range(0))) state.SkipWithError("chain did not run");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ReleaseAllObjects();
    FreeNodeCatalogue();
}

// The fan: one Add node feeding N Add nodes (each adding its Addend of 1), whose Results all
// feed one collecting Add node grown to N inputs; pulled from the collector, so that one
// node's output is read N times and one node reads N outputs.
void BM_SumNodeFan(benchmark::State& state)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    if (!BuildNodeCatalogue({}))
    {
        state.SkipWithError("no node catalogue");
        return;
    }
    auto makeSum = [] {
        VLayerNode* node = MakeArithmeticNode(kSumNodeType, AllocateObjectId(), glm::vec2(0.0f), true);
        return node && node->RebuildPins(PinDataType_Float, PinDataType_Float) ? node : nullptr;
    };
    const int64_t width = state.range(0);
    std::vector<VLayerNode*> nodes;
    VLayerNode* source = makeSum();
    VLayerNode* collector = makeSum();
    if (!source || !collector)
    {
        state.SkipWithError("no Add node");
        return;
    }
    static_cast<VXFloatInput*>(source->inputs[1])->value.SetSilently(1.0f);
    while (static_cast<int64_t>(collector->inputs.size()) < width) collector->AddInput(PinDataType_Float, "Addend");
    nodes.push_back(source);
    for (int64_t i = 0; i < width; ++i)
    {
        VLayerNode* node = makeSum();
        if (!node)
        {
            state.SkipWithError("no Add node");
            return;
        }
        static_cast<VXFloatInput*>(node->inputs[1])->value.SetSilently(1.0f);
        Wire(source->outputs[0], node->inputs[0]);
        Wire(node->outputs[0], collector->inputs[static_cast<size_t>(i)]);
        nodes.push_back(node);
    }
    nodes.push_back(collector);
    auto* result = static_cast<VXFloatOutput*>(collector->outputs[0]);
    for (auto _ : state)
    {
        for (VLayerNode* n : nodes) n->ranThisFrame = false;
        collector->Execute(nullptr);
        benchmark::DoNotOptimize(result->value);
    }
    if (result->value != static_cast<float>(2 * width)) state.SkipWithError("fan did not run");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
    ReleaseAllObjects();
    FreeNodeCatalogue();
}

// The anchor: the same N additions as plain floats.
void BM_SumDirect(benchmark::State& state)
{
    std::vector<float> addends(static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state)
    {
        float total = 0.0f;
        for (float& a : addends)
        {
            benchmark::DoNotOptimize(a);
            total += a;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LifelineChain)->RangeMultiplier(8)->Range(8, 32768);
BENCHMARK(BM_PullChain)->RangeMultiplier(8)->Range(8, 32768);
BENCHMARK(BM_SumNodeChain)->Arg(1000)->Arg(8000);
BENCHMARK(BM_SumNodeFan)->Arg(1000);
BENCHMARK(BM_SumDirect)->Arg(1000);
BENCHMARK_MAIN();
