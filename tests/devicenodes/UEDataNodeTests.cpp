// Read UE data and Send UE data against test devices that hold the shared JSON object the way
// the Unreal Engine data devices do: typed lookups, one object per frame from several senders,
// the pair edits with their undo steps and "Auto populate".
#include "DeviceNodeTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeFactories.h"
#include "core/object/MasterObjectList.h"
#include "catalogue/VLayerWindow.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/unreal/UEDataDevices.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "ui/HeadlessImGui.h"

#include <imgui_internal.h>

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

// The pair controls in the node body, in real Dear ImGui frames with synthetic clicks: "Add
// pair" opens the menu of pair types in their order and a pick adds that pair as one undo
// step; "Remove pair" takes the last pair again. Read UE data's menu ends with "Auto populate".
TEST_F(UEDataNodesTest, TheBodysPairButtonsAddThePickedTypeAndRemoveTheLastPair)
{
    HeadlessImGui imgui;
    ImVec2 origin{0, 0}, removeCentre{0, 0};
    auto body = [&](VLayerNode* node) {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Node", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            origin = ImGui::GetCursorScreenPos();
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
            // The last item the body drew: "Remove pair".
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            removeCentre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
            ImGui::End();
        });
    };
    auto click = [&](VLayerNode* node, ImVec2 at) {
        for (bool down : {false, true, false})
        {
            imgui.Mouse(at, down);
            body(node);
        }
    };
    auto menuRow = [&](int row) {
        ImGuiContext& g = *GImGui;
        ImGuiWindow* menu = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
        EXPECT_NE(menu, nullptr);
        if (!menu) return ImVec2(-1, -1);
        const float line = ImGui::GetTextLineHeightWithSpacing();
        return ImVec2(menu->Pos.x + 20.0f, menu->Pos.y + g.Style.WindowPadding.y + line * (row + 0.5f));
    };

    struct Case
    {
        int nodeType;
        int row;
        int32_t type;
    };
    // Rows 0 Integer, 1 Float, 2 String, 3 Boolean, 4 Vec2 ... 9 Transform array.
    for (const Case& c : {Case{kReadUEDataNodeType, 2, PinDataType_String}, Case{kSendUEDataNodeType, 3, PinDataType_Boolean},
                          Case{kReadUEDataNodeType, 9, PinDataType_TransformArray}})
    {
        SCOPED_TRACE(c.row);
        VLayerNode* node = Make(c.nodeType);
        const bool read = c.nodeType == kReadUEDataNodeType;
        const size_t inputs = node->inputs.size(), outputs = node->outputs.size();
        body(node);
        click(node, ImVec2(origin.x + 20.0f, origin.y + 4.0f));  // "Add pair"
        ASSERT_EQ(GImGui->OpenPopupStack.size(), 1u);
        const size_t history = undo->History().size();
        click(node, menuRow(c.row));
        EXPECT_TRUE(GImGui->OpenPopupStack.empty());
        EXPECT_EQ(undo->History().size(), history + 1);
        ASSERT_EQ(node->inputs.size(), inputs + (read ? 1 : 2));
        ASSERT_EQ(node->outputs.size(), outputs + (read ? 1 : 0));
        EXPECT_EQ(node->inputs[inputs]->name, "Key");
        EXPECT_EQ(read ? node->outputs.back()->DataTypeId() : node->inputs.back()->DataTypeId(), c.type);

        body(node);
        click(node, removeCentre);  // "Remove pair"
        EXPECT_EQ(node->inputs.size(), inputs);
        EXPECT_EQ(node->outputs.size(), outputs);
    }

    // Below the ten types and a separator, Read UE data offers "Auto populate" (here without a
    // device: it says so and keeps the pairs); Send UE data has no such entry.
    for (int nodeType : {kReadUEDataNodeType, kSendUEDataNodeType})
    {
        VLayerNode* node = Make(nodeType);
        const size_t inputs = node->inputs.size();
        body(node);
        click(node, ImVec2(origin.x + 20.0f, origin.y + 4.0f));
        ASSERT_EQ(GImGui->OpenPopupStack.size(), 1u);
        ImVec2 entry = menuRow(10);
        entry.y += GImGui->Style.ItemSpacing.y;
        const bool before = logCapture.Contains("Device not set");
        click(node, entry);
        EXPECT_FALSE(before);
        EXPECT_EQ(logCapture.Contains("Device not set"), nodeType == kReadUEDataNodeType) << nodeType;
        EXPECT_EQ(node->inputs.size(), inputs);
        logCapture.Reset();
        imgui.Mouse(ImVec2(399, 599), true);  // a click outside closes a menu still open
        body(node);
        imgui.Mouse(ImVec2(399, 599), false);
        body(node);
    }
}

