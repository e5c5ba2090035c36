// The stYpe receiver: the packet decoder over a table of wire bytes, short datagrams zero-filled,
// the rate counted per second of the wall clock (a burst never divides by zero), the
// timecode reading, relay texts checked for count and kind, and real datagrams of a Python
// sender on 127.0.0.1.
#include "devices/tracking/TrackerTestWorld.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "devices/midi/MidiDevicesRegistration.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "stage/SceneRoot.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "support/StepUntil.h"
#include "timeline/TimecodeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace vxstype;

TEST(StypeCodec, TimecodeBitsDecodeMostSignificantFirst)
{
    struct Case
    {
        uint8_t bytes[3];
        int h, m, s, f;
    } cases[] = {
        {{0x14, 0x93, 0x4A}, 10, 18, 26, 10},
        {{0x00, 0x00, 0x00}, 0, 0, 0, 0},
        {{0x2F, 0x7F, 0x7D}, 23, 47, 59, 29},
        {{0x01, 0x00, 0x00}, 0, 32, 0, 0},  // the minutes' top bit sits in the hours' byte
        {{0x00, 0x07, 0xE0}, 0, 0, 63, 0},  // seconds straddle bytes 3 and 4
        {{0xFF, 0xFF, 0xFF}, 127, 63, 63, 31},
    };
    for (const Case& c : cases)
    {
        const StypeTimecode t = DecodeTimecode(c.bytes);
        EXPECT_EQ(t.hours, c.h);
        EXPECT_EQ(t.minutes, c.m);
        EXPECT_EQ(t.seconds, c.s);
        EXPECT_EQ(t.frames, c.f);
    }
}

TEST(StypeCodec, ValuesAreLittleEndianFloatsInPacketOrderAndShortPacketsReadTheirMissingBytesAsZero)
{
    std::vector<uint8_t> d(kPacketLength, 0);
    d[2] = 0x14, d[3] = 0x93, d[4] = 0x4A;
    d[5] = 77;
    // 1.5f = 0x3FC00000, -2.0f = 0xC0000000, 0.25f = 0x3E800000
    const uint8_t x[4] = {0x00, 0x00, 0xC0, 0x3F}, pan[4] = {0x00, 0x00, 0x00, 0xC0}, width[4] = {0x00, 0x00, 0x80, 0x3E};
    std::copy(x, x + 4, d.begin() + 6);
    std::copy(pan, pan + 4, d.begin() + 18);
    std::copy(width, width + 4, d.begin() + 62);
    d[66] = 0xEE;
    StypeFrame f;
    StypeTimecode t;
    ASSERT_TRUE(DecodePacket(d.data(), d.size(), f, t));
    EXPECT_EQ(f.packetNumber, 77);
    EXPECT_EQ(f.checksum, 0xEE);
    EXPECT_EQ(f.values[StypeValue_X], 1.5f);
    EXPECT_EQ(f.values[StypeValue_Pan], -2.0f);
    EXPECT_EQ(f.values[StypeValue_ProjectionAreaWidth], 0.25f);
    EXPECT_EQ(t.hours, 10);
    EXPECT_EQ(t.frames, 10);
    // A 20-byte datagram decodes with bytes 20 to 66 as zero: X stays, the pan that starts at
    // byte 18 loses its top half, and the checksum byte reads zero.
    ASSERT_TRUE(DecodePacket(d.data(), 20, f, t));
    EXPECT_EQ(f.packetNumber, 77);
    EXPECT_EQ(f.values[StypeValue_X], 1.5f);
    EXPECT_EQ(f.values[StypeValue_Pan], 0.0f);
    EXPECT_EQ(f.values[StypeValue_ProjectionAreaWidth], 0.0f);
    EXPECT_EQ(f.checksum, 0);
    EXPECT_EQ(t.hours, 10);
    // One byte short: every value whole but the checksum.
    ASSERT_TRUE(DecodePacket(d.data(), 66, f, t));
    EXPECT_EQ(f.values[StypeValue_ProjectionAreaWidth], 0.25f);
    EXPECT_EQ(f.checksum, 0);
    ASSERT_TRUE(DecodePacket(d.data(), 0, f, t));
    EXPECT_EQ(f.values[StypeValue_X], 0.0f);
    EXPECT_EQ(t.hours, 0);
    // The encoder's bytes decode to what it was given.
    StypeFrame in;
    in.packetNumber = 3;
    for (int i = 0; i < kValueCount; ++i) in.values[size_t(i)] = float(i) * -0.5f;
    const std::vector<uint8_t> e = EncodePacket(in, {10, 18, 26, 10});
    EXPECT_EQ(e[2], 0x14);
    EXPECT_EQ(e[3], 0x93);
    EXPECT_EQ(e[4], 0x4A);
    ASSERT_TRUE(DecodePacket(e.data(), e.size(), f, t));
    EXPECT_EQ(f.values, in.values);
}

