// The Vorsync session over real loopback links: the leader's handshake with a peer made of a
// real sync connection, reply matching and losses, a follower's queue and applied frames,
// sessions started and ended only on the main thread, the project section, and the multicast
// channel (groups outside 224.0.0.0/4 refused; inside a network namespace of the test's own,
// state frames to the group and only from the Primary).
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "support/OwnMulticastChild.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/SyncFollowerLink.h"
#include "devices/tracking/peopletracker/MulticastCommunicationChannel.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace vorsync;

namespace
{
const std::string kSyncLoopback = "127.0.0.1";


// The application as Vorsync sees it, with a frame counter and sync mode of its own.
struct SyncTestApp
{
    std::atomic<uint32_t> frame{100};
    std::atomic<int> syncMode{0};
    std::atomic<uint32_t> appliedFrame{0};
    std::string group = "239.29.28.64";
    int port = 24443;
    std::vector<SyncEntry> timelines;

    VorsyncHost Host()
    {
        VorsyncHost host;
        host.frameNumber = [this] { return frame.load(); };
        host.setFrameNumber = [this](uint32_t f) { appliedFrame = f; };
        host.setSyncMode = [this](int mode) { syncMode = mode; };
        host.waitForLoopPhase = [](int, int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5))); };
        host.collectEntries = [this](std::vector<SyncEntry>& t, std::vector<SyncEntry>&) { t = timelines; };
        host.clusterEnabled = [] { return true; };
        host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
        host.castAddress = [this] { return group; };
        host.castPort = [this] { return port; };
        return host;
    }
};

// The process-wide machine list, put back as it was after each test.
class VorsyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        list.Local().info.SyncAddr = kSyncLoopback;
        list.Local().syncConnection = std::make_shared<VornetSyncConnection>();
    }
    void TearDown() override
    {
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        // Back to a connection of its own: later runs of the program drive the local entry.
        list.Local().syncConnection = std::make_shared<VornetSyncConnection>();
    }
    // A peer of this group with the role and address given and a sync connection.
    VorexaDeviceNode& Peer(int32_t role, const std::string& address)
    {
        VorexaDeviceNode& peer = list.Append();
        peer.info.role = role;
        peer.info.DataAddr = address;
        peer.info.SyncAddr = address;
        // Of this group: a Primary's name, anyone else's group name, is the local match text.
        peer.info.MachineName = list.Local().GetAddress();
        peer.SetGroupName(list.Local().GetAddress());
        peer.syncConnection = std::make_shared<VornetSyncConnection>();
        return peer;
    }
    MachineList& list = GetMachineList();
};

SyncFrame SyncTestFrame(uint8_t type, uint32_t number, size_t entries = 0)
{
    SyncFrame f;
    f.type = type;
    f.frameNumber = number;
    for (size_t i = 0; i < entries; ++i)
    {
        SyncEntry e;
        e.objectId = static_cast<uint32_t>(1000 + i);
        e.seconds = static_cast<uint8_t>(i % 60);
        e.state = 1;
        e.nonNegative = 1;
        f.timelineEntries.push_back(e);
    }
    return f;
}

std::vector<uint8_t> SyncBytes(const SyncFrame& frame)
{
    std::vector<uint8_t> out(frame.SerializedSize());
    frame.Serialize(out.data(), out.size());
    return out;
}

// The far end of a Primary's sync connection: a real listening sync connection that answers
// like a follower (Join with Join) and records what came.
struct SyncFollowerEnd
{
    VornetSyncConnection link;
    int32_t port = -1;
    std::mutex mutex;
    std::vector<SyncFrame> received;
    bool answerJoin = true;

    SyncFollowerEnd()
    {
        link.SetFrameHandler([this](const SyncFrame& frame, VornetSyncConnection& c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                received.push_back(frame);
            }
            if (frame.type == SyncFrame_Join && answerJoin)
            {
                const std::vector<uint8_t> reply = SyncBytes(SyncTestFrame(SyncFrame_Join, frame.frameNumber));
                c.SendFrame(reply.data(), reply.size(), 0);
            }
        });
    }
    size_t Count(uint8_t type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const SyncFrame& f : received) n += f.type == type;
        return n;
    }
    void Send(const SyncFrame& frame)
    {
        const std::vector<uint8_t> bytes = SyncBytes(frame);
        link.SendFrame(bytes.data(), bytes.size(), 0);
    }
};

// Links the peer entry's sync connection (the Primary's connecting end) to a follower end.
bool SyncLinkPeer(VorexaDeviceNode& peer, SyncFollowerEnd& far)
{
    if (!far.link.Listen(kSyncLoopback, far.port)) return false;
    if (!peer.syncConnection->Connect(kSyncLoopback, kSyncLoopback, far.port)) return false;
    return vxtest::Eventually([&] { return far.link.Announced() && peer.syncConnection->Announced(); }, [&] {
        far.link.Update();
        peer.syncConnection->Update();
    });
}
}  // namespace

// Invitation, acceptance, state frames marked and answered, the member's End, the session's
// end: all over a real sync connection.
TEST_F(VorsyncTest, LeaderTakesInAMemberThatAnswersItsJoinAndDropsItWhenItLeaves)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    VorsyncController controller(app.Host());
    SetVorsyncController(&controller);
    VorexaDeviceNode& peer = Peer(MachineRole_Secondary, "127.0.0.1");
    SyncFollowerEnd far;
    ASSERT_TRUE(SyncLinkPeer(peer, far)) << log.Text();

    EXPECT_FALSE(controller.FrameFromSession()) << "alone";
    ASSERT_TRUE(controller.Start(true));
    EXPECT_TRUE(controller.FrameFromSession()) << "the leader's every frame goes out";
    EXPECT_TRUE(log.Contains("Starting Vorsync as \"Primary\"")) << log.Text();
    EXPECT_TRUE(log.Contains("Vorsync started"));
    ASSERT_NE(controller.Session(), nullptr);
    VorsyncSession& session = *controller.Session();
    EXPECT_TRUE(session.AddMember(peer));
    EXPECT_FALSE(session.AddMember(peer)) << "a machine is taken in once";

    // The leader's pass invites the pending member, the answer promotes it.
    ASSERT_TRUE(vxtest::Eventually([&] { return session.MemberCount() == 1; })) << log.Text();
    EXPECT_EQ(far.Count(SyncFrame_Join), 1u);
    EXPECT_EQ(peer.syncConnection->stats.missedReplies.load(), 0);

    // A state reply to the frame sent is a round trip; one to an older frame is a loss.
    session.OnFrameSent(200);
    far.Send(SyncTestFrame(SyncFrame_State, 200, 1));
    ASSERT_TRUE(vxtest::Eventually([&] { return peer.syncConnection->stats.roundTrip[3].CopyWindow().size() == 1; }));
    session.OnFrameSent(201);
    far.Send(SyncTestFrame(SyncFrame_State, 200, 1));
    ASSERT_TRUE(vxtest::Eventually([&] { return peer.syncConnection->stats.missedReplies.load() == 1; }));
    EXPECT_TRUE(peer.syncConnection->stats.gapSeen.load());

    // A machine entry that goes leaves the pending list too, so no record outlives it.
    VorexaDeviceNode& invited = Peer(MachineRole_Secondary, "127.0.0.5");
    EXPECT_TRUE(session.AddMember(invited));
    controller.ForgetMachine(invited);
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        EXPECT_EQ(session.FindLocked(invited.syncConnection.get()), nullptr);
    }

    // The member leaves: End on its link removes it.
    far.Send(SyncTestFrame(SyncFrame_End, 202));
    ASSERT_TRUE(vxtest::Eventually([&] { return session.MemberCount() == 0; }));
    EXPECT_TRUE(log.Contains("removed from Vorsync.")) << log.Text();

    // The session ends on the main thread's request; the per-frame step reaps the thread.
    controller.EndSession();
    EXPECT_FALSE(controller.FrameFromSession()) << "an ending session sends no more frames";
    ASSERT_TRUE(vxtest::Eventually([&] { return controller.Session() == nullptr; }, [&] { controller.InviteMembers(); }));
    EXPECT_TRUE(log.Contains("Vorsync ended"));
    SetVorsyncController(nullptr);
    peer.syncConnection->Cancel();
    far.link.Cancel();
}

