// The built program stopped from outside, as a terminal (Ctrl+C, a closed terminal) or a service
// manager stops it: it closes in its own order, ends with status 0 and leaves no shared memory.
// A broken pipe on the way does not end it.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The last start-up line: the run loop has begun (the first frame writes the log).
constexpr const char* kStartedLine = "Workspace layout successfully loaded.";

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

struct StopCase
{
    int signal;
    const char* name;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
}

class ProgramStopSignal : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(ProgramStopSignal, ClosesInOrderWithStatusZeroAndRemovesItsSharedMemory)
{
    const StopCase& c = GetParam();
    vxtest::ProgramRun run;
    if (!run.UseOwnSharedMemory()) GTEST_SKIP() << "no mount namespace for a /dev/shm of the run's own";
    ASSERT_TRUE(run.Start({"-headless"}));
    ASSERT_TRUE(run.WaitForLog(kStartedLine, 120s)) << run.Err() << run.LatestLog();
    // The run-data block is there while the program runs.
    EXPECT_EQ(FilesIn(run.SharedMemoryDir()), std::vector<std::string>{"VXRunShData"});
    // A broken pipe (a peer's socket or a reader that went) is reported to the write that
    // met it; it never ends the program.
    run.Signal(SIGPIPE);

    run.Signal(c.signal);
    ASSERT_TRUE(run.Wait(60s)) << run.LatestLog();
    EXPECT_EQ(run.TermSignal(), 0);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find(std::string(c.name) + " received: closing the program"), std::string::npos) << log;
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    EXPECT_NE(run.ConsoleLog().find("Closing application"), std::string::npos);
    EXPECT_TRUE(FilesIn(run.SharedMemoryDir()).empty());
    // Nothing unsaved in a fresh start: no recovery copy.
    EXPECT_FALSE(fs::exists(run.DataDir() / "recovery"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStopSignal,
                         ::testing::Values(StopCase{SIGINT, "SIGINT"}, StopCase{SIGTERM, "SIGTERM"},
                                           StopCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// An open project without changes: the close asks nothing, the project's own file stays as it was.
TEST(ProgramStop, OpenProjectClosesWithoutQuestionAndKeepsItsFile)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "show" / "show.vx";
    const std::string text = "{\"Version\": \"4.0.0-0-g0\"}";
    vxtest::WriteFile(project, text);
    ASSERT_TRUE(run.Start({"-headless", "-project", project.string()}));
    // The log follows the project into its "Logs" folder.
    const fs::path logs = project.parent_path() / "Logs";
    ASSERT_TRUE(run.WaitForLog("Loading project file", 120s, logs)) << run.Err() << run.LatestLog();

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s)) << vxtest::ProgramRun::LatestLogIn(logs);
    EXPECT_EQ(run.TermSignal(), 0);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_NE(vxtest::ProgramRun::LatestLogIn(logs).find("Application closing"), std::string::npos);
    EXPECT_EQ(vxtest::ReadFile(project), text);
    EXPECT_FALSE(fs::exists(run.DataDir() / "recovery"));
}

// A second stop signal while the first close runs ends the process at once, by that signal.
TEST(ProgramStop, SecondSignalEndsTheProcessAtOnce)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    ASSERT_TRUE(run.Start({"-headless"}));
    ASSERT_TRUE(run.WaitForLog(kStartedLine, 120s)) << run.Err() << run.LatestLog();
    // Two different signals, so that neither is merged into the other while both wait to be
    // delivered; the close takes at least its 100 ms pause, so the second meets it under way.
    run.Signal(SIGTERM);
    run.Signal(SIGINT);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_TRUE(run.TermSignal() == SIGINT || run.TermSignal() == SIGTERM) << run.TermSignal() << " " << run.ExitCode();
    EXPECT_EQ(run.LatestLog().find("Application closing"), std::string::npos);
}
