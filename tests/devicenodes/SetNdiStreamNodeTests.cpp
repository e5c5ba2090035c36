// The Set ndi stream node on an NDI receiver over the in-process NDI bus: the "Extra IPs" pin
// that only a receiver has, an empty Name, and the receiver's stream settings, source and
// running state following the pins.
#include "DeviceNodeParts.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceControlNodes.h"
#include "devicenodes/DeviceControlNodesRegistration.h"
#include "platform/sdk/ndi/NdiTestBus.h"
#include "support/ObjectRecordText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// A device of any type id that is not the class of its type.
class TypedDevice : public VDeviceNode
{
public:
    TypedDevice(uint32_t id, int32_t type, const glm::vec2& position) : VDeviceNode(id, type, position) {}
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

class TextSourceNode : public VLayerNode
{
public:
    TextSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = AddOutput(PinDataType_String, "Text");
    }
    VNodeOutput* output;
};

class SetNdiStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        RegisterDeviceControlNodes();
        MachineEntryList().insert(MachineEntryList().begin(), &machine);
        bus.AddSource("STUDIO (Cam 1)");
        bus.AddSource("STAGE (Cam 2)", "stage");
    }
    void TearDown() override
    {
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &machine), machines.end());
        UnregisterDeviceControlNodes();
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    VSetNdiStreamNode* MakeNode()
    {
        LayerNodeMaker maker = FindLayerNodeMaker(kSetNdiStreamNodeType);
        EXPECT_NE(maker, nullptr);
        return maker ? dynamic_cast<VSetNdiStreamNode*>(maker(AllocateObjectId(), glm::vec2(0.0f), true)) : nullptr;
    }
    NDIReceiverDeviceNode* Receiver() { return CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f)); }
    static void Pick(VSetNdiStreamNode& node, VDeviceNode* device)
    {
        static_cast<VDeviceInput*>(node.inputs[0])->reference.SetSilently(device);
        node.RefreshStatus();
    }
    static void SetText(VSetNdiStreamNode& node, std::size_t pin, const std::string& text)
    {
        static_cast<VStringInput*>(node.inputs.at(pin))->value.Set(text);
    }
    static void SetStreaming(VSetNdiStreamNode& node, bool on)
    {
        static_cast<VBooleanInput*>(node.inputs.at(3))->value.SetSilently(on);
    }
    static std::vector<std::string> PinNames(const VLayerNode& node)
    {
        std::vector<std::string> names;
        for (const VNodeInput* pin : node.inputs) names.push_back(pin->name);
        return names;
    }

    std::unique_ptr<UndoController> undo;
    devicenodetest::TestMachine machine;
    vxndi::NdiTestBus bus;
    vxtest::LogCapture log;
};
}  // namespace

