// Read OSC and Send OSC in a real node window, on real OSC devices with loopback sockets: the
// lookups by address, index and type, latency, the type check, pin typing, "Send as bundle",
// address-only messages, Passthrough and a Backup machine.
#include "logic/LogicTestKit.h"

#include "core/util/LogCapture.h"
#include "support/ObjectRecordText.h"
#include "support/TestFolders.h"

#include "devices/network/OscDeviceTestKit.h"

#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "devices/network/OscCodec.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/OscNodes.h"
#include "ui/HeadlessImGui.h"

#include <rapidjson/document.h>

using namespace logictest;
using namespace osctest;

namespace
{
// One plain UDP socket, peer, stands at the far end of both directions: it sends datagrams to a
// receiver's bound port and is the target of the senders. The helpers return devices that are
// already running and nodes that are already wired to them, so a test has only to drive frames or
// call Execute.
class OscNodesTest : public LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        RegisterOscNodeMakers();
        sources.Install();
    }
    void TearDown() override
    {
        LogicNodesTest::TearDown();
        // The base class tears its part down first; the polls then let anything still pending run
        // while the loopback sources are installed, and the sources go last.
        PollAFewTimes();
        sources.Remove();
    }
    // Port 0 lets the system pick a free port, so tests must ask BoundPort where to send. The
    // checks in here are EXPECTs: a device that failed to open is still returned, with the test
    // marked as failed.
    OSCReceiverDeviceNode* Receiver(int latency = 0)
    {
        auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
        device->Port.SetSilently(0);
        device->Latency = latency;
        EXPECT_TRUE(devtest::SelectLocalhostSource(*device));
        device->Running.SetSilently(true);
        // The device is expected to be open only after two status steps, so both calls are needed
        // before IsOpen is checked.
        device->RefreshStatus();
        device->RefreshStatus();
        EXPECT_TRUE(device->IsOpen());
        return device;
    }
    // The sender aims at the peer's port, so what its Update sends can be read back with Received.
    OSCSenderDeviceNode* Sender(bool bundle)
    {
        auto* device = CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f));
        device->Port.SetSilently(peer.LocalPort());
        device->SendAsBundle.SetSilently(bundle);
        EXPECT_TRUE(devtest::SelectLocalhostSource(*device));
        device->Running.SetSilently(true);
        device->RefreshStatus();
        device->RefreshStatus();
        EXPECT_TRUE(device->HasSender());
        return device;
    }
    LocalhostSources sources;
    VReadOSCMessageNode* ReadNode(VDeviceNode* device, int32_t type, const std::string& address, int32_t index)
    {
        auto* node = static_cast<VReadOSCMessageNode*>(Make(kReadOscNodeType));
        // A new node already has a Float output and needs no rebuild. For another type the rebuild
        // has to come before the address is set, because it puts the address pin back to its
        // default text.
        if (type != PinDataType_Float)
        {
            EXPECT_TRUE(node->RebuildPins(type, -1));
        }
        static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(device);
        SetInt(node, 1, index);
        static_cast<VStringInput*>(node->inputs[2])->value.SetSilently(address);
        // Each run of the node's New message chain is counted by a probe.
        Wire(node->outputs[0], Probe("fired")->InLife);
        return node;
    }
    VSendOSCMessageNode* SendNode(VDeviceNode* device, int32_t type, const std::string& address)
    {
        auto* node = static_cast<VSendOSCMessageNode*>(Make(kSendOscNodeType));
        if (type != PinDataType_Float)
        {
            EXPECT_TRUE(node->RebuildPins(type, -1));
        }
        // The inputs are device, address and value, in that order. The value pin is left at its
        // default; callers set it afterwards with SetInt on input 2.
        static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(device);
        static_cast<VStringInput*>(node->inputs[1])->value.SetSilently(address);
        return node;
    }
    // One device frame of the receiver (what arrived closes into a frame), then a window frame.
    void DeviceFrame(OSCReceiverDeviceNode* receiver, const std::vector<Bytes>& datagrams = {})
    {
        for (const Bytes& d : datagrams) peer.SendTo(receiver->BoundPort(), d);
        // The polls have to come between sending and the device's Update, so that the datagrams
        // have been taken in when the device closes its frame.
        PollAFewTimes();
        receiver->RefreshStatus();
        receiver->Update(nullptr);
        // Cleared just before the window frame, so that after this call the log holds the probe
        // runs of this one frame and nothing older.
        log.clear();
        Frame();
    }
    std::vector<OscMessage> Received(std::size_t expected)
    {
        std::vector<OscMessage> out;
        // Waits until enough messages are decoded or PollUntil gives up, and returns what there
        // is, so callers must check the size. Datagrams that do not decode are dropped without a
        // word.
        PollUntil([&] {
            for (const Bytes& d : peer.Drain())
            {
                OscMessage m;
                if (DecodeOscDatagram(d.data(), d.size(), m)) out.push_back(m);
            }
            return out.size() >= expected;
        });
        return out;
    }
    UdpPeer peer;
};
}