// The leader's thread paces itself on the application's loop phases. While the main thread is
// inside Stop (a reset, new sync ports) no frame ends, so the end of the session itself must
// end that wait: the session is gone when Stop returns, with the loop still held.
TEST_F(VorsyncTest, EndingTheSessionEndsTheLeadersWaitWithoutAFrame)
{
    SyncTestApp app;
    std::mutex phaseMutex;
    std::condition_variable phaseChanged;
    int phase = 0;
    VorsyncHost host = app.Host();
    host.loopPhase = [&] {
        std::lock_guard<std::mutex> lock(phaseMutex);
        return phase;
    };
    // A held loop: only a new phase ends the wait (the limit only keeps a broken build from
    // hanging the suite).
    host.waitForLoopPhase = [&](int seen, int) {
        std::unique_lock<std::mutex> lock(phaseMutex);
        phaseChanged.wait_for(lock, std::chrono::seconds(20), [&] { return phase != seen; });
    };
    host.wakeLoopPhaseWaiters = [&] {
        {
            std::lock_guard<std::mutex> lock(phaseMutex);
            ++phase;
        }
        phaseChanged.notify_all();
    };
    VorsyncController controller(host);
    ASSERT_TRUE(controller.Start(true));
    controller.Stop();
    EXPECT_FALSE(controller.HasSession()) << "the leader still waited for a frame";
}

// A member whose sync link drops leaves at the next state frame the Primary sends: it is named
// as kicked out, removed, and no frame is marked for it afterwards; a member still linked stays.
TEST_F(VorsyncTest, AMemberWhoseLinkDropsIsKickedOutAtTheNextStateFrame)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    VorsyncController controller(app.Host());
    SetVorsyncController(&controller);
    VorexaDeviceNode& staying = Peer(MachineRole_Secondary, "127.0.0.1");
    VorexaDeviceNode& dropping = Peer(MachineRole_Secondary, "127.0.0.3");
    SyncFollowerEnd farStaying, farDropping;
    ASSERT_TRUE(SyncLinkPeer(staying, farStaying)) << log.Text();
    ASSERT_TRUE(SyncLinkPeer(dropping, farDropping)) << log.Text();
    ASSERT_TRUE(controller.Start(true));
    VorsyncSession& session = *controller.Session();
    ASSERT_TRUE(session.AddMember(staying));
    ASSERT_TRUE(session.AddMember(dropping));
    ASSERT_TRUE(vxtest::Eventually([&] { return session.MemberCount() == 2; })) << log.Text();

    // The real per-frame send with both linked: nobody is kicked.
    controller.SendFrame();
    EXPECT_FALSE(log.Contains("Kicking")) << log.Text();
    EXPECT_TRUE(session.HasMember(dropping));

    // The far end goes; the Primary's end sees its link lost.
    farDropping.link.Cancel();
    ASSERT_TRUE(vxtest::Eventually([&] { return dropping.syncConnection->State() != VornetConnection_Connected; },
                                   [&] { dropping.syncConnection->Update(); }));
    controller.SendFrame();
    EXPECT_TRUE(log.Contains("Kicking out \"127.0.0.3\" (disconnected)")) << log.Text();
    EXPECT_TRUE(log.Contains("(127.0.0.3)\" from Vorsync.")) << log.Text();
    EXPECT_TRUE(log.Contains("(127.0.0.3)\" removed from Vorsync.")) << log.Text();
    EXPECT_FALSE(session.HasMember(dropping));
    EXPECT_TRUE(session.HasMember(staying));
    EXPECT_EQ(session.MemberCount(), 1u);

    // Once gone it is not kicked again.
    const std::string before = log.Text();
    controller.SendFrame();
    EXPECT_EQ(log.Text().find("Kicking out", before.size()), std::string::npos) << log.Text();
    EXPECT_TRUE(log.Text().find("Kicking out") == log.Text().rfind("Kicking out")) << log.Text();

    controller.EndSession();
    ASSERT_TRUE(vxtest::Eventually([&] { return controller.Session() == nullptr; }, [&] { controller.InviteMembers(); }));
    SetVorsyncController(nullptr);
    staying.syncConnection->Cancel();
    dropping.syncConnection->Cancel();
    farStaying.link.Cancel();
}

// An invited machine that never answers is marked leaving on the first pass more than 5,000 ms
// after its invitation and freed on the next; it never was a member, so no removal is logged.
TEST_F(VorsyncTest, AnInvitationWithoutAnswerLapsesAfterFiveSeconds)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    std::atomic<int64_t> now{1'000'000'000};
    VorsyncHost host = app.Host();
    host.nowNs = [&now] { return now.load(); };
    VorsyncController controller(host);
    VorexaDeviceNode& silent = Peer(MachineRole_Secondary, "10.0.0.7");
    ASSERT_TRUE(controller.Start(true));
    VorsyncSession& session = *controller.Session();
    ASSERT_TRUE(session.AddMember(silent));
    // Invited (its link is down, so the Join goes nowhere): waiting.
    ASSERT_TRUE(vxtest::Eventually([&] {
        std::lock_guard<std::mutex> lock(session.mutex);
        return !session.pending.empty() && session.pending[0]->inviteState == 1;
    }));
    now += 5'000'000'000;  // exactly 5,000 ms: not yet
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(session.PendingCount(), 1u);
    now += 1'000'000;
    ASSERT_TRUE(vxtest::Eventually([&] { return session.PendingCount() == 0; }));
    EXPECT_EQ(session.MemberCount(), 0u);
    EXPECT_FALSE(log.Contains("removed from Vorsync.")) << log.Text();
    controller.Stop();
}

