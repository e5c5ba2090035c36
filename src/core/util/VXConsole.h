// The console log (Console.log): low-level traces written through a lock-free ring buffer by a
// writer thread of its own, flushed after every write so that a crash loses nothing taken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The console's line stamp "[YYYY-MM-DD HH:MM:SS.mmm] " (26 characters, no terminating NUL)
// for a moment in milliseconds since 1970 (UTC) shown at a local time utcOffset seconds ahead
// of UTC. Async-signal-safe: no library call, no lock. Returns the characters written.
size_t FormatConsoleStamp(char* buffer, int64_t unixMilliseconds, long utcOffset);

class VXConsole
{
public:
    static constexpr size_t kRingSize = 16 * 1024 * 1024;
    static constexpr size_t kLineBuffer = 256;

    static constexpr std::chrono::milliseconds kWriterWait{500};

    // A smaller ring is for tests of the wrap-around, a longer wait for tests of what wakes
    // the writer.
    explicit VXConsole(size_t ringSize = kRingSize, std::chrono::milliseconds writerWait = kWriterWait);
    ~VXConsole();
    VXConsole(const VXConsole&) = delete;
    VXConsole& operator=(const VXConsole&) = delete;

    void SetPath(const std::filesystem::path& path);
    const std::filesystem::path& Path() const { return mPath; }

    // Opens the file for appending and starts the writer; false (stopped) when the path is
    // empty or cannot be opened. Makes this the active console.
    bool Start();
    // Drains every line appended so far to the file, joins the writer and closes the file.
    // Not from the writer thread.
    void Stop();
    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }

    // One stamped line "[YYYY-MM-DD hh:mm:ss.mmm] text\n", at most 255 characters before the
    // line break. An empty text writes nothing.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintText(const char* text);
    // At most 256 raw bytes, as one reservation.
    void Append(const char* bytes, size_t length);
    // Writes what lies between the read and the committed counter (writer thread, crash path).
    void WritePending();
    // Object traces: the text becomes one stamped line (cut to 127 characters), never a format.
    // Every console is connected to the object trace from its construction to its end, so the
    // creation lines of the first objects (the global object among them) are in the file; only
    // the active console writes them, so that a second console makes no second copy.
    void OnTrace(const std::string& text);

    uint64_t WriteCounter() const { return mWriteCounter.load(); }
    uint64_t ReadCounter() const { return mReadCounter.load(); }
    // Writes to the file that failed (a full disk, a file gone): each leaves its bytes pending.
    uint64_t FailedWrites() const { return mFailedWrites.load(); }
    size_t RingSize() const { return mRingSize; }

    // The last line on a fatal signal: appends the critical-issue line and writes what is
    // pending on the calling thread, without waiting for other writers. Async-signal-safe: the
    // text is fixed at build time and the stamp is made from the clock by arithmetic alone.
    void WriteCrashLine();

private:
    void WriterLoop();
    void Commit(uint64_t start, uint64_t length);

    int mTraceConnection = 0;
    const size_t mRingSize;
    const std::chrono::milliseconds mWriterWait;
    std::unique_ptr<char[]> mRing;
    // Bytes reserved by writers; a reserved range is taken by the writer thread only once it
    // and every range reserved before it have been copied (the commit counter).
    std::atomic<uint64_t> mWriteCounter{0};
    std::atomic<uint64_t> mCommitCounter{0};
    // Copied ranges [start, end) waiting for one reserved before them; as many at most as
    // writers copy at once.
    std::mutex mCommitMutex;
    std::vector<std::pair<uint64_t, uint64_t>> mOutOfOrder;
    std::atomic<uint64_t> mReadCounter{0};
    std::atomic<uint64_t> mFailedWrites{0};
    std::filesystem::path mPath;
    std::thread mWriterThread;
    std::atomic<bool> mRunning{false};
    int mFile = -1;
    // Wakes the writer: a new commit or the stop, both made under mCommitMutex.
    std::condition_variable mWake;
};

// The console that ConsolePrint writes to; null before the first Start.
VXConsole* ActiveConsole();

// Chooses the console file and (re)starts the console: with an open project a copy of the
// current file continues in the project's "Logs" folder; without one the program-data
// "logs/Console.log" starts afresh with its header. versionText: "Vorexa 4.0.0-tag".
void OpenConsoleLog(VXConsole& console, const std::string& versionText);
