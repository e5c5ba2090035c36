// The OSC sender device on real sockets on 127.0.0.1: local ports from the shared counter, the
// queue rules with and without "Send as bundle", bad destinations, a Backup machine, and the
// queue that never grows while the device has no sender here.
#include "OscDeviceTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "devices/network/OscCodec.h"

#include <rapidjson/document.h>

using namespace osctest;

namespace
{
class OSCSenderTest : public OscDeviceTest
{
protected:
    void SetUp() override
    {
        OscDeviceTest::SetUp();
        savedCounter = NextOscLocalPort();
        // Ports of this test's own range, away from the default one other runs may use.
        NextOscLocalPort() = FreeUdpPortPair();
    }
    void TearDown() override
    {
        OscDeviceTest::TearDown();
        NextOscLocalPort() = savedCounter;
        MachineEntryList().clear();
    }
    // A port p whose p and p + 1 were free a moment ago.
    static int FreeUdpPortPair()
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            asio::io_context context;
            udp::socket a(context, udp::endpoint(udp::v4(), 0));
            const int p = a.local_endpoint().port();
            if (p >= 65000) continue;
            udp::socket b(context);
            b.open(udp::v4());
            boost::system::error_code ec;
            b.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(p + 1)), ec);
            if (!ec) return p;
        }
        return 40000;
    }
    OSCSenderDeviceNode* Started()
    {
        auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        device->Port.SetSilently(peer.LocalPort());
        Start(*device);
        EXPECT_TRUE(device->IsOpen());
        return device;
    }
    // What the peer received, decoded.
    std::vector<OscMessage> Received(std::size_t expected)
    {
        std::vector<Bytes> datagrams;
        PollUntil([&] {
            for (Bytes& d : peer.Drain()) datagrams.push_back(std::move(d));
            return datagrams.size() >= expected;
        });
        PollAFewTimes();
        for (Bytes& d : peer.Drain()) datagrams.push_back(std::move(d));
        std::vector<OscMessage> out;
        for (const Bytes& d : datagrams)
        {
            OscMessage m;
            EXPECT_TRUE(DecodeOscDatagram(d.data(), d.size(), m));
            out.push_back(m);
        }
        return out;
    }
    static OscArgument Value(char type, double v, const std::string& text = {})
    {
        OscArgument a;
        a.type = type;
        a.integer = static_cast<int64_t>(v);
        a.number = v;
        a.text = text;
        return a;
    }
    UdpPeer peer;
    int32_t savedCounter = 0;
};
}

TEST_F(OSCSenderTest, NewDeviceDefaultsAndJson)
{
    OSCSenderDeviceNode device(AllocateObjectId(), glm::vec2(0.0f));
    EXPECT_EQ(device.DestinationAddress.Value(), "127.0.0.1");
    EXPECT_EQ(device.Port.Value(), 30263);
    EXPECT_FALSE(device.SendAsBundle.Value());
    EXPECT_TRUE(device.IsSender);
    EXPECT_EQ(device.nodeFlags & DeviceFlag_CanTransmit, 0u);
    std::string out;
    JsonWriter writer(out);
    device.WriteDeviceJson(writer);
    EXPECT_EQ(out, R"({"Send as bundle": false,"Destination Address": "127.0.0.1","Destination Port": 30263})");
    struct Case
    {
        const char* json;
        bool bundle;
    };
    for (const Case c : {Case{R"({"Send as bundle": true})", true}, Case{R"({"Send as bundle": "true"})", false},
                         Case{R"({"Send as bundle": 1})", false}})
    {
        device.SendAsBundle.SetSilently(!c.bundle);
        rapidjson::Document doc;
        doc.Parse(c.json);
        device.ReadDeviceJson(doc);
        EXPECT_EQ(device.SendAsBundle.Value(), c.bundle) << c.json;
    }
    rapidjson::Document doc;
    doc.Parse(R"({"Destination Address": "10.0.0.9", "Destination Port": 9001})");
    device.ReadDeviceJson(doc);
    EXPECT_EQ(device.DestinationAddress.Value(), "10.0.0.9");
    EXPECT_EQ(device.Port.Value(), 9001);
}

// Each open takes the counter's port and advances it; past 65534 the counter goes on at 30265.
TEST_F(OSCSenderTest, LocalPortsFromTheCounter)
{
    const int32_t first = NextOscLocalPort();
    OSCSenderDeviceNode* a = Started();
    OSCSenderDeviceNode* b = Started();
    EXPECT_EQ(a->LocalPort(), first);
    EXPECT_EQ(b->LocalPort(), first + 1);
    EXPECT_EQ(NextOscLocalPort(), first + 2);
    NextOscLocalPort() = 65534;
    auto* c = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
    c->DestinationAddress.SetSilently("not an address");
    Start(*c);
    EXPECT_EQ(NextOscLocalPort(), 30265);
}

