// A role changing hands while the show runs: the RoleSwap message that names the machine given
// up and the one taking its place, the three ways a swap starts (a new Primary chosen, a failed
// machine handed to a backup server, a Backup taking over the Primary it lost) and the timed
// steps after a takeover that gather the group again and restart Vorsync. Main thread only.
#include "assets/VAsset.h"
#include "assets/library/AssetLists.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/ProjectRunOnLists.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetController.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VorsyncController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "devices/VDeviceNode.h"
#include "dmx/DmxController.h"
#include "layers/RunOnAssignment.h"
#include "logic/SessionEventNodes.h"
#include "stage/SceneRoot.h"
#include "stage/outputs/VideoOutputController.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kLog = "Vornet";
constexpr int64_t kGatherDelayNs = 3'000'000'000;
constexpr int64_t kVorsyncRestartDelayNs = 2'000'000'000;

std::string RoleSwapPayload(const std::string& from, const std::string& to, int32_t role)
{
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("Data");
    w.StartObject();
    w.Member("From", from);
    w.Member("To", to);
    w.Key("NewRole");
    w.Int(role);
    w.EndObject();
    w.EndObject();
    return text;
}

// The same replacement as a layer's list gets, on a plain list: the old address gives way to
// the new one, which is never listed twice.
bool ReplaceInList(std::vector<std::string>& items, const std::string& from, const std::string& to)
{
    const auto oldAt = std::find(items.begin(), items.end(), from);
    if (oldAt == items.end()) return false;
    items.erase(oldAt);
    if (std::find(items.begin(), items.end(), to) == items.end()) items.push_back(to);
    return true;
}

// A device's entries name a source and its machine together ("source~address", the address
// after the last "~"; an older entry is the address alone). The source chosen on the machine
// given up is chosen on the one taking its place, or the device would stay on a machine that no
// longer does that work. A machine that takes over with a source of its own keeps that one: a
// device opens one source per machine.
bool ReplaceDeviceMachine(std::vector<std::string>& items, const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) return false;
    const auto machineOf = [](const std::string& entry) {
        const size_t tilde = entry.rfind('~');
        return tilde == std::string::npos ? entry : entry.substr(tilde + 1);
    };
    const bool toHasSource =
        std::any_of(items.begin(), items.end(), [&](const std::string& e) { return machineOf(e) == to; });
    std::vector<std::string> moved;
    for (size_t i = 0; i < items.size();)
    {
        if (machineOf(items[i]) != from)
        {
            ++i;
            continue;
        }
        moved.push_back(items[i].substr(0, items[i].size() - from.size()) + to);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (moved.empty()) return false;
    if (!toHasSource)
        for (const std::string& entry : moved)
            if (std::find(items.begin(), items.end(), entry) == items.end()) items.push_back(entry);
    return true;
}

// An asset's hand-picked machines are machine names, not addresses: the machine given up
// gives way there to the one taking its place, or the asset would be neither sent to nor
// played on the machine now doing the work it was picked for. Without an entry for both there
// is no name to put in, and the lists stay.
void ReplaceAssetMachine(const std::string& from, const std::string& to)
{
    MachineList& machines = GetMachineList();
    const VorexaDeviceNode* given = machines.FindByDataAddr(from);
    const VorexaDeviceNode* taking = machines.FindByDataAddr(to);
    if (!given || !taking || given == taking) return;
    const std::string oldName = given->info.MachineName, newName = taking->info.MachineName;
    if (oldName.empty() || newName.empty() || oldName == newName) return;
    AssetLists* lists = GetAssetLists();
    if (!lists) return;
    for (auto* list : {&lists->DispersedAssets, &lists->RepositoryAssets})
        for (VAsset* asset : std::vector<VAsset*>(list->Items()))
            if (asset) ReplaceRunOnAddress(asset->WorkOn, oldName, newName);
}

// The link to the peer is given up for good: no reconnect, then closed.
void CancelPersistentConnection(VorexaDeviceNode& entry)
{
    LogMessage(kLog, LogLevel_Success, "Canceling persistant connection.");
    entry.SetWantConnected(false);
    entry.Disconnect();
}
}  // namespace

bool VornetController::ParseRoleSwap(const std::string& payload, int32_t& newRole, std::string& from, std::string& to)
{
    rapidjson::Document doc;
    const rapidjson::Value* data = ReadPayloadData(doc, payload, false);
    if (!data || !data->IsObject()) return false;
    const rapidjson::Value& d = *data;
    const auto f = d.FindMember("From");
    const auto t = d.FindMember("To");
    const auto r = d.FindMember("NewRole");
    if (f == d.MemberEnd() || !f->value.IsString() || t == d.MemberEnd() || !t->value.IsString() ||
        r == d.MemberEnd() || !r->value.IsInt())
        return false;
    // Only the four roles exist; any other number would leave the machine in none.
    const int32_t role = r->value.GetInt();
    if (role < MachineRole_Primary || role > MachineRole_Editor) return false;
    from.assign(f->value.GetString(), f->value.GetStringLength());
    to.assign(t->value.GetString(), t->value.GetStringLength());
    newRole = role;
    return true;
}