TEST_F(SetNdiStreamTest, ExtraIpsAppearsForAReceiverAndGoesForASender)
{
    VSetNdiStreamNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->InLife && node->OutLife);
    EXPECT_EQ(node->nodeFlags, 0u);
    EXPECT_EQ(PinNames(*node), (std::vector<std::string>{"Device", "Name", "Group", "Streaming"}));
    EXPECT_EQ(static_cast<VStringInput*>(node->inputs[1])->ValueText(), "Stream" + std::to_string(node->VXId()));
    EXPECT_EQ(static_cast<VDeviceInput*>(node->inputs[0])->acceptedDeviceTypes,
              (std::vector<int32_t>{DeviceType_NdiReceiver, DeviceType_NdiSender}));

    NDIReceiverDeviceNode* receiver = Receiver();
    Pick(*node, receiver);
    Pick(*node, receiver);  // a second refresh adds nothing more
    EXPECT_EQ(PinNames(*node), (std::vector<std::string>{"Device", "Name", "Group", "Streaming", "Extra IPs"}));
    EXPECT_EQ(node->extraIpsPin, node->inputs[4]);
    EXPECT_EQ(node->extraIpsPin->DataTypeId(), PinDataType_String);
    EXPECT_EQ(node->statusBits, 0u);

    // A loaded node with five inputs binds the fifth again.
    node->extraIpsPin = nullptr;
    node->ReadData(rapidjson::Value(rapidjson::kNullType));
    EXPECT_EQ(node->extraIpsPin, node->inputs[4]);

    auto* text = CreateObjectWithNewId<TextSourceNode>(glm::vec2(0.0f));
    node->inputs[4]->Connect(text->output);
    text->output->AddConnection(node->inputs[4]);
    ASSERT_EQ(text->output->connections.size(), 1u);

    auto* sender = CreateObjectWithNewId<TypedDevice>(DeviceType_NdiSender, glm::vec2(0.0f));
    Pick(*node, sender);
    EXPECT_EQ(PinNames(*node), (std::vector<std::string>{"Device", "Name", "Group", "Streaming"}));
    EXPECT_EQ(node->extraIpsPin, nullptr);
    EXPECT_TRUE(text->output->connections.empty());
    EXPECT_EQ(node->statusBits, 0u);
    // Accepted; a device that is no NDI sender object is not acted on.
    SetStreaming(*node, true);
    node->Update(nullptr);
    EXPECT_EQ(node->statusBits, 0u);

    auto* other = CreateObjectWithNewId<TypedDevice>(DeviceType_NdiSender + 1, glm::vec2(0.0f));
    Pick(*node, other);
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    EXPECT_EQ(node->inputs.size(), 4u);
    Pick(*node, receiver);
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_EQ(node->inputs.size(), 5u);
}

TEST_F(SetNdiStreamTest, AnEmptyNameDoesNothing)
{
    VSetNdiStreamNode* node = MakeNode();
    NDIReceiverDeviceNode* receiver = Receiver();
    Pick(*node, receiver);
    SetText(*node, 1, "");
    SetText(*node, 2, "stage");
    SetText(*node, 4, "10.0.0.5");
    SetStreaming(*node, true);
    node->Update(nullptr);
    EXPECT_STREQ(receiver->Sender.Text(), "None");
    EXPECT_STREQ(receiver->Group.Text(), "");
    EXPECT_EQ(receiver->ExtraIPs, "");
    EXPECT_FALSE(receiver->Running.Value());
    EXPECT_FALSE(receiver->HasReceiver());
}

TEST_F(SetNdiStreamTest, TheReceiversStreamSettingsFollowThePins)
{
    VSetNdiStreamNode* node = MakeNode();
    NDIReceiverDeviceNode* receiver = Receiver();
    Pick(*node, receiver);

    SetText(*node, 1, "STUDIO (Cam 1)");
    SetText(*node, 4, "10.0.0.5");
    SetStreaming(*node, true);
    node->Update(nullptr);
    EXPECT_STREQ(receiver->Sender.Text(), "STUDIO (Cam 1)");
    EXPECT_EQ(receiver->ExtraIPs, "10.0.0.5");
    EXPECT_TRUE(receiver->Running.Value());
    EXPECT_TRUE(receiver->HasReceiver());

    // Unchanged pins leave the running connection alone.
    log.Reset();
    node->Update(nullptr);
    EXPECT_TRUE(receiver->HasReceiver());
    EXPECT_FALSE(log.Contains("disabled"));

    SetStreaming(*node, false);
    node->Update(nullptr);
    EXPECT_FALSE(receiver->Running.Value());
    EXPECT_FALSE(receiver->HasReceiver());

    // A source in another group is seen once the finder has that group; the stream part of its
    // name finds it and the receiver keeps the full name it opens on.
    SetText(*node, 1, "Cam 2");
    SetText(*node, 2, "stage");
    SetStreaming(*node, true);
    node->Update(nullptr);
    EXPECT_STREQ(receiver->Group.Text(), "stage");
    EXPECT_STREQ(receiver->Sender.Text(), "STAGE (Cam 2)");
    EXPECT_TRUE(receiver->Running.Value());
    EXPECT_TRUE(receiver->HasReceiver());
    log.Reset();
    node->Update(nullptr);
    EXPECT_TRUE(receiver->HasReceiver());
    EXPECT_FALSE(log.Contains("disabled"));

    // Extra addresses are cut to 63 characters.
    SetText(*node, 4, std::string(80, '1'));
    node->Update(nullptr);
    EXPECT_EQ(receiver->ExtraIPs, std::string(63, '1'));
    EXPECT_TRUE(receiver->HasReceiver());

    // A source the finder does not see: the receiver stays off.
    SetText(*node, 1, "NOWHERE (Cam 9)");
    node->Update(nullptr);
    EXPECT_STREQ(receiver->Sender.Text(), "NOWHERE (Cam 9)");
    EXPECT_FALSE(receiver->HasReceiver());
    EXPECT_FALSE(receiver->Running.Value());
    // It starts once the source appears.
    bus.AddSource("NOWHERE (Cam 9)", "stage");
    node->Update(nullptr);
    EXPECT_TRUE(receiver->HasReceiver());
    EXPECT_TRUE(receiver->Running.Value());
}

