// What the cluster window calls and the role swap, the establishment, the per-frame step, the
// transfers and Vorsync provide; until those land these do nothing.
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"

void VornetController::ForcePrimary(VorexaDeviceNode*) {}
void VornetController::ForceBackup(VorexaDeviceNode*, VorexaDeviceNode*) {}
void VornetController::EstablishCluster(int) {}
void VornetController::RemoveMarkedMachines() {}
void VornetController::DrawMachineSettings() {}
void VornetController::CheckProjectsDirectoryAccess(VorexaDeviceNode&) {}
void VorsyncController::KickMember(VorexaDeviceNode*) {}
bool VorsyncSession::HasMember(const VorexaDeviceNode&) { return false; }
