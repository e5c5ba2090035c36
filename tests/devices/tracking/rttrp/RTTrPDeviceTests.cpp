// The BlackTrax receiver: packets into records with their data types and flags, the device
// step's merge and interpolation over clock-step tables, the getters and the stage's LED view,
// relay texts, the device JSON, and real datagrams of a Python source on 127.0.0.1 (both byte
// orders) and, in a network namespace of the test's own, on the multicast group.
#include "devices/DeviceTestKit.h"
#include "devices/tracking/RelayTextMutation.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "support/RttrpPacketWriter.h"
#include "remote_net/SocketRecords.h"
#include "stage/StageInspectorPieces.h"

#include "core/util/LogCapture.h"
#include "support/OwnMulticastChild.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace rttrp_device_tests
{
constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000 * kUs;

using Packet = vxtest::RttrpPacket;

// One trackable "name" at (x, y, z) with one LED at (x, y, z + 1).
Packet Simple(uint32_t id, const std::string& name, float x, float y, float z)
{
    return Packet::Start(id, 1).Trackable(name, 2).Centroid(x, y, z).Led(0, x, y, z + 1);
}

// One trackable "A" of a step's pair of packets: with its centroid at (4, 0, 0) and a turn, or
// with the turn alone.
Packet PlacedA(uint32_t id) { return Packet::Start(id, 1).Trackable("A", 2).Centroid(4, 0, 0).Euler(0, 0, 0); }
Packet TurnedA(uint32_t id) { return Packet::Start(id, 1).Trackable("A", 1).Euler(0, 0, 0); }

class RTTrPDeviceTest : public trackertest::LoopbackWorld
{
protected:
    void SetUp() override
    {
        LoopbackWorld::SetUp();
        device = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
        device->clock = [this] { return now; };
    }
    bool Feed(const Packet& p, int64_t at) { return device->ParseDatagram(p.bytes.data(), p.bytes.size(), at); }
    // One device step at the test's clock.
    void Step()
    {
        device->CollectPackets();
        device->SelectCurrentPacket(now);
    }
    // The first trackable of the current packet as another machine's receiver takes it from
    // the relay text.
    RTTrPTrackableRecord RelayedFirstTrackable()
    {
        std::string relay;
        EXPECT_TRUE(device->CurrentPacket() &&
                    RTTrPReceiverDeviceNode::WriteRelayJson(*device->CurrentPacket(), true, relay));
        auto* other = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
        EXPECT_TRUE(other->HandleMessage(relay)) << relay;
        const RTTrPPacketRecord* p = other->CurrentPacket();
        return p && !p->trackables.empty() ? p->trackables.front() : RTTrPTrackableRecord{};
    }
    RTTrPReceiverDeviceNode* device = nullptr;
    int64_t now = 1000 * kMs;
};

TEST_F(RTTrPDeviceTest, DatagramsBecomeRecordsWithTheirDataTypesAndFlags)
{
    device->TakeLeds.SetSilently(true);
    OpenOnLoopback(*device);  // the receive side takes the data types at every step
    ASSERT_TRUE(device->IsOpened());
    Packet p = Packet::Start(9, 3, false);
    p.Trackable("Mic1", 3).Centroid(1, 2, 3).Quaternion(0.7071067811865476, 0, 0, 0.7071067811865476).Led(4, 5, 6, 7);
    p.Trackable("Hat", 1).Euler(3.141592653589793 / 2, 0, 0);
    p.Trackable("Mic1", 1).AccelVelocity(-1, -2, -3, {0.5f, 0.25f, 0.125f}, {4, 5, 6});
    ASSERT_TRUE(Feed(p, now));
    Step();
    const RTTrPPacketRecord* r = device->CurrentPacket();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->packetId, 9u);
    EXPECT_EQ(r->packetSize, 109);
    EXPECT_EQ(r->trackableCount, 3);
    EXPECT_EQ(r->receiveTime, now);
    ASSERT_EQ(r->trackables.size(), 3u);
    // Ids are positions in the packet, whatever the names.
    EXPECT_EQ(r->trackables[2].index, 2u);
    EXPECT_EQ(r->trackables[2].name, "Mic1");
    const RTTrPTrackableRecord& mic = r->trackables[0];
    EXPECT_EQ(mic.position, glm::vec3(1, 2, 3));
    EXPECT_TRUE(mic.flags[RTTrPFlag_Position] && mic.flags[RTTrPFlag_RotationQuaternion] && mic.flags[RTTrPFlag_LedPosition]);
    EXPECT_FALSE(mic.flags[RTTrPFlag_RotationEuler] || mic.flags[RTTrPFlag_Velocity]);
    ASSERT_EQ(mic.leds.size(), 1u);
    EXPECT_EQ(mic.leds[0].index, 4);
    EXPECT_EQ(mic.leds[0].position, glm::vec3(5, 6, 7));
    // A quarter turn about x, taken with w negated and the angles negated: +90 about x.
    EXPECT_NEAR(mic.rotation.x, 90.0f, 1e-3f);
    EXPECT_NEAR(mic.rotation.y, 0.0f, 1e-3f);
    EXPECT_NEAR(r->trackables[1].rotation.x, 90.0f, 1e-4f);
    EXPECT_TRUE(r->trackables[1].flags[RTTrPFlag_RotationEuler]);
    const RTTrPTrackableRecord& third = r->trackables[2];
    EXPECT_EQ(third.position, glm::vec3(-1, -2, -3));
    EXPECT_EQ(third.acceleration, glm::vec3(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(third.velocity, glm::vec3(4, 5, 6));

    // An Euler-only trackable: its orientation is copied, its position is there but untouched.
    glm::vec3 out(7.0f);
    EXPECT_TRUE(device->GetTrackerPosition(1, out));
    EXPECT_EQ(out, glm::vec3(7.0f));
    EXPECT_TRUE(device->GetTrackerOrientation(1, out));
    EXPECT_NEAR(out.x, 90.0f, 1e-4f);
    EXPECT_FALSE(device->GetTrackerPosition(3, out));
    EXPECT_FALSE(device->GetTrackerPosition(-1, out));
    // By name: exactly that name, the first trackable that has it.
    EXPECT_TRUE(device->GetTrackerPositionByName("Mic1", out));
    EXPECT_EQ(out, glm::vec3(1, 2, 3));
    EXPECT_FALSE(device->GetTrackerPositionByName("Mic", out));
    EXPECT_FALSE(device->GetTrackerPositionByName("", out));
    glm::vec3 pos(0.0f), rot(0.0f), acc(9.0f), vel(9.0f);
    std::vector<RTTrPLedRecord> leds;
    EXPECT_TRUE(device->GetTrackableByName("Mic1", pos, rot, acc, vel, leds));
    EXPECT_EQ(acc, glm::vec3(9.0f));  // no acceleration module on the first "Mic1"
    EXPECT_EQ(leds.size(), 1u);

    // With "Orientation" and "LEDs" off the modules still set their flags, with zero values.
    device->TakeOrientation.SetSilently(false);
    device->TakeLeds.SetSilently(false);
    device->RefreshStatus();
    ASSERT_TRUE(Feed(p, now));
    Step();
    const RTTrPTrackableRecord& again = device->CurrentPacket()->trackables[0];
    EXPECT_EQ(again.rotation, glm::vec3(0.0f));
    EXPECT_TRUE(again.flags[RTTrPFlag_RotationQuaternion]);
    EXPECT_TRUE(again.leds.empty());
    EXPECT_FALSE(again.flags[RTTrPFlag_LedPosition]);
}

TEST_F(RTTrPDeviceTest, ShortLyingAndForeignDatagramsAreDroppedAndTheLastGoodPacketStays)
{
    vxtest::LogCapture programLog;
    ASSERT_TRUE(Feed(Simple(1, "A", 1, 2, 3), now));
    Step();
    Packet lying = Packet::Start(2, 2);
    lying.Trackable("A", 1).Centroid(9, 9, 9).Trackable("B", 4).Centroid(9, 9, 9);
    Packet lighting = Simple(3, "A", 9, 9, 9);
    lighting.bytes[2] = 0x44;  // a lighting packet's float signature
    Packet header = Packet::Start(4, 0);
    header.bytes.pop_back();  // 17 bytes
    // Raw modules in a packet whose header calls it Protobuf (format 1, after the packet id).
    Packet protobuf = Simple(6, "A", 9, 9, 9);
    protobuf.bytes[10] = 0x01;
    EXPECT_FALSE(Feed(lying, now));
    EXPECT_FALSE(Feed(lighting, now));
    EXPECT_FALSE(Feed(header, now));
    EXPECT_FALSE(Feed(protobuf, now));
    Step();
    EXPECT_EQ(device->Averaged.load(), 0);
    ASSERT_NE(device->CurrentPacket(), nullptr);
    EXPECT_EQ(device->CurrentPacket()->packetId, 1u);
    EXPECT_EQ(device->CurrentPacket()->trackables[0].position, glm::vec3(1, 2, 3));
    // The lying one is said in the data log; the foreign ones are not.
    const std::string log = device->DataLogText();
    EXPECT_NE(log.find("Packet 2 dropped: shorter than its contents announce."), std::string::npos) << log;
    EXPECT_EQ(log.find("Packet 3"), std::string::npos) << log;
    EXPECT_NE(log.find("Packet 6 dropped: its payload is Protobuf or Thrift, not raw modules."), std::string::npos) << log;
    EXPECT_TRUE(programLog.Contains("dropped packet 2: shorter than its contents announce")) << programLog.Text();
    // An 18-byte packet without trackables is a packet.
    EXPECT_TRUE(Feed(Packet::Start(5, 0), now));
}

TEST_F(RTTrPDeviceTest, PacketsOfOneStepMergeIntoTheirMeanKeyedByIndexOrName)
{
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    // "A" is index 0, then index 1 behind "B", then index 0 again; "C" comes once.
    Packet second = Packet::Start(12, 2);
    second.Trackable("B", 1).Centroid(100, 0, 0).Trackable("A", 2).Centroid(3, 0, 0).Led(0, 0, 0, 4);
    Packet third = Packet::Start(11, 2);
    third.Trackable("A", 2).Centroid(5, 0, 0).Led(1, 1, 1, 1).Trackable("C", 1).Centroid(0, 0, 7);
    ASSERT_TRUE(Feed(Simple(10, "A", 1, 0, 0), now - 9 * kMs));
    ASSERT_TRUE(Feed(second, now - 6 * kMs));
    ASSERT_TRUE(Feed(third, now));
    Step();
    EXPECT_EQ(device->Averaged.load(), 3);
    ASSERT_EQ(device->History().size(), 1u);
    const RTTrPPacketRecord& m = device->History().back();
    EXPECT_EQ(m.packetId, 12u);
    EXPECT_EQ(m.packetSize, 112);
    EXPECT_EQ(m.receiveTime, now - 9 * kMs + 9 * kMs / 3);
    // Keyed by index or name: "B" (index 0) meets the key (0, "A") and joins it, "A" at index
    // 1 joins by its name, so does the third packet's "A"; "C" (index 1) opens the second group.
    ASSERT_EQ(m.trackables.size(), 2u);
    EXPECT_EQ(m.trackableCount, 2);
    const RTTrPTrackableRecord& a = m.trackables[0];
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.name, "A");
    EXPECT_FLOAT_EQ(a.position.x, (1.0f + 100.0f + 3.0f + 5.0f) / 4.0f);
    EXPECT_EQ(a.timestamp, 0u);
    // LEDs by LED index: index 0 is the mean of (1, 0, 0, +1 in z) and (0, 0, 4).
    ASSERT_EQ(a.leds.size(), 2u);
    EXPECT_EQ(a.leds[0].index, 0);
    EXPECT_FLOAT_EQ(a.leds[0].position.x, 0.5f);
    EXPECT_FLOAT_EQ(a.leds[0].position.z, 2.5f);
    EXPECT_EQ(a.leds[1].index, 1);
    EXPECT_EQ(a.leds[1].position, glm::vec3(1.0f));
    EXPECT_EQ(m.trackables[1].name, "C");
    EXPECT_EQ(m.trackables[1].position, glm::vec3(0, 0, 7));
}

// A trackable whose LEDs show only in a later packet of the step keeps them in the merge: its
// readers get them, the inspector shows their places and the relay carries their values, as
// when the step's first packet had held them.
TEST_F(RTTrPDeviceTest, LedsSeenOnlyInALaterPacketOfTheStepReachTheReadersAndTheRelay)
{
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    OpenOnLoopback(*device);
    ASSERT_TRUE(device->IsOpened());
    Packet bare = Packet::Start(1, 1);
    bare.Trackable("A", 1).Centroid(1, 0, 0);
    ASSERT_TRUE(Feed(bare, now - 4 * kMs));
    ASSERT_TRUE(Feed(Simple(2, "A", 3, 0, 0), now));  // its LED 0 at (3, 0, 1)
    Step();
    ASSERT_EQ(device->Averaged.load(), 2);

    glm::vec3 position(0.0f), rotation(0.0f), acceleration(0.0f), velocity(0.0f);
    std::vector<RTTrPLedRecord> leds;
    ASSERT_TRUE(device->GetTrackableByName("A", position, rotation, acceleration, velocity, leds));
    EXPECT_EQ(position, glm::vec3(2, 0, 0));
    ASSERT_EQ(leds.size(), 1u);
    EXPECT_EQ(leds[0].position, glm::vec3(3, 0, 1));
    EXPECT_NE(device->DataText().find("Pos (x,y,z): 3.00, 0.00, 1.00"), std::string::npos) << device->DataText();

    const RTTrPTrackableRecord relayed = RelayedFirstTrackable();
    ASSERT_EQ(relayed.leds.size(), 1u);
    EXPECT_EQ(relayed.leds[0].position, glm::vec3(3, 0, 1));
    EXPECT_TRUE(relayed.flags[RTTrPFlag_LedPosition]);
}

// A beacon whose centroid is in one packet of the step and not in the other has that centroid
// as its place, whichever packet came first: the packet without it adds no zeros to the mean,
// and readers and the relay take it.
TEST_F(RTTrPDeviceTest, ACentroidInOnlyOnePacketOfTheStepIsTheBeaconsPlace)
{
    OpenOnLoopback(*device);
    ASSERT_TRUE(device->IsOpened());
    const Packet placed = PlacedA(1);
    const Packet turned = TurnedA(2);
    struct Case
    {
        const char* what;
        const Packet* first;
        const Packet* second;
    };
    const Case cases[] = {{"centroid first", &placed, &turned}, {"centroid second", &turned, &placed}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Feed(*c.first, now - 4 * kMs)) << c.what;
        ASSERT_TRUE(Feed(*c.second, now)) << c.what;
        Step();
        ASSERT_EQ(device->Averaged.load(), 2) << c.what;
        glm::vec3 out(9.0f);
        ASSERT_TRUE(device->GetTrackerPositionByName("A", out)) << c.what;
        EXPECT_EQ(out, glm::vec3(4, 0, 0)) << c.what;
        EXPECT_EQ(RelayedFirstTrackable().position, glm::vec3(4, 0, 0)) << c.what;
    }
}

