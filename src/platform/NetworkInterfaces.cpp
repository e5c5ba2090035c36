#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vxplatform
{
bool IsIpv4MulticastGroup(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 28) == 0xE;
}

bool HearOnlyJoinedGroups(int socketHandle, std::string& error)
{
#ifdef IP_MULTICAST_ALL
    const int all = 0;
    if (::setsockopt(socketHandle, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all) != 0)
    {
        error = std::strerror(errno);
        return false;
    }
#else
    (void)socketHandle;
    (void)error;
#endif
    return true;
}

std::vector<NetworkInterfaceInfo> ListNetworkInterfaces()
{
    std::vector<NetworkInterfaceInfo> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0)
    {
        for (const ifaddrs* a = all; a; a = a->ifa_next)
        {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            list.push_back({text, a->ifa_name ? a->ifa_name : ""});
        }
        freeifaddrs(all);
    }
    list.push_back({"127.0.0.1", "localhost"});
    return list;
}

std::vector<NetworkAdapterInfo> ListNetworkAdapters()
{
    std::vector<NetworkAdapterInfo> adapters;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return adapters;
    auto adapterNamed = [&adapters](const char* name) -> NetworkAdapterInfo& {
        for (NetworkAdapterInfo& a : adapters)
            if (a.name == name) return a;
        adapters.push_back({});
        adapters.back().name = name;
        return adapters.back();
    };
    for (const ifaddrs* a = all; a; a = a->ifa_next)
    {
        if (!a->ifa_name) continue;
        NetworkAdapterInfo& adapter = adapterNamed(a->ifa_name);
        adapter.up = adapter.up || (a->ifa_flags & IFF_UP);
        adapter.loopback = adapter.loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family == AF_INET)
        {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) adapter.ipv4.push_back(text);
        }
        else if (family == AF_INET6)
        {
            char text[INET6_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)) adapter.ipv6.push_back(text);
        }
        else if (family == AF_PACKET)
        {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (link->sll_halen == 6)
            {
                const unsigned char* m = link->sll_addr;
                char text[18] = {};
                std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
                adapter.mac = text;
            }
        }
    }
    freeifaddrs(all);
    return adapters;
}

std::vector<Ipv4Broadcast> ListIpv4Broadcasts()
{
    std::vector<Ipv4Broadcast> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs* a = all; a; a = a->ifa_next)
    {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_broadaddr) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_BROADCAST) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char local[INET_ADDRSTRLEN] = {}, broadcast[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        const auto* to = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr);
        if (!inet_ntop(AF_INET, &in->sin_addr, local, sizeof local) ||
            !inet_ntop(AF_INET, &to->sin_addr, broadcast, sizeof broadcast))
            continue;
        list.push_back({local, broadcast});
    }
    freeifaddrs(all);
    return list;
}
}  // namespace vxplatform
