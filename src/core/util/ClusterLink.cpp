#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"

#include <cstddef>

// Defined by the object model: the live objects that make up the project.
std::size_t ProjectObjectCount();

void RecordingClusterLink::ForwardUndoRecord(const std::string& record, bool redo)
{
    // The "Update" payload: direction, the sender's object count, the record.
    std::string payload = redo ? "R|" : "U|";
    payload += std::to_string(ProjectObjectCount());
    payload += '|';
    payload += record;
    sent.push_back({10, std::move(payload), nullptr});
}

void RecordingClusterLink::SendCommand(int command, const std::string& payload, MachineEntry* target)
{
    sent.push_back({command, payload, target});
}

namespace
{
ClusterLink* gInstalled = nullptr;
}

RecordingClusterLink& DefaultClusterLink()
{
    static RecordingClusterLink link;
    return link;
}

ClusterLink& GetClusterLink()
{
    return gInstalled ? *gInstalled : DefaultClusterLink();
}

void SetClusterLink(ClusterLink* link)
{
    gInstalled = link;
}

std::vector<MachineEntry*>& MachineEntryList()
{
    static std::vector<MachineEntry*> list;
    return list;
}
