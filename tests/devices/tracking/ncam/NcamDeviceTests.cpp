// The Ncam receiver over the data-stream kit's test library, whose clients play scripted
// packet sets on a thread: the pose of a tracking record, batches of readings, lens values
// kept between sets, the timecode, the protocol choice as one undo step, the readers' calls
// and the absent kit's "Failed to connect".
#include "devices/DeviceTestKit.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"

#include "core/util/AppHooks.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "platform/sdk/ncam/NcamTestStream.h"
#include "support/StepUntil.h"
#include "timeline/TimecodeSource.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using namespace vxncam;

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Packets_t Set(const Packet& a) { return Packets_t{{a.type, a}}; }
Packets_t Set(const Packet& a, const Packet& b) { return Packets_t{{a.type, a}, {b.type, b}}; }

class NcamDeviceTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        frame = 1;
    }
    void TearDown() override
    {
        SetNcamLibrary(nullptr);
        TrackerWorld::TearDown();
    }
    NcamReceiverDeviceNode* Make()
    {
        auto* r = CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        return r;
    }
    static void Switch(NcamReceiverDeviceNode& r, bool on)
    {
        r.Running.SetSilently(on);
        r.EnabledState = on;
        r.RefreshStatus();
    }
    NcamTestLibrary library;
};
}  // namespace

TEST(NcamPose, TrackingRecordsGivePositionAndEulerDegrees)
{
    struct Case
    {
        double m[9];
        double t[3];
        glm::vec3 position;
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, {-1, -2, -3}},
        {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        glm::vec3 p, r;
        NcamReceiverDeviceNode::PoseFromTracking(c.m, c.t, p, r);
        EXPECT_EQ(p, c.position);
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
    }
    // The identity looks down -z with y up: the look-at basis is a half turn about y.
    glm::vec3 p, r;
    NcamReceiverDeviceNode::PoseFromTracking(kIdentity, cases[0].t, p, r);
    const glm::quat q = glm::quat(glm::radians(r));
    const glm::vec3 forward = q * glm::vec3(0, 0, 1);
    EXPECT_NEAR(forward.z, -1.0f, 1e-5f);
    EXPECT_NEAR((q * glm::vec3(0, 1, 0)).y, -1.0f, 1e-5f);
}

// What a server sends before it tracks (a zero matrix), a direction along the up axis, or values
// no float holds: the pose stays a number in every component, so no stage object that follows
// the camera is turned or moved into NaN (which also could not be saved).
TEST(NcamPose, DegenerateOrOutOfRangeTrackingGivesAFinitePose)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        double m[9];
        double t[3];
        glm::vec3 position;
    } cases[] = {
        {"a zero matrix", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
        {"up along the view", {0, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"a NaN in the matrix", {nan, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, {0, -2, -3}},
        {"an infinite translation", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {inf, 2, 3}, {0, -2, -3}},
        {"a translation beyond a float", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1e300, 3}, {-1, 0, -3}},
    };
    for (const Case& c : cases)
    {
        glm::vec3 p, r;
        NcamReceiverDeviceNode::PoseFromTracking(c.m, c.t, p, r);
        EXPECT_EQ(p, c.position) << c.what;
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z))
            << c.what << ": " << r.x << ", " << r.y << ", " << r.z;
    }
}

