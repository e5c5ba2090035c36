#include "support/LeftoverProcesses.h"

#include "support/TestFolders.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vxtest
{
namespace
{
bool Ended(const std::string& pid)
{
    // The state follows the command name, which may hold spaces and parentheses.
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}
}  // namespace

std::vector<MarkedProcess> ProcessesMarkedWith(const std::string& name, const std::string& value,
                                               const std::vector<pid_t>& skipped)
{
    std::vector<MarkedProcess> found;
    const std::string entry = name + "=" + value;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec))
    {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        if (std::find(skipped.begin(), skipped.end(), static_cast<pid_t>(std::atoi(pid.c_str()))) != skipped.end())
            continue;
        const std::string environment = ReadFile(e.path() / "environ");
        bool marked = false;
        for (size_t start = 0; start < environment.size() && !marked;)
        {
            size_t end = environment.find('\0', start);
            if (end == std::string::npos) end = environment.size();
            marked = environment.compare(start, end - start, entry) == 0;
            start = end + 1;
        }
        if (!marked || Ended(pid)) continue;
        std::string command = ReadFile(e.path() / "cmdline");
        while (!command.empty() && command.back() == '\0') command.pop_back();
        for (char& c : command)
            if (c == '\0') c = ' ';
        found.push_back({static_cast<pid_t>(std::atoi(pid.c_str())), command});
    }
    return found;
}

void MarkChildrenAsOwned() { ::setenv(kOwnerVariable, std::to_string(::getpid()).c_str(), 1); }

std::vector<MarkedProcess> EndMarkedProcesses(const std::string& name, const std::string& value,
                                              const std::vector<pid_t>& skipped)
{
    // A process in the middle of an exec shows an empty environment for a moment (a daemon that
    // forks and then runs its program, on a loaded machine): nothing is taken as gone until two
    // looks 50 ms apart both find nothing.
    std::vector<MarkedProcess> left = ProcessesMarkedWith(name, value, skipped);
    int emptyLooks = left.empty() ? 1 : 0;
    for (int step = 0; step < 60 && emptyLooks < 2; ++step)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = ProcessesMarkedWith(name, value, skipped);
        emptyLooks = left.empty() ? emptyLooks + 1 : 0;
    }
    for (const MarkedProcess& p : left) ::kill(p.pid, SIGKILL);
    return left;
}

int EndLeftoverProcesses()
{
    const std::vector<MarkedProcess> left = EndMarkedProcesses(kOwnerVariable, std::to_string(::getpid()));
    for (const MarkedProcess& p : left)
        std::fprintf(stderr, "A process this test program started outlived it: %d %s\n", static_cast<int>(p.pid),
                     p.command.c_str());
    return static_cast<int>(left.size());
}
}  // namespace vxtest
