// Test entry: every test program runs with its program-data and preferences folders in a
// temporary folder of its own, so no test reads or writes the user's files, and with its device
// searches kept on this computer. A process it started that outlives it fails the program.
#include "support/LeftoverProcesses.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// A write to a socket or pipe whose reader went (the X client's, a peer's) reports EPIPE to
// the code that made it, as in the program. A handler rather than SIG_IGN: the programs the
// tests start through a shell get the default action back at exec.
extern "C" void OnBrokenPipe(int) {}

// Runs after the static objects made during the tests are gone (they were made after this
// was registered), so a peer a suite shares is no leftover.
void CheckLeftoverProcesses()
{
    if (vxtest::EndLeftoverProcesses() == 0) return;
    std::fflush(nullptr);
    ::_exit(1);
}
}

int main(int argc, char** argv)
{
    struct sigaction brokenPipe{};
    brokenPipe.sa_handler = OnBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &brokenPipe, nullptr);
    vxtest::MarkChildrenAsOwned();
    std::atexit(CheckLeftoverProcesses);
    ::testing::InitGoogleTest(&argc, argv);
    // A project loads a stage a frame here too (see ProgramRun); a test of the load's own pace
    // turns it off on its project manager.
    ::setenv("VOREXA_TEST_LOAD", "quick", 0);
    // The device searches broadcast on every adapter: in the tests they stay on this computer
    // unless a test, in a network of its own, clears these.
    ::setenv("VOREXA_NATNET_DISCOVERY", "127.0.0.1:1510", 0);
    ::setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 0);
    vxtest::ScopedAppFolders folders;
    return RUN_ALL_TESTS();
}
