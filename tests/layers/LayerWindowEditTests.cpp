// Edits of a layer's node window on real layers, variables, reference nodes and the real undo
// controller: a copy and its paste with fresh ids, the clipboard text itself, hostile
// clipboards, wires kept through a re-creation, a node's variable group made and released, and
// a deleted group taking its reference nodes and wires in one undo step.
#include "layers/LayerTestKit.h"

#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "catalogue/CatalogueRegistration.h"
#include "variables/VFloatVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VVariable.h"
#include "graph/wires/VComment.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "logic/VReferenceNode.h"
#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"

#include <rapidjson/document.h>

#include <cmath>
#include <set>
#include <cstdio>

using namespace layertest;

namespace
{
class LayerWindowEditTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // Nodes and wires are undone through the handlers the node catalogue registers.
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        timeline = MakeTimeline();
        SetClipboardText("");
    }
    VLayer* VariableLayer(uint32_t id)
    {
        VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f, id);
        layer->CreateNewLayerVariables();
        return layer;
    }
    VVariable* Custom(VLayer* layer, const char* name)
    {
        VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
        EXPECT_NE(v, nullptr);
        if (v) v->Name.SetText(name);
        return v;
    }
    VReferenceNode* Reference(VLayer* layer, VVariable* v, glm::vec2 at = glm::vec2(0.0f))
    {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(at, layer, v, true));
        EXPECT_TRUE(node && layer->AddNode(node));
        return node;
    }
    ValuesNode* Values(VLayer* layer, glm::vec2 at)
    {
        auto* node = AddNode<ValuesNode>(layer, kValuesNodeType, at);
        node->Position.SetSilently(glm::vec3(at, 0.0f));
        return node;
    }
    static rapidjson::Document Clipboard()
    {
        rapidjson::Document doc;
        doc.Parse(GetClipboardText().c_str());
        EXPECT_FALSE(doc.HasParseError()) << GetClipboardText();
        return doc;
    }
    void Paste(VLayer* layer, glm::vec2 anchor)
    {
        layer->menuAnchor = anchor;
        layer->PasteClipboard();
        layer->ApplyPendingEdits();
    }
    // The node's dynamic variable group made in one recorded step, the layer's edits applied.
    void MakeNodeGroup(VLayer* layer, VLayerNode* node)
    {
        undo->BeginTransaction("");
        ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
        undo->EndTransaction(true);
        layer->ApplyPendingEdits();
    }
    // A wire dragged from the pin and let go on the group at (120, 96), in one recorded step.
    void DragWireIntoGroup(VLayer* layer, VNodeInputOutput* pin, VVariableSubList* group)
    {
        layer->wireDrag = std::make_shared<VXDummyConnectionFarm>();
        layer->wireDrag->entries.push_back(WireDragEntry{pin, nullptr, glm::vec2(0.0f)});
        layer->menuAnchor = {120.0f, 96.0f};
        undo->BeginTransaction("");
        layer->CreateVariableFromDrag(group);
        undo->EndTransaction(true);
    }
    size_t History() const { return undo->History().size(); }
    static std::vector<VLayerNode*> NodesOfType(VLayer* layer, int type)
    {
        std::vector<VLayerNode*> out;
        for (VLayerNode* n : layer->nodes)
            if (n->TypeId() == type) out.push_back(n);
        return out;
    }

    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerWindowEditTest, CopyAndPasteMakeFreshCopiesAtTheAnchorInOneUndoStep)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {100.0f, 50.0f});
    ValuesNode* b = Values(layer, {140.0f, 90.0f});
    ValuesNode* c = Values(layer, {400.0f, 90.0f});
    Wire(layer, a->outputs[0], b->inputs[0]);
    Wire(layer, b->outputs[0], c->inputs[0]);
    SetElementSelected(*a, true);
    SetElementSelected(*b, true);

    layer->CopySelectionToClipboard(false);
    rapidjson::Document copied = Clipboard();
    EXPECT_STREQ(copied["Source"].GetString(), "LayerLayouts");
    const JsonValue& data = copied["Data"];
    EXPECT_FALSE(data.HasMember("CopyVariables"));
    EXPECT_EQ(data["Nodes"].Size(), 2u);
    // Both wires touch a copied node; only the one between two copies comes back.
    EXPECT_EQ(data["Connections"].Size(), 2u);
    EXPECT_EQ(data["Dock"][0].GetDouble(), 100.0);
    EXPECT_EQ(data["Dock"][1].GetDouble(), 50.0);
    EXPECT_TRUE(log.Contains("Selection copied to clipboard"));

    const size_t history = History();
    const size_t nodesBefore = layer->nodes.size();
    const size_t wiresBefore = layer->connections.size();
    Paste(layer, {500.0f, 300.0f});
    EXPECT_EQ(History(), history + 1);
    ASSERT_EQ(layer->nodes.size(), nodesBefore + 2);
    EXPECT_EQ(layer->connections.size(), wiresBefore + 1);
    VLayerNode* a2 = layer->nodes[nodesBefore];
    VLayerNode* b2 = layer->nodes[nodesBefore + 1];
    EXPECT_NE(a2->VXId(), a->VXId());
    EXPECT_NE(b2->VXId(), b->VXId());
    EXPECT_TRUE(IsElementSelected(*a2) && IsElementSelected(*b2));
    EXPECT_FALSE(IsElementSelected(*a));
    // Placed relative to the anchor, then snapped to the grid.
    EXPECT_EQ(a2->Position.current.x, SnapToGrid(500.0f));
    EXPECT_EQ(a2->Position.current.y, SnapToGrid(300.0f));
    EXPECT_EQ(b2->Position.current.x, SnapToGrid(540.0f));
    EXPECT_EQ(b2->Position.current.y, SnapToGrid(340.0f));
    VConnection* joined = layer->connections.back();
    EXPECT_EQ(joined->pin0->ownerNode, a2);
    EXPECT_EQ(joined->pin1->ownerNode, b2);
    // The clipboard now describes the copies.
    rapidjson::Document again = Clipboard();
    EXPECT_EQ(again["Data"]["Nodes"][0]["VXId"].GetUint(), a2->VXId());

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->nodes.size(), nodesBefore);
    EXPECT_EQ(layer->connections.size(), wiresBefore);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(layer->nodes.size(), nodesBefore + 2);
    EXPECT_EQ(layer->connections.size(), wiresBefore + 1);
}

// A copy with nothing to carry leaves the clipboard as it was; one of fixed nodes only carries
// their wires and a dock at the largest float, and its paste makes nothing and keeps the text.
TEST_F(LayerWindowEditTest, ACopyOfNothingOrOfFixedNodesOnlyPastesNothing)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* fixed = Values(layer, {100.0f, 50.0f});
    ValuesNode* other = Values(layer, {300.0f, 50.0f});
    fixed->nodeFlags |= NodeFlag_NoDelete;
    Wire(layer, fixed->outputs[0], other->inputs[0]);
    const std::string earlier = R"({"Source":"LayerLayouts","Data":{}})";
    SetClipboardText(earlier);

    layer->CopySelectionToClipboard(false);
    EXPECT_EQ(GetClipboardText(), earlier);
    EXPECT_FALSE(log.Contains("Selection copied to clipboard"));

    SetElementSelected(*fixed, true);
    layer->CopySelectionToClipboard(false);
    const std::string copied = GetClipboardText();
    rapidjson::Document doc = Clipboard();
    const JsonValue& data = doc["Data"];
    EXPECT_EQ(data["Nodes"].Size(), 0u);
    EXPECT_EQ(data["Connections"].Size(), 1u);
    ASSERT_TRUE(data.HasMember("Dock"));
    EXPECT_EQ(static_cast<float>(data["Dock"][0].GetDouble()), 3.4028235e38f);
    EXPECT_EQ(static_cast<float>(data["Dock"][1].GetDouble()), 3.4028235e38f);

    const size_t nodes = layer->nodes.size(), wires = layer->connections.size(), history = History();
    Paste(layer, {500.0f, 300.0f});
    EXPECT_EQ(History(), history) << "a paste that made nothing is no undo step";
    EXPECT_EQ(layer->nodes.size(), nodes);
    EXPECT_EQ(layer->connections.size(), wires);
    EXPECT_EQ(GetClipboardText(), copied);
}

