// Node-program evaluation at scale: a Tick node starting a chain of N nodes that are joined by
// lifelines and by data wires, run once per iteration as a layer's frame runs it; and a chain
// of N nodes joined only by data wires, pulled from its last node. The cost per node must stay
// flat as N grows, and no length may exhaust the call stack. The same pull chain is measured
// with real Add nodes (Float, each adding its own addend of 1), against the same additions
// done directly, and as a fan: one Add node feeding many, and many feeding one. The value
// generators and shapers and the Expression node run the same pull chain, against the same
// math in a bare loop and against the parser's own evaluation.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "logic/ArithmeticNodes.h"
#include "logic/EventNodes.h"
#include "logic/JsonNodes.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "logic/ValueNodes.h"
#include "logic/VXExpressionNode.h"
#include "core/util/AppHooks.h"

#include <muParser.h>

#include <cmath>
#include <functional>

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

// A chain of N library nodes of one type: output 0 of each into input `wired` of the next,
// every node set up by `setup` first; pulled from the last node as a frame pulls it. `check`
// looks at the last node's output once the runs are done.
void RunLibraryChain(benchmark::State& state, const std::function<VLayerNode*()>& make, size_t wired,
                     const std::function<void(VLayerNode&)>& setup, const std::function<bool(float)>& check)
{
    ReleaseAllObjects();
    BuildPinDataTypeTable();
    if (!BuildNodeCatalogue({}))
    {
        state.SkipWithError("no node catalogue");
        return;
    }
    GetAppHooks().applicationFrameNumber = [] { return int64_t{4321}; };
    std::vector<VLayerNode*> nodes;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        VLayerNode* node = make();
        if (!node || node->outputs.empty() || node->inputs.size() <= wired)
        {
            state.SkipWithError("no node");
            return;
        }
        setup(*node);
        if (!nodes.empty()) Wire(nodes.back()->outputs[0], node->inputs[wired]);
        nodes.push_back(node);
    }
    auto* last = dynamic_cast<VXFloatOutput*>(nodes.back()->outputs[0]);
    for (auto _ : state)
    {
        for (VLayerNode* n : nodes) n->ranThisFrame = false;
        nodes.back()->Execute(nullptr);
        benchmark::DoNotOptimize(last->value);
    }
    if (!last || !check(last->value)) state.SkipWithError("chain gave a wrong value");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    GetAppHooks().applicationFrameNumber = nullptr;
    ReleaseAllObjects();
    FreeNodeCatalogue();
}

VLayerNode* MakeLibraryNode(int32_t type)
{
    return MakeValueNode(type, AllocateObjectId(), glm::vec2(0.0f), true);
}

void SetFloatPin(VLayerNode& node, size_t i, float v)
{
    static_cast<VXFloatInput*>(node.inputs[i])->value.SetSilently(v);
}

void SetVec2Pin(VLayerNode& node, size_t i, glm::vec2 v)
{
    static_cast<VVec2Input*>(node.inputs[i])->value.SetSilently(v);
}

// Each Remap adds one: In range (0, 10) onto Out range (1, 11), unclamped.
void BM_RemapNodeChain(benchmark::State& state)
{
    const auto n = static_cast<float>(state.range(0));
    RunLibraryChain(
        state, [] { return MakeLibraryNode(kFloatRemapNodeType); }, 0,
        [](VLayerNode& node) {
            SetVec2Pin(node, 1, {0.0f, 10.0f});
            SetVec2Pin(node, 2, {1.0f, 11.0f});
            static_cast<VBooleanInput*>(node.inputs[3])->value.SetSilently(false);
        },
        [n](float v) { return std::fabs(v - n) < 0.01f * n; });
}

void BM_ClampNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state, [] { return MakeLibraryNode(kFloatClampNodeType); }, 0,
        [](VLayerNode& node) {
            SetFloatPin(node, 0, 5.0f);
            SetVec2Pin(node, 1, {-1e9f, 1e9f});
        },
        [](float v) { return v == 5.0f; });
}

void BM_LerpNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state, [] { return MakeLibraryNode(kFloatLerpNodeType); }, 0,
        [](VLayerNode& node) {
            SetFloatPin(node, 0, 5.0f);
            SetFloatPin(node, 1, 1.0f);
        },
        [](float v) { return v == 5.0f; });
}

void BM_TrigonometryNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state, [] { return MakeLibraryNode(kFloatTrigonometryNodeType); }, 0,
        [](VLayerNode& node) {
            SetFloatPin(node, 0, 30.0f);
            static_cast<VIntegerInput*>(node.inputs[1])->value.SetSilently(1);  // Cosf
        },
        [](float v) { return std::isfinite(v) && v > 0.99f && v <= 1.0f; });
}

