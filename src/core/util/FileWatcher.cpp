#include "core/util/FileWatcher.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace
{
FileWatcher* gWatcher = nullptr;

// Reads the last write time; a file-system error counts as a missing file.
bool LastWrite(const fs::path& path, fs::file_time_type& out)
{
    std::error_code ec;
    out = fs::last_write_time(path, ec);
    return !ec;
}
}

WatchEntry MakeWatchEntry(const fs::path& path, bool isFolder)
{
    WatchEntry e;
    e.path = path;
    e.isFolder = isFolder;
    if (!LastWrite(path, e.lastWrite)) e.state = WatchState_Missing;
    return e;
}

WatchEntry MakeWatchEntry(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool there = !ec && fs::exists(status);
    return MakeWatchEntry(path, there ? fs::is_directory(status) : !path.has_extension());
}

FileWatcher* GetFileWatcher() { return gWatcher; }
void SetFileWatcher(FileWatcher* watcher) { gWatcher = watcher; }

FileWatcher::FileWatcher() = default;

FileWatcher::~FileWatcher()
{
    WakeToStop();
    if (mThread.joinable()) mThread.detach();
    // A thread that Stop let go still reads the watcher: it ends within one file-system read.
    {
        std::unique_lock<std::mutex> lock(mWaitMutex);
        mWake.wait(lock, [this] { return !mThreadAlive; });
    }
    if (gWatcher == this) gWatcher = nullptr;
}

const std::vector<std::pair<std::string, std::string>>& FileWatcher::BaseFolders()
{
    static const std::vector<std::pair<std::string, std::string>> kFolders = {
        {"Videos", ".jpg.png.bmp.jpeg.tif.tiff.exr.tga.mp4.mov"},
        {"3DModels", ".fbx.dae.obj.ply"},
        {"Audio", ".mp3.wav.ogg"},
        {"Notch", ".dfxdll"},
        {"Props", ".fbx.dae.obj.ply"},
        {"UnrealEngine", ".exe.uproject"},
        {"TouchDesigner", ".tox"},
    };
    return kFolders;
}

const std::string& FileWatcher::AllExtensions()
{
    static const std::string all = [] {
        std::string s;
        for (const auto& [name, list] : BaseFolders()) s += list;
        return s;
    }();
    return all;
}

void FileWatcher::SetRoot(const fs::path& path, bool inAssetsFolder)
{
    fs::path root = path;
    if (inAssetsFolder) root /= "Assets";
    // A running watch names the files of the folder it started on: under another root (a show
    // saved under a new name) it would go on watching the old folder and never see the new
    // one. It ends here, and the next frame's Start begins at the new root.
    if (mThread.joinable() && root != mRoot) Stop();
    std::lock_guard<std::mutex> lock(mMutex);
    mRoot = std::move(root);
    mRootIsAssets = inAssetsFolder;
}

bool FileWatcher::Start()
{
    if (mThread.joinable() || CurrentProjectPath().empty() || mRoot.empty()) return false;
    // One polling thread at a time. A thread that Stop let go in the middle of a scan may be
    // held by a slow read: the next frame's Start tries again. Outside a scan it touches no
    // file and ends at once (a scan it would begin now ends before its first read), so Start
    // waits for it.
    {
        std::unique_lock<std::mutex> lock(mWaitMutex);
        if (mThreadAlive && mInScan) return false;
        mWake.wait(lock, [this] { return !mThreadAlive; });
    }
    PrepareBaseFolders();
    FollowSettings();
    WatchEntry root = MakeWatchEntry(mRoot);
    // One hour earlier than the real time: the first scan reports the root, so the project
    // manager rescans the repository once after every start. A root that could not be made has
    // no time (the earliest one), which the scan reports as missing all the same.
    if (root.state != WatchState_Missing) root.lastWrite -= std::chrono::hours(1);
    root.state = WatchState_Changed;
    WatchEntry* rootEntry = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(std::make_unique<WatchEntry>(std::move(root)));
        rootEntry = mEntries.back().get();
        mIndex[rootEntry->path.native()] = rootEntry;
    }
    LogMessage("FileWatch", LogLevel_Info, "Starting watch");
    mStartRescan = true;
    mRunning = true;
    mThreadAlive = true;
    try
    {
        mThread = std::thread([this] {
            Poll();
            std::lock_guard<std::mutex> lock(mWaitMutex);
            mThreadAlive = false;
            mWake.notify_all();
        });
    }
    catch (const std::system_error& e)
    {
        mRunning = false;
        mThreadAlive = false;
        mStartRescan = false;
        // The root entry goes with the watch that did not start: the next Start adds its own,
        // and a scan would count a root left here twice.
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const WatchEntry* added = rootEntry;
            mIndex.erase(added->path.native());
            mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                          [added](const std::unique_ptr<WatchEntry>& e) { return e.get() == added; }),
                           mEntries.end());
        }
        LogMessage("FileWatch", LogLevel_Error, "Could not start the file watcher: %s", e.what());
        return false;
    }
    if (notify) notify(LogLevel_Success, "FileWatcher started");
    return true;
}

