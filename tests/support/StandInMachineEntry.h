// A plain machine entry for tests of the subsystems that read machine entries without the
// cluster: a lone Primary on 127.0.0.1 named after the computer.
#pragma once

#include "core/util/MachineEntry.h"

#include <string>

#include <unistd.h>

class StandInMachineEntry : public MachineEntry
{
public:
    StandInMachineEntry() : mMachineName(ComputerName()), mDataAddress("127.0.0.1") {}

    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mMachineName; }
    std::string GroupName() const override { return mMachineName; }
    std::string Name() const override { return mMachineName; }
    const std::string& DataAddr() const override { return mDataAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    glm::vec3 EditColor() const override { return mColour; }

    void SetRole(int32_t role) { mRole = role; }
    void SetEditColor(glm::vec3 colour) { mColour = colour; }
    // Another address and MAC for the entry.
    void SetAddress(const std::string& address, const std::string& mac)
    {
        mDataAddress = address;
        mMac = mac;
    }
    const std::string& Mac() const { return mMac; }

    // The host name as the program names this machine; "Root Node" when the system gives none.
    static std::string ComputerName()
    {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Root Node";
        return name;
    }

private:
    int32_t mRole = MachineRole_Primary;
    glm::vec3 mColour{1.0f};
    std::string mMachineName;
    std::string mDataAddress;
    std::string mMac;
};
