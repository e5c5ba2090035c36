// Test entry: every test program runs with its program-data and preferences folders in a
// temporary folder of its own, so no test reads or writes the user's files.
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A project loads a stage a frame here too (see ProgramRun); a test of the load's own pace
    // turns it off on its project manager.
    ::setenv("VOREXA_TEST_LOAD", "quick", 0);
    vxtest::ScopedAppFolders folders;
    return RUN_ALL_TESTS();
}
