// The "VX Object" reference pins: property ids and order, the saved "Data" and its second
// chance for late objects, undoable picks, the pick list's groups and headers, drops on
// removal, what an input delivers and what an output adopts.
#include "GraphTestKit.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <set>

namespace
{
// Timeline-side objects as the pins see them: a kind, a name and, for sections, layers and
// markers, the timeline that owns them.
class KindObject : public VXObject
{
public:
    KindObject(uint32_t id, VXObjectType kind, std::string objectName, VXObject* owner = nullptr)
        : VXObject(id, kind), name(std::move(objectName)), timeline(owner)
    {
    }
    void WriteJson(JsonWriter&) override {}
    const char* GetName() override { return name.c_str(); }
    std::string name;
    VXObject* timeline;
};

// A typed removal payload, as the timeline announces its own classes.
struct TypedRemoval
{
    KindObject* object;
};

struct LayerOnTimeline : TestLayer
{
    VXObject* timeline = nullptr;
    VXObject* TimelineObject() const override { return timeline; }
};

// A variable that is an object, so that its pin's properties join its list.
class ObjectVariable : public VXObject, public PinOwnerVariable
{
public:
    explicit ObjectVariable(uint32_t id) : VXObject(id, VXType_LayerVariable) {}
    void WriteJson(JsonWriter&) override {}
    uint32_t VariableObjectId() const override { return VXId(); }
    LayerState* OwningLayer() override { return nullptr; }
};

class ObjectPinTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        GetObjectPinLinks() = {};
    }
    void TearDown() override
    {
        GetObjectPinLinks() = {};
        GraphTest::TearDown();
    }

    KindObject* Make(VXObjectType kind, const std::string& name, VXObject* owner = nullptr)
    {
        return CreateObjectWithNewId<KindObject>(kind, name, owner);
    }

    // Group "Main" with timeline "Show" (sections S1, S2, layers L1, marker M1) and timeline
    // "Empty" (nothing), and group "Spare" without timelines; one video output.
    void BuildTimelines()
    {
        main = Make(VXType_TimelineGroup, "Main");
        spare = Make(VXType_TimelineGroup, "Spare");
        show = Make(VXType_Timeline, "Show");
        empty = Make(VXType_Timeline, "Empty");
        s1 = Make(VXType_Section, "S1", show);
        s2 = Make(VXType_Section, "S2", show);
        l1 = Make(VXType_Layer, "L1", show);
        m1 = Make(VXType_Marker, "M1", show);
        output = Make(VXType_VideoOutput, "Output 1");
        ObjectPinLinks& links = GetObjectPinLinks();
        links.timelineGroups = [this] {
            ObjectPinTimeline showEntry{show, "Show", {s1, s2}, {l1}, {m1}};
            ObjectPinTimeline emptyEntry{empty, "Empty", {}, {}, {}};
            return std::vector<ObjectPinTimelineGroup>{{main, "Main", {showEntry, emptyEntry}}, {spare, "Spare", {}}};
        };
        links.videoOutputs = [this] { return std::vector<VXObject*>{output}; };
        links.timelineOf = [](VXObject* o) {
            auto* k = dynamic_cast<KindObject*>(o);
            return k ? k->timeline : nullptr;
        };
        links.removedObject = [](const RemovalPayload& payload) -> VXObject* {
            const auto* typed = std::any_cast<TypedRemoval>(&payload);
            return typed ? typed->object : nullptr;
        };
    }

    // The headers of the pick list in order, and the labels under each.
    static std::vector<std::string> Headers(const SearchableList& list)
    {
        std::vector<std::string> headers;
        for (const SearchableListGroup& g : list.groups) headers.push_back(g.name);
        return headers;
    }

    KindObject *main = nullptr, *spare = nullptr, *show = nullptr, *empty = nullptr, *s1 = nullptr, *s2 = nullptr,
               *l1 = nullptr, *m1 = nullptr, *output = nullptr;
};
}  // namespace