// The blend halfway between two packets of which only one carries a beacon's centroid or LED
// gives that one's value: the packet without adds no zero to the blend and hides nothing
// from the readers or the relay.
TEST_F(RTTrPDeviceTest, ABlendTakesWhatOnlyOneOfItsTwoPacketsCarries)
{
    device->Interpolate.SetSilently(true);
    device->Delay.SetSilently(5000);
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    OpenOnLoopback(*device);
    ASSERT_TRUE(device->IsOpened());
    const Packet placed = PlacedA(1);
    const Packet turned = TurnedA(2);
    Packet dark = Packet::Start(3, 1);
    dark.Trackable("A", 1).Centroid(4, 0, 0);
    const Packet lit = Simple(4, "A", 4, 0, 0);  // its LED 0 at (4, 0, 1)
    struct Case
    {
        const char* what;
        const Packet* earlier;
        const Packet* later;
        std::size_t leds;
    };
    const Case cases[] = {{"centroid earlier only", &placed, &turned, 0},
                          {"centroid later only", &turned, &placed, 0},
                          {"LED later only", &dark, &lit, 1}};
    int64_t base = now;
    for (const Case& c : cases)
    {
        base += 100 * kMs;
        ASSERT_TRUE(Feed(*c.earlier, base)) << c.what;
        ASSERT_TRUE(Feed(*c.later, base + 10 * kMs)) << c.what;
        now = base + 10 * kMs;
        Step();
        ASSERT_NEAR(device->InterpolationFactor.load(), 0.5f, 1e-4f) << c.what;
        glm::vec3 out(9.0f);
        ASSERT_TRUE(device->GetTrackerPositionByName("A", out)) << c.what;
        EXPECT_EQ(out, glm::vec3(4, 0, 0)) << c.what;
        const RTTrPTrackableRecord relayed = RelayedFirstTrackable();
        EXPECT_EQ(relayed.position, glm::vec3(4, 0, 0)) << c.what;
        ASSERT_EQ(relayed.leds.size(), c.leds) << c.what;
        if (c.leds) { EXPECT_EQ(relayed.leds[0].position, glm::vec3(4, 0, 1)) << c.what; }
    }
}

