// The Performance window's cluster view over a real cluster on the loopback: a Secondary whose
// data link carries its real-time report (RTI) and whose sync link answers a real Vorsync
// session's state frames; the monitor's frames fill the histories, the window draws them.
#include "app/PerformanceClusterView.h"
#include "app/PerformanceMonitor.h"
#include "app/PerformanceWindow.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/SyncFollowerLink.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetCommandText.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kClusterLoopback = "127.0.0.1";

std::vector<uint8_t> FrameBytes(const vorsync::SyncFrame& frame)
{
    std::vector<uint8_t> out(frame.SerializedSize());
    frame.Serialize(out.data(), out.size());
    return out;
}

// The Secondary's end of the sync link: answers the Primary's Join with Join, like a follower.
struct FollowerSyncEnd
{
    VornetSyncConnection link;
    int32_t port = -1;
    FollowerSyncEnd()
    {
        link.SetFrameHandler([](const vorsync::SyncFrame& frame, VornetSyncConnection& c) {
            if (frame.type != vorsync::SyncFrame_Join) return;
            vorsync::SyncFrame join;
            join.type = vorsync::SyncFrame_Join;
            join.frameNumber = frame.frameNumber;
            const std::vector<uint8_t> bytes = FrameBytes(join);
            c.SendFrame(bytes.data(), bytes.size(), 0);
        });
    }
    // The follower's answer to a state frame: its receive queue holds `queued` frames.
    void Reply(uint32_t frameNumber, uint32_t queued)
    {
        vorsync::SyncFrame reply;
        reply.type = vorsync::SyncFrame_State;
        reply.frameNumber = frameNumber;
        vorsync::SyncEntry entry;
        entry.objectId = queued;
        reply.timelineEntries.push_back(entry);
        const std::vector<uint8_t> bytes = FrameBytes(reply);
        link.SendFrame(bytes.data(), bytes.size(), 0);
    }
};

class ClusterPerformance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.ClearPeers();
        VorexaDeviceNode& local = list.Local();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        local.SetName("Main");
        local.SetEditColor(glm::vec3(0.0f, 1.0f, 0.0f));
        local.syncConnection = std::make_shared<VornetSyncConnection>();
        local.lastSeenFrame = 0;
        SetClusterLink(&clusterLink);
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 1400);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(mContext);
        SetClusterLink(nullptr);
        SetVorsyncController(nullptr);
        SetVornetController(nullptr);
        list.ClearPeers();
        list.Local().syncConnection = std::make_shared<VornetSyncConnection>();
    }

    // One frame of the window with the "Sync" header open; the text it drew.
    std::string DrawnText()
    {
        PerformanceWindowInputs inputs;
        inputs.cluster = CollectPerformanceClusterView();
        std::string text;
        for (int pass = 0; pass < 2; ++pass)
        {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 1380));
            ImGui::Begin("PERFORMANCE", nullptr, ImGuiWindowFlags_NoScrollbar);
            // The "Sync" header open, as a click leaves it: its state is kept by the child
            // region that holds it, there after the first frame.
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string(w->Name).find("performance_graphs_and_stats") != std::string::npos)
                    w->StateStorage.SetInt(ImHashStr("Sync", 0, w->ID), 1);
            ImGui::LogToBuffer();
            DrawPerformanceWindowContents(monitor, inputs);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
            ImGui::Render();
        }
        return text;
    }

    MachineList& list = GetMachineList();
    VornetClusterLink clusterLink;
    PerformanceMonitor monitor{[] {
        PerformanceMonitorSources s;
        s.startSampler = false;
        return s;
    }()};
    ImGuiContext* mContext = nullptr;
};

