#include "core/util/VXConsole.h"

#include "core/object/MasterObjectList.h"
#include "core/util/ConsolePrint.h"
#include "core/util/CrashPackage.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#ifndef VX_SUPPORT_EMAIL
#define VX_SUPPORT_EMAIL "support@vorexa.example"
#endif

namespace fs = std::filesystem;

namespace
{
std::atomic<VXConsole*> gActiveConsole{nullptr};

// The local time's distance to UTC as the last stamp found it; the crash line, which may not
// ask the time-zone database, uses it.
std::atomic<long> gUtcOffset{0};

// The crash line's text after its stamp, fixed at build time.
constexpr char kCrashText[] =
    "Vorexa encountered a critical issue (see previous entry). Please send this file to " VX_SUPPORT_EMAIL ".\n";

size_t FormatStamp(char* buffer, size_t size)
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm t{};
    localtime_r(&seconds, &t);
    gUtcOffset.store(t.tm_gmtoff, std::memory_order_relaxed);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    int n = std::snprintf(buffer, size, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms);
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

}

VXConsole* ActiveConsole() { return gActiveConsole.load(); }

size_t FormatConsoleStamp(char* buffer, int64_t unixMilliseconds, long utcOffset)
{
    int64_t ms = unixMilliseconds + static_cast<int64_t>(utcOffset) * 1000;
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t inDay = ms - days * 86400000;
    // The civil date of a day count (days since 1970-01-01), through 400-year eras of 146097
    // days that start on 1 March, so that the leap day is the era year's last day.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const int64_t fields[] = {year, month, day, inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000};
    const int widths[] = {4, 2, 2, 2, 2, 2, 3};
    const char after[] = {'-', '-', ' ', ':', ':', '.', ']'};
    size_t n = 0;
    buffer[n++] = '[';
    for (int f = 0; f < 7; ++f)
    {
        int64_t v = fields[f] < 0 ? 0 : fields[f];
        for (int i = widths[f] - 1; i >= 0; --i, v /= 10) buffer[n + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
        n += static_cast<size_t>(widths[f]);
        buffer[n++] = after[f];
    }
    buffer[n++] = ' ';
    return n;
}

VXConsole::VXConsole(size_t ringSize, std::chrono::milliseconds writerWait)
    : mRingSize(ringSize), mWriterWait(writerWait)
{
    mTraceConnection = ConnectObjectTrace([this](const char* line) {
        if (ActiveConsole() == this) OnTrace(line);
    });
}

VXConsole::~VXConsole()
{
    DisconnectObjectTrace(mTraceConnection);
    Stop();
    VXConsole* self = this;
    gActiveConsole.compare_exchange_strong(self, nullptr);
}

void VXConsole::SetPath(const fs::path& path) { mPath = path; }

bool VXConsole::Start()
{
    if (mPath.empty() || IsRunning()) return false;
    int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    mFile = fd;
    // The ring lives as long as the console, so that a writer that raced a Stop never copies
    // into freed memory; its bytes are simply written by the next Start.
    if (!mRing) mRing = std::make_unique<char[]>(mRingSize);
    mRunning.store(true, std::memory_order_release);
    gActiveConsole.store(this);
    mWriterThread = std::thread([this] { WriterLoop(); });
    // A fatal signal writes the crash line into this file (and the crash package, when armed);
    // its stamp takes the local time's offset from here on.
    char stamp[kLineBuffer];
    FormatStamp(stamp, sizeof(stamp));
    InstallFatalSignalHandlers();
    return true;
}

void VXConsole::Stop()
{
    if (!mWriterThread.joinable()) return;
    if (mWriterThread.get_id() == std::this_thread::get_id()) return;
    {
        std::lock_guard lock(mCommitMutex);
        mRunning.store(false, std::memory_order_release);
    }
    mWake.notify_all();
    mWriterThread.join();
    ::close(mFile);
    mFile = -1;
}

void VXConsole::WriterLoop()
{
    // What the last write saw committed: a write that failed (a full disk) leaves bytes
    // pending, and only a new line, the stop or the end of the wait tries them again; waking at
    // once on bytes still pending would retry in a loop that keeps a core busy.
    uint64_t tried = mReadCounter.load();
    for (;;)
    {
        {
            // The commit counter moves under this same lock, so a line committed while the
            // writer looks at it wakes the writer rather than waiting out the whole wait.
            std::unique_lock lock(mCommitMutex);
            mWake.wait_for(lock, mWriterWait, [&] {
                return mCommitCounter.load(std::memory_order_acquire) != tried || !IsRunning();
            });
        }
        uint64_t before = mReadCounter.load();
        tried = mCommitCounter.load(std::memory_order_acquire);
        WritePending();
        if (IsRunning()) continue;
        // Stopping: end only once everything reserved has been written.
        uint64_t read = mReadCounter.load();
        if (read == mWriteCounter.load(std::memory_order_acquire)) break;
        if (read == mCommitCounter.load(std::memory_order_acquire))
        {
            // A writer is still inside its copy; its commit follows at once.
            std::this_thread::yield();
            continue;
        }
        // A write that fails after the stop ends the loop rather than spinning on it.
        if (read == before) break;
    }
}

void VXConsole::WritePending()
{
    uint64_t read = mReadCounter.load(std::memory_order_relaxed);
    uint64_t committed = mCommitCounter.load(std::memory_order_acquire);
    if (read == committed || mFile < 0) return;
    // Writers that ran a whole ring ahead have overwritten the oldest bytes: those are lost.
    if (committed - read > mRingSize) read = committed - mRingSize;
    while (read < committed)
    {
        size_t position = read % mRingSize;
        size_t endPosition = committed % mRingSize;
        size_t piece = endPosition > position ? endPosition - position : mRingSize - position;
        piece = std::min<uint64_t>(piece, committed - read);
        ssize_t written = ::write(mFile, mRing.get() + position, piece);
        if (written <= 0)
        {
            mFailedWrites.fetch_add(1);
            break;
        }
        ::fdatasync(mFile);
        read += static_cast<uint64_t>(written);
    }
    mReadCounter.store(read, std::memory_order_release);
}

void VXConsole::Commit(uint64_t start, uint64_t length)
{
    // The writer thread takes bytes up to the commit counter, so the counter only ever covers
    // copied ranges. A range copied before one reserved ahead of it waits in the out-of-order
    // list and is taken in by the commit that closes the gap: no writer waits for another, so
    // one that loses its core inside its copy holds up the file, never the writers behind it.
    {
        std::lock_guard lock(mCommitMutex);
        if (mCommitCounter.load(std::memory_order_relaxed) != start)
        {
            mOutOfOrder.emplace_back(start, start + length);
            return;
        }
        uint64_t end = start + length;
        for (bool joined = true; joined;)
        {
            joined = false;
            for (size_t i = 0; i < mOutOfOrder.size(); ++i)
                if (mOutOfOrder[i].first == end)
                {
                    end = mOutOfOrder[i].second;
                    mOutOfOrder[i] = mOutOfOrder.back();
                    mOutOfOrder.pop_back();
                    joined = true;
                    break;
                }
        }
        mCommitCounter.store(end, std::memory_order_release);
    }
    mWake.notify_one();
}

void VXConsole::Append(const char* bytes, size_t length)
{
    if (!IsRunning() || !mRing) return;
    size_t n = std::min(length, kLineBuffer);
    if (n == 0) return;
    uint64_t start = mWriteCounter.fetch_add(n, std::memory_order_acq_rel);
    size_t position = start % mRingSize;
    size_t first = std::min(n, mRingSize - position);
    std::memcpy(mRing.get() + position, bytes, first);
    if (first < n) std::memcpy(mRing.get(), bytes + first, n - first);
    Commit(start, n);
}

void VXConsole::Printf(const char* format, ...)
{
    if (!IsRunning()) return;
    char line[kLineBuffer];
    size_t stamp = FormatStamp(line, sizeof(line));
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(line + stamp, sizeof(line) - stamp, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    if (n <= 0) return;
    // At most 255 characters before the line break; the break takes the last byte.
    size_t length = std::min(stamp + static_cast<size_t>(n), sizeof(line) - 1);
    line[length] = '\n';
    Append(line, length + 1);
}

void VXConsole::PrintText(const char* text) { Printf("%s", text); }

void VXConsole::OnTrace(const std::string& text) { ConsolePrint("%s", text.c_str()); }

void VXConsole::WriteCrashLine()
{
    if (!mRing || mFile < 0) return;
    char line[kLineBuffer];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    size_t length = FormatConsoleStamp(line, ms, gUtcOffset.load(std::memory_order_relaxed));
    // At most 255 characters before the line's own break, as every console line.
    for (size_t i = 0; kCrashText[i] != '\0' && length < sizeof(line) - 1; ++i) line[length++] = kCrashText[i];
    line[length++] = '\n';
    // Written straight to the file: the crashing thread may itself hold an uncommitted range,
    // so nothing here waits for commits. First what the others have committed, then the line.
    WritePending();
    ssize_t ignored = ::write(mFile, line, length);
    (void)ignored;
    ::fdatasync(mFile);
}

void ConsolePrint(const char* format, ...)
{
    VXConsole* console = gActiveConsole.load();
    if (!console || !console->IsRunning()) return;
    char text[128];
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int wanted = std::vsnprintf(text, sizeof(text), format, args);
#pragma GCC diagnostic pop
    va_end(args);
    // A cut text ends before the character the cut would split, as every cut line of the log.
    if (wanted >= static_cast<int>(sizeof(text))) text[LengthWithoutBrokenTail(text)] = '\0';
    console->PrintText(text);
    DebugTrace("%s", text);
}

void OpenConsoleLog(VXConsole& console, const std::string& versionText)
{
    fs::path logs;
    if (!CurrentProjectPath().empty())
    {
        if (!GetProjectSubfolder(logs, "Logs", true))
        {
            // No Logs folder to be had: the console carries on in its current file.
            console.Stop();
            console.Start();
            return;
        }
        fs::path target = logs / "Console.log";
        fs::path current = console.Path();
        // Drain first so the copy holds every line written so far.
        console.Stop();
        // Reopening the same project keeps its file: deleting it would delete the current log.
        // The project may come back by another spelling of its path (a linked folder, a "."
        // in it), so the two are compared as files, not as texts.
        std::error_code same;
        if (target != current && !fs::equivalent(target, current, same))
        {
            std::error_code ec;
            if (!fs::exists(target, ec) || DeleteFileLogged(target))
                if (CopyFileLogged(target, current, false)) console.SetPath(target);
        }
        console.Start();
        return;
    }
    fs::path folder = GetProgramDataPath() / "logs";
    // Made here so that the first run on a machine gets its console log too.
    std::error_code ec;
    fs::create_directories(folder, ec);
    console.Stop();
    fs::path path = folder / "Console.log";
    DeleteFileLogged(path);
    console.SetPath(path);
    if (!console.Start()) return;
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm t{};
    localtime_r(&seconds, &t);
    char timeText[64];
    std::snprintf(timeText, sizeof(timeText), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string header = "###Vorexa 4 Console File###\n";
    std::string build = "#Build: " + versionText + "\n";
    std::string time = std::string("#Current time: ") + timeText + "\n";
    for (const std::string* part : {&header, &build, &time}) console.Append(part->data(), part->size());
}
