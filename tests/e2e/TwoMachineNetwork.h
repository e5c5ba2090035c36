// Two built programs as a cluster on a network of their own: the Primary on 10.77.0.1 in a user
// and network namespace of its own, and a machine started with -secondary on 10.77.0.2 in a
// second network namespace, joined to the first by a veth pair (va / vb), multicast routed over
// the pair on both sides. Each has its own folders and opens its own copy of a project.
#pragma once

#include "e2e/ProgramRun.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{
// False where the machine allows no user and network namespaces with veth pairs.
bool CanMakeTwoMachineNetwork();
// The wrapper that starts the Primary: it makes the namespaces and the pair, moves vb into a
// second network namespace held by a sleeping process (its id in folder/b.pid) and writes
// folder/ready once both sides are up.
std::vector<std::string> TwoMachineNetwork(const std::filesystem::path& folder);
// The computer's name, as the Primary names itself; "Root Node" when the system gives none.
std::string TwoMachineComputerName();
// Until the text is in one of the logs under the folders, the run ends or the timeout passes.
bool WaitForTextInLogs(const std::vector<std::filesystem::path>& folders, const std::string& text,
                       std::chrono::seconds timeout, const ProgramRun& run);
// The lines of the logs under the folders that carry one of the tags (e.g. "][Vornet]"), up to
// about 16,000 characters: what a failure's message shows of a machine.
std::string LogLinesTagged(const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& tags);

// The two runs with their network: Start writes both copies of the project, gives both the
// same discovery and sync channels and starts the Primary (-vornet -nic 10.77.0.1) and the
// Secondary (-secondary -nic 10.77.0.2), each with -headless -frames 100000 -project and the
// extra arguments. The holder of the second namespace is killed with the object.
class TwoMachines
{
public:
    TwoMachines();
    ~TwoMachines();
    // "" when both started, else what failed. The Secondary's copy is the Primary's unless
    // secondaryProject gives another text.
    std::string Start(const std::string& project, const std::vector<std::string>& primaryExtra = {},
                      const std::vector<std::string>& secondaryExtra = {}, const std::string& secondaryProject = "");
    // Inside the Primary's namespaces (user and network): the command line to run there.
    std::string InPrimary(const std::string& command) const;

    ProgramRun primary, secondary;
    std::filesystem::path net, primaryShow, secondaryShow;
    std::vector<std::filesystem::path> primaryLogs, secondaryLogs;
};
}  // namespace vxtest
