// A follower's sync link to its Primary over the loopback, for tests of Vorsync followers.
#pragma once

#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vxtest
{
// The program around a controller: a frame counter, the applied frame, the project's rate.
struct FrameLockApp
{
    explicit FrameLockApp(int32_t rate) : rate(rate) {}

    std::atomic<uint32_t> frame{100};
    std::atomic<uint32_t> appliedFrame{0};
    const int32_t rate;

    VorsyncHost Host()
    {
        VorsyncHost host;
        host.frameNumber = [this] { return frame.load(); };
        host.setFrameNumber = [this](uint32_t f) { appliedFrame = f; };
        host.waitForLoopPhase = [](int, int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5))); };
        host.frameRate = [this](int32_t& n, int32_t& d) {
            n = rate;
            d = 1;
        };
        host.clusterEnabled = [] { return true; };
        host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
        return host;
    }
};

// What a follower's channel takes in: the bytes of the leader's frame, parsed back.
inline vorsync::SyncFrame OverTheWire(const vorsync::SyncFrame& frame)
{
    std::vector<uint8_t> bytes(frame.SerializedSize());
    EXPECT_EQ(frame.Serialize(bytes.data(), bytes.size()), bytes.size());
    vorsync::SyncFrame got;
    EXPECT_TRUE(got.Parse(bytes.data(), bytes.size()));
    return got;
}

// An entry for the object at minutes:seconds and frames at a whole rate, forward, in the given
// play state (1 playing).
inline vorsync::SyncEntry EntryAt(uint32_t objectId, uint8_t minutes, uint8_t seconds, uint8_t frames, int32_t rate,
                                  uint8_t state = 1)
{
    vorsync::SyncEntry e;
    e.objectId = objectId;
    e.minutes = minutes;
    e.seconds = seconds;
    e.frames = frames;
    e.rateNumerator = static_cast<uint16_t>(rate);
    e.rateDenominator = 1;
    e.nonNegative = 1;
    e.state = state;
    return e;
}

// A follower's real link to its Primary on the loopback: the local entry's sync connection
// listens, the Primary's end connects. A follower invited over it stays in its session (its
// thread sends on the link) until it is stopped.
struct SyncFollowerLink
{
    std::shared_ptr<VornetSyncConnection> own = std::make_shared<VornetSyncConnection>();
    VornetSyncConnection primaryEnd;

    bool Open()
    {
        int32_t port = -1;
        if (!own->Listen("127.0.0.1", port) || !primaryEnd.Connect("127.0.0.1", "127.0.0.1", port)) return false;
        GetMachineList().Local().syncConnection = own;
        return vxtest::Eventually([&] { return own->Announced() && primaryEnd.Announced(); }, [&] {
            own->Update();
            primaryEnd.Update();
        });
    }
    // The Primary's Join on the link, taken up by the follower's next step.
    bool Join(VorsyncController& follower)
    {
        vorsync::SyncFrame join;
        join.type = vorsync::SyncFrame_Join;
        join.frameNumber = 1;
        follower.OnConnectionFrame(join, *own);
        follower.InviteMembers();
        return follower.HasSession();
    }
    ~SyncFollowerLink()
    {
        // The local entry gets a connection of its own back: later runs of the program drive it.
        GetMachineList().Local().syncConnection = std::make_shared<VornetSyncConnection>();
        primaryEnd.Cancel();
        own->Cancel();
    }
};
}  // namespace vxtest