TEST_F(ObjectPinTest, FactoryMakesVXObjectPinsWithTheirPropertiesInOrder)
{
    TestNode* node = MakeNode();
    const size_t before = node->Properties.size();
    node->AddInput(PinDataType_Blank, "B");
    node->AddInput(PinDataType_Blank, "B");
    auto* first = dynamic_cast<VXObjectInput*>(node->AddInput(PinDataType_VXObject, "Object"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->displayType, 66);
    EXPECT_EQ(first->GetWidgetWidth(), 120.0f);
    EXPECT_EQ(first->GetValueProperty(), &first->reference);
    EXPECT_TRUE(first->IsUnconnected());
    EXPECT_EQ(first->ComboId(), std::string("##objects"));
    EXPECT_EQ(first->kindFilter.current, 50);
    EXPECT_FALSE(first->local.current);
    std::vector<uint32_t> ids;
    for (size_t i = before; i < node->Properties.size(); ++i) ids.push_back(node->Properties[i]->PropertyId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1002, 220, 221}));

    // A second VX Object input keeps its own filter and restriction ids, so that undo records
    // and live edits reach the right pin.
    auto* second = dynamic_cast<VXObjectInput*>(node->AddInput(PinDataType_VXObject, "Other"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->reference.PropertyId, 1003u);
    std::set<uint32_t> seen;
    for (VXCallbackPropertyBase* p : node->Properties)
        EXPECT_TRUE(seen.insert(p->PropertyId).second) << "id " << p->PropertyId << " twice";
    EXPECT_EQ(node->FindProperty(220), &first->kindFilter);

    // The variable form: "Value", 147, and the fixed ids unless the variable already has them.
    auto* variable = CreateObjectWithNewId<ObjectVariable>();
    {
        VXObjectInput pin(variable);
        EXPECT_EQ(pin.name, "Value");
        EXPECT_EQ(pin.reference.PropertyId, 147u);
        EXPECT_EQ(pin.kindFilter.PropertyId, 220u);
        EXPECT_EQ(pin.local.PropertyId, 221u);
        EXPECT_EQ(variable->Properties.size(), 3u);
    }
    EXPECT_TRUE(variable->Properties.empty());

    auto out = CreateOutputPin(PinDataType_VXObject, "Out", node);
    auto* vxOut = dynamic_cast<VXObjectOutput*>(out.get());
    ASSERT_NE(vxOut, nullptr);
    EXPECT_EQ(vxOut->displayType, 66);
    EXPECT_EQ(vxOut->AcceptedObjectKind(), 50);
    EXPECT_EQ(vxOut->WatchText(), "None");
    vxOut->object = Make(VXType_Timeline, "Show");
    EXPECT_EQ(vxOut->WatchText(), "Show");
}

TEST_F(ObjectPinTest, DataIsWrittenAndReadAsStored)
{
    TestNode* node = MakeNode();
    VXObjectInput pin("Object", node, 0);
    EXPECT_NE(PinJson(pin).find("\"Data\": {\"Filter\": 50,\"Local\": false}"), std::string::npos) << PinJson(pin);

    KindObject* timeline = Make(VXType_Timeline, "Show");
    pin.reference.SetSilently(timeline);
    pin.local.SetSilently(true);
    const std::string written = PinJson(pin);
    EXPECT_NE(written.find("\"Data\": {\"Parent\": " + std::to_string(timeline->VXId()) + ",\"Filter\": 50,\"Local\": true}"),
              std::string::npos)
        << written;

    struct Case
    {
        const char* data;
        int32_t filter;
        bool local;
    };
    const Case cases[] = {
        {"{\"Filter\": 4}", 31, true},     // the older number for sections
        {"{\"Filter\": 50}", 50, true},
        {"{\"Filter\": 19, \"Local\": false}", 19, false},
        {"{\"Local\": 1}", 50, false},     // only the JSON value true sets it
        {"{\"Local\": true}", 50, true},
    };
    for (const Case& c : cases)
    {
        VXObjectInput read("Object", node, 1);
        read.local.SetSilently(true);
        rapidjson::Document d = Parse(c.data);
        read.ReadData(d);
        EXPECT_EQ(read.kindFilter.current, c.filter) << c.data;
        if (std::string(c.data).find("Filter") != std::string::npos)
        {
            EXPECT_EQ(read.kindFilter.committed, c.filter) << c.data;
        }
        EXPECT_EQ(read.local.current, c.local) << c.data;
    }

    // No "Parent": the reference stays.
    rapidjson::Document d = Parse("{\"Filter\": 19}");
    pin.ReadData(d);
    EXPECT_EQ(pin.reference.current, timeline);
}

