// The UDP, OSC and TUIO receivers on a machine with two network adapters, in network namespaces
// of the test's own: each receiver, opened on one adapter by the device framework, hears what is
// sent to the adapter's address and the broadcasts of that adapter's network (directed and
// limited), and none of the other adapter's broadcasts, while receivers on the other adapter
// share its port. The two peers are namespaces of their own joined to this one by veth pairs.
#include "devices/DeviceTestKit.h"
#include "OscTestDatagrams.h"
#include "TuioTestDatagrams.h"

#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceRunOn.h"
#include "devices/network/NetworkTextDevicesRegistration.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OscDeviceMakers.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/network/UDPDevices.h"
#include "platform/NetworkInterfaces.h"
#include "platform_app/AppNetworkContext.h"
#include "support/OwnMulticastChild.h"
#include "support/TwoPeerNamespaces.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using osctest::Bytes;

// The two networks: this machine is .1 on both, each peer .2 on its own.
using Network = vxtest::PeerNetwork;
constexpr Network kNetA{"vxbca0", "vxbca1", "10.83.1.1", "10.83.1.2", "10.83.1.255"};
constexpr Network kNetB{"vxbcb0", "vxbcb1", "10.83.2.1", "10.83.2.2", "10.83.2.255"};
constexpr int kUdpPort = 24611;
constexpr int kOscPort = 24612;
constexpr int kTuioPort = 24613;

class TwoPeers : public vxtest::TwoPeerNamespaces
{
public:
    TwoPeers() : TwoPeerNamespaces("vxbc", kNetA, kNetB) {}
};

// The device world of the other device tests, with this machine's real adapters (the two veth
// ends) as the network sources and the device makers the devices' registration installs.
class AdapterBroadcastTest : public devtest::DeviceWorld
{
protected:
    // Runs body in a child with a root network of its own, the two peers' adapters up and the
    // receivers using them, the log taken down from there; body's result is the child's.
    int OnTwoAdapters(const std::function<int(TwoPeers&, vxtest::LogCapture&)>& body)
    {
        return vxtest::RunInOwnRootNetwork([&] {
            AppNetworkContext().notify_fork(boost::asio::execution_context::fork_child);
            TwoPeers peers;
            CHILD_CHECK(peers.made);
            CHILD_CHECK(peers.WaitUntilUp());
            UseTheRealAdapters();
            vxtest::LogCapture log;
            return body(peers, log);
        });
    }
    void UseTheRealAdapters()
    {
        DeviceWorld::UseTheRealAdapters([] {
            RegisterOscDeviceMakers();
            RegisterNetworkTextDevices();
        });
    }
    // A receiver of the type as the Devices window adds it, to run on one adapter at a port.
    VDeviceNode* AddReceiver(int32_t type, const Network& on, int port) { return AddOnAdapter(type, on.adapter, port); }
    // The program's frames: the network poll, then the device frame.
    bool FramesUntil(const std::function<bool()>& done, const std::function<void()>& afterFrame)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            PollAppNetworkContext();
            controller->DeviceFrame();
            afterFrame();
            std::this_thread::yield();
        }
        return true;
    }
};

// What a receiver heard, as the tags of the texts, the addresses of the messages or the
// sources of the cursors.
enum class Kind
{
    Udp,
    Osc,
    Tuio,
};
const char* KindName(Kind kind) { return kind == Kind::Udp ? "UDP" : kind == Kind::Osc ? "OSC" : "TUIO"; }

struct Heard
{
    VDeviceNode* device = nullptr;
    Kind kind = Kind::Udp;
    const Network* on = nullptr;
    std::set<std::string> tags;
    bool Has(const std::string& tag) const { return tags.count(tag) != 0; }
};

