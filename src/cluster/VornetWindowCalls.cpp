// What the cluster window calls and the role swap, the establishment and the per-frame step
// provide; until those land these do nothing.
#include "cluster/VornetController.h"

void VornetController::ForcePrimary(VorexaDeviceNode*) {}
void VornetController::ForceBackup(VorexaDeviceNode*, VorexaDeviceNode*) {}
void VornetController::RemoveMarkedMachines() {}
void VornetController::DrawMachineSettings() {}
