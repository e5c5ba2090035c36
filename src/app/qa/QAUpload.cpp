// The QA report's submission: the client's argument vector, the tags, the submission thread
// and the per-frame step that ends it.
#include "app/qa/QAUpload.h"

#include "app/project/ProjectManager.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/VersionInfo.h"
#include "platform/ProcessLauncher.h"
#include "app/qa/QATestRunner.h"

#include <atomic>
#include <charconv>
#include <mutex>

namespace fs = std::filesystem;

namespace
{
// What the submission thread leaves for the main thread's log line.
struct SubmissionOutcome
{
    std::mutex mutex;
    std::string detail;
    std::atomic<bool> stop{false};
};
SubmissionOutcome& Outcome()
{
    static SubmissionOutcome outcome;
    return outcome;
}

bool IsTagCharacter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

std::string Preference(const char* name)
{
    std::string value;
    GetPreferenceString(name, value, false);
    return value;
}

// The client's run on the submission thread: only its exit status 0 counts as submitted.
void RunClient(QATestRunner* runner, std::vector<std::string> argv, std::vector<std::string> environment,
               std::chrono::milliseconds timeout)
{
    SubmissionOutcome& outcome = Outcome();
    std::string detail;
    int32_t state = UploadState_Failed;
    try
    {
        const vxplatform::ProcessResult result =
            vxplatform::ProcessLauncher::Run(argv, timeout, &outcome.stop, {}, &environment);
        if (!result.started)
            detail = "the client \"" + argv[0] + "\" could not be started";
        else if (result.timedOut)
            detail = "the client did not end within " + std::to_string(timeout.count() / 1000) + " s and was stopped";
        else if (result.stopped)
            detail = "the submission was stopped";
        else if (result.signal != 0)
            detail = "the client ended by signal " + std::to_string(result.signal);
        else if (result.exitCode != 0)
            detail = "the client ended with exit code " + std::to_string(result.exitCode);
        else
            state = UploadState_Submitted;
        if (state != UploadState_Submitted && !result.err.empty())
            detail += ": " + result.err.substr(0, 512);
    }
    catch (const std::exception& e)
    {
        detail = e.what();
    }
    {
        std::lock_guard lock(outcome.mutex);
        outcome.detail = detail;
    }
    runner->uploadState.exchange(state);
}
}  // namespace

QaSubmissionSettings ReadQaSubmissionSettings()
{
    QaSubmissionSettings settings;
    settings.client = Preference("TestmoClient");
    settings.instance = Preference("TestmoInstance");
    settings.config = Preference("TestmoConfig");
    settings.token = Preference("TestmoToken");
    const std::string timeout = Preference("TestmoTimeoutSeconds");
    int seconds = 0;
    const auto [end, ec] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
    if (ec == std::errc() && end == timeout.data() + timeout.size() && seconds > 0)
        settings.timeout = std::chrono::seconds(seconds);
    return settings;
}

std::string SanitizeQaTag(std::string_view text)
{
    std::string tag(text);
    for (char& c : tag)
        if (!IsTagCharacter(static_cast<unsigned char>(c))) c = '_';
    return tag;
}

std::vector<std::string> BuildQaTags(const std::vector<QaTagMachine>& machines)
{
    std::vector<std::string> tags;
    for (const QaTagMachine& machine : machines)
    {
        if (machine.local)
            tags.push_back(SanitizeQaTag("P " + machine.machineName));
        else if (machine.connected)
            tags.push_back(SanitizeQaTag(std::string(1, MachineRoleName(machine.role)[0]) + " " + machine.machineName));
    }
    return tags;
}

std::vector<QaTagMachine> CurrentQaTagMachines()
{
    std::vector<QaTagMachine> machines;
    const std::vector<MachineEntry*>& list = MachineEntryList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (!list[i]) continue;
        QaTagMachine machine;
        machine.local = i == 0;
        machine.connected = list[i]->DataConnectionState() == kDataConnectionConnected;
        machine.role = list[i]->NodeRole();
        machine.machineName = list[i]->MachineName();
        machines.push_back(std::move(machine));
    }
    return machines;
}

