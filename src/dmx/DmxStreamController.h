// The streaming engine: sends the outgoing universes as Art-Net and sACN from one paced send
// thread, answers and sends ArtPolls, sends ArtTimeCode, and receives Art-Net and sACN on two
// receive threads into the incoming universes. Restart, called once a frame on the main
// thread, starts and stops everything the settings ask for.
#pragma once

#include "dmx/DmxSocket.h"
#include "dmx/DmxUniverses.h"
#include "dmx/DmxWire.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vxdmx
{
// A node answers each of a scan's three polls with the same pages: a page already kept adds
// nothing, and past this many pages a scan keeps no more, so that a storm of replies (or a host
// answering under many addresses) cannot grow the list, and the merge that walks it on the main
// thread, without end.
inline constexpr std::size_t kMaxDiscoveredPages = 4096;
// One receiver on the lighting network that this machine feeds.
struct DmxNodeRecord
{
    bool enabled = true;
    bool editNumberOfPorts = false;  // the port set-up popup's state; not saved
    std::string name;
    std::string ip;
    std::vector<int32_t> portUniverses;
    int32_t protocol = 0;  // 0 Art-Net, 1 sACN
    std::vector<std::string> workOn;  // data addresses of the machines that send; empty: every one
};

// The send passes a second the engine makes: 1 to 60. DMX512 refreshes a full universe about
// 44 times a second and a show's frame rate is rarely above 60, so a higher rate reaches no
// fixture sooner and only floods the network; a stored 50 or 60 still sends as it was saved.
inline constexpr int kDmxFramerateMin = 1;
inline constexpr int kDmxFramerateMax = 60;
inline int ClampDmxFramerate(int framerate)
{
    return framerate < kDmxFramerateMin ? kDmxFramerateMin : framerate > kDmxFramerateMax ? kDmxFramerateMax : framerate;
}

// The engine-wide settings of the "DMX" section.
struct DmxNetworkSettings
{
    std::atomic<int> framerate{40};  // within kDmxFramerateMin..kDmxFramerateMax as read
    std::string receiverIp;  // the selected DMX interface address
    std::string receiverDescription, receiverMac;  // its adapter's name and hardware address
    int artnetConnType = 0;  // 0 unicast, 2 broadcast
    int sacnConnType = 1;    // always multicast
};

// Whether ArtDmx goes to 255.255.255.255: only for the broadcast type; any other value a project
// file may hold sends to each node's own address. The send and what the windows say both ask here.
inline bool ArtNetBroadcasts(const DmxNetworkSettings& settings) { return settings.artnetConnType == 2; }

// Levels a fill source wrote: `channelCount` channels from `startChannelIndex` of `universe`.
struct DmxWrittenSpan
{
    long universe = 0;
    long startChannelIndex = 0;
    long channelCount = 0;
};

struct DmxQueuedWrite
{
    int32_t universe = 0;
    int32_t channelIndex = 0;
    int32_t value = 0;
};

// The last sequence number taken from each sACN source (by its component identifier) for each
// universe, kept by the sACN receive thread.
class SacnSequence
{
public:
    // False for a packet E1.31 has a receiver drop as out of sequence.
    bool Take(const uint8_t* cid, int universe, uint8_t sequence);

private:
    static constexpr std::size_t kMaxStreams = 4096;
    std::unordered_map<std::string, uint8_t> mLast;
};

// The sACN sources of each universe with their priorities, kept by the sACN receive thread.
// E1.31 has a receiver take a universe's levels from its sources of the highest priority: a
// source counts until it ends its stream or sends nothing for the network data loss time.
// Sources of one priority are all taken, each packet as it comes.
class SacnSourcePriorities
{
public:
    static constexpr int64_t kSourceLossNs = 2'500'000'000;  // E1.31_NETWORK_DATA_LOSS_TIMEOUT
    // Notes the source's packet; false when a source of a higher priority still sends.
    bool Take(const uint8_t* cid, int universe, uint8_t priority, int64_t nowNs);
    // The source ended its stream on the universe.
    void Terminated(const uint8_t* cid, int universe);

private:
    struct Source
    {
        std::array<uint8_t, 16> cid{};
        uint8_t priority = 0;
        int64_t lastNs = 0;
    };
    // Few sources feed a universe; any host can send under any number of identifiers, so past
    // these bounds the oldest source of the universe, or the whole record, starts afresh.
    static constexpr std::size_t kMaxSourcesPerUniverse = 16;
    static constexpr std::size_t kMaxSources = 4096;
    std::unordered_map<int, std::vector<Source>> mSources;
    std::size_t mCount = 0;
};

class dmxStreamController
{
public:
    // The controller's buffers, locks and output nodes, which the engine reads and writes.
    struct Shared
    {
        DmxUniverses* universes = nullptr;
        std::mutex* sendLock = nullptr;
        std::mutex* queueLock = nullptr;
        std::vector<DmxQueuedWrite>* queue = nullptr;
        const std::vector<DmxNodeRecord*>* nodes = nullptr;
        DmxNetworkSettings* settings = nullptr;
    };
    explicit dmxStreamController(Shared shared);
    ~dmxStreamController();
    dmxStreamController(const dmxStreamController&) = delete;
    dmxStreamController& operator=(const dmxStreamController&) = delete;

    // ---- what the rest of the program plugs in ------------------------------------------
    // A writer of outgoing levels run by every fill (fixtures, DMX-by-UV nodes): it writes into
    // the DMX-out buffer and reports each span it actually wrote.
    using FillSource = std::function<void(DmxUniverses&, std::vector<DmxWrittenSpan>&)>;
    void AddFillSource(FillSource source) { mFillSources.push_back(std::move(source)); }
    // The project master fade (0..1), the local machine's name and data address and its Backup
    // role (a Backup sends nothing and fills nothing); the ArtTimeCode source's fields (hours,
    // minutes, seconds, frames), false when there is none, and always its Type; the timecode
    // intake. The send
    // thread calls the machine hooks every pass: they must not read the machine list.
    std::function<float()> masterFade;
    std::function<std::string()> localMachineName;
    std::function<std::string()> localDataAddress;
    std::function<bool()> isBackupMachine;
    std::function<bool(uint8_t hmsf[4], uint8_t& type)> timecodeSource;
    std::function<void(const uint8_t* packet, std::size_t size, const std::string& sender)> timecodeIntake;

    // ---- the per-frame step and its parts -------------------------------------------------
    void Restart();
    bool StartSending();
    void StopSending();
    bool StartArtNetReceive();
    void StopArtNetReceive();
    bool StartSacnReceive();
    void StopSacnReceive();
    void FollowSacnPorts(bool starting);
    void StopStatsTimer();
    // Runs inside the send lock.
    void FillOutputUniverses();
    void RecordUsedUniverses(long universe, long startChannelIndex, long channelCount);
    const std::vector<int32_t>& UniversesToClear() const { return mUniversesToClear; }

    // ---- settings flags (read by the threads) ---------------------------------------------
    std::atomic<bool> SendDMX{false}, artSync{false}, SendArtNetTC{false}, ReadDMX{false}, ReadSAcn{false};
    std::vector<int32_t> artNetInPorts;
    std::vector<int32_t> sacnInPorts;

    // ---- the DMX-in and DMX-out views: a universe, a selected channel and its history -----
    struct ChannelView
    {
        int universe = 1;
        int selectedChannel = -1;  // 0-based; -1 none
        int writeIndex = 0;
        std::vector<float> history;  // kHistoryLength samples, a ring
    };
    static constexpr int kHistoryLength = 128;
    ChannelView inView, outView;
    // Both rings at their length, zero-filled.
    void AllocateHistories();
    void FreeHistories();

    // ---- status ---------------------------------------------------------------------------
    bool IsSending() const { return mSendingRunning.load(); }
    bool IsReceivingArtNet() const { return mArtNetRunning.load(); }
    bool IsReceivingSacn() const { return mSacnRunning.load(); }
    // The multicast groups the sACN receiver joined when it last started. Main thread.
    const std::vector<std::string>& JoinedSacnGroups() const { return mJoinedGroups; }
    uint32_t StreamFrameRate() const { return mStreamFrameRate.load(); }
    uint32_t ArtNetPacketsPerSecond() const { return mArtNetRate.load(); }
    uint32_t SacnPacketsPerSecond() const { return mSacnRate.load(); }
    bool ArtNetReceiving() const { return mArtNetReceiving.load(); }
    bool SacnReceiving() const { return mSacnReceiving.load(); }
    int LastSocketError() const { return mSocketError; }
    uint32_t ScanState() const { return mScanState.load(); }
    // The "Scan Art-Net nodes" button: starts what the scan needs; false when it could not.
    bool StartScan();
    // Ends a running scan at once and drops what it found: a reset leaves no scan running into
    // the next project. The next Restart then stops what the settings do not ask for.
    void AbandonScan();
    // The ArtPollReplies collected during a scan, taken by the controller. Replies that arrive
    // while no scan of this machine runs are dropped and only counted.
    std::vector<PollReplyNode> TakeDiscoveredNodes();
    bool HasDiscoveredNodes();
    uint64_t UnaskedPollReplies() const { return mUnaskedReplies.load(); }
    // Receive-loop passes so far (each either handles a datagram or waits out its time-out).
    uint64_t ReceivePasses() const { return mReceivePasses.load(); }
    uint32_t SequenceCounter() const { return mSequence.load(); }

    // Where the engine talks: the Art-Net and sACN ports and the broadcast address. The program
    // keeps the protocol's own; tests move them so that nothing leaves the loopback.
    // broadcastPort (0: the Art-Net port) is the port other Art-Net devices listen on: broadcasts
    // and the replies to their polls go there.
    void SetEndpoints(uint16_t artNetPort, uint16_t sacnPort, std::string broadcastAddress, uint16_t broadcastPort = 0);
    // One send pass on the calling thread, with the send sockets opened when they are not: what
    // the benchmark measures against a bare loop of the same datagrams.
    bool SendOnePass();
    // How long a receive thread waits for a datagram before it looks at its running flag. A
    // datagram ends the wait at once, so it is taken as a busy loop would take it, without
    // spending a core on an idle socket.
    static constexpr int kReceiveTimeoutMs = 100;

private:
    // What one pass sends, taken under the send lock and sent after it; the send loop keeps one
    // from pass to pass.
    struct PassPlan;
    void SendLoop();
    // running: the send thread's flag, heeded between datagrams; null for a single pass.
    void SendPass(PassPlan& plan, const std::atomic<bool>* running);
    // The sequence counter one on: 1 to 255, then 1 again.
    void AdvanceSequence();
    // The sACN universes the last pass sent and those it stopped sending: E1.31 has a source
    // that stops sending a universe send three stream-terminated packets for it. Send thread.
    void NoteSacnStreams(const std::vector<int32_t>& sent);
    void TerminateSacnStreams(bool all);
    void ReceiveArtNetLoop();
    void ReceiveSacnLoop();
    void RunStatsTimer();
    void AdvanceScan();
    // One sample of the view's selected channel (0 while none is selected or the universe is
    // outside the buffer).
    static void Sample(ChannelView& view, uint8_t level);
    void LogBadDatagram(const char* category, ReceivedKind kind, const std::string& sender, long size);
    std::string LocalDataAddress() const;
    // An Art-Net datagram this machine sent itself (receive thread).
    bool IsOwnArtNet(const std::string& sender) const;
    // A datagram of this engine's own Art-Net send socket, come back to its input (receive
    // thread): the socket's port and address, or, bound to any address, one of this machine's.
    // senderAddress is the sender's address (host order), sender the same as text.
    bool IsFromOwnSender(uint32_t senderAddress, const std::string& sender, uint16_t senderPort) const;
    // The same told by the port the send socket last had, also once it has closed (receive
    // thread): this machine's own polls and poll replies, never another program's on it.
    bool IsFromLastOwnSender(uint32_t senderAddress, const std::string& sender, uint16_t senderPort) const;
    // Keeps the send socket's address and port for IsFromOwnSender (main thread, right after
    // the socket opens).
    void NoteOwnArtNetSender();
    // Builds the sACN template under this machine's source name and keeps its component
    // identifier for IsOwnSacn (main thread).
    void BuildSacnTemplate();
    // An sACN datagram under this machine's own component identifier (receive thread).
    bool IsOwnSacn(const uint8_t* data, std::size_t size) const;
    std::string LocalName() const;
    static int64_t NowNs();

    Shared mShared;
    std::vector<FillSource> mFillSources;

    std::thread mArtNetThread, mSacnThread, mSendThread, mStatsThread;
    DmxSocket mArtNetReceive, mArtNetSend, mSacnReceive, mSacnSend;
    ArtNetPacket mArtNetTemplate;
    SacnPacket mSacnTemplate;
    std::atomic<uint32_t> mSequence{1};
    int64_t mScanStart = 0;
    std::atomic<uint32_t> mScanState{0};
    std::atomic<int64_t> mLastArtNetPacket{0}, mLastSacnPacket{0}, mLastArtDmx{0};
    std::atomic<uint64_t> mUnaskedReplies{0};
    std::atomic<uint32_t> mSacnRate{0}, mSacnCount{0}, mArtNetRate{0}, mArtNetCount{0};
    std::atomic<bool> mSacnReceiving{false}, mArtNetReceiving{false};
    std::atomic<bool> mStatsStop{false};
    bool mStatsRunning = false;
    std::mutex mStatsMutex;
    std::condition_variable mStatsWake;
    std::vector<int32_t> mUniversesToClear;
    // The sACN universes being sent (sorted) and those whose stream waits for its end (send
    // thread, or the caller of SendOnePass).
    std::vector<int32_t> mSacnStreams, mSacnEnding;
    std::vector<int32_t> mSacnLastSent;  // the last pass's universes as it sent them
    std::atomic<bool> mPollReplyPending{false};
    // The controllers whose ArtPoll waits for its reply: each is answered at its own address.
    std::mutex mPollersMutex;
    std::vector<std::string> mPollers;
    std::atomic<bool> mSendingRunning{false}, mArtNetRunning{false}, mSacnRunning{false};
    std::mutex mSendWaitMutex;
    std::condition_variable mSendWake;
    std::mutex mDiscoveredMutex;
    std::vector<PollReplyNode> mDiscovered;
    std::atomic<uint32_t> mStreamFrameRate{0};
    int mSocketError = -1;
    std::atomic<uint64_t> mReceivePasses{0};
    std::vector<std::string> mJoinedGroups;
    std::vector<int32_t> mJoinedPorts;  // the port list the joined groups were made for
    std::string mJoinedInterface;
    std::string mArtNetInterface;  // the DMX interface when Art-Net receiving started
    // The Art-Net send socket's address (host order, 0 any) and port; port 0 while it is closed.
    std::atomic<uint32_t> mOwnSenderAddress{0};
    std::atomic<uint16_t> mOwnSenderPort{0};
    // The port the send socket had when it was last open, kept once it closes: a poll of its
    // own still on its way back is told by it (0 before the socket ever opened).
    std::atomic<uint16_t> mLastOwnSenderPort{0};
    // The component identifier this machine's sACN goes out under, in two halves.
    std::array<std::atomic<uint64_t>, 2> mOwnCid{};
    uint16_t mArtNetPort = kArtNetPort, mSacnPort = kSacnPort, mBroadcastPort = kArtNetPort;
    std::string mBroadcast = "255.255.255.255";
    std::array<std::atomic<int64_t>, 16> mLastBadLog{};
};

// The message of a failed start: the system's error number, or the address-in-use text.
std::string DescribeSocketError(int error);
}  // namespace vxdmx
