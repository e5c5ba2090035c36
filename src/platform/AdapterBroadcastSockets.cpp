#include "platform/AdapterBroadcastSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxplatform
{
namespace
{
std::string Dotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

// A datagram socket bound to (address, port), tied to the interface when one is named; -1
// with the failed step and the system's reason in problem.
int OpenBound(in_addr address, uint16_t port, const std::string& interfaceName, std::string& problem)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        problem = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (!interfaceName.empty() &&
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(), socklen_t(interfaceName.size())) != 0)
    {
        problem = "tie to " + interfaceName + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr = address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
    {
        problem = "bind " + Dotted(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

AdapterBroadcastSockets OpenAdapterBroadcastSockets(const std::string& address, uint16_t port)
{
    AdapterBroadcastSockets out;
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1 || wanted.s_addr == htonl(INADDR_ANY)) return out;

    in_addr broadcast{};
    bool found = false;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return out;
    for (const ifaddrs* a = all; a; a = a->ifa_next)
    {
        if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr != wanted.s_addr) continue;
        if ((a->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) || !(a->ifa_flags & IFF_BROADCAST) || !a->ifa_broadaddr)
            break;
        // An address label ("eth0:1") names the address, not the interface.
        std::string name = a->ifa_name;
        if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
        out.interfaceName = name;
        broadcast = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr;
        found = true;
        break;
    }
    freeifaddrs(all);
    if (!found) return out;

    out.broadcast = Dotted(broadcast);
    std::string problem;
    // A /31 or /32 has no broadcast address of its own (none, or the address itself).
    if (broadcast.s_addr != 0 && broadcast.s_addr != wanted.s_addr && broadcast.s_addr != htonl(INADDR_BROADCAST))
    {
        out.subnet = OpenBound(broadcast, port, std::string(), problem);
        if (out.subnet < 0) out.problem = "broadcasts to " + out.broadcast + " are not heard (" + problem + ")";
    }
    in_addr limited{};
    limited.s_addr = htonl(INADDR_BROADCAST);
    out.limited = OpenBound(limited, port, out.interfaceName, problem);
    if (out.limited < 0)
    {
        if (!out.problem.empty()) out.problem += "; ";
        out.problem += "broadcasts to 255.255.255.255 are not heard (" + problem + ")";
    }
    return out;
}
}  // namespace vxplatform