TEST_F(AdapterBroadcastTest, TheUdpOscAndTuioReceiversHearTheirAdaptersBroadcastsAndNotTheOtherAdapters)
{
    if (::geteuid() != 0) GTEST_SKIP() << "two adapters in network namespaces need root (ip netns, veth pairs)";
    EXPECT_CHILD_PASSED(OnTwoAdapters([this](TwoPeers& peers, vxtest::LogCapture& log) {

        // A UDP, an OSC and a TUIO receiver on each adapter; the two of a kind share their port.
        Heard heard[] = {
            {AddReceiver(DeviceType_UdpReceiver, kNetA, kUdpPort), Kind::Udp, &kNetA, {}},
            {AddReceiver(DeviceType_UdpReceiver, kNetB, kUdpPort), Kind::Udp, &kNetB, {}},
            {AddReceiver(DeviceType_OscReceiver, kNetA, kOscPort), Kind::Osc, &kNetA, {}},
            {AddReceiver(DeviceType_OscReceiver, kNetB, kOscPort), Kind::Osc, &kNetB, {}},
            {AddReceiver(DeviceType_TuioReceiver, kNetA, kTuioPort), Kind::Tuio, &kNetA, {}},
            {AddReceiver(DeviceType_TuioReceiver, kNetB, kTuioPort), Kind::Tuio, &kNetB, {}},
        };
        for (const Heard& h : heard) CHILD_CHECK(h.device != nullptr);
        auto* udpA = static_cast<UDPReceiverDeviceNode*>(heard[0].device);
        auto* udpB = static_cast<UDPReceiverDeviceNode*>(heard[1].device);
        auto* oscA = static_cast<OSCReceiverDeviceNode*>(heard[2].device);
        auto* oscB = static_cast<OSCReceiverDeviceNode*>(heard[3].device);
        auto* tuioA = static_cast<TUIOReceiverDeviceNode*>(heard[4].device);
        auto* tuioB = static_cast<TUIOReceiverDeviceNode*>(heard[5].device);
        // The first device frame applies Running, the second opens.
        controller->DeviceFrame();
        controller->DeviceFrame();
        CHILD_CHECK(udpA->IsOpen() && udpB->IsOpen() && oscA->IsOpen() && oscB->IsOpen() && tuioA->IsOpen() &&
                    tuioB->IsOpen());
        CHILD_CHECK(oscA->BoundPort() == kOscPort && oscB->BoundPort() == kOscPort);
        CHILD_CHECK(tuioA->BoundPort() == kTuioPort && tuioB->BoundPort() == kTuioPort);

        // What each peer sends: to this machine's address on its network, to its network's
        // broadcast address and to the limited broadcast address.
        struct Send
        {
            const std::string* peer;
            const char* to;
            const char* tag;
        };
        const Send sends[] = {
            {&peers.a, kNetA.own, "unicast-a"},         {&peers.a, kNetA.broadcast, "subnet-a"},
            {&peers.a, "255.255.255.255", "limited-a"}, {&peers.b, kNetB.own, "unicast-b"},
            {&peers.b, kNetB.broadcast, "subnet-b"},    {&peers.b, "255.255.255.255", "limited-b"},
        };
        int32_t session = 0;
        for (const Send& s : sends)
        {
            CHILD_CHECK(TwoPeers::Send(*s.peer, s.to, kUdpPort, Bytes(s.tag, s.tag + std::strlen(s.tag))));
            CHILD_CHECK(TwoPeers::Send(*s.peer, s.to, kOscPort, osctest::Message(std::string("/") + s.tag)));
            // A tracker's frame of one cursor of its own, announcing the tag as its source.
            ++session;
            CHILD_CHECK(TwoPeers::Send(*s.peer, s.to, kTuioPort, tuiotest::Frame({session}, {{session, 0.5f, 0.5f}}, 1, s.tag)));
        }

        const auto listen = [&] {
            for (Heard& h : heard)
            {
                if (h.kind == Kind::Osc)
                {
                    for (const Send& s : sends)
                    {
                        OscMessage m;
                        if (static_cast<OSCReceiverDeviceNode*>(h.device)->FindMessage(std::string("/") + s.tag, m))
                            h.tags.insert(s.tag);
                    }
                    continue;
                }
                if (h.kind == Kind::Tuio)
                {
                    for (const TuioCursorRecord& c : static_cast<TUIOReceiverDeviceNode*>(h.device)->Cursors())
                        h.tags.insert(c.source);
                    continue;
                }
                const std::string text = static_cast<UDPReceiverDeviceNode*>(h.device)->Log().Text();
                for (const Send& s : sends)
                    if (text.find(s.tag) != std::string::npos) h.tags.insert(s.tag);
            }
        };
        // Each receiver hears all three of its own network's datagrams. A broadcast reaches
        // every socket it is for at once, so once the other adapter's receivers have theirs,
        // one that wrongly took it would have it too.
        const bool all = FramesUntil(
            [&] {
                for (const Heard& h : heard)
                {
                    const char* net = h.on == &kNetA ? "-a" : "-b";
                    for (const char* kind : {"unicast", "subnet", "limited"})
                        if (!h.Has(std::string(kind) + net)) return false;
                }
                return true;
            },
            listen);
        for (const Heard& h : heard)
        {
            std::string got;
            for (const std::string& t : h.tags) got += t + " ";
            std::fprintf(stderr, "%s receiver on %s heard: %s\n", KindName(h.kind), h.on->adapter, got.c_str());
        }
        CHILD_CHECK(all);
        for (const Heard& h : heard)
        {
            const char* other = h.on == &kNetA ? "-b" : "-a";
            for (const char* kind : {"unicast", "subnet", "limited"}) CHILD_CHECK(!h.Has(std::string(kind) + other));
        }
        CHILD_CHECK(log.Text().find("are not heard") == std::string::npos);

        for (const Heard& h : heard) h.device->Running.SetSilently(false);
        controller->DeviceFrame();
        controller->DeviceFrame();
        CHILD_CHECK(!udpA->IsOpen() && !udpB->IsOpen() && !oscA->IsOpen() && !oscB->IsOpen() && !tuioA->IsOpen() &&
                    !tuioB->IsOpen());
        return 0;
    }));
}
}  // namespace

