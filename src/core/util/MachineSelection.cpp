#include "core/util/MachineSelection.h"

#include "core/util/ClusterLink.h"

#include <algorithm>

namespace
{
bool ClusterEnabled()
{
    return GetClusterLink().IsEnabled();
}

bool Contains(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

int32_t LocalRole()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->NodeRole() : MachineRole_Primary;
}
}

MachineEntry* GetLocalMachine()
{
    const auto& list = MachineEntryList();
    return list.empty() ? nullptr : list.front();
}

bool IsLocalRole(int32_t role)
{
    return LocalRole() == role;
}

bool IsLocalPrimary()
{
    return LocalRole() == MachineRole_Primary;
}

bool IsEditorPlayStateEditing()
{
    if (!ClusterEnabled()) return false;
    const MachineEntry* local = GetLocalMachine();
    if (!local || local->NodeRole() != MachineRole_Editor) return false;
    if (local->DataConnectionState() != kDataConnectionConnected) return true;
    return local->PlayStateEditing();
}

std::string GroupText(const MachineEntry& entry)
{
    return entry.NodeRole() == MachineRole_Primary ? entry.MachineName() : entry.GroupName();
}

MachineEntry* FindGroupPeer()
{
    const MachineEntry* local = GetLocalMachine();
    if (!local) return nullptr;
    if (ClusterEnabled() && local->NodeRole() != MachineRole_Primary) return nullptr;
    const std::string group = GroupText(*local);
    for (MachineEntry* entry : MachineEntryList())
    {
        if (entry == local) continue;
        if (GroupText(*entry) == group) return entry;
    }
    return nullptr;
}

MachineEntry* FindMachineByName(std::string_view name)
{
    for (MachineEntry* entry : MachineEntryList())
        if (entry->MachineName() == name) return entry;
    for (MachineEntry* entry : MachineEntryList())
        if (entry->Name() == name) return entry;
    return nullptr;
}

MachineEntry* FindMachineByDataAddress(std::string_view address)
{
    // An entry of another cluster can share the address; the machine of this machine's cluster
    // is the one meant, wherever the other entry stands in the list.
    const MachineEntry* local = GetLocalMachine();
    const std::string key = local ? GroupText(*local) : std::string();
    MachineEntry* first = nullptr;
    for (MachineEntry* entry : MachineEntryList())
    {
        if (!entry || entry->DataAddr() != address) continue;
        if (entry == local || GroupText(*entry) == key) return entry;
        if (!first) first = entry;
    }
    return first;
}

bool IsDataAddressStillListed(const MachineEntry& removed)
{
    for (const MachineEntry* other : MachineEntryList())
        if (other && other != &removed && other->DataAddr() == removed.DataAddr()) return true;
    return false;
}

int CollectConnectedEditors(std::vector<MachineEntry*>& out)
{
    if (!IsLocalPrimary()) return 0;
    out.clear();
    for (MachineEntry* entry : MachineEntryList())
        if (entry->NodeRole() == MachineRole_Editor && entry->DataConnectionState() == kDataConnectionConnected)
            out.push_back(entry);
    return static_cast<int>(out.size());
}

int CollectPrimaryMachines(std::vector<MachineEntry*>& out)
{
    if (ClusterEnabled())
    {
        for (MachineEntry* entry : MachineEntryList())
            if (entry->NodeRole() == MachineRole_Primary) out.push_back(entry);
    }
    else if (MachineEntry* local = GetLocalMachine())
    {
        out.push_back(local);
    }
    return static_cast<int>(out.size());
}

bool MatchesWorkOn(std::string_view machine, const std::vector<std::string>& automaticList,
                   const std::vector<std::string>& workOn, int32_t autoWorkMode, uint32_t emptyListFlags)
{
    if (autoWorkMode != AutoWorkMode_Automatic) return workOn.empty() || Contains(workOn, machine);
    if (automaticList.empty())
        return (emptyListFlags & (kWorkOnEmptySelectsAllLayer | kWorkOnEmptySelectsAllStageObject)) != 0;
    return Contains(automaticList, machine);
}

bool MatchesWorkOn(std::string_view machine, const WorkOnSelection& selection, uint32_t emptyListFlags)
{
    return MatchesWorkOn(machine, selection.automaticList, selection.workOn, selection.autoWorkMode, emptyListFlags);
}

bool MatchesNamedWorkOn(const MachineEntry& machine, const std::vector<std::string>& automaticList,
                        const std::vector<std::string>& workOnNames, int32_t autoWorkMode, uint32_t emptyListFlags)
{
    const std::string& text = autoWorkMode != AutoWorkMode_Automatic ? machine.MachineName() : machine.DataAddr();
    return MatchesWorkOn(text, automaticList, workOnNames, autoWorkMode, emptyListFlags);
}

bool IsExcludedByWorkOn(const WorkOnSelection& selection, bool takesPartInDistribution)
{
    if (!takesPartInDistribution) return false;
    const std::vector<std::string>& list =
        selection.autoWorkMode != AutoWorkMode_Automatic ? selection.workOn : selection.automaticList;
    if (list.empty()) return false;
    const MachineEntry* local = GetLocalMachine();
    if (!local) return true;
    return !Contains(list, local->DataAddr());
}