TEST_F(OscNodesTest, NewNodesPinsFlagsAndTyping)
{
    auto* read = static_cast<VReadOSCMessageNode*>(Make(kReadOscNodeType));
    // The mask equals the expected value: all of these bits must be set, while bits outside the
    // mask may be anything.
    EXPECT_EQ(read->nodeFlags & 0x1003u, 0x1003u);
    ASSERT_EQ(read->inputs.size(), 3u);
    EXPECT_EQ(read->inputs[0]->name, "Device");
    EXPECT_EQ(read->inputs[0]->DataTypeId(), PinDataType_Device);
    EXPECT_EQ(read->inputs[1]->name, "Index");
    EXPECT_EQ(read->inputs[2]->name, "Address");
    EXPECT_EQ(static_cast<VStringInput*>(read->inputs[2])->GetValue(), "/vorexa/0");
    ASSERT_EQ(read->outputs.size(), 2u);
    EXPECT_EQ(read->outputs[0]->name, "New message");
    EXPECT_EQ(read->outputs[1]->name, "Output");
    EXPECT_EQ(read->OutputType(), PinDataType_Float);
    EXPECT_FALSE(read->HasInLife());

    // The address is changed first to make the effect of a rebuild visible: after the String
    // rebuild below it reads "/vorexa/0" again, not "/changed".
    static_cast<VStringInput*>(read->inputs[2])->value.SetSilently("/changed");
    EXPECT_FALSE(read->RebuildPins(PinDataType_Vec2, -1));
    ASSERT_TRUE(read->RebuildPins(PinDataType_String, -1));
    EXPECT_EQ(read->outputs[1]->name, "Output");
    EXPECT_EQ(read->OutputType(), PinDataType_String);
    // Once a type is chosen the adaptive bit goes off, so the node counts as typed from here on.
    EXPECT_EQ(read->nodeFlags & NodeFlag_AdaptivePins, 0u);
    EXPECT_EQ(static_cast<VStringInput*>(read->inputs[2])->GetValue(), "/vorexa/0");

    auto* send = static_cast<VSendOSCMessageNode*>(Make(kSendOscNodeType));
    EXPECT_TRUE(send->HasInLife());
    EXPECT_TRUE(send->HasOutLife());
    ASSERT_EQ(send->inputs.size(), 3u);
    EXPECT_EQ(send->inputs[2]->name, "Input");
    EXPECT_TRUE(send->outputs.empty());
    ASSERT_TRUE(send->RebuildPins(PinDataType_Integer, -1));
    EXPECT_EQ(send->inputs[2]->DataTypeId(), PinDataType_Integer);
    // Still three inputs: the rebuild replaces the value pin and does not add a second one.
    EXPECT_EQ(send->inputs.size(), 3u);
}