TEST_F(ClusterPerformance, ThePrimaryShowsEveryConnectedMachineAndItsSyncFigures)
{
    VornetController vornet;
    SetVornetController(&vornet);
    VorexaDeviceNode& peer = list.Append();
    peer.info.role = MachineRole_Secondary;
    peer.info.DataAddr = kClusterLoopback;
    peer.info.SyncAddr = kClusterLoopback;
    peer.SetName("Stage left");
    peer.SetEditColor(glm::vec3(1.0f, 0.5f, 0.0f));

    // Without a running cluster the window is in local mode, without a session it says so.
    std::string text = DrawnText();
    EXPECT_EQ(text.find("(FPS)"), std::string::npos) << text;
    EXPECT_NE(text.find("No active session"), std::string::npos) << text;

    // The data link, and the Secondary's real-time report over it.
    VornetDataConnection secondaryData;
    int32_t dataPort = -1;
    ASSERT_TRUE(secondaryData.Listen(kClusterLoopback, dataPort));
    ASSERT_TRUE(peer.dataConnection->Connect(kClusterLoopback, kClusterLoopback, dataPort));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return secondaryData.Announced() && peer.dataConnection->Announced(); },
                                    {&secondaryData, peer.dataConnection.get()}));
    vornet.enabled = true;
    std::string message, error;
    ASSERT_TRUE(vornet::BuildCommandText(VornetCommand_RTI, "{\"Data\":{\"RateFPS\":30,\"RateLoop\":16.5}}", message,
                                         error))
        << error;
    ASSERT_TRUE(secondaryData.Send(message));
    ASSERT_TRUE(vxtest::Eventually([&] { return peer.reportedRateFps == 30; }, [&] {
        peer.dataConnection->Update();
        vornet.HandleGroupMessages();
    }));

    // The sync link and a real session with the Secondary as its member.
    FollowerSyncEnd far;
    ASSERT_TRUE(far.link.Listen(kClusterLoopback, far.port));
    ASSERT_TRUE(peer.syncConnection->Connect(kClusterLoopback, kClusterLoopback, far.port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return far.link.Announced() && peer.syncConnection->Announced(); },
                                    {&far.link, peer.syncConnection.get()}));
    std::atomic<uint32_t> appFrame{100};
    VorsyncHost host;
    host.frameNumber = [&] { return appFrame.load(); };
    host.waitForLoopPhase = [](int, int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5))); };
    host.clusterEnabled = [] { return true; };
    host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
    host.castAddress = [] { return std::string("239.29.28.64"); };
    host.castPort = [] { return 24447; };
    VorsyncController vorsync(host);
    SetVorsyncController(&vorsync);
    ASSERT_TRUE(vorsync.Start(true));
    VorsyncSession& session = *vorsync.Session();
    ASSERT_TRUE(session.AddMember(peer));
    ASSERT_TRUE(vxtest::Eventually([&] { return session.MemberCount() == 1; }));

    // Twenty frames of the monitor; the Secondary answers every state frame, its queue at 2.
    // The application's frame counter jumps by 3 once.
    monitor.clusterStep = [&] { FeedClusterPerformance(appFrame.load()); };
    for (int f = 1; f <= 20; ++f)
    {
        appFrame += f == 10 ? 3 : 1;
        monitor.Update(60.0f);
        monitor.RecordFrameTimings(std::chrono::milliseconds(2), std::chrono::milliseconds(3),
                                   std::chrono::milliseconds(8), std::chrono::milliseconds(1), 60.0);
        session.OnFrameSent(appFrame.load());
        far.Reply(appFrame.load(), 2);
        ASSERT_TRUE(vxtest::Eventually(
            [&] { return peer.syncConnection->stats.roundTrip[3].CopyWindow().size() == static_cast<size_t>(f); }));
    }
    EXPECT_EQ(peer.frameRateHistory.size(), 20u);
    EXPECT_TRUE(std::all_of(peer.frameRateHistory.begin(), peer.frameRateHistory.end(), [](float v) { return v == 30.0f; }));
    EXPECT_FLOAT_EQ(peer.loopTimeHistory.back(), 16.5f);
    // The local entry's last 22 samples: 1 for the first look, then 1 a frame and 0, 0, 3 for
    // the jump (earlier runs of the program in this process may have left older ones).
    const std::vector<float> window = list.Local().frameProgression.CopyWindow();
    ASSERT_GE(window.size(), 22u);
    const std::vector<float> progression(window.end() - 22, window.end());
    EXPECT_FLOAT_EQ(progression.front(), 1.0f);
    EXPECT_EQ(std::count(progression.begin(), progression.end(), 0.0f), 2);
    EXPECT_EQ(std::count(progression.begin(), progression.end(), 3.0f), 1);

    const PerformanceClusterView view = CollectPerformanceClusterView();
    EXPECT_TRUE(view.clusterMode);
    EXPECT_TRUE(view.hasSession);
    ASSERT_EQ(view.machines.size(), 2u);
    EXPECT_TRUE(view.machines[0].local);
    EXPECT_EQ(view.machines[1].bufferValue, 2);
    EXPECT_EQ(view.machines[1].tripTime.size(), 20u);
    EXPECT_EQ(view.machines[1].missedCount, 0);

    text = DrawnText();
    for (const char* shown :
         {"Main (FPS)", "Stage left (FPS)", "Main (ms)", "Stage left (ms)", "Sync stats:", "Local frame progression",
          "Stage left Buffer", "Message roundtrips:", "Stage left: Stage left Trip time (ms)", "Missed packets",
          "Roundtrip (Avg)(Var)", "Change in 10s", "Stage left (S)(127.0.0.1)"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("No active session"), std::string::npos) << text;
    // The table of the session's members.
    bool table = false;
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i); t && t->ColumnsCount == 5 && t->LastFrameActive == GImGui->FrameCount)
            table = true;
    EXPECT_TRUE(table);

    // A member's reply may carry any queue length: the largest reads as the largest int, not as
    // a negative figure.
    appFrame += 1;
    monitor.Update(60.0f);
    session.OnFrameSent(appFrame.load());
    far.Reply(appFrame.load(), 2147483647u);
    ASSERT_TRUE(vxtest::Eventually([&] { return peer.syncConnection->stats.roundTrip[2].Current() > 1.0e9f; }));
    EXPECT_EQ(CollectPerformanceClusterView().machines[1].bufferValue, 2147483647);

    vorsync.Stop();
    peer.syncConnection->Cancel();
    far.link.Cancel();
    peer.dataConnection->Cancel();
    secondaryData.Cancel();
}
// A Secondary in its Primary's session: its own figures, paced by the frames it receives.
TEST_F(ClusterPerformance, AFollowerShowsItsOwnPacingBufferAndLosses)
{
    list.SetLocalRole(MachineRole_Secondary);
    list.Local().info.DataAddr = kClusterLoopback;
    std::atomic<uint32_t> appFrame{500};
    VorsyncHost host;
    host.frameNumber = [&] { return appFrame.load(); };
    host.setFrameNumber = [&](uint32_t f) { appFrame = f; };
    host.waitForLoopPhase = [](int, int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5))); };
    host.clusterEnabled = [] { return true; };
    host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
    host.castAddress = [] { return std::string("239.29.28.64"); };
    host.castPort = [] { return 24449; };
    VorsyncController vorsync(host);
    SetVorsyncController(&vorsync);
    vxtest::SyncFollowerLink link;
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Join(vorsync));

    // The Primary's state frames as the channel hands them over, one lost on the way.
    monitor.clusterStep = [&] { FeedClusterPerformance(appFrame.load()); };
    uint32_t sent = 1000;
    for (int f = 0; f < 12; ++f)
    {
        const uint32_t previous = sent;
        sent += f == 6 ? 2 : 1;
        vorsync::SyncFrame state;
        state.type = vorsync::SyncFrame_State;
        state.frameNumber = sent;
        vorsync.OnMulticastFrame(state, 16.7, previous);
        vorsync.ApplyReceivedFrame();
        monitor.Update(60.0f);
    }
    const PerformanceClusterView view = CollectPerformanceClusterView();
    EXPECT_FALSE(view.clusterMode);
    EXPECT_FALSE(view.localPrimary);
    ASSERT_TRUE(view.hasSession);
    ASSERT_FALSE(view.machines.empty());
    EXPECT_EQ(view.machines[0].tripTime.size(), 12u);
    EXPECT_FLOAT_EQ(view.machines[0].tripCurrent, 16.7f);
    EXPECT_FALSE(view.machines[0].buffer.empty());
    EXPECT_EQ(std::count_if(view.machines[0].missed.begin(), view.machines[0].missed.end(), [](float v) { return v != 0.0f; }), 1);

    const std::string text = DrawnText();
    for (const char* shown : {"Sync stats:", "Frame progression", "Buffer", "Missed", "Sync times:", "Pacing (ms)",
                              "Pacing (Avg)(Var)", "Main (S)(127.0.0.1)", "16.70"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("Message roundtrips:"), std::string::npos) << text;
    EXPECT_EQ(text.find("(FPS)"), std::string::npos) << text;
    vorsync.Stop();
}
}  // namespace