// This machine as a Secondary whose controller has a real link to its leader, so that the
// follower's session thread keeps running until the session is ended.
struct LinkedFollower
{
    SyncTestApp app;
    vxtest::SyncFollowerLink follower;
    std::optional<VorsyncController> controller;
    // False when the link does not come up.
    bool Open(MachineList& list)
    {
        if (!follower.Open()) return false;
        controller.emplace(app.Host());
        list.SetLocalRole(MachineRole_Secondary);
        return true;
    }
};

// A Join arriving on a connection thread only asks: the session starts in the main thread's
// step, so that no other thread creates or frees the session the main thread is using.
TEST_F(VorsyncTest, JoinAndEndFromTheLinkTakeEffectInTheMainThreadsStep)
{
    LinkedFollower f;
    ASSERT_TRUE(f.Open(list));
    SyncTestApp& app = f.app;
    VorsyncController& controller = *f.controller;
    VornetSyncConnection& link = *f.follower.own;
    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_Join, 10), link);
    EXPECT_EQ(controller.Session(), nullptr);
    controller.InviteMembers();
    ASSERT_NE(controller.Session(), nullptr);
    EXPECT_FALSE(controller.Session()->IsLeader());
    ASSERT_TRUE(vxtest::Eventually([&] { return app.syncMode.load() == 1; }));
    EXPECT_EQ(controller.SessionCounter(), 1);

    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_End, 11), link);
    EXPECT_NE(controller.Session(), nullptr) << "the end too waits for the main thread";
    ASSERT_TRUE(vxtest::Eventually([&] { return controller.Session() == nullptr; }, [&] { controller.InviteMembers(); }));
    EXPECT_EQ(app.syncMode.load(), 0);
    EXPECT_EQ(controller.SessionCounter(), 2);
}

// The Vorsync threads take frames while the main thread learns machines: the machine list
// grows (and moves its entries' storage) and shrinks under them, and the session member's
// name changes. Frames keep arriving on the multicast thread and on the sync link's thread, and
// the member leaves from the link's thread, without either thread reading the list.
TEST_F(VorsyncTest, FramesArriveWhileTheMainThreadGrowsTheMachineList)
{
    LinkedFollower f;
    ASSERT_TRUE(f.Open(list));
    VorsyncController& controller = *f.controller;
    VornetSyncConnection& link = *f.follower.own;
    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_Join, 1), link);
    controller.InviteMembers();
    ASSERT_TRUE(controller.HasSession());

    std::atomic<bool> done{false};
    std::atomic<uint32_t> received{0};
    std::thread multicast([&] {
        uint32_t number = 10;
        while (!done)
        {
            controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, number, 1), 16.0, number - 1);
            ++number;
            ++received;
        }
    });
    std::thread syncLink([&] {
        uint32_t number = 10;
        while (!done) controller.OnConnectionFrame(SyncTestFrame(SyncFrame_State, number++, 1), link);
    });
    for (int round = 0; round < 40; ++round)
    {
        for (int k = 0; k < 33; ++k)
        {
            VorexaDeviceNode& peer = list.Append();
            peer.info.DataAddr = "10.1." + std::to_string(round) + "." + std::to_string(k);
        }
        list.Local().SetName(std::string(40 + round % 7, static_cast<char>('a' + round % 26)));
        controller.ApplyReceivedFrame();
        list.ClearPeers();
    }
    // The member leaves from the link's thread while its name changes.
    std::thread leaving([&] { controller.RemoveMember(&link); });
    for (int k = 0; k < 200; ++k) list.Local().SetName(std::string(30 + k % 50, 'n'));
    leaving.join();
    done = true;
    multicast.join();
    syncLink.join();
    EXPECT_GT(received.load(), 0u);
    EXPECT_EQ(controller.Session()->MemberCount(), 0u);
    controller.Stop();
}

// The Primary's frames keep coming over the real link while the main thread changes this
// machine's role (a Secondary made Backup and back, through the cluster's own role change): the
// link's thread decides by the role as it was handed over, and every frame is still taken.
TEST_F(VorsyncTest, FramesArriveOverTheLinkWhileTheRoleChanges)
{
    LinkedFollower f;
    ASSERT_TRUE(f.Open(list));
    VorsyncController& controller = *f.controller;
    ASSERT_TRUE(f.follower.Join(controller));
    SetVorsyncController(&controller);
    VornetController vornet;
    VornetSyncConnection& own = *f.follower.own;
    const int32_t before = own.ReceivedFrames();

    std::atomic<bool> done{false};
    std::atomic<int32_t> sent{0};
    std::thread primary([&] {
        uint32_t number = 10;
        while (!done || sent.load() % 2 == 1)
        {
            // Busy and Ready in turn, so that the last one sent is a Ready.
            const std::vector<uint8_t> bytes =
                SyncBytes(SyncTestFrame(sent.load() % 2 == 0 ? SyncFrame_Busy : SyncFrame_Ready, number++));
            if (!f.follower.primaryEnd.SendFrame(bytes.data(), bytes.size(), 0)) break;
            ++sent;
        }
    });
    ASSERT_TRUE(vxtest::Eventually([&] { return own.ReceivedFrames() - before > 20; }));
    for (int k = 0; k < 2000; ++k) vornet.SetLocalRole(k % 2 == 0 ? MachineRole_Backup : MachineRole_Secondary, false);
    done = true;
    primary.join();
    ASSERT_EQ(sent.load() % 2, 0);
    ASSERT_TRUE(vxtest::Eventually([&] { return own.ReceivedFrames() - before == sent.load(); }))
        << own.ReceivedFrames() - before << " of " << sent.load();
    EXPECT_TRUE(own.stats.contentReady.load()) << "the last frame, a Ready, was taken as a follower's";
    EXPECT_EQ(list.Local().info.role, MachineRole_Secondary);
    SetVorsyncController(nullptr);
    controller.Stop();
}

