// The Logger and the LogMessage family of front ends.
#include "core/util/Logger.h"

#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/ConsolePrint.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/SteadyClock.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/VersionInfo.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kMessageBuffer = 5120;
constexpr size_t kForwardBuffer = 520;
constexpr size_t kWindowCut = 128;
constexpr size_t kDisplayCut = 24;
constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// Files at least this old (seven days and one second) go at the next clean-up.
constexpr auto kLogFileMaxAge = std::chrono::seconds(604801);
// Names tried for the log in a project's Logs folder before it stays where it is.
constexpr int kMaxLogNames = 100;

std::atomic<Logger*> gLogger{nullptr};
// Log calls that may still hold the logger they loaded: a logger that is replaced or goes
// away waits for them, or a thread that logs as it ends would write into a freed logger. Calls
// are counted by the period they began in, so that a swap waits only for the calls begun before
// it, never for a stream of later ones.
std::atomic<int> gLogPeriod{0};
std::atomic<int> gLogCallsInFlight[2] = {0, 0};
std::mutex gLoggerSwapMutex;
std::atomic<bool> gMuted{false};
std::atomic<bool> gRemoteSupport{false};

std::mutex gClusterMessageMutex;
std::string gPendingClusterMessage;

struct LocalStamp
{
    std::tm tm{};
    int milliseconds = 0;
};

LocalStamp NowLocal()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    LocalStamp stamp;
    localtime_r(&seconds, &stamp.tm);
    stamp.milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return stamp;
}

// The name the log takes in a project's Logs folder on the n-th try: its own name first, then
// "log_<stamp>-2.log", "log_<stamp>-3.log", ...
fs::path LogNameInFolder(const fs::path& name, int n)
{
    if (n <= 1) return name;
    return fs::path(name.stem().string() + "-" + std::to_string(n) + name.extension().string());
}

// Whether the file at earlier holds exactly the first bytes of the file at later: an earlier
// copy of the same log, left in a folder the project was saved into before. earlierSize gets
// its length.
bool IsEarlierCopyOf(const fs::path& earlier, const fs::path& later, std::uintmax_t& earlierSize)
{
    std::error_code ec;
    earlierSize = fs::file_size(earlier, ec);
    if (ec) return false;
    const std::uintmax_t laterSize = fs::file_size(later, ec);
    if (ec || laterSize < earlierSize) return false;
    std::FILE* a = std::fopen(earlier.c_str(), "rb");
    std::FILE* b = a ? std::fopen(later.c_str(), "rb") : nullptr;
    bool same = a && b;
    std::vector<char> left(1 << 16), right(1 << 16);
    for (std::uintmax_t remaining = earlierSize; same && remaining > 0;)
    {
        const size_t n = static_cast<size_t>(std::min<std::uintmax_t>(remaining, left.size()));
        same = std::fread(left.data(), 1, n, a) == n && std::fread(right.data(), 1, n, b) == n &&
               std::memcmp(left.data(), right.data(), n) == 0;
        remaining -= n;
    }
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return same;
}

// Appends the bytes of source from offset on to target. False with the system's reason.
bool AppendTail(const fs::path& source, std::uintmax_t offset, const fs::path& target, std::string& reason)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
    {
        reason = std::strerror(errno);
        return false;
    }
    std::FILE* out = std::fopen(target.c_str(), "ab");
    if (!out)
    {
        reason = std::strerror(errno);
        std::fclose(in);
        return false;
    }
    bool ok = fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0;
    std::vector<char> buffer(1 << 16);
    while (ok)
    {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) break;
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    ok = ok && !std::ferror(in);
    if (!ok) reason = std::strerror(errno);
    if (std::fclose(out) != 0 && ok)
    {
        reason = std::strerror(errno);
        ok = false;
    }
    std::fclose(in);
    return ok;
}

