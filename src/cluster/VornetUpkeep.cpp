// The upkeep of the machine entries' connections and this machine's role. Every machine but the
// Primary keeps its own entry listening for the Primary; the Primary keeps connecting out to
// the machines of its group. A link lost without warning is handed on to the takeover (on a
// non-Primary) or the failover (on the Primary).
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/SteadyClock.h"

namespace
{
constexpr const char* kLog = "Vornet";

// The link a machine listens with is taken only by its own Primary.
bool IsOwnPrimary(const std::string& peer)
{
    VornetController* controller = GetVornetController();
    return controller && controller->OwnPrimaryAt(peer) != nullptr;
}
// A status message comes every 2 s; one older than this ends the Vorsync membership shown.
constexpr int64_t kSessionSeenLimitNs = 5'000'000'000;
// The outputs-changed mark shows for this long after the last change.
constexpr int64_t kOutputsChangedNs = 3'000'999'999;
// Upkeeps for which a lost link waits while messages it brought are still to be taken.
constexpr int32_t kLossHoldUpkeeps = 30;

bool ClusterEnabled()
{
    const VornetController* controller = GetVornetController();
    return controller && controller->enabled;
}

bool SessionExists()
{
    VorsyncController* vorsync = GetVorsyncController();
    return vorsync && vorsync->Session() != nullptr;
}

void StopVorsync()
{
    if (VorsyncController* vorsync = GetVorsyncController()) vorsync->EndSession();
}
}  // namespace

bool VornetController::LocalIsPrimary() { return GetMachineList().Local().info.role == MachineRole_Primary; }

bool VorexaDeviceNode::IsConnected(bool sync) const
{
    const VornetConnection* c = sync ? static_cast<const VornetConnection*>(syncConnection.get()) : dataConnection.get();
    return c && c->State() == VornetConnection_Connected;
}

bool VorexaDeviceNode::IsConnecting(bool sync) const
{
    const VornetConnection* c = sync ? static_cast<const VornetConnection*>(syncConnection.get()) : dataConnection.get();
    return c && c->State() == VornetConnection_Connecting;
}

bool VorexaDeviceNode::SendMessage(const std::string& text) { return dataConnection && dataConnection->Send(text); }

bool VorexaDeviceNode::PopMessage(std::string& text) { return dataConnection && dataConnection->PopMessage(text); }

bool VorexaDeviceNode::OpenPorts()
{
    // A port already listening, or linked to the Primary, is open as it is: listening on it again
    // would only fail and warn of a port that works (a Secondary made a Backup keeps its links).
    const auto open = [](VornetConnection& c, const std::string& address, int32_t& port,
                         bool (*primaryCheck)(const std::string&), const char* opened, const char* failed) {
        const int32_t state = c.State();
        if (state == VornetConnection_Connecting || state == VornetConnection_Connected) return true;
        const bool listening = c.Listen(address, port, primaryCheck);
        if (listening)
            LogMessage(kLog, LogLevel_Success, "%s", opened);
        else
            LogMessage(kLog, LogLevel_Warning, "%s", failed);
        return listening;
    };
    const bool data = open(*dataConnection, info.DataAddr, info.PortData, IsOwnPrimary, "Data port opened",
                           "Could not open data port");
    const bool sync = open(*syncConnection, info.SyncAddr, info.PortSync, IsOwnPrimarySyncPeer, "Sync port opened",
                           "Could not open sync port");
    return data && sync;
}

void VorexaDeviceNode::RegeneratePorts()
{
    if (IsConnected(false))
    {
        LogMessage(kLog, LogLevel_Info, "Regenerating port number");
        if (SessionExists())
        {
            // The session's thread sends its End frame on the sync link as it stops; the
            // session is gone only once that thread has been joined.
            StopVorsync();
            mRegeneratingPorts = true;
            return;
        }
        if (AnnounceLeaving()) return;
    }
    GivePortsUp();
}

bool VorexaDeviceNode::AnnounceLeaving()
{
    // The Primary hears that this machine is going while the link is still up, so it expects
    // the loss rather than calling a backup; its answer closes the link, and it links again to
    // the ports this machine reports next.
    VornetController* controller = GetVornetController();
    if (!IsLocal() || !IsConnected(false) || !controller ||
        !controller->SendSimpleCommand(VornetCommand_Disconnecting, this))
        return false;
    mLeaving = true;
    mLeaveAskedNs = SteadyClock::Real().NowNs();
    return true;
}

void VorexaDeviceNode::GivePortsUp()
{
    mRegeneratingPorts = false;
    mLeaving = false;
    if (dataConnection) dataConnection->Cancel();
    if (syncConnection) syncConnection->Cancel();
    inVorsyncSession = false;
    info.PortData = -1;
    info.PortSync = -1;
}

