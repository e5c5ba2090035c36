// The built program killed by a fatal signal: it leaves the crash zip of its log and project in
// the project's "crashDumps" folder and still ends by that signal; with -no_bugsplat it leaves
// none.
#include "e2e/ProgramRun.h"
#include "support/ZipListing.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::vector<fs::path> CrashZips(const fs::path& folder)
{
    std::vector<fs::path> zips;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("crash_", 0) == 0 && e.path().extension() == ".zip")
            zips.push_back(e.path());
    return zips;
}
}

TEST(CrashReporterRun, ASegmentationFaultLeavesTheCrashZip)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "show" / "show.vx";
    vxtest::WriteFile(project, "{\"Version\": \"4.0.0-0-g0\"}");
    // The user's name and address as the web service confirmed them go into the report.
    vxtest::WriteFile(run.ConfigDir() / "preferences.json",
                      R"({"FirstName": "Ada", "LastName": "Lovelace", "UserEmail": "ada@example.org"})");
    ASSERT_TRUE(run.Start({"-headless", "-project", project.string()}));
    const fs::path logs = project.parent_path() / "Logs";
    // The package follows the project: its folder is named once the project's log is there.
    const fs::path dumps = project.parent_path() / "crashDumps";
    ASSERT_TRUE(run.WaitForLog("Crash reports go to \"" + dumps.string(), 120s, logs))
        << run.Err() << vxtest::ProgramRun::AllLogsIn(logs);
    ASSERT_TRUE(run.WaitForLog("Loading project file", 120s, logs)) << vxtest::ProgramRun::AllLogsIn(logs);

    run.Signal(SIGSEGV);
    ASSERT_TRUE(run.Wait(120s));
    EXPECT_EQ(run.TermSignal(), SIGSEGV) << run.ExitCode();
    const std::vector<fs::path> zips = CrashZips(dumps);
    ASSERT_EQ(zips.size(), 1u) << vxtest::ProgramRun::AllLogsIn(logs);
    const std::set<std::string> entries = vxtest::ZipEntries(zips.front());
    EXPECT_TRUE(entries.count("show.vx")) << testing::PrintToString(entries);
    EXPECT_TRUE(entries.count("crashReport.txt")) << testing::PrintToString(entries);
    // The log file the archive is named after is in it.
    const std::string stamp = zips.front().stem().string().substr(6);
    EXPECT_TRUE(entries.count("log_" + stamp + ".log")) << stamp << " " << testing::PrintToString(entries);
    // The report's note, unpacked by 7-Zip itself.
    const fs::path unpacked = run.Folder().Path() / "unpacked";
    const vxplatform::ProcessResult extract = vxplatform::ProcessLauncher::Run(
        {"7z", "x", "-y", "-o" + unpacked.string(), zips.front().string(), "crashReport.txt"}, 60s);
    ASSERT_TRUE(extract.Succeeded()) << extract.out << extract.err;
    const std::string note = vxtest::ReadFile(unpacked / "crashReport.txt");
    EXPECT_NE(note.find("User: Ada Lovelace\n"), std::string::npos) << note;
    EXPECT_NE(note.find("E-mail: ada@example.org\n"), std::string::npos) << note;
}

TEST(CrashReporterRun, WithoutTheReporterNoZipIsLeft)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "show" / "show.vx";
    vxtest::WriteFile(project, "{\"Version\": \"4.0.0-0-g0\"}");
    ASSERT_TRUE(run.Start({"-headless", "-no_bugsplat", "-project", project.string()}));
    const fs::path logs = project.parent_path() / "Logs";
    ASSERT_TRUE(run.WaitForLog("Loading project file", 120s, logs)) << run.Err() << run.LatestLog();
    run.Signal(SIGSEGV);
    ASSERT_TRUE(run.Wait(120s));
    EXPECT_EQ(run.TermSignal(), SIGSEGV);
    EXPECT_FALSE(fs::exists(project.parent_path() / "crashDumps"));
    EXPECT_TRUE(CrashZips(run.DataDir() / "crashDumps").empty());
    EXPECT_EQ(vxtest::ProgramRun::AllLogsIn(logs).find("Crash reporter set up"), std::string::npos);
}
