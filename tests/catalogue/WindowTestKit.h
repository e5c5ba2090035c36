// Small real node classes registered as makers for the node editor window tests (event nodes,
// a converter, a node whose pin types are chosen on creation and plain program nodes), and a
// fixture with a fresh master list, undo controller, pin type table, catalogue and log.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <utility>
#include <vector>

namespace wintest
{
constexpr int32_t kFloat = 1, kInteger = 2, kBoolean = 3, kString = 4, kLifeline = 9, kResolution = 21, kVxObject = 23;

// What the nodes did, in order, shared by the nodes of one test.
struct Trace
{
    std::vector<std::string> entries;
};
inline Trace* gTrace = nullptr;

inline void Note(const std::string& what)
{
    if (gTrace) gTrace->entries.push_back(what);
}

// A node with the pins a test asks for, made through the real pin factories.
class ProgramNode : public VLayerNode
{
public:
    ProgramNode(uint32_t id, int32_t typeId, const glm::vec2& position) : VLayerNode(id, typeId, position)
    {
        Size.SetSilently(glm::vec3(100.0f, 72.0f, 0.0f));
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Update(VLayerNode*) override
    {
        ++updates;
        Note("update " + label);
    }
    void OnFrame() override { Note("frame " + label); }
    void RefreshStatus() override
    {
        ++refreshes;
        Note("status " + label);
    }
    bool IsEditorOpen() override { return editorOpen; }
    void DrawEditor() override { Note("editor " + label); }

    // Pins of a type the pin factories do not make yet are plain pins of that type.
    ProgramNode& In(int32_t type, const char* name = "in")
    {
        if (!AddInput(type, name)) AppendInput(std::make_unique<VNodeInput>(type, name, this));
        return *this;
    }
    ProgramNode& Out(int32_t type, const char* name = "out")
    {
        if (!AddOutput(type, name)) AppendOutput(std::make_unique<VNodeOutput>(type, name, this));
        return *this;
    }
    ProgramNode& Lifelines()
    {
        CreateInLife();
        CreateOutLife();
        return *this;
    }

    std::string label;
    int updates = 0;
    int refreshes = 0;
    bool editorOpen = false;
};

// On Begin, Tick, On End and On shutdown: an out-life fired by Trigger unless bypassed.
class EventNode : public ProgramNode
{
public:
    EventNode(uint32_t id, int32_t typeId, const glm::vec2& position) : ProgramNode(id, typeId, position)
    {
        CreateOutLife();
    }
    void Trigger() override
    {
        Note("trigger " + label);
        if (!Passthrough.Value()) OutLife->Fire(nullptr);
    }
};

// The converter: a Float placeholder input until RebuildPins types it for a pair the catalogue
// entry of type 10 lists; refuseRebuild makes it refuse every pair.
class ConvertNode : public ProgramNode
{
public:
    ConvertNode(uint32_t id, const glm::vec2& position) : ProgramNode(id, WindowNodeType_Convert, position)
    {
        nodeFlags |= NodeFlag_AdaptivePins;
        AddInput(kFloat, "Input");
    }
    bool RebuildPins(int32_t from, int32_t to) override
    {
        ++rebuilds;
        lastRebuild = {from, to};
        if (refuseRebuild) return false;
        for (VNodeInput* pin : inputs) delete pin;
        inputs.clear();
        In(from, "Input");
        Out(to, "Output");
        nodeFlags &= ~NodeFlag_AdaptivePins;
        return true;
    }
    static inline bool refuseRebuild = false;
    int rebuilds = 0;
    std::pair<int32_t, int32_t> lastRebuild{-1, -1};
};

// A node of a catalogue type whose pin types are chosen on creation (type 12 "Equals"),
// recording the pairs it is retyped for.
class WildcardNode : public ProgramNode
{
public:
    WildcardNode(uint32_t id, int32_t typeId, const glm::vec2& position) : ProgramNode(id, typeId, position)
    {
        nodeFlags |= NodeFlag_AdaptivePins;
        AddInput(kFloat, "Input");
    }
    bool RebuildPins(int32_t from, int32_t to) override
    {
        rebuilds.push_back({from, to});
        for (VNodeInput* pin : inputs) delete pin;
        inputs.clear();
        In(kBoolean, "Other");
        In(from, "A");
        Out(to, "Result");
        nodeFlags &= ~NodeFlag_AdaptivePins;
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> rebuilds;
};

// A "VX Object" pin that accepts one object kind.
class ObjectKindInput : public VNodeInput
{
public:
    ObjectKindInput(VLayerNode* owner, int32_t kind) : VNodeInput(kVxObject, "Object", owner), kind(kind) {}
    int32_t AcceptedObjectKind() const override { return kind; }
    int32_t kind;
};

// An owner object of a window (a layer), with the layer state its nodes ask for.
class TestLayerObject : public VXObject, public LayerState
{
public:
    explicit TestLayerObject(uint32_t id) : VXObject(id, VXType_Layer) {}
    void WriteJson(JsonWriter&) override {}
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
};


template <int Type>
VLayerNode* EventMaker(uint32_t id, const glm::vec2& p, bool)
{
    return CreateObject<EventNode>(id, Type, p);
}
inline VLayerNode* ConvertMaker(uint32_t id, const glm::vec2& p, bool) { return CreateObject<ConvertNode>(id, p); }

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        RegisterLayerNodeMaker(WindowNodeType_OnBegin, EventMaker<WindowNodeType_OnBegin>);
        RegisterLayerNodeMaker(WindowNodeType_Tick, EventMaker<WindowNodeType_Tick>);
        RegisterLayerNodeMaker(WindowNodeType_OnEnd, EventMaker<WindowNodeType_OnEnd>);
        RegisterLayerNodeMaker(WindowNodeType_OnShutdown, EventMaker<WindowNodeType_OnShutdown>);
        RegisterLayerNodeMaker(WindowNodeType_Convert, ConvertMaker);
        ConvertNode::refuseRebuild = false;
        GetPinConversionQuery() = nullptr;
        GetProjectModifiedSink() = [this] { ++modifiedMarks; };
        gTrace = &trace;
        window = std::make_unique<VLayerWindow>();
    }
    void TearDown() override
    {
        window.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        ClearLayerNodeMakers();
        FreeNodeCatalogue();
        GetPinConversionQuery() = nullptr;
        GetProjectModifiedSink() = nullptr;
        gTrace = nullptr;
    }