TEST_F(OscNodesTest, NodeDataObjects)
{
    auto* read = static_cast<VReadOSCMessageNode*>(Make(kReadOscNodeType));
    std::string out;
    JsonWriter writer(out);
    read->WriteData(writer);
    // The whole text is compared, so the order of the keys and the spacing count as well as the
    // values.
    EXPECT_EQ(out, R"({"Address": "/vorexa/0","Type": 1})");
    rapidjson::Document doc;
    // The saved type differs from the node's own on purpose: ReadData takes the address from this
    // object and leaves the output pin alone.
    doc.Parse(R"({"Address": "/saved", "Type": 4})");
    read->ReadData(doc);
    EXPECT_EQ(static_cast<VStringInput*>(read->inputs[2])->GetValue(), "/saved");
    EXPECT_EQ(read->OutputType(), PinDataType_Float);  // the type comes back with the pin list

    auto* send = static_cast<VSendOSCMessageNode*>(Make(kSendOscNodeType));
    struct DataCase
    {
        const char* json;
        bool before, after;
    };
    // Only the JSON literal true sets the box; a missing key leaves it as it was.
    for (const DataCase& c : {DataCase{R"({"AddressOnly": true})", false, true}, DataCase{R"({"AddressOnly": "true"})", true, false},
                              DataCase{R"({"AddressOnly": false})", true, false}, DataCase{R"({})", false, false},
                              DataCase{R"({})", true, true}})
    {
        // The box starts from the opposite state wherever a value should be written, so a ReadData
        // that did nothing would fail. The empty object is tried from both states, since there the
        // box must stay put.
        send->AddressOnly.SetSilently(c.before);
        doc.Parse(c.json);
        send->ReadData(doc);
        EXPECT_EQ(send->AddressOnly.Value(), c.after) << c.json << " from " << c.before;
    }
    send->AddressOnly.SetSilently(false);
    // Both writers work on the same string, so the first object's text has to go before the second
    // is written.
    out.clear();
    JsonWriter w2(out);
    send->WriteData(w2);
    EXPECT_EQ(out, R"({"AddressOnly": false})");
}

// The lookups of one message (1, 2.5, "three") by output type and index; the address matches
// whole; of two messages with one address the first is read.
TEST_F(OscNodesTest, ReadOscLookupsOnALocalReceiver)
{
    OSCReceiverDeviceNode* receiver = Receiver();
    struct Case
    {
        int32_t type;
        std::string address;
        int32_t index;
        // How many times the node's probe should run in the frame: 1 when the lookup succeeds, 0
        // otherwise.
        int fires;
        bool typeFlag;
        // The output's value as trimmed text; "0" also stands for an output that was left
        // untouched.
        std::string value;
    };
    // Nodes are made in the order of these rows and matched to them by index. The third row, an
    // Integer output asked to read the float 2.5, is the one row that raises the type flag, and
    // the check on nodes[2] at the end depends on its place.
    const Case cases[] = {
        {PinDataType_Float, "/m", 1, 1, false, "2.5"},
        {PinDataType_Float, "/m", 0, 1, false, "1"},  // an integer reads as a float locally
        {PinDataType_Integer, "/m", 1, 0, true, "0"},
        {PinDataType_Integer, "/m", 0, 1, false, "1"},
        {PinDataType_String, "/m", 2, 1, false, "three"},
        {PinDataType_Float, "/m", 3, 0, false, "0"},
        {PinDataType_Float, "/m", -1, 0, false, "0"},
        {PinDataType_Float, "/m/", 1, 0, false, "0"},
        {PinDataType_Float, "/M", 1, 0, false, "0"},
        {PinDataType_Float, "/bare", 0, 1, false, "0"},  // no arguments: fires, output unchanged
        {PinDataType_Float, "/bare", -1, 0, false, "0"},  // a negative index reads nothing, not even a bare message
        {PinDataType_Integer, "/twice", 0, 1, false, "7"},
    };
    std::vector<VReadOSCMessageNode*> nodes;
    for (const Case& c : cases) nodes.push_back(ReadNode(receiver, c.type, c.address, c.index));
    DeviceFrame(receiver, {Message("/m", {I(1), F(2.5f), S("three")}), Message("/bare"), Message("/twice", {I(7)}),
                           Message("/twice", {I(8)})});
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
        const Case& c = cases[i];
        const VNodeOutput* out = nodes[i]->outputs[1];
        std::string value;
        if (c.type == PinDataType_Float) value = std::to_string(static_cast<const VXFloatOutput*>(out)->value);
        if (c.type == PinDataType_Integer) value = std::to_string(static_cast<const VIntegerOutput*>(out)->value);
        if (c.type == PinDataType_String) value = static_cast<const VStringOutput*>(out)->value;
        // to_string writes six decimals, so trailing zeros and the point are cut: "2.500000"
        // becomes "2.5" and "1.000000" becomes "1". For "0.000000" nothing is found, npos + 1
        // wraps to 0 and the text comes out empty, which the next step turns into "0".
        if (c.type == PinDataType_Float) value = value.substr(0, value.find_last_not_of("0.") + 1);
        if (value.empty()) value = "0";
        EXPECT_EQ(value, c.value) << "case " << i << " " << c.address;
        EXPECT_EQ((nodes[i]->statusBits & NodeStatus_IncompatibleDataType) != 0, c.typeFlag) << "case " << i;
    }
    int fired = 0;
    for (const Case& c : cases) fired += c.fires;
    // All probes share one label, so this checks the total, which is 6 for the rows above; it does
    // not tell which node fired.
    EXPECT_EQ(static_cast<int>(log.size()), fired);
    // The flag clears at the next status step when nothing of the wrong type arrives.
    DeviceFrame(receiver);
    EXPECT_EQ(nodes[2]->statusBits, 0u);
    EXPECT_TRUE(log.empty());  // a frame without traffic fires nothing
}