bool VorexaDeviceNode::Connect()
{
    const VorexaDeviceNode& local = GetMachineList().Local();
    // Both are always attempted.
    const bool data = dataConnection->Connect(local.info.DataAddr, info.DataAddr, info.PortData);
    const bool sync = syncConnection->Connect(local.info.SyncAddr, info.SyncAddr, info.PortSync);
    if (!data || !sync) return false;
    needsDataGet = false;
    LogMessage(kLog, LogLevel_Info, "Connecting to \"%s:%d (%s)\"", info.DataAddr.c_str(), info.PortData, Name().c_str());
    return true;
}

void VorexaDeviceNode::TakeReportedPorts(std::optional<int32_t> dataPort, std::optional<int32_t> syncPort)
{
    // A stray or forged status must not point later connects at no port or a wrong one.
    const auto usable = [&](std::optional<int32_t> port, const char* which) -> std::optional<int32_t> {
        if (!port || IsUsablePeerPort(*port)) return port;
        LogMessage(kLog, LogLevel_Warning, "\"%s (%s)\" reports %s port %d, which is no port; left as it was.",
                   Name().c_str(), info.DataAddr.c_str(), which, *port);
        return std::nullopt;
    };
    dataPort = usable(dataPort, "data");
    syncPort = usable(syncPort, "sync");
    // A link still trying the old port starts again on the new one. A Primary's link to a
    // member of its own cluster that is down is wanted again: the member announced it was going
    // (it regenerated its ports) and now reports the new ones. A machine of another cluster is
    // linked only when it is invited or given a role.
    const bool connectsOut =
        VornetController::LocalIsPrimary() && !IsLocal() && GetMachineList().InLocalGroup(*this);
    const auto down = [&](bool sync) { return connectsOut && !IsConnected(sync) && !IsConnecting(sync); };
    bool restart = false, wantAgain = false;
    if (dataPort && *dataPort != info.PortData)
    {
        info.PortData = *dataPort;
        LogMessage(kLog, LogLevel_Info, "DataTCP port changed to \"%d\"", info.PortData);
        restart = IsConnecting(false);
        wantAgain = down(false);
    }
    if (syncPort && *syncPort != info.PortSync)
    {
        info.PortSync = *syncPort;
        LogMessage(kLog, LogLevel_Info, "SyncTCP port changed to \"%d\"", info.PortSync);
        restart = restart || IsConnecting(true);
        wantAgain = wantAgain || down(true);
    }
    if (wantAgain && !restart) SetWantConnected(true);
    if (!restart) return;
    SetWantConnected(true);
    Disconnect();
}

bool VorexaDeviceNode::Disconnect()
{
    const bool dataUp = dataConnection->State() == VornetConnection_Connected;
    const bool syncUp = syncConnection->State() == VornetConnection_Connected;
    if (dataUp)
    {
        if (VornetController* controller = GetVornetController())
        {
            // The local entry's link is the one to the Primary; the Primary's own entry stands
            // for its whole group.
            if (!IsLocal() || !VornetController::LocalIsPrimary())
                controller->SendSimpleCommand(VornetCommand_Disconnecting, this);
            else
                controller->SendSimpleCommand(VornetCommand_Disconnecting, nullptr);
        }
    }
    dataConnection->Cancel();
    syncConnection->Cancel();
    if ((dataUp || syncUp) && info.PortData > 0)
        LogMessage(kLog, LogLevel_Info, "Disconnecting from \"%s:%d (%s)\"", info.DataAddr.c_str(), info.PortData,
                   Name().c_str());
    inVorsyncSession = false;
    return true;
}

uint32_t VorexaDeviceNode::UpdateConnections() { return UpdateConnections(SteadyClock::Real().NowNs()); }

