// What this machine does with the commands it receives. Until handling is built, messages are
// taken and dropped.
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"

bool VornetController::HandleMachineCommand(const std::string&, VorexaDeviceNode&) { return true; }
bool VornetController::HandlePrimaryCommand(std::string, VorexaDeviceNode&) { return false; }
bool VornetController::HandleObjectEvent(const std::string&) { return false; }
bool VornetController::HandleMessageCommand(const std::string&, VorexaDeviceNode&) { return false; }
void VornetController::ProcessPrimaryMessages() {}
void VornetController::MachineSyncStep() {}
void VornetController::CheckAssetPresence() {}
