// The FreeD receiver: the D1 decoder over a table of wire bytes, the keyed frames of a device
// step, short datagrams zero-filled, relay texts (good, short, of the wrong kinds), the open that fails on an address that
// does not resolve, and real datagrams of a Python sender on 127.0.0.1.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"

#include "core/util/LogCapture.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using namespace vxfreed;

std::vector<uint8_t> D1With(size_t offset, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> d(kD1Length, 0);
    d[0] = kD1Type;
    d[1] = 1;
    size_t i = offset;
    for (uint8_t b : bytes) d[i++] = b;
    return d;
}

struct FieldCase
{
    size_t offset;
    std::initializer_list<uint8_t> bytes;
    float FreeDPacket::*field;
    float expected;
};

TEST(FreeDCodec, FieldsDecodeFromTheirWireBytes)
{
    const FieldCase cases[] = {
        {2, {0x7F, 0xFF, 0xFF}, &FreeDPacket::pan, 255.99997f},
        {2, {0x80, 0x00, 0x00}, &FreeDPacket::pan, -256.0f},
        {2, {0xFF, 0xFF, 0xFF}, &FreeDPacket::pan, -0.000030517578f},
        {5, {0x00, 0x80, 0x00}, &FreeDPacket::tilt, 1.0f},
        {8, {0xFF, 0x80, 0x00}, &FreeDPacket::roll, -1.0f},
        {11, {0x00, 0xFA, 0x00}, &FreeDPacket::x, 1.0f},
        {14, {0x00, 0xFA, 0x00}, &FreeDPacket::z, 1.0f},   // the packet's Y field is the stage's Z
        {17, {0x01, 0xF4, 0x00}, &FreeDPacket::y, 2.0f},   // its height field the stage's Y
        {17, {0xFF, 0x06, 0x00}, &FreeDPacket::y, -1.0f},
        {20, {0xFF, 0xFF, 0xFF}, &FreeDPacket::zoom, 16777215.0f},  // unsigned, unscaled
        {23, {0x00, 0x01, 0x00}, &FreeDPacket::focus, 256.0f},
        {26, {0xFF, 0xFE}, &FreeDPacket::user, 65534.0f},
    };
    for (const FieldCase& c : cases)
    {
        const std::vector<uint8_t> d = D1With(c.offset, c.bytes);
        FreeDPacket p;
        ASSERT_TRUE(DecodeD1(d.data(), d.size(), p));
        EXPECT_FLOAT_EQ(p.*c.field, c.expected) << "offset " << c.offset;
    }
}