TEST_F(OscNodesTest, ReadOscWithLatencyFiresTwoStepsLaterForOneFrame)
{
    OSCReceiverDeviceNode* receiver = Receiver(2);
    ReadNode(receiver, PinDataType_Float, "/late", 0);
    std::vector<int> firedAt;
    for (int step = 0; step < 5; ++step)
    {
        // Only step 0 sends anything. With a latency of 2 the message shows at step 0 + 2 = 2, and
        // because the log is cleared for every step, a repeat at step 3 or 4 would add another
        // entry to firedAt.
        DeviceFrame(receiver, step == 0 ? std::vector<Bytes>{Message("/late", {F(1.0f)})} : std::vector<Bytes>{});
        if (!log.empty()) firedAt.push_back(step);
    }
    EXPECT_EQ(firedAt, std::vector<int>{2});
}

// Relayed messages (the device runs on another machine) are read more strictly: a Float output
// takes 'f' only and another type is simply not found, with no flag.
TEST(OscLookup, RelayedAndLocalRules)
{
    OscMessage m;
    m.address = "/r";
    OscArgument i;
    i.type = 'i';
    i.integer = 4;
    OscArgument f;
    f.type = 'f';
    f.number = 0.5;
    m.arguments = {i, f};
    double number = 0;
    int32_t integer = 0;
    std::string text;
    // The flag after the wanted type is false for a relayed message and true for a local one. The
    // integer 4 at index 0 is therefore not found as a Float when relayed, but reads as 4.0
    // locally.
    EXPECT_EQ(LookUpOscArgument(m, 0, PinDataType_Float, false, number, integer, text), OscLookup::NotFound);
    EXPECT_EQ(LookUpOscArgument(m, 0, PinDataType_Float, true, number, integer, text), OscLookup::Found);
    EXPECT_DOUBLE_EQ(number, 4.0);
    // The same mismatch, a float asked for as an Integer, has two results: NotFound when relayed,
    // WrongType when local. WrongType is the case behind the node's type flag.
    EXPECT_EQ(LookUpOscArgument(m, 1, PinDataType_Integer, false, number, integer, text), OscLookup::NotFound);
    EXPECT_EQ(LookUpOscArgument(m, 1, PinDataType_Integer, true, number, integer, text), OscLookup::WrongType);
    EXPECT_EQ(LookUpOscArgument(m, 1, PinDataType_Float, false, number, integer, text), OscLookup::Found);
    EXPECT_DOUBLE_EQ(number, 0.5);
    EXPECT_EQ(LookUpOscArgument(m, 2, PinDataType_Float, false, number, integer, text), OscLookup::NotFound);
    m.arguments.clear();
    // Without arguments the index and the type no longer matter: index 5 still gives EmptyMatch,
    // the result that lets a node fire with its output unchanged.
    EXPECT_EQ(LookUpOscArgument(m, 5, PinDataType_String, false, number, integer, text), OscLookup::EmptyMatch);
    // A default message has neither address nor arguments and counts as no message at all, not as
    // an empty match.
    EXPECT_EQ(LookUpOscArgument(OscMessage{}, 0, PinDataType_String, true, number, integer, text), OscLookup::NotFound);
}