TEST_F(LayerWindowEditTest, AVariableOfTwoCopiedReferenceNodesIsCopiedOnceAndBothCopiesUseIt)
{
    VLayer* source = VariableLayer(100);
    VVariable* speed = Custom(source, "Speed");
    VReferenceNode* r1 = Reference(source, speed, {0.0f, 0.0f});
    VReferenceNode* r2 = Reference(source, speed, {0.0f, 96.0f});
    SetElementSelected(*r1, true);
    SetElementSelected(*r2, true);
    source->CopySelectionToClipboard(false);
    ASSERT_EQ(Clipboard()["Data"]["CopyVariables"].Size(), 1u);

    // A layer whose list has only its built-in groups gets a group for the copies.
    VLayer* target = MakeLayer(timeline, 0.0f, 100.0f, 200);
    target->CreateNewLayerVariables();
    for (VVariableSubList* g : std::vector<VVariableSubList*>(target->variables->GroupList()))
        if (g->Editable) target->variables->DeleteGroup(g, true);
    Paste(target, {0.0f, 0.0f});
    EXPECT_TRUE(log.Contains("Creating new variables sublist"));
    VVariableSubList* copies = target->variables->FindGroup("Variables copy");
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->Variables().size(), 1u);
    VVariable* copy = copies->Variables()[0];
    EXPECT_NE(copy, speed);
    const std::vector<VLayerNode*> pasted = NodesOfType(target, kReferenceNodeTypeId);
    ASSERT_EQ(pasted.size(), 2u);
    for (VLayerNode* n : pasted) EXPECT_EQ(static_cast<VReferenceNode*>(n)->Variable(), copy);
}

TEST_F(LayerWindowEditTest, APasteAdoptsElementsStillWaitingInsteadOfDroppingThem)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {0.0f, 0.0f});
    SetElementSelected(*a, true);
    layer->CopySelectionToClipboard(false);
    VLayerNode* waiting = CreateNodeOfType(kValuesNodeType, layer, glm::vec2(48.0f, 48.0f));
    layer->QueueNode(waiting);
    Paste(layer, {300.0f, 0.0f});
    EXPECT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), waiting), layer->nodes.end());
    EXPECT_TRUE(IsObjectListed(waiting));
    EXPECT_EQ(layer->nodes.size(), 3u);
}

// Clipboards the program did not write, or wrote for someone else: a log line or nothing, the
// program and the clipboard text left as they were.
TEST_F(LayerWindowEditTest, HostileClipboardsPasteNothingOrOnlyWhatIsSound)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t added;  // nodes the paste adds
        const char* logged;
    };
    const std::string tick = R"({"VXId":7,"VXType":2,"Type":1,"Pos":[0,0]})";
    const std::string values = R"({"VXId":8,"VXType":2,"Type":51,"Pos":[10]})";
    const std::vector<Case> cases = {
        {"not JSON", "{\"Source\": \"LayerLayouts\", \"Data\": {", 0, "Couldn't parse clipboard contents"},
        {"plain text", "the user's own text", 0, "Couldn't parse clipboard contents"},
        {"without Data", R"({"Source":"LayerLayouts"})", 0, nullptr},
        {"foreign Source", R"({"Source":"Timelines","Data":{"Nodes":[)" + tick + "]}}", 0, nullptr},
        {"Data not an object", R"({"Source":"LayerLayouts","Data":[1,2]})", 0, nullptr},
        {"short Pos and Dock", R"({"Source":"LayerLayouts","Data":{"Nodes":[)" + values + R"(],"Dock":[5]}})", 1, nullptr},
        {"two event nodes", R"({"Source":"LayerLayouts","Data":{"Nodes":[)" + tick + "," + tick + "]}}", 1, nullptr},
        {"Nodes not objects", R"({"Source":"LayerLayouts","Data":{"Nodes":[1,"x",null],"Connections":[7]}})", 0, nullptr},
        // A copy of a node holding a large mesh or script: past 8 MB, still pasted.
        {"a 10 MB copy", R"({"Source":"LayerLayouts","Data":{"Nodes":[)" + values + "]" +
                             std::string(10u * 1024u * 1024u, ' ') + "}}", 1, nullptr},
        {"past 256 MB", std::string(256u * 1024u * 1024u + 1u, ' '), 0, "too large to paste"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f, 300);
        layer->CreateNewLayerVariables();
        Values(layer, {0.0f, 0.0f});
        log.Reset();
        SetClipboardText(c.text);
        Paste(layer, {0.0f, 0.0f});
        EXPECT_EQ(layer->nodes.size(), 1u + c.added);
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        if (c.added == 0)
        {
            EXPECT_EQ(GetClipboardText(), c.text);
        }
        RemoveObject(layer);
    }
}

TEST_F(LayerWindowEditTest, RecreatingTwoWiredNodesJoinsTheTwoNewNodes)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {0.0f, 0.0f});
    ValuesNode* b = Values(layer, {200.0f, 0.0f});
    ValuesNode* outside = Values(layer, {400.0f, 0.0f});
    Wire(layer, a->outputs[0], b->inputs[0]);
    Wire(layer, b->outputs[2], outside->inputs[4]);
    Wire(layer, outside->outputs[1], a->inputs[1]);
    undo->BeginTransaction("");
    layer->RecreateNodes({a, b});
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    ASSERT_EQ(layer->nodes.size(), 3u);
    ASSERT_EQ(layer->connections.size(), 3u);
    VLayerNode* a2 = layer->nodes[1];
    VLayerNode* b2 = layer->nodes[2];
    EXPECT_EQ(a2->Position.current.x, 0.0f);
    EXPECT_EQ(b2->Position.current.x, SnapToGrid(200.0f));
    auto joined = [&](VNodeInputOutput* out, VNodeInputOutput* in) {
        for (VConnection* c : layer->connections)
            if (c->OutputPin() == out && c->InputPin() == in) return true;
        return false;
    };
    EXPECT_TRUE(joined(a2->outputs[0], b2->inputs[0]));
    EXPECT_TRUE(joined(b2->outputs[2], outside->inputs[4]));
    EXPECT_TRUE(joined(outside->outputs[1], a2->inputs[1]));
    EXPECT_FALSE(log.Contains("Couldn't create connection"));

    // Undone, the old nodes are back with their three wires; redone, the new ones again.
    for (bool undoing : {true, false, true})
    {
        SCOPED_TRACE(undoing ? "undo" : "redo");
        ASSERT_TRUE(undoing ? undo->Undo() : undo->Redo());
        layer->ApplyPendingEdits();
        ASSERT_EQ(layer->nodes.size(), 3u);
        ASSERT_EQ(layer->connections.size(), 3u);
        int wiredInputs = 0;
        for (VLayerNode* n : layer->nodes)
            for (VNodeInput* in : n->inputs) wiredInputs += in->IsConnected() ? 1 : 0;
        EXPECT_EQ(wiredInputs, 3);
        EXPECT_FALSE(log.Contains("Unable to Undo")) << log.Text();
    }
}