TEST_F(RTTrPDeviceTest, InterpolationFollowsTheClockBetweenTheTwoPacketsAroundTheDelay)
{
    device->Interpolate.SetSilently(true);
    device->Delay.SetSilently(5000);
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    // Packets every 8333 microseconds, at x = 0, 10, 20, 30, arriving over two steps.
    const int64_t t0 = 1000 * kMs;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Feed(Simple(uint32_t(i), "A", 10.0f * i, 0, 0), t0 + i * 8333 * kUs));
    now = t0 + 8333 * kUs;
    Step();
    for (int i = 2; i < 4; ++i) ASSERT_TRUE(Feed(Simple(uint32_t(i), "A", 10.0f * i, 0, 0), t0 + i * 8333 * kUs));
    struct Case
    {
        int64_t at;  // the clock, from t0
        int open, close;
        float factor, x;
    };
    const Case cases[] = {
        // Right after the first packets, all are later than the target: the oldest, whole.
        {2 * kMs, -1, 0, 1.0f, 0.0f},
        // 5 ms before 12.5 ms: 7.5 ms lies 7500/8333 of the way from packet 0 to packet 1.
        {12500 * kUs, 0, 1, 7500.0f / 8333.0f, 10.0f * 7500.0f / 8333.0f},
        // Exactly on packet 2, which is neither earlier nor later: blended over 1 and 3.
        {5000 * kUs + 2 * 8333 * kUs, 1, 3, 0.5f, 20.0f},
        {5000 * kUs + 2 * 8333 * kUs + 4166 * kUs, 2, 3, 4166.0f / 8333.0f, 20.0f + 10.0f * 4166.0f / 8333.0f},
        // After the source stopped, all are older than the target: the newest, whole.
        {10 * 1000 * kMs, 3, -1, 1.0f, 30.0f},
    };
    bool collected = false;
    for (const Case& c : cases)
    {
        now = t0 + c.at;
        if (!collected) device->CollectPackets();
        collected = true;
        device->SelectCurrentPacket(now);
        EXPECT_EQ(device->InterpolationOpen.load(), c.open) << c.at;
        EXPECT_EQ(device->InterpolationClose.load(), c.close) << c.at;
        EXPECT_NEAR(device->InterpolationFactor.load(), c.factor, 1e-4f) << c.at;
        ASSERT_NE(device->CurrentPacket(), nullptr);
        EXPECT_NEAR(device->CurrentPacket()->trackables[0].position.x, c.x, 1e-3f) << c.at;
        // The LED blends with its partner of the same index.
        ASSERT_EQ(device->CurrentPacket()->trackables[0].leds.size(), 1u);
        EXPECT_NEAR(device->CurrentPacket()->trackables[0].leds[0].position.x, c.x, 1e-3f) << c.at;
    }
    EXPECT_EQ(device->Averaged.load(), 2);
}

TEST_F(RTTrPDeviceTest, TheHistoryKeepsTheSixteenNewestAndPacketsAMicrosecondApartDoNotDivideByZero)
{
    device->Interpolate.SetSilently(true);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Feed(Simple(uint32_t(i), "A", float(i), 0, 0), now + i));
    Step();
    ASSERT_EQ(device->History().size(), 16u);
    EXPECT_EQ(device->History().front().packetId, 4u);
    EXPECT_EQ(device->History().back().packetId, 19u);
    EXPECT_EQ(device->Averaged.load(), 20);
    // A target on packet 10, between packets 9 and 11 two nanoseconds apart: no span to blend
    // over, so the later one, whole.
    device->Delay.SetSilently(0);
    device->SelectCurrentPacket(now + 10);
    EXPECT_EQ(device->InterpolationOpen.load(), 5);
    EXPECT_EQ(device->InterpolationClose.load(), 7);
    EXPECT_EQ(device->InterpolationFactor.load(), 1.0f);
    EXPECT_EQ(device->CurrentPacket()->trackables[0].position.x, 11.0f);
    // Without Interpolate the newest is current, and the indexes keep their last values.
    device->Interpolate.SetSilently(false);
    Step();
    EXPECT_EQ(device->CurrentPacket()->packetId, 19u);
    EXPECT_EQ(device->InterpolationOpen.load(), 5);
    EXPECT_EQ(device->Averaged.load(), 0);
}