TEST_F(OscNodesTest, IncompatibleDeviceRaisedAndCleared)
{
    OSCReceiverDeviceNode* receiver = Receiver();
    OSCSenderDeviceNode* sender = Sender(false);
    // The devices are crossed over: the read node gets the sender and the send node gets the
    // receiver.
    VReadOSCMessageNode* read = ReadNode(sender, PinDataType_Float, "/m", 0);
    VSendOSCMessageNode* send = SendNode(receiver, PinDataType_Float, "/m");
    DeviceFrame(receiver, {Message("/m", {F(1.0f)})});
    EXPECT_EQ(read->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    EXPECT_EQ(send->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    send->Execute(nullptr);
    EXPECT_TRUE(sender->QueuedMessages().empty());
    // Only the read node is put right. Its flag must clear in the next frame and the message must
    // fire its probe, which is the one entry expected in the log.
    static_cast<VDeviceInput*>(read->inputs[0])->reference.SetSilently(receiver);
    DeviceFrame(receiver, {Message("/m", {F(1.0f)})});
    EXPECT_EQ(read->statusBits, 0u);
    EXPECT_EQ(log.size(), 1u);
}

// Three Send OSC nodes on one address: one message of three arguments in run order with "Send
// as bundle", three messages without; address-only messages are queued on every run, never
// merged; Passthrough sends nothing and still fires the out-life.
TEST_F(OscNodesTest, SendOscQueuesThroughTheSender)
{
    for (bool bundle : {true, false})
    {
        OSCSenderDeviceNode* sender = Sender(bundle);
        std::vector<VSendOSCMessageNode*> nodes;
        for (int v = 1; v <= 3; ++v)
        {
            nodes.push_back(SendNode(sender, PinDataType_Integer, "/s"));
            SetInt(nodes.back(), 2, v);
        }
        VSendOSCMessageNode* only = SendNode(sender, PinDataType_Float, "/s");
        only->AddressOnly.SetSilently(true);
        // With bundling the values 1, 2 and 3 join into one message and the two address-only runs
        // add one each, so the queue holds 1 + 2 = 3. Without bundling it holds 3 + 2 = 5.
        for (VSendOSCMessageNode* n : nodes) n->Execute(nullptr);
        only->Execute(nullptr);
        only->ranThisFrame = false;  // its next run, as in the next frame
        only->Execute(nullptr);
        // This is a reference to the sender's own queue, so everything is read from it before the
        // sender's Update sends the messages and empties it.
        const std::vector<OscMessage>& queue = sender->QueuedMessages();
        if (bundle)
        {
            ASSERT_EQ(queue.size(), 3u);
            ASSERT_EQ(queue[0].arguments.size(), 3u);
            EXPECT_EQ(queue[0].arguments[0].integer, 1);
            EXPECT_EQ(queue[0].arguments[2].integer, 3);
        }
        else
            ASSERT_EQ(queue.size(), 5u);
        EXPECT_TRUE(queue.back().arguments.empty());
        sender->Update(nullptr);
        EXPECT_EQ(Received(bundle ? 3 : 5).size(), bundle ? 3u : 5u);

        nodes[0]->Passthrough.SetSilently(true);
        Wire(nodes[0]->OutLife, Probe("after")->InLife);
        log.clear();
        // This node already ran in the round above, so its mark has to be cleared before it can
        // run again.
        nodes[0]->ranThisFrame = false;
        nodes[0]->Execute(nullptr);
        EXPECT_TRUE(sender->QueuedMessages().empty());
        EXPECT_EQ(log.size(), 1u);
        sender->Disable();
    }
}

// An OSC address pattern starts with "/": a Send OSC node whose address is empty or lacks it
// sends nothing (receivers drop such a message), and the sender says so once, not once a
// frame. Only the node with a good address reaches the receiving socket on 127.0.0.1.
TEST_F(OscNodesTest, SendOscRefusesAnAddressThatDoesNotStartWithASlash)
{
    OSCSenderDeviceNode* sender = Sender(false);
    VSendOSCMessageNode* empty = SendNode(sender, PinDataType_Integer, "");
    VSendOSCMessageNode* bare = SendNode(sender, PinDataType_Float, "vorexa/0");
    // One bad address sits on a node that sends a value and the other on an address-only node, so
    // both ways of queueing a message are covered.
    bare->AddressOnly.SetSilently(true);
    VSendOSCMessageNode* good = SendNode(sender, PinDataType_Integer, "/ok");
    SetInt(empty, 2, 5);
    SetInt(good, 2, 9);
    vxtest::LogCapture capture;
    // Three frames of three nodes make nine runs. The good node's three reach the socket, while
    // the six refused runs leave two log lines, one for each bad address.
    for (int frame = 0; frame < 3; ++frame)
    {
        for (VSendOSCMessageNode* n : {empty, bare, good})
        {
            n->ranThisFrame = false;
            n->Execute(nullptr);
        }
        sender->Update(nullptr);
    }
    // The raw datagrams are kept beside the decoded messages, so the count further down also
    // catches a datagram that went out but could not be decoded.
    std::vector<Bytes> datagrams;
    std::vector<OscMessage> decoded;
    ASSERT_TRUE(PollUntil([&] {
        for (Bytes& d : peer.Drain())
        {
            // Decoding comes before the move below, which leaves d without its bytes.
            OscMessage m;
            if (DecodeOscDatagram(d.data(), d.size(), m)) decoded.push_back(m);
            datagrams.push_back(std::move(d));
        }
        return decoded.size() >= 3;
    }));
    // The wait above ends as soon as three messages are in. These further polls give a surplus
    // datagram time to arrive, without which the exact count would prove little.
    PollAFewTimes();
    for (Bytes& d : peer.Drain()) datagrams.push_back(std::move(d));
    EXPECT_EQ(datagrams.size(), 3u) << "only the good address goes out";
    for (const OscMessage& m : decoded)
    {
        EXPECT_EQ(m.address, "/ok");
        ASSERT_EQ(m.arguments.size(), 1u);
        EXPECT_EQ(m.arguments[0].integer, 9);
    }
    const std::string text = capture.Text();
    const std::string emptyLine = "did not send to \"\": an OSC address starts with \"/\"";
    const std::string bareLine = "did not send to \"vorexa/0\": an OSC address starts with \"/\"";
    EXPECT_EQ(vxtest::CountOf(text, emptyLine), 1u) << text;
    EXPECT_EQ(vxtest::CountOf(text, bareLine), 1u) << text;
    sender->Disable();
}

TEST_F(OscNodesTest, SendOscOnABackupOrWithoutASenderQueuesNothing)
{
    OSCSenderDeviceNode* sender = Sender(false);
    VSendOSCMessageNode* node = SendNode(sender, PinDataType_String, "/b");
    VSendOSCMessageNode* only = SendNode(sender, PinDataType_Float, "/only");
    only->AddressOnly.SetSilently(true);
    RoleMachine backup(MachineRole_Backup);
    // The list holds a bare pointer to a local object, so it must be cleared before the test
    // returns. Clearing it also ends the Backup role, so that the second half tests the missing
    // sender alone.
    MachineEntryList() = {&backup};
    node->Execute(nullptr);
    only->Execute(nullptr);
    EXPECT_TRUE(sender->QueuedMessages().empty());
    MachineEntryList().clear();
    sender->Disable();
    for (int i = 0; i < 50; ++i) only->Execute(nullptr);
    EXPECT_TRUE(sender->QueuedMessages().empty());
}

// The "Send address only" box in Send OSC's body: a click turns it on as one undo step, undo
// turns it off again, and the node then queues the bare address.
TEST_F(OscNodesTest, TheSendAddressOnlyBoxInTheBodyIsOneUndoStep)
{
    auto* send = static_cast<VSendOSCMessageNode*>(Make(kSendOscNodeType));
    HeadlessImGui imgui(ImVec2(800, 600));
    // Found anew while each frame is drawn and used for the mouse in the next one, so the first
    // frame call serves only to learn where the box is.
    ImVec2 box{0, 0};
    auto frame = [&](bool down) {
        imgui.Mouse(box, down);
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            send->DrawNodeUi();
            // ImGui draws a checkbox as a square of one frame height, so half of that from the
            // starting cursor is its centre. This holds as long as the box is the first thing
            // DrawNodeUi draws.
            box = ImVec2(at.x + ImGui::GetFrameHeight() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f);
            ImGui::End();
        });
    };
    frame(false);
    const size_t history = undo->History().size();
    // Button up, down, up over the box makes one click; ImGui toggles a checkbox on release, so
    // the last of the three frames is needed.
    for (bool down : {false, true, false}) frame(down);
    EXPECT_TRUE(send->AddressOnly.Value());
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(send->AddressOnly.Value());
    // Clicking again after the undo shows that the box follows the restored value.
    for (bool down : {false, true, false}) frame(down);
    EXPECT_TRUE(send->AddressOnly.Value());
}