// An object removed anywhere in the project reaches every layer: the reference nodes that name
// it let go of it, and the selection the user made in the node window stays as it was.
TEST_F(LayerWindowEditTest, AnObjectRemovedElsewhereLeavesTheNodeSelectionAndCutsOnlyItsReferences)
{
    VLayer* layer = VariableLayer(100);
    VVariable* kept = Custom(layer, "Kept");
    VVariable* going = Custom(layer, "Going");
    ValuesNode* picked = Values(layer, {0.0f, 0.0f});
    VReferenceNode* toKept = Reference(layer, kept, {200.0f, 0.0f});
    VReferenceNode* toGoing = Reference(layer, going, {400.0f, 0.0f});
    SetElementSelected(*picked, true);
    SetElementSelected(*toKept, true);

    VXObject* unrelated = CreateObject<VVariableList>(900, VariableListOwner{}, false);
    ASSERT_NE(unrelated, nullptr);
    layer->OnObjectRemoved(RemovalPayload(unrelated));
    EXPECT_TRUE(IsElementSelected(*picked));
    EXPECT_TRUE(IsElementSelected(*toKept));

    layer->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(going)));
    EXPECT_EQ(toGoing->Variable(), nullptr);
    EXPECT_EQ(toKept->Variable(), kept);
    EXPECT_TRUE(IsElementSelected(*picked));
    EXPECT_TRUE(IsElementSelected(*toKept));
}

// What was selected elsewhere stays, and a wire whose pin the new node no longer has is named
// in a warning while the others are made again.
TEST_F(LayerWindowEditTest, RecreatingANodeKeepsTheSelectionElsewhereAndWarnsOfAPinThatIsGone)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {0.0f, 0.0f});
    ValuesNode* left = Values(layer, {-300.0f, 0.0f});
    ValuesNode* right = Values(layer, {300.0f, 0.0f});
    Wire(layer, left->outputs[0], a->inputs[0]);
    Wire(layer, left->outputs[2], a->inputs[4]);
    Wire(layer, left->outputs[1], right->inputs[1]);
    VConnection* elsewhere = layer->connections.back();
    elsewhere->selected = true;
    auto* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(0.0f, 200.0f), glm::vec2(240.0f, 144.0f),
                                                glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    box->ownerWindow = layer;
    layer->comments.push_back(box);
    SetElementSelected(*box, true);
    SetElementSelected(*right, true);
    // The pin the label wire ends at has a name the node class no longer gives it.
    a->inputs[4]->name = "Caption";

    undo->BeginTransaction("");
    layer->RecreateNodes({a});
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();

    ASSERT_EQ(layer->nodes.size(), 3u);
    ASSERT_EQ(layer->comments.size(), 1u);
    EXPECT_EQ(layer->comments[0], box);
    EXPECT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), right), layer->nodes.end());
    EXPECT_NE(std::find(layer->connections.begin(), layer->connections.end(), elsewhere), layer->connections.end());
    VLayerNode* made = layer->nodes.back();
    ASSERT_NE(made, left);
    ASSERT_NE(made, right);
    EXPECT_EQ(layer->connections.size(), 2u);
    bool amount = false;
    for (VConnection* c : layer->connections)
    {
        EXPECT_NE(c->InputPin(), made->inputs[4]);
        amount = amount || (c->OutputPin() == left->outputs[0] && c->InputPin() == made->inputs[0]);
    }
    EXPECT_TRUE(amount);
    EXPECT_TRUE(log.Contains("Couldn't create connection for \"Caption\""));
}

namespace
{
// Two inputs of one name, as "Float to Vec2" has: only their places tell them apart.
class TwinInputsNode : public VLayerNode
{
public:
    TwinInputsNode(uint32_t id, int32_t typeId, const glm::vec2& position) : VLayerNode(id, typeId, position)
    {
        AddInput(PinDataType_Float, "Input");
        AddInput(PinDataType_Float, "Input");
    }
};
}  // namespace

// Made again after its getters were deleted, a node's group gives each input the variable made
// for that input, also where two inputs share a name: the second is not handed the first's.
TEST_F(LayerWindowEditTest, AGroupMadeAgainGivesEachOfTwoLikeNamedInputsItsOwnVariable)
{
    VLayer* layer = VariableLayer(100);
    auto* node = CreateObjectWithNewId<TwinInputsNode>(kValuesNodeType, glm::vec2(480.0f, 96.0f));
    ASSERT_TRUE(layer->AddNode(node));
    static_cast<VXFloatInput*>(node->inputs[0])->value.SetSilently(0.25f);
    static_cast<VXFloatInput*>(node->inputs[1])->value.SetSilently(0.75f);
    auto make = [&] {
        undo->BeginTransaction("");
        ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
        undo->EndTransaction(true);
        layer->ApplyPendingEdits();
    };
    // The variable whose getter is wired to the input.
    auto variableOf = [&](VNodeInput* input) -> VVariable* {
        for (VConnection* c : layer->connections)
            if (c->InputPin() == input)
                if (auto* getter = dynamic_cast<VReferenceNode*>(c->OutputPin()->ownerNode)) return getter->Variable();
        return nullptr;
    };
    make();
    VVariableSubList* group = layer->variables->GroupList().back();
    ASSERT_EQ(group->Variables().size(), 2u);
    VVariable* first = group->Variables()[0];
    VVariable* second = group->Variables()[1];
    EXPECT_EQ(variableOf(node->inputs[0]), first);
    EXPECT_EQ(variableOf(node->inputs[1]), second);

    for (VLayerNode* getter : NodesOfType(layer, kReferenceNodeTypeId)) SetElementSelected(*getter, true);
    undo->BeginTransaction("");
    EXPECT_EQ(layer->DeleteSelection(), 4);  // the two getters and their wires
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    ASSERT_FALSE(node->inputs[1]->IsConnected());

    make();
    EXPECT_EQ(group->Variables().size(), 2u);
    EXPECT_EQ(variableOf(node->inputs[0]), first);
    EXPECT_EQ(variableOf(node->inputs[1]), second);
    auto* value = dynamic_cast<VFloatVariable*>(second);
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->Value(), 0.75f);
    EXPECT_FLOAT_EQ(dynamic_cast<VFloatVariable*>(first)->Value(), 0.25f);
}

// Made again, "Float to Vec2" gets each of its two "Input" wires back on the input it was on:
// the pins share a name, and only their order tells them apart.
TEST_F(LayerWindowEditTest, RecreatingANodeRestoresWiresOfLikeNamedPinsInTheirOrder)
{
    constexpr int kFloatToVec2Type = 56;
    VLayer* layer = VariableLayer(100);
    VLayerNode* join = CreateNodeOfType(kFloatToVec2Type, layer, glm::vec2(480.0f, 96.0f));
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(layer->AddNode(join));
    ASSERT_EQ(join->inputs.size(), 2u);
    ValuesNode* x = Values(layer, {0.0f, 0.0f});
    ValuesNode* y = Values(layer, {0.0f, 240.0f});
    Wire(layer, x->outputs[0], join->inputs[0]);
    Wire(layer, y->outputs[0], join->inputs[1]);

    undo->BeginTransaction("");
    layer->RecreateNodes({join});
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();

    const std::vector<VLayerNode*> made = NodesOfType(layer, kFloatToVec2Type);
    ASSERT_EQ(made.size(), 1u);
    auto sourceOf = [&](VNodeInput* input) -> VNodeOutput* {
        return input->connections.empty() ? nullptr : input->connections.front();
    };
    EXPECT_EQ(sourceOf(made[0]->inputs[0]), x->outputs[0]);
    EXPECT_EQ(sourceOf(made[0]->inputs[1]), y->outputs[0]);
    EXPECT_FALSE(log.Contains("Couldn't create connection"));
}