const char* LevelWord(int level)
{
    switch (level)
    {
    case LogLevel_Warning: return "warning";
    case LogLevel_Error: return "error";
    case LogLevel_Success: return "success";
    case LogLevel_User: return "user";
    default: return "info";
    }
}

// "[YYYY-MM-DD hh:mm:ss.mmm][level][category] message\n", cut to limit - 1 bytes with its line end kept.
std::string FormatLogLine(const LocalStamp& t, const char* word, const char* category,
                          std::string_view message, size_t limit)
{
    char line[kMessageBuffer + 64];
    limit = std::min(limit, sizeof(line));
    int n = std::snprintf(line, limit, "[%04d-%02d-%02d %02d:%02d:%02d.%03d][%s][%s] %.*s\n",
                          t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour,
                          t.tm.tm_min, t.tm.tm_sec, t.milliseconds, word, category,
                          static_cast<int>(message.size()), message.data());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < limit) return std::string(line, static_cast<size_t>(n));
    // Cut to the room: the last whole character, then the line's end.
    std::string cut(line, LengthWithoutBrokenTail(std::string_view(line, limit - 2)));
    return cut + "\n";
}

// Every cut of a message ends on a whole UTF-8 character, so that a name in another script
// shows as itself up to the cut and not as a broken glyph in the window, the status line, the
// file or on the display.
std::string Cut(std::string_view text, size_t limit)
{
    if (text.size() <= limit) return std::string(text);
    return CutTextAtCharacter(text, limit) + "...";
}

// vsnprintf into a buffer of size bytes; a text that did not fit ends on its last whole
// character.
void FormatInto(char* text, size_t size, const char* format, va_list args)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(text, size, format, args);
#pragma GCC diagnostic pop
    if (n < 0) text[0] = '\0';
    else if (static_cast<size_t>(n) >= size) text[LengthWithoutBrokenTail(std::string_view(text, size - 1))] = '\0';
}

std::string FormatLocal(const char* format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), format, &local);
    return buffer;
}

void AppendToFile(const fs::path& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void LogV(const char* category, int level, const char* format, va_list args)
{
    if (gMuted) return;
    // Counted before the load, so that whoever swaps the logger out afterwards sees this call.
    const int period = gLogPeriod.load() & 1;
    gLogCallsInFlight[period].fetch_add(1);
    // Released however the call ends: a display's line or an allocation that throws would
    // otherwise leave the call counted, and the next swap of the logger would wait for it forever.
    struct Release
    {
        int period;
        ~Release() { gLogCallsInFlight[period].fetch_sub(1); }
    } release{period};
    Logger* logger = gLogger.load();
    if (logger)
    {
        char text[kMessageBuffer];
        FormatInto(text, sizeof(text), format, args);
        logger->Log(category, level, text);
    }
}

// Puts logger in place (with onlyReplacing: only while that one is in place) and returns once
// no call that may have loaded the old one is still inside it.
void SwapLogger(Logger* logger, const Logger* onlyReplacing = nullptr)
{
    std::lock_guard lock(gLoggerSwapMutex);
    Logger* old = gLogger.load();
    if ((onlyReplacing && old != onlyReplacing) || old == logger) return;
    gLogger.store(logger);
    // Twice: a call counted in the other period may have loaded the logger before the last swap.
    for (int round = 0; round < 2; ++round)
    {
        const int before = gLogPeriod.fetch_add(1) & 1;
        while (gLogCallsInFlight[before].load() != 0) std::this_thread::yield();
    }
}

// A machine that is not the Primary but is connected to it hands its messages on. Reads the
// cluster link and the machine list: main thread only.
bool WorkOutForwardToPrimary()
{
    if (!GetClusterLink().IsEnabled()) return false;
    auto& entries = MachineEntryList();
    if (entries.empty() || !entries[0]) return false;
    return entries[0]->NodeRole() != MachineRole_Primary &&
           entries[0]->DataConnectionState() == kDataConnectionConnected;
}

// The answer the main thread published, and which thread that is (set from the installation
// of the logger on; none while no logger was ever installed).
std::atomic<bool> gForwardPublished{false};
std::atomic<std::thread::id> gForwardPublisher{};

bool ShouldForwardToPrimary()
{
    const std::thread::id publisher = gForwardPublisher.load(std::memory_order_acquire);
    if (publisher == std::thread::id() || publisher == std::this_thread::get_id()) return WorkOutForwardToPrimary();
    return gForwardPublished.load(std::memory_order_acquire);
}
}

