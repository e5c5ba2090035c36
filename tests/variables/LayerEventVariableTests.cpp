// Event variables of a layer count only while their layer is active; a global one always does.
#include "layers/LayerTestKit.h"

#include "variables/VXEventVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariableDmxInput.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/NodeFactories.h"

using layertest::LayerTest;

namespace
{
// An Event variable in the layer's Custom group, driven by `source`: a curve drive holds its
// curve at the top, any other drive at 0. Null: no variable, or one without its curve.
VXEventVariable* AddDrivenEventVariable(VLayer* layer, int source)
{
    layer->CreateNewLayerVariables();
    VVariableList* list = layer->variables;
    auto* e = dynamic_cast<VXEventVariable*>(list->AddVariableOfType(list->FindGroup("Custom"), VariableType_Event));
    if (!e || !e->CurveAt(0)) return nullptr;
    e->InputSource.SetSilently(source);
    e->CurveAt(0)->SetAllValues(source == InputSource_Curve ? 1.0f : 0.0f);
    return e;
}
}  // namespace

TEST_F(LayerTest, EventVariableOfAnInactiveLayerDoesNotCount)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    timeline->playhead = 1.0;
    VLayer* layer = MakeLayer(timeline, 5.0f, 10.0f);  // starts after the playhead
    layer->CreateNewLayerVariables();
    VVariableList* list = layer->variables;
    auto* e = dynamic_cast<VXEventVariable*>(list->AddVariableOfType(list->FindGroup("Custom"), VariableType_Event));
    ASSERT_NE(e, nullptr);
    VVariableList* global = CreateObject<VVariableList>(800, VariableListOwner{}, false);
    VVariableSubList* globalGroup = global->CreateSubList("Custom");
    auto* g = dynamic_cast<VXEventVariable*>(global->AddVariableOfType(globalGroup, VariableType_Event));
    ASSERT_NE(g, nullptr);

    const struct
    {
        double playhead;
        int32_t layerCounter;
        int32_t globalCounter;
    } frames[] = {{1.0, 0, 1}, {6.0, 1, 2}, {20.0, 1, 3}};
    for (const auto& f : frames)
    {
        timeline->playhead = f.playhead;
        Frame({layer});
        e->ReapplyValue();
        g->ReapplyValue();
        EXPECT_EQ(e->Counter(), f.layerCounter) << "at " << f.playhead;
        EXPECT_EQ(g->Counter(), f.globalCounter) << "at " << f.playhead;
    }
    // DMX input of the inactive layer is dropped too.
    e->InputSource.SetSilently(InputSource_Dmx);
    e->VarOffset = 0;
    std::vector<uint8_t> packet(kDmxUniverseSize, 0);
    packet[0] = 9;
    GetVariableDmxInput().ReceiveUniverse(0, packet);
    e->Update();
    EXPECT_EQ(e->Counter(), 1);
    GetVariableDmxInput().Clear();
    RemoveObject(global);
}

// An Event getter in a layer's program lets go of the triggers that come while its layer rests:
// when the layer becomes active they fire nothing, and the triggers after do.
TEST_F(LayerTest, AnEventGetterIgnoresTriggersFromWhileItsLayerRested)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    timeline->playhead = 1.0;
    VLayer* layer = MakeLayer(timeline, 5.0f, 10.0f);  // starts after the playhead
    layer->CreateNewLayerVariables();
    VVariableList* global = CreateObject<VVariableList>(800, VariableListOwner{}, false);
    auto* go = dynamic_cast<VXEventVariable*>(global->AddVariableOfType(global->CreateSubList("Custom"), VariableType_Event));
    ASSERT_NE(go, nullptr);
    VLayerNode* getter = CreateReferenceNode(glm::vec2(0.0f), layer, go, true);
    ASSERT_NE(getter, nullptr);
    ASSERT_TRUE(layer->AddNode(getter));
    auto* counting = AddNode<layertest::CountingNode>(layer, layertest::kCountingNodeType);
    Wire(layer, getter->outputs[0], counting->InLife);

    Frame({layer});
    go->Trigger();
    go->Trigger();
    Frame({layer});  // still resting
    EXPECT_EQ(counting->updates, 0);
    timeline->playhead = 6.0;
    Frame({layer});  // the layer starts: the old triggers fire nothing
    Frame({layer});
    EXPECT_EQ(counting->updates, 0);
    go->Trigger();
    Frame({layer});
    EXPECT_EQ(counting->updates, 1);
    RemoveObject(global);
}

