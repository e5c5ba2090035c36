// The camera-tracking receivers that run on one network adapter (FreeD, stYpe, Mo-Sys and
// BlackTrax) on a machine with two adapters, in network namespaces of the test's own: trackers
// on a venue network commonly broadcast, so each receiver, made by the tracking devices'
// registration and opened on one adapter by the device framework, hears what is sent to the
// adapter's address and the broadcasts of that adapter's network (directed and limited), and
// none of the other adapter's broadcasts. The two peers are namespaces joined to this one by
// veth pairs.
#include "devices/DeviceTestKit.h"

#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceRunOn.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/freed/FreeDCodec.h"
#include "devices/tracking/mosys/F4Codec.h"
#include "devices/tracking/stype/StypeCodec.h"
#include "platform/NetworkInterfaces.h"
#include "support/OwnMulticastChild.h"
#include "support/TwoPeerNamespaces.h"
#include "support/RttrpPacketWriter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Octets = std::vector<uint8_t>;

// The two networks: this machine is .1 on both, each peer .2 on its own.
using Network = vxtest::PeerNetwork;
constexpr Network kNetA{"vxtra0", "vxtra1", "10.84.1.1", "10.84.1.2", "10.84.1.255"};
constexpr Network kNetB{"vxtrb0", "vxtrb1", "10.84.2.1", "10.84.2.2", "10.84.2.255"};

class TwoPeers : public vxtest::TwoPeerNamespaces
{
public:
    TwoPeers() : TwoPeerNamespaces("vxtr", kNetA, kNetB) {}
};

// One kind of tracker receiver: its device type, the port it is given, a datagram carrying a
// tag, and whether the receiver has the tagged datagram's data now.
struct TrackerKind
{
    const char* name;
    int32_t type;
    int port;
    std::function<Octets(int tag)> datagram;
    std::function<bool(VReceiverTrackerDeviceNode&, int tag)> has;
};

bool PositionXIs(VReceiverTrackerDeviceNode& d, int id, int tag)
{
    glm::vec3 p(0.0f);
    return d.GetTrackerPosition(id, p) && std::fabs(p.x - float(tag)) < 1e-3f;
}

std::vector<TrackerKind> Kinds()
{
    return {
        {"FreeD", DeviceType_FreeDReceiver, 24621,
         [](int tag) {
             vxfreed::FreeDPacket p;
             p.type = 0xD1;
             p.cameraId = 1;
             p.x = float(tag);
             return vxfreed::EncodeD1(p);
         },
         [](VReceiverTrackerDeviceNode& d, int tag) { return PositionXIs(d, 1, tag); }},
        {"stYpe", DeviceType_StypeReceiver, 24622,
         [](int tag) {
             vxstype::StypeFrame f;
             f.values[vxstype::StypeValue_X] = float(tag);
             return vxstype::EncodePacket(f, vxstype::StypeTimecode{});
         },
         [](VReceiverTrackerDeviceNode& d, int tag) { return PositionXIs(d, 0, tag); }},
        {"Mo-Sys", DeviceType_MoSysReceiver, 24623,
         [](int tag) {
             vxmosys::F4Frame f;
             f.cameraId = 1;
             f.x = float(tag);
             return vxmosys::EncodeF4(f);
         },
         [](VReceiverTrackerDeviceNode& d, int tag) { return PositionXIs(d, 1, tag); }},
        {"BlackTrax", DeviceType_RttrpReceiver, 24624,
         [](int tag) {
             return vxtest::RttrpPacket::Start(uint32_t(tag), 1)
                 .Trackable("T" + std::to_string(tag), 1)
                 .Centroid(1, 2, 3)
                 .Sized()
                 .bytes;
         },
         [](VReceiverTrackerDeviceNode& d, int tag) {
             glm::vec3 p(0.0f);
             return d.GetTrackerPositionByName("T" + std::to_string(tag), p);
         }},
    };
}

