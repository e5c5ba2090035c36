// One Primary per cluster. A machine that is Primary by its own account (a saved show that
// names it so, or the cluster switched on) listens on the discovery channel before it takes the
// role: a venue that restarts a crashed Primary from its saved show must not get a second
// Primary beside the Backup that took over meanwhile. While it listens it links to no follower,
// starts no frame sync, sends no role assignment and opens no output window. Two Primaries of
// one cluster that hear each other settle it the same way on both sides, so that exactly one
// stays: one that has claimed the role before one still listening; then the one that covers the
// other (a Backup that took the other's place); then the lower data address. The one that gives
// way joins the other as its Backup. Main thread only.
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VornetController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kLog = "Vornet";
// The first request for a link leaves once the announcement of the new role is out and taken
// (the Primary takes a request only from a machine it knows as a member); then every 2 s.
constexpr int64_t kFirstLinkRequestNs = 1'000'000'000;
constexpr int64_t kLinkRequestPeriodNs = 2'000'000'000;
// A follower back from its show gives its Primary this long to link to it by itself.
constexpr int64_t kOwnPrimaryLinkWaitNs = 3'000'000'000;

bool Lists(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A dotted IPv4 address as one number, for the tie-break; 0 for anything else.
uint32_t AddressValue(const std::string& address)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return 0;
    return (a << 24) | (b << 16) | (c << 8) | d;
}
}  // namespace

bool VornetController::PrimaryClaimHeld() const
{
    return enabled && claim.state == Claim_Listening && LocalIsPrimary();
}

void VornetController::HoldPrimaryClaim()
{
    if (!enabled) return;
    claim = PrimaryClaim{};
    if (LocalIsPrimary())
        claim.state = Claim_Listening;
    else
        claim.requestLink = true;
}

void VornetController::ListenBeforeClaiming()
{
    if (!enabled || !LocalIsPrimary() || claim.state == Claim_Claimed) return;
    MachineList& list = GetMachineList();
    const VorexaDeviceNode& local = list.Local();
    claim = PrimaryClaim{};
    claim.state = Claim_Listening;
    claim.sinceNs = StepClockNs();
    for (const auto& e : list.Entries())
    {
        if (e->IsLocal()) continue;
        if (list.InLocalGroup(*e) || Lists(e->FailoverCandidates(), local.info.DataAddr))
            claim.members.emplace_back(e->info.DataAddr, e->announcements);
        // A link out still being made (the switch ticked on a frame before the channel
        // opened) waits for the claim too; its wish stays, so the claim makes it again.
        if (e->IsConnecting(false) || e->IsConnecting(true))
        {
            const bool wanted = e->WantConnected();
            e->dataConnection->Cancel();
            e->syncConnection->Cancel();
            e->SetWantConnected(wanted);
        }
    }
    LogMessage(kLog, LogLevel_Info, "Listening for a Primary of this cluster before taking the role.");
}

bool VornetController::IsRivalPrimary(const VorexaDeviceNode& other) const
{
    const MachineList& list = GetMachineList();
    const VorexaDeviceNode& local = list.Local();
    // Only a machine's own word makes it a Primary here: a role a saved show gave it says
    // nothing of what it is now.
    if (other.IsLocal() || other.info.role != MachineRole_Primary || other.announcements == 0) return false;
    if (other.info.DataAddr == local.info.DataAddr) return false;
    if (other.info.MachineName == local.info.MachineName) return true;
    if (Lists(other.FailoverCandidates(), local.info.DataAddr) || Lists(local.FailoverCandidates(), other.info.DataAddr))
        return true;
    // A machine this one's cluster had as the listening began now follows the other.
    for (const auto& [address, announcements] : claim.members)
    {
        const VorexaDeviceNode* member = nullptr;
        for (const auto& e : list.Entries())
            if (e->info.DataAddr == address) member = e.get();
        if (member && member != &other && member->info.role != MachineRole_Primary &&
            member->GroupName() == other.info.MachineName)
            return true;
    }
    return false;
}

bool VornetController::Outranks(const VorexaDeviceNode& other) const
{
    const VorexaDeviceNode& local = GetMachineList().Local();
    const bool listening = claim.state == Claim_Listening;
    if (other.listeningForPrimary != listening) return !other.listeningForPrimary;
    const bool otherCovers = Lists(other.FailoverCandidates(), local.info.DataAddr);
    const bool localCovers = Lists(local.FailoverCandidates(), other.info.DataAddr);
    if (otherCovers != localCovers) return otherCovers;
    return AddressValue(other.info.DataAddr) < AddressValue(local.info.DataAddr);
}