// A node made again keeps the variable group bound to it: the group, its getters and their
// wires stay, now for the new node, so that the group can still be rebuilt from it.
TEST_F(LayerWindowEditTest, RecreatingANodeKeepsItsDynamicVariableGroupAndItsGettersWires)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    ASSERT_NO_FATAL_FAILURE(MakeNodeGroup(layer, node));
    VVariableSubList* group = layer->variables->GroupList().back();
    ASSERT_EQ(group->Variables().size(), 5u);
    ASSERT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 5u);

    undo->BeginTransaction("");
    layer->RecreateNodes({node});
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    layer->ApplyPendingEdits();

    const std::vector<VLayerNode*> made = NodesOfType(layer, kValuesNodeType);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(std::find(layer->variables->GroupList().begin(), layer->variables->GroupList().end(), group),
              layer->variables->GroupList().end());
    EXPECT_EQ(group->Variables().size(), 5u);
    EXPECT_EQ(group->OwnerNodeId.Value(), made[0]->VXId());
    EXPECT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 5u);
    for (VNodeInput* in : made[0]->inputs) EXPECT_TRUE(in->IsConnected()) << in->name;
    EXPECT_FALSE(log.Contains("Couldn't create connection"));

    // Undone, the old node is back and the group is its own again.
    ASSERT_TRUE(undo->Undo());
    layer->ApplyPendingEdits();
    const std::vector<VLayerNode*> back = NodesOfType(layer, kValuesNodeType);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(group->OwnerNodeId.Value(), back[0]->VXId());
    EXPECT_EQ(group->Variables().size(), 5u);
    EXPECT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 5u);
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

TEST_F(LayerWindowEditTest, DeletingAGroupOfThreeVariablesRemovesTheirReferenceNodesAndWiresInOneStep)
{
    VLayer* layer = VariableLayer(100);
    // The timeline groups hand removals to their layers; this layer has no group, so the test
    // stands in for that one step of the broadcast.
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    VVariableSubList* group = layer->variables->FindGroup("Custom");
    ValuesNode* sink = Values(layer, {400.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
    {
        VVariable* v = Custom(layer, ("V" + std::to_string(i)).c_str());
        VReferenceNode* r = Reference(layer, v, {0.0f, 96.0f * static_cast<float>(i)});
        if (i == 0) Wire(layer, r->outputs[0], sink->inputs[0]);
    }
    ASSERT_EQ(layer->nodes.size(), 4u);
    ASSERT_EQ(layer->connections.size(), 1u);
    const size_t history = History();
    layer->variables->DeleteGroup(group, true);
    // Marked for the next upkeep, nothing deleted yet.
    EXPECT_EQ(layer->nodes.size(), 4u);
    layer->ApplyPendingEdits();
    EXPECT_EQ(layer->nodes.size(), 1u);
    EXPECT_TRUE(layer->connections.empty());
    EXPECT_EQ(layer->variables->FindGroup("Custom"), nullptr);
    EXPECT_EQ(History(), history + 1);

    // Undone and redone in full: the getters come back holding their variables, and go again.
    for (bool undoing : {true, false, true})
    {
        SCOPED_TRACE(undoing ? "undo" : "redo");
        ASSERT_TRUE(undoing ? undo->Undo() : undo->Redo());
        layer->ApplyPendingEdits();
        EXPECT_EQ(layer->nodes.size(), undoing ? 4u : 1u);
        EXPECT_EQ(layer->connections.size(), undoing ? 1u : 0u);
        EXPECT_EQ(layer->variables->FindGroup("Custom") != nullptr, undoing);
        if (undoing)
        {
            EXPECT_EQ(layer->variables->FindGroup("Custom")->Variables().size(), 3u);
            layer->UpdateNodeStatus();
            for (VLayerNode* node : NodesOfType(layer, kReferenceNodeTypeId))
                EXPECT_NE(static_cast<VReferenceNode*>(node)->Variable(), nullptr);
        }
        EXPECT_FALSE(log.Contains("Unable to Undo")) << log.Text();
    }
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

// The add-node menu's reference entries and a variable dropped on the canvas queue their nodes
// for the window's next upkeep. A variable deleted before that upkeep (from its list, by a
// peer's record or by undo, all of which run before the layers' step) takes its waiting
// reference nodes with it as it takes the others: none is adopted holding the deleted variable.
TEST_F(LayerWindowEditTest, AVariableDeletedBeforeItsQueuedReferenceNodesAreAdoptedTakesThemToo)
{
    VLayer* layer = VariableLayer(100);
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    VVariable* kept = Custom(layer, "Kept");
    VVariable* going = Custom(layer, "Going");
    ASSERT_TRUE(kept && going);
    const size_t nodesBefore = layer->nodes.size();
    VLayerNode* waitingGetter = CreateReferenceNode(glm::vec2(0.0f), layer, going, true);
    VLayerNode* waitingSetter = CreateReferenceNode(glm::vec2(0.0f, 96.0f), layer, going, false);
    VLayerNode* other = CreateReferenceNode(glm::vec2(0.0f, 192.0f), layer, kept, true);
    ASSERT_TRUE(waitingGetter && waitingSetter && other);
    layer->QueueNode(waitingGetter);
    layer->QueueNode(waitingSetter);
    layer->QueueNode(other);

    layer->variables->RemoveVariables({going});
    ASSERT_FALSE(IsObjectListed(going));
    for (int upkeep = 0; upkeep < 2; ++upkeep) layer->ApplyPendingEdits();

    for (VLayerNode* node : layer->nodes)
        if (node->TypeId() == kReferenceNodeTypeId)
        {
            VVariable* v = static_cast<VReferenceNode*>(node)->Variable();
            EXPECT_TRUE(v == nullptr || IsObjectListed(v)) << "a reference node holds a deleted variable";
        }
    EXPECT_EQ(layer->nodes.size(), nodesBefore + 1);
    EXPECT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), other), layer->nodes.end());
    EXPECT_EQ(static_cast<VReferenceNode*>(other)->Variable(), kept);

    // The delete is one undo step, and undoing it brings the variable back with its nodes.
    ASSERT_TRUE(undo->Undo());
    // Brought back by the upkeep, and pointed at the variable by the status refresh after it.
    layer->ApplyPendingEdits();
    layer->UpdateNodeStatus();
    int referencing = 0;
    for (VLayerNode* node : layer->nodes)
        if (node->TypeId() == kReferenceNodeTypeId)
            if (VVariable* v = static_cast<VReferenceNode*>(node)->Variable(); v && v != kept)
            {
                EXPECT_TRUE(IsObjectListed(v));
                EXPECT_STREQ(v->Name.Text(), "Going");
                ++referencing;
            }
    EXPECT_EQ(referencing, 2);
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

TEST_F(LayerWindowEditTest, ANodeVariableGroupMakesAVariablePerInputAndGettersForTheUnwiredOnes)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    ValuesNode* feed = Values(layer, {0.0f, 600.0f});
    // Enabled is wired; Size (a Resolution) takes over the pin's own range and size, also a
    // size wider than a new variable's starting range.
    auto* sizePin = static_cast<VXResolutionInput*>(node->inputs[3]);
    sizePin->maximum.SetSilently({8192, 8192});
    sizePin->value.SetSilently({4096, 2160});
    Wire(layer, feed->outputs[1], node->inputs[1]);
    ASSERT_NO_FATAL_FAILURE(MakeNodeGroup(layer, node));

    VVariableSubList* group = layer->variables->GroupList().back();
    EXPECT_EQ(group->OwnerNodeId.Value(), node->VXId());
    std::vector<std::string> names;
    for (VVariable* v : group->Variables()) names.emplace_back(v->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"Amount", "Enabled", "Tint", "Size", "Label"}));
    auto* size = dynamic_cast<VResolutionVariable*>(group->Variables()[3]);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Value(), glm::ivec2(4096, 2160));
    EXPECT_EQ(size->Pin()->defaultValue.Value(), glm::ivec2(4096, 2160));
    EXPECT_EQ(size->Maximum(), glm::ivec2(8192, 8192));
    // Getters for Amount, Tint, Size and Label in a column left of the node, one below the other.
    const std::vector<VLayerNode*> getters = NodesOfType(layer, kReferenceNodeTypeId);
    ASSERT_EQ(getters.size(), 4u);
    EXPECT_EQ(getters[0]->Position.current.y, SnapToGrid(96.0f));
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(getters[i]->Position.current.x, SnapToGrid(480.0f - 256.0f));
        if (i > 0)
        {
            EXPECT_GT(getters[i]->Position.current.y, getters[i - 1]->Position.current.y);
        }
    }
    EXPECT_TRUE(node->inputs[0]->IsConnected());
    EXPECT_TRUE(node->inputs[3]->IsConnected());
    EXPECT_TRUE(node->inputs[4]->IsConnected());

    // Again on the same node: the group and its variables are reused, no new getters.
    ASSERT_NO_FATAL_FAILURE(MakeNodeGroup(layer, node));
    EXPECT_EQ(group->Variables().size(), 5u);
    EXPECT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 4u);

    // Releasing the group takes the getters and their wires with the variables.
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    undo->BeginTransaction("");
    ASSERT_TRUE(layer->ReleaseNodeVariableGroup(node));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    EXPECT_TRUE(NodesOfType(layer, kReferenceNodeTypeId).empty());
    EXPECT_TRUE(group->Variables().empty());
    EXPECT_FALSE(node->inputs[0]->IsConnected());
    EXPECT_TRUE(node->inputs[1]->IsConnected());
    EXPECT_TRUE(log.Contains("Removing"));
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

