// Removing a layer's variable or variable group through the program's removal broadcast, with
// the real registrations of the variables, the logic nodes and the timelines: the layer's
// reference nodes to them go too, whichever layer holds the list and however many layers the
// timeline has.
#include "ManagerTestKit.h"

#include "graph/wires/VComment.h"
#include "logic/VReferenceNode.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <algorithm>

using namespace managertest;

namespace
{
bool Holds(const VLayer& layer, const VLayerNode* node)
{
    return std::find(layer.nodes.begin(), layer.nodes.end(), node) != layer.nodes.end();
}
} // namespace

TEST_F(ManagerTest, RemovedLayerVariablesTakeTheirReferenceNodesAlong)
{
    manager->CreateDefaultContent();
    VXTimeline* timeline = manager->GetFocusedTimeline();
    ASSERT_NE(timeline, nullptr);
    // The list's layer before another layer and after one: the others hear of the removal too.
    VLayer* before = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    VLayer* owner = timeline->CreateLayerAt(nullptr, 20.0f, 10.0f, 0);
    VLayer* after = timeline->CreateLayerAt(nullptr, 40.0f, 10.0f, 0);
    ASSERT_TRUE(before && owner && after);
    auto reference = [&](VVariable* v, float y) {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f, y), owner, v, true));
        EXPECT_TRUE(node && owner->AddNode(node));
        return node;
    };

    // One variable, as the variables table's "Delete" removes it.
    VVariableSubList* custom = owner->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    VVariable* v = owner->variables->AddVariableOfType(custom, VariableType_Float);
    VReferenceNode* single = reference(v, 0.0f);
    ASSERT_EQ(single->Variable(), v);
    owner->variables->RemoveVariables({v});
    EXPECT_EQ(single->Variable(), nullptr);
    owner->ApplyPendingEdits();
    EXPECT_FALSE(Holds(*owner, single));

    // A whole group with two variables, as its delete button removes it.
    VVariableSubList* group = owner->variables->CreateSubList("Second");
    VVariable* x = owner->variables->AddVariableOfType(group, VariableType_Float);
    VVariable* y = owner->variables->AddVariableOfType(group, VariableType_Integer);
    VReferenceNode* toX = reference(x, 100.0f);
    VReferenceNode* toY = reference(y, 200.0f);
    owner->variables->DeleteGroup(group, true);
    EXPECT_EQ(owner->variables->FindGroup("Second"), nullptr);
    EXPECT_EQ(toX->Variable(), nullptr);
    EXPECT_EQ(toY->Variable(), nullptr);
    owner->ApplyPendingEdits();
    EXPECT_FALSE(Holds(*owner, toX));
    EXPECT_FALSE(Holds(*owner, toY));

    // A global variable read by a layer's node.
    if (!GetGlobalVariableList()) CreateGlobalVariableList()->CreateDefaultGlobalGroup();
    VVariableList* globals = GetGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    ASSERT_FALSE(globals->GroupList().empty());
    VVariable* g = globals->AddVariableOfType(globals->GroupList().front(), VariableType_Float);
    auto* toGlobal = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f, 300.0f), after, g, true));
    ASSERT_TRUE(toGlobal && after->AddNode(toGlobal));
    ASSERT_EQ(toGlobal->Variable(), g);
    globals->RemoveVariables({g});
    EXPECT_EQ(toGlobal->Variable(), nullptr);
    after->ApplyPendingEdits();
    EXPECT_FALSE(Holds(*after, toGlobal));
    DestroyGlobalVariableList();
}

