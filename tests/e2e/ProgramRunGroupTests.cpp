// The run harness itself: what a wrapper starts beside the program (a stand-in peer put in the
// background) is in the run's process group and must not outlive the run; what escapes the group
// is still found at the test program's end.
#include "e2e/ProgramRun.h"
#include "support/LeftoverProcesses.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A run started again after its first start ended (a driver's retry) ends what the first
// start's wrapper left beside the program.
TEST(ProgramRunGroup, AStartAfterOneThatEndedEndsWhatThatStartLeftBesideTheProgram)
{
    vxtest::ProgramRun run;
    const fs::path pidFile = run.Folder().Path() / "stand-in.pid";
    ASSERT_TRUE(run.StartWrapped({"/bin/sh", "-c", "sleep 600 & echo $! >\"$0\"; exec \"$@\"", pidFile.string()},
                                 {"-headless", "-frames", "1"}));
    ASSERT_TRUE(run.Wait(120s)) << run.Err();
    pid_t standIn = 0;
    std::ifstream(pidFile) >> standIn;
    ASSERT_GT(standIn, 0);
    ASSERT_TRUE(Alive(standIn));
    ASSERT_TRUE(run.Start({"-headless", "-frames", "1"}));
    const bool ended = vxtest::StepUntil([&] { return !Alive(standIn); }, [] { std::this_thread::sleep_for(10ms); }, 30s);
    if (!ended) ::kill(standIn, SIGKILL);
    EXPECT_TRUE(ended) << "the first start's stand-in " << standIn << " outlived it";
    ASSERT_TRUE(run.Wait(120s)) << run.Err();
}

// What a test starts carries the test program's mark wherever it goes: a daemon that left its
// parent's process group and session is still found, with its command line, at the program's
// end check.
TEST(ProgramRunGroup, ADaemonThatLeftTheRunsGroupIsStillFoundByItsMark)
{
    vxtest::TempFolder folder;
    const fs::path pidFile = folder / "daemon.pid";
    // setsid -f forks into a new session: neither the group kill nor the shell's end reaches it.
    ASSERT_EQ(std::system(("setsid -f /bin/sh -c 'echo $$ >\"$0\"; exec sleep 600' " + pidFile.string()).c_str()), 0);
    pid_t daemon = 0;
    ASSERT_TRUE(vxtest::StepUntil([&] { return (std::ifstream(pidFile) >> daemon) && daemon > 0; },
                                  [] { std::this_thread::sleep_for(10ms); }, 30s));
    // The shell writes its pid before it execs sleep, so the command line may still be the
    // shell's for a moment: look again until the exec has happened.
    std::vector<vxtest::MarkedProcess> found;
    auto it = found.cend();
    vxtest::StepUntil(
        [&] {
            found = vxtest::ProcessesMarkedWith(vxtest::kOwnerVariable, std::to_string(::getpid()));
            it = std::find_if(found.cbegin(), found.cend(), [&](const vxtest::MarkedProcess& p) { return p.pid == daemon; });
            return it != found.cend() && it->command == "sleep 600";
        },
        [] { std::this_thread::sleep_for(10ms); }, 30s);
    ::kill(daemon, SIGKILL);
    ASSERT_NE(it, found.cend()) << "the daemon " << daemon << " was not found by its mark";
    EXPECT_EQ(it->command, "sleep 600");
    EXPECT_TRUE(vxtest::StepUntil([&] { return !Alive(daemon); }, [] { std::this_thread::sleep_for(10ms); }, 30s));
    // An ended process is no leftover.
    const std::vector<vxtest::MarkedProcess> after =
        vxtest::ProcessesMarkedWith(vxtest::kOwnerVariable, std::to_string(::getpid()));
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const vxtest::MarkedProcess& p) { return p.pid == daemon; }));
}

// A test program that leaves a process behind fails, names it and ends it. The test runs its
// own program again with only itself, asked to leave a daemon.
TEST(ProgramRunGroup, ATestProgramThatLeavesAProcessBehindFailsAndEndsIt)
{
    if (std::getenv("VX_TEST_LEAVE_A_DAEMON"))
    {
        ASSERT_EQ(std::system("setsid -f sleep 611"), 0);
        return;
    }
    vxtest::TempFolder folder;
    const fs::path out = folder / "out.txt";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status = std::system(("VX_TEST_LEAVE_A_DAEMON=1 '" + self +
                                    "' --gtest_filter=ProgramRunGroup.ATestProgramThatLeavesAProcessBehindFailsAndEndsIt >'" +
                                    out.string() + "' 2>&1")
                                       .c_str());
    const std::string text = vxtest::ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << "the test itself passed: " << text;
    EXPECT_NE(text.find("A process this test program started outlived it: "), std::string::npos) << text;
    EXPECT_NE(text.find(" sleep 611"), std::string::npos) << text;
    // It was ended: no such sleep is left.
    EXPECT_TRUE(vxtest::StepUntil([] { return std::system("pgrep -f '^sleep 611$' >/dev/null") != 0; },
                                  [] { std::this_thread::sleep_for(10ms); }, 30s));
}