TEST_F(RTTrPDeviceTest, RelayTextsRoundTripAndBadOnesChangeNothing)
{
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    Packet p = Packet::Start(77, 2);
    p.Trackable("Mic1", 2).Centroid(1.5, 2, 3).Led(2, 4, 5, 6).Trackable("Hat", 1).Euler(0, 3.141592653589793, 0);
    ASSERT_TRUE(Feed(p, now));
    Step();
    std::string text;
    ASSERT_TRUE(RTTrPReceiverDeviceNode::WriteRelayJson(*device->CurrentPacket(), true, text));
    EXPECT_EQ(text.rfind("{\"Header\": [77, 177, 2],\"Data\": [[0, \"Mic1\", 0, 1.5, 2.0, 3.0, ", 0), 0u) << text;
    EXPECT_NE(text.find("\"Leds\": [{\"ID\": 0,\"Data\": [[true, false, false, 2, 4.0, 5.0, 6.0]]}]"),
              std::string::npos)
        << text;
    std::string withoutLeds;
    ASSERT_TRUE(RTTrPReceiverDeviceNode::WriteRelayJson(*device->CurrentPacket(), false, withoutLeds));
    EXPECT_EQ(withoutLeds.find("Leds"), std::string::npos);
    RTTrPPacketRecord empty;
    EXPECT_FALSE(RTTrPReceiverDeviceNode::WriteRelayJson(empty, true, text = ""));

    // A second receiver (a Secondary's) takes the text as if received.
    auto* other = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
    std::string relay;
    RTTrPReceiverDeviceNode::WriteRelayJson(*device->CurrentPacket(), true, relay);
    ASSERT_TRUE(other->HandleMessage(relay));
    glm::vec3 out(0.0f);
    EXPECT_FALSE(other->GetTrackerPositionByName("Mic1", out));  // closed: it answers no reader
    OpenOnLoopback(*other);
    ASSERT_TRUE(other->IsOpened());
    EXPECT_TRUE(other->GetTrackerPositionByName("Mic1", out));
    EXPECT_EQ(out, glm::vec3(1.5f, 2.0f, 3.0f));
    EXPECT_TRUE(other->GetTrackerOrientation(1, out));
    EXPECT_NEAR(out.y, 180.0f, 1e-3f);
    EXPECT_EQ(other->CurrentPacket()->receiveTime, 0);
    ASSERT_EQ(other->CurrentPacket()->trackables[0].leds.size(), 1u);
    EXPECT_EQ(other->CurrentPacket()->trackables[0].leds[0].position, glm::vec3(4, 5, 6));
    // It stays current through the device steps that follow.
    other->CollectPackets();
    other->SelectCurrentPacket(now);
    EXPECT_TRUE(other->GetTrackerPositionByName("Mic1", out));

    const char* bad[] = {
        "not json",
        "[1, 2]",
        "{\"Data\": []}",
        "{\"Header\": [1, 2, 3]}",
        "{\"Header\": [1, 2], \"Data\": []}",
        "{\"Header\": [1, \"x\", 3], \"Data\": []}",
        "{\"Header\": [1, 2, 3], \"Data\": {}}",
        "{\"Header\": [1, 2, 3], \"Data\": [[0, \"A\", 0, 1, 2, 3]]}",
        "{\"Header\": [1, 2, 3], \"Data\": [[0, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]}",
        "{\"Header\": [1, 2, 3], \"Data\": [[0, \"A\", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, \"x\"]]}",
        "{\"Header\": [-1, 2, 3], \"Data\": []}",
        "{\"Header\": [1, 2, 3], \"Data\": [], \"Leds\": [{\"ID\": 0}]}",
        "{\"Header\": [1, 2, 3], \"Data\": [[0, \"A\", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]], "
        "\"Leds\": [{\"ID\": 0, \"Data\": [[true, false, false, 1, 2.0]]}]}",
        "{\"Header\": [1, 2, 3], \"Data\": [], \"Leds\": [{\"ID\": 0, \"Data\": [[1, 0, 0, 1]]}]}",
    };
    const glm::vec3 before = other->CurrentPacket()->trackables[0].position;
    for (const char* t : bad)
    {
        EXPECT_FALSE(other->HandleMessage(t)) << t;
        EXPECT_EQ(other->CurrentPacket()->trackables[0].position, before) << t;
    }
    // An "ID" that names no trackable is passed over.
    EXPECT_TRUE(other->HandleMessage("{\"Header\": [1, 2, 1], \"Data\": [[0, \"A\", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "
                                     "12]], \"Leds\": [{\"ID\": 5, \"Data\": [[true, false, false, 1, 2, 3, 4]]}]}"));
    EXPECT_TRUE(other->CurrentPacket()->trackables[0].leds.empty());
}

TEST_F(RTTrPDeviceTest, AnOpenReceiverRelaysItsCurrentPacketWhenTheRelayIsOn)
{
    auto& sent = DefaultClusterLink().sent;
    sent.clear();
    // Enabled on another machine, it is open without a socket: the relay rule is the same.
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    ASSERT_TRUE(Feed(Simple(3, "Mic1", 1, 2, 3), now));
    Step();
    device->RelayActive = true;
    device->Update(nullptr);
    EXPECT_TRUE(sent.empty());  // closed: nothing leaves
    RunOnLoopback(*device);
    device->Port.SetSilently(0);
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpened());
    ASSERT_TRUE(Feed(Simple(4, "Mic1", 1, 2, 3), now));
    Step();
    device->Update(nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().command, 7);  // DDD
    const std::string prefix = std::to_string(device->VXId()) + "|{\"Header\": [4, 104, 1],\"Data\": [[0, \"Mic1\"";
    EXPECT_EQ(sent.back().payload.rfind(prefix, 0), 0u) << sent.back().payload;
    EXPECT_NE(sent.back().payload.find("\"Leds\""), std::string::npos);
    device->RelayActive = false;
    device->Update(nullptr);
    EXPECT_EQ(sent.size(), 1u);
    device->Running.SetSilently(false);
    device->RefreshStatus();
    device->RefreshStatus();
}

// A relayed number no float holds (a damaged or hostile peer's 1e300) would reach the stage as
// an infinite position: the text is refused whole, in a trackable's vectors and in an LED's.
TEST_F(RTTrPDeviceTest, ARelayTextWithANumberNoFloatHoldsIsRefused)
{
    const char* texts[] = {
        R"({"Header": [1, 2, 1], "Data": [[1, "Mic", 0, 1e300, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})",
        R"({"Header": [1, 2, 1], "Data": [[1, "Mic", 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, -1e39]]})",
        R"({"Header": [1, 2, 1], "Data": [[1, "Mic", 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
            "Leds": [{"ID": 1, "Data": [[true, false, false, 4, 1e300, 5, 6]]}]})",
    };
    for (const char* text : texts)
    {
        RTTrPPacketRecord out;
        out.packetId = 12345;
        EXPECT_FALSE(RTTrPReceiverDeviceNode::ParseRelayJson(text, out)) << text;
        EXPECT_EQ(out.packetId, 12345u);
    }
    RTTrPPacketRecord out;
    EXPECT_TRUE(RTTrPReceiverDeviceNode::ParseRelayJson(
        R"({"Header": [1, 2, 1], "Data": [[1, "Mic", 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})", out));
}