bool FileWatcher::ThreadInScan()
{
    std::lock_guard<std::mutex> lock(mWaitMutex);
    return mThreadAlive && mInScan;
}

void FileWatcher::WakeToStop()
{
    // Cleared and signalled under the wait lock: the thread holds it from its check of the
    // flag until it sleeps, so the signal cannot fall between the two and be lost.
    std::lock_guard<std::mutex> lock(mWaitMutex);
    mRunning = false;
    mWake.notify_all();
}

bool FileWatcher::Stop()
{
    // The thread is let go, not joined: a scan of a large or networked repository may be in
    // the middle of its reads, and the main thread must not wait for them. It sees running
    // cleared at its next file and ends without reporting.
    WakeToStop();
    if (mThread.joinable()) mThread.detach();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.clear();
        mIndex.clear();
        mRoot.clear();
    }
    mPending = 0;
    if (notify) notify(LogLevel_Success, "FileWatcher stopped");
    return true;
}

void FileWatcher::PrepareBaseFolders()
{
    bool failed = false;
    for (const auto& [name, list] : BaseFolders())
    {
        fs::path folder = mRoot / name;
        std::error_code ec;
        if (fs::exists(folder, ec)) continue;
        if (!CreateDirectoriesLogged(folder))
        {
            LogMessage("FileWatch", LogLevel_Warning, "Could not create watch for \"%s\"", folder.string().c_str());
            failed = true;
        }
    }
    if (!failed) LogMessage("FileWatch", LogLevel_Info, "Base directories prepared.");
}

std::string RootRelativeText(const fs::path& path)
{
    std::string text = path.generic_string();
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.rfind("Assets/", 0) == 0) text.erase(0, 7);
    // "Videos/" is the folder "Videos" and "" the root: joined as they are, each named its folder
    // with a closing separator, an entry of its own beside the folder's, and a change in it was
    // counted twice.
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

fs::path FileWatcher::WatchedPath(const fs::path& path, bool relativeToRoot) const
{
    if (!relativeToRoot) return path;
    const std::string text = RootRelativeText(path);
    return text.empty() ? mRoot : mRoot / text;
}

void FileWatcher::AddWatch(const fs::path& path, bool relativeToRoot)
{
    if (!mThread.joinable()) return;
    fs::path watched = WatchedPath(path, relativeToRoot);
    WatchEntry entry = MakeWatchEntry(watched);
    if (entry.state == WatchState_Missing)
        LogMessage("FileWatch", LogLevel_Info, "%s does not exist.", watched.string().c_str());
    std::lock_guard<std::mutex> lock(mMutex);
    if (mIndex.count(watched.native())) return;
    mEntries.push_back(std::make_unique<WatchEntry>(std::move(entry)));
    mIndex[watched.native()] = mEntries.back().get();
}

void FileWatcher::RemoveWatch(const fs::path& path, bool relativeToRoot)
{
    if (!mThread.joinable()) return;
    fs::path watched = WatchedPath(path, relativeToRoot);
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mIndex.find(watched.native());
    if (found == mIndex.end()) return;
    const WatchEntry* entry = found->second;
    mIndex.erase(found);
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const auto& e) { return e.get() == entry; });
    if (it != mEntries.end()) mEntries.erase(it);
}