class TrackerBroadcastTest : public devtest::DeviceWorld
{
protected:
    void UseTheRealAdapters()
    {
        DeviceWorld::UseTheRealAdapters([] {
            RegisterTrackingDeviceMakers();
        });
    }
    // A receiver of the type as the Devices window adds it, to run on one adapter at a port.
    VReceiverTrackerDeviceNode* AddReceiver(int32_t type, const Network& on, int port)
    {
        return dynamic_cast<VReceiverTrackerDeviceNode*>(AddOnAdapter(type, on.adapter, port));
    }
    // Device frames until done, each followed by a look at what the receivers hold.
    bool FramesUntil(const std::function<bool()>& done, const std::function<void()>& afterFrame)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            controller->DeviceFrame();
            afterFrame();
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(TrackerBroadcastTest, TrackerReceiversHearTheirAdaptersBroadcastsAndNotTheOtherAdapters)
{
    if (::geteuid() != 0) GTEST_SKIP() << "two adapters in network namespaces need root (ip netns, veth pairs)";
    EXPECT_CHILD_PASSED(vxtest::RunInOwnRootNetwork([this] {
        TwoPeers peers;
        CHILD_CHECK(peers.made);
        CHILD_CHECK(peers.WaitUntilUp());
        UseTheRealAdapters();
        vxtest::LogCapture log;

        const std::vector<TrackerKind> kinds = Kinds();
        std::vector<VReceiverTrackerDeviceNode*> devices;
        for (const TrackerKind& k : kinds)
        {
            devices.push_back(AddReceiver(k.type, kNetA, k.port));
            CHILD_CHECK(devices.back() != nullptr);
        }
        // The first device frame applies Running, the second opens.
        controller->DeviceFrame();
        controller->DeviceFrame();
        for (VReceiverTrackerDeviceNode* d : devices) CHILD_CHECK(d->IsOpened());

        // Tags: 1 to the adapter's own address, 2 to its network's broadcast address, 3 to the
        // limited broadcast address, all from network A; 4 and 5 are the other network's
        // broadcasts, sent first so that they would be in by the time the others are heard.
        struct Send
        {
            const std::string* peer;
            const char* to;
            int tag;
            bool heard;  // whether the receiver on A should have it
        };
        const Send sends[] = {
            {&peers.b, kNetB.broadcast, 4, false}, {&peers.b, "255.255.255.255", 5, false},
            {&peers.a, kNetA.own, 1, true},        {&peers.a, kNetA.broadcast, 2, true},
            {&peers.a, "255.255.255.255", 3, true},
        };
        std::vector<std::set<int>> heard(kinds.size());
        const auto look = [&] {
            for (std::size_t i = 0; i < kinds.size(); ++i)
                for (const Send& s : sends)
                    if (kinds[i].has(*devices[i], s.tag)) heard[i].insert(s.tag);
        };
        // One datagram at a time, each waited for before the next, so that a receiver that
        // keeps only the newest record per camera cannot lose one to the next.
        for (const Send& s : sends)
        {
            for (const TrackerKind& k : kinds) CHILD_CHECK(TwoPeers::Send(*s.peer, s.to, k.port, k.datagram(s.tag)));
            if (!s.heard) continue;
            FramesUntil(
                [&] {
                    for (const std::set<int>& h : heard)
                        if (!h.count(s.tag)) return false;
                    return true;
                },
                look);
        }
        bool all = true;
        for (std::size_t i = 0; i < kinds.size(); ++i)
        {
            std::string got;
            for (int t : heard[i]) got += std::to_string(t) + " ";
            std::fprintf(stderr, "%s receiver on %s heard: %s\n", kinds[i].name, kNetA.adapter, got.c_str());
            for (const Send& s : sends)
                if (heard[i].count(s.tag) != (s.heard ? 1u : 0u)) all = false;
        }
        CHILD_CHECK(all);
        CHILD_CHECK(log.Text().find("are not heard") == std::string::npos);

        for (VReceiverTrackerDeviceNode* d : devices) d->Running.SetSilently(false);
        controller->DeviceFrame();
        controller->DeviceFrame();
        for (VReceiverTrackerDeviceNode* d : devices) CHILD_CHECK(!d->IsOpened());
        return 0;
    }));
}
}  // namespace
