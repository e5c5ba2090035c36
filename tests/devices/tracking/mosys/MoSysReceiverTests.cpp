// The Mo-Sys receiver: the F4 decoder over a table of frames and damaged ones, the tracking
// worker on a real socket, the device's keyed frames, timecode and relay texts, and a Python
// sender's F4 frames on 127.0.0.1 with lying ones among them.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"

#include "core/util/LogCapture.h"
#include "support/StepUntil.h"
#include "timeline/TimecodeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
using namespace vxmosys;

F4Frame SampleFrame()
{
    F4Frame f;
    f.cameraId = 3;
    f.frameCounter = 9;
    f.hasTimecode = true;
    f.rateCode = 2;
    f.hours = 23;
    f.minutes = 59;
    f.seconds = 58;
    f.frames = 29;
    f.pan = 8388.607f;
    f.tilt = -8388.608f;
    f.roll = 0.5f;
    f.x = 1.0f;
    f.y = -2.5f;
    f.z = 130.0f;
    f.focus = 65535;
    f.zoom = 1;
    f.k1 = -0.125f;
    return f;
}

// The axis block with this id in a packet's bytes; empty when there is none.
std::vector<uint8_t> Axis(const std::vector<uint8_t>& packet, uint8_t id)
{
    for (size_t at = kF4HeadBytes; at + kF4AxisBytes < packet.size(); at += kF4AxisBytes)
        if (packet[at] == id) return std::vector<uint8_t>(packet.begin() + long(at), packet.begin() + long(at + kF4AxisBytes));
    return {};
}

