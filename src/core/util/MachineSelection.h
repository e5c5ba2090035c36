// Questions about the machines of the cluster: which entry is this machine, its role, the
// peer of its group, entries by name or data address, and whether an object (layer, asset,
// stage object) is to run on a given machine by its work-on selection. Main thread; they read
// MachineEntryList and the cluster's Enabled flag and change nothing but an output list.
//
// Before the local entry exists (an empty list) this machine counts as a lone Primary that
// is not connected: its role is Primary, it has no peers and no data address.
#pragma once

#include "core/util/MachineEntry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Empty-list flags of MatchesWorkOn: with either bit an empty automatic list selects every
// machine. Layers pass the first, stage objects the second, assets neither.
constexpr uint32_t kWorkOnEmptySelectsAllLayer = 0x08;
constexpr uint32_t kWorkOnEmptySelectsAllStageObject = 0x10;

enum AutoWorkMode : int32_t
{
    AutoWorkMode_Automatic = 0,
    AutoWorkMode_Manual = 1,
};

// What an object carries of its work-on selection.
struct WorkOnSelection
{
    std::vector<std::string> workOn;         // DataAddr texts picked by hand ("WorkOn")
    int32_t autoWorkMode = AutoWorkMode_Automatic;  // "AutoWorkMode"
    std::vector<std::string> automaticList;  // DataAddr texts from the workload distribution
};

// Element 0 of MachineEntryList; null when the list is empty.
MachineEntry* GetLocalMachine();
// The local role equals role (an empty list counts as Primary).
bool IsLocalRole(int32_t role);
bool IsLocalPrimary();
// An Editor in an enabled cluster that has lost its data connection, or that may edit play
// states: it keeps its own play state.
bool IsEditorPlayStateEditing();
// Primary: its machine name; others: their group name.
std::string GroupText(const MachineEntry& entry);
// The first other entry of this machine's group; none on a non-Primary in an enabled cluster.
MachineEntry* FindGroupPeer();
// By MachineName first (whole list), then by Name.
MachineEntry* FindMachineByName(std::string_view name);
// An entry of this machine's cluster (its group key) first, else the first entry at the address.
MachineEntry* FindMachineByDataAddress(std::string_view address);
// Whether an entry other than removed still answers at removed's data address. Hand-picked
// machine lists hold data addresses, which an entry of another cluster can share, so a going
// entry takes its address out of them only when this is false (the list lets go of an entry
// before it announces it).
bool IsDataAddressStillListed(const MachineEntry& removed);
// Primary only: out is emptied and gets every connected Editor; elsewhere 0, out untouched.
int CollectConnectedEditors(std::vector<MachineEntry*>& out);
// Appends the Primaries (cluster enabled) or the local entry (disabled); returns out's size.
int CollectPrimaryMachines(std::vector<MachineEntry*>& out);

// Whether an object with this selection runs on machine (a DataAddr). Byte-exact texts.
bool MatchesWorkOn(std::string_view machine, const std::vector<std::string>& automaticList,
                   const std::vector<std::string>& workOn, int32_t autoWorkMode, uint32_t emptyListFlags);
bool MatchesWorkOn(std::string_view machine, const WorkOnSelection& selection, uint32_t emptyListFlags);
// The same for an object that keeps its hand-picked list as machine names (assets keep
// "WorkOn" as the project file stores it): the hand-picked list is compared with the entry's
// MachineName, the automatic list with its DataAddr, so each list is compared like with like.
bool MatchesNamedWorkOn(const MachineEntry& machine, const std::vector<std::string>& automaticList,
                        const std::vector<std::string>& workOnNames, int32_t autoWorkMode, uint32_t emptyListFlags);

// A stage object (takesPartInDistribution: its capability flag 4) assigned to machines of
// which this machine is not one. Without a local entry this machine has no address, so any
// non-empty list excludes it.
bool IsExcludedByWorkOn(const WorkOnSelection& selection, bool takesPartInDistribution);
