#include "dmx/DmxStreamController.h"

#include "core/util/LogMessage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace vxdmx
{
namespace
{
constexpr int64_t kMs = 1'000'000;
constexpr std::size_t kMaxPollersPerPass = 64;
}

std::string DescribeSocketError(int error)
{
    if (error == EADDRINUSE)
        return "Only one usage of each socket address (protocol/network address/port) is normally permitted.";
    return "";
}

dmxStreamController::dmxStreamController(Shared shared) : mShared(shared), mArtNetTemplate(ArtNetTemplate())
{
    BuildSacnTemplate();
    AllocateHistories();
}

void dmxStreamController::AllocateHistories()
{
    for (ChannelView* view : {&inView, &outView})
    {
        view->history.assign(kHistoryLength, 0.0f);
        view->writeIndex = 0;
    }
}

void dmxStreamController::FreeHistories()
{
    for (ChannelView* view : {&inView, &outView})
    {
        view->history.clear();
        view->writeIndex = 0;
    }
}

void dmxStreamController::Sample(ChannelView& view, uint8_t level)
{
    if (view.history.empty()) return;
    view.history[std::size_t(view.writeIndex) % view.history.size()] = float(level);
    view.writeIndex = (view.writeIndex + 1) % int(view.history.size());
}

dmxStreamController::~dmxStreamController()
{
    StopSending();
    StopArtNetReceive();
    StopSacnReceive();
    StopStatsTimer();
}

int64_t dmxStreamController::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string dmxStreamController::LocalName() const
{
    if (localMachineName) return localMachineName();
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "VX";
    return host;
}

std::string dmxStreamController::LocalDataAddress() const
{
    if (localDataAddress) return localDataAddress();
    return mShared.settings ? mShared.settings->receiverIp : std::string();
}

void dmxStreamController::SetEndpoints(uint16_t artNetPort, uint16_t sacnPort, std::string broadcastAddress,
                                       uint16_t broadcastPort)
{
    mArtNetPort = artNetPort;
    mBroadcastPort = broadcastPort != 0 ? broadcastPort : artNetPort;
    mSacnPort = sacnPort;
    mBroadcast = std::move(broadcastAddress);
}

// ---- the per-frame step ------------------------------------------------------------------

void dmxStreamController::Restart()
{
    // Sending runs for the operator's "Send DMX" or, with it off, only as long as an ArtPoll
    // waits for its reply. Such a start leaves the switch off: it says whether levels go out,
    // and a tick (or a project read) in the meantime is the operator's and stays.
    if (SendDMX || mPollReplyPending.load())
    {
        if (mSendingRunning)
        {
            std::lock_guard<std::mutex> lock(*mShared.sendLock);
            std::sort(mUniversesToClear.begin(), mUniversesToClear.end());
            mUniversesToClear.erase(std::unique(mUniversesToClear.begin(), mUniversesToClear.end()), mUniversesToClear.end());
            for (int32_t u : mUniversesToClear)
                if (uint8_t* out = mShared.universes->Out(u)) std::memset(out, 0, kUniverseSize);
            mUniversesToClear.clear();
            FillOutputUniverses();
        }
        else
        {
            const bool forLevels = SendDMX.load();
            const bool started = StartSending();
            if (forLevels) SendDMX = started;
            if (!started)
            {
                const std::string text = DescribeSocketError(mSocketError);
                if (!text.empty()) LogMessage("DMX", LogLevel_Warning, "%s", text.c_str());
                else LogMessage("DMX", LogLevel_Warning, "Couldn't start sending DMX. WSAErrorCode = %d.", mSocketError);
                mPollReplyPending = false;
                std::lock_guard<std::mutex> pollersLock(mPollersMutex);
                mPollers.clear();
            }
        }
    }
    else if (mScanState == 0 && mSendingRunning)
    {
        StopSending();
        SendArtNetTC = false;
    }

    const bool artNetWanted = ReadDMX || mScanState != 0;
    if (artNetWanted && !mArtNetRunning)
    {
        const bool started = StartArtNetReceive();
        ReadDMX = started;
        if (!started)
        {
            const std::string text = DescribeSocketError(mSocketError);
            if (!text.empty()) LogMessage("DMX", LogLevel_Warning, "%s", text.c_str());
            else
                LogMessage("DMX", LogLevel_Warning, "Couldn't start receiving Art-Net DMX. WSAErrorCode = %d.", mSocketError);
        }
    }
    else if (!artNetWanted && mArtNetRunning)
        StopArtNetReceive();

    if (ReadSAcn && !mSacnRunning)
    {
        const bool started = StartSacnReceive();
        ReadSAcn = started;
        if (!started)
        {
            const std::string text = DescribeSocketError(mSocketError);
            if (!text.empty()) LogMessage("DMX", LogLevel_Warning, "%s", text.c_str());
            else LogMessage("DMX", LogLevel_Warning, "Couldn't start receiving SACN DMX. WSAErrorCode = %d.", mSocketError);
        }
    }
    else if (!ReadSAcn && mSacnRunning)
        StopSacnReceive();
    else if (mSacnRunning)
        FollowSacnPorts(false);

    AdvanceScan();

    {
        const int c = inView.selectedChannel;
        Sample(inView, c >= 0 && c < kUniverseSize ? mShared.universes->In(inView.universe, c) : 0);
    }

    if (!mStatsRunning)
    {
        mStatsRunning = true;
        mStatsStop = false;
        mStatsThread = std::thread([this] { RunStatsTimer(); });
    }
}

void dmxStreamController::AdvanceScan()
{
    const uint32_t state = mScanState.load();
    if (state == 0) return;
    const double elapsed = double(NowNs() - mScanStart) / 1e9;
    switch (state)
    {
    case 1:
        mScanStart = NowNs();
        mScanState = 2;
        break;
    case 2:
        if (elapsed >= 2.501) mScanState = 3;
        break;
    case 3: mScanState = 4; break;
    case 4:
    case 5:
        if (elapsed >= 5.001) mScanState = 6;
        break;
    case 6: mScanState = 7; break;
    case 7:
    case 8:
        if (elapsed >= 7.501) mScanState = 9;
        break;
    case 9: mScanState = 10; break;
    case 10:
    case 11:
        if (elapsed >= 10.001) mScanState = 12;
        break;
    case 12:
        if (!SendDMX) StopSending();
        if (!ReadDMX) StopArtNetReceive();
        mScanState = 0;
        mScanStart = 0;
        break;
    default: mScanState = 0; break;
    }
}

bool dmxStreamController::StartScan()
{
    mScanState = 0;
    if (!mSendingRunning) mSendingRunning = StartSending();
    if (mSendingRunning)
    {
        if (!mArtNetRunning) StartArtNetReceive();
        if (mArtNetRunning) mScanState = 1;
        else if (!SendDMX) StopSending();
    }
    LogMessage("DMX", LogLevel_Info, "Scanning for DMX nodes on NIC \"%s\"",
               mShared.settings ? mShared.settings->receiverIp.c_str() : "");
    return mScanState != 0;
}

void dmxStreamController::AbandonScan()
{
    mScanState = 0;
    mScanStart = 0;
    std::lock_guard<std::mutex> lock(mDiscoveredMutex);
    mDiscovered.clear();
}

std::vector<PollReplyNode> dmxStreamController::TakeDiscoveredNodes()
{
    std::lock_guard<std::mutex> lock(mDiscoveredMutex);
    return std::exchange(mDiscovered, {});
}

bool dmxStreamController::HasDiscoveredNodes()
{
    std::lock_guard<std::mutex> lock(mDiscoveredMutex);
    return !mDiscovered.empty();
}

// ---- the fill -----------------------------------------------------------------------------

void dmxStreamController::RecordUsedUniverses(long universe, long startChannelIndex, long channelCount)
{
    const long last = universe + std::max(0L, (startChannelIndex + channelCount - 1) / kUniverseSize);
    // Only universes of the buffer: a span that starts or runs outside 0..65535 must never have
    // its neighbours' memory cleared by the next frame.
    for (long u = std::max(0L, universe); u <= std::min<long>(last, kUniverseCount - 1); ++u)
        mUniversesToClear.push_back(int32_t(u));
}

void dmxStreamController::FillOutputUniverses()
{
    if (isBackupMachine && isBackupMachine()) return;
    DmxUniverses& universes = *mShared.universes;
    std::vector<DmxWrittenSpan> written;
    for (const FillSource& source : mFillSources)
    {
        written.clear();
        source(universes, written);
        for (const DmxWrittenSpan& span : written)
            RecordUsedUniverses(span.universe, span.startChannelIndex, span.channelCount);
    }
    std::lock_guard<std::mutex> lock(*mShared.queueLock);
    const float factor = std::clamp(masterFade ? masterFade() : 1.0f, 0.0f, 1.0f);
    for (const DmxQueuedWrite& w : *mShared.queue)
    {
        const int universe = std::clamp(w.universe, 0, kUniverseCount - 1);
        const int channel = std::clamp(w.channelIndex, 0, kUniverseSize - 1);
        const double scaled = std::trunc(double(w.value) * factor);
        if (uint8_t* out = universes.Out(universe)) out[channel] = uint8_t(int64_t(scaled) & 0xFF);
        RecordUsedUniverses(universe, 0, 0);
    }
    mShared.queue->clear();
    const int c = outView.selectedChannel;
    const uint8_t* out = universes.Out(outView.universe);
    Sample(outView, out && c >= 0 && c < kUniverseSize ? out[c] : 0);
}

// ---- start and stop ------------------------------------------------------------------------

bool dmxStreamController::StartSending()
{
    if (mSendThread.joinable()) return false;
    const std::string nic = mShared.settings ? mShared.settings->receiverIp : std::string();
    if (!mArtNetSend.IsOpen() && !mArtNetSend.OpenSender("", nic))
    {
        mSocketError = mArtNetSend.LastError();
        return false;
    }
    // sACN goes out as multicast through the selected interface.
    if (!mSacnSend.IsOpen() && !mSacnSend.OpenSender(nic))
    {
        mSocketError = mSacnSend.LastError();
        mArtNetSend.Close();
        return false;
    }
    mSocketError = -1;
    NoteOwnArtNetSender();
    BuildSacnTemplate();
    mSendingRunning = true;
    mSendThread = std::thread([this] { SendLoop(); });
    return true;
}

void dmxStreamController::StopSending()
{
    {
        std::lock_guard<std::mutex> lock(mSendWaitMutex);
        mSendingRunning = false;
    }
    mSendWake.notify_all();
    if (mSendThread.joinable()) mSendThread.join();
    mArtNetSend.Close();
    mOwnSenderPort = 0;
    mSacnSend.Close();
    if (mShared.universes && mShared.sendLock)
    {
        std::lock_guard<std::mutex> lock(*mShared.sendLock);
        mShared.universes->ZeroOut();
    }
}

bool dmxStreamController::StartArtNetReceive()
{
    if (mArtNetThread.joinable()) return false;
    if (mArtNetReceive.IsOpen())
        LogMessage("Art-Net", LogLevel_Warning, "Socket already set up");
    else if (!mArtNetReceive.OpenReceiver(mArtNetPort))
    {
        mSocketError = mArtNetReceive.LastError();
        mArtNetReceive.Close();
        return false;
    }
    mSocketError = -1;
    mArtNetInterface = mShared.settings ? mShared.settings->receiverIp : std::string();
    mArtNetRunning = true;
    mArtNetThread = std::thread([this] { ReceiveArtNetLoop(); });
    return true;
}

void dmxStreamController::StopArtNetReceive()
{
    mArtNetRunning = false;
    if (mArtNetThread.joinable()) mArtNetThread.join();
    mArtNetReceive.Close();
}

bool dmxStreamController::StartSacnReceive()
{
    if (mSacnThread.joinable()) return false;
    if (mSacnReceive.IsOpen())
        LogMessage("sACN", LogLevel_Warning, "Socket already set up");
    else if (!mSacnReceive.OpenReceiver(mSacnPort))
    {
        mSocketError = mSacnReceive.LastError();
        mSacnReceive.Close();
        return false;
    }
    mJoinedInterface = mShared.settings ? mShared.settings->receiverIp : std::string();
    mJoinedGroups.clear();
    FollowSacnPorts(true);
    mSocketError = -1;
    mSacnRunning = true;
    mSacnThread = std::thread([this] { ReceiveSacnLoop(); });
    return true;
}

// Joins the group of each universe on the port list and leaves the groups of universes no
// longer on it. The list may change while receiving runs (an undo, a peer's edit, the settings
// tab); each frame brings the groups up to it, and only a changed list touches the socket, so
// a join that failed is logged once, not every frame. The list may name every universe a
// source can send on: it is worked through by set, in one pass, and the joins the system
// refuses (one socket may join only so many groups) are one warning with their count.
void dmxStreamController::FollowSacnPorts(bool starting)
{
    if (!starting && sacnInPorts == mJoinedPorts) return;
    mJoinedPorts = sacnInPorts;
    // Each universe has a group of its own: a universe twice on the list is joined once.
    std::vector<bool> listed(std::size_t(kSacnLastUniverse) + 1, false);
    std::vector<std::string> wanted;
    for (int32_t u : sacnInPorts)
    {
        // No source sends on universe 0 or from 64000 up: their groups are not joined.
        if (!IsSacnUniverse(u) || listed[std::size_t(u)]) continue;
        listed[std::size_t(u)] = true;
        wanted.push_back(SacnGroup(u));
    }
    const std::unordered_set<std::string> wantedSet(wanted.begin(), wanted.end());
    const std::unordered_set<std::string> joinedSet(mJoinedGroups.begin(), mJoinedGroups.end());
    for (const std::string& group : mJoinedGroups)
        if (!wantedSet.count(group)) mSacnReceive.LeaveGroup(group, mJoinedInterface);
    std::vector<std::string> joined;
    std::size_t refused = 0;
    std::string firstRefused;
    int firstError = 0;
    for (const std::string& group : wanted)
    {
        if (joinedSet.count(group) || mSacnReceive.JoinGroup(group, mJoinedInterface))
        {
            joined.push_back(group);
            continue;
        }
        if (refused++ == 0)
        {
            firstRefused = group;
            firstError = mSacnReceive.LastError();
        }
    }
    if (refused == 1)
        LogMessage("sACN", LogLevel_Warning, "Couldn't join %s on \"%s\" (error %d)", firstRefused.c_str(),
                   mJoinedInterface.c_str(), firstError);
    else if (refused > 1)
        LogMessage("sACN", LogLevel_Warning,
                   "Couldn't join %zu of %zu sACN groups on \"%s\", the first %s (error %d); their universes are not "
                   "received",
                   refused, wanted.size(), mJoinedInterface.c_str(), firstRefused.c_str(), firstError);
    mJoinedGroups = std::move(joined);
}

void dmxStreamController::StopSacnReceive()
{
    mSacnRunning = false;
    if (mSacnThread.joinable()) mSacnThread.join();
    for (const std::string& group : mJoinedGroups) mSacnReceive.LeaveGroup(group, mJoinedInterface);
    mJoinedGroups.clear();
    mSacnReceive.Close();
}

// ---- the send thread -----------------------------------------------------------------------

// The pass takes under the send lock what the lock guards (the nodes, the levels they carry,
// the settings and ports a reply advertises) and sends it after letting go: the main thread's
// fill, an edit of a node and the "DMX out" data view then wait for a copy, not for every
// datagram of a pass with many ports or a slow socket.
struct dmxStreamController::PassPlan
{
    struct ArtDmxDatagram
    {
        int32_t universe;
        uint8_t physical;
        std::size_t destination;  // index into destinations
    };
    bool polls = false;
    std::vector<std::string> pollers;
    std::vector<ArtNetPacket> replies;
    std::vector<std::string> destinations;
    std::vector<ArtDmxDatagram> artDmx;
    bool sync = false;
    uint8_t artDmxSequence = 0;
    uint16_t artDmxPort = 0;
    bool timecode = false;
    std::vector<int32_t> sacn;  // universes, in sending order
    uint8_t sacnSequence = 0;

    void Clear()
    {
        polls = sync = timecode = false;
        pollers.clear();
        replies.clear();
        destinations.clear();
        artDmx.clear();
        sacn.clear();
        for (int32_t u : taken) levelsAt[std::size_t(u)] = 0;
        taken.clear();
        levels.clear();
    }
    // Copies the universe's levels once, however many ports carry it; false for a universe
    // outside the buffer.
    bool Take(const DmxUniverses& universes, int32_t universe)
    {
        const uint8_t* from = universes.Out(universe);
        if (!from) return false;
        if (levelsAt.empty()) levelsAt.assign(kUniverseCount, 0);
        int32_t& at = levelsAt[std::size_t(universe)];
        if (at == 0)
        {
            const std::size_t offset = levels.size();
            levels.resize(offset + kUniverseSize);
            std::memcpy(levels.data() + offset, from, kUniverseSize);
            taken.push_back(universe);
            at = int32_t(taken.size());
        }
        return true;
    }
    const uint8_t* Levels(int32_t universe) const
    {
        return levels.data() + std::size_t(levelsAt[std::size_t(universe)] - 1) * kUniverseSize;
    }

private:
    std::vector<uint8_t> levels;    // kUniverseSize bytes per universe taken
    std::vector<int32_t> levelsAt;  // per universe: its place in `taken` plus 1; 0 none
    std::vector<int32_t> taken;
};

void dmxStreamController::SendLoop()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point windowStart = Clock::now();
    // When the next pass is due. Passes start one period apart on the steady clock, counted in
    // nanoseconds: whole milliseconds would send 44 a second 22 ms apart, that is 45.45.
    Clock::time_point due = windowStart;
    uint32_t passes = 0;
    bool first = true;
    PassPlan plan;
    while (mSendingRunning)
    {
        const Clock::time_point now = Clock::now();
        if (first)
        {
            windowStart = now;
            first = false;
        }
        else if (now - windowStart < std::chrono::milliseconds(1000))
            ++passes;
        else
        {
            mStreamFrameRate = passes;
            windowStart = now;
            passes = 0;
        }
        // Read every pass, so that a project read while sending takes effect at once; the
        // reader holds it to the range, and so does this, whoever set it.
        const int framerate = ClampDmxFramerate(mShared.settings ? mShared.settings->framerate.load() : 40);
        const Clock::duration period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds((1'000'000'000LL + framerate / 2) / framerate));
        // A pass that came more than a period late (a stalled machine) drops the periods it
        // missed instead of catching up with a burst.
        if (now - due >= period) due += (now - due) / period * period;
        if (now < due)
        {
            std::unique_lock<std::mutex> lock(mSendWaitMutex);
            mSendWake.wait_until(lock, due, [this] { return !mSendingRunning.load(); });
            if (!mSendingRunning) break;
        }
        due += period;
        if (!(isBackupMachine && isBackupMachine())) SendPass(plan, &mSendingRunning);
        else
        {
            // A Backup stands by: the universes this machine sent before it became one end.
            TerminateSacnStreams(true);
            if (mPollReplyPending.exchange(false))
            {
                // A Backup answers no poll either; the poll is let go, so that sending started
                // only to answer it ends again.
                std::lock_guard<std::mutex> pollersLock(mPollersMutex);
                mPollers.clear();
            }
        }
        AdvanceSequence();
    }
    TerminateSacnStreams(true);
}

void dmxStreamController::NoteSacnStreams(const std::vector<int32_t>& sent)
{
    // Most passes send what the last one sent, in the same order.
    if (sent == mSacnLastSent && mSacnEnding.empty()) return;
    mSacnLastSent = sent;
    std::vector<int32_t> now = sent;
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    // Ending: what was sent and is not any more, and what ended before and is not sent again.
    std::vector<int32_t> stopped;
    std::set_difference(mSacnStreams.begin(), mSacnStreams.end(), now.begin(), now.end(), std::back_inserter(stopped));
    std::vector<int32_t> ending;
    std::set_difference(mSacnEnding.begin(), mSacnEnding.end(), now.begin(), now.end(), std::back_inserter(ending));
    ending.insert(ending.end(), stopped.begin(), stopped.end());
    std::sort(ending.begin(), ending.end());
    ending.erase(std::unique(ending.begin(), ending.end()), ending.end());
    mSacnEnding = std::move(ending);
    mSacnStreams = std::move(now);
}

void dmxStreamController::TerminateSacnStreams(bool all)
{
    if (all)
    {
        mSacnEnding.insert(mSacnEnding.end(), mSacnStreams.begin(), mSacnStreams.end());
        mSacnStreams.clear();
        mSacnLastSent.clear();
        std::sort(mSacnEnding.begin(), mSacnEnding.end());
        mSacnEnding.erase(std::unique(mSacnEnding.begin(), mSacnEnding.end()), mSacnEnding.end());
    }
    if (mSacnEnding.empty()) return;
    if (mSacnSend.IsOpen())
    {
        // Three rounds, each under a sequence number of its own, so that no receiver takes the
        // later ones for repeats. A receiver ignores the levels of such a packet.
        static const uint8_t kNoLevels[kUniverseSize] = {};
        SacnPacket packet = mSacnTemplate;
        for (int round = 0; round < 3; ++round)
        {
            const uint8_t sequence = uint8_t(mSequence.load());
            for (int32_t u : mSacnEnding)
            {
                PatchSacn(packet, sequence, u, kNoLevels);
                packet[112] = kSacnOptionStreamTerminated;
                mSacnSend.SendTo(packet.data(), kSacnPacketSize, SacnGroup(u), mSacnPort);
            }
            AdvanceSequence();
        }
    }
    mSacnEnding.clear();
}

void dmxStreamController::AdvanceSequence()
{
    // 1 to 255, round again at 1: to an Art-Net node a sequence of 0 means "do not put these
    // packets back in order"; sACN takes any byte, so the shared counter can skip it.
    const uint32_t next = mSequence.load() + 1;
    mSequence = next > 255 ? 1 : next;
}

bool dmxStreamController::SendOnePass()
{
    const std::string nic = mShared.settings ? mShared.settings->receiverIp : std::string();
    if (!mArtNetSend.IsOpen())
    {
        if (!mArtNetSend.OpenSender("", nic)) return false;
        NoteOwnArtNetSender();
    }
    if (!mSacnSend.IsOpen() && !mSacnSend.OpenSender(mShared.settings ? mShared.settings->receiverIp : std::string()))
        return false;
    PassPlan plan;
    SendPass(plan, nullptr);
    AdvanceSequence();
    return true;
}

void dmxStreamController::SendPass(PassPlan& plan, const std::atomic<bool>* running)
{
    // A port list read from a project may make a pass of many thousand datagrams; a stop (a new
    // project, the shut-down) joins this thread, so it is heeded between datagrams rather than
    // after the whole pass.
    auto stopped = [running] { return running && !running->load(); };
    plan.Clear();
    const uint32_t scan = mScanState.load();
    // Levels and timecode go out only while the operator sends DMX: a pass that runs for a
    // poll's reply or a scan alone sends those and nothing else.
    const bool sendLevels = SendDMX.load();
    plan.polls = scan == 4 || scan == 7 || scan == 10;
    const bool reply = !plan.polls && mPollReplyPending.exchange(false);
    if (reply)
    {
        std::lock_guard<std::mutex> pollersLock(mPollersMutex);
        plan.pollers.swap(mPollers);
    }
    // The machine hooks keep locks of their own and need not be called under the send lock.
    const std::string local = LocalDataAddress();
    const std::string name = reply && !plan.pollers.empty() ? LocalName() : std::string();
    auto runsHere = [&local](const DmxNodeRecord& node) {
        return node.workOn.empty() || std::find(node.workOn.begin(), node.workOn.end(), local) != node.workOn.end();
    };
    {
        std::lock_guard<std::mutex> lock(*mShared.sendLock);
        const DmxNetworkSettings* settings = mShared.settings;
        const bool haveLevels = mShared.nodes && mShared.universes->IsAllocated();
        if (reply)
        {
            const bool receiving = ReadDMX && NowNs() - mLastArtDmx.load() < 1000 * kMs;
            if (!plan.pollers.empty())
                plan.replies = BuildArtPollReplies(settings ? settings->receiverIp : std::string(), name + ".ArtNet.In",
                                                   artNetInPorts, receiving);
        }
        else if (!plan.polls && scan == 0 && sendLevels && haveLevels)
        {
            const bool broadcast = settings && ArtNetBroadcasts(*settings);
            if (broadcast) plan.destinations.push_back(mBroadcast);
            plan.artDmxPort = broadcast ? mBroadcastPort : mArtNetPort;
            plan.artDmxSequence = uint8_t(mSequence.load());
            for (const DmxNodeRecord* node : *mShared.nodes)
            {
                if (!node || node->protocol != 0 || !node->enabled || !runsHere(*node)) continue;
                if (!broadcast) plan.destinations.push_back(node->ip);
                for (std::size_t i = 0; i < node->portUniverses.size(); ++i)
                {
                    const int32_t u = node->portUniverses[i];
                    // A Port-Address has 15 bits: a universe above 32767 has no ArtDmx (its Net
                    // would need an eighth bit, which receivers read as another Net or refuse).
                    if (u > kArtNetMaxPortAddress) continue;
                    if (!plan.Take(*mShared.universes, u)) continue;  // below 0: not sent
                    plan.artDmx.push_back({u, uint8_t(i), plan.destinations.size() - 1});
                }
            }
            plan.sync = artSync;
        }
        // ArtTimeCode takes a sequence step of its own, between the ArtDmx and the sACN.
        plan.timecode = sendLevels && SendArtNetTC;
        if (plan.timecode) AdvanceSequence();
        if (sendLevels && haveLevels)
        {
            plan.sacnSequence = uint8_t(mSequence.load());
            for (const DmxNodeRecord* node : *mShared.nodes)
            {
                if (!node || node->protocol != 1 || !node->enabled || !runsHere(*node)) continue;
                for (int32_t u : node->portUniverses)
                    // E1.31 reserves universe 0 and 64000 up: no source sends on them.
                    if (IsSacnUniverse(u) && plan.Take(*mShared.universes, u)) plan.sacn.push_back(u);
            }
        }
    }

    if (stopped()) return;
    if (plan.polls)
    {
        ArtNetPacket poll = mArtNetTemplate;
        SetArtOpCode(poll, ArtOp_Poll);
        poll[12] = poll[13] = 0;
        mArtNetSend.SendTo(poll.data(), kArtPollSize, mBroadcast, mBroadcastPort);
        // Only the state whose poll this was moves on: a scan abandoned meanwhile (a new
        // project) or advanced by the frame's step keeps the state it was given.
        uint32_t polled = scan;
        mScanState.compare_exchange_strong(polled, scan + 1);
    }
    // Art-Net 4 answers a poll by unicast to the controller that sent it, never by broadcast.
    for (const std::string& poller : plan.pollers)
        for (const ArtNetPacket& r : plan.replies)
            if (!stopped()) mArtNetSend.SendTo(r.data(), kArtPollReplySize, poller, mBroadcastPort);
    if (!plan.artDmx.empty())
    {
        ArtNetPacket packet = mArtNetTemplate;
        for (const PassPlan::ArtDmxDatagram& d : plan.artDmx)
        {
            if (stopped()) return;
            PatchArtDmx(packet, plan.artDmxSequence, d.physical, d.universe, plan.Levels(d.universe));
            mArtNetSend.SendTo(packet.data(), kArtNetDatagramSize, plan.destinations[d.destination], plan.artDmxPort);
        }
    }
    if (stopped()) return;
    if (plan.sync)
    {
        ArtNetPacket sync = mArtNetTemplate;
        SetArtOpCode(sync, ArtOp_Sync);
        mArtNetSend.SendTo(sync.data(), kArtSyncSize, mBroadcast, mBroadcastPort);
    }
    if (plan.timecode)
    {
        uint8_t hmsf[4] = {};
        uint8_t type = kArtTimeCodeSmpte;
        if (timecodeSource && !timecodeSource(hmsf, type)) std::memset(hmsf, 0, sizeof hmsf);
        ArtNetPacket tc = mArtNetTemplate;
        PatchArtTimeCode(tc, hmsf, type);
        mArtNetSend.SendTo(tc.data(), kArtTimeCodeSize, mBroadcast, mBroadcastPort);
    }
    NoteSacnStreams(plan.sacn);
    if (!plan.sacn.empty())
    {
        SacnPacket sacn = mSacnTemplate;
        for (int32_t u : plan.sacn)
        {
            if (stopped()) return;
            PatchSacn(sacn, plan.sacnSequence, u, plan.Levels(u));
            mSacnSend.SendTo(sacn.data(), kSacnPacketSize, SacnGroup(u), mSacnPort);
        }
    }
    TerminateSacnStreams(false);
}

// ---- the receive threads -------------------------------------------------------------------

void dmxStreamController::LogBadDatagram(const char* category, ReceivedKind kind, const std::string& sender, long size)
{
    // At most one line a second per kind: a flood of bad datagrams must not flood the log.
    std::atomic<int64_t>& last = mLastBadLog[std::size_t(kind) % mLastBadLog.size()];
    const int64_t now = NowNs();
    int64_t before = last.load();
    if (before != 0 && now - before < 1000 * kMs) return;
    if (!last.compare_exchange_strong(before, now)) return;
    LogMessage(category, LogLevel_Warning, "Ignored a datagram of %ld bytes from %s: %s", size, sender.c_str(),
               ReceivedKindText(kind));
}

bool dmxStreamController::IsOwnArtNet(const std::string& sender) const
{
    // The local entry's data address names this machine; so does its own DMX interface, whose
    // broadcasts come back to it whatever network the data connection runs on.
    return sender == LocalDataAddress() || (!mArtNetInterface.empty() && sender == mArtNetInterface);
}

void dmxStreamController::BuildSacnTemplate()
{
    mSacnTemplate = SacnTemplate(LocalName() + ".sACN");
    for (std::size_t h = 0; h < 2; ++h)
    {
        uint64_t half = 0;
        for (std::size_t i = 0; i < 8; ++i) half = half << 8 | mSacnTemplate[kSacnCidOffset + 8 * h + i];
        mOwnCid[h] = half;
    }
}

bool dmxStreamController::IsOwnSacn(const uint8_t* data, std::size_t size) const
{
    if (size < kSacnCidOffset + 16) return false;
    for (std::size_t h = 0; h < 2; ++h)
    {
        uint64_t half = 0;
        for (std::size_t i = 0; i < 8; ++i) half = half << 8 | data[kSacnCidOffset + 8 * h + i];
        if (half != mOwnCid[h].load()) return false;
    }
    return true;
}

void dmxStreamController::NoteOwnArtNetSender()
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (!mArtNetSend.LocalEndpoint(address, port)) port = 0;
    mOwnSenderAddress = address;
    mOwnSenderPort = port;
    if (port != 0) mLastOwnSenderPort = port;
}

bool dmxStreamController::IsFromOwnSender(uint32_t senderAddress, const std::string& sender, uint16_t senderPort) const
{
    const uint16_t port = mOwnSenderPort.load();
    if (port == 0 || senderPort != port) return false;
    const uint32_t address = mOwnSenderAddress.load();
    if (address != 0) return senderAddress == address;
    // Bound to any address: the datagram left through one of this machine's own.
    return (senderAddress >> 24) == 127 || IsOwnArtNet(sender);
}

bool dmxStreamController::IsFromLastOwnSender(uint32_t senderAddress, const std::string& sender,
                                              uint16_t senderPort) const
{
    // The port the send socket had is kept after it closes, for a datagram still on its way back.
    return senderPort == mLastOwnSenderPort.load() && (IsOwnArtNet(sender) || (senderAddress >> 24) == 127);
}

void dmxStreamController::ReceiveArtNetLoop()
{
    ArtNetPacket buffer{};
    std::string sender;
    uint16_t senderPort = 0;
    uint32_t senderAddress = 0;
    while (mArtNetRunning)
    {
        ++mReceivePasses;
        buffer.fill(0);
        const long n =
            mArtNetReceive.Receive(buffer.data(), buffer.size(), kReceiveTimeoutMs, &sender, &senderPort, &senderAddress);
        if (n <= 0) continue;
        // What this machine sends to an address of its own (a broadcast, a node here) comes
        // back: its ArtDmx is no desk's input, its ArtTimeCode no timecode sender, its poll no
        // one's to answer, and none of it is Art-Net received.
        if (IsFromOwnSender(senderAddress, sender, senderPort)) continue;
        const ReceivedDatagram d = ReadArtNet(buffer.data(), std::size_t(n));
        if (d.kind == ReceivedKind::Ignored) continue;
        if (d.kind == ReceivedKind::BadLong)
        {
            LogBadDatagram("Art-Net", d.kind, sender, n);
            continue;
        }
        ++mArtNetCount;
        mLastArtNetPacket = NowNs();
        switch (d.kind)
        {
        case ReceivedKind::ArtPoll:
            // Art-Net 4 has every device answer a poll, another controller's on this computer
            // too: it polls from a socket of its own at one of this machine's addresses. This
            // machine's own polls come from its send socket's port; one still on its way back
            // when that socket has closed is told by the port the socket had.
            if (!IsFromLastOwnSender(senderAddress, sender, senderPort))
            {
                {
                    // A few controllers poll a network; a flood of distinct senders is not
                    // answered past this many between two send passes.
                    std::lock_guard<std::mutex> pollersLock(mPollersMutex);
                    if (std::find(mPollers.begin(), mPollers.end(), sender) == mPollers.end() &&
                        mPollers.size() < kMaxPollersPerPass)
                        mPollers.push_back(sender);
                }
                mPollReplyPending = true;
            }
            break;
        case ReceivedKind::ArtPollReply:
            // Art-Net 4 has every device answer a poll, a software node on this computer too:
            // it answers from a socket of its own at one of this machine's addresses. This
            // machine's own replies (to a controller here) come from its send socket's port.
            if (IsFromLastOwnSender(senderAddress, sender, senderPort)) break;
            // Only a scan of this machine's asks nodes to answer it: a reply to someone else's
            // poll (a desk's, another server's) is no request to feed that node.
            if (mScanState.load() == 0)
            {
                ++mUnaskedReplies;
                break;
            }
            {
                PollReplyNode node;
                ReadArtPollReply(buffer.data(), std::size_t(n), node);
                std::lock_guard<std::mutex> lock(mDiscoveredMutex);
                // Looked at again under the list's lock: a scan abandoned (a new project) while
                // this reply was read has emptied the list, and its reply must not refill it.
                if (mScanState.load() == 0) break;
                // BindIndex 0 and 1 both name the root page.
                const auto page = [](const PollReplyNode& r) { return r.bindIndex < 1 ? 1 : r.bindIndex; };
                const bool kept = std::any_of(mDiscovered.begin(), mDiscovered.end(), [&](const PollReplyNode& r) {
                    return r.ip == node.ip && page(r) == page(node);
                });
                if (!kept && mDiscovered.size() < kMaxDiscoveredPages) mDiscovered.push_back(std::move(node));
            }
            break;
        case ReceivedKind::ArtDmx:
            mShared.universes->WriteIn(d.universe, d.levels, d.levelCount);
            mLastArtDmx = NowNs();
            break;
        case ReceivedKind::ArtTimeCode:
            // The zero-filled buffer whole: fields the datagram lacks read as 0.
            if (timecodeIntake) timecodeIntake(buffer.data(), buffer.size(), sender);
            break;
        default: break;
        }
    }
}

bool SacnSequence::Take(const uint8_t* cid, int universe, uint8_t sequence)
{
    std::string key(reinterpret_cast<const char*>(cid), 16);
    key.push_back(char(universe >> 8));
    key.push_back(char(universe & 0xFF));
    const auto it = mLast.find(key);
    if (it != mLast.end())
    {
        // E1.31: a packet 0 to 19 steps behind the last one taken is a repeat or overtaken.
        const int step = int8_t(uint8_t(sequence - it->second));
        if (step <= 0 && step > -20) return false;
        it->second = sequence;
        return true;
    }
    // Any host can send under any number of identifiers: past the bound the record starts
    // afresh rather than growing, and every stream's next packet is taken.
    if (mLast.size() >= kMaxStreams) mLast.clear();
    mLast.emplace(std::move(key), sequence);
    return true;
}

bool SacnSourcePriorities::Take(const uint8_t* cid, int universe, uint8_t priority, int64_t nowNs)
{
    if (mCount >= kMaxSources && mSources.find(universe) == mSources.end())
    {
        mSources.clear();
        mCount = 0;
    }
    std::vector<Source>& sources = mSources[universe];
    const auto alive = [nowNs](const Source& s) { return nowNs - s.lastNs <= kSourceLossNs; };
    auto it = std::find_if(sources.begin(), sources.end(),
                           [cid](const Source& s) { return std::memcmp(s.cid.data(), cid, 16) == 0; });
    if (it == sources.end())
    {
        // A universe full of sources makes room from its oldest.
        if (sources.size() >= kMaxSourcesPerUniverse)
        {
            sources.erase(std::min_element(sources.begin(), sources.end(),
                                           [](const Source& a, const Source& b) { return a.lastNs < b.lastNs; }));
            --mCount;
        }
        Source fresh;
        std::memcpy(fresh.cid.data(), cid, 16);
        sources.push_back(fresh);
        ++mCount;
        it = sources.end() - 1;
    }
    it->priority = priority;
    it->lastNs = nowNs;
    for (const Source& s : sources)
        if (alive(s) && s.priority > priority) return false;
    return true;
}

void SacnSourcePriorities::Terminated(const uint8_t* cid, int universe)
{
    const auto found = mSources.find(universe);
    if (found == mSources.end()) return;
    std::vector<Source>& sources = found->second;
    const std::size_t before = sources.size();
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [cid](const Source& s) { return std::memcmp(s.cid.data(), cid, 16) == 0; }),
                  sources.end());
    mCount -= before - sources.size();
    if (sources.empty()) mSources.erase(found);
}