TEST_F(LayerWindowEditTest, AWireDraggedIntoAGroupMakesAVariableAndAGetterWiredToThePin)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    DragWireIntoGroup(layer, node->inputs[0], custom);
    ASSERT_EQ(custom->Variables().size(), 1u);
    EXPECT_EQ(custom->Variables()[0]->dataType, VariableType_Float);
    // Node and wire are there in the same frame.
    const std::vector<VLayerNode*> getters = NodesOfType(layer, kReferenceNodeTypeId);
    ASSERT_EQ(getters.size(), 1u);
    EXPECT_EQ(static_cast<VReferenceNode*>(getters[0])->Variable(), custom->Variables()[0]);
    EXPECT_TRUE(node->inputs[0]->IsConnected());
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(custom->Variables().empty());
    EXPECT_TRUE(NodesOfType(layer, kReferenceNodeTypeId).empty());
}

// The step's redo makes the getter before its wire, so the variable comes back read by the pin
// it was dragged from, on the wire the drag made.
TEST_F(LayerWindowEditTest, AVariableMadeFromADraggedWireComesBackWiredWhenRedone)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    DragWireIntoGroup(layer, node->inputs[0], custom);
    ASSERT_EQ(layer->connections.size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(node->inputs[0]->IsConnected());
    ASSERT_TRUE(undo->Redo());
    layer->ApplyPendingEdits();
    ASSERT_EQ(custom->Variables().size(), 1u);
    const std::vector<VLayerNode*> getters = NodesOfType(layer, kReferenceNodeTypeId);
    ASSERT_EQ(getters.size(), 1u);
    // A node made from a record finds its variable at its status refresh.
    getters[0]->RefreshStatus();
    EXPECT_EQ(static_cast<VReferenceNode*>(getters[0])->Variable(), custom->Variables()[0]);
    EXPECT_EQ(layer->connections.size(), 1u);
    EXPECT_TRUE(node->inputs[0]->IsConnected());
    ASSERT_FALSE(getters[0]->outputs.empty());
    EXPECT_TRUE(getters[0]->outputs[0]->IsConnected());
}

TEST_F(LayerWindowEditTest, ADraggedGroupGivesOneReferenceNodePerVariableEachAStepLower)
{
    VLayer* layer = VariableLayer(100);
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    VVariable* a = Custom(layer, "A");
    VVariable* b = Custom(layer, "B");
    std::vector<VLayerNode*> made = CreateReferenceNodesForDrop({48.0f, 96.0f}, layer, custom, true);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(static_cast<VReferenceNode*>(made[0])->Variable(), a);
    EXPECT_EQ(static_cast<VReferenceNode*>(made[1])->Variable(), b);
    EXPECT_EQ(made[1]->Position.current.y - made[0]->Position.current.y, 96.0f);
    for (VLayerNode* n : made) RemoveObject(n);
    made = CreateReferenceNodesForDrop({0.0f, 0.0f}, layer, a, false);
    ASSERT_EQ(made.size(), 1u);
    RemoveObject(made[0]);
    // Neither a variable nor a group: nothing.
    VDragDropItemCollection several({a, b});
    EXPECT_TRUE(CreateReferenceNodesForDrop({0.0f, 0.0f}, layer, &several, true).empty());
}

TEST_F(LayerWindowEditTest, ACopiedCommentBoxIsPastedWithAFreshIdAtTheAnchorAndUndoneWithTheNodes)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {96.0f, 48.0f});
    auto* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(48.0f, 0.0f), glm::vec2(240.0f, 144.0f),
                                                glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    box->ownerWindow = layer;
    box->Name.SetText("Intro");
    layer->comments.push_back(box);
    SetElementSelected(*a, true);
    SetElementSelected(*box, true);
    layer->CopySelectionToClipboard(false);
    ASSERT_EQ(Clipboard()["Data"]["Comments"].Size(), 1u);
    EXPECT_EQ(Clipboard()["Data"]["Dock"][0].GetDouble(), 48.0);

    Paste(layer, {480.0f, 240.0f});
    ASSERT_EQ(layer->comments.size(), 2u);
    auto* copy = static_cast<VComment*>(layer->comments[1]);
    EXPECT_NE(copy->VXId(), box->VXId());
    EXPECT_STREQ(copy->Name.Text(), "Intro");
    EXPECT_EQ(copy->colour.Value(), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(copy->Position.current.x, 480.0f);
    EXPECT_EQ(copy->Position.current.y, 240.0f);
    EXPECT_TRUE(IsElementSelected(*copy));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->comments.size(), 1u);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(layer->comments.size(), 2u);
    EXPECT_STREQ(static_cast<VComment*>(layer->comments[1])->Name.Text(), "Intro");
}

