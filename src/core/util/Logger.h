// The process-wide user log: the log window's text, the status line of the main window, the
// lines waiting for the log file, and the log file itself (naming, header, flushing, moving
// into the project, removing old files). LogMessage is its front end.
#pragma once

#include "core/util/UniqueId.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class SteadyClock;
struct ImGuiTextFilter;

class Logger
{
public:
    // The clock times flushing and the status colour; it must outlive the Logger. Opens the
    // log file (a new program-data file while no project is open).
    explicit Logger(const SteadyClock* clock = nullptr);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The four outputs of one LogMessage call; the message is plain text.
    void Log(const char* category, int level, std::string_view message);

    // Chooses or moves the log file: into the project's "Logs" folder when a project is open,
    // else a new "logs/log_<stamp>.log" under the program-data folder with its header.
    void OpenLogFile();
    void WriteHeader();
    void DeleteOldLogFiles();
    void FlushToFile();
    // Shut-down, last: flushes and appends the empty line and the "Exit" closing line.
    void WriteClosingLine();
    // Every frame, main thread: flushes 6 s after the last flush (every frame with lines pending
    // when "VOREXA_TEST_LOG" is "each-frame", for tests that watch the file) and ends timed
    // status colours.
    void Tick();
    void SetStatus(int level, std::string_view text);
    // The window keeps the newest lines up to kWindowTextLimit bytes: a show that runs for weeks
    // with a message every frame would otherwise grow the text past what its int line offsets
    // hold. Past the bound the older half of the lines goes at once, so each line costs little.
    static constexpr size_t kWindowTextLimit = size_t(64) << 20;
    void AppendToWindow(std::string_view line);
    // The categories the log window offers as filter buttons, in order of first use, stop at
    // kCategoryLimit: a node that logs under a header wired to changing text (an OSC string)
    // would make one with every line, and each line's look-up and each drawing of the window
    // would grow with the run. The program's own categories are far fewer.
    static constexpr size_t kCategoryLimit = 512;
    // Empties the window text and the categories (not the line count).
    void Clear();
    // The contents of the "Logs" window, which the caller has begun. A window that uses the
    // arrow keys itself keeps keyboard navigation out of the log.
    void DrawLogWindow(bool windowUsesArrowKeys = false);

    // "LogBlinkTime" in seconds: how long a warning/error colour stays in the status line;
    // 0 leaves it until the next message. Default 5.
    void SetBlinkSeconds(int seconds);

    // Read by the status line and the front-panel display.
    std::string StatusText() const;
    int StatusColour() const;
    void SetStatusColour(int colour);
    bool IsTimedStatus() const;
    bool IsUserHighlight() const;
    // Alpha of the fading "user" highlight: 1 - elapsed ms / 1000, 0 when not highlighted.
    float UserHighlightAlpha() const;
    int LineCount() const;
    void ResetLineCount();

    std::string FileStamp() const;
    std::filesystem::path FilePath() const;
    std::string WindowText() const;
    std::vector<int> LineStarts() const;
    std::vector<std::string> PendingLines() const;
    std::vector<std::string> Categories() const;
    std::string FilterText() const;
    void SetFilterText(std::string_view text);
    const char* Id() const { return mId; }

private:
    int64_t Now() const;
    void ClearLocked();
    void FlushLocked();

    const SteadyClock& mClock;
    char mId[kUniqueIdLength + 1] = {};
    std::string mStatusText;
    int mStatusColour = 1;
    std::string mWindowText;
    std::unique_ptr<ImGuiTextFilter> mFilter;
    std::vector<int> mLineStarts{0};
    int64_t mStatusTime = 0;
    int64_t mStatusExpiry = 0;
    bool mTimedStatus = false;
    bool mUserHighlight = false;
    int64_t mLastFlush = 0;
    bool mFlushEachFrame = false;
    mutable std::mutex mMutex;
    std::vector<std::string> mPendingLines;
    std::vector<std::string> mCategories;
    int mLineCount = 0;
    std::string mFileStamp;
    std::filesystem::path mFilePath;
    int mBlinkSeconds = 5;
};

// The Logger that LogMessage writes to; null before start-up made one (messages are dropped).
Logger* GetLogger();
// Not owned; null detaches.
void SetLogger(Logger* logger);

// Main thread, once per frame: works out whether this machine hands its messages to the
// Primary (the cluster is on, this machine is no Primary and is connected) and publishes the
// answer, which LogAndForward on other threads (device threads) reads instead of the machine
// list the main thread edits. The publishing thread itself always works it out afresh.
void PublishForwardToPrimary();

// The message LogAndForward left for the cluster controller to send to the Primary
// ("Message" command): returns it and leaves it empty.
std::string TakePendingClusterMessage();