void FileWatcher::RefreshPath(const fs::path& path, bool relativeToRoot)
{
    // An empty path (an asset whose file is not chosen on this machine) names no entry: taken
    // as a prefix it held every entry, and each file gone meanwhile was dropped unreported.
    if (!mThread.joinable() || path.empty()) return;
    const fs::path given = WatchedPath(path, relativeToRoot);
    const fs::path watched = given.lexically_normal();
    auto within = [&](const fs::path& p) {
        auto [a, b] = std::mismatch(watched.begin(), watched.end(), p.begin(), p.end());
        return a == watched.end() || (std::next(a) == watched.end() && a->empty());
    };
    std::lock_guard<std::mutex> lock(mMutex);
    // A watched file has one entry: no walk over the whole list.
    if (auto found = mIndex.find(given.native()); found != mIndex.end() && !found->second->isFolder)
    {
        WatchEntry* entry = found->second;
        if (LastWrite(entry->path, entry->lastWrite)) return;
        mIndex.erase(found);
        auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const auto& e) { return e.get() == entry; });
        if (it != mEntries.end()) mEntries.erase(it);
        return;
    }
    for (auto it = mEntries.begin(); it != mEntries.end();)
    {
        WatchEntry& e = **it;
        if (!within(e.path.lexically_normal()))
        {
            ++it;
            continue;
        }
        if (!LastWrite(e.path, e.lastWrite))
        {
            mIndex.erase(e.path.native());
            it = mEntries.erase(it);
            continue;
        }
        ++it;
    }
}

namespace
{
// The folders from the scanned top down to this one, as the file system resolves them: a link
// back to one of them would make the tree endless (and two such links grow it without bound),
// so a folder already on the way down is not entered again.
bool ScanFolderBelow(ScanNode& node, const std::string& extensions, std::vector<fs::path>& chain)
{
    std::error_code ec;
    fs::directory_iterator it(node.entry.path, ec), end;
    if (ec) return false;
    std::error_code hec;
    const fs::path here = fs::canonical(node.entry.path, hec);
    if (!hec) chain.push_back(here);
    for (; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        bool isDir = it->is_directory(sec);
        if (sec) continue;
        std::string name = it->path().filename().string();
        if (isDir)
        {
            std::string list = extensions;
            for (const auto& [base, exts] : FileWatcher::BaseFolders())
                if (name == base) list = exts;
            if (list.empty()) continue;
            std::error_code cec;
            const fs::path resolved = fs::canonical(it->path(), cec);
            if (cec || std::find(chain.begin(), chain.end(), resolved) != chain.end()) continue;
            auto child = std::make_unique<ScanNode>();
            child->entry = MakeWatchEntry(it->path(), true);
            ScanFolderBelow(*child, list, chain);
            node.children.push_back(std::move(child));
            continue;
        }
        const std::string& list = extensions.empty() ? FileWatcher::AllExtensions() : extensions;
        // The lists are lower case; a camera card's "CLIP.MOV" is a video all the same, as the
        // program's imports take it.
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (list.find(extension) == std::string::npos) continue;
        auto child = std::make_unique<ScanNode>();
        child->entry = MakeWatchEntry(it->path(), false);
        node.children.push_back(std::move(child));
    }
    if (!here.empty() && !chain.empty() && chain.back() == here) chain.pop_back();
    return true;
}
}  // namespace

bool FileWatcher::ScanFolder(ScanNode& node, const std::string& extensions)
{
    std::vector<fs::path> chain;
    return ScanFolderBelow(node, extensions, chain);
}

bool FileWatcher::WaitFor(std::chrono::milliseconds d)
{
    std::unique_lock<std::mutex> lock(mWaitMutex);
    mWake.wait_for(lock, d, [this] { return !mRunning.load(); });
    return mRunning.load();
}

uint64_t FileWatcher::ScanOnce() { return Scan(false); }