TEST(F4Codec, PacketsFollowThePublishedLayoutAndDamagedOnesAreRefused)
{
    const std::vector<uint8_t> bytes = EncodeF4(SampleFrame());
    // The head, ten axis blocks of five bytes and the checksum.
    ASSERT_EQ(bytes.size(), 4u + 10u * 5u + 1u);
    EXPECT_EQ(bytes[0], 0xF4);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 10);  // axis count
    EXPECT_EQ(bytes[3], 9);   // frame number
    // The axis blocks of the wire: angles and positions in thousandths, lens counts in the last
    // two data bytes, K1 across the axis status and data, the timecode's fields packed 6 bits
    // each under the rate in the axis status.
    EXPECT_EQ(Axis(bytes, 0x01), (std::vector<uint8_t>{0x01, 0x00, 0x7F, 0xFF, 0xFF}));
    EXPECT_EQ(Axis(bytes, 0x02), (std::vector<uint8_t>{0x02, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Axis(bytes, 0x05), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x03, 0xE8}));  // X 1 m
    EXPECT_EQ(Axis(bytes, 0x07), (std::vector<uint8_t>{0x07, 0x00, 0xFF, 0xF6, 0x3C}));  // height -2.5 m
    EXPECT_EQ(Axis(bytes, 0x06), (std::vector<uint8_t>{0x06, 0x00, 0x01, 0xFB, 0xD0}));  // Y 130 m
    EXPECT_EQ(Axis(bytes, 0x03), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Axis(bytes, 0x51), (std::vector<uint8_t>{0x51, 0xBE, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Axis(bytes, 0xF8), (std::vector<uint8_t>{0xF8, 2 << 5, (23 << 2) | (59 >> 4), ((59 & 0xF) << 4) | (58 >> 2),
                                                      ((58 & 3) << 6) | 29}));
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    EXPECT_EQ(bytes.back(), uint8_t(0x40 - sum));

    F4Frame f;
    ASSERT_EQ(DecodeF4(bytes.data(), bytes.size(), f), F4Result_Ok);
    EXPECT_EQ(f.cameraId, 3);
    EXPECT_EQ(f.frameCounter, 9);
    EXPECT_FLOAT_EQ(f.pan, 8388.607f);
    EXPECT_FLOAT_EQ(f.tilt, -8388.608f);
    EXPECT_FLOAT_EQ(f.x, 1.0f);
    EXPECT_FLOAT_EQ(f.y, -2.5f);
    EXPECT_FLOAT_EQ(f.z, 130.0f);
    EXPECT_EQ(f.focus, 65535);
    EXPECT_EQ(f.zoom, 1);
    EXPECT_EQ(f.k1, -0.125f);
    EXPECT_TRUE(f.hasTimecode);
    EXPECT_EQ(f.hours, 23);
    EXPECT_EQ(f.minutes, 59);
    EXPECT_EQ(f.seconds, 58);
    EXPECT_EQ(f.frames, 29);
    int32_t num = 0, den = 0;
    F4Rate(f.rateCode, num, den);
    EXPECT_EQ(num, 30);
    EXPECT_EQ(den, 1);

    // A packet of two axes as a tracker sends it: a 25 fps timecode of 00:00:00:00 and an axis
    // this receiver does not take (0x53), checksum 0x68. No pose axis: the pose reads zero.
    const std::vector<uint8_t> two = {0xF4, 0x01, 0x02, 0x00, 0xF8, 0x20, 0x00, 0x00, 0x00,
                                      0x53, 0x42, 0x34, 0x00, 0x00, 0x68};
    ASSERT_EQ(DecodeF4(two.data(), two.size(), f), F4Result_Ok);
    EXPECT_EQ(f.cameraId, 1);
    EXPECT_TRUE(f.hasTimecode);
    F4Rate(f.rateCode, num, den);
    EXPECT_EQ(num, 25);
    EXPECT_EQ(f.pan, 0.0f);
    EXPECT_EQ(f.x, 0.0f);
    // Without a timecode axis the packet has no timecode.
    F4Frame still = SampleFrame();
    still.hasTimecode = false;
    const std::vector<uint8_t> noTc = EncodeF4(still);
    EXPECT_EQ(noTc.size(), 4u + 9u * 5u + 1u);
    ASSERT_EQ(DecodeF4(noTc.data(), noTc.size(), f), F4Result_Ok);
    EXPECT_FALSE(f.hasTimecode);

    struct Damage
    {
        size_t length;
        size_t offset;
        uint8_t value;
        F4Result expected;
    } damages[] = {
        {0, 0, 0xF4, F4Result_Short},
        {3, 0, 0xF4, F4Result_Short},
        {bytes.size() - 1, 0, 0xF4, F4Result_Short},  // cut before its checksum
        {bytes.size(), 0, 0xD1, F4Result_NotF4},
        {bytes.size(), 2, 0x00, F4Result_NotF4},       // no axis
        {bytes.size(), 2, 11, F4Result_Short},         // more axes than it holds
        {bytes.size(), 9, 0x00, F4Result_BadChecksum},
        {bytes.size(), bytes.size() - 1, 0x00, F4Result_BadChecksum},
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> b = bytes;
        b[d.offset] = d.value;
        F4Frame out;
        out.cameraId = 77;
        EXPECT_EQ(DecodeF4(b.data(), d.length, out), d.expected) << d.length << " " << d.offset;
        EXPECT_EQ(out.cameraId, 77);
    }
    // A timecode beyond the clock, with a right checksum, is refused as well.
    F4Frame late = SampleFrame();
    late.minutes = 61;
    const std::vector<uint8_t> b = EncodeF4(late);
    EXPECT_EQ(DecodeF4(b.data(), b.size(), f), F4Result_BadTimecode);
    // A frame count its rate never reaches is beyond the clock too: frame 30 at 30 fps would
    // put a chasing timeline a whole second ahead. The last frame of each rate is taken.
    struct Frames
    {
        uint8_t rateCode;
        int32_t frames;
        F4Result expected;
    } counts[] = {
        {0, 23, F4Result_Ok}, {0, 24, F4Result_BadTimecode}, {1, 24, F4Result_Ok}, {1, 25, F4Result_BadTimecode},
        {2, 29, F4Result_Ok}, {2, 30, F4Result_BadTimecode}, {3, 59, F4Result_Ok}, {3, 60, F4Result_BadTimecode},
    };
    for (const Frames& c : counts)
    {
        F4Frame counted = SampleFrame();
        counted.rateCode = c.rateCode;
        counted.frames = c.frames;
        const std::vector<uint8_t> packet = EncodeF4(counted);
        EXPECT_EQ(DecodeF4(packet.data(), packet.size(), f), c.expected) << int(c.rateCode) << " " << c.frames;
    }
    // So is a K1 that is no number: it would reach the lens readers as one.
    for (const float k1 : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        F4Frame bent = SampleFrame();
        bent.k1 = k1;
        const std::vector<uint8_t> packet = EncodeF4(bent);
        f.cameraId = 77;
        EXPECT_NE(DecodeF4(packet.data(), packet.size(), f), F4Result_Ok) << k1;
        EXPECT_EQ(f.cameraId, 77);
    }
}

TEST(MoSysWorker, ReadsFramesOfARealSocketRefusesLyingOnesAndStopsAPendingRead)
{
    EXPECT_EQ(Worker::CreateWorker(1, 0, 0), nullptr);
    std::unique_ptr<Worker> w = Worker::CreateWorker(2, 0, 0);
    ASSERT_NE(w, nullptr);
    char message[256];
    EXPECT_FALSE(w->Initialise("12ab", "127.0.0.1"));
    w->GetLastErrorMessage(message, sizeof message);
    EXPECT_STREQ(message, "Invalid port \"12ab\"");
    ASSERT_TRUE(w->Initialise("0", "127.0.0.1"));
    ASSERT_TRUE(w->Connect());
    ASSERT_TRUE(w->IsReady());
    ASSERT_GT(w->BoundPort(), 0);
    trackertest::Sender sender("f4", w->BoundPort(), 8, 2, "lie");
    ASSERT_TRUE(sender.Started());
    // Should a datagram be lost, a watchdog ends the wait instead of the test hanging.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) w->Stop();
    });
    int good = 0, refused = 0;
    while (good + refused < 8 && w->IsReady())
    {
        TrackingFrame frame;
        if (w->ReadFrame(frame))
        {
            ++good;
            EXPECT_EQ(frame.cameraId, 3);
            EXPECT_EQ(frame.timecode.AsString(), "01:02:03:04");
            EXPECT_EQ(frame.timecode.ToF4Compact(), 0x01020304u);
            EXPECT_EQ(frame.timecode.GetRate().GetNumerator(), 25);
            EXPECT_EQ(frame.focus, 1234);
            EXPECT_EQ(frame.zoom, 4321);
            EXPECT_EQ(frame.k1, 0.125f);
            continue;
        }
        if (!w->LastReadRefusedData()) break;
        w->GetLastErrorMessage(message, sizeof message);
        EXPECT_STREQ(message, "Refused a datagram of 55 bytes: wrong checksum");
        ++refused;
    }
    done = true;
    watchdog.join();
    EXPECT_EQ(good, 6);
    EXPECT_EQ(refused, 2);
    ASSERT_TRUE(w->IsReady());
    // A read waiting for a datagram that never comes ends with Stop from another thread.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w->Stop();
    });
    TrackingFrame frame;
    EXPECT_FALSE(w->ReadFrame(frame));
    EXPECT_FALSE(w->LastReadRefusedData());
    stopper.join();
    EXPECT_FALSE(w->IsReady());
    w->Close();
    EXPECT_EQ(w->BoundPort(), 0);
}