// "Send as bundle" joins values into one message per address, in queue order; without it every
// value is its own datagram. Address-only messages always stand alone.
TEST_F(OSCSenderTest, QueueRulesWithAndWithoutSendAsBundle)
{
    struct Case
    {
        bool bundle;
        std::vector<std::pair<std::string, std::size_t>> expected;  // address, argument count
    };
    const Case cases[] = {
        {true, {{"/a", 3}, {"/b", 1}, {"/a", 0}}},
        {false, {{"/a", 1}, {"/a", 1}, {"/b", 1}, {"/a", 1}, {"/a", 0}}},
    };
    for (const Case& c : cases)
    {
        OSCSenderDeviceNode* device = Started();
        device->SendAsBundle.SetSilently(c.bundle);
        const OscArgument f1 = Value('f', 1.5), f2 = Value('f', 2.5), i3 = Value('i', 3), s = Value('s', 0, "go");
        EXPECT_TRUE(device->Queue("/a", &f1));
        EXPECT_TRUE(device->Queue("/a", &f2));
        EXPECT_TRUE(device->Queue("/b", &s));
        EXPECT_TRUE(device->Queue("/a", &i3));
        EXPECT_TRUE(device->Queue("/a", nullptr));
        if (c.bundle)
        {
            // The joined message keeps the values in queue order.
            ASSERT_FALSE(device->QueuedMessages().empty());
            const OscMessage& joined = device->QueuedMessages()[0];
            ASSERT_EQ(joined.arguments.size(), 3u);
            EXPECT_EQ(joined.arguments[2].type, 'i');
        }
        device->Update(nullptr);
        EXPECT_TRUE(device->QueuedMessages().empty());
        const std::vector<OscMessage> got = Received(c.expected.size());
        ASSERT_EQ(got.size(), c.expected.size()) << "bundle " << c.bundle;
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].address, c.expected[i].first);
            EXPECT_EQ(got[i].arguments.size(), c.expected[i].second);
        }
        device->Disable();
    }
}

TEST_F(OSCSenderTest, SendLogsTheFrameAndTheLogLine)
{
    vxtest::LogCapture log;
    OSCSenderDeviceNode* device = Started();
    const OscArgument v = Value('i', 7);
    device->Queue("/log", &v);
    device->Update(nullptr);
    EXPECT_EQ(device->LogText(), "/log\n\tInteger: 7\n");
    EXPECT_TRUE(log.Contains("OSC Sender 0\" sending \"OSC data\" to \"IP: 127.0.0.1, Port: " +
                             std::to_string(peer.LocalPort()) + "\""))
        << log.Text();
    Received(1);
    // The next update with nothing queued clears the log (it shows the latest frame only).
    device->Update(nullptr);
    EXPECT_EQ(device->LogText(), "");
}

TEST_F(OSCSenderTest, DestinationThatIsNotANumericAddressFails)
{
    for (const char* destination : {"localhost", "", "300.1.1.1", "1.2.3"})
    {
        vxtest::LogCapture log;
        auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        device->DestinationAddress.SetSilently(destination);
        Start(*device);
        EXPECT_FALSE(device->IsOpen()) << destination;
        EXPECT_FALSE(device->Running.Value()) << destination;
        EXPECT_EQ(device->LogText(), "Invalid IP address.\n") << destination;
        EXPECT_TRUE(log.Contains("Failed to initialize device: Invalid IP address")) << destination;
    }
    // A project can store a port no socket has: the failure names the port, not the address.
    for (const int port : {-1, 65536, 70000})
    {
        vxtest::LogCapture log;
        auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        rapidjson::Document json;
        json.Parse(("{\"Destination Address\": \"127.0.0.1\", \"Destination Port\": " + std::to_string(port) + "}").c_str());
        device->ReadDeviceJson(json);
        Start(*device);
        EXPECT_FALSE(device->IsOpen()) << port;
        EXPECT_FALSE(device->Running.Value()) << port;
        EXPECT_EQ(device->LogText(), "Invalid port " + std::to_string(port) + ".\n");
        EXPECT_TRUE(log.Contains("Failed to initialize device: Invalid port " + std::to_string(port))) << log.Text();
    }
}

