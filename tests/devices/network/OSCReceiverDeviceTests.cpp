// The OSC receiver device on a real socket on 127.0.0.1: frames, latency, placeholders, the log,
// the relay JSON out and in, bad datagrams, and closing with a completion still queued.
#include "OscDeviceTestKit.h"
#include "PortUnreachableProbe.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/vxReceiverUDP.h"

#include <rapidjson/document.h>

using namespace osctest;

namespace
{
class OSCReceiverTest : public OscDeviceTest
{
protected:
    OSCReceiverDeviceNode* NewReceiver(int latency = 0)
    {
        auto* device = CreateObject<OSCReceiverDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        device->Port.SetSilently(0);  // any free port; the test reads the bound one
        device->Latency = latency;
        return device;
    }
    OSCReceiverDeviceNode* Started(int latency = 0)
    {
        OSCReceiverDeviceNode* device = NewReceiver(latency);
        Start(*device);
        EXPECT_TRUE(device->IsOpen());
        EXPECT_NE(device->BoundPort(), 0);
        return device;
    }
    // Sends the datagrams and polls until the receiver's socket has taken them all.
    void Deliver(OSCReceiverDeviceNode& device, const std::vector<Bytes>& datagrams)
    {
        for (const Bytes& d : datagrams) peer.SendTo(device.BoundPort(), d);
        PollAFewTimes();
    }
    static std::vector<std::string> Addresses(const std::vector<OscMessage>& frame)
    {
        std::vector<std::string> out;
        for (const OscMessage& m : frame) out.push_back(m.address);
        return out;
    }
    UdpPeer peer;
};
}

TEST_F(OSCReceiverTest, NewDeviceDefaults)
{
    OSCReceiverDeviceNode* device = NewReceiver();
    OSCReceiverDeviceNode fresh(AllocateObjectId(), glm::vec2(0.0f));
    EXPECT_EQ(fresh.Port.Value(), 30263);
    EXPECT_TRUE(fresh.LogMessages.Value());
    EXPECT_FALSE(fresh.IsSender);
    EXPECT_NE(fresh.nodeFlags & DeviceFlag_CanRunOnMachines, 0u);
    EXPECT_NE(fresh.nodeFlags & DeviceFlag_CanTransmit, 0u);
    EXPECT_FALSE(device->IsOpen());
}

// Messages of a device frame close into one frame; a frame without traffic is one placeholder;
// a bundle gives its first message only; of two with one address the first is found.
TEST_F(OSCReceiverTest, FramesPlaceholdersBundlesAndFirstMatch)
{
    OSCReceiverDeviceNode* device = Started();
    EXPECT_TRUE(device->HistoryEmpty());
    OscMessage found;
    EXPECT_FALSE(device->FindMessage("/a", found));

    Deliver(*device, {Message("/a", {I(1)}), Bundle({Message("/b", {I(2)}), Message("/c"), Message("/d")}),
                      Message("/a", {I(3)})});
    device->RefreshStatus();
    EXPECT_EQ(Addresses(device->DeliveredFrame()), (std::vector<std::string>{"/a", "/b", "/a"}));
    ASSERT_TRUE(device->FindMessage("/a", found));
    EXPECT_EQ(found.arguments[0].integer, 1);
    EXPECT_EQ(found.senderAddress, "127.0.0.1");
    EXPECT_EQ(found.senderPort, peer.LocalPort());
    EXPECT_FALSE(device->FindMessage("/c", found));
    EXPECT_FALSE(device->FindMessage("/a/", found));
    EXPECT_FALSE(device->FindMessage("/A", found));
    const std::string log = device->LogText();
    EXPECT_EQ(log, "/a\n\tInteger: 1\n/b\n\tInteger: 2\n/a\n\tInteger: 3\n");

    device->RefreshStatus();
    const std::vector<OscMessage> quiet = device->DeliveredFrame();
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_TRUE(quiet[0].IsPlaceholder());
    EXPECT_FALSE(device->FindMessage("", found));
    EXPECT_FALSE(device->FindMessage("/a", found));
    EXPECT_EQ(device->LogText(), log);  // left alone by an empty frame
}

// With Latency L a message that arrives before device frame k is delivered at frame k + L, for
// one frame; a negative latency counts as 0.
TEST_F(OSCReceiverTest, LatencyDelaysDeliveryByDeviceFrames)
{
    struct Case
    {
        int latency;
        int deliveredAfter;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{-5, 0}})
    {
        OSCReceiverDeviceNode* device = Started(c.latency);
        Deliver(*device, {Message("/late", {F(0.5f)})});
        std::vector<int> seenAt;
        for (int frame = 0; frame < 5; ++frame)
        {
            device->RefreshStatus();
            OscMessage m;
            if (device->FindMessage("/late", m)) seenAt.push_back(frame);
        }
        EXPECT_EQ(seenAt, std::vector<int>{c.deliveredAfter}) << "latency " << c.latency;
        device->Disable();
    }
}