void VornetController::ReplaceRunOnMachine(const std::string& from, const std::string& to)
{
    // A machine that takes its own place moves no work. Replaced by itself, an address already
    // listed would only be erased: every layer, stage object and device source of that machine
    // would lose it.
    if (from == to) return;
    // A device decides where it opens when it opens, and one open here or as running elsewhere
    // does not look at its list again: one whose machines the swap changes closes now, and its
    // enable step opens it again at the next device frames where the list now says, or the
    // machine taking over would never run it and the one given up would go on doing so.
    std::vector<std::pair<VDeviceNode*, std::vector<std::string>>> devicesBefore;
    if (SceneRoot* root = GetSceneRoot())
        for (VDeviceNode* device : root->DeviceNodeCollection.Items())
            if (device) devicesBefore.emplace_back(device, device->WorkOn.Items());
    const bool hasTimelines = ForEachProjectRunOnList(
        [&](VXSimpleCollectionProperty<std::string>& list) { ReplaceRunOnAddress(list, from, to); },
        [&](std::vector<std::string>& list) { ReplaceDeviceMachine(list, from, to); });
    if (hasTimelines) RequestWorkloadRecheck();
    for (const auto& [device, before] : devicesBefore)
        if (device->EnabledState.load() && device->WorkOn.Items() != before) device->Disable();
    ReplaceAssetMachine(from, to);
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->MirrorOutputs(from, to);
    if (vxdmx::DMXController* dmx = vxdmx::GetDmxController())
    {
        std::mutex* guard = vxdmx::DmxNodeGuard();
        for (vxdmx::DmxNodeWrapper* node : dmx->Nodes())
        {
            if (!node) continue;
            if (guard)
            {
                std::lock_guard<std::mutex> lock(*guard);
                ReplaceInList(node->WorkOn.Items(), from, to);
            }
            else
                ReplaceInList(node->WorkOn.Items(), from, to);
        }
    }
}

bool VornetController::RoleSwapTargetKnown(const std::string& to, const std::string& sender)
{
    // The lists and the outputs go to the machine named: a text that names none would take
    // them from every machine and give them to nobody.
    if (GetMachineList().FindByDataAddr(to)) return true;
    LogMessage(kLog, LogLevel_Warning, "A role swap from %s to \"%s\" names no machine of this cluster; refused.",
               sender.c_str(), to.c_str());
    return false;
}

bool VornetController::HandleRoleSwap(const std::string& payload, const std::string* sender)
{
    int32_t role = 0;
    std::string from, to;
    if (!ParseRoleSwap(payload, role, from, to))
    {
        LogMessage(kLog, LogLevel_Warning, "Failed to parse RoleSwap message.");
        return false;
    }
    if (sender && !RoleSwapTargetKnown(to, *sender)) return false;
    ReplaceRunOnMachine(from, to);
    // The Primary's role moved: the machine that held it asks nothing of this one any more. A
    // swap that names the Primary it already is changes nothing.
    const VorexaDeviceNode* newPrimary = GetMachineList().FindByDataAddr(to);
    const bool alreadyPrimary = newPrimary && !newPrimary->IsLocal() && newPrimary->info.role == MachineRole_Primary;
    if (role == MachineRole_Primary && from != to && !alreadyPrimary)
        if (const auto& gone = GetVornetConnectionLinks().primaryGone) gone("another machine is the Primary now");
    if (GetMachineList().Local().info.DataAddr == to)
    {
        LogMessage(kLog, LogLevel_Success, "Setting Role to \"%s\".", MachineRoleName(role));
        SetLocalRole(role, true);
        NotifyRoleSwap(role);
    }
    LogMessage(kLog, LogLevel_Success, "RoleSwap message resolved.");
    return true;
}

VorexaDeviceNode* VornetController::FindBackupServer(const VorexaDeviceNode& failing)
{
    for (const auto& entry : GetMachineList().Entries())
    {
        if (entry->IsLocal() || entry->info.role != MachineRole_Backup || !entry->IsConnected(false) ||
            !entry->AutoFailover())
            continue;
        const std::vector<std::string>& covered = entry->FailoverCandidates();
        if (std::find(covered.begin(), covered.end(), failing.info.DataAddr) != covered.end()) return entry.get();
    }
    return nullptr;
}

