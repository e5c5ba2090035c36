// Watches the project's asset tree (or the remote repository folder) for changed, settling
// and missing files, keeps its standard sub-folders in place, and lists the tree on request.
// The polling thread settles changes without holding the lock, so the main thread never
// waits on a scan.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

enum WatchState : int32_t
{
    WatchState_Unchanged = 0,
    WatchState_Changed = 1,   // changed and settled
    WatchState_Changing = 2,  // still being written
    WatchState_Missing = 3,
};

struct WatchEntry
{
    int32_t state = WatchState_Unchanged;
    std::filesystem::path path;
    std::filesystem::file_time_type lastWrite{};
    // What the path was when the entry was made: a vanished folder is still known as one,
    // whatever its name ("Act.2" has a dot and is a folder all the same). A path that was not
    // there then is taken for a folder when its name has no extension.
    bool isFolder = false;
};
// An entry for a path: its current last write time, or state 3 when it cannot be read.
WatchEntry MakeWatchEntry(const std::filesystem::path& path);
// The same for a path whose kind the caller has just read (a folder listing).
WatchEntry MakeWatchEntry(const std::filesystem::path& path, bool isFolder);

struct ScanNode
{
    // Its entry's isFolder says whether the node is a folder.
    WatchEntry entry;
    std::vector<std::unique_ptr<ScanNode>> children;
};

// A folder named relative to the watcher's root as one text: a backslash separates like "/", a leading
// "Assets/" and closing separators are dropped, and "" names the root. Stored paths and the
// scan's own paths of one folder come out the same.
std::string RootRelativeText(const std::filesystem::path& path);

class FileWatcher
{
public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // A root other than the running watch's stops that watch (Stop); the next Start watches it.
    void SetRoot(const std::filesystem::path& path, bool inAssetsFolder);
    const std::filesystem::path& Root() const { return mRoot; }
    // False when running, when no project is open or without a root.
    bool Start();
    // Clears running, wakes the polling thread from any wait and lets it go without waiting
    // for it (it ends at its next file, reporting nothing); empties the list and the root.
    // Start waits for that thread when it is outside a scan (it ends at once) and refuses while
    // it is in one, so there is never more than one.
    bool Stop();
    bool IsRunning() const { return mThread.joinable(); }
    // Whether a polling thread (one Stop let go too) is inside a scan, where a read of a share
    // that stopped answering may hold it without bound. It still reads this watcher, which
    // must outlive it; destroying the watcher waits for it.
    bool ThreadInScan();

    void PrepareBaseFolders();
    void AddWatch(const std::filesystem::path& path, bool relativeToRoot);
    void RemoveWatch(const std::filesystem::path& path, bool relativeToRoot);
    // After the repository sync has dealt with a path: the entries of the path and below it
    // take their current last write times; entries whose files are gone are dropped, so a
    // vanished file is reported once (its folder's entry notices when it comes back). An empty
    // path refreshes nothing.
    void RefreshPath(const std::filesystem::path& path, bool relativeToRoot);
    // Lists a folder node's tree, filtered by the base folders' extension lists. A listing
    // error leaves that part of the tree out; false when the node's own folder failed.
    bool ScanFolder(ScanNode& node, const std::string& extensions);

    // One scan as the polling thread makes it (also for tests): returns the pending count.
    uint64_t ScanOnce();
    // Read every frame by the main thread: never blocks on a scan.
    uint64_t PendingChanges() const { return mPending.load(); }
    // True once after each Start: the caller's first pass over the changes mirrors the
    // repository as the project found it when it opened.
    bool TakeStartRescan() { return mStartRescan.exchange(false); }
    // The consumer's acknowledgement after a rescan.
    void Acknowledge();
    // The acknowledgement of the entries a consumer has dealt with (as Entries gave them):
    // they take their current last write times; an entry reported again meanwhile keeps its
    // report for the next pass, and an entry still being written keeps its state.
    void Acknowledge(const std::vector<WatchEntry>& handled);
    // "Refresh repository": the repository pass runs (and its acknowledgement ends the request);
    // until then the polling thread scans even with automatic watching off.
    void RequestManualRefresh() { mManualRefresh = true; }
    bool ManualRefreshRequested() const { return mManualRefresh.load(); }
    std::vector<WatchEntry> Entries() const;
    // The number of tracked files and folders (the root included).
    size_t EntryCount() const;

    static const std::vector<std::pair<std::string, std::string>>& BaseFolders();
    static const std::string& AllExtensions();

    // Settings and seams: scans run when this says so (project setting "EnableFileWatcher");
    // notifications reach the project manager's box. It reads main-thread state, so it is
    // asked on the main thread only (at Start and by FollowSettings each frame) and the
    // polling thread reads the answer kept from then.
    std::function<bool()> watchEnabled;
    void FollowSettings() { mWatchEnabled = !watchEnabled || watchEnabled(); }
    std::function<void(int level, const std::string& text)> notify;
    std::chrono::milliseconds period{2000};
    std::chrono::milliseconds settle{1000};
    // Runs between the two reads of a changed file (tests write to the file there).
    std::function<void()> duringSettle;
    // Runs on the polling thread right before the settle wait (tests know the scan is there).
    std::function<void()> beforeSettle;

private:
    // A relative path is taken below the root (a leading "Assets/" is dropped).
    std::filesystem::path WatchedPath(const std::filesystem::path& path, bool relativeToRoot) const;
    void Poll();
    // The polling thread's scan stops at once, reporting nothing, when running is cleared.
    uint64_t Scan(bool stoppable);
    // Waits up to d unless the watcher is stopped; false when stopped.
    bool WaitFor(std::chrono::milliseconds d);
    // Clears running and wakes a waiting polling thread.
    void WakeToStop();

    mutable std::mutex mMutex;
    std::thread mThread;
    std::atomic<uint64_t> mPending{0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mManualRefresh{false};
    std::atomic<bool> mStartRescan{false};
    std::atomic<bool> mWatchEnabled{true};
    std::filesystem::path mRoot;
    bool mRootIsAssets = true;
    std::vector<std::unique_ptr<WatchEntry>> mEntries;
    // The entries by path, so that watching thousands of files stays linear.
    std::unordered_map<std::string, WatchEntry*> mIndex;
    std::mutex mWaitMutex;
    std::condition_variable mWake;
    // True from Start until the polling thread has left its loop, and while that thread is in
    // a scan (both guarded by mWaitMutex).
    bool mThreadAlive = false;
    bool mInScan = false;
};

FileWatcher* GetFileWatcher();
void SetFileWatcher(FileWatcher* watcher);