TEST(FreeDCodec, ShortMessagesReadTheirMissingBytesAsZeroAndTypeAndChecksumAreTakenAsTheyCome)
{
    std::vector<uint8_t> d = D1With(2, {0x7F, 0xFF, 0xFF});
    d[5] = 0x00, d[6] = 0x40, d[7] = 0x00;  // tilt 0.5 degrees
    d[28] = 0x77;
    // How many bytes arrive, and what of the message they still carry.
    struct Cut
    {
        size_t length;
        float pan, tilt;
        uint8_t checksum;
    };
    for (const Cut& c : {Cut{0, 0.0f, 0.0f, 0}, Cut{5, 255.99997f, 0.0f, 0}, Cut{6, 255.99997f, 0.0f, 0},
                         Cut{8, 255.99997f, 0.5f, 0}, Cut{28, 255.99997f, 0.5f, 0}, Cut{29, 255.99997f, 0.5f, 0x77}})
    {
        FreeDPacket p;
        p.x = 5.0f;
        ASSERT_TRUE(DecodeD1(d.data(), c.length, p)) << c.length;
        EXPECT_EQ(p.type, c.length > 0 ? 0xD1 : 0) << c.length;
        EXPECT_EQ(p.cameraId, c.length > 1 ? 1 : 0) << c.length;
        EXPECT_FLOAT_EQ(p.pan, c.pan) << c.length;
        EXPECT_FLOAT_EQ(p.tilt, c.tilt) << c.length;
        EXPECT_EQ(p.x, 0.0f) << c.length;  // the earlier value does not survive
        EXPECT_EQ(p.checksum, c.checksum) << c.length;
    }
    FreeDPacket p;
    d[0] = 0x42;
    d[28] = 0x99;  // neither D1 nor a right checksum
    d.push_back(0xAB);  // a byte past the message is ignored
    ASSERT_TRUE(DecodeD1(d.data(), d.size(), p));
    EXPECT_EQ(p.type, 0x42);
    EXPECT_EQ(p.checksum, 0x99);
    EXPECT_EQ(p.cameraId, 1);
    // The encoder's bytes decode to what it was given, its checksum is 0x40 minus the sum.
    FreeDPacket in;
    in.type = kD1Type;
    in.cameraId = 9;
    in.pan = -12.5f;
    in.x = 1.25f;
    in.y = -0.5f;
    in.z = 3.0f;
    in.zoom = 4096.0f;
    const std::vector<uint8_t> e = EncodeD1(in);
    ASSERT_EQ(e.size(), kD1Length);
    uint32_t sum = 0;
    for (uint8_t b : e) sum += b;
    EXPECT_EQ(sum & 0xFF, 0x40u);
    ASSERT_TRUE(DecodeD1(e.data(), e.size(), p));
    EXPECT_EQ(p.cameraId, 9);
    EXPECT_EQ(p.pan, -12.5f);
    EXPECT_EQ(p.x, 1.25f);
    EXPECT_EQ(p.y, -0.5f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(p.zoom, 4096.0f);
}

class FreeDDeviceTest : public trackertest::TrackerWorld
{
protected:
    void Feed(FreeDReceiverDeviceNode& r, uint8_t camera, float pan)
    {
        FreeDPacket p;
        p.type = kD1Type;
        p.cameraId = camera;
        p.pan = pan;
        p.x = float(camera);
        const std::vector<uint8_t> d = EncodeD1(p);
        r.ReceiveDatagram(d.data(), d.size(), d.size(), "test");
    }
};

TEST_F(FreeDDeviceTest, AStepQueuesOneRecordPerCameraAndGettersMarkTheFrameRead)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(r->Port.Value(), 30261);
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->ReceivesHere());
    Feed(*r, 1, 10.0f);
    Feed(*r, 2, 20.0f);
    Feed(*r, 1, 11.0f);  // replaces camera 1's record in place
    // A datagram cut short after the pan gives type, camera and pan, every other field zero,
    // and replaces camera 1's record like a whole one.
    const uint8_t cut[5] = {0xD1, 1, 0x7F, 0xFF, 0xFF};
    r->ReceiveDatagram(cut, sizeof cut, sizeof cut, "test");
    EXPECT_EQ(r->DataLogText().find("Dropped"), std::string::npos) << r->DataLogText();
    r->RefreshStatus();
    ASSERT_EQ(r->QueuedFrames(), 1u);
    const auto* f = r->OldestFrame();
    ASSERT_EQ(f->records.size(), 2u);
    EXPECT_EQ(f->records[0].cameraId, 1);
    EXPECT_FLOAT_EQ(f->records[0].pan, 255.99997f);
    EXPECT_EQ(f->records[0].x, 0.0f);
    EXPECT_EQ(f->records[1].cameraId, 2);
    // A zero-length datagram tells of a gone client and queues nothing.
    r->ReceiveDatagram(nullptr, 0, 0, "test");
    EXPECT_NE(r->DataLogText().find("Client has been disconnected."), std::string::npos);

    glm::vec3 v(-1.0f);
    EXPECT_FALSE(r->GetTrackerPosition(-1, v));
    EXPECT_FALSE(r->GetTrackerPosition(7, v));
    EXPECT_TRUE(r->GetTrackerPositionByName("2", v));
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_TRUE(r->GetTrackerOrientation(1, v));
    EXPECT_FLOAT_EQ(v.x, 255.99997f);  // the pan of the cut datagram
    // Read: it goes at the next frame start.
    ++frame;
    r->OnFrameStart();
    EXPECT_EQ(r->QueuedFrames(), 0u);
    r->Running.SetSilently(false);
    r->RefreshStatus();
}

TEST_F(FreeDDeviceTest, LatencyKeepsAtMostItsCountPlusOneFramesAndAChangeEmptiesTheQueue)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    r->SetLatency(2);
    for (int step = 0; step < 6; ++step)
    {
        Feed(*r, 1, float(step));
        r->RefreshStatus();
        EXPECT_LE(r->QueuedFrames(), 3u);
    }
    EXPECT_EQ(r->OldestFrame()->records[0].pan, 3.0f);
    r->SetLatency(0);
    EXPECT_EQ(r->QueuedFrames(), 0u);
    r->SetLatency(900);
    EXPECT_EQ(r->Latency.Value(), 512);
}

