#include "e2e/OwnNetwork.h"

#include "support/CommandOutput.h"

namespace vxtest
{
const std::vector<std::string>& OwnNetworkWrapper()
{
    static const std::vector<std::string> wrapper = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                                     "/usr/sbin/ip link set lo up && exec \"$@\"", "sh"};
    return wrapper;
}

bool CanMakeOwnNetwork()
{
    return CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link set lo up && echo up' 2>&1") == "up";
}

namespace
{
const char* const kMulticastLoopback = "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                                       "/usr/sbin/ip route add 224.0.0.0/4 dev lo";
}

const std::vector<std::string>& OwnMulticastNetworkWrapper()
{
    static const std::vector<std::string> wrapper = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                                     std::string(kMulticastLoopback) + " && exec \"$@\"", "sh"};
    return wrapper;
}

bool CanMakeOwnMulticastNetwork()
{
    return CommandOutput("/usr/bin/unshare -rn /bin/sh -c '" + std::string(kMulticastLoopback) + " && echo up' 2>&1") ==
           "up";
}

std::string CurlInNamespace(pid_t pid, const std::string& arguments, const std::string& url)
{
    return CommandOutput("/usr/bin/nsenter -t " + std::to_string(pid) +
                         " -U -n --preserve-credentials /usr/bin/curl -sS --max-time 10 " + arguments + " " + url +
                         " 2>&1");
}
}  // namespace vxtest
