// The OptiTrack receiver against a Python NatNet server of the tests' own on 127.0.0.1 (and,
// for multicast, in a network namespace of the test's own): discovery, the connect with its
// questions and a connect let go of while it waits, frames queued as batches, the getters, untracked bodies and data types, the
// guarded server selection, and the device JSON.
#include "devices/DeviceTestKit.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"

#include "core/util/AppHooks.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "platform/NetworkInterfaces.h"
#include "support/OwnMulticastChild.h"
#include "support/PeerHost.h"
#include "timeline/TimecodeSource.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string ServerScript() { return std::string(VX_TEST_DATA_DIR) + "/natnet/natnet_server.py"; }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Python server, started in the background; its command port once it said "ready".
struct NatNetServer
{
    NatNetServer(const std::string& arguments)
    {
        output = ::testing::TempDir() + "natnet_server_" + std::to_string(getpid()) + "_" + std::to_string(++count) + ".out";
        // An earlier run's file of the same name (a process id comes round again) would give
        // its "ready" line, and its long-gone server's port, before this server has written.
        std::remove(output.c_str());
        const std::string command = "/usr/bin/python3 " + ServerScript() + " " + arguments + " > " + output + " 2>&1 & echo $!";
        FILE* started = popen(command.c_str(), "r");
        if (started)
        {
            if (std::fscanf(started, "%d", &pid) != 1) pid = 0;
            pclose(started);
        }
        for (int i = 0; i < 200 && port == 0; ++i)
        {
            std::istringstream lines(ReadAll(output));
            std::string word;
            if (lines >> word && word == "ready") lines >> port;
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~NatNetServer()
    {
        if (pid > 0) kill(pid, SIGTERM);
        std::remove(output.c_str());
    }
    std::string Output() const { return ReadAll(output); }
    std::string output;
    int pid = 0;
    int port = 0;
    static inline int count = 0;
};

class OptiTrackDeviceTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        // No server answers on this port: devices that search find nothing unless a test
        // points discovery at its own server.
        vxnatnet::SetDiscoveryTargets({{"127.0.0.1", 9}});
    }
    void TearDown() override
    {
        vxnatnet::SetDiscoveryTargets({});
        TrackerWorld::TearDown();
    }
    OptiTrackReceiverDeviceNode* Manual(int port, bool unicast)
    {
        auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        r->Autodetect = false;
        r->Unicast = unicast;
        r->ConnectionTypeIndex = unicast ? 1 : 0;
        r->ServerAddress = "127.0.0.1";
        r->ServerCommandPort = port;
        return r;
    }
    // Running on or off, stepped until an open has its outcome (the connect runs on a thread
    // of the device's own).
    static void Switch(OptiTrackReceiverDeviceNode& r, bool on)
    {
        r.Running.SetSilently(on);
        r.EnabledState = on;
        r.RefreshStatus();
        for (int i = 0; i < 1000 && r.Connecting(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.RefreshStatus();
        }
    }
    // Device steps until the oldest batch holds a frame (bounded).
    const OptiTrackFrameRecord* StepUntilFrame(OptiTrackReceiverDeviceNode& r)
    {
        for (int i = 0; i < 500 && !r.FrontRecord(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++frame;
            r.RefreshStatus();
        }
        return r.FrontRecord();
    }
};

vxnatnet::FrameOfMocapData Frame(int number, std::initializer_list<int> trackedIds, std::initializer_list<int> untracked)
{
    vxnatnet::FrameOfMocapData f;
    f.frameNumber = number;
    for (int id : trackedIds)
    {
        vxnatnet::RigidBody b;
        b.id = id;
        b.x = float(id);
        b.qw = 1.0f;
        b.qy = 0.5f;
        b.params = 1;
        f.rigidBodies.push_back(b);
    }
    for (int id : untracked)
    {
        vxnatnet::RigidBody b;
        b.id = id;
        b.x = 7.0f;
        f.rigidBodies.push_back(b);
    }
    return f;
}
}  // namespace

TEST_F(OptiTrackDeviceTest, FramesOfOneStepFormOneBatchWithUntrackedBodiesDataTypesAndTheRoomApplied)
{
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    r->OnFrame(Frame(1, {1, 2}, {3}));
    r->DataTypes[OptiTrackDataType_Orientation] = false;
    r->OnFrame(Frame(2, {1}, {}));
    r->DataTypes[OptiTrackDataType_Orientation] = true;
    r->DataTypes[OptiTrackDataType_Position] = false;
    vxnatnet::FrameOfMocapData big = Frame(3, {}, {});
    for (int i = 0; i < 1200; ++i) big.rigidBodies.push_back(Frame(0, {i}, {}).rigidBodies[0]);
    big.labeledMarkers.resize(1001);
    r->OnFrame(big);
    EXPECT_EQ(r->FrontRecord(), nullptr);
    r->RefreshStatus();
    ASSERT_EQ(r->BatchCount(), 1u);
    const OptiTrackFrameRecord* front = r->FrontRecord();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->frameNumber, 1);  // the oldest frame of the step answers
    ASSERT_EQ(front->rigidBodies.size(), 3u);
    EXPECT_EQ(front->rigidBodies[0].qy, 0.5f);
    EXPECT_EQ(front->rigidBodies[2].id, -1);  // untracked: id -1 and zeros
    EXPECT_EQ(front->rigidBodies[2].x, 0.0f);
    const std::vector<OptiTrackFrameRecord>& batch = *r->OldestBatch();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[1].rigidBodies[0].qw, 0.0f);  // "Orientation" was off
    EXPECT_EQ(batch[1].rigidBodies[0].x, 1.0f);
    EXPECT_EQ(batch[2].rigidBodies.size(), 1000u);  // the record's room
    EXPECT_EQ(batch[2].labeledMarkers.size(), 1000u);
    EXPECT_EQ(batch[2].rigidBodies[999].x, 0.0f);  // "Position" was off
    EXPECT_EQ(batch[2].rigidBodies[999].id, 999);

    // Without a client the getters answer nothing, whatever is queued.
    glm::vec3 v(0.0f);
    EXPECT_FALSE(r->GetTrackerPosition(1, v));

    // The other frames of the batch, as the read nodes see them.
    r->SetLatency(0);
    r->OnFrame(Frame(5, {1}, {}));
    r->RefreshStatus();
    EXPECT_EQ(r->FrontRecord()->frameNumber, 5);
}