class StypeDeviceTest : public trackertest::TrackerWorld
{
};

TEST_F(StypeDeviceTest, ABurstCountsTowardsARateOverWholeSecondsAndShortDatagramsAreTaken)
{
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(r->Port.Value(), 30267);
    StypeFrame in;
    in.values[0] = 4.0f;
    const std::vector<uint8_t> d = EncodePacket(in, {1, 2, 3, 4});
    // Five datagrams at the same instant, as a queue read at once gives them: no rate yet,
    // and no division by a zero wait.
    for (int i = 0; i < 5; ++i) r->ReceiveDatagram(d.data(), d.size(), d.size(), "test", 1'000'000'000);
    EXPECT_EQ(r->PacketsPerSecond(), 0);
    // Fifty over the next second, the last at its end: the burst and the 49 after it count.
    for (int i = 1; i <= 50; ++i) r->ReceiveDatagram(d.data(), d.size(), d.size(), "test", 1'000'000'000 + i * 20'000'000);
    EXPECT_EQ(r->PacketsPerSecond(), 54);
    // A cut datagram is a frame like any other, its missing values zero.
    r->RefreshStatus();
    uint8_t cut[20] = {};
    std::copy(d.begin(), d.begin() + 20, cut);
    cut[6 + 2] = 0x00, cut[6 + 3] = 0x40;  // X = 2.0
    r->ReceiveDatagram(cut, sizeof cut, sizeof cut, "test", 2'500'000'000);  // inside the next second
    EXPECT_EQ(r->DataLogText().find("Dropped"), std::string::npos) << r->DataLogText();
    r->RefreshStatus();
    ASSERT_NE(r->FrontFrame(), nullptr);
    EXPECT_EQ(r->FrontFrame()->values[0], 2.0f);
    EXPECT_EQ(r->FrontFrame()->values[14], 0.0f);

    // The timecode: the last decoded one while Running, with the measured rate over 1.
    TimecodeReading tc;
    EXPECT_FALSE(r->GetTimecode(tc));
    r->Running.SetSilently(true);
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    EXPECT_EQ(tc.seconds, 3);
    EXPECT_EQ(tc.frames, 4);
    EXPECT_EQ(tc.rateNumerator, 54);
    EXPECT_EQ(tc.rateDenominator, 1);
    r->Running.SetSilently(false);
}

// A steady stream reads its own rate from the first second on: each second counts the
// datagrams that arrived in it once, so the datagram that closes a second opens the next one
// and is not counted in both. A pause of the tracking system is no second of a slow stream:
// the rate it had stays until the first whole second after it. The rate is what a timeline
// group chasing the receiver's timecode takes as its frames per second (frames / rate).
TEST_F(StypeDeviceTest, ASteadyStreamReadsItsOwnRateFromTheFirstSecondOnAndThroughAPause)
{
    const std::vector<uint8_t> d = EncodePacket(StypeFrame{}, {1, 2, 3, 4});
    for (const int rate : {25, 40, 50})
    {
        auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
        r->Running.SetSilently(true);
        const int64_t step = 1'000'000'000 / rate;
        int64_t at = 1'000'000'000;
        const auto expectRate = [&](const char* when) {
            TimecodeReading tc;
            ASSERT_TRUE(r->GetTimecode(tc)) << when;
            EXPECT_EQ(r->PacketsPerSecond(), rate) << rate << " per second, " << when;
            EXPECT_EQ(tc.rateNumerator, rate) << rate << " per second, " << when;
            EXPECT_EQ(tc.rateDenominator, 1) << when;
        };
        // Three seconds, each up to and with the datagram at its end.
        for (int k = 0; k <= 3 * rate; ++k, at += step)
        {
            r->ReceiveDatagram(d.data(), d.size(), d.size(), "test", at);
            if (k > 0 && k % rate == 0) expectRate(("second " + std::to_string(k / rate)).c_str());
        }
        // Half a second more, ten seconds of silence, then the stream again.
        for (int k = 0; k < rate / 2; ++k, at += step) r->ReceiveDatagram(d.data(), d.size(), d.size(), "test", at);
        at += 10'000'000'000;
        for (int k = 0; k <= rate; ++k, at += step)
        {
            r->ReceiveDatagram(d.data(), d.size(), d.size(), "test", at);
            expectRate(("datagram " + std::to_string(k) + " after the pause").c_str());
        }
        r->Running.SetSilently(false);
    }
}

// A timecode reader (the Get Timecode node, a timeline group) gets the time of a packet this
// machine received since the open, and nothing before it: not the starting zeros, not the time
// of an earlier open, and not on a machine where the device runs elsewhere, whose relayed
// frames carry no time.
TEST_F(StypeDeviceTest, ATimecodeIsAnsweredOnlyOnceAPacketOfThisOpenArrivedHere)
{
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    TimecodeReading tc;
    EXPECT_FALSE(r->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
    const std::vector<uint8_t> d = EncodePacket(StypeFrame{}, {10, 18, 26, 10});
    const int32_t port = r->BoundPort();
    ASSERT_TRUE(vxtest::StepUntil([&] { return r->DatagramsTaken() >= 1; },
                                  [&] {
                                      trackertest::SendToLoopback(port, d);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  }));
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 10);
    EXPECT_EQ(tc.frames, 10);
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();
    ASSERT_FALSE(r->IsOpened());
    // Opened again, nothing has arrived yet.
    r->Running.SetSilently(true);
    r->EnabledState = true;
    r->RefreshStatus();
    ASSERT_TRUE(r->IsOpened());
    EXPECT_FALSE(r->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();

    // Run on the Primary's adapter: this machine only takes the relayed frames.
    const trackertest::PrimaryElsewhere elsewhereCluster;
    auto* elsewhere = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    elsewhere->WorkOn.AppendSilently("eth0~10.0.0.9");
    elsewhere->Running.SetSilently(true);
    elsewhere->EnabledState = true;
    elsewhere->RefreshStatus();
    ASSERT_TRUE(elsewhere->IsOpened());
    ASSERT_TRUE(elsewhere->RunsElsewhere());
    ASSERT_TRUE(elsewhere->HandleMessage(StypeReceiverDeviceNode::BuildRelayJson(StypeFrame{})));
    ASSERT_NE(elsewhere->FrontFrame(), nullptr);
    EXPECT_FALSE(elsewhere->GetTimecode(tc));
    elsewhere->Running.SetSilently(false);
    elsewhere->RefreshStatus();
}

// A tracking system that sends its time with the frames is a timecode source for timeline
// groups: the directory the program binds at start-up lists the stYpe receiver by its name (and
// not a FreeD receiver, whose frames carry no time), the group panel's "Source" list offers it
// under "[Devices]", and the group it is chosen for takes the time of a packet that came in on
// 127.0.0.1.
TEST_F(StypeDeviceTest, ATimelineGroupTakesTheTimecodeOfAStypeReceiver)
{
    GetTimecodeSourceDirectory().receiverDevices = nullptr;
    RegisterMidiDevices();
    struct Unbind
    {
        ~Unbind()
        {
            ClearDeviceMakers();
            GetTimecodeSourceDirectory().receiverDevices = nullptr;
        }
    } unbind;
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    auto* freeD = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    r->Name.SetSilently("Crane");
    GetSceneRoot()->DeviceNodeCollection.PushBack(r);
    GetSceneRoot()->DeviceNodeCollection.PushBack(freeD);
    ASSERT_TRUE(static_cast<bool>(GetTimecodeSourceDirectory().receiverDevices));
    const std::vector<TimecodeDeviceSource*> listed = GetTimecodeSourceDirectory().receiverDevices();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->TimecodeSourceName(), "Crane");
    TimecodeDeviceSource* source = listed[0];

    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    auto* group = CreateObjectWithNewId<VXTimelineGroup>();
    group->Engaged.SetSilently(true);
    // The receiver is chosen in the group panel's "Source" list, where it is listed by name.
    {
        HeadlessImGui ui(ImVec2(800, 900));
        const auto frame = [&] {
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(500, 900));
                ImGui::Begin("Group", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
                group->DrawProperties();
                ImGui::End();
            });
        };
        ImGuiIO& io = ImGui::GetIO();
        const auto click = [&](ImVec2 at) {
            io.MousePos = at;
            frame();
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
        };
        frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Group");
        ASSERT_NE(window, nullptr);
        // The panel draws under its group's id.
        const void* owner = group;
        const ImGuiID combo = ImHashStr("Source##provider", 0, ImHashData(&owner, sizeof owner, window->ID));
        bool opened = false;
        for (float y = 20.0f; y < 900.0f && !opened; y += 3.0f)
        {
            io.MousePos = ImVec2(60.0f, y);
            frame();
            if (GImGui->HoveredId != combo) continue;
            click(io.MousePos);
            opened = !GImGui->OpenPopupStack.empty();
        }
        ASSERT_TRUE(opened) << "the source combo opened";
        frame();
        frame();
        ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(list, nullptr);
        const std::string letters = LettersDrawnInWindow(list);
        EXPECT_NE(letters.find("[Devices]Crane"), std::string::npos) << letters;
        // The devices' rows are numbered from 0 down the list, in the section's own id scope.
        const int firstDevice = 0;
        const ImGuiID row =
            ImHashStr("##name", 0, ImHashData(&firstDevice, sizeof firstDevice, ImHashStr("devices", 0, list->ID)));
        bool chosen = false;
        for (float y = list->Rect().Min.y + 1.0f; y < list->Rect().Max.y && !chosen; y += 2.0f)
        {
            io.MousePos = ImVec2((list->Rect().Min.x + list->Rect().Max.x) * 0.5f, y);
            frame();
            if (GImGui->HoveredId != row) continue;
            click(io.MousePos);
            chosen = true;
        }
        ASSERT_TRUE(chosen) << letters;
    }
    ASSERT_EQ(group->TCDevice.current, source);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_Device);
    const std::vector<uint8_t> d = EncodePacket(StypeFrame{}, {10, 18, 26, 10});
    const int32_t port = r->BoundPort();
    ASSERT_TRUE(vxtest::StepUntil([&] { return r->DatagramsTaken() >= 1; },
                                  [&] {
                                      trackertest::SendToLoopback(port, d);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  }));
    const uint8_t before = group->timecode.receiveCounter;
    group->UpdateTimecode();
    EXPECT_EQ(group->timecode.receiveCounter, uint8_t(before + 1));
    EXPECT_EQ(group->timecode.hours, 10);
    EXPECT_EQ(group->timecode.minutes, 18);
    EXPECT_EQ(group->timecode.seconds, 26);
    EXPECT_EQ(group->timecode.frames, 10);
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();
}

