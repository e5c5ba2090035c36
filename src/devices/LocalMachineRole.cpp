#include "devices/LocalMachineRole.h"

#include "core/util/MachineSelection.h"

bool LocalMachineIsBackup() { return IsLocalRole(MachineRole_Backup); }
