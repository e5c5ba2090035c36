// Layer connections: the newest applicable connection into a variable copies its source's
// value every frame while both layers are active; drops on a layer connect user variables
// only; removals empty the ends; the project section and undo bring connections back.
#include "layers/LayerTestKit.h"

#include "core/object/VXDummyObject.h"
#include "catalogue/DroppedItems.h"
#include "variables/LayerConnections.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VVariableList.h"
#include "stage/SceneRoot.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"
#include "timeline/VXTimeline.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <imgui.h>

#include <limits>

#include <rapidjson/document.h>

using layertest::LayerTest;
using layertest::TestTimeline;

namespace
{
// A Float variable whose copies are always refused.
class RefusingFloat : public VFloatVariable
{
public:
    using VFloatVariable::VFloatVariable;
    bool CopyValueTo(VVariable*) override { return false; }
};

class LayerConnectionTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        timeline = MakeTimeline();
        timeline->playhead = 1.0;
    }
    void TearDown() override
    {
        RemoveAllLayerConnections();
        SetSceneRoot(nullptr);
        scene.reset();
        LayerTest::TearDown();
    }

    VLayer* Layer(uint32_t id, const char* name, float start = 0.0f)
    {
        VLayer* layer = MakeLayer(timeline, start, 10.0f, id);
        layer->Name.SetText(name);
        layer->CreateNewLayerVariables();
        return layer;
    }
    VVariableSubList* Custom(VLayer* layer) { return layer->variables->FindGroup("Custom"); }
    template <class T = VFloatVariable>
    T* Add(VLayer* layer, int32_t type = VariableType_Float)
    {
        return dynamic_cast<T*>(layer->variables->AddVariableOfType(Custom(layer), type));
    }
    VXLayerConnection* Connect(VVariable* from, VVariable* to, bool enabled = true)
    {
        VXLayerConnection* c = CreateObjectWithNewId<VXLayerConnection>();
        c->srcTimeline.Set(timeline);
        c->srcLayer.Set(LayerObjectOfVariable(from));
        c->srcVariable.Set(from);
        c->dstTimeline.Set(timeline);
        c->dstLayer.Set(LayerObjectOfVariable(to));
        c->dstVariable.Set(to);
        c->Enabled.Set(enabled);
        scene->LayerConnectionCollection.PushBack(c);
        return c;
    }
    // A new variable in each layer's "Custom" group, the first copied to the second and the
    // second back to the first.
    struct RoundTrip
    {
        VFloatVariable* s;
        VFloatVariable* d;
        VXLayerConnection* from;
        VXLayerConnection* into;
    };
    RoundTrip ConnectBothWays(VLayer* a, VLayer* b)
    {
        VFloatVariable* s = Add(a);
        VFloatVariable* d = Add(b);
        VXLayerConnection* from = Connect(s, d);
        return {s, d, from, Connect(d, s)};
    }
    void Frames(const std::vector<VLayer*>& all, int count = 2)
    {
        for (int i = 0; i < count; ++i) Frame(all);
    }

    std::unique_ptr<SceneRoot> scene;
    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerConnectionTest, CopiesTheSourceIntoTheDestinationEveryFrame)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* source = Add(a);
    VFloatVariable* destination = Add(b);
    Connect(source, destination);
    source->SetValue(12.5f, true);
    Frames({a, b});
    EXPECT_EQ(destination->Value(), 12.5f);
    EXPECT_EQ(destination->ConnectionState, LayerConnection_Copied);
    source->SetValue(-3.0f, true);
    Frame({a, b});
    EXPECT_EQ(destination->Value(), -3.0f);
}

// A variable shown as time takes no number that is no time: a connection that brings one is
// refused, shows so on its row, and the destination keeps its value until a time comes again.
TEST_F(LayerConnectionTest, ANumberThatIsNoTimeIntoAVariableShownAsTimeIsARefusedCopy)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* source = Add(a);
    VFloatVariable* destination = Add(b);
    source->Pin()->mode.SetSilently(1);
    float outside = std::numeric_limits<float>::quiet_NaN();
    source->BindValuePointer(&outside);
    destination->Pin()->mode.SetSilently(1);
    destination->SetValue(3.0f, true);
    VXLayerConnection* c = Connect(source, destination);
    Frames({a, b});
    EXPECT_EQ(destination->ConnectionState, LayerConnection_Refused);
    EXPECT_EQ(destination->Value(), 3.0f);
    EXPECT_STREQ(GetLayerConnectionStatus(*c).text, "Active, but variables are not compatible");
    outside = 250.0f;  // beyond the range: a time is taken unclamped
    Frame({a, b});
    EXPECT_EQ(destination->ConnectionState, LayerConnection_Copied);
    EXPECT_EQ(destination->Value(), 250.0f);
}

TEST_F(LayerConnectionTest, NewestApplicableConnectionWins)
{
    VLayer* older = Layer(100, "Older");
    VLayer* newer = Layer(101, "Newer");
    VLayer* target = Layer(102, "Target");
    VFloatVariable* a = Add(older);
    VFloatVariable* b = Add(newer);
    VFloatVariable* d = Add(target);
    VXLayerConnection* ca = Connect(a, d);
    VXLayerConnection* cb = Connect(b, d);
    a->SetValue(1.0f, true);
    b->SetValue(2.0f, true);
    Frames({older, newer, target});
    EXPECT_EQ(d->Value(), 2.0f);
    // Both rows show the outcome of the connection that applies.
    EXPECT_STREQ(GetLayerConnectionStatus(*ca).text, "Enabled");
    EXPECT_STREQ(GetLayerConnectionStatus(*cb).text, "Enabled");
    // The newer source's layer stops: the older connection takes over in the same frame.
    newer->Hidden.Set(true);
    Frame({older, newer, target});
    EXPECT_EQ(d->Value(), 1.0f);
    EXPECT_EQ(GetLayerConnectionStatus(*cb).colour, 13);
}

