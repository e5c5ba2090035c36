// Read UE data and Send UE data against test devices that hold the shared JSON object the way
// the Unreal Engine data devices do: typed lookups, one object per frame from several senders,
// the pair edits with their undo steps and "Auto populate".
#include "DeviceNodeTestKit.h"

#include "core/util/JsonWriter.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/unreal/UEDataDevices.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"

#include <rapidjson/document.h>

using namespace devicenodetest;

namespace
{
// A receiver over a JSON text of the test's own.
class TestUEReceiver : public VDeviceNode, public UEDataReceiverInterface
{
public:
    TestUEReceiver(uint32_t id, const glm::vec2& p) : VDeviceNode(id, DeviceType_UeDataReceiver, p) {}
    void WriteDeviceJson(JsonWriter& w) override { w.StartObject(); w.EndObject(); }
    void ReadDeviceJson(const JsonValue&) override {}
    void SetObject(const char* text) { object.Parse(text); }
    std::vector<std::pair<std::string, int32_t>> ListKeys() const override { return ListUEDataKeys(object); }
    bool LookupKey(const std::string& key, int32_t type, UEDataValue& out) const override
    {
        if (!object.IsObject()) return false;
        const auto m = object.FindMember(key.c_str());
        return m != object.MemberEnd() && ReadUEDataValue(m->value, type, out);
    }
    rapidjson::Document object;
};

// A sender that writes its queue as the shared object once per frame.
class TestUESender : public VDeviceNode, public UEDataSenderInterface
{
public:
    TestUESender(uint32_t id, const glm::vec2& p) : VDeviceNode(id, DeviceType_UeDataSender, p) {}
    void WriteDeviceJson(JsonWriter& w) override { w.StartObject(); w.EndObject(); }
    void ReadDeviceJson(const JsonValue&) override {}
    bool IsOpen() const override { return open; }
    void QueueEntry(UEDataEntry e) override { queue.push_back(std::move(e)); }
    std::string Flush()
    {
        std::string text = WriteUEDataObject(queue);
        queue.clear();
        return text;
    }
    bool open = true;
    std::vector<UEDataEntry> queue;
};

class UEDataNodesTest : public DeviceNodesTest
{
protected:
    static void SetKey(VLayerNode* n, size_t i, const char* key) { static_cast<VStringInput*>(n->inputs.at(i))->SetValue(key); }
};
}  // namespace

TEST_F(UEDataNodesTest, ReadNodeTakesValuesOfTheirJsonFormAndFiresOncePerFrame)
{
    auto* device = CreateObjectWithNewId<TestUEReceiver>(glm::vec2(0.0f));
    auto* node = static_cast<VReadUEDataNode*>(Make(kReadUEDataNodeType));
    ASSERT_EQ(node->inputs.size(), 2u);  // Device, Key
    ASSERT_EQ(node->outputs.size(), 2u);  // New message, Value (Float)
    ASSERT_TRUE(node->AddPair(PinDataType_String));
    SetKey(node, 1, "speed");
    SetKey(node, 2, "name");
    GiveDevice(node, device);
    logictest::ProbeNode* probe = Probe("fired");
    Wire(node->outputs[0], probe->InLife);

    device->SetObject(R"({"speed": 2.5, "name": "A"})");
    Frame();
    Frame();
    EXPECT_EQ(probe->runs, 2);  // once in each frame the keys are there
    EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(node->outputs[1])->value, 2.5f);
    EXPECT_EQ(static_cast<VStringOutput*>(node->outputs[2])->value, "A");

    device->SetObject(R"({"speed": 2})");  // an integer number is no Float
    Frame();
    EXPECT_EQ(probe->runs, 2);
    EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(node->outputs[1])->value, 2.5f);
}