uint32_t VorexaDeviceNode::UpdateConnections(int64_t nowNs)
{
    if (mRegeneratingPorts && !SessionExists())
    {
        mRegeneratingPorts = false;
        if (!AnnounceLeaving()) GivePortsUp();
    }
    // The Primary's answer has closed the link, or it never came.
    if (mLeaving && (!IsConnected(false) || nowNs - mLeaveAskedNs > kLeaveWaitNs)) GivePortsUp();
    if (!ClusterEnabled())
    {
        dataConnection->Stop();
        syncConnection->Stop();
    }
    else
    {
        MachineList& list = GetMachineList();
        const VorexaDeviceNode& local = list.Local();
        const bool primary = local.info.role == MachineRole_Primary;
        // A Primary still listening for another Primary of its cluster links to nobody yet.
        const VornetController* owner = GetVornetController();
        const bool held = primary && owner && owner->PrimaryClaimHeld();
        auto keepUp = [&](VornetConnection& c, const std::string& address, int32_t& port) {
            const int32_t state = c.State();
            if (state == VornetConnection_Connecting || state == VornetConnection_Connected || !c.WantConnected()) return;
            if (!primary && IsLocal())
                c.Listen(address, port, &c == dataConnection.get() ? IsOwnPrimary : IsOwnPrimarySyncPeer);
            else if (primary && !IsLocal() && !held)
                c.Connect(c.Kind() == "sync" ? local.info.SyncAddr : local.info.DataAddr, address, port);
        };
        keepUp(*dataConnection, info.DataAddr, info.PortData);
        keepUp(*syncConnection, info.SyncAddr, info.PortSync);

        const int32_t dataState = dataConnection->State();
        // A machine that leaves says so and closes its link at once: the announcement (or a
        // role swap before it) arrives with the loss. The cluster's step still takes what the
        // link brought, where anyone takes this link's messages, before the loss is looked at;
        // judged first, an announced leaving was taken for a failure and set off a takeover.
        const bool messagesTaken = IsLocal() ? !primary : primary;
        const bool holdLoss = dataState == VornetConnection_Lost && messagesTaken &&
                              dataConnection->QueuedCount() > 0 && lossHeldUpkeeps < kLossHoldUpkeeps;
        if (holdLoss)
        {
            ++lossHeldUpkeeps;
            syncConnection->Update();
        }
        else
        {
            lossHeldUpkeeps = 0;
            const bool sessionRan = SessionExists();
            // The peer's address is gone once the poll has cleaned up after a loss.
            const std::string peer = dataState == VornetConnection_Lost && !dataConnection->ConnectedOut()
                                         ? dataConnection->PeerAddress()
                                         : std::string();
            if (dataState == VornetConnection_Connected && disconnectMemo == 0) disconnectMemo = kMemoSeenUp;

            const bool announcedBefore = dataConnection->Announced();
            dataConnection->Update();
            // A Secondary that does not know this Primary yet lets it in on its first message: a
            // link that comes up is given this machine's data at once.
            if (primary && !IsLocal() && !announcedBefore && dataConnection->Announced()) needsDataInfo = true;
            syncConnection->Update();

            if (dataState == VornetConnection_Lost)
            {
                VornetController* controller = GetVornetController();
                if (IsLocal() && !primary)
                {
                    if (sessionRan) StopVorsync();
                    // Judged after the held upkeeps above, so a leaving announced with the loss
                    // is read first; a link that stays up through a brief dropout never gets here.
                    if (const auto& gone = GetVornetConnectionLinks().primaryGone)
                        gone(disconnectMemo == kMemoExpected ? "the Primary left" : "the link to the Primary was lost");
                    if (disconnectMemo == kMemoExpected)
                        LogMessage(kLog, LogLevel_Info, "Expected disconnect.");
                    else
                    {
                        LogMessage(kLog, LogLevel_Warning, "Unexpectedly disconnected from Primary. Resolving...");
                        VorexaDeviceNode* lost = peer.empty() ? nullptr : list.FindByDataAddr(peer);
                        if (controller && controller->takeOver) controller->takeOver(sessionRan, lost);
                    }
                }
                else if (disconnectMemo == kMemoExpected)
                    LogMessage(kLog, LogLevel_Info, "Expected disconnect.");
                else if (primary)
                {
                    LogMessage(kLog, LogLevel_Warning, "Unexpectedly disconnected from \"%s (%s)\". Resolving...",
                               Name().c_str(), info.DataAddr.c_str());
                    if (controller && controller->forceBackup) controller->forceBackup(*this);
                }
                disconnectMemo = 0;
            }
            else if (disconnectMemo == kMemoExpected && dataState != VornetConnection_Connected)
            {
                // The link was ended here on the peer's announcement (a Primary that leaves is let
                // go at once): that was the leaving expected. Kept, the memo would count the next
                // link's loss, a real failure of the Primary, as announced too.
                LogMessage(kLog, LogLevel_Info, "Expected disconnect.");
                disconnectMemo = 0;
            }
        }

        if (revisionDue && nowNs - revisionDueNs >= 1'000'000)
        {
            revisionDue = false;
            SetAssetsRevision(local.AssetsRevision() + 1);
        }
    }

    if (outputsChanged && nowNs - outputsChangedNs > kOutputsChangedNs) outputsChanged = false;
    if (lastSeenNs >= 0 && nowNs - lastSeenNs > kSessionSeenLimitNs) inVorsyncSession = false;
    return SecondsSinceSeen(nowNs);
}