TEST_F(LayerConnectionTest, ConnectionOutcomes)
{
    struct Case
    {
        const char* what;
        int32_t newestType;      // the newest connection's source type
        bool olderSameType;      // an older Float connection exists
        bool newestRefuses;      // the newest source refuses its copies
        bool newestHasSource;
        int32_t expectedState;
        float expectedValue;
        const char* statusOfNewest;
        int colourOfNewest;
    };
    const Case cases[] = {
        {"another type is passed over for an older one", VariableType_Integer, true, false, true, LayerConnection_Copied,
         1.0f, "Enabled", 3},
        {"another type and nothing older", VariableType_Integer, false, false, true, LayerConnection_None, 0.0f,
         "Disabled", 1},
        {"a refused copy stops the search", VariableType_Float, true, true, true, LayerConnection_Refused, 0.0f,
         "Active, but variables are not compatible", 14},
        {"an empty source never applies", VariableType_Float, false, false, false, LayerConnection_None, 0.0f,
         "Enabled, but source or destination layer is not active", 13},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        RemoveAllLayerConnections();
        VLayer* older = Layer(id++, "Older");
        VLayer* newest = Layer(id++, "Newest");
        VLayer* target = Layer(id++, "Target");
        VFloatVariable* d = Add(target);
        d->SetValue(0.0f, true);
        if (c.olderSameType)
        {
            VFloatVariable* a = Add(older);
            a->SetValue(1.0f, true);
            Connect(a, d);
        }
        VVariable* source = nullptr;
        if (c.newestRefuses)
        {
            auto* refusing = CreateObjectWithNewId<RefusingFloat>(Custom(newest), false);
            refusing->InitTypeCapabilities();
            Custom(newest)->Vars.items.push_back(refusing);
            source = refusing;
        }
        else
        {
            source = newest->variables->AddVariableOfType(Custom(newest), c.newestType);
        }
        VXLayerConnection* top = Connect(c.newestHasSource ? source : nullptr, d);
        if (!c.newestHasSource) top->srcLayer.Set(newest);
        Frames({older, newest, target});
        EXPECT_EQ(d->ConnectionState, c.expectedState) << c.what;
        EXPECT_EQ(d->Value(), c.expectedValue) << c.what;
        const LayerConnectionStatus status = GetLayerConnectionStatus(*top);
        EXPECT_STREQ(status.text, c.statusOfNewest) << c.what;
        EXPECT_EQ(status.colour, c.colourOfNewest) << c.what;
        for (VLayer* l : {older, newest, target}) l->Hidden.Set(true);
    }
}

TEST_F(LayerConnectionTest, DisabledConnectionsAndInactiveLayersDoNotCopy)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B", 5.0f);  // starts after the playhead: not active
    VLayer* c = Layer(102, "C");
    VFloatVariable* sa = Add(a);
    VFloatVariable* db = Add(b);
    VFloatVariable* dc = Add(c);
    sa->SetValue(9.0f, true);
    Connect(sa, db);
    VXLayerConnection* off = Connect(sa, dc, false);
    Frames({a, b, c});
    EXPECT_EQ(db->Value(), 0.0f);
    EXPECT_EQ(dc->Value(), 0.0f);
    EXPECT_STREQ(GetLayerConnectionStatus(*off).text, "Disabled");
    off->Enabled.Set(true);
    Frame({a, b, c});
    EXPECT_EQ(dc->Value(), 9.0f);
}

TEST_F(LayerConnectionTest, DroppingAVariableConnectsOnlyUserVariablesOfItsType)
{
    VLayer* a = Layer(100, "Source layer");
    VLayer* b = Layer(101, "Target layer");
    VFloatVariable* source = Add(a);
    source->Name.SetText("Level");
    VFloatVariable* d1 = Add(b);
    VFloatVariable* d2 = Add(b);
    VFloatVariable* d3 = Add(b);
    Add<VIntegerVariable>(b, VariableType_Integer);
    Connect(source, d2);
    const float start = b->Start(), duration = b->Duration();

    const int made = ConnectVariableToLayer(source, b->variables);
    EXPECT_EQ(made, 2);
    LogLayerConnectionsCreated(made, source, b->Name.Text());
    EXPECT_TRUE(log.Contains("2 layer connections created between \"Target layer\" and \"Level\""));
    const auto& items = scene->LayerConnectionCollection.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->dstVariable.Value(), d1);
    EXPECT_EQ(items[2]->dstVariable.Value(), d3);
    for (VXLayerConnection* c : items)
    {
        EXPECT_TRUE(c->Enabled.Value());
        EXPECT_EQ(c->srcLayer.Value(), static_cast<VXObject*>(static_cast<VXTimelineElement*>(a)));
        EXPECT_EQ(c->dstTimeline.Value(), static_cast<VXObject*>(timeline));
    }
    // The built-in Floats (Start, Duration, the fades) are never driven by a drop.
    source->SetValue(77.0f, true);
    Frames({a, b});
    EXPECT_EQ(b->Start(), start);
    EXPECT_EQ(b->Duration(), duration);
    EXPECT_EQ(d1->Value(), 77.0f);
    // A second drop makes nothing new; a drop on the variable's own layer makes nothing.
    EXPECT_EQ(ConnectVariableToLayer(source, b->variables), 0);
    EXPECT_EQ(ConnectVariableToLayer(source, a->variables), 0);
    // Drops of a built-in text make nothing either: the target's "Name" is never fed.
    VVariable* nameVariable = a->variables->FindVariable("Name");
    ASSERT_NE(nameVariable, nullptr);
    EXPECT_EQ(ConnectVariableToLayer(nameVariable, b->variables), 0);
    EXPECT_EQ(CountLayersWithConnections({a, b, static_cast<VXTimelineElement*>(Layer(102, "C"))}), 2);
}

