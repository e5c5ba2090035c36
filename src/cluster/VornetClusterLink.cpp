#include "cluster/VornetClusterLink.h"

#include "cluster/VornetController.h"

bool VornetClusterLink::IsEnabled() const
{
    const VornetController* controller = GetVornetController();
    return controller && controller->enabled;
}

void VornetClusterLink::ForwardUndoRecord(const std::string& record, bool redo)
{
    DefaultClusterLink().ForwardUndoRecord(record, redo);
}

void VornetClusterLink::SendCommand(int command, const std::string& payload, MachineEntry* target)
{
    DefaultClusterLink().SendCommand(command, payload, target);
}

void VornetClusterLink::RequestDataFromAll() { DefaultClusterLink().RequestDataFromAll(); }