// A reference read before its object exists is bound by the next ResolveReferences, once; a
// 16-letter key binds nothing.
TEST_F(ObjectPinTest, ParentGetsOneSecondChance)
{
    TestNode* node = MakeNode();
    KindObject* present = Make(VXType_Timeline, "Present");
    VXObjectInput pin("Object", node, 0);
    rapidjson::Document d = Parse("{\"Parent\": " + std::to_string(present->VXId()) + "}");
    pin.ReadData(d);
    EXPECT_EQ(pin.reference.current, present);
    EXPECT_EQ(pin.pendingId, -1);

    const uint32_t lateId = present->VXId() + 100;
    d = Parse("{\"Parent\": " + std::to_string(lateId) + "}");
    pin.ReadData(d);
    EXPECT_EQ(pin.reference.current, present);
    EXPECT_EQ(pin.pendingId, static_cast<int32_t>(lateId));
    KindObject* late = CreateObject<KindObject>(lateId, VXType_Marker, "Late");
    pin.ResolveReferences();
    EXPECT_EQ(pin.reference.current, late);
    EXPECT_EQ(pin.pendingId, -1);

    // Still missing at the second chance: null, and later calls change nothing.
    VXObjectInput missing("Missing", node, 1);
    missing.reference.SetSilently(present);
    d = Parse("{\"Parent\": 99999999}");
    missing.ReadData(d);
    missing.ResolveReferences();
    EXPECT_EQ(missing.reference.current, nullptr);
    missing.reference.SetSilently(present);
    missing.ResolveReferences();
    EXPECT_EQ(missing.reference.current, present);

    // A key leaves the reference as it was and binds nothing later.
    present->SetKey("abcdefghijklmnop");
    VXObjectInput keyed("Keyed", node, 2);
    keyed.reference.SetSilently(late);
    d = Parse("{\"Parent\": \"abcdefghijklmnop\"}");
    keyed.ReadData(d);
    keyed.ResolveReferences();
    EXPECT_EQ(keyed.reference.current, late);
}

TEST_F(ObjectPinTest, LayerTemplatesLeaveOutTheParentOfVariablePinsOnly)
{
    TestNode* node = MakeNode();
    KindObject* timeline = Make(VXType_Timeline, "Show");
    TestVariable variable;
    VXObjectInput onVariable(&variable);
    VXObjectInput onNode("Object", node, 0);
    onVariable.reference.SetSilently(timeline);
    onNode.reference.SetSilently(timeline);
    gLayerTemplateWriteDepth = 1;
    EXPECT_EQ(PinJson(onVariable).find("\"Parent\": " + std::to_string(timeline->VXId())), std::string::npos);
    EXPECT_NE(PinJson(onNode).find("\"Data\": {\"Parent\": " + std::to_string(timeline->VXId())), std::string::npos);
    gLayerTemplateWriteDepth = 0;
    EXPECT_NE(PinJson(onVariable).find("\"Data\": {\"Parent\": " + std::to_string(timeline->VXId())), std::string::npos);
}

// A pick is one undo record; picking what is already referenced records nothing; undo and redo
// go through the reference's change record.
TEST_F(ObjectPinTest, PicksAreUndoableEdits)
{
    TestNode* node = MakeNode();
    KindObject* timeline = Make(VXType_Timeline, "Show");
    VXObjectInput pin("Object", node, 0);
    undo->ClearHistory();
    pin.PickValue(timeline);
    EXPECT_EQ(pin.reference.current, timeline);
    EXPECT_EQ(undo->History().size(), 1u);
    pin.PickValue(timeline);
    EXPECT_EQ(undo->History().size(), 1u);
    pin.PickValue(nullptr);
    EXPECT_EQ(pin.reference.current, nullptr);
    EXPECT_EQ(undo->History().size(), 2u);

    rapidjson::Document change =
        Parse("{\"Prev\": 4294967295, \"Current\": " + std::to_string(timeline->VXId()) + "}");
    EXPECT_TRUE(pin.reference.DeserializeChange(change, false));
    EXPECT_EQ(pin.reference.current, timeline);
    EXPECT_TRUE(pin.reference.DeserializeChange(change, true));
    EXPECT_EQ(pin.reference.current, nullptr);
    change = Parse("{\"Prev\": 4294967295, \"Current\": 88888888}");
    EXPECT_FALSE(pin.reference.DeserializeChange(change, false));
    EXPECT_EQ(pin.reference.current, nullptr);
    change = Parse("{\"Prev\": 4294967295}");
    pin.reference.SetSilently(timeline);
    EXPECT_FALSE(pin.reference.DeserializeChange(change, false));
    EXPECT_EQ(pin.reference.current, timeline);
    EXPECT_EQ(undo->History().size(), 2u);
}