TEST_F(FreeDDeviceTest, RelayTextsRoundTripAndTextsOfOtherShapesChangeNothing)
{
    FreeDPacket p;
    p.type = 0xD1;
    p.cameraId = 4;
    p.checksum = 0x33;
    p.pan = 1.123456f;
    p.user = 7.0f;
    const std::string text = FreeDReceiverDeviceNode::BuildRelayJson(p);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"Header\": [209, 4, 51]"), std::string::npos) << text;
    EXPECT_NE(text.find("[1.12345, "), std::string::npos) << text;  // five decimals at most

    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(r->HandleMessage(text));
    ASSERT_EQ(r->QueuedFrames(), 1u);
    EXPECT_EQ(r->OldestFrame()->records[0].cameraId, 4);
    EXPECT_NEAR(r->OldestFrame()->records[0].pan, 1.12345f, 1e-6f);

    const char* refused[] = {
        "not json",
        "[1, 2]",
        R"({"Header": [209, 4, 51]})",
        R"({"Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",
        R"({"Header": [209, 4], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",            // short header
        R"({"Header": [209, 4, 51], "Data": [1, 2, 3]})",                          // short data
        R"({"Header": [209, "4", 51], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",      // a text as id
        R"({"Header": [209, 4, 51], "Data": [1, 2, 3, 4, null, 6, 7, 8, 9]})",     // not a number
        R"({"Header": [209, 4.5, 51], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",      // not an integer
        R"({"Header": {"a": 1}, "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",
        R"({"Header": [209, 4, 51], "Data": [1, 2, 3, 1e300, 5, 6, 7, 8, 9]})",    // beyond a float
        R"({"Header": [209, 4, 51], "Data": [1, 2, 3, 4, 5, 6, 7, 8, -1e39]})",
    };
    for (const char* t : refused)
    {
        EXPECT_FALSE(r->HandleMessage(t)) << t;
        EXPECT_EQ(r->OldestFrame()->records[0].cameraId, 4) << t;
    }
}

TEST_F(FreeDDeviceTest, AnAddressThatDoesNotResolveFailsTheOpenWithALogLineAndRunningOff)
{
    vxtest::LogCapture log;
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    // The resolver refuses the address and port (a port outside the numeric range is what
    // can be made to fail here without a name server): the socket record raises, the open
    // must fail instead of ending the program.
    r->Port.SetSilently(-1);
    r->Running.Set(true);
    const size_t before = undo->History().size();
    r->EnabledState = true;
    r->RefreshStatus();
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_EQ(undo->History().size(), before + 1);  // switched off as an edit of its own
    EXPECT_NE(log.Text().find("Failed to initialize device: "), std::string::npos) << log.Text();
    EXPECT_FALSE(r->DataLogText().empty());
}

