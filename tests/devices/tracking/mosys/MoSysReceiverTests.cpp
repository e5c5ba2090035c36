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
#include <thread>

namespace
{
using namespace vxmosys;

F4Frame SampleFrame()
{
    F4Frame f;
    f.cameraId = 3;
    f.frameCounter = 1000;
    f.rateCode = 2;
    f.hours = 23;
    f.minutes = 59;
    f.seconds = 58;
    f.frames = 29;
    f.pan = 255.99997f;
    f.tilt = -256.0f;
    f.roll = 0.5f;
    f.x = 1.0f;
    f.y = -2.5f;
    f.z = 130.0f;
    f.focus = 65535;
    f.zoom = 1;
    f.k1 = -0.125f;
    return f;
}

TEST(F4Codec, FramesDecodeFromTheirBytesAndDamagedOnesAreRefused)
{
    const std::vector<uint8_t> bytes = EncodeF4(SampleFrame());
    ASSERT_EQ(bytes.size(), kF4Length);
    // The bytes of the wire, field by field.
    EXPECT_EQ(bytes[0], 0xF4);
    EXPECT_EQ(bytes[2], 0x03);
    EXPECT_EQ(bytes[3], 0xE8);                   // frame counter 1000
    EXPECT_EQ(bytes[4], (2 << 5) | 23);          // rate code and hours
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 11), (std::vector<uint8_t>{0x7F, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 11, bytes.begin() + 14), (std::vector<uint8_t>{0x80, 0x00, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 17, bytes.begin() + 20), (std::vector<uint8_t>{0x00, 0xFA, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 34), (std::vector<uint8_t>{0xBE, 0x00, 0x00, 0x00}));
    F4Frame f;
    ASSERT_EQ(DecodeF4(bytes.data(), bytes.size(), f), F4Result_Ok);
    EXPECT_EQ(f.cameraId, 3);
    EXPECT_EQ(f.frameCounter, 1000);
    EXPECT_FLOAT_EQ(f.pan, 255.99997f);
    EXPECT_EQ(f.tilt, -256.0f);
    EXPECT_EQ(f.x, 1.0f);
    EXPECT_EQ(f.y, -2.5f);
    EXPECT_EQ(f.z, 130.0f);
    EXPECT_EQ(f.focus, 65535);
    EXPECT_EQ(f.k1, -0.125f);
    EXPECT_EQ(f.hours, 23);
    EXPECT_EQ(f.frames, 29);
    int32_t num = 0, den = 0;
    F4Rate(f.rateCode, num, den);
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);

    struct Damage
    {
        size_t length;
        size_t offset;
        uint8_t value;
        F4Result expected;
    } damages[] = {
        {0, 0, 0xF4, F4Result_Short},
        {34, 0, 0xF4, F4Result_Short},
        {35, 0, 0xD1, F4Result_NotF4},
        {35, 9, 0x00, F4Result_BadChecksum},
        {35, 34, 0x00, F4Result_BadChecksum},
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> b = bytes;
        b[d.offset] = d.value;
        F4Frame out;
        out.cameraId = 77;
        EXPECT_EQ(DecodeF4(b.data(), d.length, out), d.expected) << d.offset;
        EXPECT_EQ(out.cameraId, 77);
    }
    // A timecode beyond the clock, with a right checksum, is refused as well.
    F4Frame late = SampleFrame();
    late.minutes = 61;
    const std::vector<uint8_t> b = EncodeF4(late);
    EXPECT_EQ(DecodeF4(b.data(), b.size(), f), F4Result_BadTimecode);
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
        EXPECT_STREQ(message, "Refused a datagram of 35 bytes: wrong checksum");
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
    ASSERT_TRUE(r->HandleMessage(text));
    const MoSysFrameRecord* got = r->FindCamera(300);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->frameCounter, 1000);
    EXPECT_EQ(got->zoom, 65535);
    EXPECT_TRUE(got->timecodeText.empty());  // not relayed
    // The worker exists on every machine: relayed records answer the getters.
    glm::vec3 v;
    ASSERT_TRUE(r->GetTrackerPosition(300, v));
    EXPECT_EQ(v.x, -1.25f);
    // A machine that only takes relayed records reads the first zeros as its timecode: no
    // current timecode, as 0/0 says.
    r->Running.SetSilently(true);
    TimecodeReading tc;
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 0);
    EXPECT_EQ(tc.rateNumerator, 0);
    EXPECT_EQ(tc.rateDenominator, 0);
    r->Running.SetSilently(false);
    for (const char* t : {"{}", R"({"Header": [300, 1000], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",
                          R"({"Header": [300, 1000, 5], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
                          R"({"Header": [300, 1000], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, [10]]})"})
    {
        EXPECT_FALSE(r->HandleMessage(t)) << t;
        EXPECT_EQ(r->FindCamera(300)->frameCounter, 1000) << t;
    }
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
    // A frame past counter 40 came after ten lying ones: far more than six failed reads.
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            const MoSysFrameRecord* c = r->FindCamera(3);
            return c && c->frameCounter > 40 && r->DataLogText().find("wrong checksum") != std::string::npos;
        },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            DeviceFrame(*r);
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
}  // namespace
