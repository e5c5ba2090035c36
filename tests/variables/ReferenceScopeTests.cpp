// Which windows may reference which variables, over real layers: a layer's variable only from
// its own layer's program, a global variable from any, whether the reference is read from a
// stored program or made by dropping the variable on a reference node's header.
#include "layers/LayerTestKit.h"

#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/NodeFactories.h"
#include "logic/FlowNodes.h"
#include "logic/VReferenceNode.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <optional>
#include <rapidjson/document.h>

using layertest::LayerTest;

namespace
{
class ReferenceScopeTest : public LayerTest
{
protected:
    VVariable* FloatOf(VLayer* layer, const char* name)
    {
        layer->CreateNewLayerVariables();
        VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
        if (v) v->Name.SetText(name);
        return v;
    }
    // A Float getter in the layer's program whose reference is read back from a record that
    // names this variable by its id, as a project load gives it.
    VReferenceNode* StoredGetter(VLayer* layer, VVariable* own, VVariable* named)
    {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, own, true));
        EXPECT_TRUE(layer->AddNode(node));
        node->ReferencedVariable.SetSilently(nullptr);
        rapidjson::Document data;
        data.Parse(("{\"Output\": true, \"Parent\": " + std::to_string(named->VXId()) + "}").c_str());
        node->ReadData(data);
        node->RefreshStatus();
        return node;
    }
};
} // namespace

TEST_F(ReferenceScopeTest, ALayersVariableIsReachedOnlyFromItsOwnLayerAndAGlobalOneFromAny)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* a = MakeLayer(timeline, 0.0f, 10.0f, 100);
    VLayer* b = MakeLayer(timeline, 0.0f, 10.0f, 101, 1.0f);
    VVariable* ofA = FloatOf(a, "Level A");
    VVariable* ofB = FloatOf(b, "Level B");
    VVariableList* global = CreateObject<VVariableList>(800, VariableListOwner{}, false);
    VVariable* shared = global->AddVariableOfType(global->CreateSubList("Custom"), VariableType_Float);
    ASSERT_TRUE(ofA && ofB && shared);

    struct Case
    {
        const char* what;
        VLayer* window;
        VVariable* own;
        VVariable* named;
        bool taken;
    };
    const Case cases[] = {
        {"own layer's variable", a, ofA, ofA, true},
        {"another layer's variable", b, ofB, ofA, false},
        {"a global variable from layer A", a, ofA, shared, true},
        {"a global variable from layer B", b, ofB, shared, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VReferenceNode* stored = StoredGetter(c.window, c.own, c.named);
        EXPECT_EQ(stored->Variable(), c.taken ? c.named : nullptr);
        ASSERT_EQ(stored->outputs.size(), 1u);  // a refused reference keeps its stored pin
        // The same variable dropped on the header of a reference to the window's own variable.
        auto* dropped = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), c.window, c.own, true));
        ASSERT_TRUE(c.window->AddNode(dropped));
        const ReferenceRepointQuery& repoint = GetReferenceRepointQuery();
        ASSERT_TRUE(repoint);
        EXPECT_EQ(repoint(*dropped, c.named), c.taken);
        EXPECT_EQ(dropped->Variable(), c.taken ? c.named : c.own);
    }
    RemoveObject(global);
}