// An undo that comes before the window's next upkeep (a peer's record, a WebUI command, keys
// pressed in the frame of the paste) takes the pasted nodes, wire and comment still waiting to
// be adopted, rather than reporting the step undone and letting them join the program later;
// its redo brings them back once.
TEST_F(LayerWindowEditTest, APasteUndoneBeforeItIsAdoptedLeavesNothingBehindAndRedoesOnce)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {96.0f, 48.0f});
    ValuesNode* b = Values(layer, {240.0f, 48.0f});
    Wire(layer, a->outputs[0], b->inputs[0]);
    auto* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(48.0f, 0.0f), glm::vec2(240.0f, 144.0f),
                                                glm::vec4(1.0f));
    box->ownerWindow = layer;
    layer->comments.push_back(box);
    for (VMovableElement* e : std::vector<VMovableElement*>{a, b, box}) SetElementSelected(*e, true);
    layer->CopySelectionToClipboard(false);
    const size_t nodes = layer->nodes.size(), wires = layer->connections.size(), boxes = layer->comments.size();
    const size_t objects = MasterObjectCount();

    layer->menuAnchor = {480.0f, 240.0f};
    layer->PasteClipboard();
    ASSERT_EQ(layer->pendingNodes.size(), 2u);
    ASSERT_TRUE(undo->Undo());
    layer->ApplyPendingEdits();
    EXPECT_EQ(layer->nodes.size(), nodes);
    EXPECT_EQ(layer->connections.size(), wires);
    EXPECT_EQ(layer->comments.size(), boxes);
    EXPECT_EQ(MasterObjectCount(), objects);

    ASSERT_TRUE(undo->Redo());
    layer->ApplyPendingEdits();
    EXPECT_EQ(layer->nodes.size(), nodes + 2);
    EXPECT_EQ(layer->connections.size(), wires + 1);
    EXPECT_EQ(layer->comments.size(), boxes + 1);
}

// Numbers a float cannot hold, in a clipboard some other program wrote, place nothing out of
// reach: a "Dock" beyond the float range counts as no "Dock", and a comment whose place
// overflows stays within the range the nodes are snapped into, as the nodes do.
TEST_F(LayerWindowEditTest, PastedNumbersBeyondTheFloatRangeLeaveEveryElementAtAFinitePlace)
{
    struct Case
    {
        const char* name;
        std::string data;
        glm::vec2 comment;  // where the pasted comment ends at anchor (100, 50)
    };
    const std::string box = R"({"VXId":9,"VXType":2,"Type":2,"ElementType":2,"Pos":[%s,20]})";
    auto comment = [&](const char* x) {
        char text[160];
        std::snprintf(text, sizeof text, box.c_str(), x);
        return std::string(text);
    };
    const float far = 2147483648.0f;  // the edge of the range nodes are snapped into
    const std::vector<Case> cases = {
        {"Dock past the float range", R"("Comments":[)" + comment("10") + R"(],"Dock":[1e39,-1e39])", {110.0f, 70.0f}},
        {"difference past the float range", R"("Comments":[)" + comment("-3e38") + R"(],"Dock":[3e38,0])",
         {-far, 70.0f}},
        {"sum past the float range", R"("Comments":[)" + comment("3e38") + R"(],"Dock":[-3e38,0])", {far, 70.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLayer* layer = MakeLayer(timeline, 0.0f, 100.0f, 300);
        SetClipboardText(R"({"Source":"LayerLayouts","Data":{)" + c.data + "}}");
        Paste(layer, {100.0f, 50.0f});
        ASSERT_EQ(layer->comments.size(), 1u);
        const glm::vec3 at = layer->comments[0]->Position.current;
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << at.x << ", " << at.y;
        EXPECT_EQ(at.x, c.comment.x);
        EXPECT_EQ(at.y, c.comment.y);
        RemoveObject(layer);
    }
}

// A copied event node goes only where its slot is free: a window that has one keeps its own, the
// copy is skipped and the copied wire from it is dropped with it; a window without one takes it.
TEST_F(LayerWindowEditTest, ACopiedEventNodeIsPastedOnlyWhereItsSlotIsFreeAndItsWiresGoWithIt)
{
    VLayer* source = VariableLayer(100);
    VLayerNode* begin = AddNode(source, kOnLayerBeginNodeType, {0.0f, 0.0f});
    VLayerNode* sequence = AddNode(source, kForkNodeType, {240.0f, 0.0f});
    ASSERT_TRUE(begin && sequence && !begin->outputs.empty() && !sequence->inputs.empty());
    Wire(source, begin->outputs[0], sequence->inputs[0]);
    SetElementSelected(*begin, true);
    SetElementSelected(*sequence, true);
    source->CopySelectionToClipboard(false);
    const std::string copied = GetClipboardText();
    ASSERT_EQ(Clipboard()["Data"]["Nodes"].Size(), 2u);

    struct Case
    {
        const char* name;
        bool targetHasOnBegin;
        std::vector<int32_t> pastedTypes;
        size_t pastedWires;
    };
    const Case cases[] = {
        {"slot taken", true, {kForkNodeType}, 0},
        {"slot free", false, {kOnLayerBeginNodeType, kForkNodeType}, 1},
    };
    uint32_t id = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Reset();
        VLayer* target = VariableLayer(id++);
        VLayerNode* own = c.targetHasOnBegin ? AddNode(target, kOnLayerBeginNodeType, {0.0f, 480.0f}) : nullptr;
        const size_t nodesBefore = target->nodes.size();
        SetClipboardText(copied);
        Paste(target, {0.0f, 0.0f});
        std::vector<int32_t> pasted;
        for (size_t i = nodesBefore; i < target->nodes.size(); ++i) pasted.push_back(target->nodes[i]->TypeId());
        EXPECT_EQ(pasted, c.pastedTypes);
        EXPECT_EQ(target->connections.size(), c.pastedWires);
        // The clipboard now describes what was pasted, and nothing was made only to be refused.
        EXPECT_EQ(Clipboard()["Data"]["Nodes"].Size(), c.pastedTypes.size());
        EXPECT_FALSE(log.Contains("was not added to the node program")) << log.Text();
        ASSERT_NE(target->onBeginNode, nullptr);
        if (own)
        {
            EXPECT_EQ(target->onBeginNode, own);
        }
        else
        {
            EXPECT_NE(target->onBeginNode, begin);
            ASSERT_EQ(target->connections.size(), 1u);
            EXPECT_EQ(target->connections[0]->OutputPin()->ownerNode, target->onBeginNode);
        }
    }
}

// A reference node to a global variable pastes as a reference to that same variable: the copy
// carries no variables and the window's list gains none.
TEST_F(LayerWindowEditTest, AReferenceToAGlobalVariableIsPastedAsAReferenceToTheSameVariable)
{
    VVariableList* global = CreateGlobalVariableList();
    VVariableSubList* shared = global->CreateSubList("Shared");
    VVariable* level = global->AddVariableOfType(shared, VariableType_Float);
    ASSERT_NE(level, nullptr);
    VLayer* source = VariableLayer(100);
    VReferenceNode* reference = Reference(source, level);
    SetElementSelected(*reference, true);
    source->CopySelectionToClipboard(false);
    EXPECT_FALSE(Clipboard()["Data"].HasMember("CopyVariables")) << GetClipboardText();

    VLayer* target = VariableLayer(200);
    auto variableCount = [](VVariableList* list) {
        size_t n = 0;
        for (VVariableSubList* g : list->GroupList()) n += g->Variables().size();
        return n;
    };
    const size_t groups = target->variables->GroupList().size();
    const size_t targetVariables = variableCount(target->variables);
    const size_t globalVariables = variableCount(global);
    Paste(target, {0.0f, 0.0f});
    const std::vector<VLayerNode*> pasted = NodesOfType(target, kReferenceNodeTypeId);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(static_cast<VReferenceNode*>(pasted[0])->Variable(), level);
    EXPECT_EQ(target->variables->GroupList().size(), groups);
    EXPECT_EQ(variableCount(target->variables), targetVariables);
    EXPECT_EQ(variableCount(global), globalVariables);
    EXPECT_FALSE(log.Contains("Creating new variables sublist"));
    RemoveObject(target);
    RemoveObject(source);
    DestroyGlobalVariableList();
}

// The first paste of a layer variable's reference into a list without an editable group makes
// "Variables copy"; the next paste adds its copy to that group, which is now the last editable
// one, and each pasted node uses its own paste's copy.
TEST_F(LayerWindowEditTest, ASecondPasteAddsItsVariableToTheVariablesCopyGroupTheFirstMade)
{
    VLayer* source = VariableLayer(100);
    VVariable* speed = Custom(source, "Speed");
    SetElementSelected(*Reference(source, speed), true);
    source->CopySelectionToClipboard(false);

    VLayer* target = MakeLayer(timeline, 0.0f, 100.0f, 200);
    target->CreateNewLayerVariables();
    for (VVariableSubList* g : std::vector<VVariableSubList*>(target->variables->GroupList()))
        if (g->Editable) target->variables->DeleteGroup(g, true);
    const size_t groups = target->variables->GroupList().size();
    auto copyGroups = [&] {
        size_t n = 0;
        for (VVariableSubList* g : target->variables->GroupList())
            if (std::string(g->Label.Text()) == "Variables copy") ++n;
        return n;
    };

    Paste(target, {0.0f, 0.0f});
    Paste(target, {0.0f, 480.0f});
    EXPECT_EQ(copyGroups(), 1u);
    EXPECT_EQ(target->variables->GroupList().size(), groups + 1);
    const std::string text = log.Text();
    const std::string line = "Creating new variables sublist";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(line, first + line.size()), std::string::npos) << text;
    VVariableSubList* copies = target->variables->FindGroup("Variables copy");
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->Variables().size(), 2u);
    const std::vector<VLayerNode*> pasted = NodesOfType(target, kReferenceNodeTypeId);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(static_cast<VReferenceNode*>(pasted[0])->Variable(), copies->Variables()[0]);
    EXPECT_EQ(static_cast<VReferenceNode*>(pasted[1])->Variable(), copies->Variables()[1]);
    EXPECT_NE(copies->Variables()[0], speed);
    EXPECT_NE(copies->Variables()[1], copies->Variables()[0]);

    // Each paste is its own undo step: undoing the second takes only its copy and node.
    ASSERT_TRUE(undo->Undo());
    target->ApplyPendingEdits();
    EXPECT_EQ(copies->Variables().size(), 1u);
    EXPECT_EQ(NodesOfType(target, kReferenceNodeTypeId).size(), 1u);
}

