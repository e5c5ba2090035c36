// The crash reporter: the archive's name and the user texts, and the package itself written by
// a real program that dies of an uncaught exception or a null write, listed by 7-Zip.
#include "app/CrashReporter.h"
#include "core/util/CrashPackage.h"
#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "platform/ProcessLauncher.h"
#include "support/TestFolders.h"
#include "support/ZipListing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <set>

namespace fs = std::filesystem;

TEST(CrashReporter, TheArchiveIsNamedAfterTheLogFile)
{
    EXPECT_EQ(CrashDumpZipPath("/shows/Gala/crashDumps", "20240305_140709"),
              fs::path("/shows/Gala/crashDumps/crash_20240305_140709.zip"));
}

TEST(CrashReporter, TheUserNameNeedsBothNames)
{
    struct Case
    {
        const char* first;
        const char* last;
        const char* name;
    };
    for (const Case& c : {Case{"First", "Last", "First Last"}, Case{"First", "", "your name"},
                          Case{"", "Last", "your name"}, Case{"", "", "your name"}})
        EXPECT_EQ(CrashReportUserName(c.first, c.last), c.name) << c.first << "/" << c.last;
    EXPECT_EQ(CrashReportUserEmail(""), "your email");
    EXPECT_EQ(CrashReportUserEmail("a@b.example"), "a@b.example");
}

// A run without the reporter (-no_bugsplat) keeps the project's request without acting on it;
// the first set-up, as the web service's confirmed contact makes it, arms it. This suite's
// process makes the reporter here only.
TEST(CrashReporter, TheFirstSetUpArmsWhatTheLastProjectChangeAsked)
{
    // Run with the whole program's tests in one process, another test may have made it first.
    if (CrashReporterExists()) GTEST_SKIP() << "a reporter exists already in this process";
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    const fs::path project = folder.Path() / "Gala" / "Gala.vx";
    vxtest::WriteFile(project, "{}");
    SetCurrentProjectPath(project);
    UpdateCrashDumpZipPath();
    EXPECT_FALSE(CrashPackageArmed());
    EXPECT_FALSE(fs::exists(project.parent_path() / "crashDumps"));

    InitCrashReporter();
    EXPECT_TRUE(CrashReporterExists());
    EXPECT_TRUE(CrashPackageArmed());
    EXPECT_EQ(ArmedCrashArchive().parent_path(), project.parent_path() / "crashDumps");
    EXPECT_EQ(ArmedCrashArchive().filename().string().rfind("crash_", 0), 0u) << ArmedCrashArchive();
    EXPECT_TRUE(fs::is_directory(project.parent_path() / "crashDumps"));
    EXPECT_TRUE(log.Contains("Crash reporter set up")) << log.Text();
    // A second set-up only refreshes the user texts.
    log.Reset();
    InitCrashReporter();
    EXPECT_TRUE(log.Contains("Crash reporter set up"));
    EXPECT_FALSE(log.Contains("Crash reports go to"));
    DisarmCrashPackage();
    SetCurrentProjectPath({});
}

// Under the thread sanitizer vfork runs as a fork, whose set-up in the child allocates inside the
// signal handler (the program's own build does not), and the sanitizer takes a segmentation fault
// no handler of the program takes and ends the process by a status instead of the signal. The
// thrower runs without either there, so that it dies as it does in the program.
class SanitizerVforkAllowance
{
public:
    SanitizerVforkAllowance()
    {
#if defined(__SANITIZE_THREAD__)
        const char* options = std::getenv("TSAN_OPTIONS");
        mHad = options != nullptr;
        mOld = options ? options : "";
        setenv("TSAN_OPTIONS", (mOld + (mOld.empty() ? "" : ":") + "report_signal_unsafe=0:handle_segv=0").c_str(), 1);
#endif
    }
    ~SanitizerVforkAllowance()
    {
#if defined(__SANITIZE_THREAD__)
        if (mHad) setenv("TSAN_OPTIONS", mOld.c_str(), 1);
        else unsetenv("TSAN_OPTIONS");
#endif
    }

private:
    std::string mOld;
    bool mHad = false;
};

// The dying program packs the files it was given and still ends by its signal.
TEST(CrashPackage, AFatalEndLeavesTheZipAndTheSignal)
{
    const SanitizerVforkAllowance allowance;
    struct Case
    {
        const char* mode;
        int signal;
    };
    for (const Case& c : {Case{"throw", SIGABRT}, Case{"segv", SIGSEGV}, Case{"overflow", SIGSEGV}})
    {
        vxtest::TempFolder folder;
        const fs::path log = folder.Path() / "Logs" / "log_20260315_120000.log";
        const fs::path project = folder.Path() / "show.vx";
        vxtest::WriteFile(log, "a line of the log\n");
        vxtest::WriteFile(project, "{}");
        const fs::path zip = folder.Path() / "crashDumps" / "crash_20260315_120000.zip";
        fs::create_directories(zip.parent_path());
        const vxplatform::ProcessResult run = vxplatform::ProcessLauncher::Run(
            {VX_CRASH_THROWER, c.mode, zip.string(), log.string(), project.string()}, std::chrono::seconds(120));
        ASSERT_TRUE(run.started) << c.mode;
        EXPECT_EQ(run.signal, c.signal) << c.mode << " exit " << run.exitCode << " " << run.err;
        EXPECT_EQ(vxtest::ZipEntries(zip), (std::set<std::string>{"log_20260315_120000.log", "show.vx"})) << c.mode;
        if (c.signal == SIGABRT)
        {
            EXPECT_NE(run.err.find("Terminating due to uncaught exception, type: std::runtime_error"), std::string::npos)
                << run.err;
        }
    }
}

TEST(CrashPackage, NothingArmedNoZip)
{
    const SanitizerVforkAllowance allowance;
    vxtest::TempFolder folder;
    const fs::path zip = folder.Path() / "crash.zip";
    // An empty file list disarms: the program dies as before and leaves nothing.
    const vxplatform::ProcessResult run =
        vxplatform::ProcessLauncher::Run({VX_CRASH_THROWER, "segv", zip.string(), ""}, std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_FALSE(fs::exists(zip));
}
