#include "devices/LocalMachineRole.h"

#include "core/util/MachineEntry.h"

#include <vector>

bool LocalMachineIsBackup()
{
    const std::vector<MachineEntry*>& machines = MachineEntryList();
    return !machines.empty() && machines.front() && machines.front()->NodeRole() == MachineRole_Backup;
}