// The follower's queue keeps three frames in rising order and the newest few; a frame is
// applied only once three are queued after a dry spell. Only a frame that applied one is the
// session's: the others run on the follower's last frame.
TEST_F(VorsyncTest, FollowerQueuesInOrderAndAppliesAfterThreeFrames)
{
    LinkedFollower f;
    ASSERT_TRUE(f.Open(list));
    SyncTestApp& app = f.app;
    VorsyncController& controller = *f.controller;
    VornetSyncConnection& link = *f.follower.own;
    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_Join, 1), link);
    controller.InviteMembers();
    ASSERT_TRUE(controller.HasSession());

    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 10, 2), 16.0, 9);
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 11, 2), 16.0, 10);
    EXPECT_FALSE(controller.FrameFromSession()) << "in the session, before any frame of it";
    controller.ApplyReceivedFrame();
    EXPECT_EQ(app.appliedFrame.load(), 0u) << "two frames: still buffering";
    EXPECT_FALSE(controller.FrameFromSession()) << "a buffering frame applied none";
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 12, 2), 16.0, 11);
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 12, 2), 16.0, 12);
    EXPECT_EQ(controller.QueueLength(), 3u) << "a repeated number is dropped";
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 20, 70), 16.0, 12);
    EXPECT_EQ(controller.QueueLength(), 1u) << "10, 11 and 12 are each at most 20 - 3";
    EXPECT_TRUE(controller.Buffering());
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 21, 2), 16.0, 20);
    controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, 22, 2), 16.0, 21);
    EXPECT_FALSE(controller.Buffering());

    controller.ApplyReceivedFrame();
    EXPECT_EQ(app.appliedFrame.load(), 20u);
    EXPECT_TRUE(controller.FrameFromSession());
    // At most as many entries as the table holds; the records carry the entries' fields.
    ASSERT_EQ(controller.TimelineEntries().size(), VorsyncController::kTimelineRecords);
    EXPECT_EQ(controller.TimelineEntries()[63].objectId, 1063);
    EXPECT_EQ(controller.TimelineEntries()[5].seconds, 5);
    EXPECT_EQ(controller.TimelineEntries()[5].stateCode, 1);
    controller.ApplyReceivedFrame();
    EXPECT_EQ(app.appliedFrame.load(), 21u);
    EXPECT_EQ(controller.TimelineEntries()[63].objectId, 1063) << "records past the entries keep their contents";
    controller.ApplyReceivedFrame();
    EXPECT_EQ(app.appliedFrame.load(), 22u);
    EXPECT_TRUE(controller.Buffering()) << "the queue ran dry";
    controller.ApplyReceivedFrame();
    EXPECT_EQ(app.appliedFrame.load(), 22u);
    EXPECT_FALSE(controller.FrameFromSession()) << "a dry frame keeps the follower's last one";
    controller.Stop();
}

// Frames queued before a session starts are another time's: those of the Primary this machine
// followed before it led a cluster itself, say, numbered far past the new leader's. The new
// session applies only its leader's frames, from its first one on.
TEST_F(VorsyncTest, ASessionAppliesNoFrameQueuedBeforeItStarted)
{
    LinkedFollower f;
    ASSERT_TRUE(f.Open(list));
    SyncTestApp& app = f.app;
    VorsyncController& controller = *f.controller;
    VornetSyncConnection& link = *f.follower.own;
    // Left from the earlier leader: three frames far on in its show.
    for (uint32_t n = 90000; n < 90003; ++n) controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, n, 1), 16.0, n - 1);
    ASSERT_EQ(controller.QueueLength(), 3u);

    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_Join, 100), link);
    controller.InviteMembers();
    ASSERT_TRUE(controller.HasSession());
    for (uint32_t n = 100; n < 103; ++n) controller.OnMulticastFrame(SyncTestFrame(SyncFrame_State, n, 1), 16.0, n - 1);
    std::vector<uint32_t> applied;
    for (int frame = 0; frame < 3; ++frame)
    {
        controller.ApplyReceivedFrame();
        applied.push_back(app.appliedFrame.load());
    }
    EXPECT_EQ(applied, (std::vector<uint32_t>{100, 101, 102}));
    controller.Stop();
}

// A Secondary whose saved show had a session asks its Primary to join once both its links are
// up and 5,000 ms have passed since the show was read, then every 5,000 ms until it is in one.
TEST_F(VorsyncTest, ASecondaryAsksToJoinTheSavedSessionEveryFiveSeconds)
{
    LinkedFollower f;
    int64_t now = 50'000'000'000;
    std::vector<int> sent;
    f.app.group = "239.29.28.65";
    ASSERT_TRUE(f.follower.Open());
    VorsyncHost host = f.app.Host();
    host.nowNs = [&now] { return now; };
    host.sendCommand = [&sent](int command, VorexaDeviceNode& machine) {
        if (machine.IsLocal()) sent.push_back(command);
        return true;
    };
    f.controller.emplace(host);
    list.SetLocalRole(MachineRole_Secondary);
    VorsyncController& controller = *f.controller;
    // This machine's data link to its Primary.
    VorexaDeviceNode& local = list.Local();
    VornetDataConnection primaryEnd;
    int32_t port = -1;
    ASSERT_TRUE(local.dataConnection->Listen(kSyncLoopback, port));
    ASSERT_TRUE(primaryEnd.Connect(kSyncLoopback, kSyncLoopback, port));
    ASSERT_TRUE(vxtest::Eventually([&] { return local.IsConnected(false); }, [&] {
        primaryEnd.Update();
        local.dataConnection->Update();
    }));

    rapidjson::Document doc;
    doc.Parse(R"({"Active": true})");
    controller.ReadJson(doc);
    const std::vector<std::pair<int64_t, size_t>> steps = {
        {4'000, 0}, {5'000, 0}, {5'001, 1}, {6'000, 1}, {10'001, 1}, {10'002, 2}};
    const int64_t read = now;
    for (const auto& [ms, expected] : steps)
    {
        now = read + ms * 1'000'000;
        controller.InviteMembers();
        EXPECT_EQ(sent.size(), expected) << ms << " ms after the show was read";
    }
    for (int command : sent) EXPECT_EQ(command, VornetCommand_JoinSyncSession);
    controller.Stop();
    local.Disconnect();
    primaryEnd.Cancel();
}

