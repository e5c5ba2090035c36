// What the layer tests share: a small real timeline with sections and lanes, node classes with
// value pins for the types that have no node class of their own yet, and a fixture with a
// fresh master list, undo controller, pin data-type table, node catalogue and the real event
// nodes registered in the node factory.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "support/ObjectWorldKit.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace layertest
{
struct TestSection : LayerTimelineSection
{
    int32_t mode = SectionCrossfade_None;
    float time = 0.0f;
    FadeTimer timer;
    double start = 0.0;
    double length = 100.0;
    int32_t CrossfadeMode() const override { return mode; }
    float CrossfadeTime() const override { return time; }
    const FadeTimer& CrossfadeTimer() const override { return timer; }
    double StartTime() const override { return start; }
    double Length() const override { return length; }
};

// A timeline object with a playhead moved by the test.
class TestTimeline : public VXObject, public LayerTimeline
{
public:
    explicit TestTimeline(uint32_t id) : VXObject(id, VXType_Timeline) {}
    void WriteJson(JsonWriter&) override {}

    double PlayheadSeconds() const override { return playhead; }
    int32_t CurrentPlayState() const override { return playState; }
    bool IsRunning() const override { return playState == 1 || playState == 3 || playState == 4 || runFlag; }
    LayerTimelineSection* ActiveSection() override { return current; }
    std::vector<LayerTimelineSection*> SectionsInTimeOrder() override { return sections; }
    bool HasLane(int lane) const override { return lane >= 0 && lane < laneCount; }
    bool GetLaneFlag(int lane, int flagId) const override
    {
        if (!HasLane(lane)) return false;
        auto it = laneFlags.find({lane, flagId});
        return it != laneFlags.end() && it->second;
    }
    float GetFadeFactor(bool fade, bool useTimelineFades) const override
    {
        return (fade ? opacity : volume) * (useTimelineFades ? playheadFade : 1.0f);
    }
    void RefreshMarkerTimes(bool) override { ++refreshes; }

    double playhead = 0.0;
    int32_t playState = TimelinePlay_Play;
    bool runFlag = false;
    LayerTimelineSection* current = nullptr;
    std::vector<LayerTimelineSection*> sections;
    int laneCount = 4;
    std::map<std::pair<int, int>, bool> laneFlags;
    float volume = 1.0f;
    float opacity = 1.0f;
    float playheadFade = 1.0f;
    int refreshes = 0;
};

// A node with a lifeline in and out that counts its runs.
class CountingNode : public VLayerNode
{
public:
    CountingNode(uint32_t id, int32_t typeId, const glm::vec2& position) : VLayerNode(id, typeId, position)
    {
        CreateInLife();
        CreateOutLife();
        AddOutput(PinDataType_Float, "Count");
    }
    void Update(VLayerNode*) override { ++updates; }
    int updates = 0;
};

// A node with an input and an output of each value type the stored programs carry.
class ValuesNode : public VLayerNode
{
public:
    ValuesNode(uint32_t id, int32_t typeId, const glm::vec2& position) : VLayerNode(id, typeId, position)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "Amount");
        AddInput(PinDataType_Boolean, "Enabled");
        AddInput(PinDataType_Color, "Tint");
        AddInput(PinDataType_Resolution, "Size");
        AddInput(PinDataType_String, "Label");
        AddOutput(PinDataType_Float, "Amount");
        AddOutput(PinDataType_Boolean, "Enabled");
        AddOutput(PinDataType_String, "Label");
    }
    // Offers the amount it was given (pulled through its input's wire, or its own value).
    void Update(VLayerNode*) override
    {
        ++updates;
        seenAmount = static_cast<VXFloatInput*>(inputs[0])->GetValue();
        static_cast<VXFloatOutput*>(outputs[0])->value = seenAmount;
    }
    int updates = 0;
    float seenAmount = -1.0f;
};

// Type ids these test classes are registered under (catalogue entries without node classes).
inline constexpr int kCountingNodeType = 50;
inline constexpr int kValuesNodeType = 51;

inline VLayerNode* MakeCountingNode(uint32_t id, const glm::vec2& position, bool)
{
    return CreateObject<CountingNode>(id, kCountingNodeType, position);
}
inline VLayerNode* MakeValuesNode(uint32_t id, const glm::vec2& position, bool)
{
    return CreateObject<ValuesNode>(id, kValuesNodeType, position);
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string DataPath(const std::string& name) { return std::string(VX_TEST_DATA_DIR) + "/graph/layers/" + name; }

class LayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        registrar = worldtest::VariablesAndLogicRegistrar();
        RegisterLayerNodeMaker(kCountingNodeType, MakeCountingNode);
        RegisterLayerNodeMaker(kValuesNodeType, MakeValuesNode);
    }
    void TearDown() override
    {
        // A layer removes its nodes, wires and comments itself, so it goes before the rest.
        for (VLayer* layer : layers)
            if (IsObjectListed(layer)) RemoveObject(layer);
        worldtest::CloseObjectWorld(registrar, undo);
    }

    TestTimeline* MakeTimeline(uint32_t id = 900) { return CreateObject<TestTimeline>(id); }
    VLayer* MakeLayer(TestTimeline* timeline, float start, float duration, uint32_t id = 100, float lane = 0.0f)
    {
        VLayer* layer = CreateObject<VLayer>(id, timeline, start, duration, lane);
        layer->Name.SetText("Layer A");
        layer->clock = [this] { return nowNs; };
        layers.push_back(layer);
        return layer;
    }
    // An event or test node made through the node factory and added to the window at once.
    template <class T = VLayerNode>
    T* AddNode(VLayer* layer, int type, glm::vec2 position = glm::vec2(0.0f))
    {
        VLayerNode* node = CreateNodeOfType(type, layer, position);
        EXPECT_NE(node, nullptr);
        EXPECT_TRUE(layer->AddNode(node));
        return dynamic_cast<T*>(node);
    }
    // A wire from an output to an input, linked into the window.
    void Wire(VLayer* layer, VNodeInputOutput* output, VNodeInputOutput* input)
    {
        layer->AddConnection(NewConnection(output, input));
    }
    // One frame of a timeline with these layers: the nodes' run marks are cleared, then the
    // three steps run over all layers in turn.
    void Frame(const std::vector<VLayer*>& layers)
    {
        for (VLayer* layer : layers)
            for (VLayerNode* node : layer->nodes)
            {
                node->ranThisFrame = false;
                node->ResetFrameFlags();
            }
        for (VLayer* layer : layers) layer->UpdateTime();
        for (VLayer* layer : layers) layer->UpdateTargetState();
        for (VLayer* layer : layers)
            if (!layer->Disabled()) layer->Tick();
    }
    void AdvanceMs(int64_t ms) { nowNs += ms * 1000000; }

    static std::string WriteSetup(VLayerWindow& window, JsonWriter::Style style = JsonWriter::PrettyStyle())
    {
        std::string out;
        JsonWriter w(out, style);
        w.StartObject();
        window.WriteSetupJson(w);
        w.EndObject();
        return out;
    }

    int64_t nowNs = 1000000000;
    std::vector<VLayer*> layers;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    vxtest::LogCapture log;
};
} // namespace layertest
