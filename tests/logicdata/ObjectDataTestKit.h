// What the tests of the nodes on the project's content share: the logic-node window with the
// variables registered, a scene root, real timelines with layers, sections and markers, stage
// objects, video outputs and assets, and readers that render an output's value as text.
#pragma once

#include "logic/LogicTestKit.h"

#include "assets/VAudioAsset.h"
#include "core/object/VXDummyObject.h"
#include "assets/VXGraphicsAsset.h"
#include "support/StandInMachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/VectorPins.h"
#include "variables/VariablesRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "assets/AssetsRegistration.h"
#include "stage/SceneRoot.h"
#include "stage/StageRegistration.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/VThrower.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <string>

namespace objectdatatest
{
class ObjectDataTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        // The stage objects, canvases and assets as the stage and the assets register them.
        RegisterStageClasses();
        RegisterStageObjects();
        RegisterAssetClasses();
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        SetProjectTimecodeRate(25.0f);
        GetTimelineClocks().elapsedSeconds = [this] { return seconds; };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(seconds * 1e9); };
    }
    void TearDown() override
    {
        // Timelines remove what they own, so the list is taken before anything goes.
        std::vector<VXObject*> timelines;
        for (VXObject* o : AllObjects())
            if (o->VXType == VXType_Timeline) timelines.push_back(o);
        for (VXObject* o : timelines)
            if (IsObjectListed(o)) RemoveObject(o);
        window.reset();
        std::vector<VXObject*> placed;
        for (VXObject* o : AllObjects())
            if (dynamic_cast<ViewportActor*>(o) || dynamic_cast<VAsset*>(o)) placed.push_back(o);
        for (VXObject* o : placed)
            if (IsObjectListed(o)) RemoveObject(o);
        SetSceneRoot(nullptr);
        scene.reset();
        UnregisterAssetClasses();
        UnregisterStageObjects();
        UnregisterStageClasses();
        MachineEntryList().clear();
        GetTimelineClocks().elapsedSeconds = nullptr;
        GetTimelineClocks().nanoseconds = nullptr;
        SetProjectTimecodeRate(60.0f);
        LogicNodesTest::TearDown();
    }

