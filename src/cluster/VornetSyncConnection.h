// A machine entry's sync connection: the TCP link that carries Vorsync's handshake, control
// frames and the followers' replies between the Primary and one member. It queues nothing:
// each frame found on the stream goes straight to its handler on the receive thread.
#pragma once

#include "cluster/VornetConnection.h"
#include "cluster/VorsyncFrame.h"
#include "core/util/TimingStats.h"

#include <array>

#include <atomic>
#include <cstdint>
#include <functional>

// What Vorsync measures of one machine: per frame type, round trips in ms (on a follower's own
// entry: slot 3 the arrival interval of state frames, slot 2 its queue fill; on the Primary
// slot 2 the fill each member reports) and losses (0 answered, 1,024 missed). Any thread.
struct VorsyncStats
{
    std::array<TimingStats, vorsync::kFrameTypeSlots> roundTrip;
    std::array<TimingStats, vorsync::kFrameTypeSlots> loss;
    std::atomic<int64_t> lastGapNs{0};
    std::atomic<bool> gapSeen{false};
    std::atomic<int32_t> missedReplies{0};
    std::atomic<bool> contentReady{false};
};

// Whether a peer at this address may hold a follower's sync link: this machine's Primary,
// known by its sync or data address. Main thread (the check of a listening sync link).
bool IsOwnPrimarySyncPeer(const std::string& peer);

class VornetSyncConnection : public VornetConnection
{
public:
    VornetSyncConnection();
    ~VornetSyncConnection() override;

    // Sends one serialised frame; type is kept as the last Vorsync type sent. False (nothing
    // sent) while not connected or for no bytes, and when the write failed.
    bool SendFrame(const uint8_t* bytes, size_t size, int32_t type);

    int32_t LastSentType() const { return mLastSentType.load(); }
    // Set by the traffic of a running session; cleared when a session on the link ends.
    bool VorsyncActive() const { return mVorsyncActive.load(); }
    void SetVorsyncActive(bool on) { mVorsyncActive = on; }
    void CountActivity() { CountTraffic(); }
    int32_t ReceivedFrames() const { return mReceivedFrames.load(); }

    // What Vorsync measured of the machine this link reaches.
    VorsyncStats stats;

    // Where received frames go, on the receive thread; unset: the Vorsync controller's
    // connection-frame handler.
    using FrameHandler = std::function<void(const vorsync::SyncFrame&, VornetSyncConnection&)>;
    void SetFrameHandler(FrameHandler handler) { mHandler = std::move(handler); }

protected:
    void ReceiveLoop() override;
    void ClearQueue() override;

private:
    std::atomic<int32_t> mLastSentType{0};
    std::atomic<bool> mVorsyncActive{false};
    std::atomic<int32_t> mReceivedFrames{0};
    FrameHandler mHandler;
    // Touched only by the receive thread.
    vorsync::SyncStreamCutter mCutter;
};
