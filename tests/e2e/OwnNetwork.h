// Runs of the program in a user and network namespace of their own, whose loopback is up: port
// 9899 and the test's own servers are reachable only there, so parallel runs never collide.
#pragma once

#include <filesystem>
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
// The program in a namespace of its own beside python3's http.server on 127.0.0.1:8000
// serving folder/site; the server's request log goes to folder/server.log. The server is up
// before the program starts and is stopped when it ends. The program is the shell's child, not
// the started process: a SIGTERM sent to the run is passed on to it, and the run ends with its
// exit code.
std::vector<std::string> OwnNetworkWithHttpServer(const std::filesystem::path& folder);
// As OwnNetworkWrapper, with multicast switched on for the loopback and the whole multicast
// range routed to it: groups joined and sent to in there never leave the namespace.
const std::vector<std::string>& OwnMulticastNetworkWrapper();
// False where the machine allows no such namespace.
bool CanMakeOwnMulticastNetwork();
// A stand-in machine started in that namespace before the program: `python3 -u script
// arguments` (the arguments are shell text; "$d" is the folder), its output in
// folder/<name>.out and its errors in folder/<name>.err. The program starts once the stand-in
// has printed its first line (or after ten seconds). With recordExit the program runs beside
// it rather than in its place: the stand-in is waited for after the program and its exit code
// goes to folder/<name>.rc; the wrapper exits with the program's code, and a SIGTERM sent to
// the run is passed on to the program.
struct StandIn
{
    std::string script;
    std::string arguments;
    std::string name;
    bool recordExit = false;
};
std::vector<std::string> OwnMulticastNetworkWithStandIn(const StandIn& standIn, const std::filesystem::path& folder);
// curl inside the namespace of process `pid`, to `url` with `arguments`; its output and errors.
std::string CurlInNamespace(pid_t pid, const std::string& arguments, const std::string& url = "http://127.0.0.1:9899/");
}  // namespace vxtest