class MoSysDeviceTest : public trackertest::TrackerWorld
{
};

TEST_F(MoSysDeviceTest, RelayTextsCarryTheRecordAndTextsOfOtherShapesAreRefused)
{
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(r->Port.Value(), 30265);
    MoSysFrameRecord rec;
    rec.cameraId = 300;
    rec.frameCounter = 1000;
    rec.timecodeText = "01:02:03:04";
    rec.pan = 12.5f;
    rec.x = -1.25f;
    rec.focus = 1234;
    rec.zoom = 65535;
    rec.k1 = 0.333333f;
    const std::string text = MoSysReceiverDeviceNode::BuildRelayJson(rec);
    EXPECT_EQ(text, "{\"Header\": [300, 1000],\"Data\": [12.5, 0.0, 0.0, -1.25, 0.0, 0.0, 1234, 65535, 0.33333, 0.0]}");
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->HandleMessage(text));
    const MoSysFrameRecord* got = r->FindCamera(300);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->frameCounter, 1000);
    EXPECT_EQ(got->zoom, 65535);
    EXPECT_TRUE(got->timecodeText.empty());  // not relayed
    // The worker exists on every machine: relayed records answer the getters of an open
    // receiver.
    glm::vec3 v;
    ASSERT_TRUE(r->GetTrackerPosition(300, v));
    EXPECT_EQ(v.x, -1.25f);
    // Relayed records carry no timecode: a receiver that has read no frame of its own answers
    // none, rather than a time of 00:00:00:00 that a timeline group would chase.
    r->Running.SetSilently(true);
    TimecodeReading tc;
    EXPECT_FALSE(r->GetTimecode(tc));
    r->Running.SetSilently(false);
    for (const char* t : {"{}", R"({"Header": [300, 1000], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",
                          R"({"Header": [300, 1000, 5], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
                          R"({"Header": [300, 1000], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, [10]]})",
                          // numbers beyond a float
                          R"({"Header": [300, 1000], "Data": [1, 2, 3, 1e300, 5, 6, 7, 8, 9, 10]})",
                          R"({"Header": [300, 1000], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, -1e39]})",
                          // a camera id or frame counter past its field: its low bits are another
                          R"({"Header": [4294967596, 7], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
                          R"({"Header": [300, 65543], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
                          R"({"Header": [300, -1], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})"})
    {
        EXPECT_FALSE(r->HandleMessage(t)) << t;
        EXPECT_EQ(r->FindCamera(300)->frameCounter, 1000) << t;
    }
}