namespace
{
// A video screen, a stage object a Mapping can hold.
class HeldScreen : public ViewportActor
{
public:
    explicit HeldScreen(uint32_t id) : ViewportActor(id, glm::vec3(0.0f), glm::vec3(1.0f))
    {
        Type = ViewportActorType_VideoScreen;
    }
};
} // namespace

// A Mapping variable dropped on a layer that has none: the layer gets its own, holding the same
// screen, with a reference node for it, and that one follows the dropped one; one undo step
// takes both away. Dropped again, or on its own layer, nothing more is made; a Float finds no
// such help.
TEST_F(LayerConnectionTest, AMappingDroppedOnALayerWithoutOneGivesItAFollowingMapping)
{
    // The stage's class test lets the Mapping hold the screen.
    RegisterStageClasses();
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    HeldScreen* screen = CreateObject<HeldScreen>(500u);
    auto* source = Add<VXMappingVariable>(a, VariableType_Mapping);
    ASSERT_NE(source, nullptr);
    source->SetObject(screen, true);
    ASSERT_EQ(source->Object(), screen);
    auto mappingsOf = [&](VLayer* layer) {
        std::vector<VXMappingVariable*> found;
        for (VVariable* v : Custom(layer)->Variables())
            if (auto* m = dynamic_cast<VXMappingVariable*>(v)) found.push_back(m);
        return found;
    };

    undo->BeginTransaction("");
    EXPECT_EQ(ConnectObjectToLayer(source, *b), 1);
    undo->EndTransaction(true);
    const std::vector<VXMappingVariable*> made = mappingsOf(b);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->Object(), screen);
    const auto& items = scene->LayerConnectionCollection.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->srcVariable.Value(), source);
    EXPECT_EQ(items[0]->dstVariable.Value(), made[0]);
    EXPECT_TRUE(items[0]->Enabled.Value());
    b->AdoptPendingElements();
    const bool referenced = std::any_of(b->nodes.begin(), b->nodes.end(), [](VLayerNode* n) { return n && n->TypeId() == 8; });
    EXPECT_TRUE(referenced);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(mappingsOf(b).empty());
    EXPECT_TRUE(scene->LayerConnectionCollection.Items().empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(mappingsOf(b).size(), 1u);
    EXPECT_EQ(scene->LayerConnectionCollection.Items().size(), 1u);

    EXPECT_EQ(ConnectObjectToLayer(source, *b), 0);
    EXPECT_EQ(mappingsOf(b).size(), 1u);
    EXPECT_EQ(ConnectObjectToLayer(source, *a), 0);
    EXPECT_EQ(mappingsOf(a).size(), 1u);
    VLayer* c = Layer(102, "C");
    EXPECT_EQ(ConnectObjectToLayer(Add(a), *c), 0);
    EXPECT_TRUE(Custom(c)->Variables().empty());

    // The screen itself dropped on a layer where nothing holds it: a Mapping of its own, once.
    GetDroppedItemQueries().actorType = [](VDragDropItem* item) {
        auto* actor = dynamic_cast<ViewportActor*>(item);
        return actor ? static_cast<int32_t>(actor->Type) : -1;
    };
    EXPECT_EQ(ConnectObjectToLayer(screen, *c), 0);
    ASSERT_EQ(mappingsOf(c).size(), 1u);
    EXPECT_EQ(mappingsOf(c)[0]->Object(), screen);
    EXPECT_EQ(ConnectObjectToLayer(screen, *c), 0);
    EXPECT_EQ(mappingsOf(c).size(), 1u);
    GetDroppedItemQueries().actorType = nullptr;
    UnregisterStageClasses();
}

// Variables and groups removed by their list reach the connections through the removal
// broadcast the start-up binds: the ends that name them are emptied and the connections stay.
// (A removed layer or timeline is announced by the timelines; tests/timeline deletes them in the
// timeline editor.)
TEST_F(LayerConnectionTest, RemovedVariablesAndGroupsLeaveEmptyEnds)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* s = Add(a);
    VFloatVariable* t = Add(a);
    VFloatVariable* d = Add(b);
    VXLayerConnection* byGroup = Connect(s, d);
    VXLayerConnection* byVariable = Connect(t, s);
    b->variables->DeleteGroup(Custom(b), true);
    EXPECT_EQ(Custom(b), nullptr);
    EXPECT_EQ(byGroup->dstVariable.Value(), nullptr);
    EXPECT_EQ(byGroup->dstLayer.Value(), static_cast<VXObject*>(static_cast<VXTimelineElement*>(b)));
    EXPECT_EQ(byGroup->srcVariable.Value(), s);
    a->variables->RemoveVariables({t});
    EXPECT_EQ(byVariable->srcVariable.Value(), nullptr);
    EXPECT_EQ(byVariable->srcLayer.Value(), static_cast<VXObject*>(static_cast<VXTimelineElement*>(a)));
    EXPECT_EQ(byVariable->dstVariable.Value(), s);
    EXPECT_EQ(scene->LayerConnectionCollection.Size(), 2u);
    Frames({a, b});
}

