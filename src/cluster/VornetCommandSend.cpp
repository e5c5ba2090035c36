// The command table and the ways a command leaves this machine. Until sending over the
// connections is built, nothing is sent.
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"

int VornetController::CommandIndex(std::string_view) { return 46; }
bool VornetController::SendCommand(int, const std::string&, VorexaDeviceNode*) { return false; }
bool VornetController::SendSimpleCommand(int, VorexaDeviceNode*) { return false; }
bool VornetController::SendCommandDirect(int, const std::string&, VorexaDeviceNode*) { return true; }
bool VornetController::SendMachineInfo(int, VorexaDeviceNode*) { return true; }
void VornetController::SendRealtimeInfo() {}
bool VornetController::ForwardUndoRecord(const std::string&, bool) { return false; }
bool VornetController::RelayDeviceData(int64_t, const std::string&) { return false; }
bool VornetController::RequestDataFromAll() { return false; }
bool VornetController::HandleIdCheck(const std::string&) { return false; }
bool VornetController::HandleMachineReply(int, const std::string&, VorexaDeviceNode&) { return false; }
bool VornetController::HandleRealtimeInfo(const std::string&, VorexaDeviceNode&) { return false; }
bool VornetController::ParseAssetTransferRequest(const std::string&, std::string&) { return false; }
bool VornetController::RelayToGroup(int, const std::string&, VorexaDeviceNode*) { return true; }