// A receiver that runs on another machine takes that machine's relayed records, which carry
// no timecode: here it answers no timecode while it runs, so a timeline group chasing it keeps
// its own time instead of jumping to 00:00:00:00.
TEST_F(MoSysDeviceTest, AReceiverRunningOnAnotherMachineAnswersNoTimecode)
{
    // A cluster whose Primary holds the adapter the receiver is told to run on.
    const trackertest::PrimaryElsewhere elsewhereCluster;
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    r->WorkOn.AppendSilently("eth0~10.0.0.9");
    r->Port.SetSilently(0);
    r->Running.SetSilently(true);
    r->EnabledState = true;
    r->RefreshStatus();
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->RunsElsewhere());
    MoSysFrameRecord rec;
    rec.cameraId = 7;
    rec.frameCounter = 12;
    ASSERT_TRUE(r->HandleMessage(MoSysReceiverDeviceNode::BuildRelayJson(rec)));
    ASSERT_NE(r->FindCamera(7), nullptr);
    TimecodeReading tc;
    EXPECT_FALSE(r->GetTimecode(tc));
    r->Running.SetSilently(false);
    r->RefreshStatus();
}

TEST_F(MoSysDeviceTest, APythonSendersFramesArriveTheLyingOnesAreLoggedAndTheThreadGoesOn)
{
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_GT(r->BoundPort(), 0);
    // Many more lying frames than the six failed reads that end the thread.
    trackertest::Sender sender("f4", r->BoundPort(), 0, 3, "lie");
    ASSERT_TRUE(sender.Started());
    // Every fourth frame lies. The frame number counts modulo 16, so each change of it seen
    // is at least one new good frame: thirty of them came after more lying frames than the
    // six failed reads that end the thread.
    int changes = 0;
    int last = -1;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] { return changes >= 30 && r->DataLogText().find("wrong checksum") != std::string::npos; },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            DeviceFrame(*r);
            if (const MoSysFrameRecord* c = r->FindCamera(3); c && int(c->frameCounter) != last)
            {
                last = c->frameCounter;
                ++changes;
            }
        },
        std::chrono::seconds(60)))
        << r->DataLogText();
    EXPECT_TRUE(r->Receiving());
    const MoSysFrameRecord* c = r->FindCamera(3);
    EXPECT_EQ(c->timecodeText, "01:02:03:04");
    EXPECT_EQ(c->compactTimecode, 0x01020304u);
    EXPECT_FLOAT_EQ(c->pan, 45.0f);
    EXPECT_FLOAT_EQ(c->y, 1.75f);
    glm::vec3 rot;
    ASSERT_TRUE(r->GetTrackerOrientation(3, rot));
    EXPECT_FLOAT_EQ(rot.y, -10.0f);
    TimecodeReading tc;
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.frames, 4);
    EXPECT_EQ(tc.rateNumerator, 25);
    EXPECT_EQ(tc.rateDenominator, 1);
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Receiving());
    EXPECT_EQ(r->BoundPort(), 0);
    // Closed, the time it read is none of its own any more (next opened on another machine, it
    // would have answered it): a time again only after a new frame.
    r->Running.SetSilently(true);
    EXPECT_FALSE(r->GetTimecode(tc));
    r->Running.SetSilently(false);
}

