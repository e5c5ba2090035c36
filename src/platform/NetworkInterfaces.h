// The machine's IPv4 network interfaces that are up, as the device-source list and the cluster
// settings list them: one entry per address, the loopback entry "localhost" (127.0.0.1) last.
#pragma once

#include <string>
#include <vector>

namespace vxplatform
{
struct NetworkInterfaceInfo
{
    std::string address;      // dotted IPv4 address
    std::string description;  // the adapter's name
};

std::vector<NetworkInterfaceInfo> ListNetworkInterfaces();
}  // namespace vxplatform