// Undoing the creation of a variable (and redoing its removal) takes it away through the same
// broadcast as a removal by the user, so a connection that names it keeps no stale end.
TEST_F(LayerConnectionTest, AVariableTakenAwayByUndoLeavesEmptyEnds)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* s = Add(a);
    VXLayerConnection* c = Connect(s, s);
    // The last step of the history adds d.
    VFloatVariable* d = Add(b);
    ASSERT_NE(d, nullptr);
    c->dstVariable.SetSilently(d);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(Custom(b)->Variables().empty());
    EXPECT_EQ(c->dstVariable.Value(), nullptr);
    EXPECT_EQ(c->srcVariable.Value(), s);

    // The same for a removal redone.
    VFloatVariable* e = Add(b);
    ASSERT_NE(e, nullptr);
    c->dstVariable.SetSilently(e);
    undo->BeginTransaction("");
    b->variables->RemoveVariables({e});
    undo->EndTransaction(true);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(Custom(b)->Variables().size(), 1u);
    c->dstVariable.SetSilently(Custom(b)->Variables()[0]);
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(Custom(b)->Variables().empty());
    EXPECT_EQ(c->dstVariable.Value(), nullptr);
}

// A project file or a peer's record may name any variable at a connection's end, one of a
// stage object's or a content area's list among them. Such a variable is never applied (its
// list has no layer) and goes with its object unannounced, so the end takes none: once the
// object has gone, the next frame finds no freed variable.
TEST_F(LayerConnectionTest, AnEndNamingAVariableOutsideALayerIsLeftEmpty)
{
    VLayer* b = Layer(101, "B");
    VFloatVariable* d = Add(b);
    VXObject* owner = CreateObject<VXDummyObject>(7000u);
    auto* list = CreateObject<VVariableList>(7001u, VariableListOwner{nullptr, owner, nullptr}, true);
    VVariableSubList* group = list->FindGroup("Custom");
    ASSERT_NE(group, nullptr);
    VVariable* objectVariable = list->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(objectVariable, nullptr);
    const std::string objectId = std::to_string(objectVariable->VXId());
    const std::string text = "[{\"VXId\": 5000, \"srcVariable\": " + objectId +
                             ", \"dstTimeline\": 900, \"dstLayer\": 101, \"dstVariable\": " + std::to_string(d->VXId()) +
                             ", \"Enabled\": true}, {\"VXId\": 5001, \"srcTimeline\": 900, \"srcLayer\": 101, "
                             "\"srcVariable\": " + std::to_string(d->VXId()) + ", \"dstVariable\": " + objectId +
                             ", \"Enabled\": true}]";
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ReadLayerConnections(doc);
    const auto& items = scene->LayerConnectionCollection.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->srcVariable.Value(), nullptr);
    EXPECT_EQ(items[0]->dstVariable.Value(), d);
    EXPECT_EQ(items[1]->srcVariable.Value(), d);
    EXPECT_EQ(items[1]->dstVariable.Value(), nullptr);

    // A record naming it (an undo step, a peer's edit) settles to none and reports the failure.
    rapidjson::Document record;
    record.Parse(("{\"Prev\": 4294967295, \"Current\": " + objectId + "}").c_str());
    EXPECT_FALSE(items[0]->srcVariable.DeserializeChange(record, false));
    EXPECT_EQ(items[0]->srcVariable.Value(), nullptr);
    EXPECT_FALSE(items[1]->dstVariable.DeserializeChange(record, false));
    EXPECT_EQ(items[1]->dstVariable.Value(), nullptr);
    Frames({b});

    // The object's program drops its list as the object goes.
    RemoveObject(list);
    NotifyObjectRemoved(RemovalPayload(owner));
    Frames({b});
    EXPECT_EQ(d->ConnectionState, LayerConnection_None);
}

// A variable that leaves the layers' lists (dragged into a stage object's program, or moved
// with its group into the global variables) is never copied again, and a stage object's list
// drops its variables unannounced: the ends that named it are emptied with the move, in its
// undo step, so that the frames after the object has gone find no freed variable.
TEST_F(LayerConnectionTest, AVariableMovedOutOfTheLayersLeavesEmptyEnds)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    const auto [s, d, from, into] = ConnectBothWays(a, b);
    Frames({a, b});
    ASSERT_EQ(d->ConnectionState, LayerConnection_Copied);

    VXObject* owner = CreateObject<VXDummyObject>(7000u);
    auto* list = CreateObject<VVariableList>(7001u, VariableListOwner{nullptr, owner, nullptr}, true);
    VVariableSubList* group = list->FindGroup("Custom");
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(a->variables->MoveVariableToGroup(s, group));
    EXPECT_EQ(from->srcVariable.Value(), nullptr);
    EXPECT_EQ(into->dstVariable.Value(), nullptr);
    EXPECT_EQ(from->dstVariable.Value(), d);
    EXPECT_EQ(from->srcLayer.Value(), static_cast<VXObject*>(static_cast<VXTimelineElement*>(a)));
    // Undone in one step with the move, and done again with it.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(s->Group(), Custom(a));
    EXPECT_EQ(from->srcVariable.Value(), s);
    EXPECT_EQ(into->dstVariable.Value(), s);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(s->Group(), group);
    EXPECT_EQ(from->srcVariable.Value(), nullptr);
    EXPECT_EQ(into->dstVariable.Value(), nullptr);
    RemoveObject(list);
    NotifyObjectRemoved(RemovalPayload(owner));
    Frames({a, b});
    EXPECT_EQ(d->ConnectionState, LayerConnection_None);

    // A group moved into the global variables takes its variables out of every end too.
    const bool ownGlobals = GetGlobalVariableList() == nullptr;
    if (ownGlobals) CreateGlobalVariableList()->CreateDefaultGlobalGroup();
    VFloatVariable* t = Add(a);
    VXLayerConnection* again = Connect(t, d);
    ASSERT_TRUE(a->variables->MoveGroupToList(Custom(a), GetGlobalVariableList()));
    EXPECT_EQ(again->srcVariable.Value(), nullptr);
    EXPECT_EQ(again->dstVariable.Value(), d);
    if (ownGlobals) DestroyGlobalVariableList();
}