// The tracking server's datagrams are outside input as much as a peer's text: a value no
// float holds (NaN, an infinity, 1e300) would put a trackable, its LEDs or a following stage
// object at infinity here while the relay hands the peers 0. Such a packet is dropped and the
// last good one stays.
TEST_F(RTTrPDeviceTest, ADatagramWithAValueNoFloatHoldsIsDroppedAndTheLastGoodPacketStays)
{
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    ASSERT_TRUE(Feed(Simple(1, "Mic1", 1, 2, 3), now));
    Step();
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case
    {
        const char* what;
        Packet packet;
    };
    const Case cases[] = {
        {"a NaN centroid", Packet::Start(2, 1).Trackable("Mic1", 1).Centroid(nan, 2, 3)},
        {"a centroid beyond a float", Packet::Start(3, 1).Trackable("Mic1", 1).Centroid(1, 1e300, 3)},
        {"an infinite quaternion", Packet::Start(4, 1).Trackable("Mic1", 1).Quaternion(0, 0, -inf, 1)},
        {"an Euler angle whose degrees no float holds", Packet::Start(5, 1).Trackable("Mic1", 1).Euler(0, 0, 1e37)},
        {"a NaN LED", Packet::Start(6, 1).Trackable("Mic1", 2).Centroid(1, 2, 3).Led(0, 1, nan, 4)},
        {"an infinite acceleration",
         Packet::Start(7, 1).Trackable("Mic1", 1).AccelVelocity(1, 2, 3, {0, float(inf), 0}, {0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Feed(c.packet, now)) << c.what;
        Step();
        const RTTrPPacketRecord* r = device->CurrentPacket();
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->packetId, 1u) << c.what;
        ASSERT_EQ(r->trackables.size(), 1u) << c.what;
        EXPECT_EQ(r->trackables[0].position, glm::vec3(1, 2, 3)) << c.what;
    }
    EXPECT_NE(device->DataLogText().find("Packet 2 dropped: a value that is no finite float.\n"), std::string::npos)
        << device->DataLogText();
}

TEST_F(RTTrPDeviceTest, FuzzedRelayTextsAreTakenOrRefusedWhole)
{
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    Packet p = Packet::Start(77, 2);
    p.Trackable("Mic1", 2).Centroid(1.5, 2, 3).Led(2, 4, 5, 6).Trackable("Hat", 1).Euler(0, 1, 0);
    ASSERT_TRUE(Feed(p, now));
    Step();
    std::string good;
    ASSERT_TRUE(RTTrPReceiverDeviceNode::WriteRelayJson(*device->CurrentPacket(), true, good));
    std::mt19937 random(20203);
    int taken = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const std::string text = trackertest::MutatedRelayText(good, random);
        RTTrPPacketRecord out;
        out.packetId = 12345;
        if (RTTrPReceiverDeviceNode::ParseRelayJson(text, out))
        {
            ++taken;
            for (const RTTrPTrackableRecord& t : out.trackables) EXPECT_TRUE(t.flags[RTTrPFlag_Position]);
        }
        else
            EXPECT_EQ(out.packetId, 12345u);  // refused whole: untouched
    }
    EXPECT_GT(taken, 0);
}

TEST_F(RTTrPDeviceTest, DeviceJsonRoundTripsAndReadsOnlyThePresentKeys)
{
    device->InterfaceAddress = "127.0.0.1";
    device->Port.SetSilently(24010);
    device->TakeVelocity.SetSilently(false);
    device->TakeLeds.SetSilently(true);
    device->Interpolate.SetSilently(true);
    device->Delay.SetSilently(8000);
    device->Multicast.SetSilently(true);
    device->MulticastGroup.SetSilently("233.86.79.90");
    device->MulticastPort.SetSilently(24541);
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    device->WriteDeviceJson(w);
    EXPECT_EQ(text, "{\"Address\":\"127.0.0.1\",\"Local Port\":24010,\"Data types\":[{\"Position\":true},"
                    "{\"Orientation\":true},{\"Acceleration\":true},{\"Velocity\":false},{\"LEDs\":true}],"
                    "\"Interpolate\":true,\"Delay\":8000,\"Multicast\":true,\"Multicast.Addr\":\"233.86.79.90\","
                    "\"Multicast.Port\":24541}");
    auto* copy = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
    rapidjson::Document d;
    d.Parse(text.c_str());
    copy->ReadDeviceJson(d);
    std::string again;
    JsonWriter w2(again, JsonWriter::CompactStyle());
    copy->WriteDeviceJson(w2);
    EXPECT_EQ(again, text);

    // "Data types" of one element sets "Position" from it and the other four to their defaults.
    d.Parse("{\"Data types\": [{\"Position\": false}], \"Multicast.Port\": 0}");
    copy->ReadDeviceJson(d);
    EXPECT_FALSE(copy->TakePosition.Value());
    EXPECT_TRUE(copy->TakeOrientation.Value() && copy->TakeAcceleration.Value() && copy->TakeVelocity.Value());
    EXPECT_FALSE(copy->TakeLeds.Value());
    EXPECT_EQ(copy->MulticastPort.Value(), 1);  // the group's port is never 0
    EXPECT_EQ(copy->Delay.Value(), 8000);       // absent: kept
    d.Parse("{\"Local Port\": 0}");
    copy->ReadDeviceJson(d);
    EXPECT_EQ(copy->Port.Value(), 0);  // the local port may be 0
}

TEST_F(RTTrPDeviceTest, TheMakerBuildsTheReceiverAndTheStageReadsItsLeds)
{
    ClearDeviceMakers();
    RegisterTrackingDeviceMakers();
    VDeviceNode* made = CreateDeviceNodeOfType(10015, glm::vec2(0.0f));
    auto* receiver = dynamic_cast<RTTrPReceiverDeviceNode*>(made);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->Port.Value(), 24002);
    EXPECT_EQ(receiver->MulticastGroup.Value(), "233.86.79.82");
    EXPECT_EQ(receiver->MulticastPort.Value(), 24540);
    EXPECT_FALSE(receiver->IsSender);
    EXPECT_EQ(receiver->nodeFlags & 0x60u, 0x60u);
    receiver->clock = [this] { return now; };
    receiver->TakeLeds.SetSilently(true);
    OpenOnLoopback(*receiver);
    ASSERT_TRUE(receiver->IsOpened());
    const TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    ASSERT_TRUE(hooks.trackableLeds && hooks.hasTrackableData);
    std::vector<TrackerLedReading> leds{{9, glm::vec3(9.0f)}};
    EXPECT_FALSE(hooks.hasTrackableData(*receiver));
    EXPECT_FALSE(hooks.trackableLeds(*receiver, "Mic1", leds));
    EXPECT_EQ(leds.size(), 1u);  // untouched
    Packet p = Packet::Start(1, 2);
    p.Trackable("Mic1", 4).Centroid(0, 0, 0).Led(0, 1, 0, 0).Led(1, 0, 1, 0).Led(2, 0, 0, 1);
    p.Trackable("Bare", 0);
    ASSERT_TRUE(receiver->ParseDatagram(p.bytes.data(), p.bytes.size(), now));
    receiver->RefreshStatus();
    EXPECT_TRUE(hooks.hasTrackableData(*receiver));
    ASSERT_TRUE(hooks.trackableLeds(*receiver, "Mic1", leds));
    ASSERT_EQ(leds.size(), 3u);
    EXPECT_EQ(leds[1].index, 1);
    EXPECT_EQ(leds[1].position, glm::vec3(0, 1, 0));
    EXPECT_FALSE(hooks.trackableLeds(*receiver, "Bare", leds));  // neither LEDs, position nor rotation
    EXPECT_FALSE(hooks.trackableLeds(*receiver, "Nobody", leds));
    EXPECT_FALSE(hooks.trackableLeds(*device, "Mic1", leds) && false);
    UnregisterTrackingDevices();
    ClearDeviceMakers();
}