TEST_F(OptiTrackDeviceTest, UnicastServerGivesFramesGettersTimecodeAndLogsItsAnswers)
{
    vxtest::LogCapture log;
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 4 60 lie");
    ASSERT_GT(server.port, 0) << server.Output();
    auto* r = Manual(server.port, true);
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    EXPECT_NE(r->DataLogText().find("Mocap Framerate : 100.00\n"), std::string::npos) << r->DataLogText();
    EXPECT_NE(r->DataLogText().find("Analog Samples Per Mocap Frame : 4\n"), std::string::npos);
    EXPECT_NE(r->DataLogText().find("Client initialized and ready.\n"), std::string::npos);
    EXPECT_EQ(r->AnalogSamplesPerFrame, 4);

    const OptiTrackFrameRecord* front = StepUntilFrame(*r);
    ASSERT_NE(front, nullptr) << server.Output();
    ASSERT_EQ(front->rigidBodies.size(), 4u);
    EXPECT_EQ(front->rigidBodies[2].id, -1);  // body 3 is not tracked
    EXPECT_EQ(front->labeledMarkers.size(), 2u);
    EXPECT_EQ(std::string(front->timecodeText).substr(0, 9), "01:02:03:");
    // Frames flow the moment the client has connected, while the connect's thread still asks
    // its questions: the first of them carry the server's latencies as every later one does.
    for (const OptiTrackFrameRecord& record : *r->OldestBatch())
    {
        EXPECT_GT(record.softwareLatency, 0.0f) << "frame " << record.frameNumber;
        EXPECT_GT(record.systemLatency, record.softwareLatency) << "frame " << record.frameNumber;
    }

    glm::vec3 v(0.0f);
    ASSERT_TRUE(r->GetTrackerPosition(2, v));
    EXPECT_EQ(v, glm::vec3(2.0f, 2.0f, -1.0f));
    EXPECT_FALSE(r->GetTrackerPosition(3, v));
    EXPECT_FALSE(r->GetTrackerPosition(-1, v));
    EXPECT_FALSE(r->GetTrackerPosition(9, v));
    ASSERT_TRUE(r->GetTrackerOrientation(1, v));
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
    EXPECT_NEAR(v.y, 90.0f, 0.05f);  // asin near 1 is coarse in single precision
    EXPECT_NEAR(v.z, 0.0f, 1e-3f);
    EXPECT_TRUE(r->GetTrackerPositionByName("4", v));
    EXPECT_EQ(v.x, 4.0f);

    TimecodeReading tc;
    tc.rateNumerator = 30;
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    EXPECT_EQ(tc.seconds, 3);
    EXPECT_EQ(tc.rateNumerator, 30);  // left as it was

    // The server's lying and cut frames were dropped, logged, and cost no good frame.
    for (int i = 0; i < 500 && !log.Contains("dropped a frame that was not whole"); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++frame;
        r->RefreshStatus();
    }
    EXPECT_TRUE(log.Contains("dropped a frame that was not whole"));
    EXPECT_TRUE(log.Contains("received frame"));
    ASSERT_NE(StepUntilFrame(*r), nullptr);
    EXPECT_EQ(r->FrontRecord()->rigidBodies.size(), 4u);

    // "Orientation" off: every stored quaternion is zero from then on.
    r->DataTypes[OptiTrackDataType_Orientation] = false;
    for (int i = 0; i < 3; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        r->RefreshStatus();
    }
    for (int i = 0; i < 500; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r->RefreshStatus();
        if (r->FrontRecord() && r->FrontRecord()->rigidBodies[0].qw == 0.0f) break;
    }
    ASSERT_TRUE(r->GetTrackerOrientation(1, v));
    EXPECT_EQ(v, glm::vec3(0.0f));
    EXPECT_EQ(r->FrontRecord()->rigidBodies[0].qy, 0.0f);

    EXPECT_NE(r->DataText().find("\tRigid body ID: 2\n\t\tPosition (x,y,z): 2.00, 2.00, -1.00\n"), std::string::npos)
        << r->DataText();
    EXPECT_NE(r->DataText().find("\tLabeled marker ID: 8\n\t\tPosition (x,y,z): 8.00, 0.25, 0.50\n"), std::string::npos);

    Switch(*r, false);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->GetTrackerPosition(2, v));  // no client
    EXPECT_FALSE(r->GetTimecode(tc));
    for (int i = 0; i < 100 && server.Output().find("disconnect") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(server.Output().find("request FrameRate"), std::string::npos);
    EXPECT_NE(server.Output().find("disconnect"), std::string::npos);
}

// A system that does not know when its cameras exposed sends 0 for that time: the latencies
// measured from it (system and client) stay 0 instead of counting from the host clock's
// start, while the ones from the other two times are still measured.
TEST_F(OptiTrackDeviceTest, AFrameWithoutAMidExposureTimeHasNoSystemOrClientLatency)
{
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 2 60 noexposure");
    ASSERT_GT(server.port, 0) << server.Output();
    auto* r = Manual(server.port, true);
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    const OptiTrackFrameRecord* front = StepUntilFrame(*r);
    ASSERT_NE(front, nullptr) << server.Output();
    for (const OptiTrackFrameRecord& record : *r->OldestBatch())
    {
        SCOPED_TRACE(record.frameNumber);
        EXPECT_EQ(record.cameraMidExposureTimestamp, 0u);
        EXPECT_EQ(record.systemLatency, 0.0f);
        EXPECT_EQ(record.clientLatency, 0.0f);
        // Transmit less data-received: the server's 1000 ticks of a microsecond.
        EXPECT_NEAR(record.softwareLatency, 1.0f, 1e-3f);
        EXPECT_GE(record.transitLatency, 0.0f);
    }
    const std::string text = r->DataText();
    EXPECT_NE(text.find("Software Latency: 1.00\nSystem Latency: 0.00\nClient Latency: 0.00\n"), std::string::npos) << text;
    Switch(*r, false);
}

