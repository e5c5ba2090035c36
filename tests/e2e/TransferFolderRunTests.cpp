// The built program's projects folder for the cluster: the write-test files that Primaries
// left in it are gone after a start, and nothing else of the folder is touched.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramTransferFolder, AStartRemovesTheWriteTestsLeftInTheProjectsFolder)
{
    vxtest::ProgramRun run;
    const fs::path projects = run.Folder().Path() / "Vornet projects";
    vxtest::WriteFile(projects / "_accessCheck_10005.test", "_accessCheck_10005.test");
    vxtest::WriteFile(projects / "_accessCheck_1921680140.test", "_accessCheck_1921680140.test");
    vxtest::WriteFile(projects / "Show" / "Show.vx", "{}");
    vxtest::WriteFile(projects / "Show" / "inner.test", "kept: not directly in the folder");
    vxtest::WriteFile(projects / "notes.txt", "kept");
    vxtest::WriteFile(run.ConfigDir() / "preferences.json",
                      "{\"VornetProjectsPath\": \"" + projects.string() + "\"}");
    ASSERT_TRUE(run.Run({"-headless", "-frames", "3"}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_FALSE(fs::exists(projects / "_accessCheck_10005.test"));
    EXPECT_FALSE(fs::exists(projects / "_accessCheck_1921680140.test"));
    EXPECT_TRUE(fs::exists(projects / "Show" / "Show.vx"));
    EXPECT_TRUE(fs::exists(projects / "Show" / "inner.test"));
    EXPECT_EQ(vxtest::ReadFile(projects / "notes.txt"), "kept");
}
