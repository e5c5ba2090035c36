// A machine entry for the run-on tests: named "Show <name>", of a role, address and group, never
// connected and never editing.
#pragma once

#include "core/util/MachineEntry.h"

#include <string>

namespace vxtest
{
struct RunOnMachine : MachineEntry
{
    RunOnMachine(std::string n, int32_t r, std::string a, std::string g) : name(n), role(r), address(a), group(g) {}
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return group; }
    std::string Name() const override { return "Show " + name; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    std::string name;
    int32_t role;
    std::string address, group;
};
}  // namespace vxtest
