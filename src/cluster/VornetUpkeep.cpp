// The upkeep of the machine entries' connections and this machine's role. Until it is built the
// entries stay unconnected.
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"

bool VorexaDeviceNode::IsConnected(bool) const { return false; }
bool VorexaDeviceNode::IsConnecting(bool) const { return false; }
bool VorexaDeviceNode::SendMessage(const std::string&) { return false; }
bool VorexaDeviceNode::PopMessage(std::string&) { return false; }
bool VorexaDeviceNode::Connect() { return false; }
bool VorexaDeviceNode::Disconnect() { return true; }
bool VorexaDeviceNode::OpenPorts() { return false; }
uint32_t VorexaDeviceNode::UpdateConnections() { return 0; }

int VornetController::ConnectedMachineCount() { return 0; }
bool VornetController::DisconnectEveryone() { return true; }
void VornetController::SetLocalRole(int32_t, bool) {}
bool VornetController::ApplyAnnouncedRole(int32_t, const std::string&, int32_t, int32_t) { return true; }
void VornetController::DisableOutputsOfMachine(int32_t, const std::string&) {}
