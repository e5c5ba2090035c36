// The device sources' adapter list as a test sets it: one network adapter.
#pragma once

#include "platform/NetworkInterfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace devtest
{
// An adapter source for the device sources: one adapter, up, with one IPv4 address.
inline std::function<std::vector<vxplatform::NetworkAdapterInfo>()> OneAdapter(const std::string& name,
                                                                                const std::string& mac,
                                                                                const std::string& ipv4)
{
    return [name, mac, ipv4] {
        vxplatform::NetworkAdapterInfo adapter;
        adapter.name = name;
        adapter.mac = mac;
        adapter.up = true;
        adapter.ipv4 = {ipv4};
        return std::vector<vxplatform::NetworkAdapterInfo>{adapter};
    };
}
}  // namespace devtest