namespace
{
// A datagram socket of another program holding the limited broadcast address at a port the
// system picks; -1 when it cannot be made.
int HoldLimitedBroadcast(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    socklen_t size = sizeof at;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    {
        ::close(fd);
        return -1;
    }
    port = ntohs(at.sin_port);
    return fd;
}

// A receiver whose adapter's limited broadcasts cannot be heard (another program holds the
// port there) opens all the same and says so, in the program's log and in its own data log,
// where the operator looks when a broadcasting desk is not heard.
TEST_F(AdapterBroadcastTest, AReceiverThatCannotHearTheBroadcastsSaysSoInItsDataLog)
{
    if (::geteuid() != 0) GTEST_SKIP() << "an adapter in a network namespace needs root (ip netns, veth pairs)";
    EXPECT_CHILD_PASSED(OnTwoAdapters([this](TwoPeers&, vxtest::LogCapture& log) {

        struct Case
        {
            int32_t type;
            const char* name;
            int held = -1;
            int port = 0;
            VDeviceNode* device = nullptr;
        };
        Case cases[] = {{DeviceType_UdpReceiver, "UDP"}, {DeviceType_OscReceiver, "OSC"}, {DeviceType_TuioReceiver, "TUIO"}};
        for (Case& c : cases)
        {
            c.held = HoldLimitedBroadcast(c.port);
            CHILD_CHECK(c.held >= 0);
            c.device = AddReceiver(c.type, kNetA, c.port);
            CHILD_CHECK(c.device != nullptr);
        }
        // The first device frame applies Running, the second opens.
        controller->DeviceFrame();
        controller->DeviceFrame();
        bool told = true;
        for (const Case& c : cases)
        {
            const ScrollingLog* data = c.device->DataLog();
            const std::string text = data ? data->Text() : std::string();
            std::fprintf(stderr, "%s receiver's data log: \"%s\"\n", c.name, text.c_str());
            CHILD_CHECK(c.device->Running.Value());
            told = told && text.find("broadcasts to 255.255.255.255 are not heard") != std::string::npos;
        }
        CHILD_CHECK(log.Text().find("are not heard") != std::string::npos);
        CHILD_CHECK(told);

        for (Case& c : cases)
        {
            c.device->Running.SetSilently(false);
            ::close(c.held);
        }
        controller->DeviceFrame();
        controller->DeviceFrame();
        return 0;
    }));
}
}  // namespace