// The lens values are the server's doubles as much as the pose: one a float cannot hold (NaN,
// an infinity, 1e300) counts as 0, so a read-Ncam node never hands a camera a NaN field of view.
TEST(NcamPose, LensValuesAFloatCannotHoldCountAsZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    NcamFrameRecord w;
    const Packet track = MakeCamTrackPacket(nan, inf, 1e300, kIdentity, (const double[3]){1, 2, 3}, 0);
    NcamReceiverDeviceNode::ReadPacketSet(Set(track, MakeOpticalParametersPacket(-inf, nan, 1e300, nan, 1.5)), 1e6, 1, w);
    for (int i : {8, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(w.values[std::size_t(i)], 0.0f) << "index " << i;
    EXPECT_EQ(w.values[15], 1.5f);
}

TEST(NcamPose, AReadingWithoutWaitedTimeHasRateZeroAndLensValuesStayUntilTheNextOpticalPacket)
{
    NcamFrameRecord w;
    const Packet track = MakeCamTrackPacket(1.5, 2.5, 2.8, kIdentity, (const double[3]){1, 2, 3}, 0x01020304);
    NcamReceiverDeviceNode::ReadPacketSet(Set(track, MakeOpticalParametersPacket(60, 34, 1.77, 0.1, -0.2)), 0.0, 1, w);
    EXPECT_EQ(w.values[1], 0.0f);  // 0 microseconds waited: no division
    EXPECT_EQ(w.Timecode(), 0x01020304u);
    EXPECT_EQ(w.values[8], 1.5f);
    EXPECT_EQ(w.values[9], 2.5f);
    EXPECT_EQ(w.values[10], 2.8f);
    EXPECT_EQ(w.values[11], 60.0f);
    EXPECT_EQ(w.values[15], -0.2f);
    NcamReceiverDeviceNode::ReadPacketSet(Set(track), 2e6, 50, w);
    EXPECT_EQ(w.values[1], 25.0f);
    EXPECT_EQ(w.values[13], 1.77f);  // kept from the earlier optical packet
    // A set without a tracking packet: position and rotation 0, timecode and rate kept.
    NcamReceiverDeviceNode::ReadPacketSet(Set(MakeOpticalParametersPacket(1, 2, 3, 4, 5)), 4e6, 51, w);
    EXPECT_EQ(w.values[2], 0.0f);
    EXPECT_EQ(w.values[5], 0.0f);
    EXPECT_EQ(w.values[1], 25.0f);
    EXPECT_EQ(w.values[11], 1.0f);
    // A packet shorter than its record is not read.
    Packet cut = track;
    cut.bytes.resize(100);
    NcamReceiverDeviceNode::ReadPacketSet(Set(cut), 4e6, 52, w);
    EXPECT_EQ(w.values[8], 1.5f);
    EXPECT_EQ(w.values[2], 0.0f);
}

TEST_F(NcamDeviceTest, ScriptedSetsArriveAsBatchesWithTheTimecodeAndTheReadersCalls)
{
    vxtest::LogCapture log;
    const double t[3] = {1, 2, 3};
    for (int i = 0; i < 4; ++i)
        library.script.push_back(Set(MakeCamTrackPacket(i, 2, 3, kIdentity, t, 0x0A0B0C00u + uint32_t(i)),
                                     MakeOpticalParametersPacket(60, 34, 1.5, 0.1, 0.2)));
    SetNcamLibrary(&library);
    auto* r = Make();
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    ASSERT_TRUE(r->HasReader());

    // Every step's oldest batch, from the one the switching-on step queued: the reader may have
    // handed a set over before that step ended.
    std::size_t records = 0;
    glm::vec3 v(0.0f);
    const auto look = [&] {
        if (const auto* batch = r->OldestBatch())
        {
            records += batch->size();
            if (!batch->empty())
            {
                EXPECT_TRUE(r->GetTrackerPosition(99, v));  // any id: one camera
            }
        }
    };
    look();
    vxtest::StepUntil([&] { return records >= 4; },
                      [&] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                          r->RefreshStatus();
                          look();
                      });
    EXPECT_EQ(records, 4u);
    EXPECT_EQ(v, glm::vec3(-1, -2, -3));
    TimecodeReading tc;
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 10);
    EXPECT_EQ(tc.minutes, 11);
    EXPECT_EQ(tc.seconds, 12);
    EXPECT_EQ(tc.frames, 3);
    EXPECT_EQ(tc.rateDenominator, 1000);
    EXPECT_GE(tc.rateNumerator, 0);

    Switch(*r, false);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->HasReader());
    EXPECT_FALSE(r->GetTrackerPosition(0, v));
    const std::vector<std::string> calls = library.Calls();
    const std::vector<std::string> expected = {"tcp 127.0.0.1 38860", "ask 0x2001031", "start", "stop"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(log.Contains("streaming from 127.0.0.1:38860"));
}