// Each Waveform generator's Baseline is the previous one's output.
void BM_WaveformNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state, [] { return MakeLibraryNode(kWaveformGeneratorNodeType); }, 2,
        [](VLayerNode& node) { SetFloatPin(node, 2, 0.0f); }, [](float v) { return std::isfinite(v); });
}

void BM_SmoothValueNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state,
        [] {
            VLayerNode* node = MakeLibraryNode(kSmoothValueNodeType);
            return node && node->RebuildPins(PinDataType_Float, PinDataType_Float) ? node : nullptr;
        },
        0,
        [](VLayerNode& node) {
            SetFloatPin(node, 0, 7.0f);
            SetFloatPin(node, 1, 1e9f);
        },
        [](float v) { return v == 7.0f; });
}

// Generate value hands on its own value; the wire only makes each pull the one before.
void BM_GenerateValueNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state,
        [] {
            VLayerNode* node = MakeLibraryNode(kValueNodeType);
            return node && node->RebuildPins(-1, PinDataType_Float) ? node : nullptr;
        },
        0, [](VLayerNode& node) { SetFloatPin(node, 0, 3.0f); }, [](float v) { return v == 3.0f; });
}

void BM_ExpressionNodeChain(benchmark::State& state)
{
    RunLibraryChain(
        state, [] { return MakeExpressionNode(AllocateObjectId(), glm::vec2(0.0f), true); }, 0,
        [](VLayerNode& node) {
            auto& expression = static_cast<VXExpressionNode&>(node);
            expression.ExpressionText.SetText("x1*2+1");
            expression.CompileExpression();
        },
        [](float v) { return v > 1.0f; });
}

// The anchors of the library chains: each node's math on plain floats, N times in a row.
template <class Step>
void RunDirectMath(benchmark::State& state, Step step)
{
    for (auto _ : state)
    {
        float x = 0.0f;
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            benchmark::DoNotOptimize(x);
            x = step(x);
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MathDirect_Remap(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return (x - 0.0f) / (10.0f - 0.0f) * (11.0f - 1.0f) + 1.0f; });
}
void BM_MathDirect_Clamp(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return x < -1e9f ? -1e9f : x > 1e9f ? 1e9f : x; });
}
void BM_MathDirect_Lerp(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return (1.0f - 0.5f) * x + 5.0f * 0.5f; });
}
void BM_MathDirect_Trigonometry(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return std::cos(x * 0.017453292f); });
}
void BM_MathDirect_Waveform(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return WaveformValue(0, 0.5f, 1.0f, x, 4321, 60.0f); });
}
void BM_MathDirect_Smooth(benchmark::State& state)
{
    RunDirectMath(state, [](float x) { return SmoothStep(x, 7.0f, 1e9f); });
}

// N direct evaluations of the same formula on one parser whose variable stays bound.
void BM_MuParserEvalDirect(benchmark::State& state)
{
    mu::Parser parser;
    double x1 = 0.0;
    parser.DefineVar("x1", &x1);
    parser.SetExpr("x1*2+1");
    for (auto _ : state)
    {
        double result = 0.0;
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            x1 = result;
            result = parser.Eval();
        }
        benchmark::DoNotOptimize(result);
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

BENCHMARK(BM_RemapNodeChain)->Arg(1000);
BENCHMARK(BM_ClampNodeChain)->Arg(1000);
BENCHMARK(BM_LerpNodeChain)->Arg(1000);
BENCHMARK(BM_TrigonometryNodeChain)->Arg(1000);
BENCHMARK(BM_WaveformNodeChain)->Arg(1000);
BENCHMARK(BM_SmoothValueNodeChain)->Arg(1000);
BENCHMARK(BM_GenerateValueNodeChain)->Arg(1000);
BENCHMARK(BM_ExpressionNodeChain)->Arg(1000);
BENCHMARK(BM_MathDirect_Remap)->Arg(1000);
BENCHMARK(BM_MathDirect_Clamp)->Arg(1000);
BENCHMARK(BM_MathDirect_Lerp)->Arg(1000);
BENCHMARK(BM_MathDirect_Trigonometry)->Arg(1000);
BENCHMARK(BM_MathDirect_Waveform)->Arg(1000);
BENCHMARK(BM_MathDirect_Smooth)->Arg(1000);
BENCHMARK(BM_MuParserEvalDirect)->Arg(1000);
BENCHMARK_MAIN();
