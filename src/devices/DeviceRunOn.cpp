/*
 * Builds and matches the text keys that tie a device source to a machine. RunOnKey writes a key,
 * SelectedEntryIndex finds it in a list, and FindRunOnSource takes entries apart to pick the
 * source to open, so all three must agree on the separators: the last '~' starts the machine part,
 * and '#' joins a name to its details or address. The source lists come through GetMachineSources,
 * from the registered local list or the peerSources hook.
 */
#include "devices/DeviceRunOn.h"

#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"

#include <algorithm>

namespace
{
// Not owned here. While it is null, source lookups for the local machine return null.
DeviceSourceList* gSources = nullptr;
}  // namespace

DeviceRunOnHooks& GetDeviceRunOnHooks()
{
    static DeviceRunOnHooks hooks;
    return hooks;
}

DeviceSourceList* GetDeviceSources() { return gSources; }
void SetDeviceSources(DeviceSourceList* sources) { gSources = sources; }

const std::vector<DeviceSource>* GetMachineSources(const MachineEntry* machine, int family)
{
    if (family < 1 || family > kDeviceFamilyCount || !machine) return nullptr;
    // The local machine is recognised by pointer, so a copy of its entry would be treated as a
    // peer and go to the hook.
    if (machine == GetLocalMachine()) return gSources ? gSources->GetFamilyList(family) : nullptr;
    const auto& peer = GetDeviceRunOnHooks().peerSources;
    return peer ? peer(machine, family) : nullptr;
}

std::string RunOnKey(const DeviceSource& source, int family, const std::string& machineAddress)
{
    if (family == DeviceFamily_None) return machineAddress;
    if (IsAudioFamily(family)) return source.Name + "#" + source.Details + "~" + machineAddress;
    if (family == DeviceFamily_SickVisionary) return source.Name + "#" + source.Addr + "~" + machineAddress;
    return source.Name + "~" + machineAddress;
}

int SelectedEntryIndex(const std::vector<std::string>& workOn, const std::string& key)
{
    auto at = std::find(workOn.begin(), workOn.end(), key);
    if (at == workOn.end())
    {
        // A key without '~' has nothing to strip, so the search ends at -1. Otherwise an entry
        // without machine part can match: with the list {"Cam"}, the key "Cam~A" selects index 0.
        const size_t tilde = key.rfind('~');
        if (tilde == std::string::npos) return -1;
        at = std::find(workOn.begin(), workOn.end(), key.substr(0, tilde));
        if (at == workOn.end()) return -1;
    }
    return static_cast<int>(at - workOn.begin());
}

std::string MachinePartOf(const std::string& entry)
{
    const size_t tilde = entry.rfind('~');
    return tilde == std::string::npos ? std::string() : entry.substr(tilde + 1);
}

bool MachineReportsInterface(const std::string& address)
{
    std::vector<const MachineEntry*> machines(MachineEntryList().begin(), MachineEntryList().end());
    // The list may lack the local machine, so it is added to have its own adapters searched too.
    // Without a local machine this can add a null pointer, which GetMachineSources answers with
    // null.
    if (const MachineEntry* local = GetLocalMachine(); std::find(machines.begin(), machines.end(), local) == machines.end())
        machines.push_back(local);
    for (const MachineEntry* machine : machines)
        if (const std::vector<DeviceSource>* adapters = GetMachineSources(machine, DeviceFamily_Network))
            for (const DeviceSource& adapter : *adapters)
                if (adapter.Addr == address) return true;
    return false;
}

std::vector<MachineEntry*> LocalGroupMachines()
{
    std::vector<MachineEntry*> machines;
    const MachineEntry* local = GetLocalMachine();
    if (!local) return machines;
    const std::string group = GroupText(*local);
    for (MachineEntry* entry : MachineEntryList())
        if (entry && (entry == local || GroupText(*entry) == group)) machines.push_back(entry);
    return machines;
}


// Entries are tried in list order, and the first that names an offered source wins. On false,
// sourceName keeps what it held before the call.
bool FindRunOnSource(const std::vector<std::string>& workOn, const std::vector<DeviceSource>& sources, int family,
                     const std::string& machineAddress, const std::vector<DeviceSource>* localAdapters,
                     std::string& sourceName)
{
    for (const std::string& entry : workOn)
    {
        // Keys end in their machine's address, which holds no '~'; names may, so the machine
        // part starts after the last one.
        std::string sourcePart = entry;
        const size_t tilde = entry.rfind('~');
        if (tilde != std::string::npos)
        {
            const std::string machine = entry.substr(tilde + 1);
            bool here = false;
            // With localAdapters given, machineAddress is not consulted, so an empty adapter list
            // rejects each entry that has a machine part. An entry without '~' skips this test and
            // can match on whichever machine is asked about.
            if (localAdapters)
                here = std::any_of(localAdapters->begin(), localAdapters->end(),
                                   [&machine](const DeviceSource& a) { return a.Addr == machine; });
            else
                here = machine == machineAddress;
            if (!here) continue;
            sourcePart = entry.substr(0, tilde);
        }
        // A key's source part is Name "#" Details (audio) or Name "#" Addr (SICK Visionary). Either
        // side may hold a '#' of its own (an audio key carries the device's name), so no '#' of
        // the text marks the split: the part is the source's when it ends in "#" and its Details
        // or Addr, and the source whose whole part it is comes first.
        const bool hashed = (IsAudioFamily(family) || family == DeviceFamily_SickVisionary) &&
                            sourcePart.find('#') != std::string::npos;
        if (hashed)
        {
            auto tail = [family](const DeviceSource& source) -> const std::string& {
                return IsAudioFamily(family) ? source.Details : source.Addr;
            };
            auto endsWithTail = [&](const DeviceSource& source) {
                const std::string suffix = "#" + tail(source);
                return sourcePart.size() >= suffix.size() &&
                       sourcePart.compare(sourcePart.size() - suffix.size(), suffix.size(), suffix) == 0;
            };
            const DeviceSource* chosen = nullptr;
            for (const DeviceSource& source : sources)
                if (sourcePart == source.Name + "#" + tail(source))
                {
                    chosen = &source;
                    break;
                }
            // Takes effect only when no whole part matched, and keeps the first source whose tail
            // fits. A renamed audio source is still found this way: "Mic#D1" selects the source
            // named "Mic 2" with Details "D1" and gives "Mic 2~D1".
            for (const DeviceSource& source : sources)
                if (!chosen && endsWithTail(source)) chosen = &source;
            if (chosen)
            {
                sourceName = IsAudioFamily(family) ? chosen->Name + "~" + chosen->Details : sourcePart;
                return true;
            }
            // Else it may be an older entry of a Name alone that holds a '#'.
        }
        // Compares the whole remaining text with plain names; of several sources with the same
        // name, the first is taken.
        for (const DeviceSource& source : sources)
        {
            if (sourcePart != source.Name) continue;
            if (IsAudioFamily(family)) sourceName = source.Name + "~" + source.Details;
            else if (family == DeviceFamily_Network) sourceName = source.Addr;
            else sourceName = sourcePart;
            return true;
        }
    }
    return false;
}