// A layer an undo took off its timeline, reading a global variable whose making is undone after
// it: its reference node lets go of the variable then, and the redos bring back both, the
// layer's node naming no deleted variable.
TEST_F(ManagerTest, ALayerKeptForRedoLetsGoOfAGlobalVariableUndoneMeanwhile)
{
    manager->CreateDefaultContent();
    VXTimeline* timeline = manager->GetFocusedTimeline();
    ASSERT_NE(timeline, nullptr);
    if (!GetGlobalVariableList()) CreateGlobalVariableList()->CreateDefaultGlobalGroup();
    VVariableList* globals = GetGlobalVariableList();
    ASSERT_TRUE(globals && !globals->GroupList().empty());

    undo->BeginTransaction("Add variable");
    VVariable* g = globals->AddVariableOfType(globals->GroupList().front(), VariableType_Float);
    undo->EndTransaction(g != nullptr);
    ASSERT_NE(g, nullptr);

    undo->BeginTransaction("Creating layer");
    VLayer* layer = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    ASSERT_NE(layer, nullptr);
    auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, g, true));
    ASSERT_TRUE(node && layer->AddNode(node));
    undo->EndTransaction(true);
    ASSERT_EQ(node->Variable(), g);

    ASSERT_TRUE(undo->Undo());  // the layer is kept for a redo, its node with it
    ASSERT_TRUE(undo->Undo());  // the variable goes
    if (IsObjectListed(node))
    {
        EXPECT_EQ(node->Variable(), nullptr) << "the kept layer's node still reads the deleted variable";
    }
    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(undo->Redo());
    layer->ApplyPendingEdits();
    for (VLayerNode* n : layer->nodes)
        if (auto* r = dynamic_cast<VReferenceNode*>(n); r && r->Variable())
        {
            EXPECT_TRUE(IsObjectListed(r->Variable())) << "a node of the layer brought back reads a deleted variable";
        }
    DestroyGlobalVariableList();
}

// A variable moved into another layer's list: the reference nodes that lose it are unselected,
// while the operator's selection and a comment title being typed in a layer the move does not
// touch stay as they were.
TEST_F(ManagerTest, AVariableMovedToAnotherLayerLeavesTheSelectionOfUntouchedLayers)
{
    manager->CreateDefaultContent();
    VXTimeline* timeline = manager->GetFocusedTimeline();
    ASSERT_NE(timeline, nullptr);
    VLayer* source = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    VLayer* target = timeline->CreateLayerAt(nullptr, 20.0f, 10.0f, 0);
    VLayer* bystander = timeline->CreateLayerAt(nullptr, 40.0f, 10.0f, 0);
    ASSERT_TRUE(source && target && bystander);
    VVariable* moved = source->variables->AddVariableOfType(source->variables->FindGroup("Custom"), VariableType_Float);
    VVariable* own = bystander->variables->AddVariableOfType(bystander->variables->FindGroup("Custom"), VariableType_Float);
    ASSERT_TRUE(moved && own);
    auto reference = [](VLayer* layer, VVariable* v) {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, v, true));
        EXPECT_TRUE(node && layer->AddNode(node));
        SetElementSelected(*node, true);
        return node;
    };
    VReferenceNode* losing = reference(source, moved);
    VReferenceNode* kept = reference(bystander, own);
    bystander->AddComment(glm::vec2(300.0f, 0.0f));
    bystander->ApplyPendingEdits();
    ASSERT_EQ(bystander->comments.size(), 1u);
    auto* comment = dynamic_cast<VComment*>(bystander->comments.front());
    ASSERT_NE(comment, nullptr);
    SetElementSelected(*comment, true);
    comment->editingTitle = true;

    VVariableSubList* into = target->variables->FindGroup("Custom");
    ASSERT_NE(into, nullptr);
    ASSERT_TRUE(source->variables->MoveVariableToGroup(moved, into));
    EXPECT_EQ(losing->Variable(), nullptr);
    EXPECT_FALSE(IsElementSelected(*losing)) << "the node the move emptied";
    EXPECT_EQ(kept->Variable(), own);
    EXPECT_TRUE(IsElementSelected(*kept)) << "a node the move has nothing to do with";
    EXPECT_TRUE(IsElementSelected(*comment));
    EXPECT_TRUE(comment->editingTitle) << "the title being typed stays open";
}