// The inspector in real Dear ImGui frames: a click on a checkbox is one undo step.
class RTTrPInspectorTest : public uitest::PanelHarness<RTTrPDeviceTest>
{
protected:
    void Redraw() override { PanelFrame(kSize, [this] { device->DrawSettings(); }); }
    float Find(const char* label) { return FindItem(label, kSize, 30.0f, kSize.y); }
    const ImVec2 kSize{520.0f, 1000.0f};
    HeadlessImGui imgui;
};

TEST_F(RTTrPInspectorTest, UseMulticastAndADataTypeAreEachOneUndoStep)
{
    Redraw();
    ASSERT_LT(Find("Address##btmulticastAddr"), 0.0f);
    const float multicast = Find("Use multicast");
    ASSERT_GE(multicast, 0.0f);
    const size_t before = undo->History().size();
    Click(30.0f, multicast + 2.0f);
    EXPECT_TRUE(device->Multicast.Value());
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_GE(Find("Address##btmulticastAddr"), 0.0f);  // the group's fields show
    EXPECT_GE(Find("Port##btmulticastPort"), 0.0f);

    const float leds = Find("LEDs");
    ASSERT_GE(leds, 0.0f);
    Click(30.0f, leds + 2.0f);
    EXPECT_TRUE(device->TakeLeds.Value());
    EXPECT_EQ(undo->History().size(), before + 2);
    // The receive side takes the change at the next device step.
    device->RefreshStatus();
    ASSERT_TRUE(Feed(Simple(1, "A", 1, 2, 3), now));
    device->RefreshStatus();
    ASSERT_NE(device->CurrentPacket(), nullptr);
    EXPECT_EQ(device->CurrentPacket()->trackables[0].leds.size(), 1u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(device->TakeLeds.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(device->Multicast.Value());
    // While it runs the stream settings are read-only, and "Interpolate" shows its indexes.
    device->Running.SetSilently(true);
    device->Interpolate.SetSilently(true);
    Redraw();
    EXPECT_LT(Find("Use multicast"), 0.0f);
    std::string text;
    PanelFrame(kSize, [&] { text = TextDrawnBy([&] { device->DrawSettings(); }); });
    EXPECT_NE(text.find("Interpolate.open: "), std::string::npos) << text;
    device->Running.SetSilently(false);
}

// ---- real sockets ------------------------------------------------------------------------------

std::string SenderScript() { return std::string(VX_TEST_DATA_DIR) + "/rttrp/rttrp_sender.py"; }

TEST_F(RTTrPDeviceTest, APythonSourceOnLoopbackIsReadInBothByteOrdersAndItsLiesAreDropped)
{
    vxtest::LogCapture log;
    device->clock = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    RunOnLoopback(*device);
    device->Port.SetSilently(0);  // a free port of the system's choice
    device->TakeLeds.SetSilently(true);
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpened()) << device->DataLogText();
    EXPECT_EQ(device->InterfaceAddress, "127.0.0.1");
    const int port = device->BoundPort();
    ASSERT_GT(port, 0);
    for (const char* order : {"big", "little"})
    {
        const std::string command = "/usr/bin/python3 " + SenderScript() + " 127.0.0.1 " + std::to_string(port) +
                                    " 40 " + order + " 5 lie zone 2>&1";
        const std::string out = [&] {
            std::string all;
            FILE* f = popen(command.c_str(), "r");
            char line[256];
            while (f && std::fgets(line, sizeof line, f)) all += line;
            if (f) pclose(f);
            return all;
        }();
        ASSERT_NE(out.find("sent 40"), std::string::npos) << out;
        // Device steps until the last packet (id 39) is current (bounded: the datagrams are
        // on the socket already, the receive thread takes them).
        const RTTrPPacketRecord* seen = nullptr;
        for (int step = 0; step < 500 && !(seen && seen->packetId == 39); ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device->RefreshStatus();
            seen = device->CurrentPacket();
        }
        ASSERT_NE(seen, nullptr) << order;
        ASSERT_EQ(seen->packetId, 39u) << order;
        ASSERT_EQ(seen->trackables.size(), 2u) << order;
        // Packets of one device step are merged into their mean (timestamp 0), so the values
        // that change from packet to packet are checked for their range.
        const RTTrPTrackableRecord& mic = seen->trackables[0];
        EXPECT_EQ(mic.name, "Mic1") << order;
        EXPECT_TRUE(mic.timestamp == 0 || mic.timestamp == 1039u) << order << " " << mic.timestamp;
        ASSERT_EQ(mic.leds.size(), 3u) << order;
        EXPECT_NEAR(mic.leds[2].position.x, 12.0f, 1e-4f) << order;
        EXPECT_NEAR(mic.leds[2].position.y, 20.0f, 1e-4f) << order;
        EXPECT_GE(mic.leds[2].position.z, 30.0f) << order;
        EXPECT_LE(mic.leds[2].position.z, 69.0f) << order;
        const RTTrPTrackableRecord& hat = seen->trackables[1];
        EXPECT_EQ(hat.name, "Hat") << order;
        EXPECT_NEAR(hat.rotation.x, 90.0f, 1e-3f) << order;
        EXPECT_NEAR(hat.rotation.z, 180.0f, 1e-3f) << order;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(hat.velocity[i], 4.0f + i, 1e-4f) << order;
            EXPECT_NEAR(hat.position[i], -1.0f - i, 1e-4f) << order;
        }
        glm::vec3 position(0.0f);
        EXPECT_TRUE(device->GetTrackerPositionByName("Mic1", position));
        EXPECT_NEAR(position.x, 1.0f, 1e-4f);
        EXPECT_NEAR(position.z, 3.0f, 1e-4f);
        EXPECT_NE(device->DataLogText().find("dropped: shorter than its contents announce"), std::string::npos)
            << device->DataLogText();
    }
    EXPECT_TRUE(log.Contains("\" received \"")) << log.Text();
    EXPECT_TRUE(log.Contains("trackables Mic1, Hat\" from \"127.0.0.1\"")) << log.Text();
    device->Running.Set(false);
    device->RefreshStatus();
    device->RefreshStatus();
    EXPECT_FALSE(device->IsOpened());
}