void VornetController::ForcePrimary(VorexaDeviceNode* target)
{
    // Without a machine to replace there is no candidate list to match against.
    if (!target)
    {
        LogMessage(kLog, LogLevel_Warning, "Could not find suitable backup server.");
        return;
    }
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    // The linked members of this group, as the group was before it follows the new Primary
    // by its name: renamed, they are no longer this machine's group.
    std::vector<VorexaDeviceNode*> members;
    for (const auto& entry : list.Entries())
        if (!entry->IsLocal() && list.InLocalGroup(*entry) && entry->IsConnected(false)) members.push_back(entry.get());
    for (VorexaDeviceNode* member : members) member->SetGroupName(target->info.MachineName);
    LogMessage(kLog, LogLevel_Success, "Forcing new primary: \"%s (%s)\"", target->Name().c_str(),
               target->info.DataAddr.c_str());
    const std::string payload = RoleSwapPayload(local.info.DataAddr, target->info.DataAddr, MachineRole_Primary);
    LogMessage(kLog, LogLevel_Success, "Canceling persistant connection.");
    // Each member hears the swap on its link before the link is let go: the target learns
    // that it is the Primary now, and every member moves its run-on lists to it. Let go
    // first, as a disconnect of the whole group, the swap would reach none of them.
    LogMessage(kLog, LogLevel_Info, "Disconnecting from everyone");
    for (VorexaDeviceNode* member : members)
    {
        SendCommand(VornetCommand_RoleSwap, payload, member);
        member->SetWantConnected(false);
        member->Disconnect();
    }
    HandleRoleSwap(payload);
}

void VornetController::ForceBackup(VorexaDeviceNode* failing, VorexaDeviceNode* backup)
{
    if (!failing) return;
    if (backup)
        LogMessage(kLog, LogLevel_Success, "Forcing backup server: \"%s (%s)\"", backup->Name().c_str(),
                   backup->info.DataAddr.c_str());
    else
    {
        backup = FindBackupServer(*failing);
        if (!backup)
        {
            LogMessage(kLog, LogLevel_Warning, "Could not find suitable backup server.");
            return;
        }
        LogMessage(kLog, LogLevel_Success, "Found a suitable backup server: \"%s (%s)\"", backup->Name().c_str(),
                   backup->info.DataAddr.c_str());
    }
    const std::string payload = RoleSwapPayload(failing->info.DataAddr, backup->info.DataAddr, failing->info.role);
    CancelPersistentConnection(*failing);
    SendCommand(VornetCommand_RoleSwap, payload);
    HandleRoleSwap(payload);
}

void VornetController::TakeOver(VorexaDeviceNode* lostPrimary, bool vorsyncWasActive)
{
    if (!lostPrimary)
    {
        LogMessage(kLog, LogLevel_Info, "Caller empty!");
        return;
    }
    VorexaDeviceNode& local = GetMachineList().Local();
    if (local.info.role != MachineRole_Backup)
    {
        LogMessage(kLog, LogLevel_Info, "Not %s!", "Backup");
        return;
    }
    const std::vector<std::string>& covered = local.FailoverCandidates();
    if (std::find(covered.begin(), covered.end(), lostPrimary->info.DataAddr) == covered.end())
    {
        LogMessage(kLog, LogLevel_Info, "Not covering \"%s\"!", lostPrimary->info.DataAddr.c_str());
        return;
    }
    LogMessage(kLog, LogLevel_Success, "Taking over...");
    const std::string payload = RoleSwapPayload(lostPrimary->info.DataAddr, local.info.DataAddr, MachineRole_Primary);
    CancelPersistentConnection(*lostPrimary);
    SendCommand(VornetCommand_RoleSwap, payload);
    HandleRoleSwap(payload);
    restartVorsyncAfterTakeover = vorsyncWasActive;
    takeoverDeadlineNs = StepClockNs() + kGatherDelayNs;
    takeoverPending = true;
}

void VornetController::StepTakeoverTimers()
{
    if (!takeoverPending && !vorsyncRestartPending) return;
    // A cluster switched off (or left by a project reset) ends the takeover: its steps would
    // rename and link the machines of a cluster that is gone and lead a frame sync for nobody.
    if (!enabled)
    {
        takeoverPending = restartVorsyncAfterTakeover = vorsyncRestartPending = false;
        return;
    }
    const int64_t now = StepClockNs();
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    if (takeoverPending && now > takeoverDeadlineNs)
    {
        if (local.info.role != MachineRole_Primary)
            LogMessage("Backup", LogLevel_Warning, "Not %s! Takeover canceled.", "Primary");
        else
        {
            // The group of the lost Primary still names it: the machines that lost their link
            // follow this machine now.
            const std::string group = local.GroupName();
            for (const auto& entry : list.Entries())
            {
                if (entry->IsLocal() || entry->info.role == MachineRole_Primary || entry->GroupName() != group ||
                    entry->IsConnected(false))
                    continue;
                entry->SetGroupName(local.info.MachineName);
                entry->SetWantConnected(true);
                entry->Connect();
            }
        }
        takeoverPending = false;
        if (restartVorsyncAfterTakeover)
        {
            takeoverDeadlineNs = now + kVorsyncRestartDelayNs;
            vorsyncRestartPending = true;
            restartVorsyncAfterTakeover = false;
        }
    }
    if (vorsyncRestartPending && now > takeoverDeadlineNs)
    {
        // Only the Primary leads: a takeover undone meanwhile left this machine a follower, whose
        // own leader session would send frames beside its Primary's.
        VorsyncController* vorsync = GetVorsyncController();
        if (vorsync && !vorsync->HasSession() && local.info.role == MachineRole_Primary) vorsync->Start(true);
        vorsyncRestartPending = false;
    }
}
