// Runs of the program in a user and network namespace of their own, whose loopback is up: port
// 9899 and the test's own servers are reachable only there, so parallel runs never collide.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest
{
// The wrapper that starts the program as the namespace's first process; exec keeps its process
// id, so the test can enter the same namespaces later.
const std::vector<std::string>& OwnNetworkWrapper();
// False where the machine allows no user and network namespaces.
bool CanMakeOwnNetwork();
// As OwnNetworkWrapper, with multicast switched on for the loopback and the whole multicast
// range routed to it: groups joined and sent to in there never leave the namespace.
const std::vector<std::string>& OwnMulticastNetworkWrapper();
// False where the machine allows no such namespace.
bool CanMakeOwnMulticastNetwork();
// curl inside the namespace of process `pid`, to `url` with `arguments`; its output and errors.
std::string CurlInNamespace(pid_t pid, const std::string& arguments, const std::string& url = "http://127.0.0.1:9899/");
}  // namespace vxtest