// A project keeps what the user chose: the value pin's type, the address and "Send address
// only" come back when the nodes are made again from their records, as a project load does.
TEST_F(OscNodesTest, ChosenTypesAddressAndAddressOnlyComeBackFromTheNodeRecords)
{
    auto* read = static_cast<VReadOSCMessageNode*>(Make(kReadOscNodeType));
    ASSERT_TRUE(read->RebuildPins(PinDataType_String, -1));
    static_cast<VStringInput*>(read->inputs[2])->value.SetSilently("/show/cue");
    SetInt(read, 1, 2);
    auto* send = static_cast<VSendOSCMessageNode*>(Make(kSendOscNodeType));
    ASSERT_TRUE(send->RebuildPins(PinDataType_Integer, -1));
    static_cast<VStringInput*>(send->inputs[1])->value.SetSilently("/show/go");
    send->AddressOnly.SetSilently(true);

    rapidjson::Document readRecord, sendRecord;
    // Parse copies the strings into the document, so the temporary text may go away after this
    // statement.
    readRecord.Parse(vxtest::ObjectRecordText(*read).c_str());
    sendRecord.Parse(vxtest::ObjectRecordText(*send).c_str());
    ASSERT_TRUE(readRecord.IsObject() && sendRecord.IsObject());

    auto* readBack = dynamic_cast<VReadOSCMessageNode*>(
        CreateNodeWithId(read->VXId(), readRecord, kReadOscNodeType, window.get(), glm::vec2(0.0f)));
    auto* sendBack = dynamic_cast<VSendOSCMessageNode*>(
        CreateNodeWithId(send->VXId(), sendRecord, kSendOscNodeType, window.get(), glm::vec2(0.0f)));
    ASSERT_TRUE(readBack && sendBack);
    EXPECT_EQ(readBack->OutputType(), PinDataType_String);
    ASSERT_EQ(readBack->outputs.size(), 2u);
    EXPECT_EQ(readBack->outputs[1]->name, "Output");
    EXPECT_EQ(readBack->nodeFlags & NodeFlag_AdaptivePins, 0u);
    ASSERT_EQ(readBack->inputs.size(), 3u);
    EXPECT_EQ(static_cast<VStringInput*>(readBack->inputs[2])->GetValue(), "/show/cue");
    // WriteData stores just the address and the type, so the index has to come back from the rest
    // of the record.
    EXPECT_EQ(static_cast<VIntegerInput*>(readBack->inputs[1])->GetValue(), 2);

    ASSERT_EQ(sendBack->inputs.size(), 3u);
    // The send node's own data holds nothing but the AddressOnly key; its value type and address
    // are likewise restored from elsewhere in the record.
    EXPECT_EQ(sendBack->inputs[2]->DataTypeId(), PinDataType_Integer);
    EXPECT_EQ(sendBack->inputs[2]->name, "Input");
    EXPECT_EQ(static_cast<VStringInput*>(sendBack->inputs[1])->GetValue(), "/show/go");
    EXPECT_TRUE(sendBack->AddressOnly.Value());
    EXPECT_EQ(sendBack->nodeFlags & NodeFlag_AdaptivePins, 0u);

    // Typed, the node takes a wire of another allowed type on its own pin rather than being
    // retyped: the String output and its wire stay.
    auto* feed = Make(kSendOscNodeType);
    // The feeding node is retyped first so that its value input matches the String output it is
    // wired to.
    ASSERT_TRUE(feed->RebuildPins(PinDataType_String, -1));
    Wire(readBack->outputs[1], feed->inputs[2]);
    // Asked for a pin that takes an Integer, the restored node offers its Index input; had it
    // still been adaptive, a retype could have cost the String output its wire.
    EXPECT_EQ(FindPinForDataType(readBack, true, PinDataType_Integer, -1), readBack->inputs[1]);
    EXPECT_EQ(readBack->OutputType(), PinDataType_String);
    EXPECT_TRUE(readBack->outputs[1]->IsConnected());
}