// A layer refreshed at once (after a paste, a template, an open) runs the connections as its
// frame does, and its variables keep the outcome that the connections table shows.
TEST_F(LayerConnectionTest, ARefreshedLayerKeepsItsConnectionsOutcome)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* s = Add(a);
    VFloatVariable* d = Add(b);
    Connect(s, d);
    Frames({a, b});
    ASSERT_EQ(d->ConnectionState, LayerConnection_Copied);
    d->ConnectionState = LayerConnection_None;
    s->SetValue(6.0f, true);
    VXTimeline::RelinkLayerVariables(*b);
    EXPECT_EQ(d->Value(), 6.0f);
    EXPECT_EQ(d->ConnectionState, LayerConnection_Copied);
}

TEST_F(LayerConnectionTest, ProjectSectionReadsAndWritesConnections)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* s = Add(a);
    VFloatVariable* d = Add(b);
    const std::string text = "[{\"VXId\": 5000, \"VXType\": 33, \"srcTimeline\": 900, \"srcLayer\": 100, \"srcVariable\": " +
                             std::to_string(s->VXId()) + ", \"dstTimeline\": 900, \"dstLayer\": 101, \"dstVariable\": " +
                             std::to_string(d->VXId()) +
                             ", \"Enabled\": true},"
                             "{\"srcTimeline\": 900, \"Enabled\": true},"
                             "{\"VXId\": 5001, \"srcTimeline\": 900, \"srcLayer\": 100, \"srcVariable\": 999999, "
                             "\"dstTimeline\": 101, \"Enabled\": 1}]";
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ReadLayerConnections(doc);
    const auto& items = scene->LayerConnectionCollection.Items();
    ASSERT_EQ(items.size(), 2u);  // the element without "VXId" or "ID" is skipped
    EXPECT_EQ(items[0]->VXId(), 5000u);
    EXPECT_EQ(items[0]->srcVariable.Value(), s);
    EXPECT_TRUE(items[0]->Enabled.Value());
    EXPECT_EQ(items[1]->srcVariable.Value(), nullptr);   // unknown id
    EXPECT_EQ(items[1]->dstTimeline.Value(), nullptr);   // a layer, not a timeline
    EXPECT_FALSE(items[1]->Enabled.Value());             // only JSON true enables
    s->SetValue(4.0f, true);
    Frames({a, b});
    EXPECT_EQ(d->Value(), 4.0f);

    // An end whose timeline is empty writes neither its layer nor its variable.
    items[0]->srcTimeline.Set(nullptr);
    std::string out;
    JsonWriter w(out);
    WriteLayerConnections(w);
    EXPECT_EQ(out, "[{\"VXId\": 5000,\"VXType\": 33,\"dstTimeline\": 900,\"dstLayer\": 101,\"dstVariable\": " +
                       std::to_string(d->VXId()) +
                       ",\"Enabled\": true}, {\"VXId\": 5001,\"VXType\": 33,\"srcTimeline\": 900,\"srcLayer\": 100,"
                       "\"Enabled\": false}]");
}

TEST_F(LayerConnectionTest, RemovingTheConnectionsOfALayerIsUndone)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* s = Add(a);
    VFloatVariable* d = Add(b);
    undo->BeginTransaction("");
    ASSERT_EQ(ConnectVariableToLayer(s, b->variables), 1);
    undo->EndTransaction(true);
    const uint32_t id = scene->LayerConnectionCollection.Items()[0]->VXId();

    undo->BeginTransaction("Removing layer connections");
    RemoveLayerConnectionsOfLayers({b});
    undo->EndTransaction(true);
    EXPECT_TRUE(scene->LayerConnectionCollection.Empty());
    EXPECT_EQ(FindObjectById(id), nullptr);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(scene->LayerConnectionCollection.Size(), 1u);
    VXLayerConnection* back = scene->LayerConnectionCollection.Items()[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->srcVariable.Value(), s);
    EXPECT_EQ(back->dstVariable.Value(), d);
    EXPECT_TRUE(back->Enabled.Value());
    s->SetValue(6.0f, true);
    Frames({a, b});
    EXPECT_EQ(d->Value(), 6.0f);

    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(scene->LayerConnectionCollection.Empty());
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());  // the drop itself
    EXPECT_TRUE(scene->LayerConnectionCollection.Empty());
}

