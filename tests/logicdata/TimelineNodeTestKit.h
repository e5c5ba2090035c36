// What the tests of the timeline and layer nodes share: a fresh object world with the global
// object, the real registrations of the variables, the logic nodes, the timelines and the
// timeline manager; one group with a real timeline played on stepped clocks; makers of layers,
// markers and sections; nodes made by the node factory inside a layer; and frames run as the
// timeline manager runs them.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "logic/EventNodes.h"
#include "platform_app/Clock.h"
#include "support/ObjectWorldKit.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>

namespace tlnodetest
{
// A node with only an in-lifeline that counts the times it runs.
struct CountingNode : VLayerNode
{
    CountingNode(uint32_t id, int* n) : VLayerNode(id, 71, glm::vec2(0.0f)), n(n) { CreateInLife(); }
    void Update(VLayerNode*) override { ++*n; }
    int* n;
};

class TimelineNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        SetProjectTimecodeRate(25.0f);
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        group = manager->MakeGroup("Shows");
        manager->Groups.items.push_back(group);
        timeline = AddTimeline("Show");
    }
    void TearDown() override
    {
        GetTimelineClocks() = savedClocks;
        worldtest::CloseObjectWorld(registrar, undo);
        SetProjectTimecodeRate(60.0f);
    }

    // An empty timeline of 600 s in the group, paused at 0.
    VXTimeline* AddTimeline(const char* name)
    {
        VXTimeline* t = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        t->Name.SetText(name);
        t->Duration.SetSilently(600.0f);
        t->AutoDuration.SetSilently(false);
        group->Timelines.items.push_back(t);
        return t;
    }
    VLayer* AddLayer(VXTimeline* t, float start, float duration, const char* name = "Layer")
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(), t, start, duration, 0.0f);
        layer->Name.SetText(name);
        layer->clock = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        t->Layers.Items().push_back(layer);
        t->SortLayers(4);
        return layer;
    }
    VMarker* AddMarker(VXTimeline* t, float time, const char* name)
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(), t, time);
        marker->Name.SetText(name);
        t->Markers.Items().push_back(marker);
        t->SortMarkers();
        return marker;
    }
    VXSection* AddSection(VXTimeline* t, float start, float duration, const char* name)
    {
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(), t, start, duration);
        section->Name.SetText(name);
        t->Sections.Items().push_back(section);
        t->SortSections();
        return section;
    }
    // A node of the type from the node factory, added to the layer's node window.
    template <class T = VLayerNode>
    T* AddNode(VLayer* layer, int type)
    {
        VLayerNode* node = CreateNodeOfType(type, layer, glm::vec2(0.0f));
        EXPECT_NE(node, nullptr) << type;
        if (!node) return nullptr;
        EXPECT_TRUE(layer->AddNode(node));
        auto* typed = dynamic_cast<T*>(node);
        EXPECT_NE(typed, nullptr) << type;
        return typed;
    }
    void Wire(VLayer* layer, VNodeInputOutput* output, VNodeInputOutput* input)
    {
        ASSERT_NE(output, nullptr);
        ASSERT_NE(input, nullptr);
        layer->AddConnection(CreateObjectWithNewId<VConnection>(output, input));
    }
    // One frame of every timeline of the group, as the manager steps them.
    void Frame()
    {
        for (VXTimeline* t : group->Timelines.Items()) t->Update(*group);
        for (VXTimeline* t : group->Timelines.Items()) t->UpdateLayers(*group);
        for (VXTimeline* t : group->Timelines.Items()) t->FinishFrame();
    }
    void Step(double seconds)
    {
        clock.Advance(seconds);
        Frame();
    }
    // A node run as its lifeline runs it, with fresh frame marks on every node of its window.
    static void Run(VLayerNode* node)
    {
        if (auto* window = dynamic_cast<VLayerWindow*>(node->window))
            for (VLayerNode* each : window->nodes)
            {
                each->ranThisFrame = false;
                each->ResetFrameFlags();
            }
        node->ranThisFrame = false;
        node->ResetFrameFlags();
        node->Execute(nullptr);
    }
    size_t Occurrences(const std::string& text) const
    {
        const std::string all = log.Text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    static void SetInt(VLayerNode* node, size_t i, int32_t v)
    {
        static_cast<VIntegerInput*>(node->inputs.at(i))->value.SetSilently(v);
    }
    static void SetBool(VLayerNode* node, size_t i, bool v)
    {
        static_cast<VBooleanInput*>(node->inputs.at(i))->value.SetSilently(v);
    }
    static void SetObject(VLayerNode* node, size_t i, VXObject* object)
    {
        static_cast<VXObjectInput*>(node->inputs.at(i))->reference.SetSilently(object);
    }
    // A timecode input's own value from seconds at the project rate.
    static void SetSeconds(VLayerNode* node, size_t i, double seconds)
    {
        auto* pin = static_cast<VXTimeCodeInput*>(node->inputs.at(i));
        const SignedTimecode t = SecondsToSignedTimecode(seconds, PinTimecodeRate());
        pin->value.SetSilently(t.time);
        pin->negative.SetSilently(t.negative);
    }
    static VXObject* OutputObject(VLayerNode* node, size_t i = 0)
    {
        return static_cast<VXObjectOutput*>(node->outputs.at(i))->object;
    }
    static float OutputFloat(VLayerNode* node, size_t i = 0) { return static_cast<VXFloatOutput*>(node->outputs.at(i))->value; }
    static bool OutputBool(VLayerNode* node, size_t i) { return static_cast<VBooleanOutput*>(node->outputs.at(i))->value; }

    vxapp::ManualClock clock{100.0};
    TimelineClocks savedClocks;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
    vxtest::LogCapture log;
};
} // namespace tlnodetest
