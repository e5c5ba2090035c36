// The Notch host in the running program: a block file that is no block library is checked when
// it becomes an asset, refused with one line, and the program runs on.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramNotchBlock, AFileThatIsNoBlockLibraryIsRefusedAndTheProgramRunsOn)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project / "Assets");
    vxtest::WriteFile(project / "Show.vx", R"({"Version":"4.0.0-dev","ProjectSettings":{"EnableFileWatcher":true}})");

    ASSERT_TRUE(run.Start({"-headless", "-frames", "6000", "-project", (project / "Show.vx").string()}));
    for (int i = 0; i < 600 && !fs::is_directory(project / "Assets" / "Notch"); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::is_directory(project / "Assets" / "Notch")) << run.LatestLog();
    vxtest::WriteFile(project / "Assets" / "Notch" / "Intro.dfxdll", "not a block library\n");

    ASSERT_TRUE(run.WaitForLog("Error: Couldn't setup Notch", 60s, project / "Logs")) << run.LatestLogIn(project / "Logs");
    // Still running, frames later.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(run.Running());
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0);
    const std::string log = vxtest::ProgramRun::LatestLogIn(project / "Logs");
    std::size_t count = 0;
    for (std::size_t at = log.find("Error: Couldn't setup Notch"); at != std::string::npos;
         at = log.find("Error: Couldn't setup Notch", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find("Intro.dfxdll"), std::string::npos) << log;
}
