// The discovery channel's side of the controller. Until discovery is built nothing is sent.
#include "cluster/VornetController.h"

void VornetController::QueueDiscoveryMessage(int, const std::string&) {}
void VornetController::SendRoleChange(int32_t, const std::string&) {}