TEST_F(UEDataNodesTest, SendNodesOfOneFrameMakeOneObjectInRunOrderAndSkipEmptyKeys)
{
    auto* device = CreateObjectWithNewId<TestUESender>(glm::vec2(0.0f));
    std::vector<VLayerNode*> nodes;
    for (int i = 0; i < 3; ++i)
    {
        VLayerNode* n = Make(kSendUEDataNodeType);
        GiveDevice(n, device);
        SetKey(n, 1, i == 1 ? "" : ("k" + std::to_string(i)).c_str());
        SetInt(n, 2, 10 + i);
        nodes.push_back(n);
    }
    ASSERT_TRUE(static_cast<VSendUEDataNode*>(nodes[2])->AddPair(PinDataType_Vec3));
    SetKey(nodes[2], 3, "where");
    for (VLayerNode* n : nodes)
    {
        n->ranThisFrame = false;
        n->Execute(nullptr);
    }
    EXPECT_EQ(device->Flush(), R"({"k0": 10,"k2": 12,"where": [0.0, 0.0, 0.0]})");
    device->open = false;
    nodes[0]->ranThisFrame = false;
    nodes[0]->Execute(nullptr);
    EXPECT_TRUE(device->queue.empty());
}

TEST_F(UEDataNodesTest, PairEditsAreUndoStepsAndRemoveKeepsConnectedPairs)
{
    auto* node = static_cast<VReadUEDataNode*>(Make(kReadUEDataNodeType));
    ASSERT_TRUE(node->RemoveLastPair());  // the starting pair
    EXPECT_FALSE(node->RemoveLastPair());  // no pair left: nothing changes
    EXPECT_EQ(node->inputs.size(), 1u);
    ASSERT_TRUE(node->AddPair(PinDataType_Vec3));
    EXPECT_EQ(node->outputs.back()->DataTypeId(), PinDataType_Vec3);
    undo->Undo();
    EXPECT_EQ(node->inputs.size(), 1u);  // both pins of the pair went
    EXPECT_EQ(node->outputs.size(), 1u);
    EXPECT_FALSE(node->AddPair(7));  // Texture: not a pair type

    ASSERT_TRUE(node->AddPair(PinDataType_Float));
    logictest::ProbeNode* probe = Probe("p");
    auto* sink = CreateObjectWithNewId<logictest::ProbeNode>("sink", &log);
    window->AddNode(sink);
    (void)probe;
    VLayerNode* send = Make(kSendUEDataNodeType);
    Wire(node->outputs.back(), send->inputs.at(2));  // a wire on the last Value
    EXPECT_FALSE(node->RemoveLastPair());
    EXPECT_EQ(node->outputs.size(), 2u);
}

TEST_F(UEDataNodesTest, AutoPopulateNeedsADeviceAndKeysAndRebuildsThePairsByType)
{
    auto* node = static_cast<VReadUEDataNode*>(Make(kReadUEDataNodeType));
    EXPECT_FALSE(node->AutoPopulate());
    EXPECT_TRUE(logCapture.Contains("Device not set"));
    EXPECT_EQ(node->inputs.size(), 2u);

    auto* device = CreateObjectWithNewId<TestUEReceiver>(glm::vec2(0.0f));
    GiveDevice(node, device);
    device->SetObject("{}");
    EXPECT_FALSE(node->AutoPopulate());
    EXPECT_TRUE(logCapture.Contains("Empty list returned"));

    device->SetObject(R"({"n": 3, "f": 1.5, "on": true, "s": "x", "p": [1, 2, 3], "uv": [[0, 1], [1, 0]],
                          "t": [1,2,3,4,5,6,7,8,9], "odd": [1, 2, 3, 4, 5], "o": {}})");
    ASSERT_TRUE(node->AutoPopulate());
    std::vector<std::pair<std::string, int32_t>> got;
    for (size_t i = 1; i < node->inputs.size(); ++i)
        got.emplace_back(static_cast<VStringInput*>(node->inputs[i])->ValueText(), node->outputs[i]->DataTypeId());
    const std::vector<std::pair<std::string, int32_t>> want = {
        {"n", 2}, {"f", 1}, {"on", 3}, {"s", 4}, {"p", 13}, {"uv", 12}, {"t", 81}};
    EXPECT_EQ(got, want);
    undo->Undo();  // one step back to the starting pair
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(node->outputs[1]->DataTypeId(), PinDataType_Float);
}
