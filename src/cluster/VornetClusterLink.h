// The cluster's side of the one send seam: the Vornet controller's switch answers whether the
// cluster is on. Until the command set sends over the connections, what would be sent is
// recorded by the built-in recording link, as before.
#pragma once

#include "core/util/ClusterLink.h"

class VornetClusterLink : public ClusterLink
{
public:
    // The switch of the process-wide controller; off while there is none.
    bool IsEnabled() const override;
    void ForwardUndoRecord(const std::string& record, bool redo) override;
    void SendCommand(int command, const std::string& payload, MachineEntry* target) override;
    void RequestDataFromAll() override;
};