int VornetController::ConnectedMachineCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (const auto& entry : GetMachineList().Entries())
        if (!entry->IsLocal() && entry->DataConnectionState() == VornetConnection_Connected) ++count;
    return count;
}

bool VornetController::DisconnectEveryone()
{
    std::vector<VorexaDeviceNode*> connected;
    {
        std::lock_guard<std::mutex> lock(mutex);
        LogMessage(kLog, LogLevel_Info, "Disconnecting from everyone");
        MachineList& list = GetMachineList();
        for (const auto& entry : list.Entries())
        {
            if (entry->IsLocal() || !list.InLocalGroup(*entry)) continue;
            if (entry->DataConnectionState() != VornetConnection_Connected) continue;
            entry->SetWantConnected(false);
            connected.push_back(entry.get());
        }
    }
    // The announcement of each disconnect is a send, which may take the controller's lock
    // itself: it goes out after the walk.
    for (VorexaDeviceNode* entry : connected) entry->Disconnect();
    return true;
}

void VornetController::SetLocalRole(int32_t role, bool announce)
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    const int32_t was = local.info.role;
    if (role == was) return;
    VorsyncController* vorsync = GetVorsyncController();
    if (was == MachineRole_Primary)
    {
        if (vorsync) vorsync->EndSession();
        local.SetWantConnected(true);
        for (const auto& entry : list.Entries())
            if (!entry->IsLocal()) entry->Disconnect();
    }
    else if (role == MachineRole_Primary)
    {
        if (vorsync) vorsync->EndSession();
        local.Disconnect();
        for (const auto& entry : list.Entries())
            if (!entry->IsLocal()) entry->SetWantConnected(false);
    }
    list.SetLocalRole(role);
    // A role given to this machine is a claim of its own; one it gives up leaves no claim.
    if (role == MachineRole_Primary)
    {
        claim = PrimaryClaim{};
        claim.state = Claim_Claimed;
    }
    else if (was == MachineRole_Primary)
        claim.state = Claim_Unsettled;
    // No socket opens while the cluster is off: the local entry wants its connections, and the
    // upkeep listens once the cluster is switched on.
    if (role != MachineRole_Primary && enabled) local.OpenPorts();
    // The answering announcement goes out at once, so that the others learn the new role.
    if (announce) QueueDiscoveryMessage(3, std::string());
}

bool VornetController::ApplyAnnouncedRole(int32_t role, const std::string& groupName, int32_t dataPort, int32_t syncPort)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    // Only the four roles exist: any other number would leave this machine in none, its links
    // already closed.
    if (role < MachineRole_Primary || role > MachineRole_Editor)
    {
        LogMessage(kLog, LogLevel_Warning, "An announced role %d is no role; this machine stays \"%s\".", role,
                   MachineRoleName(local.info.role));
        return false;
    }
    // The ports come from the network too: one outside 1..65535 (-1 asks for a free one) would
    // have this machine listen where no Primary connects. The whole record is refused, so the
    // machine keeps its role and the ports it listens on.
    if (!IsUsablePeerPort(dataPort) || !IsUsablePeerPort(syncPort))
    {
        LogMessage(kLog, LogLevel_Warning, "An announced data port %d or sync port %d is no port; this machine stays \"%s\".",
                   dataPort, syncPort, MachineRoleName(local.info.role));
        return false;
    }
    if (role == local.info.role && dataPort == local.info.PortData && syncPort == local.info.PortSync) return true;
    if (local.inVorsyncSession)
    {
        StopVorsync();
        local.inVorsyncSession = false;
    }
    const bool newRole = role != local.info.role;
    local.Disconnect();
    local.SetGroupName(groupName);
    local.info.PortData = dataPort;
    local.info.PortSync = syncPort;
    SetLocalRole(role, true);
    // A Primary listens on nothing. A new role has tried each port once already (and said how
    // each went): trying again would find an opened one busy and call it failed. Only a role
    // that stayed (with other ports) opens them here.
    if (role == MachineRole_Primary || !enabled) return true;
    if (newRole)
        return local.dataConnection->State() != VornetConnection_Idle &&
               local.syncConnection->State() != VornetConnection_Idle;
    return local.OpenPorts();
}

void VornetController::DisableOutputsOfMachine(int32_t role, const std::string& address)
{
    // Only an Editor gives up its outputs: it edits, the others show.
    if (role != MachineRole_Editor) return;
    if (disableOutputsOf) disableOutputsOf(address);
}