TEST_F(FreeDDeviceTest, APythonSendersCamerasArriveThroughTheReceiveThreadCutDatagramsIncluded)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    EXPECT_EQ(r->Address(), "127.0.0.1");
    ASSERT_GT(r->BoundPort(), 0);
    trackertest::Sender sender("freed", r->BoundPort(), 0, 5, "short");
    ASSERT_TRUE(sender.Started());
    // Every fourth datagram is cut to 20 bytes: it is taken like the others (its zoom, focus
    // and user field read as zero), so the fourth one counts and nothing is dropped.
    bool dropped = false;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            const auto* f = r->OldestFrame();
            dropped = dropped || r->DataLogText().find("Dropped") != std::string::npos;
            return r->DatagramsTaken() >= 4 && f && f->records.size() == 2;
        },
        [&] {
            // Steps four sends apart, so that a frame gathers both cameras.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            DeviceFrame(*r);
        },
        std::chrono::seconds(60)))
        << "dropped " << dropped << ", taken " << r->DatagramsTaken() << "\n"
        << r->DataLogText();
    EXPECT_FALSE(dropped) << r->DataLogText();
    glm::vec3 pos, rot;
    ASSERT_TRUE(r->GetTrackerPosition(2, pos));
    EXPECT_FLOAT_EQ(pos.x, 2.0f);
    EXPECT_FLOAT_EQ(pos.y, 2.0f);  // the height field
    EXPECT_FLOAT_EQ(pos.z, 3.0f);
    ASSERT_TRUE(r->GetTrackerOrientation(1, rot));
    EXPECT_FLOAT_EQ(rot.x, 10.5f);
    EXPECT_FLOAT_EQ(rot.y, -20.25f);
    EXPECT_FLOAT_EQ(rot.z, 0.5f);
    EXPECT_NE(r->DataText().find("Camera ID: 1\n\tPosition (X,Y,Z): 1.00,2.00,3.00\n"), std::string::npos) << r->DataText();
    // On the Primary with relaying on, the oldest frame's first record goes out as DDD.
    r->RelayActive = true;
    r->Update(nullptr);
    const auto& sent = DefaultClusterLink().sent;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().command, 7);
    EXPECT_NE(sent.back().payload.find("\"Header\": [209, "), std::string::npos) << sent.back().payload;
    // The machine that takes the DDD record (its payload "<id>|<text>|\n") queues and shows
    // the camera as if received there; without a socket of its own its readers get nothing.
    const std::string& payload = sent.back().payload;
    const size_t bar = payload.find('|');
    ASSERT_NE(bar, std::string::npos);
    ASSERT_GE(payload.size(), bar + 3);
    auto* secondary = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    secondary->LogMessages.Set(true);
    vxtest::LogCapture log;
    ASSERT_TRUE(secondary->HandleMessage(payload.substr(bar + 1, payload.size() - bar - 3)));
    ASSERT_EQ(secondary->QueuedFrames(), 1u);
    EXPECT_FLOAT_EQ(secondary->OldestFrame()->records.front().pan, 10.5f);
    EXPECT_NE(secondary->DataText().find("Rotation (P,T,R): 10.50,-20.25,0.50"), std::string::npos)
        << secondary->DataText();
    glm::vec3 relayed(-7.0f);
    const int camera = int(r->OldestFrame()->records.front().cameraId);
    EXPECT_FALSE(secondary->GetTrackerOrientation(camera, relayed));
    EXPECT_FALSE(secondary->GetTrackerPositionByName(std::to_string(camera), relayed));
    EXPECT_EQ(relayed, glm::vec3(-7.0f));
    // With its log messages on, it logs the relayed record as received from the cluster.
    EXPECT_TRUE(log.Contains("\" received \"camera ")) << log.Text();
    EXPECT_TRUE(log.Contains("rotation (10.500, ")) << log.Text();
    EXPECT_TRUE(log.Contains("\" from \"cluster\"")) << log.Text();
    // Closing wakes the blocked receive and joins the thread.
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();
    EXPECT_FALSE(r->IsOpened());
    EXPECT_EQ(r->BoundPort(), 0);
}

// In a cluster the receiver opens only where its chosen adapter is: on this machine it binds a
// socket of its own; with the adapter of another machine of the cluster chosen it is open
// without one, as running there, and only relayed records fill its queue and its "Data" view.
TEST_F(FreeDDeviceTest, InAClusterOnlyTheMachineOfTheChosenAdapterOpensASocket)
{
    const trackertest::PrimaryElsewhere elsewhereCluster;

    struct Case
    {
        const char* what;
        bool chooseHere;
        bool socketHere;
    };
    const Case cases[] = {
        {"this machine's adapter", true, true},
        {"the other machine's adapter", false, false},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
        if (c.chooseHere)
            OpenOnLoopback(*r);
        else
        {
            r->WorkOn.AppendSilently("eth0~10.0.0.9");
            r->Port.SetSilently(0);
            r->Running.SetSilently(true);
            r->EnabledState = true;
            r->RefreshStatus();
        }
        EXPECT_TRUE(r->IsOpened()) << c.what << "\n" << log.Text();
        EXPECT_EQ(r->ReceivesHere(), c.socketHere) << c.what;
        EXPECT_EQ(r->BoundPort() > 0, c.socketHere) << c.what;
        EXPECT_EQ(r->RunsElsewhere(), !c.socketHere) << c.what;
        EXPECT_TRUE(log.Contains(c.socketHere ? "\" enabled (local)" : "\" enabled (other)")) << c.what << "\n"
                                                                                               << log.Text();
        FreeDPacket p;
        p.cameraId = 3;
        p.tilt = 4.5f;
        ASSERT_TRUE(r->HandleMessage(FreeDReceiverDeviceNode::BuildRelayJson(p))) << c.what;
        EXPECT_NE(r->DataText().find("Camera ID: 3\n"), std::string::npos) << c.what;
        glm::vec3 v(0.0f);
        EXPECT_EQ(r->GetTrackerOrientation(3, v), c.socketHere) << c.what;
        EXPECT_EQ(v.y, c.socketHere ? 4.5f : 0.0f) << c.what;
        r->Running.SetSilently(false);
        r->RefreshStatus();
        r->RefreshStatus();
        EXPECT_FALSE(r->IsOpened()) << c.what;
    }
}
}  // namespace
