// The cluster's side of the one send seam: the Vornet controller's switch answers whether the
// cluster is on, and commands, undo records and data requests go out through the controller.
#pragma once

#include "core/util/ClusterLink.h"

class VornetClusterLink : public ClusterLink
{
public:
    // The switch of the process-wide controller; off while there is none.
    bool IsEnabled() const override;
    // redo: a new record or a redo ("R"); else an undo ("U").
    void ForwardUndoRecord(const std::string& record, bool redo) override;
    // An empty payload sends the command with the payload of its own ("empty", the project's
    // name, the data request). A target that is no machine of the cluster is refused.
    void SendCommand(int command, const std::string& payload, MachineEntry* target) override;
    void RequestDataFromAll() override;
};