// A reader of the device's timecode (the Get Timecode node, a timeline group) gets a time
// only once a tracking packet of this open arrived: not the starting zeros before it, not the
// time of an earlier open, and not from a set that carried lens values alone.
TEST_F(NcamDeviceTest, ATimecodeIsAnsweredOnlyOnceATrackingPacketOfThisOpenArrived)
{
    const double t[3] = {1, 2, 3};
    library.script = {Set(MakeCamTrackPacket(0, 0, 0, kIdentity, t, 0x0A0B0C05u))};
    SetNcamLibrary(&library);
    auto* r = Make();
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    TimecodeReading tc;
    ASSERT_TRUE(vxtest::StepUntil([&] { return r->GetTimecode(tc) && tc.frames == 5; },
                                  [&] {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      r->RefreshStatus();
                                  }));
    EXPECT_EQ(tc.hours, 10);
    Switch(*r, false);

    // Opened again on a server that has sent nothing yet, then only lens values.
    library.script = {Set(MakeOpticalParametersPacket(60, 34, 1.5, 0.1, 0.2))};
    library.holdPlayback = true;
    const int released = library.released;
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened());
    tc = TimecodeReading{};
    EXPECT_FALSE(r->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames << " "
                                     << tc.rateNumerator << "/" << tc.rateDenominator;
    library.holdPlayback = false;
    ASSERT_TRUE(vxtest::StepUntil([&] { return library.released > released; },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    r->RefreshStatus();
    ASSERT_NE(r->FrontRecord(), nullptr);
    EXPECT_FALSE(r->GetTimecode(tc));
    Switch(*r, false);
}

TEST_F(NcamDeviceTest, TwoReadingsOfOneStepFormOneBatchAnsweredFromTheFirst)
{
    const double first[3] = {1, 0, 0}, second[3] = {5, 0, 0};
    library.script = {Set(MakeCamTrackPacket(0, 0, 0, kIdentity, first, 0)),
                      Set(MakeCamTrackPacket(0, 0, 0, kIdentity, second, 0))};
    SetNcamLibrary(&library);
    auto* r = Make();
    r->ChooseProtocol(1);
    // The sets play once the switching-on step is over, so both fall into the next step.
    library.holdPlayback = true;
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened());
    library.holdPlayback = false;
    // Both sets are read into the current batch before the step that queues them: the reader
    // gives a set back only after its reading is in the batch (bounded wait).
    for (int i = 0; i < 2000 && library.released < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(library.released, 2);
    r->RefreshStatus();
    const auto* batch = r->OldestBatch();
    ASSERT_TRUE(batch != nullptr);
    ASSERT_EQ(batch->size(), 2u);
    glm::vec3 v;
    ASSERT_TRUE(r->GetTrackerPosition(0, v));
    EXPECT_EQ(v.x, -1.0f);
    Switch(*r, false);
    const std::vector<std::string> calls = library.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "udp 127.0.0.1");
    EXPECT_EQ(calls[1], "udp ports 38861 38862");
}

// A client whose server goes away answers each streaming step at once with nothing. The
// device gives every step back, one that handed nothing too, goes on waiting for data and
// still stops when switched off.
TEST_F(NcamDeviceTest, AClientThatDropsItsConnectionHasEveryStepGivenBack)
{
    const double t[3] = {1, 0, 0};
    library.script = {Set(MakeCamTrackPacket(0, 0, 0, kIdentity, t, 0)), Set(MakeCamTrackPacket(0, 0, 0, kIdentity, t, 1))};
    library.dropAfterScript = true;
    SetNcamLibrary(&library);
    auto* r = Make();
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    // Both sets read, then a few steps of the dropped connection.
    ASSERT_TRUE(vxtest::StepUntil([&] { return library.released >= 2 && library.steps >= library.released + 3; },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    ASSERT_EQ(library.released, 2);
    Switch(*r, false);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_EQ(library.unmapped, library.steps);
    EXPECT_EQ(library.Calls().back(), "stop");
}

TEST_F(NcamDeviceTest, OpenFailuresAreLoggedAndTurnRunningOff)
{
    vxtest::LogCapture log;
    struct Case
    {
        NcamLibrary* lib;
        const char* line;
    };
    NcamTestLibrary refusing, narrow;
    refusing.refuseConnect = true;
    narrow.offeredMask = 0x1;
    const Case cases[] = {
        {nullptr, "Failed to connect.\n"},  // the absent kit
        {&refusing, "Failed to connect.\n"},
        {&narrow, "Packet type is not available.\n"},
    };
    for (const Case& c : cases)
    {
        SetNcamLibrary(c.lib);
        auto* r = Make();
        Switch(*r, true);
        EXPECT_FALSE(r->IsOpened()) << c.line;
        EXPECT_FALSE(r->Running.Value()) << c.line;
        EXPECT_NE(r->DataLogText().find(c.line), std::string::npos) << r->DataLogText();
    }
    EXPECT_TRUE(log.Contains("Failed to connect"));
    EXPECT_TRUE(log.Contains("Failed to initialize device: Packet type is not available"));
}

TEST_F(NcamDeviceTest, ChoosingTheProtocolSetsPortAndProtocolInOneUndoStepAndTheJsonRoundTrips)
{
    auto* r = Make();
    EXPECT_EQ(r->Port.Value(), 38860);
    const std::size_t before = undo->History().size();
    r->ChooseProtocol(1);
    EXPECT_EQ(r->Protocol.Value(), 1);
    EXPECT_EQ(r->Port.Value(), 38862);
    EXPECT_EQ(undo->History().size(), before + 1);
    r->ChooseProtocol(0);
    EXPECT_EQ(r->Port.Value(), 38860);
    EXPECT_EQ(r->Protocol.Value(), 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(r->Protocol.Value(), 1);
    EXPECT_EQ(r->Port.Value(), 38862);

    r->Address = "10.1.1.1";
    r->Latency.SetSilently(4);
    std::string text;
    {
        JsonWriter w(text);
        r->WriteDeviceJson(w);
    }
    rapidjson::Document d;
    d.Parse(text.c_str());
    auto* b = Make();
    b->ReadDeviceJson(d);
    EXPECT_EQ(b->Address, "10.1.1.1");
    EXPECT_EQ(b->Port.Value(), 38862);
    EXPECT_EQ(b->Protocol.Value(), 1);
    EXPECT_EQ(b->Latency.Value(), 4);
}

TEST_F(NcamDeviceTest, ThePanelsUdpChoiceIsOneUndoStepAndTheDataViewShowsTheFrontRecord)
{
    auto* r = Make();
    HeadlessImGui imgui;
    ImGuiID udp = 0;
    std::string text;
    const auto draw = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 800));
            ImGui::Begin("panel");
            udp = ImGui::GetID("UDP");
            text = TextDrawnBy([&] { r->DrawSettings(); });
            ImGui::End();
        });
    };
    draw();
    EXPECT_NE(text.find("TCP"), std::string::npos) << text;
    const std::size_t before = undo->History().size();
    ImGui::ActivateItem(udp);
    draw();
    draw();
    EXPECT_EQ(r->Protocol.Value(), 1);
    EXPECT_EQ(r->Port.Value(), 38862);
    EXPECT_EQ(undo->History().size(), before + 1);

    const double t[3] = {1, 2, 3};
    library.script = {Set(MakeCamTrackPacket(1.25, 2.5, 4, kIdentity, t, 77), MakeOpticalParametersPacket(50, 30, 1.5, 0.1, 0.2))};
    SetNcamLibrary(&library);
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened());
    for (int i = 0; i < 500 && !r->FrontRecord(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r->RefreshStatus();
    }
    ASSERT_NE(r->FrontRecord(), nullptr);
    draw();
    EXPECT_NE(text.find("Timecode: 77\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Zoom: 1.25\n"), std::string::npos);
    EXPECT_NE(text.find("Position (x, y, z): -1.00, -2.00, -3.00\n"), std::string::npos);
    EXPECT_NE(text.find("Field of view (horizontal): 50.00\n"), std::string::npos);
    EXPECT_NE(text.find("K2: 0.20\n"), std::string::npos);
    EXPECT_NE(text.find("IP"), std::string::npos);
    Switch(*r, false);
}