TEST_F(OSCReceiverTest, LogLineOfAFrameWithLogEveryMessage)
{
    vxtest::LogCapture log;
    OSCReceiverDeviceNode* device = Started();
    Deliver(*device, {Message("/x", {I(5), F(0.5f)})});
    device->RefreshStatus();
    EXPECT_TRUE(log.Contains("OSC Receiver 0\" received \"/x \tInteger: 5 \tFloat: 0.500000 \" from \"Someone\""))
        << log.Text();
    EXPECT_TRUE(log.Contains("OSCReceiver")) << log.Text();
    log.Reset();
    device->LogMessages.SetSilently(false);
    Deliver(*device, {Message("/x", {I(6)})});
    device->RefreshStatus();
    EXPECT_FALSE(log.Contains("received")) << log.Text();
    EXPECT_EQ(device->LogText(), "/x\n\tInteger: 6\n");
}

// A datagram longer than the 4,096-byte buffer is read from its first 4,096 bytes; unreadable
// datagrams add nothing and are logged once per frame.
TEST_F(OSCReceiverTest, LongAndBadDatagrams)
{
    vxtest::LogCapture log;
    OSCReceiverDeviceNode* device = Started();
    const Bytes longBundle = Bundle({Message("/first", {I(5)}), Message("/big", {S(std::string(4950, 'x'))})});
    ASSERT_EQ(longBundle.size() > 4096, true);
    Deliver(*device, {longBundle, Bytes{1, 2, 3}, Bytes(5000, 0xFF), Message("/big", {S(std::string(4990, 'y'))})});
    device->RefreshStatus();
    EXPECT_EQ(Addresses(device->DeliveredFrame()), std::vector<std::string>{"/first"});
    EXPECT_TRUE(log.Contains("Unreadable OSC datagram of 3 bytes from 127.0.0.1")) << log.Text();
    EXPECT_FALSE(log.Contains("of 5000 bytes")) << "one line per frame";
    // Still receiving after bad input.
    Deliver(*device, {Message("/after")});
    device->RefreshStatus();
    EXPECT_EQ(Addresses(device->DeliveredFrame()), std::vector<std::string>{"/after"});
}

// On the Primary with the relay on, the delivered frame leaves as DDD with one entry per typed
// argument; a frame of messages without arguments is not relayed.
TEST_F(OSCReceiverTest, RelaysTheDeliveredFrame)
{
    OSCReceiverDeviceNode* device = Started();
    RecordingClusterLink& link = DefaultClusterLink();
    link.sent.clear();
    device->RelayActive = true;
    Deliver(*device, {Message("/x", {I(5), F(0.5f)})});
    device->RefreshStatus();
    device->Update(nullptr);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].command, VornetCommand_DDD);
    EXPECT_EQ(link.sent[0].payload,
              std::to_string(device->VXId()) + R"(|{"Data": [["/x", 2, 5], ["/x", 1, 0.5]]}|)" + "\n");
    Deliver(*device, {Message("/bare")});
    device->RefreshStatus();
    device->Update(nullptr);
    device->RefreshStatus();  // a placeholder frame
    device->Update(nullptr);
    EXPECT_EQ(link.sent.size(), 1u);
    link.sent.clear();
}

// On a machine without the receiver, relayed texts are offered at the next Update, one
// message per entry, and replaced at each Update.
TEST_F(OSCReceiverTest, RelayedMessagesOfferedWhereTheDeviceRunsElsewhere)
{
    OSCReceiverDeviceNode* device = NewReceiver();
    device->Running.SetSilently(true);
    EXPECT_FALSE(device->HandleMessage("[]"));
    EXPECT_FALSE(device->HandleMessage(R"({"Other": []})"));
    ASSERT_TRUE(device->HandleMessage(R"({"Data": [["/x", 2, 5], ["/x", 1, 0.5]]})"));
    OscMessage found;
    EXPECT_FALSE(device->FindMessage("/x", found));  // not before Update
    device->Update(nullptr);
    ASSERT_EQ(device->ReadableRelayed().size(), 2u);
    ASSERT_TRUE(device->FindMessage("/x", found));
    EXPECT_EQ(found.arguments.size(), 1u);
    EXPECT_EQ(found.arguments[0].integer, 5);
    device->Update(nullptr);
    EXPECT_TRUE(device->ReadableRelayed().empty());
    // Not running: relayed messages are not offered.
    device->Running.SetSilently(false);
    ASSERT_TRUE(device->HandleMessage(R"({"Data": [["/y", 4, "s"]]})"));
    device->Update(nullptr);
    EXPECT_TRUE(device->ReadableRelayed().empty());
}

