// The crash reporter of the shell: the user texts a report carries, and the plan of the crash
// package (archive name, files) kept up to date with the project and the log file, so that the
// fatal-signal handler only has to run it.
#include "app/CrashReporter.h"

#include "app/project/SupportPackage.h"
#include "core/util/CrashPackage.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Paths.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/TextFileWriter.h"
#include "core/util/VXConsole.h"
#include "core/util/VersionInfo.h"

#include <atomic>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kReporterCategory = "CrashReporter";
constexpr const char* kReportDescription =
    "Please describe the steps leading to the crash. Be as descriptive as possible. Please type in your name and "
    "email below so we can contact you if we need further details.";

struct CrashReporterState
{
    std::mutex mutex;
    std::string userName = "your name";
    std::string userEmail = "your email";
};

std::atomic<bool> gReporterCreated{false};
CrashReporterState& Reporter()
{
    static CrashReporterState state;
    return state;
}

fs::path ReportTextPath() { return GetProgramDataPath() / "crashReport.txt"; }

void WriteReportText()
{
    std::error_code ec;
    fs::create_directories(ReportTextPath().parent_path(), ec);
    if (!WriteTextFile(ReportTextPath(), CrashReportText()))
        LogMessage(kReporterCategory, LogLevel_Warning, "The crash report's note could not be written");
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}
}

fs::path CrashDumpZipPath(const fs::path& crashDumps, const std::string& logStamp)
{
    return crashDumps / ("crash_" + logStamp + ".zip");
}

std::string CrashReportUserName(const std::string& firstName, const std::string& lastName)
{
    if (firstName.empty() || lastName.empty()) return "your name";
    return firstName + " " + lastName;
}

std::string CrashReportUserEmail(const std::string& email) { return email.empty() ? std::string("your email") : email; }

std::string CrashReportText()
{
    CrashReporterState& state = Reporter();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::string text = "Application: Vorexa 4\n";
    text += "Build: " + ProgramVersion().Build + "\n";
    text += "User: " + state.userName + "\n";
    text += "E-mail: " + state.userEmail + "\n";
    text += std::string("Description: ") + kReportDescription + "\n";
    return text;
}

bool CrashReporterExists() { return gReporterCreated.load(); }

void InitCrashReporter()
{
    gReporterCreated.store(true);
    // The handlers exist from now on, also before the first package is armed.
    InstallFatalSignalHandlers();
    std::string first, last, email;
    GetPreferenceString("FirstName", first, false);
    GetPreferenceString("LastName", last, false);
    GetPreferenceString("UserEmail", email, false);
    {
        CrashReporterState& state = Reporter();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.userName = CrashReportUserName(first, last);
        state.userEmail = CrashReportUserEmail(email);
    }
    WriteReportText();
    LogMessage(kReporterCategory, LogLevel_Info, "Crash reporter set up");
}

void UpdateCrashDumpZipPath()
{
    if (!CrashReporterExists()) return;
    // Nothing is sent anywhere, so a program without a project keeps its reports in the
    // program-data folder rather than losing them.
    fs::path folder;
    if (!GetProjectSubfolder(folder, "crashDumps", true))
    {
        folder = GetProgramDataPath() / "crashDumps";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
        {
            LogMessage(kReporterCategory, LogLevel_Warning, "No folder for crash reports: \"%s\" (%s)",
                       PathToUtf8(folder).c_str(), ec.message().c_str());
            DisarmCrashPackage();
            return;
        }
    }
    CrashPackagePlan plan;
    plan.archiver = FindProgramInPath("7z");
    if (plan.archiver.empty())
    {
        LogMessage(kReporterCategory, LogLevel_Warning, "Crash reports are not packed: Couldn't find 7zip");
        DisarmCrashPackage();
        return;
    }
    std::string stamp;
    if (Logger* logger = GetLogger())
    {
        stamp = logger->FileStamp();
        if (IsFile(logger->FilePath())) plan.files.push_back(logger->FilePath());
    }
    if (stamp.empty()) stamp = FormatLocalTime("%Y%m%d_%H%M%S");
    if (VXConsole* console = ActiveConsole(); console && IsFile(console->Path())) plan.files.push_back(console->Path());
    if (IsFile(CurrentProjectPath())) plan.files.push_back(CurrentProjectPath());
    if (IsFile(ReportTextPath())) plan.files.push_back(ReportTextPath());
    plan.archive = CrashDumpZipPath(folder, stamp);
    if (ArmedCrashArchive() != plan.archive)
        LogMessage(kReporterCategory, LogLevel_Info, "Crash reports go to \"%s\"", PathToUtf8(plan.archive).c_str());
    ArmCrashPackage(plan);
}
