// The cluster's share of every frame, leaving the cluster, and the local machine's settings:
// the interfaces its links use, its role and colour, and the removal of machines the cluster
// window marked. Everything here runs on the main thread.
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDiscovery.h"
#include "cluster/VornetWindow.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>

namespace
{
constexpr const char* kLog = "Vornet";

bool VorsyncSessionRuns()
{
    VorsyncController* vorsync = GetVorsyncController();
    return vorsync && vorsync->Session() != nullptr;
}

// "Name (S)": the machine's name and its role's letter, as the warnings name a machine.
std::string WarningName(const VorexaDeviceNode& entry)
{
    return entry.info.MachineName + " (" + MachineRoleLetter(entry.info.role) + ")";
}

// The adapters of the device sources' network family: (address, hardware address).
std::vector<std::pair<std::string, std::string>> SourceAdapters()
{
    std::vector<std::pair<std::string, std::string>> adapters;
    if (const DeviceSourceList* sources = GetDeviceSources())
        if (const std::vector<DeviceSource>* nics = sources->GetFamilyList(DeviceFamily_Network))
            for (const DeviceSource& nic : *nics) adapters.emplace_back(nic.Addr, nic.Details);
    return adapters;
}
}  // namespace

void VornetController::CheckTakeover()
{
    CheckAssetPresence();
    TransferProjects();
    MonitorProjectConsistency();
    StepRoleAssignment();
    StepEstablishment();
    StepTakeoverTimers();

    warnings.clear();
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    const bool primary = local.info.role == MachineRole_Primary;
    if (enabled)
    {
        if (!VorsyncSessionRuns()) warnings.push_back({3, "Vorsync not enabled"});
        if (!primary)
        {
            if (!local.IsConnected(false)) warnings.push_back({6, WarningName(local)});
        }
        else
        {
            const int64_t now = StepClockNs();
            const int32_t objects = static_cast<int32_t>(ProjectObjectCount());
            for (const auto& entry : list.Entries())
            {
                if (entry->IsLocal() || !list.InLocalGroup(*entry)) continue;
                if (!entry->IsConnected(false))
                    warnings.push_back({5, WarningName(*entry)});
                else if (entry->IsStackInconsistent(objects, now))
                    warnings.push_back({7, WarningName(*entry)});
            }
        }
    }

    // The discovery upkeep runs also while the cluster is off: it closes the channel then.
    // It hands the pending property update on and turns the announcements into entries last.
    UpdateDiscovery();
    SendPendingPropertyUpdate();
    // Device threads go by this frame's answer of whether their messages go to the Primary.
    PublishForwardToPrimary();
    if (enabled)
    {
        if (local.info.role != MachineRole_Primary)
        {
            SendRealtimeInfo();
            ProcessPrimaryMessages();
        }
        else
        {
            MachineSyncStep();
            HandleGroupMessages();
        }
    }
    list.HandleDiscovery(InTransaction(), waitingForRoleAssignment);
    StepPrimaryClaim();
}

void VornetController::Stop()
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    const bool primary = local.info.role == MachineRole_Primary;
    // A machine opening the project its Primary asked for is not leaving: the Primary would
    // take the silence of the load for a failure otherwise.
    if (!openedForCluster) AnnounceLeaving();
    enabled = false;
    UpdateDiscovery();
    claim = PrimaryClaim{};
    heldPrimaryMessages.clear();
    ResetEstablishment();
    if (primary)
        DisconnectEveryone();
    else
        local.Disconnect();
}

void VornetController::AnnounceLeaving()
{
    if (!enabled) return;
    VorexaDeviceNode& local = GetMachineList().Local();
    SendSimpleCommand(VornetCommand_Disconnecting, local.info.role == MachineRole_Primary ? nullptr : &local);
}

void VornetController::RestartCluster()
{
    if (!enabled) return;
    Stop();
    enabled = true;
}

bool VornetController::SelectNetworkInterface(const std::string& address, int which)
{
    if (address.empty() || !IsDottedIPv4(address)) return false;
    VorexaDeviceNode& local = GetMachineList().Local();
    if ((which == 0 && address == local.info.DataAddr) || (which == 1 && address == local.info.SyncAddr)) return false;
    const auto adapters = networkAdapters ? networkAdapters() : SourceAdapters();
    const std::pair<std::string, std::string>* adapter = nullptr;
    for (const auto& candidate : adapters)
        if (candidate.first == address) adapter = &candidate;
    if (!adapter) return false;

    const bool wasEnabled = enabled;
    if (wasEnabled)
    {
        Stop();
        enabled = true;
        UpdateDiscoverySenderId(local.info.DataAddr);
    }
    if (which == 0)
    {
        local.info.DataAddr = address;
        local.info.DataMac = adapter->second;
        if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_AllButNetwork);
    }
    else
    {
        local.info.SyncAddr = address;
        local.info.SyncMac = adapter->second;
    }
    // The channel opens again on the new address on the next frame.
    if (wasEnabled) UpdateDiscoverySenderId(local.info.DataAddr);
    return true;
}

void VornetController::DrawMachineSettings()
{
    VorexaDeviceNode& local = GetMachineList().Local();
    const int32_t role = local.info.role;
    ImGui::BeginDisabled(VorsyncSessionRuns());
    if (ImGui::BeginCombo("Role##pts_projected", MachineRoleName(role)))
    {
        for (int32_t r = 0; r < 4; ++r)
        {
            if (!ImGui::Selectable(MachineRoleName(r), r == role)) continue;
            SetLocalRole(r, true);
            // Every choice lets go of the genlock; only a move between two different follower
            // roles does it without saying so.
            const bool betweenFollowers = role != r && role != MachineRole_Primary && r != MachineRole_Primary;
            if (DeviceController* devices = GetDeviceController())
            {
                if (!betweenFollowers && devices->genlockDeviceId != 0)
                    LogMessage("Genlock", LogLevel_Info, "DeltaGenlock released");
                devices->genlockDeviceId = 0;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    DrawMachineColourEditor(local);
}

void VornetController::DrawQuickSettings() { DrawMachineSettings(); }

void VornetController::RemoveMarkedMachines()
{
    MachineList& list = GetMachineList();
    std::vector<VorexaDeviceNode*> marked;
    for (const auto& entry : list.Entries())
        if (entry->removeMark && !entry->IsLocal()) marked.push_back(entry.get());
    // Inside the cluster window's undo step each removal is recorded with the entry's last
    // state, so that undo brings the machine back.
    UndoController* undo = GetUndoController();
    for (VorexaDeviceNode* entry : marked)
    {
        if (undo && undo->InTransaction())
            undo->RecordDataEvent(UndoStage_Objects, UndoEvent_Destroy, MachineList::EntryRecord(*entry));
        entry->Disconnect();
        list.Remove(*entry);
    }
}

int64_t VornetController::StepClockNs() const
{
    if (nowNs) return nowNs();
    if (const auto& list = GetMachineList().nowNs) return list();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