void dmxStreamController::ReceiveSacnLoop()
{
    SacnPacket buffer{};
    std::string sender;
    SacnSequence sequences;
    SacnSourcePriorities priorities;
    while (mSacnRunning)
    {
        ++mReceivePasses;
        buffer.fill(0);
        const long n = mSacnReceive.Receive(buffer.data(), buffer.size(), kReceiveTimeoutMs, &sender);
        if (n <= 0) continue;
        // This machine's own multicast, come back on a universe it listens to: E1.31 names a
        // source by its component identifier, and this one is ours.
        if (IsOwnSacn(buffer.data(), std::size_t(n))) continue;
        const ReceivedDatagram d = ReadSacn(buffer.data(), std::size_t(n));
        if (d.kind == ReceivedKind::Ignored) continue;
        if (d.kind == ReceivedKind::BadLong)
        {
            LogBadDatagram("sACN", d.kind, sender, n);
            continue;
        }
        ++mSacnCount;
        mLastSacnPacket = NowNs();
        const uint8_t* cid = &buffer[kSacnCidOffset];
        if (d.terminated) priorities.Terminated(cid, d.universe);
        if (d.kind == ReceivedKind::SacnLevels && sequences.Take(cid, d.universe, buffer[111]) &&
            priorities.Take(cid, d.universe, d.priority, NowNs()))
            mShared.universes->WriteIn(d.universe, d.levels, d.levelCount);
    }
}

// ---- statistics ----------------------------------------------------------------------------

void dmxStreamController::RunStatsTimer()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock<std::mutex> lock(mStatsMutex);
    while (!mStatsStop)
    {
        if (mStatsWake.wait_until(lock, deadline, [this] { return mStatsStop.load(); })) break;
        mSacnRate = mSacnCount.exchange(0);
        mArtNetRate = mArtNetCount.exchange(0);
        const int64_t now = NowNs();
        mSacnReceiving = now - mLastSacnPacket.load() < 1000 * kMs;
        mArtNetReceiving = now - mLastArtNetPacket.load() < 1000 * kMs;
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
}

void dmxStreamController::StopStatsTimer()
{
    {
        std::lock_guard<std::mutex> lock(mStatsMutex);
        mStatsStop = true;
    }
    mStatsWake.notify_all();
    if (mStatsThread.joinable()) mStatsThread.join();
    mStatsRunning = false;
    mStatsStop = false;
    mSacnReceiving = false;
    mArtNetReceiving = false;
}
}  // namespace vxdmx