std::vector<std::string> BuildTestmoArguments(const QaSubmissionSettings& settings, const VersionInfo& version,
                                              int testmoMode, const fs::path& reportPath,
                                              const std::vector<std::string>& tags)
{
    const int nextMinor = testmoMode == 0 ? version.Minor + 1 : version.Minor;
    const int nextPatch = testmoMode == 0 ? 0 : version.Patch + 1;
    std::vector<std::string> argv = {
        settings.client,
        "automation:run:submit",
        "--instance",
        settings.instance,
        "--project-id",
        "2",
        "--name",
        "Vorexa " + std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
            std::to_string(version.Patch) + "-" + BuildTagText(version),
        "--config",
        settings.config,
        "--source",
        "AR-" + reportPath.stem().string(),
        "--milestone",
        "Vorexa " + std::to_string(version.Major) + "." + std::to_string(nextMinor) + "." + std::to_string(nextPatch),
        "--tags",
    };
    argv.insert(argv.end(), tags.begin(), tags.end());
    argv.push_back("--results");
    argv.push_back(reportPath.string());
    return argv;
}

std::string QaCommandLineText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv)
    {
        if (!text.empty()) text += ' ';
        if (!a.empty() && a.find_first_of(" \t\"'\\") == std::string::npos)
        {
            text += a;
            continue;
        }
        text += '"';
        for (char c : a)
        {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

void SubmitQaReport(QATestRunner& runner)
{
    LogMessage("QA", LogLevel_Info, "Creating Testmo command");
    const QaSubmissionSettings settings = ReadQaSubmissionSettings();
    if (settings.client.empty())
    {
        LogMessage("QA", LogLevel_Warning,
                   "No test-management client is configured (preference \"TestmoClient\"): the report \"%s\" is not "
                   "submitted",
                   runner.reportPath.string().c_str());
        return;
    }
    if (runner.uploadState.load() != UploadState_Idle) return;  // one submission at a time
    // A thread of an earlier submission is always joined by FinishQaSubmission first.
    if (runner.uploadThread && runner.uploadThread->joinable()) runner.uploadThread->join();
    const std::vector<std::string> argv = BuildTestmoArguments(settings, ProgramVersion(), runner.testmoMode,
                                                               runner.reportPath, BuildQaTags(CurrentQaTagMachines()));
    LogMessage("QA", LogLevel_Info, "Submitting to Testmo...");
    // The token travels in the client's environment only: never in the logged or passed command.
    LogMessage("TESTMO", LogLevel_Info, "%s", QaCommandLineText(argv).c_str());
    runner.uploadState.exchange(UploadState_Submitting);
    if (ProjectManager* pm = GetProjectManager()) pm->PushBusyMessage("Submitting to Testmo ...");
    Outcome().stop = false;
    std::vector<std::string> environment = {"TESTMO_TOKEN=" + settings.token};
    runner.uploadThread = std::make_shared<std::thread>(RunClient, &runner, argv, std::move(environment),
                                                        settings.timeout);
}

bool FinishQaSubmission(QATestRunner& runner)
{
    const int32_t state = runner.uploadState.load();
    if (state == UploadState_Idle) return true;
    if (state == UploadState_Submitting) return false;
    if (runner.uploadThread && runner.uploadThread->joinable()) runner.uploadThread->join();
    runner.uploadThread.reset();
    std::string detail;
    {
        std::lock_guard lock(Outcome().mutex);
        detail.swap(Outcome().detail);
    }
    if (state == UploadState_Submitted)
        LogMessage("QA", LogLevel_Success, "Submitted to Testmo");
    else
        LogMessage("QA", LogLevel_Error, "Failed to submit to Testmo (%s)", detail.c_str());
    runner.uploadState.exchange(UploadState_Idle);
    if (ProjectManager* pm = GetProjectManager()) pm->PopBusyMessage();
    return true;
}

void StopQaSubmission(QATestRunner& runner)
{
    Outcome().stop = true;
    if (runner.uploadThread && runner.uploadThread->joinable()) runner.uploadThread->join();
    FinishQaSubmission(runner);
    Outcome().stop = false;
}