TEST_F(StypeDeviceTest, AnyIdOfZeroOrMoreReadsTheFrontFrameAndRelayTextsAreCheckedWhole)
{
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    glm::vec3 v;
    EXPECT_FALSE(r->GetTrackerPosition(0, v));
    StypeFrame f;
    f.packetNumber = 200;
    f.checksum = 17;
    for (int i = 0; i < kValueCount; ++i) f.values[size_t(i)] = float(i) + 0.5f;
    const std::string text = StypeReceiverDeviceNode::BuildRelayJson(f);
    EXPECT_NE(text.find("\"Header\": [200, 17]"), std::string::npos) << text;
    // An empty list takes the relayed frame as a new entry; a closed receiver holds it but
    // hands it to no reader, an open one to every reader.
    ASSERT_TRUE(r->HandleMessage(text));
    ASSERT_NE(r->FrontFrame(), nullptr);
    EXPECT_FALSE(r->GetTrackerPosition(5, v));
    EXPECT_FALSE(r->GetTrackerOrientationByName("0", v));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    ASSERT_TRUE(r->GetTrackerPosition(5, v));
    EXPECT_EQ(v, glm::vec3(0.5f, 1.5f, 2.5f));
    ASSERT_TRUE(r->GetTrackerOrientationByName("0", v));
    EXPECT_EQ(v, glm::vec3(3.5f, 4.5f, 5.5f));
    EXPECT_FALSE(r->GetTrackerPosition(-1, v));
    EXPECT_NE(r->DataText().find("Packet number: 200\nPosition (X,Y,Z): 0.50,1.50,2.50\n"), std::string::npos);

    const std::string fifteen = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]";
    const std::string refused[] = {
        "{",
        R"({"Header": [1, 2]})",
        R"({"Header": [1], "Data": )" + fifteen + "}",
        R"({"Header": [1, 2], "Data": [1, 2, 3]})",
        R"({"Header": [1, 2], "Data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "x"]})",
        R"({"Header": [1, true], "Data": )" + fifteen + "}",
        R"({"Header": "1, 2", "Data": )" + fifteen + "}",
    };
    for (const std::string& t : refused)
    {
        EXPECT_FALSE(r->HandleMessage(t)) << t;
        EXPECT_EQ(r->FrontFrame()->packetNumber, 200) << t;
    }
}