// An Increment read back from a stored program (a load, or nodes pasted from another layer)
// follows the same scope: another layer's variable is not taken, so the node holds nothing
// that the other layer's deletion would take from under it.
TEST_F(ReferenceScopeTest, AStoredIncrementTakesOnlyItsOwnLayersOrAGlobalVariable)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* a = MakeLayer(timeline, 0.0f, 10.0f, 100);
    VLayer* b = MakeLayer(timeline, 0.0f, 10.0f, 101, 1.0f);
    VVariable* ofA = FloatOf(a, "Level A");
    VVariable* ofB = FloatOf(b, "Level B");
    VVariableList* global = CreateObject<VVariableList>(800, VariableListOwner{}, false);
    VVariable* shared = global->AddVariableOfType(global->CreateSubList("Custom"), VariableType_Float);
    ASSERT_TRUE(ofA && ofB && shared);

    struct Case
    {
        const char* what;
        VLayer* window;
        VVariable* named;
        bool taken;
    };
    const Case cases[] = {
        {"own layer's variable", b, ofB, true},
        {"another layer's variable", b, ofA, false},
        {"a global variable", b, shared, true},
    };
    // Read as a load reads it, and inside a paste's creation scope, which resolves at once.
    for (bool pasted : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + (pasted ? ", pasted" : ""));
        auto* node = static_cast<VIncrementNode*>(MakeIncrementNode(0, glm::vec2(0.0f), true));
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(c.window->AddNode(node));
        rapidjson::Document data;
        data.Parse(("{\"VarId\": " + std::to_string(c.named->VXId()) + ", \"Type\": 0}").c_str());
        {
            std::optional<ScopedCreationScope> paste;
            if (pasted) paste.emplace();
            node->ReadData(data);
        }
        node->RefreshStatus();
        EXPECT_EQ(node->Variable.Value(), c.taken ? c.named : nullptr);
        // Run: only a variable in scope moves.
        auto* level = static_cast<VXFloatInput*>(c.named->GetInput());
        level->value.SetSilently(1.0f);
        static_cast<VXFloatInput*>(node->inputs[0])->value.SetSilently(2.0f);
        node->ranThisFrame = false;
        node->Execute(nullptr);
        EXPECT_FLOAT_EQ(level->value.Value(), c.taken ? 3.0f : 1.0f);
    }
    RemoveObject(global);
}

// Deleting the variable an Increment adds to, from the layer's own list or the global one,
// leaves the node without it (and warning that no reference is chosen), never holding it; undoing
// the deletion gives the node its variable back, as it gives a reference node its variable.
TEST_F(ReferenceScopeTest, AnIncrementLetsGoOfItsVariableWhenItIsDeletedAndTakesItBackOnUndo)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* b = MakeLayer(timeline, 0.0f, 10.0f, 101, 1.0f);
    VVariable* own = FloatOf(b, "Level B");
    VVariableList* global = CreateObject<VVariableList>(800, VariableListOwner{}, false);
    VVariable* shared = global->AddVariableOfType(global->CreateSubList("Custom"), VariableType_Float);
    ASSERT_TRUE(own && shared);
    struct Case
    {
        const char* what;
        VVariableList* list;
        VVariable* variable;
    };
    const Case cases[] = {{"the layer's own variable", b->variables, own}, {"a global variable", global, shared}};
    // The timeline groups pass the broadcast on to their layers; this layer's timeline is in none.
    SetRemovalListener(RemovalStep::TimelineGroups, [b](const RemovalPayload& p) { b->OnObjectRemoved(p); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* node = static_cast<VIncrementNode*>(MakeIncrementNode(AllocateObjectId(), glm::vec2(0.0f), true));
        ASSERT_TRUE(b->AddNode(node));
        ASSERT_TRUE(node->RebuildPins(VariableType_Float, VariableType_Float));
        node->Variable.SetSilently(c.variable);
        const uint32_t id = c.variable->VXId();
        undo->ClearHistory();
        undo->BeginTransaction("Removing variable");
        c.list->RemoveVariables({c.variable});
        undo->EndTransaction(true);
        EXPECT_EQ(node->Variable.Value(), nullptr);
        node->RefreshStatus();
        EXPECT_TRUE(node->statusBits & NodeStatus_NoReferenceSelected);
        node->ranThisFrame = false;
        node->Execute(nullptr);  // nothing to add to

        ASSERT_TRUE(undo->Undo());
        VVariable* back = node->Variable.Value();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->VXId(), id);
        EXPECT_TRUE(IsObjectListed(back));
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(node->Variable.Value(), nullptr);
    }
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
    RemoveObject(global);
}