// A stored node's pins are made anew from its record: its Device pin still offers only the
// device type the node works with, and its pairs come back with their types.
TEST_F(UEDataNodesTest, StoredNodesReadBackWithTheirPairsAndTheirDeviceChoice)
{
    const std::pair<int32_t, int32_t> cases[] = {{kReadUEDataNodeType, DeviceType_UeDataReceiver},
                                                 {kSendUEDataNodeType, DeviceType_UeDataSender}};
    for (const auto& [type, deviceType] : cases)
    {
        SCOPED_TRACE(type);
        VLayerNode* stored = Make(type);
        if (type == kReadUEDataNodeType) ASSERT_TRUE(static_cast<VReadUEDataNode*>(stored)->AddPair(PinDataType_Vec3));
        else ASSERT_TRUE(static_cast<VSendUEDataNode*>(stored)->AddPair(PinDataType_Vec3));
        std::string text;
        {
            JsonWriter writer(text);
            writer.StartObject();
            stored->WriteJson(writer);
            writer.EndObject();
        }
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_FALSE(record.HasParseError()) << text;
        VLayerNode* read = CreateNodeWithId(AllocateObjectId(nullptr), record, type, window.get(), glm::vec2(0.0f));
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(window->AddNode(read));
        ASSERT_EQ(read->inputs.size(), stored->inputs.size());
        ASSERT_EQ(read->outputs.size(), stored->outputs.size());
        const VNodeInputOutput* value = type == kReadUEDataNodeType ? static_cast<VNodeInputOutput*>(read->outputs.back())
                                                                     : static_cast<VNodeInputOutput*>(read->inputs.back());
        EXPECT_EQ(value->DataTypeId(), PinDataType_Vec3);
        auto* device = dynamic_cast<VDeviceInput*>(read->inputs[0]);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->acceptedDeviceTypes, std::vector<int32_t>{deviceType});
    }
}

// A device of the other kind raises "Incompatible device" and the node neither reads nor queues
// while it is chosen; Passthrough stops both nodes too, and a send node's OutLife fires still.
TEST_F(UEDataNodesTest, AnotherKindOfDeviceOrPassthroughStopsBothNodes)
{
    auto* receiver = CreateObjectWithNewId<TestUEReceiver>(glm::vec2(0.0f));
    auto* sender = CreateObjectWithNewId<TestUESender>(glm::vec2(0.0f));
    receiver->SetObject(R"({"speed": 2.5, "n": 3})");

    auto* read = Make(kReadUEDataNodeType);
    SetKey(read, 1, "speed");
    logictest::ProbeNode* fired = Probe("fired");
    Wire(read->outputs[0], fired->InLife);
    auto* send = Make(kSendUEDataNodeType);
    SetKey(send, 1, "n");
    SetInt(send, 2, 7);
    logictest::ProbeNode* after = Probe("after");
    Wire(send->OutLife, after->InLife);
    auto* readChoice = dynamic_cast<VDeviceInput*>(read->inputs[0]);
    auto* sendChoice = dynamic_cast<VDeviceInput*>(send->inputs[0]);
    ASSERT_NE(readChoice, nullptr);
    ASSERT_NE(sendChoice, nullptr);

    struct Case
    {
        const char* what;
        VDeviceNode* readDevice;
        VDeviceNode* sendDevice;
        bool passthrough;
        uint32_t status;
        int fires;
        size_t queued;
    };
    const Case cases[] = {
        {"its own devices", receiver, sender, false, 0, 1, 1},
        {"each on the other's device", sender, receiver, false, NodeStatus_IncompatibleDevice, 0, 0},
        {"Passthrough", receiver, sender, true, 0, 0, 0},
        {"its own devices again", receiver, sender, false, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        readChoice->reference.SetSilently(c.readDevice);
        sendChoice->reference.SetSilently(c.sendDevice);
        read->Passthrough.SetSilently(c.passthrough);
        send->Passthrough.SetSilently(c.passthrough);
        const int firedBefore = fired->runs, afterBefore = after->runs;
        sender->queue.clear();
        Frame();
        send->ranThisFrame = false;
        send->Execute(nullptr);
        EXPECT_EQ(read->statusBits, c.status);
        EXPECT_EQ(send->statusBits, c.status);
        EXPECT_EQ(fired->runs - firedBefore, c.fires);
        EXPECT_EQ(sender->queue.size(), c.queued);
        EXPECT_EQ(after->runs - afterBefore, 1);  // the OutLife fires in every case
    }
}
