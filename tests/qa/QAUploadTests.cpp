// The report's submission: the client's argument vector and tags, and a real client (a small
// script) run on the submission thread: its arguments and token as it received them, a non-zero
// exit that is no submission, a hung client whose whole process group is ended at the time
// limit, and no client configured, which starts nothing.
#include "app/qa/QAUpload.h"

#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/VersionInfo.h"
#include "app/qa/QATestRunner.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const fs::path kTestmoClient = fs::path(VX_TEST_DATA_DIR) / "qa" / "testmo_client.sh";

// One line of the record stands for one argument, so an argument holding a line break would count
// as two. An empty text gives an empty vector, and a final newline adds no empty entry.
std::vector<std::string> ClientArgLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fixture works on process-wide state: environment variables, preferences, the program version
// and the machine list. SetUp fills these before a test submits, because the client inherits the
// environment at its start. A test changes a setting only between SetUp and SubmitQaReport.
class QASubmission : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is a prefix, not a file: the tests read what the client left behind at this path
        // plus ".args", ".token" or ".child".
        record = (folders.Folder().Path() / "client").string();
        ::setenv("QA_CLIENT_RECORD", record.c_str(), 1);
        ::unsetenv("QA_CLIENT_EXIT");
        ::unsetenv("QA_CLIENT_HANG");
        SetProgramVersion("2.3.7-beta");
        SetPreferenceString("TestmoClient", kTestmoClient.string());
        SetPreferenceString("TestmoInstance", "https://qa.example");
        // The space, semicolon and quotes are deliberate: a shell would split or interpret them,
        // so the value arrives intact only if it is passed as a single argument.
        SetPreferenceString("TestmoConfig", "Linux; \"nightly\"");
        SetPreferenceString("TestmoToken", kToken);
        // The folder name holds a space, so the results path also shows whether an argument is
        // passed on whole.
        runner.reportPath = folders.Folder().Path() / "run folder" / "20240501-aqaTestResults.xml";
        runner.testmoMode = 1;
        // The list keeps a pointer to a member of this fixture, so TearDown has to clear it before
        // the fixture is destroyed.
        MachineEntryList().push_back(&local);
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test while its client still runs, so the submission is
        // stopped first, before the machine list and the runner go away.
        StopQaSubmission(runner);
        MachineEntryList().clear();
        SetProgramVersion(ProgramBuildText());
        ::unsetenv("QA_CLIENT_RECORD");
        ::unsetenv("QA_CLIENT_EXIT");
        ::unsetenv("QA_CLIENT_HANG");
    }
    // Submits and runs the per-frame step until the submission has ended.
    bool SubmitAndFinish()
    {
        SubmitQaReport(runner);
        // FinishQaSubmission gives false while the client runs and is polled about every 5 ms.
        // Callers assert the result, since the later checks read files that are complete only
        // after the end.
        return vxtest::StepUntil([&] { return FinishQaSubmission(runner); },
                                 [] { std::this_thread::sleep_for(5ms); });
    }

    static constexpr const char* kToken = "testmo_api_abcdefgh1234567890";
    // Members are destroyed in reverse order, so the folders declared first outlive the log, the
    // runner and the machine entry.
    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    QATestRunner runner;
    StandInMachineEntry local;
    std::string record;
};
}  // namespace

TEST(QASubmissionArguments, NextVersionNameAndTagsAsTheServiceReadsThem)
{
    const VersionInfo version = ParseVersionInfo("2.3.7-beta");
    QaSubmissionSettings settings;
    settings.client = "/opt/testmo/bin/testmo";
    settings.instance = "https://qa.example";
    settings.config = "Linux";
    const fs::path report = "/shows/run/20240501-aqaTestResults.xml";
    // Mode 0 raises the middle number and clears the last, 2.3.7 to 2.4.0; mode 1 below raises the
    // last, to 2.3.8. The milestone drops "-beta", while the run's name keeps it.
    const std::vector<std::string> major = BuildTestmoArguments(settings, version, 0, report, {"P_Main_PC"});
    EXPECT_EQ(major, (std::vector<std::string>{"/opt/testmo/bin/testmo", "automation:run:submit", "--instance",
                                               "https://qa.example", "--project-id", "2", "--name",
                                               "Vorexa 2.3.7-beta", "--config", "Linux", "--source",
                                               "AR-20240501-aqaTestResults", "--milestone", "Vorexa 2.4.0",
                                               "--tags", "P_Main_PC", "--results", report.string()}));
    const std::vector<std::string> patch = BuildTestmoArguments(settings, version, 1, report, {});
    EXPECT_EQ(patch[13], "Vorexa 2.3.8");
    // Without tags the option stays but has no values, so "--results" follows directly at index
    // 15.
    EXPECT_EQ(patch[14], "--tags");
    EXPECT_EQ(patch[15], "--results");

    // Tags: the local machine as P, connected others by their role's letter, the rest left
    // out; nothing but [A-Za-z0-9_.-] survives, so a name can never become an option or a
    // command.
    const std::vector<QaTagMachine> machines = {
        {true, false, MachineRole_Primary, "Main PC"},
        {false, true, MachineRole_Secondary, "Render Node 2"},
        {false, false, MachineRole_Editor, "Offline"},
        {false, true, MachineRole_Backup, "a&b|c;$(rm -rf ~)\"x\"\xC3\xA9"},
        {false, true, MachineRole_Editor, "ed.it-1_x"},
    };
    // Each byte outside the set becomes its own underscore and runs are not merged: ";$(" gives
    // three, and the closing quote plus the two bytes of the accented letter give the last three.
    EXPECT_EQ(BuildQaTags(machines), (std::vector<std::string>{"P_Main_PC", "S_Render_Node_2",
                                                              "B_a_b_c___rm_-rf____x___", "E_ed.it-1_x"}));
    // Leading hyphens survive the sanitizing itself. It is the role letter and underscore put in
    // front by BuildQaTags that keep a tag from starting like an option.
    EXPECT_EQ(SanitizeQaTag("--results=/etc"), "--results__etc");
}

