// Processes a test program started that are still running when it ends: every process it
// starts inherits a mark in its environment (the program's own process id), so what outlives
// it is found wherever it went (another process group, a daemon's double fork, a namespace).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest
{
// The variable that carries the mark.
inline constexpr const char* kOwnerVariable = "VX_TEST_OWNER";

struct MarkedProcess
{
    pid_t pid = 0;
    std::string command; // its command line, arguments joined by spaces
};

// The running processes other than this one and those skipped whose environment holds
// name=value (zombies have ended and are left out).
std::vector<MarkedProcess> ProcessesMarkedWith(const std::string& name, const std::string& value,
                                               const std::vector<pid_t>& skipped = {});

// The processes marked so that still run after a short grace (a group just sent SIGKILL is
// still going down), each killed and returned.
std::vector<MarkedProcess> EndMarkedProcesses(const std::string& name, const std::string& value,
                                              const std::vector<pid_t>& skipped = {});

// Marks this process as the owner of what it starts from now on.
void MarkChildrenAsOwned();

// At the end of the test program: the processes it started that still run, each named on
// stderr and killed. Returns how many there were.
int EndLeftoverProcesses();
}  // namespace vxtest
