// Where a device opens in a cluster: the keys of its WorkOn list (a source tied to the machine
// that offers it, or a machine alone for devices without a source family), and the tests that
// turn the list into a decision and into the name of the source to open. Main thread.
#pragma once

#include "devices/DeviceSourceList.h"

#include <functional>
#include <string>
#include <vector>

class MachineEntry;

// The source lists other machines of the cluster reported, per family; filled by the cluster.
struct DeviceRunOnHooks
{
    std::function<const std::vector<DeviceSource>*(const MachineEntry* machine, int family)> peerSources;
};
DeviceRunOnHooks& GetDeviceRunOnHooks();

// The source list of this computer (the device controller's); null before it exists.
DeviceSourceList* GetDeviceSources();
void SetDeviceSources(DeviceSourceList* sources);

// A family's sources on a machine: the local lists for the local machine, the reported ones
// for any other; null for a family outside 1 to 14.
const std::vector<DeviceSource>* GetMachineSources(const MachineEntry* machine, int family);

// The WorkOn key of a source on a machine: audio "Name#Details~address", SICK Visionary
// "Name#Addr~address", any other family "Name~address"; family 0 the address alone.
std::string RunOnKey(const DeviceSource& source, int family, const std::string& machineAddress);

// The entry of the list that a key selects: the key itself, else (for a key with '~') the
// older entry without machine part; -1 when none.
int SelectedEntryIndex(const std::vector<std::string>& workOn, const std::string& key);
// The text after an entry's last '~'; empty without one.
std::string MachinePartOf(const std::string& entry);

// Whether any machine of the list (this one by its live adapters) reports a network interface
// with this address.
bool MachineReportsInterface(const std::string& address);

// Machines offered by the selector: those whose group equals the local machine's, the local
// one first.
std::vector<MachineEntry*> LocalGroupMachines();

// Whether the list names a source of the family that `sources` offers on a machine, and the
// name the device then opens. localAdapters is given for the local machine: a key's machine
// part then matches any of this computer's adapter addresses.
bool FindRunOnSource(const std::vector<std::string>& workOn, const std::vector<DeviceSource>& sources, int family,
                     const std::string& machineAddress, const std::vector<DeviceSource>* localAdapters,
                     std::string& sourceName);
