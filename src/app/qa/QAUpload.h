// The submission of a QA report to the outside test-management service (Testmo) through its
// command-line client: the client program is started with an argument vector (never a shell),
// in a process group of its own, with a time limit, on a thread of its own; the API token
// reaches it only through its environment. Without a configured client nothing is started.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class MachineEntry;
class QATestRunner;
struct VersionInfo;

// Where the client is and what it is told. Read from the preferences "TestmoClient" (the
// client program, a path or a name looked up in PATH; empty: no client, nothing is submitted),
// "TestmoInstance" (the service's address), "TestmoConfig" (the configuration name),
// "TestmoToken" (the API token) and "TestmoTimeoutSeconds" (default 600).
struct QaSubmissionSettings
{
    std::string client;
    std::string instance;
    std::string config;
    std::string token;
    std::chrono::milliseconds timeout{std::chrono::seconds(600)};
};
QaSubmissionSettings ReadQaSubmissionSettings();

// A machine as the tags see it.
struct QaTagMachine
{
    bool local = false;
    bool connected = false;  // the data connection (ignored for the local machine)
    int role = 0;            // MachineRole
    std::string machineName;
};

// A tag as the service receives it: every byte outside [A-Za-z0-9_.-] becomes "_", so that a
// peer's machine name can never be read as an option or anything else.
std::string SanitizeQaTag(std::string_view text);
// "P <name>" for the local machine, "<role letter> <name>" for another connected machine,
// nothing for the others; in list order, sanitised.
std::vector<std::string> BuildQaTags(const std::vector<QaTagMachine>& machines);
// The machine list as the tags see it (element 0 is this machine).
std::vector<QaTagMachine> CurrentQaTagMachines();

// The client's whole argument vector (argv[0] is the client):
//   <client> automation:run:submit --instance <address> --project-id 2
//   --name "Vorexa M.m.p-<build tag>" --config <name> --source AR-<report stem>
//   --milestone "Vorexa <next version>" --tags <tag>... --results <report>
// The next version is M.(m+1).0 for testmoMode 0 ("Major release"), M.m.(p+1) for 1.
std::vector<std::string> BuildTestmoArguments(const QaSubmissionSettings& settings, const VersionInfo& version,
                                              int testmoMode, const std::filesystem::path& reportPath,
                                              const std::vector<std::string>& tags);
// The argument vector as one line for the log (values with blanks or quotes in double quotes).
std::string QaCommandLineText(const std::vector<std::string>& argv);

// Starts the submission of the runner's report (Primary, testmoMode 0 or 1): logs the command,
// sets uploadState to Submitting, shows the busy message and starts the submission thread.
// Without a configured client it logs why and leaves uploadState Idle.
void SubmitQaReport(QATestRunner& runner);

// The application's per-frame step before the runner's: a submission that has ended is logged
// ("Submitted to Testmo" only for the client's exit status 0), its thread joined and the busy
// message removed. True when no submission is in progress, i.e. the runner may run.
bool FinishQaSubmission(QATestRunner& runner);

// Ends a submission still running (its client's process group is killed) and joins its thread;
// the shut-down calls it before the runner goes.
void StopQaSubmission(QATestRunner& runner);