// A value of the datagram that is no finite float (a NaN, an infinity from a damaged packet or
// a stray sender) would reach the read node and every object following the camera, while the
// relay handed the peers 0: the datagram goes whole, like one that could not be read, and the
// frame and time before it stay.
TEST_F(StypeDeviceTest, ADatagramWithAValueNoFloatHoldsIsDroppedWholeAndTheLastGoodFrameStays)
{
    struct Case
    {
        int value;
        uint32_t bits;
    } cases[] = {
        {StypeValue_X, 0x7FC00000u},                 // a quiet NaN
        {StypeValue_Pan, 0x7F800000u},               // +infinity
        {StypeValue_Zoom, 0xFF800000u},              // -infinity
        {StypeValue_ProjectionAreaWidth, 0x7F800001u},  // a signalling NaN, in the last value
    };
    for (const Case& c : cases)
    {
        auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
        StypeFrame good;
        good.packetNumber = 1;
        good.values[StypeValue_X] = 1.25f;
        good.values[StypeValue_Pan] = 30.0f;
        const std::vector<uint8_t> g = EncodePacket(good, {1, 2, 3, 4});
        r->ReceiveDatagram(g.data(), g.size(), g.size(), "test", 1'000'000'000);
        r->RefreshStatus();
        ASSERT_NE(r->FrontFrame(), nullptr);

        std::vector<uint8_t> bad = EncodePacket(good, {5, 6, 7, 8});
        bad[5] = 2;
        for (int k = 0; k < 4; ++k) bad[size_t(6 + 4 * c.value + k)] = uint8_t(c.bits >> (8 * k));
        StypeFrame decoded;
        StypeTimecode time;
        EXPECT_FALSE(DecodePacket(bad.data(), bad.size(), decoded, time)) << c.value;
        r->ReceiveDatagram(bad.data(), bad.size(), bad.size(), "test", 1'010'000'000);
        r->RefreshStatus();
        EXPECT_NE(r->DataLogText().find("Dropped a datagram of 67 bytes"), std::string::npos) << r->DataLogText();
        ASSERT_NE(r->FrontFrame(), nullptr) << c.value;
        EXPECT_EQ(r->FrontFrame()->packetNumber, 1) << c.value;
        for (float v : r->FrontFrame()->values) EXPECT_TRUE(std::isfinite(v)) << c.value;
        r->Running.SetSilently(true);
        TimecodeReading tc;
        ASSERT_TRUE(r->GetTimecode(tc));
        EXPECT_EQ(tc.hours, 1) << c.value;
        EXPECT_EQ(tc.frames, 4) << c.value;
        r->Running.SetSilently(false);
        EXPECT_EQ(r->DatagramsTaken(), 1u) << c.value;
    }
}

// The "Latency" of a camera tracker delays what its readers get by that many device steps while
// the tracker sends, read or not, and a tracker that stops is no longer read a few frames
// later. Stage objects and nodes read the frame the tracker sent Latency steps before.
// Camera trackers whose queue is a delay line of Latency device steps, each made open and fed
// one datagram carrying x = value.
struct LatencyCase
{
    const char* name;
    VReceiverTrackerDeviceNode* (*make)();
    std::vector<uint8_t> (*datagram)(int value);
};

const std::vector<LatencyCase>& LatencyCases()
{
    static const std::vector<LatencyCase> cases = {
        {"stYpe", [] { return static_cast<VReceiverTrackerDeviceNode*>(CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f))); },
         [](int value) {
             StypeFrame f;
             f.values[StypeValue_X] = float(value);
             return EncodePacket(f, {1, 2, 3, 4});
         }},
        {"FreeD", [] { return static_cast<VReceiverTrackerDeviceNode*>(CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f))); },
         [](int value) {
             vxfreed::FreeDPacket p;
             p.type = vxfreed::kD1Type;
             p.cameraId = 1;
             p.x = float(value);
             return vxfreed::EncodeD1(p);
         }},
    };
    return cases;
}