TEST_F(VorsyncTest, ProjectSectionStartsPendingAndNamesKnownMembers)
{
    SyncTestApp app;
    VorsyncController controller(app.Host());
    Peer(MachineRole_Secondary, "10.0.0.2");
    rapidjson::Document doc;
    doc.Parse(R"({"Active": true, "Members": ["10.0.0.2", "10.0.0.9", 5]})");
    controller.ReadJson(doc);
    EXPECT_TRUE(controller.StartPending());
    ASSERT_EQ(controller.PendingInvites().size(), 1u) << "unknown addresses are skipped";
    EXPECT_EQ(controller.PendingInvites()[0]->info.DataAddr, "10.0.0.2");
    doc.Parse(R"({"Active": "yes"})");
    controller.ReadJson(doc);
    EXPECT_FALSE(controller.StartPending()) << "only the JSON value true starts";

    std::string text;
    JsonWriter writer(text);
    controller.WriteJson(writer);
    EXPECT_EQ(text.find("\"Members\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Active\""), std::string::npos) << text;
}

// A show saved while its session runs is saved running, with the machines that joined: opened
// again, it starts the session and invites those machines. An invited machine that has not
// joined is not among them.
TEST_F(VorsyncTest, AShowSavedDuringASessionReopensItWithItsMembers)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    VorsyncController controller(app.Host());
    SetVorsyncController(&controller);
    // Linked over the loopback, known by an address of its own.
    VorexaDeviceNode& peer = Peer(MachineRole_Secondary, "127.0.0.2");
    VorexaDeviceNode& silent = Peer(MachineRole_Secondary, "127.0.0.7");
    SyncFollowerEnd far;
    ASSERT_TRUE(SyncLinkPeer(peer, far)) << log.Text();
    ASSERT_TRUE(controller.Start(true));
    VorsyncSession& session = *controller.Session();
    ASSERT_TRUE(session.AddMember(peer));
    ASSERT_TRUE(session.AddMember(silent));
    ASSERT_TRUE(vxtest::Eventually([&] { return session.MemberCount() == 1; })) << log.Text();

    std::string text;
    JsonWriter writer(text);
    controller.WriteJson(writer);
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    ASSERT_FALSE(saved.HasParseError()) << text;
    ASSERT_TRUE(saved.HasMember("Active") && saved["Active"].IsBool()) << text;
    EXPECT_TRUE(saved["Active"].GetBool()) << text;
    ASSERT_TRUE(saved.HasMember("Members") && saved["Members"].IsArray()) << text;
    ASSERT_EQ(saved["Members"].Size(), 1u) << text;
    EXPECT_STREQ(saved["Members"][0].GetString(), "127.0.0.2");

    controller.EndSession();
    ASSERT_TRUE(vxtest::Eventually([&] { return !controller.HasSession(); }, [&] { controller.InviteMembers(); }));
    SetVorsyncController(nullptr);
    peer.syncConnection->Cancel();
    far.link.Cancel();

    VorsyncController reopened(app.Host());
    reopened.ReadJson(saved);
    EXPECT_TRUE(reopened.StartPending());
    ASSERT_EQ(reopened.PendingInvites().size(), 1u);
    EXPECT_EQ(reopened.PendingInvites()[0], &peer);
}

// The saved session names machines that are invited once a session runs. A named machine
// that goes meanwhile (its row deleted, or the machines of an earlier project dropped after a
// stop) is not held on to: nothing is invited through an entry that no longer exists.
TEST_F(VorsyncTest, AMachineNamedInTheSavedSessionThatGoesIsNoLongerToBeInvited)
{
    SyncTestApp app;
    VorsyncController controller(app.Host());
    VorexaDeviceNode& deleted = Peer(MachineRole_Secondary, "10.0.0.2");
    Peer(MachineRole_Secondary, "10.0.0.3");
    rapidjson::Document doc;
    doc.Parse(R"({"Active": false, "Members": ["10.0.0.2", "10.0.0.3"]})");
    controller.ReadJson(doc);
    ASSERT_EQ(controller.PendingInvites().size(), 2u);

    controller.ForgetMachine(deleted);
    ASSERT_TRUE(list.Remove(deleted));
    ASSERT_EQ(controller.PendingInvites().size(), 1u) << "no session runs yet: the list is the saved one";
    EXPECT_EQ(controller.PendingInvites()[0]->info.DataAddr, "10.0.0.3");

    // A stop (a project reset, a changed role or channel) lets go of the rest: the machines
    // they name are the old project's.
    controller.Stop();
    EXPECT_TRUE(controller.PendingInvites().empty());
}

// Off by default: while the cluster is off no sync socket opens, and a Join from a link starts
// nothing; switched on, the channel opens at the next frame.
TEST_F(VorsyncTest, NothingOpensWhileTheClusterIsOff)
{
    SyncTestApp app;
    bool enabled = false;
    VorsyncHost host = app.Host();
    host.clusterEnabled = [&enabled] { return enabled; };
    VorsyncController controller(host);
    list.SetLocalRole(MachineRole_Secondary);
    VornetSyncConnection link;
    controller.OnConnectionFrame(SyncTestFrame(SyncFrame_Join, 3), link);
    for (int frame = 0; frame < 3; ++frame) controller.InviteMembers();
    EXPECT_FALSE(controller.ChannelOpen());
    EXPECT_FALSE(controller.ChannelJoined());
    EXPECT_EQ(controller.Session(), nullptr);
    enabled = true;
    controller.InviteMembers();
    EXPECT_TRUE(controller.ChannelOpen());
    EXPECT_EQ(controller.Session(), nullptr) << "a request made while off is not carried over";
    enabled = false;
    controller.InviteMembers();
    EXPECT_FALSE(controller.ChannelOpen());
}

// A group outside 224.0.0.0/4 (the older default was a public host) is neither joined nor sent
// to, and the refusal is logged once, not once per frame.
TEST_F(VorsyncTest, ChannelRefusesAGroupThatIsNotMulticast)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    app.group = "167.29.28.64";
    VorsyncController controller(app.Host());
    for (int role : {MachineRole_Primary, MachineRole_Secondary})
    {
        list.SetLocalRole(role);
        for (int frame = 0; frame < 5; ++frame) controller.InviteMembers();
        EXPECT_FALSE(controller.ChannelJoined());
    }
    const std::string text = log.Text();
    const std::string line = "is not a multicast group";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "logged once: " << text;
    EXPECT_EQ(text.find("Vorsync UDP Channel ready"), std::string::npos);
    list.SetLocalRole(MachineRole_Primary);
    controller.InviteMembers();
    controller.Start(true);
    controller.SendFrame();
    EXPECT_EQ(controller.SentDatagrams(), 0u);
    controller.Stop();
}