TEST_F(LayerConnectionTest, ConnectedLayersHandTheirMachinesOn)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VLayer* c = Layer(102, "C");
    Connect(Add(a), Add(b));
    Connect(Add(b), Add(c));
    std::vector<LayerMachineLink> links;
    for (auto [from, to] : LayerConnectionLinks())
        links.push_back({dynamic_cast<VLayer*>(from), dynamic_cast<VLayer*>(to)});
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].source, a);
    EXPECT_EQ(links[1].destination, c);
}

namespace
{
class LayerConnectionWindowTest : public LayerConnectionTest
{
protected:
    void SetUp() override
    {
        LayerConnectionTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        LayerConnectionTest::TearDown();
    }
    // One frame of the window; remembers where its "Add" button (the last item) lies.
    void Draw()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 600));
        ImGui::Begin("Layer connections", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawLayerConnectionsWindow();
        addButton = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                           (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
        ImGui::Render();
    }
    void Click(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = false;
        Draw();
        io.MouseDown[0] = true;
        Draw();
        io.MouseDown[0] = false;
        Draw();
    }
    ImVec2 addButton{0, 0};
};
} // namespace

TEST_F(LayerConnectionWindowTest, AddMakesAnEmptyDisabledConnectionInOneUndoStep)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    Connect(Add(a), Add(b));
    Draw();
    Click(addButton);
    const auto& items = scene->LayerConnectionCollection.Items();
    ASSERT_EQ(items.size(), 2u);
    VXLayerConnection* added = items[1];
    EXPECT_FALSE(added->Enabled.Value());
    EXPECT_EQ(added->srcVariable.Value(), nullptr);
    EXPECT_STREQ(GetLayerConnectionStatus(*added).text, "Disabled");
    const uint32_t id = added->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(scene->LayerConnectionCollection.Size(), 1u);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(scene->LayerConnectionCollection.Size(), 2u);
    Draw();  // the rows draw with their ends
}

namespace
{
// A timeline of the layer connections' lists with a name of the operator's.
class NamedTimeline : public TestTimeline
{
public:
    NamedTimeline(uint32_t id, std::string name) : TestTimeline(id), name(std::move(name)) {}
    const char* GetName() override { return name.c_str(); }
    std::string name;
};
}  // namespace

// Timeline, layer and variable names are the operator's: in an end's combos one holding "##" is
// listed and previewed whole, and two that agree up to it are two entries, each choosing its own.
TEST_F(LayerConnectionWindowTest, EndNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    NamedTimeline* left = CreateObject<NamedTimeline>(910, "Show##left");
    NamedTimeline* right = CreateObject<NamedTimeline>(911, "Show##right");
    VLayer* first = MakeLayer(left, 0.0f, 10.0f, 120);
    first->Name.SetText("Layer##left");
    first->CreateNewLayerVariables();
    VLayer* second = MakeLayer(left, 0.0f, 10.0f, 121);
    second->Name.SetText("Layer##right");
    second->CreateNewLayerVariables();
    VFloatVariable* levelLeft = Add(first);
    levelLeft->Name.SetText("Level##left");
    VFloatVariable* levelRight = Add(first);
    levelRight->Name.SetText("Level##right");
    LayerConnectionBrowse& browse = GetLayerConnectionBrowse();
    const LayerConnectionBrowse kept = browse;
    struct Restore
    {
        LayerConnectionBrowse& browse;
        const LayerConnectionBrowse& kept;
        ~Restore() { browse = kept; }
    } restore{browse, kept};
    browse.timelines = [=] { return std::vector<VXObject*>{left, right}; };
    browse.layersOf = [=](VXObject* t) {
        return t == left ? std::vector<VXObject*>{static_cast<VXTimelineElement*>(first), static_cast<VXTimelineElement*>(second)}
                         : std::vector<VXObject*>{};
    };
    VXLayerConnection* c = CreateObjectWithNewId<VXLayerConnection>();
    c->srcTimeline.Set(left);
    c->srcLayer.Set(static_cast<VXTimelineElement*>(first));
    scene->LayerConnectionCollection.PushBack(c);
    Draw();

    // The variable first: a new layer or timeline empties the ends after it.
    struct Case
    {
        const char* what;
        int column;
        const char* leftName;
        const char* rightName;
        int rightRow;  // the id the right entry's row is drawn under
        std::function<VXObject*()> chosen;
        VXObject* wanted;
    };
    const Case cases[] = {
        {"variable", 2, "Level##left", "Level##right", static_cast<int>(levelRight->VXId()),
         [c] { return static_cast<VXObject*>(c->srcVariable.Value()); }, levelRight},
        {"layer", 1, "Layer##left", "Layer##right", static_cast<int>(second->VXId()), [c] { return c->srcLayer.Value(); },
         static_cast<VXTimelineElement*>(second)},
        {"timeline", 0, "Show##left", "Show##right", static_cast<int>(right->VXId()),
         [c] { return c->srcTimeline.Value(); }, right},
    };
    ImGuiWindow* window = ImGui::FindWindowByName("Layer connections");
    ASSERT_NE(window, nullptr);
    for (const Case& k : cases)
    {
        ImGuiTable* table = ImGui::TableFindByID(ImHashStr("layerconnectionstable.content", 0, window->ID));
        ASSERT_NE(table, nullptr);
        const float x = (table->Columns[k.column].MinX + table->Columns[k.column].MaxX) * 0.5f;
        // The combo of the row: the last item above the "Add" button.
        float y = -1.0f;
        ImGuiID last = 0;
        ImGuiIO& io = ImGui::GetIO();
        for (float at = 2.0f; at < addButton.y - ImGui::GetFrameHeight() * 0.5f - 2.0f; at += 2.0f)
        {
            io.MousePos = ImVec2(x, at);
            Draw();
            Draw();
            if (GImGui->HoveredId != 0 && GImGui->HoveredId != last) y = at + 1.0f;
            if (GImGui->HoveredId != 0) last = GImGui->HoveredId;
        }
        ASSERT_GE(y, 0.0f) << k.what;
        Click(ImVec2(x, y));
        Draw();  // the list as it stands once fitted to its rows
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << k.what;
        ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(list, nullptr) << k.what;
        // The user's variables come after the layer's own groups, at the end of a long list.
        ImGui::SetScrollY(list, list->ScrollMax.y);
        Draw();
        Draw();
        const std::string listed = LettersDrawnInWindow(list);
        EXPECT_NE(listed.find(k.leftName), std::string::npos) << k.what << ": " << listed;
        EXPECT_NE(listed.find(k.rightName), std::string::npos) << k.what << ": " << listed;
        const ImGuiID wanted = NameRowId(list, k.rightRow);
        ImVec2 entry(-1.0f, -1.0f);
        for (float at = list->Pos.y + 2.0f; at < list->Pos.y + list->Size.y && entry.y < 0.0f; at += 2.0f)
        {
            // Mid-width: the variables' rows are indented under their group.
            io.MousePos = ImVec2(list->Pos.x + list->Size.x * 0.5f, at);
            Draw();
            Draw();
            if (GImGui->HoveredId == wanted) entry = ImVec2(io.MousePos.x, at + 1.0f);
        }
        ASSERT_GE(entry.y, 0.0f) << "the right entry was not found: " << k.what;
        Click(entry);
        EXPECT_EQ(k.chosen(), k.wanted) << k.what;
        Draw();
        const std::string preview = LettersDrawnInWindow(window);
        EXPECT_NE(preview.find(k.rightName), std::string::npos) << k.what << ": " << preview;
    }
}

