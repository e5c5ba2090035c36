// The Play Notch block node across the frame lock, through the program's own binding of the media
// nodes to Vorsync: on the Primary a node whose block time runs on its own (the free-run modes and
// "Timecode") joins the controller's list and its time goes out in the state frames; a follower in
// a session plays the time the Primary sent for the node's id and lists nothing itself, as the Play
// video node does. The test block library plays in a real headless context.
#include "cluster/MachineList.h"
#include "cluster/SyncFollowerLink.h"
#include "cluster/VorsyncController.h"
#include "app/cluster/VorsyncRegistration.h"
#include "assets/PresenceAssets.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "graph/GraphRegistration.h"
#include "medianodes/MediaNodeTestKit.h"
#include "medianodes/VPlayNotchBlockNode.h"
#include "render/NotchHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace mediatest;

namespace
{
constexpr int32_t kNotchSyncRate = 10;

class NotchFreeRunSyncTest : public MediaNodeTest
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        previousRate = GetProjectTimecodeRate();
        SetProjectTimecodeRate(static_cast<float>(kNotchSyncRate));
        GetMachineList().ClearPeers();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        BindFreeRunMedia();
        SetNotchHost(&host);
        asset = CreateObject<VNotchAsset>(5000, std::filesystem::path(VX_TEST_BLOCK_LIBRARY));
        asset->currentPath = VX_TEST_BLOCK_LIBRARY;
    }
    void TearDown() override
    {
        MediaNodeTest::TearDown();
        host.ReleaseAll();
        SetNotchHost(nullptr);
        SetVorsyncController(nullptr);
        UnbindFreeRunMedia();
        GetMachineList().ClearPeers();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        SetProjectTimecodeRate(previousRate);
    }
    // A layer of 30 s playing a Play Notch block node on the test block, played until it loaded.
    VPlayNotchBlockNode* PlayingNode()
    {
        timeline = MakeTimeline();
        auto* node = MakeLayerPlaying<VPlayNotchBlockNode>(kPlayNotchBlockNodeType, timeline, 0.0f, 30.0f);
        if (!node) return nullptr;
        node->Name.SetSilently("Block A");
        node->resolutionPin->value.SetSilently(glm::ivec2(32, 18));
        node->assetPin->Pick(asset);
        timeline->playhead = 1.0;
        for (int i = 0; i < 40; ++i)
        {
            Step();
            if (node->Instance() && node->LoadStep() == 0) return node;
        }
        ADD_FAILURE() << "the block did not load: " << log.Text();
        return nullptr;
    }
    void Step() { FrameWithAfterTick({layers.back()}); }

    NotchHost host;
    VNotchAsset* asset = nullptr;
    layertest::TestTimeline* timeline = nullptr;
    float previousRate = 30.0f;
};
}  // namespace

TEST_F(NotchFreeRunSyncTest, AFollowersBlockPlaysThePrimarysTimeAndOnlyThePrimaryListsIt)
{
    VPlayNotchBlockNode* node = PlayingNode();
    ASSERT_NE(node, nullptr);

    // ---- a follower in a session ----
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    vxtest::FrameLockApp followerApp(kNotchSyncRate);
    VorsyncController follower(followerApp.Host());
    SetVorsyncController(&follower);
    vxtest::SyncFollowerLink link;
    ASSERT_TRUE(link.Open()) << log.Text();
    ASSERT_TRUE(link.Join(follower)) << log.Text();
    // The Primary's frames, the node at 6.5 s in each; the follower plays them a frame behind.
    for (uint32_t i = 0; i < 3; ++i)
    {
        vorsync::SyncFrame sent;
        sent.type = vorsync::SyncFrame_State;
        sent.frameNumber = 10 + i;
        sent.freeRunEntries.push_back(vxtest::EntryAt(node->VXId(), 0, 6, kNotchSyncRate / 2, kNotchSyncRate));
        follower.OnMulticastFrame(vxtest::OverTheWire(sent), 16.0, 9 + i);
    }
    follower.ApplyReceivedFrame();
    ASSERT_EQ(followerApp.appliedFrame.load(), 10u);
    // Each mode that plays its own time: the Primary's time, and no place on the follower's list.
    for (const int mode : {1, 2, 3})
    {
        SCOPED_TRACE(mode);
        node->playModePin->value.SetSilently(mode);
        for (int i = 0; i < 2; ++i) Step();
        EXPECT_NEAR(node->BlockTime(), 6.5, 1e-4);
        EXPECT_FALSE(follower.IsFreeRunNode(*node)) << "a follower lists nothing";
    }
    EXPECT_FALSE(log.Contains("to free run")) << log.Text();
    follower.Stop();
    SetVorsyncController(nullptr);

    // ---- the same machine as the Primary: the running node joins its list and its time goes out ----
    GetMachineList().SetLocalRole(MachineRole_Primary);
    vxtest::FrameLockApp primaryApp(kNotchSyncRate);
    VorsyncController leader(primaryApp.Host());
    SetVorsyncController(&leader);
    ASSERT_TRUE(leader.Start(true));
    node->playModePin->value.SetSilently(1);
    for (int i = 0; i < 2; ++i) Step();
    EXPECT_TRUE(leader.IsFreeRunNode(*node)) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "Attaching \"Block A\" to free run"), 1) << log.Text();
    vorsync::SyncFrame frame;
    frame.type = vorsync::SyncFrame_State;
    frame.frameNumber = 11;
    leader.Session()->BuildEntries(frame);
    ASSERT_EQ(frame.freeRunEntries.size(), 1u);
    EXPECT_EQ(frame.freeRunEntries[0].objectId, node->VXId());
    node->playModePin->value.SetSilently(0);
    Step();
    EXPECT_FALSE(leader.IsFreeRunNode(*node));
    leader.Stop();
    SetVorsyncController(nullptr);
}
