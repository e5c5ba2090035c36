/*
 * Builds the command prefixes that put a test's program into fresh user and network namespaces,
 * and finds out beforehand whether the machine permits them. Each prefix ends in a /bin/sh script
 * and its $0, then the folder as $1 where a server runs; the program's own words go behind these
 * and reach the script as "$@". A server is started first, and the program waits for its first
 * output.
 */
#include "e2e/OwnNetwork.h"

#include "support/CommandOutput.h"

namespace vxtest
{
namespace
{
// Runs the program as the shell's child and passes a SIGTERM to the run on to it; rc is its
// status once it has ended.
constexpr const char* kRunPassingTerm = "\"$@\" & app=$!; trap 'kill -TERM $app' TERM; "
                                        "while :; do wait $app; rc=$?; kill -0 $app 2>/dev/null || break; done; ";
}

const std::vector<std::string>& OwnNetworkWrapper()
{
    // The closing "sh" fills $0; without it the program's path would land there and "$@" would
    // hold only its arguments. -r maps the caller to root inside the namespace, which ip needs to
    // bring lo up.
    static const std::vector<std::string> wrapper = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                                                     "/usr/sbin/ip link set lo up && exec \"$@\"", "sh"};
    return wrapper;
}

bool CanMakeOwnNetwork()
{
    return CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link set lo up && echo up' 2>&1") == "up";
}

std::vector<std::string> OwnNetworkWithHttpServer(const std::filesystem::path& folder)
{
    // An old server.out is removed first, since -s would take it for a started server; -u makes
    // python write its start line at once. The wait gives up after 200 turns of 0.05 s, ten
    // seconds.
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
            "/usr/sbin/ip link set lo up || exit 90; d=\"$1\"; shift; rm -f \"$d/server.out\"; "
            "/usr/bin/python3 -u -m http.server 8000 --bind 127.0.0.1 --directory \"$d/site\" "
            ">\"$d/server.out\" 2>>\"$d/server.log\" & srv=$!; i=0; "
            "until [ -s \"$d/server.out\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; " +
                std::string(kRunPassingTerm) + "kill $srv; wait $srv; exit $rc",
            "sh", folder.string()};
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

std::vector<std::string> OwnMulticastNetworkWithStandIn(const StandIn& standIn, const std::filesystem::path& folder)
{
    // Leaves its quote open for each use to close: the name projector followed by .out" gives
    // "$d/projector.out".
    const std::string out = "\"$d/" + standIn.name;
    std::string script = std::string(kMulticastLoopback) + " || exit 90; d=\"$1\"; shift; /usr/bin/python3 -u " +
                         standIn.script + " " + standIn.arguments + " >" + out + ".out\" 2>" + out + ".err\" & ";
    // Saved at once, because kRunPassingTerm starts the program with & and so replaces $!.
    if (standIn.recordExit) script += "p=$!; ";
    script += "i=0; until [ -s " + out + ".out\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; ";
    // Beside the stand-in the program is the shell's child: a SIGTERM to the run is passed on.
    script += standIn.recordExit ? kRunPassingTerm + std::string("wait $p; echo $? >") + out + ".rc\"; exit $rc"
                                 : "exec \"$@\"";
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script, "sh", folder.string()};
}

std::string CurlInNamespace(pid_t pid, const std::string& arguments, const std::string& url)
{
    return CommandOutput("/usr/bin/nsenter -t " + std::to_string(pid) +
                         " -U -n --preserve-credentials /usr/bin/curl -sS --max-time 10 " + arguments + " " + url +
                         " 2>&1");
}
}  // namespace vxtest