// A relayed frame answers a lookup as a frame received here does: the first message that
// names the address, by its text or by a pattern that came before it, with the frame's first
// 64 patterns offered to every address and those beyond answering only their own text.
TEST_F(OSCReceiverTest, ARelayedFrameOffersAsManyPatternsAsADeliveredOne)
{
    OSCReceiverDeviceNode* device = NewReceiver();
    device->Running.SetSilently(true);
    const std::size_t limit = vxReceiverUDP::kFramePatternLimit;
    struct Row
    {
        std::size_t before;  // patterns that name nothing asked, ahead of "/p/*"
        bool patternAnswers; // "/p/x" is answered by "/p/*" (value 1), not by "/p/x" itself (2)
    };
    for (const Row row : {Row{0, true}, Row{limit - 1, true}, Row{limit, false}})
    {
        std::string text = R"({"Data": [)";
        for (std::size_t i = 0; i < row.before; ++i) text += R"(["/q/*", 2, 0], )";
        text += R"(["/p/*", 2, 1], ["/p/x", 2, 2]]})";
        ASSERT_TRUE(device->HandleMessage(text));
        device->Update(nullptr);
        ASSERT_EQ(device->ReadableRelayed().size(), row.before + 2);
        OscMessage found;
        ASSERT_TRUE(device->FindMessage("/p/x", found)) << row.before;
        ASSERT_EQ(found.arguments.size(), 1u);
        EXPECT_EQ(found.arguments[0].integer, row.patternAnswers ? 1 : 2) << row.before;
        // A pattern beyond the bound still answers its own text; an address it would match
        // and nothing else names is not answered.
        ASSERT_TRUE(device->FindMessage("/p/*", found)) << row.before;
        EXPECT_EQ(found.arguments[0].integer, 1) << row.before;
        EXPECT_EQ(device->FindMessage("/p/y", found), row.patternAnswers) << row.before;
    }
}

// A completion already queued when the device closes changes nothing; the port is free again
// and a second start receives anew.
TEST_F(OSCReceiverTest, CloseWithADatagramWaitingAndReopen)
{
    OSCReceiverDeviceNode* device = Started();
    const int port = device->BoundPort();
    peer.SendTo(port, Message("/waiting"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device->Running.SetSilently(false);
    device->RefreshStatus();  // applies Running
    device->RefreshStatus();  // closes
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(device->HasReceiver());
    PollAFewTimes();
    EXPECT_TRUE(device->HistoryEmpty());

    device->Port.SetSilently(port);
    Start(*device);
    ASSERT_TRUE(device->IsOpen());
    EXPECT_EQ(device->BoundPort(), port);
    Deliver(*device, {Message("/again")});
    device->RefreshStatus();
    EXPECT_EQ(Addresses(device->DeliveredFrame()), std::vector<std::string>{"/again"});
}

TEST_F(OSCReceiverTest, BindFailureTurnsRunningOff)
{
    vxtest::LogCapture log;
    OSCReceiverDeviceNode* first = Started();
    OSCReceiverDeviceNode* second = NewReceiver();
    second->Port.SetSilently(first->BoundPort());
    Start(*second);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_FALSE(second->EnabledState.load());
    EXPECT_EQ(second->LogText().rfind("Failed to start.\n", 0), 0u) << second->LogText();
    EXPECT_TRUE(log.Contains("Failed to initialize device: ")) << log.Text();
}

// A receiver that cannot bind switches itself off as an edit: the undo history and the
// cluster's copies of the device see it off, not listening on a port it never had.
TEST_F(OSCReceiverTest, AFailedOpenSwitchesRunningOffForUndoAndPeers)
{
    vxtest::LogCapture log;
    UndoController undo;
    SetUndoController(&undo);
    OSCReceiverDeviceNode* first = Started();
    OSCReceiverDeviceNode* second = NewReceiver();
    second->Port.SetSilently(first->BoundPort());
    ASSERT_TRUE(devtest::SelectLocalhostSource(*second));
    undo.ClearHistory();
    DefaultClusterLink().sent.clear();
    second->Running.Set(true);
    const std::size_t afterSwitchOn = undo.History().size();
    const std::size_t sentAfterSwitchOn = DefaultClusterLink().sent.size();
    second->RefreshStatus();
    second->RefreshStatus();
    EXPECT_FALSE(second->IsOpen());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_EQ(undo.History().size(), afterSwitchOn + 1);
    ASSERT_EQ(DefaultClusterLink().sent.size(), sentAfterSwitchOn + 1);
    const std::string& told = DefaultClusterLink().sent.back().payload;
    EXPECT_NE(told.find("\"Current\": false"), std::string::npos) << told;
    SetUndoController(nullptr);
    DefaultClusterLink().sent.clear();
}

// A project's latency far past any show's (a typing slip or a hostile file) holds messages back
// by at most 512 device frames, as the trackers' latency does, and the device opens and
// receives; the value read stays the project's.
TEST_F(OSCReceiverTest, AHugeLatencyFromTheProjectHoldsBackAtMost512DeviceFrames)
{
    for (const int latency : {512, 513, 2000000000})
    {
        OSCReceiverDeviceNode* device = NewReceiver();
        rapidjson::Document doc;
        doc.Parse(("{\"Latency\": " + std::to_string(latency) + "}").c_str());
        device->ReadDeviceJson(doc);
        EXPECT_EQ(device->Latency, latency);
        Start(*device);
        ASSERT_TRUE(device->IsOpen()) << latency;
        Deliver(*device, {Message("/held", {I(7)})});
        std::vector<int> seenAt;
        for (int frame = 0; frame < 520; ++frame)
        {
            device->RefreshStatus();
            OscMessage m;
            if (device->FindMessage("/held", m)) seenAt.push_back(frame);
        }
        EXPECT_EQ(seenAt, std::vector<int>{512}) << "latency " << latency;
        device->Disable();
    }
}

TEST_F(OSCReceiverTest, DeviceJsonKeysAndPartialReads)
{
    OSCReceiverDeviceNode* device = NewReceiver(3);
    device->Port.SetSilently(9000);
    std::string out;
    JsonWriter writer(out);
    device->WriteDeviceJson(writer);
    EXPECT_EQ(out, R"({"Address": "","Local Port": 9000,"Latency": 3})");
    rapidjson::Document doc;
    doc.Parse(R"({"Latency": -5})");
    device->ReadDeviceJson(doc);
    EXPECT_EQ(device->Latency, -5);
    EXPECT_EQ(device->Port.Value(), 9000);
    // A negative latency gives a bound of 0: delivery in the next frame.
    device->Port.SetSilently(0);
    Start(*device);
    Deliver(*device, {Message("/now")});
    device->RefreshStatus();
    EXPECT_EQ(Addresses(device->DeliveredFrame()), std::vector<std::string>{"/now"});
}

// A receive error the network reports and then forgets, such as the port-unreachable answer to
// a datagram sent from the socket to a port where nothing listens (a controller that went away),
// is logged and reception goes on: what the controller sends afterwards still arrives.
TEST_F(OSCReceiverTest, ReceptionGoesOnAfterATransientReceiveError)
{
    vxtest::LogCapture log;
    OSCReceiverDeviceNode* device = Started();
    ASSERT_EQ(probetest::ProvokePortUnreachable(device->BoundPort()), "");
    ASSERT_TRUE(PollUntil([&] { return log.Contains("Error: "); })) << log.Text();

    for (const char* address : {"/after", "/later"})
    {
        Deliver(*device, {Message(address, {I(1)})});
        device->RefreshStatus();
        EXPECT_EQ(Addresses(device->DeliveredFrame()), std::vector<std::string>{address});
    }
    EXPECT_TRUE(device->IsOpen());
}

// Receive errors that keep coming within one device frame (a hundred port-unreachable answers,
// each read by a poll of its own) neither flood the log nor keep the sockets busy past the
// frame's error limit: one error line, one line for the limit, and what a controller sends then
// is delivered once the next device frames have let the socket listen again.
TEST_F(OSCReceiverTest, ErrorsWithinOneDeviceFrameAreBoundedAndReceptionResumes)
{
    vxtest::LogCapture log;
    OSCReceiverDeviceNode* device = Started();
    int provoked = 0;
    for (int i = 0; i < 400 && provoked < 100; ++i)
    {
        // A send fails while the last answer waits unread on the socket: the poll reads it.
        if (probetest::ProvokePortUnreachable(device->BoundPort()).empty()) ++provoked;
        for (int k = 0; k < 3; ++k) PollAppNetworkContext();
    }
    ASSERT_EQ(provoked, 100);
    PollAFewTimes();
    const std::string text = log.Text();
    size_t errorLines = 0;
    for (size_t at = text.find("Error: "); at != std::string::npos; at = text.find("Error: ", at + 1)) ++errorLines;
    EXPECT_EQ(errorLines, 1u) << text.substr(0, 3000);
    EXPECT_TRUE(log.Contains("receive errors in one device frame; listening again at the next one")) << text.substr(0, 3000);

    std::vector<std::string> seen;
    for (int frame = 0; frame < 3; ++frame)
    {
        if (frame == 0) Deliver(*device, {Message("/after", {I(1)})});
        else PollAFewTimes();
        device->RefreshStatus();
        for (const OscMessage& m : device->DeliveredFrame())
            if (!m.IsPlaceholder()) seen.push_back(m.address);
    }
    EXPECT_EQ(seen, std::vector<std::string>{"/after"});
    EXPECT_TRUE(device->IsOpen());
}