void VornetController::StepPrimaryClaim()
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    const int64_t now = StepClockNs();
    if (!enabled) return;
    if (local.info.role != MachineRole_Primary)
    {
        // Back from its show as a follower, or joined as a Backup: the Primary is asked for a
        // link until one comes up. A link it closes later is its own choice; no more requests
        // follow then.
        if (!claim.requestLink) return;
        if (local.IsConnected(false))
        {
            claim.requestLink = false;
            return;
        }
        if (claim.linkAddress.empty())
        {
            // The Primary of this machine's group, once it has claimed: a Primary links to the
            // machines its show has connected by itself, and is asked only when it does not
            // (one that had given this machine up when it took over from it).
            for (const auto& e : list.Entries())
                if (!e->IsLocal() && e->info.role == MachineRole_Primary && e->announcements > 0 &&
                    !e->listeningForPrimary && e->info.MachineName == local.GroupName())
                {
                    claim.linkAddress = e->info.DataAddr;
                    claim.linkLabel = e->Name() + " (" + e->info.DataAddr + ")";
                    claim.nextLinkRequestNs = now + kOwnPrimaryLinkWaitNs;
                    break;
                }
            return;
        }
        if (now < claim.nextLinkRequestNs || !discovery || !discovery->IsOpen()) return;
        // The channel holds one request, and drops a notice while an announcement goes out.
        if (discovery->pendingRequest != 0 || !discovery->OutgoingChunks().empty()) return;
        if (!local.IsConnecting(false) && !local.OpenPorts()) return;
        if (claim.linkRequests++ == 0)
            LogMessage(kLog, LogLevel_Info, "Asking \"%s\" for a Vornet connection.", claim.linkLabel.c_str());
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        w.Member("For", claim.linkAddress);
        w.EndObject();
        QueueDiscoveryMessage(DiscoveryMessage_ConnectInstruction, text);
        claim.nextLinkRequestNs = now + kLinkRequestPeriodNs;
        return;
    }
    if (claim.state == Claim_Listening && (claim.sinceNs < 0 || (projectLoading && projectLoading()))) return;
    for (const auto& entry : list.Entries())
        if (IsRivalPrimary(*entry) && Outranks(*entry))
        {
            JoinAsBackup(*entry);
            return;
        }
    if (claim.state != Claim_Listening) return;
    // A show that knows no other machine of its cluster has nobody to wait for.
    bool allHeard = true;
    for (const auto& [address, announcements] : claim.members)
    {
        const VorexaDeviceNode* member = list.FindByDataAddr(address);
        if (!member || member->announcements <= announcements) allHeard = false;
    }
    if (!allHeard && now - claim.sinceNs < kClaimListenNs) return;
    claim.state = Claim_Claimed;
    claim.members.clear();
    LogMessage(kLog, LogLevel_Success, "No other Primary runs in this cluster: taking the role of \"Primary\".");
    // The others learn at once that this Primary no longer listens. A scan of the channel just
    // opened still goes out as a scan (it may be under way, saying "Listening"), so that the
    // others answer it.
    const bool scan = discovery && (discovery->pendingRequest == DiscoveryMessage_Scan || discovery->Scanning());
    QueueDiscoveryMessage(scan ? DiscoveryMessage_Scan : DiscoveryMessage_Answer, std::string());
    ConnectMarkedMachines();
    if (claim.assignRoles)
    {
        claim.assignRoles = false;
        StartRoleAssignment();
    }
}

void VornetController::JoinAsBackup(VorexaDeviceNode& primary)
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    // A Primary that covers this machine has taken its place: every machine of the cluster
    // moved this machine's run-on lists and outputs to it at the swap, and so does this one
    // now, so that nothing it ran runs twice. The two have swapped roles: this machine now
    // covers that one.
    const bool replaced = Lists(primary.FailoverCandidates(), local.info.DataAddr);
    LogMessage(kLog, LogLevel_Warning, "\"%s (%s)\" is already Primary of this cluster: joining it as \"%s\".",
               primary.Name().c_str(), primary.info.DataAddr.c_str(), MachineRoleName(MachineRole_Backup));
    const std::string label = primary.Name() + " (" + primary.info.DataAddr + ")";
    const std::string address = primary.info.DataAddr;
    const std::string group = primary.info.MachineName;
    if (replaced) ReplaceRunOnMachine(local.info.DataAddr, address);
    local.SetGroupNameUnreported(group);
    if (replaced) local.CoverUnreported(address);
    claim = PrimaryClaim{};
    claim.joinedLabel = label;
    claim.joinedReplacement = replaced;
    SetLocalRole(MachineRole_Backup, true);
    // The connect marks of the show are a Primary's; a Backup links to nobody.
    ConnectMarkedMachines();
    claim.requestLink = true;
    claim.linkAddress = address;
    claim.linkLabel = label;
    claim.nextLinkRequestNs = StepClockNs() + kFirstLinkRequestNs;
}