void PublishForwardToPrimary()
{
    gForwardPublished.store(WorkOutForwardToPrimary(), std::memory_order_release);
    gForwardPublisher.store(std::this_thread::get_id(), std::memory_order_release);
}

Logger* GetLogger() { return gLogger.load(); }
void SetLogger(Logger* logger)
{
    // The thread that installs the logger is the main thread, and no frame of this run has
    // published yet: until one does, a device thread's message stays here rather than the
    // device thread reading the machine list the main thread edits (devices open in the first
    // frame's device steps, before the cluster's step publishes).
    if (logger)
    {
        gForwardPublished.store(false, std::memory_order_release);
        gForwardPublisher.store(std::this_thread::get_id(), std::memory_order_release);
    }
    SwapLogger(logger);
}

std::string TakePendingClusterMessage()
{
    std::lock_guard lock(gClusterMessageMutex);
    return std::exchange(gPendingClusterMessage, {});
}

// ---- Front ends -------------------------------------------------------------------------------

void LogMessage(const char* category, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(category, level, format, args);
    va_end(args);
}

void LogDebug(const char* format, ...)
{
    if (!gRemoteSupport) return;
    char text[kForwardBuffer];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof(text), format, args);
    va_end(args);
    LogMessage("Debug", LogLevel_User, "%s", text);
}

void LogAndForward(const char* category, int level, const char* format, ...)
{
    if (gMuted) return;
    char text[kForwardBuffer];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof(text), format, args);
    va_end(args);
    LogMessage(category, level, "%s", text);
    if (!ShouldForwardToPrimary()) return;

    // Cut to the same 520 bytes as the message itself.
    std::string combined = std::string(category) + " > " + text;
    if (combined.size() > kForwardBuffer - 1) combined = CutTextAtCharacter(combined, kForwardBuffer - 1);
    std::string payload;
    JsonWriter writer(payload, JsonWriter::CompactStyle());
    writer.StartObject();
    writer.Key("type");
    writer.Int(level);
    writer.Member("text", combined);
    writer.EndObject();
    payload += "\n";
    std::lock_guard lock(gClusterMessageMutex);
    gPendingClusterMessage = std::move(payload);
}

void LogWithConsole(const char* category, int level, const char* format, ...)
{
    char text[kForwardBuffer];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof(text), format, args);
    va_end(args);
    ConsolePrint("%s", text);
    LogMessage(category, level, "%s", text);
}

void SetLogMuted(bool muted) { gMuted = muted; }
bool IsLogMuted() { return gMuted; }
void SetRemoteSupportMode(bool on) { gRemoteSupport = on; }
bool IsRemoteSupportMode() { return gRemoteSupport; }

// ---- Logger -----------------------------------------------------------------------------------

Logger::Logger(const SteadyClock* clock)
    : mClock(clock ? *clock : SteadyClock::Real()), mFilter(std::make_unique<ImGuiTextFilter>())
{
    // A test that reads the log file as the program runs would wait up to 6 s for each line.
    const char* testLog = std::getenv("VOREXA_TEST_LOG");
    mFlushEachFrame = testLog && std::string_view(testLog) == "each-frame";
    GenerateUniqueId(mId);
    OpenLogFile();
}

Logger::~Logger()
{
    SwapLogger(nullptr, this);
    ReleaseUniqueId(mId);
}

int64_t Logger::Now() const { return mClock.NowNs(); }