TEST_F(SetNdiStreamTest, ASenderTakesTheNameGroupAndStreamingOfTheNode)
{
    VSetNdiStreamNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    auto* sender = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
    Pick(*node, sender);
    EXPECT_EQ(node->statusBits, 0u);
    SetText(*node, 1, "Front of house, a name longer than thirty-one characters");
    SetText(*node, 2, "stage");
    SetStreaming(*node, true);
    node->ranThisFrame = true;
    node->Update(nullptr);
    EXPECT_STREQ(sender->StreamName.Text(), "Front of house, a name longer t");
    EXPECT_STREQ(sender->Group.Text(), "stage");
    EXPECT_TRUE(sender->Running.Value());
    ASSERT_TRUE(sender->HasSender());
    EXPECT_TRUE(bus.HasSender("Front of house, a name longer t"));
    EXPECT_EQ(bus.SenderSettings("Front of house, a name longer t").groups, "stage");
    EXPECT_EQ(sender->EditCount, 1);

    // Unchanged pins leave the running sender alone; a new name replaces it.
    node->Update(nullptr);
    EXPECT_EQ(sender->EditCount, 1);
    SetText(*node, 1, "Monitor");
    node->Update(nullptr);
    EXPECT_FALSE(bus.HasSender("Front of house, a name longer t"));
    EXPECT_TRUE(bus.HasSender("Monitor"));
    // Streaming off stops it.
    SetStreaming(*node, false);
    node->Update(nullptr);
    EXPECT_FALSE(sender->Running.Value());
    EXPECT_FALSE(bus.HasSender("Monitor"));
    sender->Disable();
}

