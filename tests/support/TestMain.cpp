// Test entry: every test program runs with its program-data and preferences folders in a
// temporary folder of its own, so no test reads or writes the user's files.
#include "support/TestFolders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::ScopedAppFolders folders;
    return RUN_ALL_TESTS();
}