public:
    // ---- the project's content (public: table rows build it) --------------------------------
    VXTimeline* Timeline(const char* name = "Show")
    {
        auto* t = CreateObject<VXTimeline>(AllocateObjectId(nullptr), true);
        t->Name.SetText(name);
        return t;
    }
    VLayer* Layer(VXTimeline* t, float start, float duration, int lane)
    {
        VLayer* layer = t->MakeLayer(nullptr, start, duration, lane);
        t->Layers.Items().push_back(layer);
        t->SortLayers();
        return layer;
    }
    VXSection* Section(VXTimeline* t, float start, float duration)
    {
        auto* s = CreateObject<VXSection>(AllocateObjectId(nullptr), t, start, duration);
        t->Sections.Items().push_back(s);
        t->SortSections();
        return s;
    }
    VMarker* Marker(VXTimeline* t, float time)
    {
        auto* m = CreateObject<VMarker>(AllocateObjectId(nullptr), t, time);
        t->Markers.Items().push_back(m);
        t->SortMarkers();
        return m;
    }
    // A stage object of the base class with a type of its own (kinds without a class yet).
    ViewportActor* StageObject(int32_t type, const char* name, int32_t index)
    {
        auto* a = CreateObjectWithNewId<ViewportActor>(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(4.0f, 5.0f, 6.0f));
        a->Type = type;
        a->Name.SetText(name);
        a->DMXIndex.SetSilently(index);
        scene->ActorCollection.Items().push_back(a);
        return a;
    }
    VThrower* Thrower(const char* name, int32_t index)
    {
        auto* t = CreateObjectWithNewId<VThrower>(glm::vec3(-1.0f, 0.5f, 2.0f));
        t->Name.SetText(name);
        t->DMXIndex.SetSilently(index);
        scene->ActorCollection.Items().push_back(t);
        return t;
    }
    VCanvas* Canvas(const char* name, int32_t index, glm::ivec2 resolution = {64, 32})
    {
        auto* c = CreateObjectWithNewId<VCanvas>(resolution);
        c->Name.SetText(name);
        c->DMXIndex.SetSilently(index);
        scene->CanvasCollection.Items().push_back(c);
        return c;
    }
    // A video asset with the figures a probe leaves.
    VXGraphicsAsset* Video(const char* name, int32_t index)
    {
        auto* a = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/clips/") / (std::string(name) + ".mov"));
        a->Name.SetText(name);
        a->DMXIndex.SetSilently(index);
        a->currentPath = "/media/clips/" + std::string(name) + ".mov";
        a->info.width = 1280;
        a->info.height = 720;
        a->info.frameRate = 50.0f;
        a->info.duration = 12.0f;
        scene->DispersedAssets.Items().push_back(a);
        return a;
    }
    VAudioAsset* Audio(const char* name, int32_t index)
    {
        auto* a = CreateObjectWithNewId<VAudioAsset>(std::filesystem::path("/media/sound/") / (std::string(name) + ".wav"));
        a->Name.SetText(name);
        a->DMXIndex.SetSilently(index);
        a->currentPath = "/media/sound/" + std::string(name) + ".wav";
        a->duration = 90.5f;
        scene->DispersedAssets.Items().push_back(a);
        return a;
    }
    VideoOutput* Output(const char* name)
    {
        VideoOutput* o = CreateVideoOutput(AllocateObjectId(nullptr), &outputs, glm::ivec2(64, 32));
        o->Name.SetText(name);
        return o;
    }

    // ---- nodes --------------------------------------------------------------------------------
    // A node of the type made from the add-node menu pair (source type, kind).
    VLayerNode* MakeTyped(int32_t type, int32_t source, int32_t kind)
    {
        VLayerNode* node = Make(type);
        if (node)
        {
            EXPECT_TRUE(node->RebuildPins(source, kind)) << kind;
        }
        return node;
    }
    // Points the object input at an object, as a pick in its combo box does.
    static void Pick(VLayerNode* node, VXObject* object, size_t input = 0)
    {
        auto* pin = dynamic_cast<VObjectReferenceInputBase*>(node->inputs.at(input));
        ASSERT_NE(pin, nullptr);
        pin->PickValue(object);
    }
    // One frame of the window, then a pull of the node as a downstream input pulls it.
    void Pull(VLayerNode* node)
    {
        Frame();
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    // The output's value as text: numbers with three decimals, timecodes as [-]h:m:s:f,
    // vectors in parentheses, sizes as WxH.
    static std::string Text(const VNodeOutput* out)
    {
        char buffer[128] = {};
        if (auto* s = dynamic_cast<const VStringOutput*>(out)) return s->value;
        if (auto* f = dynamic_cast<const VXFloatOutput*>(out)) std::snprintf(buffer, sizeof buffer, "%.3f", f->value);
        if (auto* i = dynamic_cast<const VIntegerOutput*>(out)) std::snprintf(buffer, sizeof buffer, "%d", i->value);
        if (auto* b = dynamic_cast<const VBooleanOutput*>(out)) return b->value ? "true" : "false";
        if (auto* t = dynamic_cast<const VXTimeCodeOutput*>(out))
            std::snprintf(buffer, sizeof buffer, "%s%d:%d:%d:%d", t->negative ? "-" : "", t->value.hours,
                          t->value.minutes, t->value.seconds, t->value.frames);
        if (auto* v = dynamic_cast<const VVec3Output*>(out))
            std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", v->value.x, v->value.y, v->value.z);
        if (auto* r = dynamic_cast<const VXResolutionOutput*>(out))
            std::snprintf(buffer, sizeof buffer, "%dx%d", r->value.x, r->value.y);
        return buffer;
    }
    static std::map<std::string, std::string> Values(const VLayerNode* node)
    {
        std::map<std::string, std::string> values;
        for (const VNodeOutput* out : node->outputs)
            if (out && !dynamic_cast<const VTextureOutput*>(out)) values[out->name] = Text(out);
        return values;
    }
    // {"Setup": {...}} of a window, as a layer's record holds it.
    static std::string SetupText(VLayerWindow& w)
    {
        std::string text;
        JsonWriter writer(text);
        writer.StartObject();
        w.WriteSetupJson(writer);
        writer.EndObject();
        return text;
    }
    // A layer window's {"Setup": {...}} read into `copy` with its pending edits applied; the one
    // node it then holds, or null (and a failure) for any other count.
    static VLayerNode* ReadSingleNode(rapidjson::Value& record, VLayerWindow& copy)
    {
        copy.ReadSetupJson(record["Setup"], nullptr);
        copy.ApplyPendingEdits();
        EXPECT_EQ(copy.nodes.size(), 1u);
        return copy.nodes.size() == 1 ? copy.nodes[0] : nullptr;
    }
    // The same from the record's text; null (and a failure) when it does not parse.
    static VLayerNode* ReadSingleNode(const std::string& text, VLayerWindow& copy)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        if (doc.HasParseError()) return nullptr;
        return ReadSingleNode(doc, copy);
    }

    std::unique_ptr<SceneRoot> scene;
    VideoOutputEnvironment outputs;
    double seconds = 100.0;
};
} // namespace objectdatatest