uint64_t FileWatcher::Scan(bool stoppable)
{
    auto stopped = [&] { return stoppable && !mRunning.load(); };
    // The polling thread's scan is marked, so that a Start after a Stop knows whether the old
    // thread may still be held by a read.
    struct ScanMark
    {
        FileWatcher& w;
        bool on;
        ScanMark(FileWatcher& w, bool on) : w(w), on(on) { Set(on); }
        ~ScanMark() { Set(false); }
        void Set(bool value)
        {
            if (!on) return;
            std::lock_guard<std::mutex> lock(w.mWaitMutex);
            w.mInScan = value;
        }
    } mark(*this, stoppable);
    if (stopped()) return 0;
    // Take the paths and times, then read and settle without the lock.
    struct Probe
    {
        fs::path path;
        fs::file_time_type known;
        int32_t state;
        int32_t result = -1;  // -1 nothing to report
        fs::file_time_type first{};
    };
    std::vector<Probe> probes;
    fs::path root;
    bool rootWasMissing = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        root = mRoot;
        for (const auto& e : mEntries)
        {
            probes.push_back({e->path, e->lastWrite, e->state});
            if (e->path == mRoot) rootWasMissing = e->state == WatchState_Missing;
        }
    }
    // A root already reported missing that is still away (a share that dropped, a folder taken
    // away): everything below it is away with it, and reporting that again on every scan only
    // repeated "Asset repository updated" while nothing changed. Its return gives the root a
    // new time, which the scan reports. A report not yet taken up is left as it stands.
    if (fs::file_time_type now; rootWasMissing && !LastWrite(root, now)) return 0;
    bool needSettle = false;
    for (Probe& p : probes)
    {
        if (stopped()) return 0;
        if (!LastWrite(p.path, p.first)) p.result = WatchState_Missing;
        else if (p.first != p.known)
        {
            p.result = WatchState_Changing;  // decided after the settle wait
            needSettle = true;
        }
    }
    if (needSettle && beforeSettle) beforeSettle();
    if (needSettle && settle.count() > 0) WaitFor(settle);
    if (needSettle && duringSettle) duringSettle();
    uint64_t count = 0;
    for (Probe& p : probes)
    {
        if (stopped()) return 0;
        if (p.result != WatchState_Changing) continue;
        fs::file_time_type again;
        if (!LastWrite(p.path, again)) p.result = WatchState_Missing;
        else if (again == p.first) p.result = WatchState_Changed;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Stopped meanwhile: the list is being emptied, and nothing is reported.
    if (stopped()) return 0;
    for (const Probe& p : probes)
    {
        if (p.result < 0) continue;
        auto it = mIndex.find(p.path.native());
        if (it == mIndex.end()) continue;  // removed meanwhile
        WatchEntry& e = *it->second;
        // A file that keeps changing is counted once, not on every scan.
        if (!(p.result == WatchState_Changing && e.state == WatchState_Changing)) ++count;
        e.state = p.result;
    }
    mPending = count;
    // A manual refresh asks for the repository pass, which looks over the whole folder; a scan
    // compares the watched times only and leaves the request to that pass's acknowledgement.
    return count;
}

void FileWatcher::Poll()
{
    auto lastCheck = std::chrono::steady_clock::now();
    while (mRunning)
    {
        if (std::chrono::steady_clock::now() - lastCheck > period)
        {
            if (mManualRefresh || mWatchEnabled) Scan(true);
            lastCheck = std::chrono::steady_clock::now();
        }
        if (!WaitFor(std::chrono::milliseconds(200))) break;
    }
}

void FileWatcher::Acknowledge()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& e : mEntries)
    {
        if (e->state != WatchState_Changing) e->state = WatchState_Unchanged;
        if (!LastWrite(e->path, e->lastWrite)) e->state = WatchState_Missing;
    }
    mPending = 0;
    // The rescan the user asked for has run.
    mManualRefresh = false;
}

void FileWatcher::Acknowledge(const std::vector<WatchEntry>& handled)
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<const WatchEntry*> done;
    for (const WatchEntry& h : handled)
    {
        auto it = mIndex.find(h.path.native());
        if (it == mIndex.end()) continue;
        WatchEntry& e = *it->second;
        // Reported again while the consumer worked (or still being written): kept.
        if (e.state != h.state || e.state == WatchState_Changing) continue;
        e.state = WatchState_Unchanged;
        if (!LastWrite(e.path, e.lastWrite)) e.state = WatchState_Missing;
        done.push_back(&e);
    }
    std::sort(done.begin(), done.end());
    uint64_t left = 0;
    for (const auto& e : mEntries)
        if ((e->state == WatchState_Changed || e->state == WatchState_Missing) &&
            !std::binary_search(done.begin(), done.end(), e.get()))
            ++left;
    mPending = left;
    mManualRefresh = false;
}

size_t FileWatcher::EntryCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}

std::vector<WatchEntry> FileWatcher::Entries() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<WatchEntry> out;
    for (const auto& e : mEntries) out.push_back(*e);
    return out;
}