TEST_F(QASubmission, TheClientGetsItsArgumentsAndTheTokenOnlyInItsEnvironment)
{
    ASSERT_TRUE(SubmitAndFinish());
    EXPECT_EQ(runner.uploadState.load(), UploadState_Idle);
    EXPECT_FALSE(runner.uploadThread);
    const std::vector<std::string> args = ClientArgLines(vxtest::ReadFile(record + ".args"));
    // The built vector has 18 entries with one tag; the client's record leaves out its own path,
    // so 17 remain and each index is one lower than in the vector.
    ASSERT_EQ(args.size(), 17u) << vxtest::ReadFile(record + ".args");
    EXPECT_EQ(args[0], "automation:run:submit");
    EXPECT_EQ(args[8], "Linux; \"nightly\"");  // one argument, as typed: no shell splits or runs it
    EXPECT_EQ(args[12], "Vorexa 2.3.8");
    EXPECT_EQ(args[14], "P_" + SanitizeQaTag(StandInMachineEntry::ComputerName()));
    EXPECT_EQ(args[16], runner.reportPath.string());
    EXPECT_EQ(vxtest::ReadFile(record + ".token"), kToken);
    EXPECT_TRUE(log.Contains("Submitting to Testmo..."));
    EXPECT_TRUE(log.Contains("Submitted to Testmo"));
    EXPECT_TRUE(log.Contains("automation:run:submit --instance https://qa.example"));
    // The command line is logged, as the check above shows, so a token passed as an argument would
    // turn up here.
    EXPECT_FALSE(log.Contains(kToken));
}

TEST_F(QASubmission, ANonZeroExitIsNoSubmission)
{
    ::setenv("QA_CLIENT_EXIT", "3", 1);
    ASSERT_TRUE(SubmitAndFinish());
    // The message carries both the exit code and the client's own output, "client done".
    EXPECT_TRUE(log.Contains("Failed to submit to Testmo (the client ended with exit code 3: client done"));
    // The failure text says "submit to", not "Submitted to", so it cannot satisfy this search by
    // accident.
    EXPECT_FALSE(log.Contains("Submitted to Testmo"));
    EXPECT_EQ(runner.uploadState.load(), UploadState_Idle);
}

TEST_F(QASubmission, AHungClientIsEndedWithItsGroupAtTheTimeLimit)
{
    ::setenv("QA_CLIENT_HANG", "1", 1);
    SetPreferenceString("TestmoTimeoutSeconds", "1");
    SubmitQaReport(runner);
    // The state is already set when SubmitQaReport returns, so the runner cannot mistake a
    // submission just begun for none.
    EXPECT_EQ(runner.uploadState.load(), UploadState_Submitting);
    EXPECT_FALSE(FinishQaSubmission(runner));  // the runner waits meanwhile
    ASSERT_TRUE(vxtest::StepUntil([&] { return FinishQaSubmission(runner); },
                                  [] { std::this_thread::sleep_for(5ms); }));
    EXPECT_TRUE(log.Contains("Failed to submit to Testmo (the client did not end within 1 s"));
    // The client's own child went with it.
    const pid_t child = std::atoi(vxtest::ReadFile(record + ".child").c_str());
    // A missing or empty record makes atoi give 0. Without this stop, the check below would look
    // up process 0, find no stat text and pass without having tested anything.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(vxtest::StepUntil(
        [&] {
            const std::string stat = vxtest::ReadFile("/proc/" + std::to_string(child) + "/stat");
            // An empty text means the process is gone; state Z means it has ended but has not been
            // reaped by its parent yet. The state follows the parenthesised command name, hence
            // the search for the closing bracket before it.
            return stat.empty() || stat.find(") Z ") != std::string::npos;
        },
        [] { std::this_thread::sleep_for(10ms); }, std::chrono::seconds(30)));
}

TEST_F(QASubmission, WithoutAClientNothingRuns)
{
    SetPreferenceString("TestmoClient", "");
    SubmitQaReport(runner);
    EXPECT_EQ(runner.uploadState.load(), UploadState_Idle);
    EXPECT_FALSE(runner.uploadThread);
    // With nothing started the step reports the end at once, so a runner waiting on it goes on.
    EXPECT_TRUE(FinishQaSubmission(runner));
    // The client writes this file when it runs, so its absence shows that no process was started.
    EXPECT_FALSE(fs::exists(record + ".args"));
    EXPECT_TRUE(log.Contains("No test-management client is configured"));
    EXPECT_FALSE(log.Contains("Submitting to Testmo..."));
}
