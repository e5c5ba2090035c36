#include "layers/RunOnAssignment.h"

#include "core/object/ObjectModelHooks.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "layers/LayerHooks.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <imgui.h>

namespace
{
bool HasRunOnText(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The mode's name in the start-up's enumeration table ("Automatic", "Manual").
const char* ModeName(int32_t mode) { return LabelAt(AutoWorkModeLabels, mode == AutoWorkMode_Manual ? 1 : 0); }

// The text of an empty automatic list by the flags: layers and stage objects run everywhere,
// anything else nowhere (a warning).
RunOnSummaryItem EmptyAutomaticItem(uint32_t flags)
{
    if (flags & kWorkOnEmptySelectsAllLayer) return {kRunOnNormalColour, nullptr, "Everywhere"};
    if (flags & kWorkOnEmptySelectsAllStageObject)
        return {kRunOnNormalColour, nullptr, (flags & kRunOnDownsampledFlag) ? "Everywhere (downsampled)" : "Everywhere"};
    return {kRunOnWarningColour, nullptr, "Nowhere"};
}

// One change of the chosen list, made by edit.
template <class Edit>
void ChangeChosen(VXSimpleCollectionProperty<std::string>& chosen, Edit edit)
{
    chosen.BeginChange();
    edit(chosen.current);
    chosen.EndChange();
}
}  // namespace

std::string MachineClusterKey(const MachineEntry& entry) { return GroupText(entry); }

std::string LocalClusterKey()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? MachineClusterKey(*local) : std::string();
}

std::vector<std::string> ResolveRunOnMachines(const std::vector<std::string>& automaticList,
                                              const std::vector<std::string>& chosen, int32_t mode)
{
    if (mode != AutoWorkMode_Manual) return automaticList;
    if (!chosen.empty()) return chosen;
    // Nothing picked by hand: every machine of this machine's cluster, whatever its role.
    std::vector<std::string> addresses;
    const MachineEntry* local = GetLocalMachine();
    if (!local) return addresses;
    const std::string key = MachineClusterKey(*local);
    for (const MachineEntry* entry : MachineEntryList())
        if (entry && MachineClusterKey(*entry) == key) addresses.push_back(entry->DataAddr());
    return addresses;
}

std::vector<RunOnSummaryItem> BuildRunOnSummary(const std::vector<std::string>& chosen,
                                                const std::vector<std::string>& automaticList, int32_t mode,
                                                uint32_t flags)
{
    std::vector<RunOnSummaryItem> items;
    if (mode != AutoWorkMode_Manual)
    {
        if (automaticList.empty()) return {EmptyAutomaticItem(flags)};
        for (const std::string& address : automaticList)
            items.push_back({kRunOnNormalColour, FindMachineByDataAddress(address), std::string()});
        return items;
    }
    if (chosen.empty()) return {{kRunOnNormalColour, nullptr, "Everywhere"}};
    // Chosen machines that the mapping does not put the object on are warnings; addresses
    // whose machine is gone are left out of the summary (they stay in the list).
    for (const std::string& address : chosen)
        if (const MachineEntry* entry = FindMachineByDataAddress(address))
            items.push_back({HasRunOnText(automaticList, address) ? kRunOnNormalColour : kRunOnWarningColour, entry,
                             std::string()});
    return items;
}

std::string RunOnItemText(const RunOnSummaryItem& item)
{
    if (!item.machine) return item.text;
    return item.machine->Name() + " (" + MachineRoleLetter(item.machine->NodeRole()) + ")";
}

void DrawRunOnMachineList(const std::vector<std::string>& chosen, const std::vector<std::string>& automaticList,
                          int32_t mode, uint32_t flags)
{
    const std::vector<RunOnSummaryItem> items = BuildRunOnSummary(chosen, automaticList, mode, flags);
    if (items.size() == 1 || (flags & kRunOnEveryMachineOwnLine))
    {
        for (const RunOnSummaryItem& item : items)
        {
            TextPaletteColor(item.colour, "%s", RunOnItemText(item).c_str());
            if (item.machine && item.colour == kRunOnWarningColour)
                DelayedTooltip(nullptr, "Machine assignment does not match mapping.", false);
        }
        return;
    }
    const bool warns = std::any_of(items.begin(), items.end(),
                                   [](const RunOnSummaryItem& item) { return item.colour == kRunOnWarningColour; });
    TextPaletteColor(warns ? kRunOnWarningColour : kRunOnNormalColour, "Multiple");
    if (warns) DelayedTooltip(nullptr, "Expand for more information", false);
}