// A server lays its frames out as the NatNet version it announces: Motive 3.1 and later (4.1 and
// on) give every section's size and an asset section, Motive 1.x (2.x) gives each rigid body
// its markers and no host-clock timestamps. The receiver reads each server's rigid bodies,
// labelled markers and time whatever the version.
TEST_F(OptiTrackDeviceTest, FramesAreReadInTheLayoutOfTheNatNetVersionTheServerAnnounces)
{
    struct Case
    {
        const char* version;
        bool hostClock;  // the frame carries host-clock timestamps (3.0 on)
    };
    const Case cases[] = {{"2.7", false}, {"3.1", true}, {"4.0", true}, {"4.1", true}, {"4.2", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        NatNetServer server(std::string("127.0.0.1 0 0 unicast 239.255.42.99 3 60 natnet=") + c.version);
        ASSERT_GT(server.port, 0) << server.Output();
        auto* r = Manual(server.port, true);
        Switch(*r, true);
        ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
        const OptiTrackFrameRecord* front = StepUntilFrame(*r);
        ASSERT_NE(front, nullptr) << r->DataLogText();
        ASSERT_EQ(front->rigidBodies.size(), 3u);
        EXPECT_EQ(front->rigidBodies[2].id, -1);  // body 3 is not tracked
        ASSERT_EQ(front->labeledMarkers.size(), 2u);
        EXPECT_EQ(front->labeledMarkers[1].id, 8);
        EXPECT_EQ(front->labeledMarkers[1].y, 0.25f);
        EXPECT_EQ(std::string(front->timecodeText).substr(0, 9), "01:02:03:");
        EXPECT_NEAR(front->timestamp, front->frameNumber / 100.0, 1e-6);
        EXPECT_EQ(front->transmitTimestamp != 0, c.hostClock);
        glm::vec3 v(0.0f);
        ASSERT_TRUE(r->GetTrackerPosition(2, v));
        EXPECT_EQ(v, glm::vec3(2.0f, 2.0f, -1.0f));
        ASSERT_TRUE(r->GetTrackerOrientation(1, v));
        EXPECT_NEAR(v.y, 90.0f, 0.05f);
        EXPECT_EQ(r->DataLogText().find("not whole"), std::string::npos) << r->DataLogText();
        Switch(*r, false);
    }
}

// A timecode reader (the Get Timecode node, a timeline group) gets the time of a frame this
// open received: a server that has sent no frame yet gives none, neither the starting zeros
// nor the time of the receiver's earlier open.
TEST_F(OptiTrackDeviceTest, ATimecodeIsAnsweredOnlyOnceAFrameOfThisOpenArrived)
{
    NatNetServer silent("127.0.0.1 0 0 unicast 239.255.42.99 2 60 silent");
    ASSERT_GT(silent.port, 0) << silent.Output();
    auto* fresh = Manual(silent.port, true);
    Switch(*fresh, true);
    ASSERT_TRUE(fresh->IsOpened()) << fresh->DataLogText();
    TimecodeReading tc;
    EXPECT_FALSE(fresh->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
    Switch(*fresh, false);

    NatNetServer streaming("127.0.0.1 0 0 unicast 239.255.42.99 2 60");
    ASSERT_GT(streaming.port, 0) << streaming.Output();
    auto* r = Manual(streaming.port, true);
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    ASSERT_NE(StepUntilFrame(*r), nullptr) << streaming.Output();
    ASSERT_TRUE(r->GetTimecode(tc));
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    Switch(*r, false);
    // The same receiver opened again on the silent server.
    r->ServerCommandPort = silent.port;
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    tc = TimecodeReading{};
    EXPECT_FALSE(r->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
    Switch(*r, false);
}

TEST_F(OptiTrackDeviceTest, ASilentServerFailsTheOpenAndTurnsRunningOff)
{
    auto* r = Manual(9, true);  // nothing answers on the discard port
    Switch(*r, true);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(r->DataLogText().find("Unable to connect to server.  Error code: 3. Exiting.\n"), std::string::npos)
        << r->DataLogText();
    EXPECT_NE(r->DataLogText().find("Error initializing client. See log for details. Exiting.\n"), std::string::npos);
}

// A server that does not answer costs the main thread nothing: the device step that opens
// returns at once with the connect under way and the device still on; a later step gives up.
TEST_F(OptiTrackDeviceTest, AnOpenWaitsForTheServerOffTheMainThread)
{
    auto* r = Manual(9, true);  // nothing answers on the discard port
    r->Running.SetSilently(true);
    r->EnabledState = true;
    r->RefreshStatus();
    EXPECT_TRUE(r->Connecting());
    EXPECT_TRUE(r->Running.Value());
    EXPECT_FALSE(r->IsOpened());
    EXPECT_EQ(r->DataLogText().find("Unable to connect"), std::string::npos) << r->DataLogText();
    for (int i = 0; i < 1000 && r->Connecting(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r->RefreshStatus();
    }
    EXPECT_FALSE(r->Connecting());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(r->DataLogText().find("Unable to connect to server.  Error code: 3. Exiting.\n"), std::string::npos)
        << r->DataLogText();

    // Switched off while the connect runs: its outcome is dropped, the device stays closed.
    r->Running.SetSilently(true);
    r->EnabledState = true;
    r->RefreshStatus();
    ASSERT_TRUE(r->Connecting());
    r->Running.SetSilently(false);
    for (int i = 0; i < 1000 && r->Connecting(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r->RefreshStatus();
    }
    EXPECT_FALSE(r->Connecting());
    EXPECT_FALSE(r->IsOpened());
}

TEST_F(OptiTrackDeviceTest, DiscoveryFindsTheServerAndTheSelectionIsGuarded)
{
    vxtest::LogCapture log;
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 2 60");
    ASSERT_GT(server.port, 0) << server.Output();
    vxnatnet::SetDiscoveryTargets({{"127.0.0.1", uint16_t(server.port)}});
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    RunOnLoopback(*r);
    EXPECT_NE(r->DataLogText().find("Starting NatNet server search\n"), std::string::npos);

    // Autodetect without a selection: "None selected.", Running off.
    Switch(*r, true);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_FALSE(r->Running.Value());
    EXPECT_NE(r->DataLogText().find("Error: None selected.\n"), std::string::npos);
    EXPECT_TRUE(log.Contains("Failed to initialize device: None selected."));

    for (int i = 0; i < 400 && r->DiscoveredServers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::vector<vxnatnet::DiscoveredServer> found = r->DiscoveredServers();
    ASSERT_EQ(found.size(), 1u) << server.Output();  // once, however often it answered
    EXPECT_EQ(found[0].serverAddress, "127.0.0.1");
    EXPECT_EQ(found[0].localAddress, "127.0.0.1");
    EXPECT_EQ(found[0].serverCommandPort, server.port);
    EXPECT_EQ(found[0].serverDescription.hostApp, "python natnet server");
    EXPECT_TRUE(found[0].serverDescription.connection.valid);
    EXPECT_FALSE(found[0].serverDescription.connection.multicast);

    // A stored selection beyond the list is refused at open, not read past.
    rapidjson::Document stored;
    stored.Parse(R"({"Autodetect": true, "Selected server": 5})");
    r->ReadDeviceJson(stored);
    EXPECT_EQ(r->SelectedServer(), 5);
    Switch(*r, true);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_EQ(r->SelectedServer(), -1);

    // The found server: its connection information replaces the manual fields.
    r->ServerAddress = "10.9.9.9";
    r->SelectServer(0);
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    EXPECT_EQ(r->ConnectParamsUsed().connectionType, vxnatnet::ConnectionType_Unicast);
    EXPECT_EQ(r->ServerAddress, "127.0.0.1");
    EXPECT_EQ(r->ServerCommandPort, server.port);
    EXPECT_TRUE(r->Unicast);
    EXPECT_EQ(r->ConnectionTypeIndex, 1);
    ASSERT_NE(StepUntilFrame(*r), nullptr);
    glm::vec3 v(0.0f);
    EXPECT_TRUE(r->GetTrackerPosition(1, v));
    Switch(*r, false);

    // "Refresh list" empties the list and the selection.
    r->RefreshServerList();
    EXPECT_EQ(r->SelectedServer(), -1);
    Switch(*r, true);
    EXPECT_FALSE(r->IsOpened());
    EXPECT_NE(r->DataLogText().find("Error: None selected.\n"), std::string::npos);
}

TEST_F(OptiTrackDeviceTest, DeviceJsonRoundTripsAndASelectionLoadsAsNoneWhileNothingWasFound)
{
    auto* a = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    a->Autodetect = false;
    a->LocalAddress = "127.0.0.1";
    a->MulticastAddress = "239.1.2.3";
    a->ServerAddress = "127.0.0.2";
    a->ServerCommandPort = 2510;
    a->ConnectionDataPort = 2511;
    a->ConnectionTypeIndex = 1;
    a->Latency.SetSilently(3);
    a->DataTypes[OptiTrackDataType_Position] = false;
    std::string text;
    {
        JsonWriter w(text);
        a->WriteDeviceJson(w);
    }
    rapidjson::Document d;
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError()) << text;
    EXPECT_EQ(d["Selected server"].GetInt(), -1);
    EXPECT_FALSE(d["Data types"][0]["Position"].GetBool());
    EXPECT_TRUE(d["Data types"][1]["Orientation"].GetBool());

    auto* b = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    d["Selected server"].SetInt(2);
    b->ReadDeviceJson(d);
    EXPECT_FALSE(b->Autodetect);
    EXPECT_EQ(b->SelectedServer(), -1);  // nothing found yet
    EXPECT_EQ(b->LocalAddress, "127.0.0.1");
    EXPECT_EQ(b->MulticastAddress, "239.1.2.3");
    EXPECT_EQ(b->ServerAddress, "127.0.0.2");
    EXPECT_EQ(b->ServerCommandPort, 2510);
    EXPECT_EQ(b->ConnectionDataPort, 2511);
    EXPECT_TRUE(b->Unicast);
    EXPECT_EQ(b->Latency.Value(), 3);
    EXPECT_FALSE(b->DataTypes[OptiTrackDataType_Position]);
    std::string again;
    {
        JsonWriter w(again);
        b->WriteDeviceJson(w);
    }
    EXPECT_EQ(again, text);
}

TEST_F(OptiTrackDeviceTest, MulticastFramesReachTheReceiverInANetworkOfTheTestsOwn)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        NatNetServer server("127.0.0.1 1510 1511 multicast 239.255.42.99 3 60");
        CHILD_CHECK(server.port == 1510);
        auto* r = Manual(1510, false);
        r->ConnectionDataPort = 1511;
        r->LocalAddress = "127.0.0.1";
        Switch(*r, true);
        CHILD_CHECK(r->IsOpened());
        CHILD_CHECK(StepUntilFrame(*r) != nullptr);
        glm::vec3 v(0.0f);
        CHILD_CHECK(r->GetTrackerPosition(2, v) && v == glm::vec3(2.0f, 2.0f, -1.0f));
        // Found by the search, the server's own connection information leads to the same group.
        Switch(*r, false);
        vxnatnet::SetDiscoveryTargets({{"127.0.0.1", 1510}});
        auto* found = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*found);
        for (int i = 0; i < 400 && found->DiscoveredServers().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        CHILD_CHECK(found->DiscoveredServers().size() == 1);
        found->SelectServer(0);
        Switch(*found, true);
        CHILD_CHECK(found->IsOpened());
        CHILD_CHECK(found->ConnectParamsUsed().connectionType == vxnatnet::ConnectionType_Multicast);
        CHILD_CHECK(found->MulticastAddress == "239.255.42.99");
        CHILD_CHECK(found->ConnectionDataPort == 1511);
        CHILD_CHECK(StepUntilFrame(*found) != nullptr);
        Switch(*found, false);
        // A group outside 224.0.0.0/4 is refused before anything is joined.
        r->MulticastAddress = "10.0.0.1";
        Switch(*r, true);
        CHILD_CHECK(!r->IsOpened());
        CHILD_CHECK(!r->Running.Value());
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

// Two servers multicasting to two groups on one data port, as two motion-capture systems of one
// show network may: each client takes the frames of its own server's group only.
TEST_F(OptiTrackDeviceTest, ClientsOfTwoGroupsOnOneDataPortTakeOnlyTheirOwnGroupsFrames)
{
    const int result = vxtest::RunInOwnNetwork([] {
        NatNetServer two("127.0.0.1 1510 1511 multicast 239.255.42.99 2 60");
        NatNetServer five("127.0.0.1 1610 1511 multicast 239.255.42.100 5 60");
        CHILD_CHECK(two.port == 1510 && five.port == 1610);
        struct Seen
        {
            std::mutex lock;
            std::vector<std::size_t> bodies;  // the rigid-body count of each frame
        };
        Seen seen[2];
        vxnatnet::NatNetClient clients[2];
        const char* groups[2] = {"239.255.42.99", "239.255.42.100"};
        const uint16_t ports[2] = {1510, 1610};
        for (int i = 0; i < 2; ++i)
        {
            clients[i].SetFrameReceivedCallback([&seen, i](const vxnatnet::FrameOfMocapData& f) {
                std::lock_guard<std::mutex> guard(seen[i].lock);
                seen[i].bodies.push_back(f.rigidBodies.size());
            });
            vxnatnet::ConnectParams params;
            params.connectionType = vxnatnet::ConnectionType_Multicast;
            params.serverAddress = "127.0.0.1";
            params.localAddress = "127.0.0.1";
            params.serverCommandPort = ports[i];
            params.serverDataPort = 1511;
            params.multicastAddress = groups[i];
            CHILD_CHECK(clients[i].Connect(params) == vxnatnet::ErrorCode_OK);
        }
        // From now on both servers stream: each client's next frames show what it takes.
        for (Seen& s : seen)
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.bodies.clear();
        }
        const auto count = [](Seen& s) {
            std::lock_guard<std::mutex> guard(s.lock);
            return s.bodies.size();
        };
        for (int i = 0; i < 1000 && (count(seen[0]) < 20 || count(seen[1]) < 20); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (vxnatnet::NatNetClient& c : clients) c.Disconnect();
        const std::size_t expected[2] = {2, 5};
        for (int i = 0; i < 2; ++i)
        {
            CHILD_CHECK(seen[i].bodies.size() >= 20);
            for (std::size_t n : seen[i].bodies)
                if (n != expected[i])
                {
                    std::fprintf(stderr, "the client of %s took a frame of %zu bodies\n", groups[i], n);
                    return 1;
                }
        }
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

// ---- the settings panel in real Dear ImGui frames ---------------------------------------------

namespace
{
struct OptiTrackPanel
{
    HeadlessImGui imgui;
    ImGuiID refresh = 0;
    // A name row of the panel the test names by its place (a "Run on" box), and its id there.
    int namedRow = -1;
    ImGuiID named = 0;
    std::string Draw(OptiTrackReceiverDeviceNode& r)
    {
        std::string text;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 900));
            ImGui::Begin("panel");
            refresh = ImGui::GetID("Refresh list");
            if (namedRow >= 0)
            {
                ImGui::PushID(namedRow);
                named = ImGui::GetID("##name");
                ImGui::PopID();
            }
            text = TextDrawnBy([&] { r.DrawSettings(); });
            ImGui::End();
        });
        return text;
    }
    void Press(OptiTrackReceiverDeviceNode& r, ImGuiID id)
    {
        Draw(r);
        ImGui::ActivateItem(id);
        Draw(r);
        Draw(r);
    }
};
}  // namespace

TEST_F(OptiTrackDeviceTest, ThePanelListsFoundServersAndRefreshListEmptiesListAndSelection)
{
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 2 60");
    ASSERT_GT(server.port, 0) << server.Output();
    vxnatnet::SetDiscoveryTargets({{"127.0.0.1", uint16_t(server.port)}});
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    for (int i = 0; i < 400 && r->DiscoveredServers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(r->DiscoveredServers().size(), 1u);
    OptiTrackPanel panel;
    r->SelectServer(0);
    std::string text = panel.Draw(*r);
    EXPECT_NE(text.find("Host name: python natnet server; Version: 3.1; Host address: 127.0.0.1 "), std::string::npos)
        << text;
    EXPECT_NE(text.find("Auto-detect"), std::string::npos);
    EXPECT_NE(text.find("Starting NatNet server search"), std::string::npos);

    // Cut off from the server, the new search finds nothing: the list stays empty.
    vxnatnet::SetDiscoveryTargets({{"127.0.0.1", 9}});
    panel.Press(*r, panel.refresh);
    EXPECT_EQ(r->SelectedServer(), -1);
    EXPECT_TRUE(r->DiscoveredServers().empty());
    text = panel.Draw(*r);
    EXPECT_EQ(text.find("Host name: python"), std::string::npos) << text;

    // Frames fill the Data view; manual settings show their fields.
    r->OnFrame(Frame(12, {6}, {}));
    r->RefreshStatus();
    r->Autodetect = false;
    text = panel.Draw(*r);
    EXPECT_NE(text.find("Frame ID: 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Rigid body ID: 6"), std::string::npos);
    EXPECT_NE(text.find("Server command port"), std::string::npos);
    EXPECT_NE(text.find("Multicast address"), std::string::npos);
}

// A new receiver searches by itself, so the operator only picks the found server and where
// the device runs: the stopped panel offers the network adapters with Auto-detect on as well,
// and a receiver whose adapter was ticked there opens on the found server.
TEST_F(OptiTrackDeviceTest, WithAutoDetectOnThePanelOffersTheAdapterAndTheFoundServerOpensThroughIt)
{
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 2 60");
    ASSERT_GT(server.port, 0) << server.Output();
    vxnatnet::SetDiscoveryTargets({{"127.0.0.1", uint16_t(server.port)}});
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(r->Autodetect);
    for (int i = 0; i < 400 && r->DiscoveredServers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(r->DiscoveredServers().size(), 1u);
    r->SelectServer(0);

    const std::vector<DeviceSource>* adapters = controller->sources.GetFamilyList(DeviceFamily_Network);
    ASSERT_TRUE(adapters && !adapters->empty());
    const DeviceSource& adapter = adapters->front();
    OptiTrackPanel panel;
    panel.namedRow = 0;  // the first adapter's box
    const std::string text = panel.Draw(*r);
    EXPECT_NE(text.find("Discovered servers"), std::string::npos) << text;
    ASSERT_NE(text.find(adapter.Addr + " (" + adapter.Name + ")"), std::string::npos) << text;

    panel.Press(*r, panel.named);
    ASSERT_FALSE(r->WorkOn.Items().empty());
    Switch(*r, true);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    EXPECT_TRUE(r->Running.Value());
    ASSERT_NE(StepUntilFrame(*r), nullptr);
    glm::vec3 v(0.0f);
    EXPECT_TRUE(r->GetTrackerPosition(1, v));
    Switch(*r, false);
}

// A found server's host name comes from the network: the combo shows it whole, a "##" in it
// being no label markup.
TEST_F(OptiTrackDeviceTest, AFoundServersHostNameIsShownWholeInTheServerCombo)
{
    NatNetServer server("127.0.0.1 0 0 unicast 239.255.42.99 2 60 'app=Motive##2'");
    ASSERT_GT(server.port, 0) << server.Output();
    vxnatnet::SetDiscoveryTargets({{"127.0.0.1", uint16_t(server.port)}});
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(r->Autodetect);
    for (int i = 0; i < 400 && r->DiscoveredServers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(r->DiscoveredServers().size(), 1u);
    r->SelectServer(0);
    OptiTrackPanel panel;
    const std::string text = panel.Draw(*r);
    EXPECT_NE(text.find("Host name: Motive##2; Version: 3.1; Host address: 127.0.0.1"), std::string::npos) << text;
}

// The "Data" section shows the first record of the oldest batch in place of what it showed
// before; a step in which nothing arrived queues an empty batch, and the view then keeps the
// last record it showed rather than going blank.
TEST_F(OptiTrackDeviceTest, TheDataViewShowsTheOldestRecordAndKeepsItWhileTheOldestBatchIsEmpty)
{
    auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
    OptiTrackPanel panel;
    r->OnFrame(Frame(1, {4}, {}));
    r->RefreshStatus();
    std::string text = panel.Draw(*r);
    EXPECT_NE(text.find("Frame ID: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Rigid body ID: 4"), std::string::npos) << text;

    // Nothing arrived during the next step: the oldest batch is empty.
    r->RefreshStatus();
    ASSERT_NE(r->OldestBatch(), nullptr);
    ASSERT_TRUE(r->OldestBatch()->empty());
    text = panel.Draw(*r);
    EXPECT_NE(text.find("Frame ID: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Rigid body ID: 4"), std::string::npos) << text;

    // A new frame takes the place of the old text.
    r->OnFrame(Frame(2, {5}, {}));
    r->RefreshStatus();
    text = panel.Draw(*r);
    EXPECT_NE(text.find("Frame ID: 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Frame ID: 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rigid body ID: 4"), std::string::npos) << text;
}

TEST(NatNetDiscoveryTargets, ThisComputerAndEveryLocalNetworkUnlessTheEnvironmentNamesOtherPlaces)
{
    // The tests' own setting comes back at the end: no later test searches beyond this computer.
    const char* kept = std::getenv("VOREXA_NATNET_DISCOVERY");
    const std::string testSetting = kept ? kept : "";
    struct Restore
    {
        std::string value;
        ~Restore()
        {
            if (value.empty()) unsetenv("VOREXA_NATNET_DISCOVERY");
            else setenv("VOREXA_NATNET_DISCOVERY", value.c_str(), 1);
        }
    } restore{testSetting};
    vxnatnet::SetDiscoveryTargets({});
    unsetenv("VOREXA_NATNET_DISCOVERY");
    std::vector<vxnatnet::DiscoveryTarget> t = vxnatnet::DiscoveryTargets();
    ASSERT_GE(t.size(), 1u);
    EXPECT_EQ(t[0].address, "127.0.0.1");
    EXPECT_EQ(t[0].port, 1510);
    // One ping to the command port per network this computer is on.
    const std::vector<vxplatform::Ipv4Broadcast> networks = vxplatform::ListIpv4Broadcasts();
    for (const vxplatform::Ipv4Broadcast& b : networks)
    {
        bool listed = false;
        for (const vxnatnet::DiscoveryTarget& d : t) listed = listed || (d.address == b.broadcast && d.port == 1510);
        EXPECT_TRUE(listed) << b.broadcast;
    }
    setenv("VOREXA_NATNET_DISCOVERY", "10.200.0.255:1510,host.example:1510,10.200.0.9:0,10.200.0.7:2510,junk", 1);
    t = vxnatnet::DiscoveryTargets();
    unsetenv("VOREXA_NATNET_DISCOVERY");
    ASSERT_EQ(t.size(), 2u);  // names and ports that are not numbers are left out
    EXPECT_EQ(t[0].address, "10.200.0.255");
    EXPECT_EQ(t[1].address, "10.200.0.7");
    EXPECT_EQ(t[1].port, 2510);
}

// A server on another computer: the search broadcasts on the network the two share, the
// answer comes from the other host, and the found server's settings connect to it.
TEST_F(OptiTrackDeviceTest, AutoDetectFindsAServerOnAnotherComputerOfTheLocalNetwork)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        const std::string out = ::testing::TempDir() + "natnet_peer_" + std::to_string(getpid()) + ".out";
        vxtest::PeerHost peer("exec /usr/bin/python3 " + ServerScript() +
                              " 0.0.0.0 1510 0 unicast 239.255.42.99 2 60 > " + out + " 2>&1 < /dev/null");
        CHILD_CHECK(peer.Linked());
        CHILD_CHECK(peer.WaitUntilUp());
        vxnatnet::SetDiscoveryTargets({});  // the program's own choice of places
        unsetenv("VOREXA_NATNET_DISCOVERY");
        bool broadcasts = false;
        for (const vxnatnet::DiscoveryTarget& t : vxnatnet::DiscoveryTargets())
            broadcasts = broadcasts || (t.address == vxtest::PeerHost::kBroadcast && t.port == 1510);
        CHILD_CHECK(broadcasts);
        auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        CHILD_CHECK(r->Autodetect);
        for (int i = 0; i < 800 && r->DiscoveredServers().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::vector<vxnatnet::DiscoveredServer> found = r->DiscoveredServers();
        if (found.size() != 1) std::fprintf(stderr, "server: %s\n", ReadAll(out).c_str());
        CHILD_CHECK(found.size() == 1);
        CHILD_CHECK(found[0].serverAddress == vxtest::PeerHost::kPeerAddress);
        CHILD_CHECK(found[0].localAddress == vxtest::PeerHost::kOwnAddress);
        r->SelectServer(0);
        Switch(*r, true);
        CHILD_CHECK(r->IsOpened());
        CHILD_CHECK(r->ServerAddress == vxtest::PeerHost::kPeerAddress);
        CHILD_CHECK(StepUntilFrame(*r) != nullptr);
        Switch(*r, false);
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

namespace
{
// How many of the server's printed lines begin with `prefix`.
int LinesStartingWith(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}
}  // namespace

// A server on this computer that listens on every address hears the search twice, at the
// loopback address and at the network's broadcast, and answers each from another of this
// computer's addresses: it is one server, listed once, beside the server of another computer.
TEST_F(OptiTrackDeviceTest, AServerOnThisComputerIsListedOnceThoughItAnswersFromTwoOfItsAddresses)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        const std::string out = ::testing::TempDir() + "natnet_peer_" + std::to_string(getpid()) + ".out";
        vxtest::PeerHost peer("exec /usr/bin/python3 " + ServerScript() +
                              " 0.0.0.0 1510 0 unicast 239.255.42.99 2 60 > " + out + " 2>&1 < /dev/null");
        CHILD_CHECK(peer.Linked());
        CHILD_CHECK(peer.WaitUntilUp());
        NatNetServer local("0.0.0.0 1510 0 unicast 239.255.42.99 2 60");
        CHILD_CHECK(local.port == 1510);
        vxnatnet::SetDiscoveryTargets({});  // the program's own choice of places
        unsetenv("VOREXA_NATNET_DISCOVERY");
        auto* r = CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f));
        RunOnLoopback(*r);
        // A second search round reached this computer's server at both addresses: every
        // answer of the first round has been taken by then.
        const std::string loopback = std::string("connect 127.0.0.1");
        const std::string adapter = std::string("connect ") + vxtest::PeerHost::kOwnAddress;
        for (int i = 0; i < 800 && (LinesStartingWith(local.Output(), loopback) < 2 ||
                                    LinesStartingWith(local.Output(), adapter) < 2 || r->DiscoveredServers().size() < 2);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        CHILD_CHECK(LinesStartingWith(local.Output(), loopback) >= 2);
        CHILD_CHECK(LinesStartingWith(local.Output(), adapter) >= 2);
        const std::vector<vxnatnet::DiscoveredServer> found = r->DiscoveredServers();
        for (const vxnatnet::DiscoveredServer& s : found)
            if (found.size() != 2)
                std::fprintf(stderr, "found %s:%d from %s\n", s.serverAddress.c_str(), int(s.serverCommandPort),
                             s.localAddress.c_str());
        CHILD_CHECK(found.size() == 2);
        int own = -1, other = -1;
        for (int i = 0; i < int(found.size()); ++i)
        {
            if (found[size_t(i)].serverAddress == vxtest::PeerHost::kPeerAddress) other = i;
            else own = i;
        }
        CHILD_CHECK(other >= 0 && own >= 0);
        // The entry of this computer's server is the address the network knows it by.
        CHILD_CHECK(found[size_t(own)].serverAddress == vxtest::PeerHost::kOwnAddress);
        CHILD_CHECK(found[size_t(own)].localAddress == vxtest::PeerHost::kOwnAddress);
        CHILD_CHECK(found[size_t(own)].serverCommandPort == 1510);
        // It connects, and frames of this computer's server come.
        r->SelectServer(own);
        Switch(*r, true);
        CHILD_CHECK(r->IsOpened());
        CHILD_CHECK(r->ServerAddress == vxtest::PeerHost::kOwnAddress);
        CHILD_CHECK(StepUntilFrame(*r) != nullptr);
        Switch(*r, false);
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

namespace
{
// A server that hears and keeps quiet until the test answers: a datagram socket on 127.0.0.1.
class QuietServer
{
public:
    QuietServer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~QuietServer()
    {
        if (fd >= 0) ::close(fd);
    }
    // The next message's id and sender, waited for at most `boundMs`; false when none came.
    bool Next(uint16_t& id, sockaddr_in& from, int boundMs = 10000)
    {
        std::vector<uint8_t> buffer(vxnatnet::kMaxDatagram);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, boundMs) <= 0) return false;
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        uint16_t payload = 0;
        return n > 0 && vxnatnet::ReadHead(buffer.data(), std::size_t(n), id, payload);
    }
    void Send(const std::string& bytes, const sockaddr_in& to)
    {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd = -1;
    int port = 0;
};
}  // namespace

// Switching a receiver off, or deleting it, while its connect waits for a server that does not
// answer returns with the connect still waiting: it goes on by itself, so a server that
// answers after all is heard by it, and told goodbye, since nobody wants the connection now.
TEST_F(OptiTrackDeviceTest, SwitchingOffOrDeletingWhileConnectingLeavesTheConnectToEndByItself)
{
    for (const bool deleting : {false, true})
    {
        SCOPED_TRACE(deleting ? "deleted" : "switched off");
        QuietServer server;
        ASSERT_GT(server.port, 0);
        auto* r = Manual(server.port, true);
        scene->DeviceNodeCollection.items.push_back(r);
        r->Running.SetSilently(true);
        r->EnabledState = true;
        r->RefreshStatus();
        ASSERT_TRUE(r->Connecting());
        uint16_t id = 0;
        sockaddr_in client{};
        ASSERT_TRUE(server.Next(id, client));
        ASSERT_EQ(id, vxnatnet::Message_Connect);

        if (deleting)
            controller->RemoveDevice(r);
        else
        {
            r->Running.SetSilently(false);
            r->Disable();  // as the shut-down and a project's closing do
            EXPECT_FALSE(r->Connecting());
            EXPECT_FALSE(r->IsOpened());
        }
        // The answer comes late: the connect that was let go of is still there to hear it.
        vxnatnet::ServerDescription d;
        d.hostPresent = true;
        d.hostApp = "late server";
        server.Send(vxnatnet::EncodeServerInfo(d), client);
        bool goodbye = false, asked = false;
        while (!goodbye && server.Next(id, client))
        {
            goodbye = id == vxnatnet::Message_Disconnect;
            asked = asked || id == vxnatnet::Message_Request;
        }
        EXPECT_TRUE(goodbye) << "the connect had ended before the switch-off returned";
        EXPECT_FALSE(asked) << "a connect nobody waits for asks the server nothing";

        // The device controller lets go of the ended connect in its status step.
        for (int i = 0; i < 1000 && controller->LingeringWorkCount() > 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            controller->UpdateStatus();
        }
        EXPECT_EQ(controller->LingeringWorkCount(), 0u);
        if (!deleting)
        {
            r->RefreshStatus();
            EXPECT_FALSE(r->IsOpened());
            EXPECT_FALSE(r->Connecting());
        }
    }
}

namespace
{
// A plain datagram socket of the test's own on one loopback address.
struct TestUdp
{
    explicit TestUdp(const char* address)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t length = sizeof a;
        if (bound && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) port = ntohs(a.sin_port);
    }
    ~TestUdp()
    {
        if (fd >= 0) ::close(fd);
    }
    void SendTo(const std::string& bytes, const sockaddr_in& to) const
    {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The next datagram within the wait (bounded); its sender in `from`.
    bool Receive(std::string& bytes, sockaddr_in& from, int waitMs) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return false;
        char buffer[2048];
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return false;
        bytes.assign(buffer, std::size_t(n));
        return true;
    }
    int fd = -1;
    bool bound = false;
    uint16_t port = 0;
};
}  // namespace

// A unicast client takes its server's answers and frames only from the server it connected to:
// a datagram another host sends to the client's port (a server description before the real
// one, a frame of made-up bodies) is left unread, where it was taken as the server's.
TEST(NatNetUnicastClient, TakesAnswersAndFramesOnlyFromItsServer)
{
    TestUdp server("127.0.0.1"), stray("127.0.0.2");
    ASSERT_TRUE(server.bound && stray.bound) << "127.0.0.2 is a loopback address of this machine";
    std::atomic<int> bodiesSeen{-1};
    std::atomic<int> framesSeen{0};
    vxnatnet::NatNetClient client;
    client.SetFrameReceivedCallback([&](const vxnatnet::FrameOfMocapData& f) {
        bodiesSeen = f.rigidBodies.empty() ? 0 : f.rigidBodies.front().id;
        ++framesSeen;
    });
    vxnatnet::ConnectParams params;
    params.connectionType = vxnatnet::ConnectionType_Unicast;
    params.serverAddress = "127.0.0.1";
    params.serverCommandPort = server.port;

    vxnatnet::ServerDescription real;
    real.hostApp = "Motive";
    real.highResClockFrequency = 1000000;
    real.connection.valid = true;
    vxnatnet::ServerDescription fake = real;
    fake.hostApp = "Stray";
    std::mutex connectedLock;
    std::condition_variable connectedSignal;
    bool connected = false;
    // The server side: the stray host answers the connect first, then the server does.
    std::thread serverSide([&] {
        std::string bytes;
        sockaddr_in client{};
        if (!server.Receive(bytes, client, 5000)) return;
        stray.SendTo(vxnatnet::EncodeServerInfo(fake), client);
        server.SendTo(vxnatnet::EncodeServerInfo(real), client);
        // Once the client is connected: the stray frame, then the server's.
        std::unique_lock<std::mutex> lock(connectedLock);
        connectedSignal.wait(lock, [&] { return connected; });
        vxnatnet::FrameOfMocapData strayFrame = Frame(1, {66}, {});
        stray.SendTo(vxnatnet::EncodeFrameOfData(strayFrame), client);
        vxnatnet::FrameOfMocapData serverFrame = Frame(2, {7}, {});
        server.SendTo(vxnatnet::EncodeFrameOfData(serverFrame), client);
    });
    const vxnatnet::ErrorCode code = client.Connect(params);
    {
        std::lock_guard<std::mutex> lock(connectedLock);
        connected = true;
    }
    connectedSignal.notify_all();
    ASSERT_EQ(code, vxnatnet::ErrorCode_OK);
    vxnatnet::ServerDescription description;
    ASSERT_EQ(client.GetServerDescription(&description), vxnatnet::ErrorCode_OK);
    EXPECT_EQ(description.hostApp, "Motive");
    serverSide.join();
    for (int i = 0; i < 500 && bodiesSeen.load() != 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.Disconnect();
    EXPECT_EQ(bodiesSeen.load(), 7);
    EXPECT_EQ(framesSeen.load(), 1) << "the stray frame was taken";
}