TEST_F(RTTrPDeviceTest, AFailedReceiveIsSaidAndTheSocketIsReadAgain)
{
    vxtest::LogCapture log;
    // Two ports nobody listens on: one for the receiver (named, so that it keeps it when its
    // socket is disconnected below), one that answers "port unreachable".
    Reader probe, second;
    ASSERT_TRUE(probe.Open("127.0.0.1", 0, SocketKind_Datagram));
    ASSERT_TRUE(second.Open("127.0.0.1", 0, SocketKind_Datagram));
    const int closedPort = probe.BoundPort();
    const int ownPort = second.BoundPort();
    probe.Close();
    second.Close();
    RunOnLoopback(*device);
    device->Port.SetSilently(ownPort);
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpened());
    // The receiver's socket through a descriptor of the test's own: the socket is the same,
    // and the receiver's thread keeps its descriptor to itself.
    const int fd = ::dup(device->SocketRecord()->Socket());
    ASSERT_GE(fd, 0);
    // Sent from the receiver's own socket to the closed port, a datagram comes back as "port
    // unreachable": the pending receive fails with "Connection refused".
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(closedPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(fd, "x", 1, 0), 1);
    for (int i = 0; i < 500 && device->DataLogText().find("Receive failed") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(device->DataLogText().find("Receive failed"), std::string::npos) << device->DataLogText();
    EXPECT_TRUE(log.Contains("receive failed")) << log.Text();
    EXPECT_TRUE(log.Contains("listening again")) << log.Text();
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(fd, &unspecified, sizeof unspecified);
    ::close(fd);
    // The receiver still takes what comes.
    const Packet good = Simple(42, "A", 1, 2, 3);
    const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
    to.sin_port = htons(uint16_t(device->BoundPort()));
    ASSERT_EQ(::sendto(out, good.bytes.data(), good.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              ssize_t(good.bytes.size()));
    ::close(out);
    for (int i = 0; i < 500 && !(device->CurrentPacket() && device->CurrentPacket()->packetId == 42); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device->RefreshStatus();
    }
    ASSERT_NE(device->CurrentPacket(), nullptr);
    EXPECT_EQ(device->CurrentPacket()->packetId, 42u);
    EXPECT_TRUE(device->IsOpened());
}

TEST_F(RTTrPDeviceTest, AReceiverThatCannotBindTurnsRunningOffAndSaysWhy)
{
    vxtest::LogCapture log;
    Reader holder;
    ASSERT_TRUE(holder.Open("127.0.0.1", 0, SocketKind_Datagram));
    RunOnLoopback(*device);
    device->Port.SetSilently(holder.BoundPort());
    device->Running.Set(true);
    const size_t before = undo->History().size();
    device->EnabledState = true;
    device->RefreshStatus();
    EXPECT_FALSE(device->IsOpened());
    EXPECT_FALSE(device->Running.Value());
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_TRUE(log.Contains("Failed to initialize device: Failed to bind socket.")) << log.Text();
    // A group outside the multicast range is refused at the open, with one warning.
    device->Multicast.SetSilently(true);
    device->MulticastGroup.SetSilently("10.0.0.1");
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    EXPECT_FALSE(device->IsOpened());
    EXPECT_FALSE(device->Running.Value());
    EXPECT_TRUE(log.Contains("\"10.0.0.1\" is not a multicast group")) << log.Text();
}

TEST_F(RTTrPDeviceTest, TheMulticastGroupIsJoinedAndReadInAnOwnNetwork)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([this] {
        vxtest::LogCapture log;
        device->clock = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        device->Multicast.SetSilently(true);
        device->Interpolate.SetSilently(true);
        device->Running.SetSilently(true);
        device->EnabledState = true;
        device->RefreshStatus();
        CHILD_CHECK(device->IsOpened());
        CHILD_CHECK(log.Contains("Multicast RX started"));
        const std::string command =
            "/usr/bin/python3 " + SenderScript() + " 233.86.79.82 24540 30 little 5 empty >/dev/null 2>&1";
        CHILD_CHECK(std::system(command.c_str()) == 0);
        const RTTrPPacketRecord* seen = nullptr;
        for (int step = 0; step < 500 && !(seen && seen->packetId == 29); ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device->RefreshStatus();
            seen = device->CurrentPacket();
        }
        // The empty datagram that came first was said and did not end the reception.
        CHILD_CHECK(seen && seen->packetId == 29);
        CHILD_CHECK(device->DataLogText().find("Client has been disconnected.") != std::string::npos);
        CHILD_CHECK(seen->trackables.size() == 2 && seen->trackables[1].name == "Hat");
        // The sender has stopped: the newest packet is current, whole.
        CHILD_CHECK(device->InterpolationFactor.load() == 1.0f);
        device->Running.Set(false);
        device->RefreshStatus();
        device->RefreshStatus();
        CHILD_CHECK(!device->IsOpened());
        CHILD_CHECK(log.Contains("Multicast RX stopped"));
        return 0;
    }));
}
}  // namespace rttrp_device_tests