TEST_F(SetNdiStreamTest, TextsTheDeviceCannotHoldWholeCountAsUnchangedOnTheNextRun)
{
    // A receiver's group holds 31 characters; a text with a zero byte in it (a received
    // message wired in) is held up to that byte. Either, run again, is what the device holds.
    const std::string longGroup = std::string(31, 'g') + "-and-more";
    bus.AddSource("LONG (Cam 3)", std::string(31, 'g'));
    bus.AddSource("WIDE (Cam 4)", std::string(30, 'g'));
    const struct
    {
        const char* what;
        std::string name, group;
    } cases[] = {
        {"a group longer than the receiver holds", "LONG (Cam 3)", longGroup},
        {"a name with a zero byte in it", std::string("LONG (Cam 3)\0trailing", 21), std::string(31, 'g')},
        // The device cuts before a character that does not fit whole ("ü" is two bytes, the
        // 31st and 32nd).
        {"a group whose last character does not fit whole", "WIDE (Cam 4)", std::string(30, 'g') + "\xC3\xBC"},
    };
    VSetNdiStreamNode* node = MakeNode();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NDIReceiverDeviceNode* receiver = Receiver();
        Pick(*node, receiver);
        SetText(*node, 1, c.name);
        SetText(*node, 2, c.group);
        SetStreaming(*node, true);
        node->Update(nullptr);
        EXPECT_EQ(std::string(receiver->Group.Text()).substr(0, 30), std::string(30, 'g'));
        EXPECT_EQ(receiver->Sender.Text(), c.name.substr(0, c.name.find('\0')));
        EXPECT_TRUE(receiver->HasReceiver());
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE(run);
            log.Reset();
            node->Update(nullptr);
            EXPECT_TRUE(receiver->HasReceiver());
            EXPECT_FALSE(log.Contains("disabled")) << log.Text();
        }
    }

    // The same for a sender: its name and group are held the same way.
    auto* sender = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
    Pick(*node, sender);
    SetText(*node, 1, std::string("Stage left\0junk", 15));
    SetText(*node, 2, longGroup);
    node->Update(nullptr);
    EXPECT_STREQ(sender->StreamName.Text(), "Stage left");
    EXPECT_EQ(sender->EditCount, 1);
    for (int run = 0; run < 3; ++run) node->Update(nullptr);
    EXPECT_EQ(sender->EditCount, 1);
    EXPECT_TRUE(sender->HasSender());

    // A name whose last character the sender cannot hold whole: it holds the name without it,
    // and the stream is not made anew on the next runs.
    const std::string umlaut = std::string(30, 's') + "\xC3\xBC";
    SetText(*node, 1, umlaut);
    node->Update(nullptr);
    EXPECT_EQ(sender->StreamName.Text(), std::string(30, 's'));
    EXPECT_EQ(sender->EditCount, 2);
    for (int run = 0; run < 3; ++run) node->Update(nullptr);
    EXPECT_EQ(sender->EditCount, 2) << "the held name counts as the same name";
    SetText(*node, 1, "Stage left");
    node->Update(nullptr);
    EXPECT_EQ(sender->EditCount, 3);

    // A name that is nothing before its zero byte is an empty name: nothing happens.
    SetText(*node, 1, std::string("\0Other", 6));
    node->Update(nullptr);
    EXPECT_STREQ(sender->StreamName.Text(), "Stage left");
    EXPECT_EQ(sender->EditCount, 3);
}

// A node saved while it named a receiver opens with its "Extra IPs" pin and the text it held:
// the receiver keeps being asked for the same addresses after the project is read again.
TEST_F(SetNdiStreamTest, ASavedNodeOpensWithItsExtraIpsAndTheirText)
{
    VSetNdiStreamNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    NDIReceiverDeviceNode* receiver = Receiver();
    Pick(*node, receiver);
    ASSERT_EQ(node->inputs.size(), 5u);
    SetText(*node, 4, "10.0.0.5,10.0.0.6");
    const std::string pinId = node->inputs[4]->uid.Text();
    const std::string text = vxtest::ObjectRecordText(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    ASSERT_TRUE(record.IsObject()) << text;
    const uint32_t id = node->VXId();
    RemoveObject(node);

    auto* copy = dynamic_cast<VSetNdiStreamNode*>(CreateNodeWithId(id, record, kSetNdiStreamNodeType, nullptr, glm::vec2(0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PinNames(*copy), (std::vector<std::string>{"Device", "Name", "Group", "Streaming", "Extra IPs"}));
    ASSERT_NE(copy->extraIpsPin, nullptr);
    EXPECT_EQ(copy->extraIpsPin, copy->inputs.back());
    EXPECT_EQ(copy->extraIpsPin->uid.Text(), pinId) << "a saved wire finds the pin by its id";
    Pick(*copy, receiver);
    ASSERT_EQ(copy->inputs.size(), 5u);
    EXPECT_EQ(static_cast<VStringInput*>(copy->inputs[4])->ValueText(), "10.0.0.5,10.0.0.6") << text;
}
