// Test entry: every test program runs with its program-data and preferences folders in a
// temporary folder of its own, so no test reads or writes the user's files, and with its device
// searches kept on this computer.
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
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