// On a build without the Ncam kit the panel and the log say so, where "Failed to connect" alone
// would send the operator looking for a network fault; with the kit nothing is added.
TEST_F(NcamDeviceTest, TheAbsentKitIsShownInThePanelAndTheLog)
{
    struct Case
    {
        NcamLibrary* lib;
        bool absentShown;
    };
    const Case cases[] = {{nullptr, true}, {&library, false}};
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        SetNcamLibrary(c.lib);
        auto* r = Make();
        HeadlessImGui imgui;
        std::string text;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 800));
            ImGui::Begin("panel");
            text = TextDrawnBy([&] { r->DrawSettings(); });
            ImGui::End();
        });
        EXPECT_EQ(text.find(vxncam::kNcamKitAbsentStatus) != std::string::npos, c.absentShown) << text;
        EXPECT_EQ(r->GetInfoText().empty(), !c.absentShown);
        Switch(*r, true);
        EXPECT_EQ(log.Contains(vxncam::kNcamKitAbsentStatus), c.absentShown) << log.Text();
        Switch(*r, false);
    }
}

TEST_F(NcamDeviceTest, AnAddressThatIsAHostNameFailsWithInvalidAddress)
{
    vxtest::LogCapture log;
    controller->sources.adapterSource = devtest::OneAdapter("tracking", "00-00-00-00-00-01", "camera-host");
    controller->sources.Refresh(DeviceFamily_Network);
    SetNcamLibrary(&library);
    auto* r = CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f));
    const std::vector<DeviceSource>* adapters = controller->sources.GetFamilyList(DeviceFamily_Network);
    ASSERT_TRUE(adapters && !adapters->empty());
    r->WorkOn.AppendSilently(RunOnKey(adapters->front(), DeviceFamily_Network, GetLocalMachine()->DataAddr()));
    Switch(*r, true);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(r->DataLogText().find("Invalid address.\n"), std::string::npos) << r->DataLogText() << " " << r->Address;
    EXPECT_TRUE(log.Contains("Failed to initialize device: Invalid address"));
    EXPECT_TRUE(library.Calls().empty());  // no client was made
}
