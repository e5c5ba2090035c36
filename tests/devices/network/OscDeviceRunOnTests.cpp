// Where the OSC devices open: the run-on selection names one of this computer's network
// adapters, whose address the receiver binds and the sender sends from. A selection that
// names nothing here, or an adapter the sockets cannot use, leaves the device closed with
// Running off, and nothing the nodes or the frame loop then call on it fails.
#include "OscDeviceTestKit.h"

#include "core/util/LogCapture.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "devices/network/OscCodec.h"

using namespace osctest;

namespace
{
struct RunOnCase
{
    const char* label;
    std::vector<std::string> workOn;
    std::string opensOn;  // the interface address; empty: the device stays closed
    const char* logLine;  // what the log shows
};

// This computer: the adapter "test0" at 127.0.0.2, an adapter known only by an IPv6 address,
// and "localhost"; the local machine's data address is 127.0.0.1.
const std::vector<RunOnCase> kCases = {
    {"nothing ticked", {}, "", "Source not selected"},
    {"localhost of this machine", {"localhost~127.0.0.1"}, "127.0.0.1", "enabled (local)"},
    {"adapter of this machine", {"test0~127.0.0.1"}, "127.0.0.2", "enabled (local)"},
    {"machine part is another adapter of this computer", {"test0~127.0.0.2"}, "127.0.0.2", "enabled (local)"},
    {"older entry without machine part", {"test0"}, "127.0.0.2", "enabled (local)"},
    {"adapter of another machine", {"test0~10.9.9.9"}, "", "Failed to enable"},
    {"adapter this computer lacks", {"wlan9~127.0.0.1"}, "", "Failed to enable"},
    {"adapter with only an IPv6 address", {"v6only~127.0.0.1"}, "", "Failed to initialize device: "},
};

class OscDeviceRunOnTest : public OscDeviceTest
{
protected:
    void SetUp() override
    {
        OscDeviceTest::SetUp();
        sources.list.adapterSource = [] {
            vxplatform::NetworkAdapterInfo test0;
            test0.name = "test0";
            test0.up = true;
            test0.ipv4 = {"127.0.0.2"};
            vxplatform::NetworkAdapterInfo v6;
            v6.name = "v6only";
            v6.up = true;
            v6.ipv6 = {"fe80::1"};
            return std::vector<vxplatform::NetworkAdapterInfo>{test0, v6};
        };
        sources.list.Refresh(DeviceFamily_Network);
    }
    template <class Device>
    Device* Run(const RunOnCase& c, int port = 0)
    {
        auto* device = CreateObject<Device>(AllocateObjectId(), glm::vec2(0.0f));
        device->Port.SetSilently(port);
        for (const std::string& key : c.workOn) device->WorkOn.AppendSilently(key);
        device->Running.SetSilently(true);
        device->RefreshStatus();
        device->RefreshStatus();
        // A sender whose local port was in use only moved the port counter on: it opens at the
        // next device frame.
        if (device->Running.Value() && !device->IsOpen()) device->RefreshStatus();
        return device;
    }
    // Receives one datagram on the socket, polling the program's network context meanwhile.
    static bool ReceiveFrom(udp::socket& socket, udp::endpoint& from)
    {
        socket.non_blocking(true);
        Bytes buffer(65536);
        return PollUntil([&] {
            boost::system::error_code ec;
            socket.receive_from(asio::buffer(buffer), from, 0, ec);
            return !ec;
        });
    }
};
}  // namespace

TEST_F(OscDeviceRunOnTest, ReceiverOpensOnTheSelectedAdapterOnly)
{
    for (const RunOnCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        vxtest::LogCapture log;
        OSCReceiverDeviceNode* device = Run<OSCReceiverDeviceNode>(c);
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        if (c.opensOn.empty())
        {
            EXPECT_FALSE(device->IsOpen());
            EXPECT_FALSE(device->HasReceiver());
            EXPECT_FALSE(device->Running.Value());
            EXPECT_FALSE(device->EnabledState.load());
            // The frame loop and the readers go on calling a closed device.
            device->Update(nullptr);
            device->RefreshStatus();
            OscMessage found;
            EXPECT_FALSE(device->FindMessage("/x", found));
            EXPECT_TRUE(device->DeliveredFrame().empty());
            EXPECT_EQ(device->BoundPort(), 0);
        }
        else
        {
            ASSERT_TRUE(device->IsOpen());
            ASSERT_TRUE(device->HasReceiver());
            EXPECT_EQ(device->Address(), c.opensOn);
        }
        device->Disable();
    }
}

// Bound to the adapter's address, the receiver takes what is sent to that address and nothing
// sent to another address of the same computer.
TEST_F(OscDeviceRunOnTest, ReceiverListensOnTheAdapterAddress)
{
    OSCReceiverDeviceNode* device = Run<OSCReceiverDeviceNode>(kCases[2]);
    ASSERT_TRUE(device->IsOpen());
    UdpPeer peer;
    const auto to = [&](const char* address) {
        return udp::endpoint(asio::ip::make_address_v4(address), static_cast<unsigned short>(device->BoundPort()));
    };
    peer.socket.send_to(asio::buffer(Message("/elsewhere")), to("127.0.0.1"));
    peer.socket.send_to(asio::buffer(Message("/here")), to("127.0.0.2"));
    PollAFewTimes();
    device->RefreshStatus();
    std::vector<std::string> addresses;
    for (const OscMessage& m : device->DeliveredFrame()) addresses.push_back(m.address);
    EXPECT_EQ(addresses, std::vector<std::string>{"/here"});
    device->Disable();
}

TEST_F(OscDeviceRunOnTest, SenderOpensOnTheSelectedAdapterOnly)
{
    for (const RunOnCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        vxtest::LogCapture log;
        OSCSenderDeviceNode* device = Run<OSCSenderDeviceNode>(c);
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        OscArgument value;
        value.type = 'i';
        value.integer = 3;
        if (c.opensOn.empty())
        {
            EXPECT_FALSE(device->IsOpen());
            EXPECT_FALSE(device->HasSender());
            EXPECT_FALSE(device->Running.Value());
            EXPECT_FALSE(device->EnabledState.load());
            EXPECT_EQ(device->LocalPort(), 0);
            // The Send OSC nodes and the late device update go on calling a closed device.
            EXPECT_FALSE(device->Queue("/x", &value));
            EXPECT_FALSE(device->Queue("/only", nullptr));
            device->Update(nullptr);
            device->RefreshStatus();
            EXPECT_TRUE(device->QueuedMessages().empty());
        }
        else
        {
            ASSERT_TRUE(device->IsOpen());
            ASSERT_TRUE(device->HasSender());
            EXPECT_EQ(device->Source(), c.opensOn);
        }
        device->Disable();
    }
}

// The datagrams leave from the adapter's address.
TEST_F(OscDeviceRunOnTest, SenderSendsFromTheAdapterAddress)
{
    asio::io_context context;
    udp::socket receiver(context, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    OSCSenderDeviceNode* device = Run<OSCSenderDeviceNode>(kCases[2], receiver.local_endpoint().port());
    ASSERT_TRUE(device->HasSender());
    OscArgument value;
    value.type = 'i';
    value.integer = 7;
    ASSERT_TRUE(device->Queue("/from", &value));
    device->Update(nullptr);
    udp::endpoint from;
    ASSERT_TRUE(ReceiveFrom(receiver, from));
    EXPECT_EQ(from.address().to_string(), "127.0.0.2");
    EXPECT_EQ(from.port(), device->LocalPort());
    device->Disable();
}
