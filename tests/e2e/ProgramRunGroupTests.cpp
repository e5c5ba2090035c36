// The run harness itself: what a wrapper starts beside the program (a stand-in peer put in the
// background) is in the run's process group and must not outlive the run.
#include "e2e/ProgramRun.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// True while the process runs (a zombie waiting for its reaper has ended).
bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return stat >> pidText >> name >> state && state != "Z" && state != "X";
}
}  // namespace

TEST(ProgramRunGroup, AStandInStartedBesideTheProgramEndsWithTheRun)
{
    pid_t standIn = 0;
    {
        vxtest::ProgramRun run;
        const fs::path pidFile = run.Folder().Path() / "stand-in.pid";
        ASSERT_TRUE(run.StartWrapped({"/bin/sh", "-c", "sleep 600 & echo $! >\"$0\"; exec \"$@\"", pidFile.string()},
                                     {"-headless", "-frames", "1"}));
        ASSERT_TRUE(run.Wait(120s)) << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        std::ifstream(pidFile) >> standIn;
        ASSERT_GT(standIn, 0);
        ASSERT_TRUE(Alive(standIn)) << "the stand-in should still run while the run is held";
    }
    EXPECT_TRUE(vxtest::StepUntil([&] { return !Alive(standIn); }, [] { std::this_thread::sleep_for(10ms); }, std::chrono::seconds(30)))
        << "the stand-in " << standIn << " outlived its run";
    if (Alive(standIn)) ::kill(standIn, SIGKILL);
}