bool DrawRunOnModeCombo(VXProperty<int32_t>& mode, const char* label)
{
    bool chose = false;
    if (ImGui::BeginCombo(label, ModeName(mode.current)))
    {
        for (int32_t item = AutoWorkMode_Automatic; item <= AutoWorkMode_Manual; ++item)
        {
            const bool current = (mode.current == AutoWorkMode_Manual ? 1 : 0) == item;
            if (ImGui::Selectable(ModeName(item), current))
            {
                mode.Set(item, PropFlag_Edit);
                RequestWorkloadRecheck();
                chose = true;
            }
            if (current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    DelayedTooltip("Mode",
                   "In Automatic mode, Vorexa determines on which machine this object is going to run on "
                   "automatically.\nIn Custom, you can do that yourself.",
                   false);
    return chose;
}

bool DrawRunOnCheckboxList(const std::vector<std::string>& chosen, const std::string& clusterKey,
                           std::vector<std::string>& edited)
{
    edited = chosen;
    bool clicked = false;
    // Checked while nothing is picked; a click in either direction empties the list, so it
    // cannot be unchecked by clicking it.
    bool everywhere = chosen.empty();
    if (ImGui::Checkbox("Everywhere", &everywhere))
    {
        edited.clear();
        clicked = true;
    }
    ImGui::Separator();
    int counter = 0;
    for (const MachineEntry* entry : MachineEntryList())
    {
        if (!entry || entry->NodeRole() == MachineRole_Editor || MachineClusterKey(*entry) != clusterKey) continue;
        const std::string address = entry->DataAddr();
        bool on = HasRunOnText(edited, address);
        // A machine's name is its operator's word: a "##" in it is shown, not taken as markup.
        const std::string name = entry->Name() + " (" + MachineRoleLetter(entry->NodeRole()) + ")";
        if (!NameCheckbox(name, counter++, &on)) continue;
        if (on)
            AddUniqueText(edited, address);
        else
            edited.erase(std::remove(edited.begin(), edited.end(), address), edited.end());
        clicked = true;
    }
    return clicked;
}

bool DrawRunOnCheckboxes(VXSimpleCollectionProperty<std::string>& chosen, const std::string& clusterKey)
{
    std::vector<std::string> edited;
    if (!DrawRunOnCheckboxList(chosen.Items(), clusterKey, edited)) return false;
    // Each click is one change of the list.
    ChangeChosen(chosen, [&](std::vector<std::string>& list) { list = edited; });
    return true;
}

bool DrawRunOnSelectorList(const std::vector<std::string>& chosen, const std::vector<std::string>& automaticList,
                           VXProperty<int32_t>& mode, const std::string& clusterKey, uint32_t flags,
                           std::vector<std::string>& edited)
{
    edited = chosen;
    if (!ImGui::CollapsingHeader("Run on", ImGuiTreeNodeFlags_DefaultOpen)) return false;
    // The combo asks for the recheck itself.
    bool changed = DrawRunOnModeCombo(mode, "Mode");
    if (mode.current == AutoWorkMode_Manual)
    {
        if (DrawRunOnCheckboxList(chosen, clusterKey, edited))
        {
            RequestWorkloadRecheck();
            changed = true;
        }
    }
    else
    {
        ImGui::TextUnformatted("Runs on:");
        if (automaticList.empty())
        {
            TextPaletteColor(kRunOnNormalColour, "%s", EmptyAutomaticItem(flags).text.c_str());
        }
        else
        {
            for (const std::string& address : automaticList)
            {
                const MachineEntry* entry = FindMachineByDataAddress(address);
                if (entry && MachineClusterKey(*entry) == clusterKey) ImGui::TextUnformatted(entry->Name().c_str());
            }
        }
    }
    return changed;
}

bool DrawRunOnSelector(VXSimpleCollectionProperty<std::string>& chosen, const std::vector<std::string>& automaticList,
                       VXProperty<int32_t>& mode, const std::string& clusterKey, uint32_t flags)
{
    std::vector<std::string> edited;
    const bool changed = DrawRunOnSelectorList(chosen.Items(), automaticList, mode, clusterKey, flags, edited);
    if (edited != chosen.Items()) ChangeChosen(chosen, [&](std::vector<std::string>& list) { list = edited; });
    return changed;
}

namespace
{
// The entry whose machine name is exactly name.
const MachineEntry* EntryWithMachineName(const std::string& name)
{
    for (const MachineEntry* entry : MachineEntryList())
        if (entry && entry->MachineName() == name) return entry;
    return nullptr;
}
}  // namespace

std::vector<std::string> RunOnAddressesOfNames(const std::vector<std::string>& names)
{
    // A name no machine answers to stays as it is: it finds no machine where an address is
    // looked up, so it draws no line, but the choice is still not "every machine" (the asset
    // runs on none of those here while only machines that are away are picked).
    std::vector<std::string> addresses;
    for (const std::string& name : names)
    {
        const MachineEntry* entry = EntryWithMachineName(name);
        AddUniqueText(addresses, entry ? entry->DataAddr() : name);
    }
    return addresses;
}

std::vector<std::string> RunOnNamesOfAddresses(const std::vector<std::string>& addresses,
                                               const std::vector<std::string>& previousNames)
{
    // A name no machine answers to is not shown, so no click can have taken it out: it stays,
    // and the assignment holds again when that machine comes back.
    std::vector<std::string> names;
    for (const std::string& name : previousNames)
        if (!EntryWithMachineName(name)) AddUniqueText(names, name);
    for (const std::string& address : addresses)
        if (const MachineEntry* entry = FindMachineByDataAddress(address)) AddUniqueText(names, entry->MachineName());
    return names;
}

bool ConvertLegacyRunOnEntries(std::vector<std::string>& list)
{
    std::vector<std::string> converted;
    for (const std::string& item : list)
    {
        // Device source keys ("source~address") and data addresses are the current form.
        if (item.find('~') != std::string::npos || FindMachineByDataAddress(item))
        {
            AddUniqueText(converted, item);
            continue;
        }
        // An older file named the machine; a name no machine answers to stays as it is, so the
        // assignment is not lost while that machine is away.
        const MachineEntry* entry = FindMachineByName(item);
        AddUniqueText(converted, entry ? entry->DataAddr() : item);
    }
    if (converted == list) return false;
    list = std::move(converted);
    return true;
}

bool ConvertLegacyRunOnEntries(VXSimpleCollectionProperty<std::string>& list)
{
    std::vector<std::string> items = list.Items();
    if (!ConvertLegacyRunOnEntries(items)) return false;
    list.SetSilently(items);
    return true;
}

bool DropRunOnEntriesOfUnknownMachines(VXSimpleCollectionProperty<std::string>& list)
{
    std::vector<std::string> known;
    for (const std::string& item : list.Items())
        if (FindMachineByDataAddress(item)) known.push_back(item);
    if (known.size() == list.Items().size()) return false;
    list.SetSilently(known);
    return true;
}

void ReplaceRunOnAddress(VXSimpleCollectionProperty<std::string>& chosen, const std::string& oldAddress,
                         const std::string& newAddress)
{
    const auto& items = chosen.Items();
    const auto oldAt = std::find(items.begin(), items.end(), oldAddress);
    if (HasRunOnText(items, newAddress))
    {
        if (oldAt != items.end()) chosen.EraseAt(static_cast<size_t>(oldAt - items.begin()));
        return;
    }
    if (oldAt == items.end()) return;
    chosen.EraseAt(static_cast<size_t>(oldAt - items.begin()));
    chosen.PushBack(newAddress);
}

bool AddUniqueText(std::vector<std::string>& list, const std::string& text)
{
    if (HasRunOnText(list, text)) return false;
    list.push_back(text);
    return true;
}

namespace
{
// The positions, last first, of the "device~address" entries whose address no machine reports.
std::vector<size_t> UnknownInterfaceEntries(const std::vector<std::string>& items,
                                            const std::function<bool(const std::string& address)>& interfaceKnown)
{
    std::vector<size_t> marked;
    for (size_t i = items.size(); i-- > 0;)
    {
        // A key ends in its machine's address, which holds no "~"; the source's name before it
        // may (a driver's port name, an audio device's key), so the address follows the last one.
        const size_t tilde = items[i].rfind('~');
        if (tilde == std::string::npos) continue;
        const std::string address = items[i].substr(tilde + 1);
        if (!interfaceKnown || !interfaceKnown(address)) marked.push_back(i);
    }
    return marked;
}
}  // namespace

void PruneRunOnEntries(VXSimpleCollectionProperty<std::string>& chosen,
                       const std::function<bool(const std::string& address)>& interfaceKnown)
{
    for (size_t at : UnknownInterfaceEntries(chosen.Items(), interfaceKnown)) chosen.EraseAt(at);
}

void PruneRunOnEntries(std::vector<std::string>& chosen,
                       const std::function<bool(const std::string& address)>& interfaceKnown)
{
    for (size_t at : UnknownInterfaceEntries(chosen, interfaceKnown))
        chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(at));
}

void RequestWorkloadRecheck()
{
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
    ScheduleRunOnRedistribution();
}
