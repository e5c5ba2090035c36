// Until the session is built, no session starts.
#include "cluster/VorsyncController.h"

namespace
{
VorsyncController* gVorsync = nullptr;
}

bool VorsyncSession::AddMember(VorexaDeviceNode&) { return false; }
bool VorsyncController::Start(bool) { return false; }
void VorsyncController::EndSession() {}
bool VorsyncController::RemoveMember(VornetSyncConnection*) { return false; }
VorsyncSession* VorsyncController::Session() { return nullptr; }
VorsyncController* GetVorsyncController() { return gVorsync; }
void SetVorsyncController(VorsyncController* controller) { gVorsync = controller; }