// Hands the receiver the case's datagram for value as its receive thread would.
void Receive(const LatencyCase& c, VReceiverTrackerDeviceNode& r, int value, int64_t nowNs)
{
    const std::vector<uint8_t> d = c.datagram(value);
    if (auto* s = dynamic_cast<StypeReceiverDeviceNode*>(&r))
        s->ReceiveDatagram(d.data(), d.size(), d.size(), "test", nowNs);
    else
        static_cast<FreeDReceiverDeviceNode*>(&r)->ReceiveDatagram(d.data(), d.size(), d.size(), "test");
}

TEST_F(StypeDeviceTest, ALatencyDelaysWhatTheReadersGetAndAStoppedTrackerIsSoonNotRead)
{
    for (const LatencyCase& c : LatencyCases())
    {
        VReceiverTrackerDeviceNode* r = c.make();
        OpenOnLoopback(*r);
        ASSERT_TRUE(r->IsOpened()) << c.name;
        r->Latency.SetSilently(3);
        glm::vec3 at;
        for (int step = 0; step < 12; ++step)
        {
            Receive(c, *r, step, 1'000'000'000 + step);
            DeviceFrame(*r);
            ASSERT_TRUE(r->GetTrackerPosition(1, at)) << c.name << " " << step;
            EXPECT_EQ(at.x, float(std::max(0, step - 3))) << c.name << " " << step;
            // Read twice in a frame, as two followers of one camera do: the same frame.
            ASSERT_TRUE(r->GetTrackerPosition(1, at)) << c.name << " " << step;
            EXPECT_EQ(at.x, float(std::max(0, step - 3))) << c.name << " " << step;
        }
        // The tracker stops: the delayed frames play out and then nothing is read.
        int answered = 0;
        for (int i = 0; i < 8; ++i)
        {
            DeviceFrame(*r);
            if (r->GetTrackerPosition(1, at)) ++answered;
        }
        EXPECT_LE(answered, 4) << c.name;
        EXPECT_FALSE(r->GetTrackerPosition(1, at)) << c.name;
        r->Running.Set(false);
        r->RefreshStatus();
        r->RefreshStatus();
    }
}

// A tracker slower than the frame rate (20 Hz in a 60 fps show: a datagram every third frame)
// behind a latency: every frame reads a tracker, delayed by one to Latency of its datagrams and
// never going back, and once it stops the line drains and nothing is read.
TEST_F(StypeDeviceTest, ATrackerSlowerThanTheFrameRateIsReadEveryFrameBehindItsLatency)
{
    constexpr int kEvery = 3;
    for (const LatencyCase& c : LatencyCases())
    {
        VReceiverTrackerDeviceNode* r = c.make();
        OpenOnLoopback(*r);
        ASSERT_TRUE(r->IsOpened()) << c.name;
        r->Latency.SetSilently(3);
        glm::vec3 at;
        int newest = -1;
        float before = -1.0f;
        for (int step = 0; step < 60; ++step)
        {
            if (step % kEvery == 0)
            {
                newest = step;
                Receive(c, *r, step, 1'000'000'000 + int64_t(step) * 50'000'000);
            }
            DeviceFrame(*r);
            if (step < 4 * kEvery * r->Latency.Value()) continue;  // the line fills
            ASSERT_TRUE(r->GetTrackerPosition(1, at)) << c.name << " frame " << step;
            EXPECT_GE(at.x, before) << c.name << " frame " << step;
            EXPECT_LE(at.x, float(newest - kEvery)) << c.name << " frame " << step;
            EXPECT_GE(at.x, float(newest - kEvery * r->Latency.Value())) << c.name << " frame " << step;
            before = at.x;
        }
        for (int i = 0; i < 12; ++i) DeviceFrame(*r);
        EXPECT_FALSE(r->GetTrackerPosition(1, at)) << c.name;
        r->Running.Set(false);
        r->RefreshStatus();
        r->RefreshStatus();
    }
}

// An open that cannot bind (the port is held by another receiver, or the address and port do
// not resolve) fails with the socket's reason in the device's log and in the program's log under
// "Stype", and switches Running off again as an edit of its own.
TEST_F(StypeDeviceTest, AnOpenThatCannotBindSaysWhyAndTurnsRunningOff)
{
    auto* holder = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*holder);
    ASSERT_TRUE(holder->IsOpened());
    struct Case
    {
        const char* name;
        int32_t port;
        const char* reason;
    } cases[] = {
        {"taken port", holder->BoundPort(), "Failed to bind socket."},
        {"unresolvable port", -1, "Could not get address info"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        r->Port.SetSilently(c.port);
        r->Running.Set(true);
        const size_t before = undo->History().size();
        r->EnabledState = true;
        r->RefreshStatus();
        EXPECT_FALSE(r->IsOpened()) << c.name;
        EXPECT_FALSE(r->Running.Value()) << c.name;
        EXPECT_EQ(undo->History().size(), before + 1) << c.name;
        EXPECT_NE(log.Text().find(std::string("Failed to create reference: ") + c.reason), std::string::npos)
            << c.name << "\n" << log.Text();
        EXPECT_NE(r->DataLogText().find(c.reason), std::string::npos) << c.name << "\n" << r->DataLogText();
    }
    EXPECT_TRUE(holder->IsOpened());
}

TEST_F(StypeDeviceTest, ClosingWhileNothingArrivesEndsTheBlockedReceiveAndFreesThePort)
{
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    const int32_t port = r->BoundPort();
    ASSERT_GT(port, 0);
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();  // joins the thread blocked in its receive
    EXPECT_FALSE(r->IsOpened());
    // The port is free again: a second receiver binds it.
    auto* again = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*again);
    again->Port.SetSilently(port);
    again->Running.SetSilently(true);
    again->EnabledState = true;
    again->RefreshStatus();
    EXPECT_TRUE(again->IsOpened());
    EXPECT_EQ(again->BoundPort(), port);
}

TEST_F(StypeDeviceTest, APythonSendersPacketsArriveItsCutOnesIncluded)
{
    auto* r = CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    trackertest::Sender sender("stype", r->BoundPort(), 0, 5, "short");
    ASSERT_TRUE(sender.Started());
    ASSERT_TRUE(vxtest::StepUntil(
        // The fourth datagram is cut to 20 bytes and counts like the others; the frame read is
        // a whole one.
        [&] { return r->FrontFrame() && r->FrontFrame()->checksum == 0x5A && r->DatagramsTaken() >= 4; },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DeviceFrame(*r);
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(r->DataLogText().find("Dropped"), std::string::npos) << r->DataLogText();
    const StypeFrame& f = *r->FrontFrame();
    for (int i = 0; i < kValueCount; ++i) EXPECT_EQ(f.values[size_t(i)], float(i) * 1.5f + 0.25f) << i;
    EXPECT_EQ(f.checksum, 0x5A);
    TimecodeReading tc;
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 10);
    EXPECT_EQ(tc.minutes, 18);
    EXPECT_EQ(tc.seconds, 26);
    EXPECT_EQ(tc.frames, 10);
    EXPECT_NE(tc.rateDenominator, 0);
    r->Running.Set(false);
    r->RefreshStatus();
    r->RefreshStatus();
    EXPECT_FALSE(r->IsOpened());
}
}  // namespace
