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
#include "nodes/logic/JsonNodes.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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
// ---- JSON Pack into JSON Unpack ---------------------------------------------------------
// N pairs of a JSON Pack node of 8 members feeding a JSON Unpack node of the same 8 members,
// each Unpack's values feeding the next Pack, pulled from the last Unpack; against N direct
// RapidJSON write-and-read round trips of the same 8 members.
namespace
{
constexpr int32_t kJsonBenchTypes[8] = {PinDataType_Integer, PinDataType_Float, PinDataType_String, PinDataType_Boolean,
                                        PinDataType_Vec2,    PinDataType_Vec3,  PinDataType_Float,  PinDataType_Integer};
const char* const kJsonBenchKeys[8] = {"frame", "level", "name", "on", "pos", "dir", "gain", "count"};

struct JsonBenchValues
{
    int32_t frame = 1;
    float level = 0.25f;
    std::string name = "cue 12";
    bool on = true;
    float pos[2] = {1.5f, -2.0f};
    float dir[3] = {0.0f, 0.5f, 1.0f};
    float gain = 0.75f;
    int32_t count = 3;
};
} // namespace

void BM_JsonPackUnpackChain(benchmark::State& state)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    std::vector<VLayerNode*> nodes;
    VXJSONUnpackNode* previous = nullptr;
    VXJSONPackNode* head = nullptr;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        auto* pack = static_cast<VXJSONPackNode*>(MakeJsonPackNode(AllocateObjectId(), glm::vec2(0.0f), true));
        auto* unpack = static_cast<VXJSONUnpackNode*>(MakeJsonUnpackNode(AllocateObjectId(), glm::vec2(0.0f), true));
        for (int k = 0; k < 8; ++k)
        {
            pack->AddPair(kJsonBenchTypes[k]);
            unpack->AddPair(kJsonBenchTypes[k]);
            static_cast<VStringInput*>(pack->inputs[2 * k])->SetValue(kJsonBenchKeys[k]);
            static_cast<VStringInput*>(unpack->inputs[k + 1])->SetValue(kJsonBenchKeys[k]);
            if (previous) Wire(previous->outputs[k + 1], pack->inputs[2 * k + 1]);
        }
        Wire(pack->outputs[0], unpack->inputs[0]);
        if (!head) head = pack;
        nodes.push_back(pack);
        nodes.push_back(unpack);
        previous = unpack;
    }
    const JsonBenchValues start;
    static_cast<VIntegerInput*>(head->inputs[1])->value.SetSilently(start.frame);
    static_cast<VXFloatInput*>(head->inputs[3])->value.SetSilently(start.level);
    static_cast<VStringInput*>(head->inputs[5])->SetValue(start.name);
    static_cast<VBooleanInput*>(head->inputs[7])->value.SetSilently(start.on);
    static_cast<VVec2Input*>(head->inputs[9])->value.SetSilently(glm::vec2(start.pos[0], start.pos[1]));
    static_cast<VVec3Input*>(head->inputs[11])->value.SetSilently(glm::vec3(start.dir[0], start.dir[1], start.dir[2]));
    static_cast<VXFloatInput*>(head->inputs[13])->value.SetSilently(start.gain);
    static_cast<VIntegerInput*>(head->inputs[15])->value.SetSilently(start.count);
    auto* last = static_cast<VStringOutput*>(previous->outputs[3]);
    // The head's frame number moves on every pull, so every text of the chain is new each time.
    auto* frame = static_cast<VIntegerInput*>(head->inputs[1]);
    for (auto _ : state)
    {
        frame->value.SetSilently(*frame->value.ValuePtr() + 1);
        for (VLayerNode* n : nodes) n->ranThisFrame = false;
        previous->Execute(nullptr);
        benchmark::DoNotOptimize(last->value.data());
    }
    if (last->value != start.name || static_cast<VVec3Output*>(previous->outputs[6])->value.z != 1.0f ||
        static_cast<VIntegerOutput*>(previous->outputs[1])->value != *frame->value.ValuePtr())
        state.SkipWithError("chain did not carry the values");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ReleaseAllObjects();
}

// The anchor: the same members written with RapidJSON's writer and read back from a parsed
// document, each round trip's values feeding the next.
void BM_JsonRoundTripDirect(benchmark::State& state)
{
    JsonBenchValues v;
    for (auto _ : state)
    {
        ++v.frame;
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            w.SetMaxDecimalPlaces(5);
            w.StartObject();
            w.Key("frame");
            w.Int(v.frame);
            w.Key("level");
            w.Double(v.level);
            w.Key("name");
            w.String(v.name.c_str(), static_cast<rapidjson::SizeType>(v.name.size()));
            w.Key("on");
            w.Bool(v.on);
            w.Key("pos");
            w.StartArray();
            for (float f : v.pos) w.Double(f);
            w.EndArray();
            w.Key("dir");
            w.StartArray();
            for (float f : v.dir) w.Double(f);
            w.EndArray();
            w.Key("gain");
            w.Double(v.gain);
            w.Key("count");
            w.Int(v.count);
            w.EndObject();
            const std::string text(buffer.GetString(), buffer.GetSize());
            rapidjson::Document d;
            d.Parse(text.data(), text.size());
            if (d.HasParseError() || !d.IsObject()) continue;
            auto number = [&d](const char* key, float& out) {
                auto m = d.FindMember(key);
                if (m != d.MemberEnd() && m->value.IsDouble()) out = static_cast<float>(m->value.GetDouble());
            };
            auto integer = [&d](const char* key, int32_t& out) {
                auto m = d.FindMember(key);
                if (m != d.MemberEnd() && m->value.IsInt()) out = m->value.GetInt();
            };
            auto vector = [&d](const char* key, float* out, rapidjson::SizeType n) {
                auto m = d.FindMember(key);
                if (m == d.MemberEnd() || !m->value.IsArray() || m->value.Size() != n) return;
                for (rapidjson::SizeType k = 0; k < n; ++k)
                    if (m->value[k].IsNumber()) out[k] = static_cast<float>(m->value[k].GetDouble());
            };
            integer("frame", v.frame);
            number("level", v.level);
            if (auto m = d.FindMember("name"); m != d.MemberEnd() && m->value.IsString()) v.name = m->value.GetString();
            if (auto m = d.FindMember("on"); m != d.MemberEnd() && m->value.IsBool()) v.on = m->value.GetBool();
            vector("pos", v.pos, 2);
            vector("dir", v.dir, 3);
            number("gain", v.gain);
            integer("count", v.count);
        }
        benchmark::DoNotOptimize(v.name.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 1,000 pairs as asked of every library node; 100 pairs show the same work with the pins of
// the whole chain in the processor's caches.
BENCHMARK(BM_JsonPackUnpackChain)->Arg(100)->Arg(1000);
BENCHMARK(BM_JsonRoundTripDirect)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