// A paste of a reference node to a layer variable, undone and redone, brings back the copy of
// the variable with the node, in an editable group of the target as in the "Variables copy"
// group a target without one gets; the node uses that copy, never the source's variable.
TEST_F(LayerWindowEditTest, APastedReferenceNodeAndItsVariableCopyComeBackTogetherOnRedo)
{
    VLayer* source = VariableLayer(100);
    VVariable* speed = Custom(source, "Speed");
    SetElementSelected(*Reference(source, speed), true);
    source->CopySelectionToClipboard(false);

    for (bool editableGroup : {true, false})
    {
        SCOPED_TRACE(editableGroup ? "into the Custom group" : "into a Variables copy group");
        VLayer* target = VariableLayer(editableGroup ? 200 : 300);
        if (!editableGroup)
            for (VVariableSubList* g : std::vector<VVariableSubList*>(target->variables->GroupList()))
                if (g->Editable) target->variables->DeleteGroup(g, true);
        Paste(target, {0.0f, 0.0f});
        auto copies = [&] {
            VVariableSubList* g = target->variables->FindGroup(editableGroup ? "Custom" : "Variables copy");
            return g ? g->Variables() : std::vector<VVariable*>{};
        };
        for (bool undoing : {true, false, true, false})
        {
            SCOPED_TRACE(undoing ? "undo" : "redo");
            ASSERT_TRUE(undoing ? undo->Undo() : undo->Redo());
            target->ApplyPendingEdits();
            target->UpdateNodeStatus();
            const std::vector<VLayerNode*> pasted = NodesOfType(target, kReferenceNodeTypeId);
            ASSERT_EQ(pasted.size(), undoing ? 0u : 1u);
            ASSERT_EQ(copies().size(), undoing ? 0u : 1u);
            if (!undoing)
            {
                EXPECT_EQ(static_cast<VReferenceNode*>(pasted[0])->Variable(), copies()[0]);
                EXPECT_NE(copies()[0], speed);
                EXPECT_EQ(copies()[0]->Name.Text(), std::string("Speed"));
            }
            EXPECT_FALSE(log.Contains("Unable to Undo")) << log.Text();
        }
    }
}

// Numbers in the clipboard text keep at most five decimals, cut rather than rounded.
TEST_F(LayerWindowEditTest, TheClipboardTextCutsNumbersAfterFiveDecimals)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {0.1234567f, 50.0f});
    SetElementSelected(*a, true);
    layer->CopySelectionToClipboard(false);
    const rapidjson::Document copied = Clipboard();
    const JsonValue& pos = copied["Data"]["Nodes"][0]["Pos"];
    ASSERT_TRUE(pos.IsArray() && pos.Size() >= 2);
    EXPECT_DOUBLE_EQ(pos[0].GetDouble(), 0.12345) << GetClipboardText();
    EXPECT_DOUBLE_EQ(pos[1].GetDouble(), 50.0) << GetClipboardText();
    EXPECT_DOUBLE_EQ(copied["Data"]["Dock"][0].GetDouble(), 0.12345);
}

// A paste adds to a window and never replaces its variables: a clipboard that names a
// "Variables" list (this program's copy writes none) pastes its nodes and leaves every group,
// built-in ones included, and the references to them as they were.
TEST_F(LayerWindowEditTest, AClipboardNamingAVariableListLeavesTheWindowsVariablesAsTheyAre)
{
    VLayer* layer = VariableLayer(100);
    VVariable* speed = Custom(layer, "Speed");
    VReferenceNode* reference = Reference(layer, speed);
    const std::vector<VVariableSubList*> groups = layer->variables->GroupList();
    VFloatVariable* start = layer->startVariable;
    ASSERT_NE(start, nullptr);
    const std::string values = R"({"VXId":8,"VXType":2,"Type":51,"Pos":[48,48]})";
    for (const char* list : {"[]", R"([{"VXId":9,"VXType":37,"Name":"Other","Variables":[]}])"})
    {
        SCOPED_TRACE(list);
        log.Reset();
        const size_t nodes = layer->nodes.size();
        SetClipboardText(std::string(R"({"Source":"LayerLayouts","Data":{"Variables":)") + list +
                         R"(,"Nodes":[)" + values + "]}}");
        Paste(layer, {0.0f, 0.0f});
        EXPECT_EQ(layer->variables->GroupList(), groups);
        EXPECT_EQ(layer->startVariable, start);
        EXPECT_EQ(reference->Variable(), speed);
        EXPECT_TRUE(IsObjectListed(speed));
        EXPECT_EQ(layer->nodes.size(), nodes + 1);
        EXPECT_TRUE(log.Contains("are not pasted")) << log.Text();
    }
}