    ProgramNode* Node(const std::string& label, int32_t typeId = 71, glm::vec2 position = glm::vec2(0.0f))
    {
        ProgramNode* n = CreateObjectWithNewId<ProgramNode>(typeId, position);
        n->label = label;
        return n;
    }
    EventNode* Event(int32_t typeId, const std::string& label)
    {
        EventNode* n = CreateObjectWithNewId<EventNode>(typeId, glm::vec2(0.0f));
        n->label = label;
        return n;
    }
    // Registers nodes directly, as the setup reader does.
    template <class... N>
    void Add(N*... n)
    {
        (window->AddNode(n), ...);
    }
    VConnection* Link(VNodeInputOutput* a, VNodeInputOutput* b)
    {
        VConnection* c = NewConnection(a, b);
        window->AddConnection(c);
        return c;
    }
    // A drag from the source pin dropped on the target pin.
    void Drag(VNodeInputOutput* source, VNodeInputOutput* target)
    {
        window->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        window->wireDrag->entries.push_back({source, target, glm::vec2(0.0f)});
    }

    // The object events (7 created, 8 removed) of the newest history entry, as (event, id).
    std::vector<std::pair<int, uint32_t>> LastEntryObjectEvents() const
    {
        std::vector<std::pair<int, uint32_t>> events;
        if (undo->History().empty()) return events;
        rapidjson::Document d;
        d.Parse(undo->History().back().record.c_str());
        if (!d.IsObject() || !d.HasMember("UndoRedo")) return events;
        for (const auto& e : d["UndoRedo"].GetArray())
        {
            if (!e.HasMember("Stage") || e["Stage"].GetInt() != UndoStage_Objects) continue;
            events.push_back({e["Event"].GetInt(), e["Data"]["VXId"].GetUint()});
        }
        return events;
    }
    size_t LastEntryPropertyEvents() const
    {
        if (undo->History().empty()) return 0;
        rapidjson::Document d;
        d.Parse(undo->History().back().record.c_str());
        size_t n = 0;
        for (const auto& e : d["UndoRedo"].GetArray())
            if (e["Stage"].GetInt() == UndoStage_Property) ++n;
        return n;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<VLayerWindow> window;
    vxtest::LogCapture log;
    Trace trace;
    int modifiedMarks = 0;
};
} // namespace wintest