TEST_F(ObjectPinTest, PickListGroupsFollowTheKindFilter)
{
    BuildTimelines();
    TestNode* node = MakeNode();
    VXObjectInput pin("Object", node, 0);
    struct Case
    {
        int32_t filter;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {50,
         {"Timeline groups:", "Main > Timelines:", "Spare > Timelines:", "Main > Show > Sections:",
          "Main > Show > Layers:", "Main > Show > Markers:", "Video outputs:"}},
        {38, {"Timeline groups:"}},
        {19, {"Main > Timelines:", "Spare > Timelines:"}},  // a group without timelines keeps its header
        {31, {"Main > Show > Sections:"}},
        {29, {"Main > Show > Layers:"}},
        {30, {"Main > Show > Markers:"}},
        {5, {"Video outputs:"}},
    };
    for (const Case& c : cases)
    {
        pin.kindFilter.SetSilently(c.filter);
        pin.RebuildPickList();
        EXPECT_EQ(Headers(pin.pickList), c.headers) << c.filter;
        ASSERT_EQ(pin.pickList.items.size(), 1u);
        EXPECT_EQ(pin.pickList.items[0].label, "None");
        EXPECT_EQ(pin.pickList.items[0].value, nullptr);
        EXPECT_TRUE(pin.pickList.focusRequest);
    }
    pin.kindFilter.SetSilently(31);
    pin.reference.SetSilently(s2);
    pin.RebuildPickList();
    ASSERT_EQ(pin.pickList.groups.size(), 1u);
    ASSERT_EQ(pin.pickList.groups[0].items.size(), 2u);
    EXPECT_EQ(pin.pickList.groups[0].items[1].label, "S2");
    EXPECT_EQ(pin.pickList.currentValue, s2);

    // No video output: no header for them.
    GetObjectPinLinks().videoOutputs = [] { return std::vector<VXObject*>{}; };
    pin.kindFilter.SetSilently(5);
    pin.RebuildPickList();
    EXPECT_TRUE(pin.pickList.groups.empty());
}

// Local restricts sections and markers (not layers) to the timeline of the pin's own layer; a
// pin in a content-area window (no layer) lists everything under full headers.
TEST_F(ObjectPinTest, LocalRestrictsSectionsAndMarkersToTheOwnTimeline)
{
    BuildTimelines();
    KindObject* other = Make(VXType_Timeline, "Other");
    KindObject* otherSection = Make(VXType_Section, "OS", other);
    GetObjectPinLinks().timelineGroups = [&] {
        return std::vector<ObjectPinTimelineGroup>{
            {main, "Main", {{show, "Show", {s1, s2}, {l1}, {m1}}, {other, "Other", {otherSection}, {}, {}}}}};
    };
    TestNode* node = MakeNode();
    LayerOnTimeline layer;
    layer.timeline = show;
    node->layer = &layer;
    VXObjectInput pin("Object", node, 0);
    pin.local.SetSilently(true);
    pin.RebuildPickList();
    EXPECT_EQ(Headers(pin.pickList), (std::vector<std::string>{"Timeline groups:", "Main > Timelines:", "Sections:",
                                                               "Main > Show > Layers:", "Markers:", "Video outputs:"}));
    node->layer = nullptr;
    pin.RebuildPickList();
    EXPECT_EQ(Headers(pin.pickList),
              (std::vector<std::string>{"Timeline groups:", "Main > Timelines:", "Main > Show > Sections:",
                                        "Main > Other > Sections:", "Main > Show > Layers:", "Main > Show > Markers:",
                                        "Video outputs:"}));
}

TEST_F(ObjectPinTest, RemovalDropsTheReferencedObjectAndWhatItsTimelineHolds)
{
    BuildTimelines();
    TestNode* node = MakeNode();
    struct Case
    {
        const char* what;
        KindObject* referenced;
        KindObject* removed;
        bool typed;
        bool drops;
    };
    const std::vector<Case> cases = {
        {"the timeline itself", show, show, true, true},
        {"a section of the removed timeline", s1, show, true, true},
        {"a layer of the removed timeline", l1, show, false, true},
        {"a marker of the removed timeline", m1, show, true, true},
        {"a section of another timeline", s1, empty, true, false},
        {"the section itself", s2, s2, false, true},
        {"another section", s2, s1, true, false},
        {"the group itself", main, main, true, true},
        {"another group", main, spare, true, false},
        {"the video output", output, output, false, true},
        {"a timeline whose group goes", show, main, true, false},
    };
    for (const Case& c : cases)
    {
        VXObjectInput pin("Object", node, 0);
        pin.reference.SetSilently(c.referenced);
        VXObjectOutput out("Out", node);
        out.object = c.referenced;
        RemovalPayload payload = c.typed ? RemovalPayload(TypedRemoval{c.removed}) : RemovalPayload(static_cast<VXObject*>(c.removed));
        undo->ClearHistory();
        EXPECT_EQ(pin.OnObjectRemoved(payload), c.drops) << c.what;
        EXPECT_EQ(pin.reference.current == nullptr, c.drops) << c.what;
        // Dropping is an edit like a pick.
        EXPECT_EQ(undo->History().size(), c.drops ? 1u : 0u) << c.what;
        EXPECT_EQ(out.OnObjectRemoved(payload), c.drops) << c.what;
        EXPECT_EQ(out.object == nullptr, c.drops) << c.what;
    }
    // A section goes even from a pin that filters for video outputs.
    VXObjectInput filtered("Object", node, 0);
    filtered.kindFilter.SetSilently(5);
    filtered.reference.SetSilently(s1);
    EXPECT_TRUE(filtered.OnObjectRemoved(RemovalPayload(TypedRemoval{s1})));
    // Nothing referenced, or an unknown payload: nothing.
    EXPECT_FALSE(filtered.OnObjectRemoved(RemovalPayload(TypedRemoval{s1})));
    filtered.reference.SetSilently(s1);
    EXPECT_FALSE(filtered.OnObjectRemoved(RemovalPayload(42)));
    EXPECT_EQ(filtered.reference.current, s1);
}