// A row's own controls, as an operator uses them: the eye turns the connection on and off,
// "None" as the source timeline empties the source's layer and variable, and the bin deletes
// the connection. Each is one undo step that undo takes back whole, and each asks for the scene
// links to be rebuilt.
TEST_F(LayerConnectionWindowTest, ARowsEyeNoneAndBinAreEachOneUndoStep)
{
    VLayer* a = Layer(100, "A");
    VLayer* b = Layer(101, "B");
    VFloatVariable* from = Add(a);
    VFloatVariable* to = Add(b);
    VXLayerConnection* c = Connect(from, to, false);
    const uint32_t id = c->VXId();
    LayerConnectionHooks& hooks = GetLayerConnectionHooks();
    const LayerConnectionHooks kept = hooks;
    struct Restore
    {
        LayerConnectionHooks& hooks;
        const LayerConnectionHooks& kept;
        ~Restore() { hooks = kept; }
    } restore{hooks, kept};
    int refreshes = 0;
    hooks.requestSceneLinkRefresh = [&refreshes] { ++refreshes; };
    undo->ClearHistory();
    Draw();

    ImGuiWindow* window = ImGui::FindWindowByName("Layer connections");
    ASSERT_NE(window, nullptr);
    const ImGuiID tableId = ImHashStr("layerconnectionstable.content", 0, window->ID);
    const void* row = c;
    const ImGuiID rowSeed = ImHashData(&row, sizeof row, tableId);
    // Where the pointer, moved down the column above the "Add" button, is over the item.
    auto find = [&](int column, ImGuiID item) {
        ImGuiTable* table = ImGui::TableFindByID(tableId);
        if (!table) return ImVec2(-1.0f, -1.0f);
        const float x = (table->Columns[column].MinX + table->Columns[column].MaxX) * 0.5f;
        ImGuiIO& io = ImGui::GetIO();
        for (float y = 2.0f; y < addButton.y - ImGui::GetFrameHeight() * 0.5f; y += 2.0f)
        {
            io.MousePos = ImVec2(x, y);
            Draw();
            Draw();
            if (GImGui->HoveredId == item) return ImVec2(x, y + 1.0f);
        }
        return ImVec2(-1.0f, -1.0f);
    };

    // The eye.
    const ImVec2 eyeOff = find(6, ImHashStr("-##eye", 0, rowSeed));
    ASSERT_GE(eyeOff.y, 0.0f) << "the eye of a disabled connection was not found";
    Click(eyeOff);
    EXPECT_TRUE(c->Enabled.Value());
    EXPECT_EQ(undo->Position(), 1);
    EXPECT_GT(refreshes, 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(c->Enabled.Value());

    // "None" as the source timeline.
    refreshes = 0;
    undo->ClearHistory();
    ImGuiTable* table = ImGui::TableFindByID(tableId);
    ASSERT_NE(table, nullptr);
    // The combo of the row: the last item above the "Add" button (the headers come first).
    ImVec2 combo(-1.0f, -1.0f);
    {
        const float x = (table->Columns[0].MinX + table->Columns[0].MaxX) * 0.5f;
        ImGuiIO& io = ImGui::GetIO();
        ImGuiID last = 0;
        for (float y = 2.0f; y < addButton.y - ImGui::GetFrameHeight() * 0.5f - 2.0f; y += 2.0f)
        {
            io.MousePos = ImVec2(x, y);
            Draw();
            Draw();
            if (GImGui->HoveredId != 0 && GImGui->HoveredId != last) combo = ImVec2(x, y + 1.0f);
            if (GImGui->HoveredId != 0) last = GImGui->HoveredId;
        }
    }
    ASSERT_GE(combo.y, 0.0f) << "the source timeline's combo was not found";
    Click(combo);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const ImGuiID none = ImHashStr("None", 0, list->ID);
    ImVec2 entry(-1.0f, -1.0f);
    for (float y = list->Pos.y + 2.0f; y < list->Pos.y + list->Size.y && entry.y < 0.0f; y += 2.0f)
    {
        ImGui::GetIO().MousePos = ImVec2(list->Pos.x + list->Size.x * 0.5f, y);
        Draw();
        Draw();
        if (GImGui->HoveredId == none) entry = ImVec2(ImGui::GetIO().MousePos.x, y + 1.0f);
    }
    ASSERT_GE(entry.y, 0.0f) << "\"None\" was not found in the list";
    Click(entry);
    EXPECT_EQ(c->srcTimeline.Value(), nullptr);
    EXPECT_EQ(c->srcLayer.Value(), nullptr);
    EXPECT_EQ(c->srcVariable.Value(), nullptr);
    EXPECT_EQ(c->dstVariable.Value(), to);
    EXPECT_EQ(undo->Position(), 1);
    EXPECT_GT(refreshes, 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(c->srcTimeline.Value(), timeline);
    EXPECT_EQ(c->srcLayer.Value(), LayerObjectOfVariable(from));
    EXPECT_EQ(c->srcVariable.Value(), from);

    // The bin.
    refreshes = 0;
    undo->ClearHistory();
    Draw();
    const ImVec2 bin = find(7, ImHashStr("x##bin", 0, rowSeed));
    ASSERT_GE(bin.y, 0.0f) << "the bin was not found";
    Click(bin);
    EXPECT_EQ(scene->LayerConnectionCollection.Size(), 0u);
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(undo->Position(), 1);
    EXPECT_GT(refreshes, 0);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(scene->LayerConnectionCollection.Size(), 1u);
    VXLayerConnection* back = scene->LayerConnectionCollection.Items()[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->srcVariable.Value(), from);
    EXPECT_EQ(back->dstVariable.Value(), to);
    // The connection that came back copies again.
    back->Enabled.Set(true);
    from->SetValue(42.0f, true);
    Frames({a, b});
    EXPECT_EQ(to->Value(), 42.0f);
    EXPECT_EQ(to->ConnectionState, LayerConnection_Copied);
}

// A variable dragged into another layer's list takes its connection ends along: they name the
// layer (and its timeline) that now holds it, in the move's undo step, so that the copy waits
// on that layer, the table shows that layer's state and the project file holds a whole chain.
// Ends left naming the old layer let that layer's activity decide the copy.
TEST_F(LayerConnectionTest, AVariableMovedToAnotherLayerTakesItsEndsAlong)
{
    VLayer* a = Layer(100, "A", 20.0f);  // not active at the playhead
    VLayer* b = Layer(101, "B");
    VLayer* c = Layer(102, "C");
    const auto [s, d, from, into] = ConnectBothWays(a, b);
    VXObject* layerA = LayerObjectOfVariable(s);
    undo->ClearHistory();

    ASSERT_TRUE(a->variables->MoveVariableToGroup(s, Custom(c)));
    VXObject* layerC = LayerObjectOfVariable(s);
    ASSERT_NE(layerC, layerA);
    EXPECT_EQ(from->srcLayer.Value(), layerC);
    EXPECT_EQ(from->srcTimeline.Value(), c->TimelineObject());
    EXPECT_EQ(from->srcVariable.Value(), s);
    EXPECT_EQ(into->dstLayer.Value(), layerC);
    EXPECT_EQ(into->dstVariable.Value(), s);
    EXPECT_EQ(from->dstLayer.Value(), LayerObjectOfVariable(d));

    s->SetValue(7.0f, true);
    Frames({a, b, c});
    EXPECT_EQ(d->ConnectionState, LayerConnection_Copied);
    EXPECT_EQ(d->Value(), 7.0f);
    EXPECT_STREQ(GetLayerConnectionStatus(*from).text, "Enabled");

    // Saved and read back, the end names the variable's layer.
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        from->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.HasMember("srcLayer"));
    EXPECT_EQ(doc["srcLayer"].GetUint(), layerC->VXId());

    // One step takes the move and the ends back, and one does them again.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(s->Group(), Custom(a));
    EXPECT_EQ(from->srcLayer.Value(), layerA);
    EXPECT_EQ(into->dstLayer.Value(), layerA);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(s->Group(), Custom(c));
    EXPECT_EQ(from->srcLayer.Value(), layerC);
    EXPECT_EQ(into->dstLayer.Value(), layerC);

    // A group moved into another layer's list takes the ends of its variables along too.
    VFloatVariable* t = Add(a);
    VXLayerConnection* again = Connect(t, d);
    VVariableSubList* group = Custom(a);
    ASSERT_TRUE(a->variables->MoveGroupToList(group, c->variables));
    EXPECT_EQ(LayerObjectOfVariable(t), layerC);
    EXPECT_EQ(again->srcLayer.Value(), layerC);
    EXPECT_EQ(again->srcVariable.Value(), t);
}
