// This computer as the devices see it, for as long as the value lives: a stand-in machine
// entry first in the machine list, and device sources made of the loopback entry alone, so a
// network device whose "Run on" names "localhost" opens here on 127.0.0.1 whatever adapters
// the machine has.
#pragma once

#include "support/StandInMachineEntry.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"

#include <algorithm>
#include <vector>

namespace vxtest
{
inline constexpr const char* kLoopbackRunOn = "localhost~127.0.0.1";

class LoopbackComputer
{
public:
    LoopbackComputer()
    {
        MachineEntryList().insert(MachineEntryList().begin(), &local);
        sources.adapterSource = [] { return std::vector<vxplatform::NetworkAdapterInfo>{}; };
        sources.Refresh(DeviceFamily_Network);
        SetDeviceSources(&sources);
    }
    ~LoopbackComputer()
    {
        SetDeviceSources(nullptr);
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &local), machines.end());
    }
    LoopbackComputer(const LoopbackComputer&) = delete;
    LoopbackComputer& operator=(const LoopbackComputer&) = delete;

    StandInMachineEntry local;
    DeviceSourceList sources;
};
}  // namespace vxtest