// A state frame longer than the 2,048 bytes a receiver takes (136 entries) would be dropped by
// every other machine without a word: the Primary says so once, and again only after a frame
// has fitted in between.
TEST_F(VorsyncTest, AStateFrameTooLongForTheReceiversIsWarnedOnceWhileItLasts)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    VorsyncController controller(app.Host());
    list.SetLocalRole(MachineRole_Primary);
    controller.InviteMembers();
    ASSERT_TRUE(controller.Start(true));
    const std::vector<SyncEntry> fits = SyncTestFrame(SyncFrame_State, 0, 135).timelineEntries;
    const std::vector<SyncEntry> tooLong = SyncTestFrame(SyncFrame_State, 0, 136).timelineEntries;
    const std::string line = "longer than the 2048 bytes";
    auto warnings = [&] {
        const std::string text = log.Text();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    };
    struct Step
    {
        const std::vector<SyncEntry>* entries;
        size_t warned;
    };
    const Step steps[] = {{&fits, 0}, {&tooLong, 1}, {&tooLong, 1}, {&fits, 1}, {&tooLong, 2}};
    for (const Step& step : steps)
    {
        app.timelines = *step.entries;
        controller.SendFrame();
        EXPECT_EQ(warnings(), step.warned) << step.entries->size() << " entries:\n" << log.Text();
    }
    controller.Stop();
}

// A Secondary whose join fails (its sync address is no interface of this computer) tries
// again each frame and says why once, not once per frame.
TEST_F(VorsyncTest, AFailedJoinIsLoggedOnceWhileItIsRetried)
{
    vxtest::LogCapture log;
    SyncTestApp app;
    VorsyncController controller(app.Host());
    list.SetLocalRole(MachineRole_Secondary);
    const std::string syncAddr = list.Local().info.SyncAddr;
    list.Local().info.SyncAddr = "10.255.255.1";
    for (int frame = 0; frame < 5; ++frame) controller.InviteMembers();
    list.Local().info.SyncAddr = syncAddr;
    EXPECT_FALSE(controller.ChannelJoined());
    const std::string text = log.Text();
    const std::string line = "Could not open Vorsync UDP Channel (join)";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "logged once: " << text;
    controller.Stop();
}

// The channel follows the sync interface the machine is given while it runs (the Preferences'
// choice of adapter), on the Primary and on a follower alike: the next frame opens it on the new
// address, an address no adapter of this computer holds is refused there, and the old one again
// opens it as before.
TEST_F(VorsyncTest, TheChannelMovesToTheSyncInterfaceChosenWhileItIsOpen)
{
    struct Case
    {
        int32_t role;
        const char* refusal;
        bool joined;
    };
    const Case cases[] = {
        {MachineRole_Primary, "Could not bind Vorsync UDP Channel to specific NIC (IP_MULTICAST_IF)", false},
        {MachineRole_Secondary, "Could not open Vorsync UDP Channel (join)", true},
    };
    const std::string ready = "Vorsync UDP Channel ready";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.role);
        SyncTestApp app;
        list.SetLocalRole(c.role);
        list.Local().info.SyncAddr = kSyncLoopback;
        VorsyncController controller(app.Host());
        {
            vxtest::LogCapture log;
            controller.InviteMembers();
            EXPECT_NE(log.Text().find(ready), std::string::npos) << log.Text();
            EXPECT_EQ(controller.ChannelJoined(), c.joined);
        }
        {
            vxtest::LogCapture log;
            list.Local().info.SyncAddr = "10.255.255.1";
            controller.InviteMembers();
            EXPECT_NE(log.Text().find(c.refusal), std::string::npos) << "opened on the new address: " << log.Text();
            EXPECT_FALSE(controller.ChannelJoined());
        }
        {
            vxtest::LogCapture log;
            list.Local().info.SyncAddr = kSyncLoopback;
            controller.InviteMembers();
            EXPECT_NE(log.Text().find(ready), std::string::npos) << log.Text();
            EXPECT_EQ(controller.ChannelJoined(), c.joined);
        }
        {
            // An unchanged interface leaves the open channel alone.
            vxtest::LogCapture log;
            controller.InviteMembers();
            EXPECT_EQ(log.Text().find(ready), std::string::npos) << log.Text();
        }
        controller.Stop();
    }
}

// The Primary's sender goes out on the interface of its sync address: any interface for an
// empty one, "0.0.0.0" or a text that is no address, without a word; an address that no
// interface of this computer holds leaves the channel closed and says why.
TEST_F(VorsyncTest, ThePrimarysSenderTakesItsSyncAddressAsItsInterface)
{
    struct Case
    {
        const char* syncAddr;
        bool ready;
    };
    const Case cases[] = {
        {"", true}, {"0.0.0.0", true}, {"stage-nic", true}, {"127.0.0.1", true}, {"10.255.255.1", false},
    };
    const std::string refused = "Could not bind Vorsync UDP Channel to specific NIC (IP_MULTICAST_IF)";
    list.SetLocalRole(MachineRole_Primary);
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        SyncTestApp app;
        list.Local().info.SyncAddr = c.syncAddr;
        VorsyncController controller(app.Host());
        controller.InviteMembers();
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Vorsync UDP Channel ready") != std::string::npos, c.ready) << c.syncAddr << "\n" << text;
        EXPECT_EQ(text.find(refused) != std::string::npos, !c.ready) << c.syncAddr << "\n" << text;
        EXPECT_FALSE(controller.ChannelJoined()) << "a sender joins no group";
        controller.Stop();
    }
    list.Local().info.SyncAddr = kSyncLoopback;
}

// ---- the multicast channel in a network namespace of the test's own ------------------------

