// Project and asset transfer to the machines' project folders. Until it is built no job starts.
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"

int VornetController::StartTransfer(const std::vector<VorexaDeviceNode*>&) { return 0; }
