// Where a piece of work runs in a cluster: a layer, a stage object or an asset carries a mode
// (Automatic: where the output mapping puts it; Manual: the machines picked by hand), a chosen
// list and an automatic list, both of machines' data addresses. The machines resolved from
// them, the widgets that show and edit them (layer and stage inspectors, the workload window)
// and the small list operations that keep the stored lists valid. Main thread.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/MachineSelection.h"
#include "graph/pins/SimpleCollectionProperty.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Display flags of the widgets below.
constexpr uint32_t kRunOnEveryMachineOwnLine = 0x01;  // no "Multiple" summary
constexpr uint32_t kRunOnFixtureFlag = 0x04;          // a DMX fixture (shown like any object)
constexpr uint32_t kRunOnLayerFlags = kWorkOnEmptySelectsAllLayer;
constexpr uint32_t kRunOnStageObjectFlags = kWorkOnEmptySelectsAllStageObject;
constexpr uint32_t kRunOnDownsampledFlag = 0x20;  // with 16: "Everywhere (downsampled)"

// Palette colours of the summary.
constexpr int kRunOnNormalColour = 2;
constexpr int kRunOnWarningColour = 13;

// The text that machines of one cluster share: a Primary's machine name, anyone else's group.
std::string MachineClusterKey(const MachineEntry& entry);
// The local entry's cluster key; empty without a local entry.
std::string LocalClusterKey();

// The machines (data addresses) an object runs on: Automatic: the automatic list; Manual: the
// chosen list, or when that is empty every machine of the local cluster in machine-list order,
// the local entry and Editors included.
std::vector<std::string> ResolveRunOnMachines(const std::vector<std::string>& automaticList,
                                              const std::vector<std::string>& chosen, int32_t mode);

// One line of the read-only summary: a machine (by entry) or a text, in a palette colour.
struct RunOnSummaryItem
{
    int colour = kRunOnNormalColour;
    const MachineEntry* machine = nullptr;
    std::string text;
};
std::vector<RunOnSummaryItem> BuildRunOnSummary(const std::vector<std::string>& chosen,
                                                const std::vector<std::string>& automaticList, int32_t mode,
                                                uint32_t flags);
// "Name (R)" of a machine item, the text of a text item; empty for an item without either.
std::string RunOnItemText(const RunOnSummaryItem& item);

// The summary in a table cell: one line per item when there is one or flag 1 is set, else
// "Multiple" (in the warning colour when any item warns).
void DrawRunOnMachineList(const std::vector<std::string>& chosen, const std::vector<std::string>& automaticList,
                          int32_t mode, uint32_t flags);
// The mode combo ("Automatic", "Manual"); a choice goes through the property's undoable
// setter and asks for the workload to be worked out again. True when an item was chosen.
bool DrawRunOnModeCombo(VXProperty<int32_t>& mode, const char* label);
// The Manual checklist: "Everywhere" (checked while nothing is chosen; a click empties the
// list), then every non-Editor machine of the cluster clusterKey. Over a plain list: edited
// gets the list as the click leaves it; true when a box was clicked.
bool DrawRunOnCheckboxList(const std::vector<std::string>& chosen, const std::string& clusterKey,
                           std::vector<std::string>& edited);
// The same on the property: each click is one change.
bool DrawRunOnCheckboxes(VXSimpleCollectionProperty<std::string>& chosen, const std::string& clusterKey);
// The inspector section "Run on" over a plain chosen list: edited holds the chosen list as the
// section leaves it. True when something changed; the workload is then worked out again.
bool DrawRunOnSelectorList(const std::vector<std::string>& chosen, const std::vector<std::string>& automaticList,
                           VXProperty<int32_t>& mode, const std::string& clusterKey, uint32_t flags,
                           std::vector<std::string>& edited);
// The same on the property: an edit of the list is one change.
bool DrawRunOnSelector(VXSimpleCollectionProperty<std::string>& chosen, const std::vector<std::string>& automaticList,
                       VXProperty<int32_t>& mode, const std::string& clusterKey, uint32_t flags);

// Assets keep their chosen machines as machine names. The data addresses of the named machines
// (a name no machine has stays as it is, so a list of absent machines is not read as empty),
// and back: the names of the machines at addresses, after the names of previousNames that no
// machine has (those stay, as nothing showed them).
std::vector<std::string> RunOnAddressesOfNames(const std::vector<std::string>& names);
std::vector<std::string> RunOnNamesOfAddresses(const std::vector<std::string>& addresses,
                                               const std::vector<std::string>& previousNames);

// Older projects named machines in run-on lists by machine name (or entry name): each entry
// that is neither a device source key ("source~address") nor a machine's data address, and
// that names a machine, becomes that machine's data address; duplicates go; entries that name
// no machine stay. True when the list changed. The property form changes it silently (no
// change record).
bool ConvertLegacyRunOnEntries(std::vector<std::string>& list);
bool ConvertLegacyRunOnEntries(VXSimpleCollectionProperty<std::string>& list);
// A layer runs only on machines of the project: entries that are no machine's data address are
// erased, silently. True when the list changed.
bool DropRunOnEntriesOfUnknownMachines(VXSimpleCollectionProperty<std::string>& list);

// When one machine takes over from another: oldAddress gives way to newAddress, without a
// change record.
void ReplaceRunOnAddress(VXSimpleCollectionProperty<std::string>& chosen, const std::string& oldAddress,
                         const std::string& newAddress);
// Appends text unless an equal one is there; true when it was appended.
bool AddUniqueText(std::vector<std::string>& list, const std::string& text);
// Entries "device~address" whose address no machine reports as a network interface are
// erased, silently; plain entries stay. interfaceKnown answers for one address.
void PruneRunOnEntries(VXSimpleCollectionProperty<std::string>& chosen,
                       const std::function<bool(const std::string& address)>& interfaceKnown);
// The same on a plain list (assets' and device nodes' lists), erased in place.
void PruneRunOnEntries(std::vector<std::string>& chosen,
                       const std::function<bool(const std::string& address)>& interfaceKnown);

// Asks for the workload to be worked out again: the stage objects' machines from the outputs,
// then the layers' from those.
void RequestWorkloadRecheck();
