// Read UE data in a layer's program, with the node window's own wire records and the handlers
// the start-up registers: "Auto populate" over wired pairs is one undo step, wires included.
#include "layers/LayerTestKit.h"

#include "DeviceNodeParts.h"
#include "catalogue/CatalogueRegistration.h"
#include "devicenodes/UEDataNodes.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/unreal/UEDataDevices.h"
#include "graph/GraphRegistration.h"

#include <rapidjson/document.h>

using namespace layertest;

namespace
{
// A receiver whose shared object is a text of the test's own.
class ObjectReceiver : public VDeviceNode, public UEDataReceiverInterface
{
public:
    ObjectReceiver(uint32_t id, const glm::vec2& p) : VDeviceNode(id, DeviceType_UeDataReceiver, p) {}
    void WriteDeviceJson(JsonWriter& w) override { w.StartObject(); w.EndObject(); }
    void ReadDeviceJson(const JsonValue&) override {}
    std::vector<std::pair<std::string, int32_t>> ListKeys() const override { return ListUEDataKeys(object); }
    bool LookupKey(const std::string&, int32_t, UEDataValue&) const override { return false; }
    rapidjson::Document object;
};

class UEDataLayerTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        RegisterUEDataNodeMakers();
        layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    }
    VLayer* layer = nullptr;
};
}  // namespace

TEST_F(UEDataLayerTest, AutoPopulateOverWiredPairsIsUndoneWithTheirWires)
{
    auto* read = AddNode<VReadUEDataNode>(layer, kReadUEDataNodeType, glm::vec2(0.0f));
    auto* send = AddNode<VSendUEDataNode>(layer, kSendUEDataNodeType, glm::vec2(300.0f, 0.0f));
    ASSERT_TRUE(read && send);
    auto* device = CreateObjectWithNewId<ObjectReceiver>(glm::vec2(0.0f));
    auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(-300.0f, 0.0f));
    ASSERT_TRUE(layer->AddNode(source));
    source->output->object = device;
    Wire(layer, source->output, read->inputs.at(0));
    static_cast<VStringInput*>(read->inputs.at(1))->SetValue("speed");
    ASSERT_TRUE(send->AddPair(PinDataType_Float));
    Wire(layer, read->outputs.at(1), send->inputs.at(4));
    ASSERT_TRUE(send->inputs.at(4)->IsConnected());
    const size_t wires = layer->connections.size();

    device->object.Parse(R"({"n": 3, "s": "x"})");
    ASSERT_TRUE(read->AutoPopulate());
    ASSERT_EQ(read->outputs.size(), 3u);
    EXPECT_FALSE(send->inputs.at(4)->IsConnected()) << "the old pair's wire goes with it";
    EXPECT_EQ(layer->connections.size(), wires - 1);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(read->inputs.size(), 2u);
    ASSERT_EQ(read->outputs.size(), 2u);
    EXPECT_EQ(static_cast<VStringInput*>(read->inputs[1])->ValueText(), "speed");
    EXPECT_EQ(read->outputs[1]->DataTypeId(), PinDataType_Float);
    EXPECT_EQ(layer->connections.size(), wires) << "the wire comes back with its pair";
    ASSERT_TRUE(send->inputs.at(4)->IsConnected());
    EXPECT_EQ(send->inputs.at(4)->connections.front(), read->outputs[1]);
    EXPECT_TRUE(read->inputs.at(0)->IsConnected()) << "the device wire was never touched";

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(read->outputs.size(), 3u);
    EXPECT_FALSE(send->inputs.at(4)->IsConnected());
}
