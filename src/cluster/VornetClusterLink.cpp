#include "cluster/VornetClusterLink.h"

#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/LogMessage.h"

#include <charconv>

namespace
{
// The cluster's entry behind an entry of the shared list: the entry itself, or (while the
// start-up's stand-in still stands for this machine) the machine list's entry of its address.
VorexaDeviceNode* NodeOf(MachineEntry* entry)
{
    if (auto* node = dynamic_cast<VorexaDeviceNode*>(entry)) return node;
    MachineList& list = GetMachineList();
    const std::vector<MachineEntry*>& shared = MachineEntryList();
    if (!shared.empty() && shared.front() == entry) return &list.Local();
    return list.FindByDataAddr(entry->DataAddr());
}
}  // namespace

bool VornetClusterLink::IsEnabled() const
{
    const VornetController* controller = GetVornetController();
    return controller && controller->enabled;
}

void VornetClusterLink::ForwardUndoRecord(const std::string& record, bool redo)
{
    if (VornetController* controller = GetVornetController()) controller->ForwardUndoRecord(record, !redo);
}

void VornetClusterLink::SendCommand(int command, const std::string& payload, MachineEntry* target)
{
    VornetController* controller = GetVornetController();
    if (!controller || !controller->enabled) return;
    VorexaDeviceNode* node = nullptr;
    if (target && !(node = NodeOf(target)))
    {
        const char* name = VornetCommandName(command);
        LogMessage("Vornet", 1, "Not sending \"%s\": \"%s\" is no machine of the cluster.", name ? name : "?",
                   target->DataAddr().c_str());
        return;
    }
    if (command == VornetCommand_DDD && !node)
    {
        // Device data: the device's id, "|", its JSON, "|" and a line break. It goes to every
        // connected machine, as the controller relays it.
        const size_t bar = payload.find('|');
        int64_t id = 0;
        const auto [end, error] = std::from_chars(payload.data(), payload.data() + (bar == std::string::npos ? 0 : bar), id);
        if (bar == std::string::npos || bar == 0 || error != std::errc() || end != payload.data() + bar)
        {
            LogMessage("Vornet", 1, "Not relaying device data: no device id in front of it.");
            return;
        }
        std::string json = payload.substr(bar + 1);
        for (const char* tail : {"|\n", "|"})
            if (json.size() >= std::char_traits<char>::length(tail) &&
                json.compare(json.size() - std::char_traits<char>::length(tail), std::string::npos, tail) == 0)
            {
                json.resize(json.size() - std::char_traits<char>::length(tail));
                break;
            }
        controller->RelayDeviceData(id, json);
    }
    else if (payload.empty())
        controller->SendSimpleCommand(command, node);
    else
        controller->SendCommand(command, payload, node);
}

void VornetClusterLink::RequestDataFromAll()
{
    if (VornetController* controller = GetVornetController()) controller->RequestDataFromAll();
}