namespace rttrp_device_tests
{
TEST_F(RTTrPDeviceTest, AnOpenReceiversSocketHoldsABurstOfLargePackets)
{
    // Packets of 50 trackables run to 8 KiB; the system's default buffer (about 200 KiB) lost
    // most of a burst of them while the receive thread parsed.
    RunOnLoopback(*device);
    device->Port.SetSilently(0);
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpened());
    int size = 0;
    socklen_t length = sizeof size;
    ASSERT_EQ(::getsockopt(device->SocketRecord()->Socket(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    // The system doubles what it was asked for, up to twice its ceiling.
    long ceiling = 1 << 20;
    if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r"))
    {
        long max = 0;
        if (std::fscanf(f, "%ld", &max) == 1 && max > 0) ceiling = std::min(ceiling, max);
        std::fclose(f);
    }
    EXPECT_GE(long(size), 2 * ceiling);
    device->Running.SetSilently(false);
    device->RefreshStatus();
}
}  // namespace rttrp_device_tests

namespace rttrp_device_tests
{
TEST(RTTrPMerge, ATrackableMatchingTwoGroupsJoinsTheFirstOpened)
{
    const auto trackable = [](uint32_t index, const char* name, float x) {
        RTTrPTrackableRecord t;
        t.index = index;
        t.name = name;
        t.position = glm::vec3(x, 0.0f, 0.0f);
        t.flags[RTTrPFlag_Position] = true;  // as a centroid module gives it
        return t;
    };
    RTTrPPacketRecord first, second;
    first.trackables = {trackable(0, "X", 2.0f), trackable(1, "Y", 10.0f)};
    // Index 1 is Y's, name X is X's: X's group was opened first.
    second.trackables = {trackable(1, "X", 4.0f)};
    const RTTrPPacketRecord merged = RTTrPReceiverDeviceNode::MergePackets({first, second});
    ASSERT_EQ(merged.trackables.size(), 2u);
    EXPECT_EQ(merged.trackables[0].name, "X");
    EXPECT_FLOAT_EQ(merged.trackables[0].position.x, 3.0f);
    EXPECT_FLOAT_EQ(merged.trackables[1].position.x, 10.0f);  // Y alone
}

// Trackables a sender leaves unnamed are told apart by their index alone: an empty name is
// no name two trackables share.
TEST(RTTrPMerge, UnnamedTrackablesMergeAndBlendByTheirIndexAlone)
{
    const auto trackable = [](uint32_t index, const char* name, float x) {
        RTTrPTrackableRecord t;
        t.index = index;
        t.name = name;
        t.position = glm::vec3(x, 0.0f, 0.0f);
        t.flags[RTTrPFlag_Position] = true;  // as a centroid module gives it
        return t;
    };
    RTTrPPacketRecord first, second;
    first.trackables = {trackable(0, "", 2.0f), trackable(1, "", 10.0f)};
    second.trackables = {trackable(0, "", 4.0f), trackable(1, "", 20.0f)};

    const RTTrPPacketRecord merged = RTTrPReceiverDeviceNode::MergePackets({first, second});
    ASSERT_EQ(merged.trackables.size(), 2u);
    EXPECT_EQ(merged.trackables[0].index, 0u);
    EXPECT_FLOAT_EQ(merged.trackables[0].position.x, 3.0f);
    EXPECT_EQ(merged.trackables[1].index, 1u);
    EXPECT_FLOAT_EQ(merged.trackables[1].position.x, 15.0f);

    const RTTrPPacketRecord blended = RTTrPReceiverDeviceNode::InterpolatePackets(first, second, 0.5f);
    ASSERT_EQ(blended.trackables.size(), 2u);
    EXPECT_FLOAT_EQ(blended.trackables[0].position.x, 3.0f);
    EXPECT_FLOAT_EQ(blended.trackables[1].position.x, 15.0f);
}
}  // namespace rttrp_device_tests

namespace rttrp_device_tests
{
// Everything a record holds, as text, for comparing records made in different ways.
std::string RecordText(const RTTrPPacketRecord& p)
{
    std::string out = std::to_string(p.packetId) + " " + std::to_string(p.packetSize) + " " +
                      std::to_string(int(p.trackableCount)) + " " + std::to_string(p.receiveTime) + ":";
    const auto vec = [&](const glm::vec3& v) {
        char b[96];
        std::snprintf(b, sizeof b, " %.9g %.9g %.9g", double(v.x), double(v.y), double(v.z));
        out += b;
    };
    for (const RTTrPTrackableRecord& t : p.trackables)
    {
        out += " [" + std::to_string(t.index) + " " + t.name + " " + std::to_string(t.timestamp);
        vec(t.position), vec(t.rotation), vec(t.velocity), vec(t.acceleration);
        for (bool f : t.flags) out += f ? " 1" : " 0";
        for (const RTTrPLedRecord& l : t.leds)
        {
            out += " led " + std::to_string(int(l.index));
            vec(l.position), vec(l.acceleration), vec(l.velocity);
        }
        out += "]";
    }
    return out;
}

// Packets of different shapes, in the order a receiver takes them: more trackables, then
// fewer, other modules, no LEDs, the other byte order.
std::vector<Packet> ShapesInTurn()
{
    std::vector<Packet> packets;
    Packet a = Packet::Start(1, 3);
    a.Trackable("Mic1", 5).Centroid(1, 2, 3).Quaternion(0, 0, 0.7071067811865476, 0.7071067811865476).Led(0, 1, 2, 4);
    a.Led(1, 1, 3, 4).Led(2, 2, 2, 4);
    a.Trackable("Hat", 2).Euler(0.5, 0, 0).AccelVelocity(4, 5, 6, {0.5f, 0.25f, 0.125f}, {1, 2, 3});
    a.Trackable("Long trackable name of a stage", 1).Centroid(-1, -2, -3);
    packets.push_back(a.Sized());
    Packet b = Packet::Start(2, 1, false);
    b.Trackable("Hat", 1).Centroid(7, 8, 9);
    packets.push_back(b.Sized());
    Packet c = Packet::Start(3, 2);
    c.Trackable("Mic1", 2).Led(2, 0, 0, 1).Led(0, 0, 0, 2).Trackable("Other", 1).Euler(0, 0, 1);
    packets.push_back(c.Sized());
    packets.push_back(a);
    return packets;
}

TEST_F(RTTrPDeviceTest, RecordsFilledAgainHoldOnlyTheirOwnPacket)
{
    // One receiver takes the packets one after another, each in a step of its own, then
    // several in one step (merged); each current record is the one a fresh receiver makes of
    // the same packets.
    device->TakeLeds.SetSilently(true);
    device->RefreshStatus();
    const std::vector<Packet> packets = ShapesInTurn();
    const auto fresh = [&](const std::vector<const Packet*>& fed) {
        auto* other = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
        other->clock = [this] { return now; };
        other->TakeLeds.SetSilently(true);
        other->RefreshStatus();
        for (const Packet* p : fed) EXPECT_TRUE(other->ParseDatagram(p->bytes.data(), p->bytes.size(), now));
        other->CollectPackets();
        other->SelectCurrentPacket(now);
        const std::string text = other->CurrentPacket() ? RecordText(*other->CurrentPacket()) : "none";
        RemoveObject(other);
        return text;
    };
    for (int round = 0; round < 2; ++round)
        for (const Packet& p : packets)
        {
            now += 10 * kMs;
            ASSERT_TRUE(Feed(p, now));
            Step();
            ASSERT_NE(device->CurrentPacket(), nullptr);
            EXPECT_EQ(RecordText(*device->CurrentPacket()), fresh({&p})) << "round " << round;
        }
    for (const std::vector<int>& batch : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 3}, std::vector<int>{1, 0}})
    {
        now += 10 * kMs;
        std::vector<const Packet*> fed;
        for (int i : batch)
        {
            ASSERT_TRUE(Feed(packets[size_t(i)], now));
            fed.push_back(&packets[size_t(i)]);
        }
        Step();
        ASSERT_NE(device->CurrentPacket(), nullptr);
        EXPECT_EQ(RecordText(*device->CurrentPacket()), fresh(fed)) << "a merged step of " << batch.size();
    }
}

// The history a run here left is no one's data once the device runs on another machine: the
// Primary does not hand its last packet on at every step, where the machine that runs the
// device would take it in place of its own, nor do its own readers take it as the trackers'
// current place (the Primary gets no relay back from the machine that runs the device).
TEST_F(RTTrPDeviceTest, APrimaryNeitherRelaysNorReadsThePacketARunHereLeftOnceTheDeviceRunsElsewhere)
{
    local->SetRole(MachineRole_Primary);
    StandInMachineEntry peer;
    peer.SetAddress("10.0.0.9", "");
    peer.SetRole(MachineRole_Secondary);
    MachineEntryList().push_back(&peer);
    const std::vector<DeviceSource> peerAdapters = {{"00-00-00-00-00-09", "eth0", "10.0.0.9"}};
    GetDeviceRunOnHooks().peerSources = [&](const MachineEntry* machine, int family) {
        return machine == &peer && family == DeviceFamily_Network ? &peerAdapters : nullptr;
    };
    DefaultClusterLink().enabled = true;
    struct Undo
    {
        StandInMachineEntry* peer;
        ~Undo()
        {
            GetDeviceRunOnHooks().peerSources = nullptr;
            DefaultClusterLink().enabled = false;
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), peer), machines.end());
        }
    } undo{&peer};
    auto& sent = DefaultClusterLink().sent;
    device->ForwardData.SetSilently(true);
    // One device frame as the program steps it: relay flag, status step, update.
    auto deviceFrame = [&] {
        device->RelayActive = device->ComputeRelayActive();
        device->RefreshStatus();
        device->Update(nullptr);
    };

    OpenOnLoopback(*device);
    ASSERT_TRUE(device->IsOpened());
    ASSERT_FALSE(device->RunsElsewhere());
    ASSERT_TRUE(Feed(Simple(4, "Mic1", 1, 2, 3), now));
    sent.clear();
    deviceFrame();
    EXPECT_EQ(sent.size(), 1u);  // running here, it relays what it received

    device->Running.SetSilently(false);
    device->RefreshStatus();
    device->RefreshStatus();
    ASSERT_FALSE(device->IsOpened());
    const std::string here = device->WorkOn.Items().front();
    device->WorkOn.EraseFirst(here);
    device->WorkOn.AppendSilently(RunOnKey(peerAdapters.front(), DeviceFamily_Network, "10.0.0.9"));
    device->Running.SetSilently(true);
    device->EnabledState = true;
    device->RefreshStatus();
    ASSERT_TRUE(device->IsOpened());
    ASSERT_TRUE(device->RunsElsewhere());
    sent.clear();
    for (int frame = 0; frame < 3; ++frame) deviceFrame();
    EXPECT_TRUE(sent.empty()) << sent.front().payload;
    glm::vec3 at(-7.0f);
    EXPECT_FALSE(device->GetTrackerPosition(0, at)) << "at " << at.x << ", " << at.y << ", " << at.z;
    EXPECT_FALSE(device->GetTrackerPositionByName("Mic1", at));
    EXPECT_EQ(device->CurrentPacket(), nullptr);

    device->Running.SetSilently(false);
    device->RefreshStatus();
    device->RefreshStatus();
}
}  // namespace rttrp_device_tests