// The status block's counts of a layer's window follow its selection every frame, wires as well
// as nodes, active or not.
TEST_F(LayerWindowEditTest, ALayersStatusCountsItsSelectedWiresEveryFrame)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* a = Values(layer, {0.0f, 0.0f});
    ValuesNode* b = Values(layer, {240.0f, 0.0f});
    Wire(layer, a->outputs[0], b->inputs[0]);
    Wire(layer, a->outputs[1], b->inputs[1]);
    struct Case
    {
        double playhead;  // the layer runs from 0 to 100
        size_t selectedWires;
        bool nodeSelected;
        const char* counts;
    } cases[] = {
        {10.0, 1, false, "2 nodes (0 selected)\n2 connections (1 selected)"},
        {10.0, 2, true, "2 nodes (1 selected)\n2 connections (2 selected)"},
        {150.0, 1, false, "2 nodes (0 selected)\n2 connections (1 selected)"},
        {150.0, 0, false, "2 nodes\n2 connections"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.counts);
        timeline->playhead = c.playhead;
        for (size_t i = 0; i < layer->connections.size(); ++i) layer->connections[i]->selected = i < c.selectedWires;
        SetElementSelected(*a, c.nodeSelected);
        Frame({layer});
        EXPECT_EQ(layer->selectedConnectionCount, static_cast<int32_t>(c.selectedWires));
        EXPECT_EQ(layer->StatusCountText(), c.counts);
    }
}

// A node recreated while a node wired to it waits for the next upkeep to go (its variable went
// in this frame, by a peer's record or an undo) gets no wire to that node: the delete under the
// re-creation takes the waiting node at once, and a wire restored to its pin would end on a
// deleted pin, which the adoption would link.
TEST_F(LayerWindowEditTest, ARecreatedNodeGetsNoWireToANodeWaitingToGo)
{
    VLayer* layer = VariableLayer(100);
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    VVariable* speed = Custom(layer, "Speed");
    VReferenceNode* getter = Reference(layer, speed);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    Wire(layer, getter->outputs[0], node->inputs[0]);
    layer->variables->RemoveVariables({speed});
    ASSERT_TRUE(getter->markedForRemoval);
    ASSERT_NE(std::find(layer->nodes.begin(), layer->nodes.end(), getter), layer->nodes.end());

    undo->BeginTransaction("");
    layer->RecreateNodes({node});
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    layer->ApplyPendingEdits();

    std::set<const VNodeInputOutput*> live;
    for (VLayerNode* n : layer->nodes)
    {
        if (n->InLife) live.insert(n->InLife);
        if (n->OutLife) live.insert(n->OutLife);
        for (VNodeInput* in : n->inputs) live.insert(in);
        for (VNodeOutput* out : n->outputs) live.insert(out);
    }
    for (VConnection* c : layer->connections)
    {
        EXPECT_TRUE(live.count(c->pin0)) << "a wire ends on a pin no node holds";
        EXPECT_TRUE(live.count(c->pin1)) << "a wire ends on a pin no node holds";
    }
    EXPECT_TRUE(layer->connections.empty());
    EXPECT_TRUE(NodesOfType(layer, kReferenceNodeTypeId).empty()) << "the waiting node went";
    EXPECT_EQ(NodesOfType(layer, kValuesNodeType).size(), 1u) << "the node is made again";
    EXPECT_FALSE(log.Contains("Couldn't create connection")) << "a wire to a node that goes is no lost wire";
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

// A node's group made again in one step, as "Rebuild dynamic variable group" and a Notch block's
// new exposed inputs do: the old getters go and new ones take their place on the same inputs,
// so the node still reads its variables; a wire from another node stays; undo gives the old
// getters back.
TEST_F(LayerWindowEditTest, ANodesGroupMadeAgainInOneStepWiresNewGettersToItsInputs)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    ValuesNode* feed = Values(layer, {0.0f, 600.0f});
    Wire(layer, feed->outputs[1], node->inputs[1]);
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    ASSERT_NO_FATAL_FAILURE(MakeNodeGroup(layer, node));
    VVariableSubList* group = layer->variables->GroupList().back();
    const std::vector<VLayerNode*> before = NodesOfType(layer, kReferenceNodeTypeId);
    ASSERT_EQ(before.size(), 4u);
    undo->ClearHistory();

    undo->BeginTransaction("");
    ASSERT_TRUE(layer->ReleaseNodeVariableGroup(node));
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    layer->ApplyPendingEdits();
    ASSERT_EQ(group->Variables().size(), 5u);
    const std::vector<VLayerNode*> getters = NodesOfType(layer, kReferenceNodeTypeId);
    EXPECT_EQ(getters.size(), 4u);
    for (VNodeInput* in : node->inputs)
    {
        ASSERT_TRUE(in->IsConnected()) << in->name;
        EXPECT_EQ(in->connections.size(), 1u) << in->name;
    }
    EXPECT_EQ(node->inputs[1]->connections.front(), feed->outputs[1]);
    // Each getter reads the variable of its input's name.
    for (VNodeInput* in : node->inputs)
    {
        auto* getter = dynamic_cast<VReferenceNode*>(in->connections.front()->ownerNode);
        if (in == node->inputs[1]) continue;
        ASSERT_NE(getter, nullptr) << in->name;
        ASSERT_NE(getter->Variable(), nullptr) << in->name;
        EXPECT_EQ(getter->Variable()->Group(), group) << in->name;
        EXPECT_STREQ(getter->Variable()->NameText(), in->name.c_str());
    }
    EXPECT_EQ(undo->Position(), 1);
    // Undone and redone in full, each time with a getter on every input the other node does not feed.
    for (bool undoing : {true, false, true})
    {
        SCOPED_TRACE(undoing ? "undo" : "redo");
        ASSERT_TRUE(undoing ? undo->Undo() : undo->Redo());
        layer->ApplyPendingEdits();
        EXPECT_EQ(group->Variables().size(), 5u);
        EXPECT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 4u);
        for (VNodeInput* in : node->inputs) EXPECT_EQ(in->connections.size(), 1u) << in->name;
        EXPECT_FALSE(log.Contains("Unable to Undo")) << log.Text();
    }
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

// Deleting a node takes the variable group bound to it, the group's getters and their wires in
// the same step; undone it all comes back, the getters holding their variables, and redone it
// all goes again, each time in full.
TEST_F(LayerWindowEditTest, ADeletedNodeTakesItsGroupAndGettersInOneStepThatUndoesAndRedoesInFull)
{
    VLayer* layer = VariableLayer(100);
    ValuesNode* node = Values(layer, {480.0f, 96.0f});
    SetRemovalListener(RemovalStep::TimelineGroups, [layer](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    ASSERT_NO_FATAL_FAILURE(MakeNodeGroup(layer, node));
    const size_t groups = layer->variables->GroupList().size();
    ASSERT_EQ(NodesOfType(layer, kReferenceNodeTypeId).size(), 5u);

    layer->ClearSelection();
    SetElementSelected(*node, true);
    undo->BeginTransaction("");
    EXPECT_GT(layer->DeleteSelection(), 0);
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    EXPECT_EQ(layer->variables->GroupList().size(), groups - 1);
    EXPECT_TRUE(NodesOfType(layer, kReferenceNodeTypeId).empty());
    EXPECT_TRUE(layer->connections.empty());
    for (bool undoing : {true, false, true})
    {
        SCOPED_TRACE(undoing ? "undo" : "redo");
        ASSERT_TRUE(undoing ? undo->Undo() : undo->Redo());
        layer->ApplyPendingEdits();
        layer->UpdateNodeStatus();
        EXPECT_EQ(layer->variables->GroupList().size(), undoing ? groups : groups - 1);
        const std::vector<VLayerNode*> getters = NodesOfType(layer, kReferenceNodeTypeId);
        EXPECT_EQ(getters.size(), undoing ? 5u : 0u);
        for (VLayerNode* getter : getters) EXPECT_NE(static_cast<VReferenceNode*>(getter)->Variable(), nullptr);
        EXPECT_EQ(layer->connections.size(), undoing ? 5u : 0u);
        EXPECT_FALSE(log.Contains("Unable to Undo")) << log.Text();
    }
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}