TEST_F(MoSysDeviceTest, AFailedInitialiseLogsTheWorkersMessageAndTurnsRunningOff)
{
    vxtest::LogCapture log;
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    r->Port.SetSilently(-1);
    r->Running.Set(true);
    r->EnabledState = true;
    r->RefreshStatus();
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(log.Text().find("Failed to initialise the port: Invalid port \"-1\""), std::string::npos) << log.Text();
    EXPECT_NE(r->DataLogText().find("Failed to initialise the port.\nInvalid port \"-1\"\n"), std::string::npos);
}

// Each stop and start of Running: the receiver listens anew and takes the sender's frames,
// and a stop the operator asked for leaves no failed read in the device's log.
TEST_F(MoSysDeviceTest, EachRestartReceivesAgainAndAStopIsNoFailedRead)
{
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    for (int round = 1; round <= 3; ++round)
    {
        OpenOnLoopback(*r);
        ASSERT_TRUE(r->IsOpened()) << round;
        const int port = r->BoundPort();
        ASSERT_GT(port, 0) << round;
        F4Frame f = SampleFrame();
        f.cameraId = uint8_t(round);
        ASSERT_TRUE(vxtest::StepUntil([&] { return r->FindCamera(round) != nullptr; },
                                      [&] {
                                          trackertest::SendToLoopback(port, EncodeF4(f));
                                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                          DeviceFrame(*r);
                                      },
                                      std::chrono::seconds(30)))
            << round << r->DataLogText();
        r->Running.SetSilently(false);
        r->RefreshStatus();
        r->RefreshStatus();
        EXPECT_FALSE(r->IsOpened()) << round;
        EXPECT_FALSE(r->Receiving()) << round;
        EXPECT_EQ(r->DataLogText().find("Read failed"), std::string::npos) << round << r->DataLogText();
    }
}
// A frame without a timecode axis carries no time: a receiver that read only such frames
// answers no timecode, rather than 00:00:00:00 that a reader would chase as live.
TEST_F(MoSysDeviceTest, FramesWithoutATimecodeAxisGiveNoTimecode)
{
    auto* r = CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    const int port = r->BoundPort();
    ASSERT_GT(port, 0);
    F4Frame still = SampleFrame();
    still.hasTimecode = false;
    ASSERT_TRUE(vxtest::StepUntil([&] { return r->FindCamera(still.cameraId) != nullptr; },
                                  [&] {
                                      trackertest::SendToLoopback(port, EncodeF4(still));
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      DeviceFrame(*r);
                                  },
                                  std::chrono::seconds(30)))
        << r->DataLogText();
    TimecodeReading tc;
    EXPECT_FALSE(r->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames << " "
                                     << tc.rateNumerator << "/" << tc.rateDenominator;
    r->Running.SetSilently(false);
    r->RefreshStatus();
    r->RefreshStatus();
}
}  // namespace