// The Primary's state frame reaches a joined receiver; a follower takes state frames from its
// Primary's address and refuses the same frames from anyone else.
TEST_F(VorsyncTest, StateFramesTravelOnTheGroupAndOnlyFromThePrimary)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        SyncTestApp app;
        app.timelines = SyncTestFrame(SyncFrame_State, 0, 2).timelineEntries;
        // The Primary: its state frame, once per frame, to the group.
        {
            asio::io_context io;
            udp::socket receiver(io);
            receiver.open(udp::v4());
            receiver.set_option(udp::socket::reuse_address(true));
            receiver.bind(udp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(app.port)));
            receiver.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(app.group),
                                                                asio::ip::make_address_v4(kSyncLoopback)));
            timeval wait{5, 0};
            setsockopt(receiver.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            VorsyncController primary(app.Host());
            primary.InviteMembers();
            CHILD_CHECK(primary.ChannelOpen() && !primary.ChannelJoined());
            CHILD_CHECK(primary.Start(true));
            app.frame = 4321;
            primary.SendFrame();
            CHILD_CHECK(primary.SentDatagrams() == 1);
            std::vector<uint8_t> buffer(4096);
            udp::endpoint from;
            boost::system::error_code ec;
            const size_t n = receiver.receive_from(asio::buffer(buffer), from, 0, ec);
            CHILD_CHECK(!ec);
            SyncFrame got;
            CHILD_CHECK(got.Parse(buffer.data(), n));
            CHILD_CHECK(got.type == SyncFrame_State && got.frameNumber == 4321);
            CHILD_CHECK(got.timelineEntries.size() == 2 && got.timelineEntries[1].objectId == 1001);
            primary.Stop();
        }
        // A follower: frames of its Primary are queued, a stranger's are refused.
        list.SetLocalRole(MachineRole_Secondary);
        VorexaDeviceNode& leader = Peer(MachineRole_Primary, "127.0.0.9");
        VorsyncController follower(app.Host());
        follower.InviteMembers();
        CHILD_CHECK(follower.ChannelJoined());
        asio::io_context io;
        udp::socket sender(io);
        sender.open(udp::v4());
        sender.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kSyncLoopback)));
        const udp::endpoint group(asio::ip::make_address_v4(app.group), static_cast<unsigned short>(app.port));
        auto send = [&](uint32_t number) {
            const std::vector<uint8_t> bytes = SyncBytes(SyncTestFrame(SyncFrame_State, number, 1));
            sender.send_to(asio::buffer(bytes), group);
        };
        // The datagrams come from 127.0.0.1, which is not the Primary's address: the follower
        // says so once, naming the sender, rather than only counting them.
        vxtest::LogCapture refusals;
        for (uint32_t f = 1; f <= 3; ++f) send(f);
        CHILD_CHECK(vxtest::Eventually([&] { return follower.RefusedDatagrams() == 3; }));
        CHILD_CHECK(follower.QueueLength() == 0);
        const std::string said = refusals.Text();
        const std::string line = "Vorsync state frames from 127.0.0.1 are not followed";
        const size_t at = said.find(line);
        if (at == std::string::npos || said.find(line, at + 1) != std::string::npos)
        {
            std::fprintf(stderr, "the refusal was not said once:\n%s\n", said.c_str());
            return 1;
        }
        leader.info.SyncAddr = kSyncLoopback;
        follower.InviteMembers();  // takes the Primary's address afresh
        // A datagram longer than the largest frame is dropped (taken, its number would shut
        // out the frames after it); reception goes on.
        const std::vector<uint8_t> oversized = SyncBytes(SyncTestFrame(SyncFrame_State, 7, 200));
        sender.send_to(asio::buffer(oversized), group);
        for (uint32_t f = 4; f <= 6; ++f) send(f);
        CHILD_CHECK(vxtest::Eventually([&] { return follower.QueueLength() == 3; }));
        CHILD_CHECK(follower.RefusedDatagrams() == 3);
        follower.Stop();
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// The receive thread adds to this machine's Vorsync statistics while the main thread renews the
// local entry, as a project reset does, over and over: the thread works with the link the main
// thread handed it, never with the machine list, so no frame reaches an entry being freed, and
// the frames go on being followed and counted.
TEST_F(VorsyncTest, StateFramesArrivingWhileTheLocalEntryIsRenewedReachNoFreedEntry)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        SyncTestApp app;
        list.SetLocalRole(MachineRole_Secondary);
        Peer(MachineRole_Primary, kSyncLoopback);
        VorsyncController follower(app.Host());
        follower.InviteMembers();
        CHILD_CHECK(follower.ChannelJoined());
        std::atomic<bool> sending{true};
        std::thread primary([&] {
            asio::io_context io;
            udp::socket sender(io);
            sender.open(udp::v4());
            sender.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kSyncLoopback)));
            const udp::endpoint group(asio::ip::make_address_v4(app.group), static_cast<unsigned short>(app.port));
            for (uint32_t f = 1; sending.load(); ++f)
            {
                const std::vector<uint8_t> bytes = SyncBytes(SyncTestFrame(SyncFrame_State, f, 1));
                boost::system::error_code ec;
                sender.send_to(asio::buffer(bytes), group, 0, ec);
            }
        });
        for (int i = 0; i < 400; ++i)
        {
            list.RenewLocal();
            list.Local().info.SyncAddr = kSyncLoopback;
            Peer(MachineRole_Primary, kSyncLoopback);
            follower.InviteMembers();  // the frame step hands the thread the renewed entry's link
        }
        sending = false;
        primary.join();
        // One more renewal: the fresh entry's own link counts what arrives now.
        list.RenewLocal();
        list.Local().info.SyncAddr = kSyncLoopback;
        Peer(MachineRole_Primary, kSyncLoopback);
        follower.InviteMembers();
        const std::shared_ptr<VornetSyncConnection> link = list.Local().syncConnection;
        asio::io_context io;
        udp::socket sender(io);
        sender.open(udp::v4());
        sender.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kSyncLoopback)));
        const std::vector<uint8_t> bytes = SyncBytes(SyncTestFrame(SyncFrame_State, 1u << 30, 1));
        sender.send_to(asio::buffer(bytes),
                       udp::endpoint(asio::ip::make_address_v4(app.group), static_cast<unsigned short>(app.port)));
        CHILD_CHECK(vxtest::Eventually([&] { return !link->stats.roundTrip[3].CopyWindow().empty(); }));
        follower.Stop();
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// Two clusters on one port, as two instances on one machine follow two Primaries on one host: the
// follower of the first group takes that group's state frames only, never the other group's,
// though they come from its Primary's address.
TEST_F(VorsyncTest, AFollowerTakesOnlyTheStateFramesOfItsOwnGroup)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        SyncTestApp app;
        const std::string otherGroup = "239.29.28.65";
        list.SetLocalRole(MachineRole_Secondary);
        Peer(MachineRole_Primary, kSyncLoopback);
        VorsyncController follower(app.Host());
        follower.InviteMembers();
        CHILD_CHECK(follower.ChannelJoined());
        // The other cluster's follower on this machine: the same port, the other group.
        asio::io_context io;
        udp::socket otherFollower(io);
        otherFollower.open(udp::v4());
        otherFollower.set_option(udp::socket::reuse_address(true));
        otherFollower.bind(udp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(app.port)));
        otherFollower.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(otherGroup),
                                                                 asio::ip::make_address_v4(kSyncLoopback)));
        udp::socket sender(io);
        sender.open(udp::v4());
        sender.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kSyncLoopback)));
        // A stranger's frame to the own group is refused: once it is counted, every datagram
        // sent before it has been taken or passed over.
        udp::socket stranger(io);
        stranger.open(udp::v4());
        stranger.bind(udp::endpoint(asio::ip::make_address_v4("127.0.0.2"), 0));
        stranger.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kSyncLoopback)));
        auto send = [&](udp::socket& from, const std::string& group, uint32_t number) {
            const std::vector<uint8_t> bytes = SyncBytes(SyncTestFrame(SyncFrame_State, number, 1));
            from.send_to(asio::buffer(bytes),
                         udp::endpoint(asio::ip::make_address_v4(group), static_cast<unsigned short>(app.port)));
        };
        send(sender, otherGroup, 1);
        send(sender, otherGroup, 2);
        send(stranger, app.group, 9);
        CHILD_CHECK(vxtest::Eventually([&] { return follower.RefusedDatagrams() == 1; }));
        const size_t queued = follower.QueueLength();
        if (queued != 0)
        {
            std::fprintf(stderr, "the follower queued %zu frames of the other group\n", queued);
            return 1;
        }
        // Its own Primary's frame on its own group is taken.
        send(sender, app.group, 3);
        CHILD_CHECK(vxtest::Eventually([&] { return follower.QueueLength() == 1; }));
        follower.Stop();
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// Two processes in one namespace of their own, each with its own machine list: the leader
// invites the follower over a real sync connection, the follower accepts, follows the state
// frames of the group with its frame number and answers each one; when the leader ends the
// session, the follower's ends too.
TEST_F(VorsyncTest, AFollowerProcessJoinsFollowsTheLeadersFramesAndLeavesWithIt)
{
    const int result = vxtest::RunInOwnNetwork([this] {
        constexpr int32_t kSyncPort = 24500;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            // The follower: its own entry's sync connection is its link to the Primary.
            SyncTestApp app;
            list.SetLocalRole(MachineRole_Secondary);
            Peer(MachineRole_Primary, kSyncLoopback);
            auto link = std::make_shared<VornetSyncConnection>();
            list.Local().syncConnection = link;
            int32_t port = kSyncPort;
            if (!link->Listen(kSyncLoopback, port)) _exit(2);
            VorsyncController follower(app.Host());
            SetVorsyncController(&follower);
            bool followed = false, ended = false;
            vxtest::Eventually([&] {
                followed = followed || (follower.HasSession() && app.appliedFrame.load() >= 150);
                ended = followed && !follower.HasSession();
                return ended;
            }, [&] {
                link->Update();
                follower.ApplyReceivedFrame();
                follower.InviteMembers();
            });
            const bool answered = link->stats.roundTrip[3].CopyWindow().size() >= 10;
            SetVorsyncController(nullptr);
            follower.Stop();
            link->Cancel();
            _exit(!followed ? 3 : !ended ? 4 : !answered ? 5 : 0);
        }
        SyncTestApp app;
        VorexaDeviceNode& member = Peer(MachineRole_Secondary, kSyncLoopback);
        VorsyncController leader(app.Host());
        SetVorsyncController(&leader);
        leader.InviteMembers();
        CHILD_CHECK(member.syncConnection->Connect(kSyncLoopback, kSyncLoopback, kSyncPort));
        CHILD_CHECK(vxtest::Eventually([&] { return member.syncConnection->Announced(); },
                                        [&] { member.syncConnection->Update(); }));
        CHILD_CHECK(leader.Start(true));
        CHILD_CHECK(leader.Session()->AddMember(member));
        auto frame = [&] {
            member.syncConnection->Update();
            ++app.frame;
            leader.SendFrame();
            leader.InviteMembers();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        CHILD_CHECK(vxtest::Eventually([&] { return leader.Session()->MemberCount() == 1; }, frame));
        // Its answers: round trips of the frames they matched, losses of the ones they missed.
        CHILD_CHECK(vxtest::Eventually([&] { return member.syncConnection->stats.loss[3].CopyWindow().size() >= 20; },
                                        frame));
        CHILD_CHECK(vxtest::Eventually([&] { return app.frame.load() > 200; }, frame));
        leader.EndSession();
        CHILD_CHECK(vxtest::Eventually([&] { return !leader.HasSession(); }, frame));
        int status = 0;
        waitpid(child, &status, 0);
        SetVorsyncController(nullptr);
        member.syncConnection->Cancel();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "follower ended with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return 1;
        }
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(result, 0);
}

// A follower's frame-sync channel and the people tracker's point channel both take port 24443
// unless told otherwise, and both run on a machine that follows and tracks: whichever opens
// first, the other opens too. The follower stays joined to its group, and the points a peer
// sends to this machine's own address reach the tracker's channel.
TEST_F(VorsyncTest, AFollowersChannelAndAPeopleTrackersChannelOpenOnTheSamePort)
{
    // A port the system picks, not one other programs of this machine may hold.
    int port = 0;
    {
        asio::io_context context;
        udp::socket probe(context, udp::endpoint(asio::ip::make_address_v4(kSyncLoopback), 0));
        port = probe.local_endpoint().port();
    }
    for (const bool trackerFirst : {false, true})
    {
        SCOPED_TRACE(trackerFirst ? "the tracker opens first" : "the follower opens first");
        vxtest::LogCapture log;
        SyncTestApp app;
        app.port = port;
        VorsyncController controller(app.Host());
        list.SetLocalRole(MachineRole_Secondary);
        auto tracker = MakeMulticastChannel(kSyncLoopback, static_cast<uint16_t>(port), "233.86.79.83");
        const int trackerOpened = trackerFirst ? tracker->Open() : -1;
        controller.InviteMembers();
        EXPECT_TRUE(controller.ChannelJoined()) << log.Text();
        EXPECT_EQ(trackerFirst ? trackerOpened : tracker->Open(), 0);
        EXPECT_TRUE(tracker->Receiving());

        tracker->SetAcceptedSenders({"127.0.0.3"});
        asio::io_context context;
        udp::socket peer(context, udp::endpoint(asio::ip::make_address_v4("127.0.0.3"), 0));
        const std::string points = "VTS-2@{\"Sensors\": []}";
        peer.send_to(asio::buffer(points),
                     udp::endpoint(asio::ip::make_address_v4(kSyncLoopback), static_cast<unsigned short>(port)));
        std::vector<VortrackReceivedDatagram> got;
        vxtest::Eventually([&] { return !got.empty(); }, [&] {
            PollAppNetworkContext();
            for (VortrackReceivedDatagram& d : tracker->TakeReceived()) got.push_back(std::move(d));
        });
        EXPECT_EQ(got.size(), 1u) << "the peer's points reach the tracker";
        if (!got.empty())
        {
            EXPECT_EQ(got[0].sender, "127.0.0.3");
            EXPECT_EQ(got[0].bytes, points);
        }
        EXPECT_TRUE(controller.ChannelJoined());

        tracker->Close();
        PollAppNetworkContext();
        controller.Stop();
        list.SetLocalRole(MachineRole_Primary);
    }
}