// A sender that cannot open switches itself off as an edit: the switch here, the undo history
// and the copies on the cluster's machines all show it off, not a peer's "Sending" over a
// closed socket.
TEST_F(OSCSenderTest, AFailedOpenSwitchesRunningOffForUndoAndPeers)
{
    UndoController undo;
    SetUndoController(&undo);
    DefaultClusterLink().sent.clear();
    auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
    device->DestinationAddress.SetSilently("localhost");
    ASSERT_TRUE(devtest::SelectLocalhostSource(*device));
    undo.ClearHistory();
    DefaultClusterLink().sent.clear();
    device->Running.Set(true);  // the operator ticks "Send"
    const std::size_t afterSwitchOn = undo.History().size();
    const std::size_t sentAfterSwitchOn = DefaultClusterLink().sent.size();
    device->RefreshStatus();
    device->RefreshStatus();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(device->Running.Value());
    EXPECT_EQ(undo.History().size(), afterSwitchOn + 1);
    ASSERT_EQ(DefaultClusterLink().sent.size(), sentAfterSwitchOn + 1);
    const std::string& told = DefaultClusterLink().sent.back().payload;
    EXPECT_NE(told.find("\"PropId\": 129"), std::string::npos) << told;
    EXPECT_NE(told.find("\"Current\": false"), std::string::npos) << told;
    // The device stays off: the next device frames try no new open.
    device->RefreshStatus();
    EXPECT_EQ(undo.History().size(), afterSwitchOn + 1);
    SetUndoController(nullptr);
    DefaultClusterLink().sent.clear();
}

// A local port in use: the device stays closed with Running on and opens at the next device
// frame on a port past it.
TEST_F(OSCSenderTest, LocalPortInUseOpensAtTheNextFrame)
{
    const int32_t busy = NextOscLocalPort();
    udp::socket blocker(peer.context, udp::endpoint(udp::v4(), static_cast<unsigned short>(busy)));
    auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
    device->Port.SetSilently(peer.LocalPort());
    Start(*device);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(device->Running.Value());
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpen());
    EXPECT_GT(device->LocalPort(), busy);
}

// Nothing waits while there is no sender here or the machine is a Backup: the queue cannot
// grow without bound and flood stale messages at a later open.
TEST_F(OSCSenderTest, NoQueueGrowsWithoutASenderOrOnABackup)
{
    auto* closed = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
    const OscArgument v = Value('f', 1.0);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_FALSE(closed->Queue("/only", nullptr));
        EXPECT_FALSE(closed->Queue("/v", &v));
    }
    EXPECT_TRUE(closed->QueuedMessages().empty());
    closed->Port.SetSilently(peer.LocalPort());
    Start(*closed);
    closed->Update(nullptr);
    PollAFewTimes();
    EXPECT_TRUE(peer.Drain().empty());

    OSCSenderDeviceNode* device = Started();
    osctest::RoleMachine backup(MachineRole_Backup);
    MachineEntryList() = {&backup};
    EXPECT_FALSE(device->Queue("/v", &v));
    EXPECT_FALSE(device->Queue("/only", nullptr));
    device->Update(nullptr);
    PollAFewTimes();
    EXPECT_TRUE(peer.Drain().empty());
    osctest::RoleMachine primary(MachineRole_Primary);
    MachineEntryList() = {&primary};
    EXPECT_TRUE(device->Queue("/v", &v));
    device->Update(nullptr);
    EXPECT_EQ(Received(1).size(), 1u);
}

// A broadcast address is a numeric address too: the datagrams reach every listener of the
// network, as they reach the one listener of a unicast destination.
TEST_F(OSCSenderTest, DatagramsReachABroadcastDestinationAsTheyReachOneHost)
{
    UdpPeer everyAddress("0.0.0.0");
    for (const char* destination : {"127.0.0.1", "127.255.255.255"})
    {
        auto* device = CreateObject<OSCSenderDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        device->DestinationAddress.SetSilently(destination);
        device->Port.SetSilently(everyAddress.LocalPort());
        Start(*device);
        ASSERT_TRUE(device->IsOpen()) << destination;
        const OscArgument v = Value('i', 7);
        EXPECT_TRUE(device->Queue("/to", &v));
        device->Update(nullptr);
        std::vector<Bytes> got;
        PollUntil([&] {
            for (Bytes& d : everyAddress.Drain()) got.push_back(std::move(d));
            return !got.empty();
        });
        ASSERT_EQ(got.size(), 1u) << destination;
        OscMessage m;
        ASSERT_TRUE(DecodeOscDatagram(got[0].data(), got[0].size(), m));
        EXPECT_EQ(m.address, "/to") << destination;
        device->Disable();
    }
}