void Logger::Log(const char* category, int level, std::string_view message)
{
    LocalStamp t = NowLocal();
    const char* word = LevelWord(level);
    std::string windowMessage = Cut(message, kWindowCut);
    AppendToWindow(FormatLogLine(t, word, category, windowMessage, kMessageBuffer + 64));
    SetStatus(level, windowMessage);
    std::string fileLine = FormatLogLine(t, word, category, message, kMessageBuffer);
    {
        std::lock_guard lock(mMutex);
        mPendingLines.push_back(std::move(fileLine));
    }
    {
        std::lock_guard lock(mMutex);
        if (mCategories.size() < kCategoryLimit &&
            std::find(mCategories.begin(), mCategories.end(), category) == mCategories.end())
            mCategories.emplace_back(category);
    }
    FrontPanelDisplay* display = GetFrontPanelDisplay();
    if (display && display->HasLogScreen())
    {
        char timeText[16];
        std::snprintf(timeText, sizeof(timeText), "%02d:%02d:%02d", t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
        display->ShowLogLine(timeText, level, Cut(windowMessage, kDisplayCut));
    }
}

void Logger::SetStatus(int level, std::string_view text)
{
    FrontPanelDisplay* display = GetFrontPanelDisplay();
    {
        std::lock_guard lock(mMutex);
        mStatusText = text;
        switch (level)
        {
        case LogLevel_Warning: mStatusColour = 13; break;
        case LogLevel_Error: mStatusColour = 14; break;
        case LogLevel_Success: mStatusColour = 3; break;
        case LogLevel_User: mStatusColour = 1; break;
        default: break;
        }
        mStatusTime = Now();
        if (mBlinkSeconds != 0)
        {
            if (mStatusColour == 1)
                mUserHighlight = true;
            else
            {
                mStatusExpiry = mStatusTime + int64_t(mBlinkSeconds) * kNsPerSecond;
                mTimedStatus = true;
            }
        }
    }
    if (!display) return;
    if (level == LogLevel_Warning) display->SetLed(4);
    else if (level == LogLevel_Error) display->SetLed(5);
    else if (level == LogLevel_User) display->SetLed(6);
}

void Logger::AppendToWindow(std::string_view line)
{
    std::lock_guard lock(mMutex);
    size_t old = mWindowText.size();
    mWindowText.append(line);
    for (size_t i = old; i < mWindowText.size(); ++i)
        if (mWindowText[i] == '\n') mLineStarts.push_back(static_cast<int>(i + 1));
    ++mLineCount;
    if (mWindowText.size() <= kWindowTextLimit) return;
    // Drop whole lines from the front until half the bound is left.
    const size_t excess = mWindowText.size() - kWindowTextLimit / 2;
    auto first = std::lower_bound(mLineStarts.begin(), mLineStarts.end(), static_cast<int>(excess));
    if (first == mLineStarts.end()) first = mLineStarts.end() - 1;
    const int cut = *first;
    mWindowText.erase(0, static_cast<size_t>(cut));
    std::vector<int> kept;
    kept.reserve(static_cast<size_t>(mLineStarts.end() - first));
    for (auto it = first; it != mLineStarts.end(); ++it) kept.push_back(*it - cut);
    mLineStarts = std::move(kept);
}

void Logger::Clear()
{
    std::lock_guard lock(mMutex);
    ClearLocked();
}

void Logger::ClearLocked()
{
    mWindowText.clear();
    mLineStarts.assign(1, 0);
    mCategories.clear();
}

void Logger::FlushToFile()
{
    std::lock_guard lock(mMutex);
    FlushLocked();
}

void Logger::FlushLocked()
{
    if (!mPendingLines.empty())
    {
        // A file that cannot be opened loses this batch; there is nowhere to report it.
        if (std::FILE* file = std::fopen(mFilePath.c_str(), "ab"))
        {
            for (const std::string& line : mPendingLines) std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
            std::fclose(file);
        }
        mPendingLines.clear();
    }
    mLastFlush = Now();
}

void Logger::WriteClosingLine()
{
    FlushToFile();
    LocalStamp t = NowLocal();
    char line[128];
    std::snprintf(line, sizeof(line), "\n[%04d-%02d-%02d %02d:%02d:%02d][info][%s]%s\n", t.tm.tm_year + 1900,
                  t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                  "Exit------------", " Application closing");
    AppendToFile(FilePath(), line);
}

void Logger::Tick()
{
    FrontPanelDisplay* display = GetFrontPanelDisplay();
    bool ledBack = false;
    {
        std::lock_guard lock(mMutex);
        int64_t now = Now();
        if ((now - mLastFlush) / kNsPerSecond > 5 || (mFlushEachFrame && !mPendingLines.empty())) FlushLocked();
        if (mUserHighlight && (now - mStatusTime) / kNsPerMs > 1000) mUserHighlight = false;
        if (mTimedStatus && (now - mStatusExpiry) / kNsPerMs >= 1)
        {
            mTimedStatus = false;
            mStatusColour = 1;
            ledBack = true;
        }
    }
    if (ledBack && display) display->SetLed(3);
}

void Logger::OpenLogFile()
{
    fs::path current = FilePath();
    if (!CurrentProjectPath().empty())
    {
        fs::path logs;
        if (!GetProjectSubfolder(logs, "Logs", true))
            ConsolePrint("Failed to create Logs inside Project folder. Using ProgramData.");
        else
        {
            // The log takes its own name in that folder, or the next free one when a log of its
            // own stands there (the project's log of another session that began in the same
            // second). A file of the name that is an earlier copy of this very log (the project
            // was saved into this folder before, then elsewhere) is brought up to date with the
            // lines it lacks. Nothing of either is deleted or cut.
            fs::path placed;
            for (int n = 1; n <= kMaxLogNames && placed.empty(); ++n)
            {
                const fs::path target = logs / LogNameInFolder(current.filename(), n);
                std::error_code same;
                if (target == current || fs::equivalent(target, current, same))
                {
                    placed = target;  // saved under a new name in the same folder: it stays
                    break;
                }
                std::error_code there;
                const bool exists = fs::exists(target, there);
                if (there) continue;  // a name that cannot be looked at is not written over
                if (!exists)
                {
                    if (!CopyFileLogged(target, current, false)) break;
                    ConsolePrint("Moved \"%s\" log file in from ProgramData into Project folder",
                                 current.filename().string().c_str());
                    placed = target;
                    break;
                }
                std::uintmax_t earlierSize = 0;
                if (!IsEarlierCopyOf(target, current, earlierSize)) continue;
                std::string reason;
                if (!AppendTail(current, earlierSize, target, reason))
                {
                    LogMessage("Filesystem", LogLevel_Error, "Failed to write to file \"%s\". Error message: \"%s\".",
                               target.string().c_str(), reason.c_str());
                    break;
                }
                ConsolePrint("Moved \"%s\" log file back into Project folder", current.filename().string().c_str());
                placed = target;
            }
            if (placed.empty())
                ConsolePrint("Failed to move log file from ProgramData. Using ProgramData.");
            else
            {
                std::lock_guard lock(mMutex);
                mFilePath = placed;
            }
        }
    }
    else
    {
        fs::path folder = GetProgramDataPath() / "logs";
        // Made before the header, so that the first run on a machine keeps its first file.
        std::error_code ec;
        fs::create_directories(folder, ec);
        {
            std::lock_guard lock(mMutex);
            mFileStamp = FormatLocal("%Y%m%d_%H%M%S");
            mFilePath = folder / ("log_" + mFileStamp + ".log");
            mLastFlush = Now();
        }
        WriteHeader();
        FlushToFile();
        ConsolePrint("Created \"%s\" log file in ProgramData", PathToUtf8(FilePath()).c_str());
    }
    DeleteOldLogFiles();
}

void Logger::WriteHeader()
{
    SystemSummary summary;
    if (auto& hook = GetAppHooks().systemSummary) summary = hook();
    std::string header = "###Vorexa 4###\n";
    header += "#Build:\tVorexa " + ProgramVersion().Build + "\n";
    header += "#Current time:\t" + FormatLocal("%Y-%m-%d %X") + "\n\n";
    if (!summary.processor.empty()) header += "#CPU: " + summary.processor + "\n";
    header += "#Graphic cards:\n";
    for (const std::string& card : summary.graphicsCards) header += "# - " + card + "\n";
    if (!summary.ramText.empty()) header += "#RAM: " + summary.ramText + " GB\n";
    header += "#Drives:\n";
    for (const auto& drive : summary.drives) header += "# - " + drive.name + drive.sizeText + "\n";
    header += "\n";
    AppendToFile(FilePath(), header);
}

void Logger::DeleteOldLogFiles()
{
    fs::path folder = FilePath().parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        if (it->path().extension() != ".log") continue;
        std::error_code timeError;
        auto written = fs::last_write_time(it->path(), timeError);
        if (timeError) continue;
        if (fs::file_time_type::clock::now() - written >= kLogFileMaxAge)
        {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
}

void Logger::DrawLogWindow(bool windowUsesArrowKeys)
{
    enum class OpenRequest { None, File, Folder } openRequest = OpenRequest::None;
    fs::path openPath;
    {
        std::lock_guard lock(mMutex);
        ImGui::PushID(mId);

        if (ImGui::BeginTable("logheader", 2))
        {
            ImGui::TableSetupColumn("file", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("folder", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (ImGui::Button("Open log file", ImVec2(-FLT_MIN, 0))) openRequest = OpenRequest::File;
            ImGui::TableSetColumnIndex(1);
            if (ImGui::Button("Open log folder", ImVec2(-FLT_MIN, 0))) openRequest = OpenRequest::Folder;
            ImGui::EndTable();
        }
        openPath = openRequest == OpenRequest::Folder ? mFilePath.parent_path() : mFilePath;

        ImGui::Separator();
        ImGui::TextUnformatted("Filter:");
        ImGui::SameLine();
        mFilter->Draw("##Filter", -100.0f);
        ImGui::SameLine();
        if (ImGui::Button("Clear", ImVec2(-FLT_MIN, 0))) mFilter->Clear();

        if (!mCategories.empty())
        {
            const ImGuiStyle& style = ImGui::GetStyle();
            float available = ImGui::GetContentRegionAvail().x;
            float accumulated = 0.0f;
            for (size_t i = 0; i < mCategories.size(); ++i)
            {
                const std::string& category = mCategories[i];
                float share = ImGui::CalcTextSize(category.c_str()).x + 2.0f * style.ItemInnerSpacing.x +
                              style.ItemSpacing.x;
                accumulated += share;
                if (i > 0)
                {
                    if (accumulated < available) ImGui::SameLine();
                    else accumulated = share;
                }
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Button(category.c_str()))
                {
                    CopyTextToBuffer(mFilter->InputBuf, sizeof mFilter->InputBuf, category);
                    mFilter->Build();
                }
                ImGui::PopID();
            }
            ImGui::Separator();
        }

        if (ImGui::Button("Clear log", ImVec2(-FLT_MIN, 0))) ClearLocked();

        ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
        if (windowUsesArrowKeys) flags |= ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoNavFocus;
        ImGui::BeginChild("scrolling_logger", ImVec2(0, 0), false, flags);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

        const char* text = mWindowText.c_str();
        auto drawLine = [](const char* begin, const char* end) {
            // The level word starts at character 26 of every line.
            ImVec4 colour;
            bool coloured = true;
            char c = end - begin > 26 ? begin[26] : '\0';
            if (c == 'w') colour = ImVec4(1.0f, 0.8f, 0.0f, 1.0f);
            else if (c == 'e') colour = ImVec4(0.93f, 0.11f, 0.14f, 1.0f);
            else if (c == 's') colour = ImVec4(0.65f, 0.85f, 0.18f, 1.0f);
            else coloured = false;
            if (coloured) ImGui::PushStyleColor(ImGuiCol_Text, colour);
            ImGui::TextUnformatted(begin, end);
            if (coloured) ImGui::PopStyleColor();
        };
        // Line i runs from its start to the next start minus the "\n"; the last start is the
        // end of the text (no line follows it).
        int lineCount = static_cast<int>(mLineStarts.size()) - 1;
        auto lineEnd = [&](int i) {
            int end = i + 1 < static_cast<int>(mLineStarts.size()) ? mLineStarts[i + 1] - 1
                                                                   : static_cast<int>(mWindowText.size());
            return text + end;
        };
        if (mFilter->IsActive())
        {
            for (int i = 0; i < lineCount; ++i)
            {
                const char* begin = text + mLineStarts[i];
                const char* end = lineEnd(i);
                if (mFilter->PassFilter(begin, end)) drawLine(begin, end);
            }
        }
        else
        {
            ImGuiListClipper clipper;
            clipper.Begin(lineCount);
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    drawLine(text + mLineStarts[i], lineEnd(i));
            clipper.End();
        }
        ImGui::PopStyleVar();
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
        ImGui::PopID();
    }
    // Opening logs its own failures, which take the Logger's mutex: only after the drawing.
    if (openRequest != OpenRequest::None) ShellOpenPathOrNotify(openPath);
}

void Logger::SetBlinkSeconds(int seconds)
{
    std::lock_guard lock(mMutex);
    mBlinkSeconds = seconds;
}

std::string Logger::StatusText() const { std::lock_guard lock(mMutex); return mStatusText; }
int Logger::StatusColour() const { std::lock_guard lock(mMutex); return mStatusColour; }
void Logger::SetStatusColour(int colour) { std::lock_guard lock(mMutex); mStatusColour = colour; }
bool Logger::IsTimedStatus() const { std::lock_guard lock(mMutex); return mTimedStatus; }
bool Logger::IsUserHighlight() const { std::lock_guard lock(mMutex); return mUserHighlight; }

float Logger::UserHighlightAlpha() const
{
    std::lock_guard lock(mMutex);
    if (!mUserHighlight) return 0.0f;
    float elapsedMs = static_cast<float>((Now() - mStatusTime) / kNsPerMs);
    return std::max(0.0f, 1.0f - elapsedMs / 1000.0f);
}

int Logger::LineCount() const { std::lock_guard lock(mMutex); return mLineCount; }
void Logger::ResetLineCount() { std::lock_guard lock(mMutex); mLineCount = 0; }
std::string Logger::FileStamp() const { std::lock_guard lock(mMutex); return mFileStamp; }
fs::path Logger::FilePath() const { std::lock_guard lock(mMutex); return mFilePath; }
std::string Logger::WindowText() const { std::lock_guard lock(mMutex); return mWindowText; }
std::vector<int> Logger::LineStarts() const { std::lock_guard lock(mMutex); return mLineStarts; }
std::vector<std::string> Logger::PendingLines() const { std::lock_guard lock(mMutex); return mPendingLines; }
std::vector<std::string> Logger::Categories() const { std::lock_guard lock(mMutex); return mCategories; }
std::string Logger::FilterText() const { std::lock_guard lock(mMutex); return mFilter->InputBuf; }

void Logger::SetFilterText(std::string_view text)
{
    std::lock_guard lock(mMutex);
    std::snprintf(mFilter->InputBuf, sizeof(mFilter->InputBuf), "%.*s", static_cast<int>(text.size()), text.data());
    mFilter->Build();
}
