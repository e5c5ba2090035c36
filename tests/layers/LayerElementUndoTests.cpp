// Undo and redo of a layer program's wires and nodes through the handlers the node catalogue
// registers at start-up: each record names the layer that holds the element.
#include "layers/LayerTestKit.h"

#include "catalogue/CatalogueRegistration.h"
#include "graph/wires/VConnection.h"
#include "core/object/UndoApplier.h"
#include "graph/GraphRegistration.h"
#include "graph/pins/IntegerPins.h"
#include "logic/VReferenceNode.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <rapidjson/document.h>

using namespace layertest;

namespace
{
class LayerElementUndoTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
        begin = AddNode(layer, kOnBeginNodeType, glm::vec2(0.0f, 0.0f));
        counting = AddNode<CountingNode>(layer, kCountingNodeType, glm::vec2(240.0f, 0.0f));
    }

    VLayer* layer = nullptr;
    VLayerNode* begin = nullptr;
    CountingNode* counting = nullptr;
};
} // namespace

TEST_F(LayerElementUndoTest, AWireMadeInATransactionIsUndoneAndRedoneThroughItsLayer)
{
    undo->BeginTransaction("");
    layer->AddPendingConnection(NewConnection(begin->outputs.front(), counting->InLife));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    ASSERT_EQ(layer->connections.size(), 1u);
    const uint32_t wireId = layer->connections.front()->VXId();

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(layer->connections.empty());
    EXPECT_FALSE(counting->InLife->IsConnected());
    EXPECT_FALSE(begin->outputs.front()->IsConnected());

    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(layer->connections.size(), 1u);
    EXPECT_EQ(layer->connections.front()->VXId(), wireId);
    EXPECT_TRUE(counting->InLife->IsConnected());
}

TEST_F(LayerElementUndoTest, ADeletedNodeComesBackWithItsIdAndItsWire)
{
    Wire(layer, begin->outputs.front(), counting->InLife);
    const uint32_t nodeId = counting->VXId();
    SetElementSelected(*counting, true);

    undo->BeginTransaction("");
    EXPECT_EQ(layer->DeleteSelection(), 2);
    undo->EndTransaction(true);
    ASSERT_EQ(layer->nodes.size(), 1u);
    EXPECT_TRUE(layer->connections.empty());

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(layer->nodes.size(), 2u);
    VLayerNode* back = layer->nodes.back();
    EXPECT_EQ(back->VXId(), nodeId);
    EXPECT_EQ(back->TypeId(), kCountingNodeType);
    ASSERT_EQ(layer->connections.size(), 1u);
    ASSERT_NE(back->InLife, nullptr);
    EXPECT_TRUE(back->InLife->IsConnected());

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(layer->nodes.size(), 1u);
    EXPECT_TRUE(layer->connections.empty());
}

TEST_F(LayerElementUndoTest, ARecordWhoseLayerIsGoneIsRefused)
{
    std::string record;
    {
        JsonWriter w(record, JsonWriter::UndoStyle());
        w.StartObject();
        WriteObjectIdentity(*counting, w);
        counting->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document data;
    data.Parse(record.c_str());
    ASSERT_TRUE(data.HasMember("Window"));
    RemoveObject(layer);
    layers.clear();
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, data, true));
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Destroy, data, true));
}

// A reference node read from a record may hold more pins than its variable makes. Dropped on by
// a variable of another type, every pin goes with its wires in one step; undone, each pin is
// back before the wire that ends on it, so no wire is lost, and redone they all go again.
TEST_F(LayerElementUndoTest, ARepointedReferenceWithAStoredExtraPinGetsEveryWireBackOnUndo)
{
    // The graph core brings pins back, as the start-up registers it beside the catalogue.
    registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    layer->CreateNewLayerVariables();
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    VVariable* speed = layer->variables->AddVariableOfType(custom, PinDataType_Float);
    VVariable* count = layer->variables->AddVariableOfType(custom, PinDataType_Integer);
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(count, nullptr);
    auto* getter = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, speed, true));
    ASSERT_NE(getter, nullptr);
    ASSERT_TRUE(layer->AddNode(getter));
    rapidjson::Document record;
    record.Parse(R"({"Outputs": [{"Description": "Speed", "Type": 1}, {"Description": "Speed", "Type": 1}],
                     "Data": {"Output": true}})");
    getter->ReadJson(record);
    ASSERT_EQ(getter->outputs.size(), 2u);
    VLayerNode* first = AddNode(layer, kValuesNodeType);
    VLayerNode* second = AddNode(layer, kValuesNodeType);
    Wire(layer, getter->outputs[0], first->inputs[0]);
    Wire(layer, getter->outputs[1], second->inputs[0]);
    ASSERT_EQ(layer->connections.size(), 2u);

    const ReferenceRepointQuery& repoint = GetReferenceRepointQuery();
    ASSERT_TRUE(repoint);
    ASSERT_TRUE(repoint(*getter, count));
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_TRUE(layer->connections.empty());

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(getter->Variable(), speed);
    ASSERT_EQ(getter->outputs.size(), 2u);
    EXPECT_EQ(layer->connections.size(), 2u);
    EXPECT_TRUE(first->inputs[0]->IsConnected());
    EXPECT_TRUE(second->inputs[0]->IsConnected());
    EXPECT_TRUE(getter->outputs[1]->IsConnected());

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(getter->Variable(), count);
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), PinDataType_Integer);
    EXPECT_TRUE(layer->connections.empty());
}