TEST_F(ObjectPinTest, InputsDeliverTheirFirstConnectionOrTheirOwnReference)
{
    BuildTimelines();
    TestNode* node = MakeNode();
    VXObjectInput in("In", node, 0);
    in.reference.SetSilently(show);
    EXPECT_EQ(GetInputObject(&in), show);
    VXObjectOutput source("Source", node);
    source.object = s1;
    in.Connect(&source);
    EXPECT_EQ(GetInputObject(&in), s1);
    // The first connection comes from a float output: null, not the own reference.
    VXObjectInput fromFloat("In2", node, 1);
    fromFloat.reference.SetSilently(show);
    VXFloatOutput number("Number", node);
    fromFloat.connections.push_back(&number);
    EXPECT_EQ(GetInputObject(&fromFloat), nullptr);
    // Not an object-reference pin at all.
    VXFloatInput value("Value", node, 2);
    EXPECT_EQ(GetInputObject(&value), nullptr);

    // An output adopts what a VX Object input delivers, and nothing from other pins.
    VXObjectOutput out("Out", node);
    out.AdoptValue(&in);
    EXPECT_EQ(out.object, s1);
    out.AdoptValue(&fromFloat);
    EXPECT_EQ(out.object, nullptr);
    out.object = m1;
    out.AdoptValue(&value);
    EXPECT_EQ(out.object, m1);
}

// A node, a wire, a comment or a variable is deleted without a word to the pins, so a reference
// to one would be left holding the freed object: a stored "Parent", an undo step or a peer's
// edit that names one binds nothing. The kinds whose going the pins hear of still bind.
TEST_F(ObjectPinTest, AReferenceTakesOnlyAnObjectWhoseRemovalThePinsHearOf)
{
    BuildTimelines();
    TestNode* node = MakeNode();
    struct Case
    {
        const char* what;
        VXObject* named;
        bool binds;
    };
    const Case cases[] = {
        {"a timeline", show, true},
        {"a section", s1, true},
        {"a layer", l1, true},
        {"a marker", m1, true},
        {"a timeline group", main, true},
        {"a video output", output, true},
        {"a stage object", Make(VXType_ViewportActor, "Screen"), true},
        {"a device", Make(VXType_Device, "OSC in"), true},
        {"an asset", Make(VXType_Asset, "clip.mov"), true},
        {"another node", MakeNode(), false},
        {"a variable", CreateObjectWithNewId<ObjectVariable>(), false},
        {"a variable group", Make(VXType_VariableSublist, "Custom"), false},
    };
    for (const Case& c : cases)
    {
        const std::string id = std::to_string(c.named->VXId());
        VXObjectInput pin("Object", node, 0);
        pin.ReadData(Parse("{\"Parent\": " + id + "}"));
        pin.ResolveReferences();
        EXPECT_EQ(pin.reference.current, c.binds ? c.named : nullptr) << c.what << " read from a file";

        VXObjectInput undone("Object", node, 1);
        const rapidjson::Document change = Parse("{\"Prev\": 4294967295, \"Current\": " + id + "}");
        EXPECT_EQ(undone.reference.DeserializeChange(change, false), c.binds) << c.what;
        EXPECT_EQ(undone.reference.current, c.binds ? c.named : nullptr) << c.what << " named by an edit";
    }
}
