#include "e2e/TwoMachineNetwork.h"

#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vxtest
{
std::vector<std::string> TwoMachineNetwork(const fs::path& folder)
{
    const std::string script =
        "d=\"$1\"; shift; "
        "/usr/sbin/ip link set lo up && /usr/sbin/ip link add va type veth peer name vb || exit 90; "
        "/usr/bin/unshare -n /bin/sh -c 'echo $$ > \"$0/b.pid\"; exec /bin/sleep 900' \"$d\" & "
        "i=0; until [ -s \"$d/b.pid\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "b=$(cat \"$d/b.pid\"); "
        "/usr/sbin/ip link set vb netns \"$b\" && /usr/sbin/ip addr add 10.77.0.1/24 dev va && "
        "/usr/sbin/ip link set va up && /usr/sbin/ip route add 224.0.0.0/4 dev va || exit 91; "
        "/usr/bin/nsenter -t \"$b\" -n /bin/sh -c '/usr/sbin/ip link set lo up && "
        "/usr/sbin/ip addr add 10.77.0.2/24 dev vb && /usr/sbin/ip link set vb up && "
        "/usr/sbin/ip route add 224.0.0.0/4 dev vb' || exit 92; "
        "echo ready > \"$d/ready\"; exec \"$@\"";
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script, "sh", folder.string()};
}

bool CanMakeTwoMachineNetwork()
{
    return CommandOutput("/usr/bin/unshare -rn /bin/sh -c '/usr/sbin/ip link add va type veth peer name vb && "
                         "/usr/bin/unshare -n /bin/true && echo up' 2>&1") == "up";
}

std::string TwoMachineComputerName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "Root Node";
    return host;
}

bool WaitForTextInLogs(const std::vector<fs::path>& folders, const std::string& text, std::chrono::seconds timeout,
                       const ProgramRun& run)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        for (const fs::path& f : folders)
            if (ProgramRun::AllLogsIn(f).find(text) != std::string::npos) return true;
        if (!run.Running() || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(100ms);
    }
}

std::string LogLinesTagged(const std::vector<fs::path>& folders, const std::vector<std::string>& tags)
{
    std::string text, out;
    for (const fs::path& f : folders) text += ProgramRun::AllLogsIn(f);
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        for (const std::string& tag : tags)
            if (line.find(tag) != std::string::npos && out.size() < 16000)
            {
                out += line + "\n";
                break;
            }
        at = end + 1;
    }
    return out;
}

TwoMachines::TwoMachines()
    : net(primary.Folder().Path() / "net"),
      primaryShow(primary.Folder().Path() / "Show"),
      secondaryShow(secondary.Folder().Path() / "Show"),
      primaryLogs{primaryShow / "Logs", primary.DataDir() / "logs"},
      secondaryLogs{secondaryShow / "Logs", secondary.DataDir() / "logs"}
{
    for (const fs::path& f : {net, primaryShow, secondaryShow}) fs::create_directories(f);
}

TwoMachines::~TwoMachines()
{
    const std::string pid = ReadFile(net / "b.pid");
    if (!pid.empty() && pid.find_first_not_of("0123456789\n") == std::string::npos) ::kill(std::stoi(pid), SIGKILL);
}

std::string TwoMachines::Start(const std::string& project, const std::vector<std::string>& primaryExtra,
                               const std::vector<std::string>& secondaryExtra, const std::string& secondaryProject)
{
    // One project, a copy on each machine, as the cluster's transfer leaves it.
    WriteFile(primaryShow / "Show.vx", project);
    WriteFile(secondaryShow / "Show.vx", secondaryProject.empty() ? project : secondaryProject);
    WriteOwnClusterChannels(primary.ConfigDir());
    fs::create_directories(secondary.ConfigDir());
    fs::copy_file(primary.ConfigDir() / "preferences.json", secondary.ConfigDir() / "preferences.json",
                  fs::copy_options::overwrite_existing);

    std::vector<std::string> args = {"-headless", "-frames", "100000", "-vornet", "-nic", "10.77.0.1", "-project",
                                     (primaryShow / "Show.vx").string()};
    args.insert(args.end(), primaryExtra.begin(), primaryExtra.end());
    if (!primary.StartWrapped(TwoMachineNetwork(net), args)) return "the Primary did not start: " + primary.Err();
    for (int i = 0; i < 600 && !fs::exists(net / "ready") && primary.Running(); ++i) std::this_thread::sleep_for(50ms);
    if (!fs::exists(net / "ready")) return "the network was not made: " + primary.Err();
    const std::string holder = ReadFile(net / "b.pid");
    args = {"-headless", "-frames", "100000", "-secondary", "-nic", "10.77.0.2", "-project",
            (secondaryShow / "Show.vx").string()};
    args.insert(args.end(), secondaryExtra.begin(), secondaryExtra.end());
    if (!secondary.StartWrapped(
            {"/usr/bin/nsenter", "-t", holder.substr(0, holder.find('\n')), "-U", "-n", "--preserve-credentials"}, args))
        return "the Secondary did not start: " + secondary.Err();
    return "";
}

std::string TwoMachines::InPrimary(const std::string& command) const
{
    return "/usr/bin/nsenter -t " + std::to_string(primary.Pid()) + " -U -n --preserve-credentials " + command;
}
}  // namespace vxtest