// A curve that stands at its top triggers the layer's Event variable in every frame it does.
TEST_F(LayerTest, ACurveHeldAtItsTopTriggersAnEventVariableEveryFrame)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    timeline->playhead = 2.0;
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    VXEventVariable* e = AddDrivenEventVariable(layer, InputSource_Curve);
    ASSERT_NE(e, nullptr);
    Frame({layer});  // the layer starts
    const int32_t before = e->Counter();
    for (int i = 0; i < 3; ++i)
    {
        timeline->playhead += 0.1;
        Frame({layer});
    }
    EXPECT_EQ(e->Counter(), before + 3);
    // Below half way it stops.
    e->CurveAt(0)->SetAllValues(0.4f);
    timeline->playhead += 0.1;
    Frame({layer});
    EXPECT_EQ(e->Counter(), before + 3);
}

// Every machine of a cluster plays the same curve and receives the same DMX universes, so the
// curve's step and each new DMX packet count on each machine by itself and relay nothing: a peer
// that took the relayed trigger beside its own step would count each one twice, and a getter
// there would fire once more after the input fell. A trigger only one machine sees (a press, a
// setter node) is still relayed, once.
TEST_F(LayerTest, AnInputTriggerCountsOnceOnEachMachineAndIsNotRelayed)
{
    std::vector<std::pair<uint32_t, std::string>> sent;
    GetObjectEventSender() = [&sent](uint32_t id, int32_t pin, const std::string& event) {
        EXPECT_EQ(pin, -1);
        sent.emplace_back(id, event);
    };
    for (const int source : {InputSource_Curve, InputSource_Dmx})
    {
        SCOPED_TRACE(source == InputSource_Curve ? "curve" : "DMX");
        layertest::TestTimeline* timeline = MakeTimeline();
        timeline->playhead = 2.0;
        VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
        VXEventVariable* e = AddDrivenEventVariable(layer, source);
        ASSERT_NE(e, nullptr);
        // The layer's DMX address numbers its variables' channels.
        layer->SetDmxAddress(1, 1);
        ASSERT_GE(e->VarOffset, 0);
        const int universe = e->VarOffset / kDmxUniverseSize;
        std::vector<uint8_t> packet(kDmxUniverseSize, 0);
        packet[e->VarOffset % kDmxUniverseSize] = 9;
        Frame({layer});  // the layer starts
        sent.clear();
        const int32_t before = e->Counter();
        for (int i = 0; i < 3; ++i)
        {
            // DMX: one new packet of the universe per frame.
            if (source == InputSource_Dmx) GetVariableDmxInput().ReceiveUniverse(universe, packet);
            timeline->playhead += 0.1;
            Frame({layer});
            // What the other machine's same step relayed arrives here as a peer's event does.
            for (const auto& [id, event] : sent)
                if (VXObject* o = FindObjectById(id)) o->HandleCommand(event);
            EXPECT_EQ(e->Counter(), before + i + 1) << "frame " << i;
            sent.clear();
        }
        e->CurveAt(0)->SetAllValues(0.0f);
        GetVariableDmxInput().Clear();
        e->InputSource.SetSilently(0);
        e->Trigger();  // a trigger of this machine's own
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, e->VariableObjectId());
        EXPECT_EQ(sent[0].second, "Trigger");
        sent.clear();
    }
    GetObjectEventSender() = nullptr;
}
