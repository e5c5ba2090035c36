#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vxplatform
{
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
}  // namespace vxplatform
