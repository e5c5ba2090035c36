// Names and ends the running processes whose environment holds NAME=VALUE, other than the
// processes given (the caller and its shell): what a test run started and left behind.
// usage: vx_leftover_processes NAME VALUE [PID ...]; prints one line per process ended.
#include "support/LeftoverProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s NAME VALUE [PID ...]\n", argv[0]);
        return 2;
    }
    // The shell that runs this from a command substitution carries the mark too.
    std::vector<pid_t> skipped{::getppid()};
    for (int i = 3; i < argc; ++i) skipped.push_back(static_cast<pid_t>(std::atoi(argv[i])));
    for (const vxtest::MarkedProcess& p : vxtest::EndMarkedProcesses(argv[1], argv[2], skipped))
        std::printf("%d %s\n", static_cast<int>(p.pid), p.command.c_str());
    return 0;
}
