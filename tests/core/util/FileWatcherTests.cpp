#include "core/util/FileWatcher.h"
#include "core/util/HelpersRegistration.h"
#include "core/util/MachineEntry.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentProjectPath(folder / "show.vx");
        watcher.period = std::chrono::hours(1);  // the test scans by itself
        watcher.settle = std::chrono::milliseconds(0);
        watcher.notify = [this](int, const std::string& text) { notes.push_back(text); };
    }
    void TearDown() override { SetCurrentProjectPath({}); }
    void Touch(const fs::path& p, int secondsAhead = 0)
    {
        std::ofstream(p) << "x";
        fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(secondsAhead));
    }
    // Start as the application's frames call it: again each frame until it runs (a thread that
    // Stop let go may still be ending).
    bool StartOverFrames()
    {
        for (int frame = 0; frame < 100000; ++frame)
        {
            if (watcher.Start()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    vxtest::TempFolder folder;
    FileWatcher watcher;
    std::vector<std::string> notes;
};

TEST_F(FileWatcherTest, StartMakesFoldersAndReportsTheRootOnce)
{
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(fs::is_directory(folder / "Assets" / "Videos"));
    EXPECT_TRUE(fs::is_directory(folder / "Assets" / "TouchDesigner"));
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    watcher.Acknowledge();
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    EXPECT_TRUE(watcher.Stop());
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_TRUE(watcher.Entries().empty());
    EXPECT_EQ(notes, (std::vector<std::string>{"FileWatcher started", "FileWatcher stopped"}));
}

// A root that cannot be made (its parent is a file) is reported missing by the first scan and
// not again while it stays away; once it can be read the next scan reports it.
TEST_F(FileWatcherTest, ARootThatIsAwayIsReportedOnceUntilItReturns)
{
    Touch(folder / "share");
    const fs::path root = folder / "share" / "repository";
    watcher.SetRoot(root, false);
    ASSERT_TRUE(watcher.Start());
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    EXPECT_EQ(watcher.Entries().at(0).state, WatchState_Missing);
    watcher.Acknowledge();
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    fs::remove(folder / "share");
    fs::create_directories(root);
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    EXPECT_EQ(watcher.Entries().at(0).state, WatchState_Changed);
    watcher.Stop();
}

TEST_F(FileWatcherTest, NoProjectNoStart)
{
    SetCurrentProjectPath({});
    watcher.SetRoot(folder.Path(), true);
    EXPECT_FALSE(watcher.Start());
    EXPECT_FALSE(fs::exists(folder / "Assets"));
}

TEST_F(FileWatcherTest, ChangingMissingAndSettledFiles)
{
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher.Start());
    fs::path clip = folder / "Assets" / "Videos" / "clip.mp4";
    Touch(clip);
    watcher.AddWatch("Assets\\Videos\\clip.mp4", true);
    watcher.AddWatch("Assets/Videos/clip.mp4", true);
    ASSERT_EQ(watcher.Entries().size(), 2u);  // the root and one clip
    EXPECT_EQ(watcher.Entries()[1].path, clip);
    watcher.ScanOnce();
    watcher.Acknowledge();

    // Still being written: counted once while it keeps changing.
    int step = 0;
    watcher.duringSettle = [&] { Touch(clip, 10 + ++step); };
    Touch(clip, 5);
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    EXPECT_EQ(watcher.Entries()[1].state, WatchState_Changing);
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    // Settled.
    watcher.duringSettle = nullptr;
    Touch(clip, 30);
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    EXPECT_EQ(watcher.Entries()[1].state, WatchState_Changed);
    watcher.Acknowledge();
    // Missing: counted on every scan, acknowledging does not stop it.
    fs::remove(clip);
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    watcher.Acknowledge();
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    EXPECT_EQ(watcher.PendingChanges(), 1u);
    watcher.RemoveWatch("Videos/clip.mp4", true);
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    watcher.Stop();
}

TEST_F(FileWatcherTest, ScanFolderFiltersByBaseFolder)
{
    fs::create_directories(folder / "Audio");
    Touch(folder / "Audio" / "a.wav");
    Touch(folder / "Audio" / "b.mp4");
    Touch(folder / "Audio" / "f.WAV");
    Touch(folder / "c.mp4");
    Touch(folder / "d.MP4");
    Touch(folder / "noext");
    Touch(folder / "e.mp");
    ScanNode root;
    root.entry = MakeWatchEntry(folder.Path());
    ASSERT_TRUE(watcher.ScanFolder(root, ""));
    std::vector<std::string> names;
    for (const auto& c : root.children)
    {
        names.push_back(c->entry.path.filename().string());
        for (const auto& g : c->children) names.push_back("Audio/" + g->entry.path.filename().string());
    }
    std::sort(names.begin(), names.end());
    // A camera card's "D.MP4" is a video like any other: the lists are read in either case.
    EXPECT_EQ(names, (std::vector<std::string>{"Audio", "Audio/a.wav", "Audio/f.WAV", "c.mp4", "d.MP4", "e.mp", "noext"}));
    ScanNode missing;
    missing.entry = MakeWatchEntry(folder / "nope");
    EXPECT_FALSE(watcher.ScanFolder(missing, ""));
}

namespace
{
// Every file of a scanned tree, as its path below the scanned folder.
void CollectFiles(const ScanNode& node, const fs::path& top, std::vector<std::string>& out)
{
    for (const auto& c : node.children)
    {
        if (!c->entry.isFolder) out.push_back(c->entry.path.lexically_relative(top).string());
        CollectFiles(*c, top, out);
    }
}
}

// A link inside the asset folder back to one of the folders above it would make the tree
// endless: each file would come again at every level until paths run out of room. A folder
// reached through a link that is not one of its own ancestors is still listed.
TEST_F(FileWatcherTest, ScanFolderListsAFolderThatLinksBackAboveItselfOnce)
{
    const fs::path videos = folder / "Videos";
    const fs::path elsewhere = folder.Path().parent_path() / (folder.Path().filename().string() + "-shared");
    fs::create_directories(videos);
    fs::create_directories(elsewhere);
    Touch(videos / "a.mp4");
    Touch(elsewhere / "b.mp4");
    fs::create_directory_symlink(elsewhere, videos / "Shared");
    // A link to the folder itself, then one to the folder above it.
    for (const char* target : {".", ".."})
    {
        const fs::path link = videos / "loop";
        fs::create_directory_symlink(target, link);
        ScanNode root;
        root.entry = MakeWatchEntry(folder.Path());
        ASSERT_TRUE(watcher.ScanFolder(root, ""));
        fs::remove(link);
        std::vector<std::string> files;
        CollectFiles(root, folder.Path(), files);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Videos/Shared/b.mp4", "Videos/a.mp4"})) << "a link to " << target;
    }
    fs::remove_all(elsewhere);
}

TEST_F(FileWatcherTest, OnlyHandledReportsAreAcknowledgedAndGoneFilesAreDropped)
{
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher.Start());
    const fs::path a = folder / "Assets" / "Videos" / "a.mp4";
    const fs::path b = folder / "Assets" / "Videos" / "b.mp4";
    Touch(a);
    Touch(b);
    watcher.AddWatch(a, false);
    watcher.AddWatch(b, false);
    watcher.ScanOnce();
    watcher.Acknowledge();

    Touch(a, 5);
    ASSERT_EQ(watcher.ScanOnce(), 1u);
    const std::vector<WatchEntry> seen = watcher.Entries();
    Touch(b, 5);  // changes while the consumer works on what it saw
    ASSERT_EQ(watcher.ScanOnce(), 2u);
    watcher.Acknowledge(seen);
    EXPECT_EQ(watcher.PendingChanges(), 1u);
    EXPECT_EQ(watcher.ScanOnce(), 1u);  // b is still reported

    // A gone file is reported, then dropped by the refresh of its path; its folder stays.
    fs::remove(a);
    watcher.RefreshPath(a, false);
    watcher.RefreshPath("Videos/b.mp4", true);
    std::vector<fs::path> paths;
    for (const WatchEntry& e : watcher.Entries()) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<fs::path>{folder / "Assets", b}));
    watcher.Stop();
}

// A repository asset whose file is not chosen on this machine has no path, and its removal
// refreshes that empty path: it names no entry, so a file that vanished meanwhile is still
// reported by the next scan, not dropped unseen.
TEST_F(FileWatcherTest, RefreshingAnEmptyPathKeepsTheVanishedEntriesOfOthers)
{
    for (const bool relative : {false, true})
    {
        SCOPED_TRACE(relative ? "relative to the root" : "absolute");
        watcher.SetRoot(folder.Path(), true);
        ASSERT_TRUE(StartOverFrames());
        const fs::path clip = folder / "Assets" / "Videos" / "gone.mp4";
        Touch(clip);
        watcher.AddWatch(clip, false);
        watcher.ScanOnce();
        watcher.Acknowledge();
        fs::remove(clip);
        watcher.RefreshPath(fs::path(), relative);
        EXPECT_EQ(watcher.ScanOnce(), 1u);
        bool reported = false;
        for (const WatchEntry& e : watcher.Entries())
            if (e.path == clip) reported = e.state == WatchState_Missing;
        EXPECT_TRUE(reported) << "the vanished file was dropped without a report";
        ASSERT_TRUE(watcher.Stop());
    }
}

// Whether to scan is the project setting, which lives on the main thread: the watcher asks it
// there and the polling thread scans by the answer, so the setting is never read while the
// main thread changes it (or has let it go at shut-down).
TEST_F(FileWatcherTest, TheSettingIsAskedOnTheMainThreadOnly)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> askedElsewhere{0};
    watcher.watchEnabled = [&] {
        if (std::this_thread::get_id() != mainThread) ++askedElsewhere;
        return true;
    };
    watcher.period = std::chrono::milliseconds(0);
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(StartOverFrames());
    // The first scan reports the root; frames go on until it has.
    for (int frame = 0; frame < 100000 && watcher.PendingChanges() == 0; ++frame)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(watcher.PendingChanges(), 1u) << "the polling thread scanned";
    EXPECT_TRUE(watcher.Stop());
    EXPECT_EQ(askedElsewhere.load(), 0) << "the polling thread asked the setting itself";
}

// Stop wakes the polling thread from whichever wait it is in, so it never waits out a poll
// or settle period (here ten minutes each, far beyond the test's time-out).
TEST_F(FileWatcherTest, StopWakesThePollingThreadFromItsWaits)
{
    struct Case { const char* name; std::chrono::milliseconds period; };
    const Case cases[] = {
        {"between checks", std::chrono::minutes(10)},
        {"in the settle wait of the first scan", std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        watcher.period = c.period;
        watcher.settle = std::chrono::minutes(10);
        std::promise<void> scanning;
        std::atomic<bool> told{false};
        // Told right before the settle wait: the root entry reads as changed, so the scan
        // settles it.
        watcher.beforeSettle = [&] {
            if (!told.exchange(true)) scanning.set_value();
        };
        watcher.SetRoot(folder.Path(), true);
        ASSERT_TRUE(StartOverFrames());
        if (c.period.count() == 0) scanning.get_future().wait();
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(watcher.Stop());
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(10));
        EXPECT_FALSE(watcher.IsRunning());
        watcher.beforeSettle = nullptr;
    }
}

// A scan of a large or networked repository can be in the middle of its reads when the
// repository path changes: Stop returns while the scan is still held there, and Start waits
// for that thread to end before it runs another one.
TEST_F(FileWatcherTest, StopDoesNotWaitForARunningScanAndStartKeepsOneThread)
{
    watcher.period = std::chrono::milliseconds(0);
    watcher.watchEnabled = [] { return true; };
    std::mutex m;
    std::condition_variable cv;
    bool inScan = false, released = false, scanLeftHold = false;
    int scans = 0;
    // Holds the polling thread inside its first scan (the root entry reads as changed) until
    // the test lets it go; the bound only keeps a regression from hanging the suite.
    watcher.duringSettle = [&] {
        std::unique_lock<std::mutex> lock(m);
        ++scans;
        inScan = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        scanLeftHold = true;
    };
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher.Start());
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return inScan; });
    }
    EXPECT_TRUE(watcher.Stop());
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_FALSE(scanLeftHold) << "Stop waited for the scan";
    }
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_TRUE(watcher.Entries().empty());
    EXPECT_EQ(watcher.PendingChanges(), 0u);

    // The next frame's Start while the old thread is still in its scan: refused.
    watcher.SetRoot(folder.Path(), true);
    EXPECT_FALSE(watcher.Start());
    EXPECT_FALSE(watcher.IsRunning());
    watcher.period = std::chrono::hours(1);  // the next thread does not scan by itself
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
    // Once the old thread has ended, a frame's Start runs the watcher again.
    ASSERT_TRUE(StartOverFrames());
    EXPECT_EQ(watcher.PendingChanges(), 0u);  // the stopped scan reported nothing
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(watcher.Stop());
}

// A project saved under a new name gives the running watcher a new root: the watch of the old
// folder ends there and the next frame's start watches the new one (its base folders made, one
// pass over it asked for), so that files put into the saved show's folder are picked up. The
// same root again leaves the running watch alone.
TEST_F(FileWatcherTest, ANewRootEndsTheRunningWatchAndTheNextStartWatchesIt)
{
    watcher.SetRoot(folder / "Gala", true);
    ASSERT_TRUE(watcher.Start());
    ASSERT_EQ(watcher.ScanOnce(), 1u);
    watcher.Acknowledge();

    watcher.SetRoot(folder / "Gala", true);
    EXPECT_TRUE(watcher.IsRunning()) << "the same root restarted the watch";
    EXPECT_EQ(watcher.EntryCount(), 1u);

    notes.clear();
    watcher.SetRoot(folder / "Encore", true);
    EXPECT_EQ(watcher.Root(), folder / "Encore" / "Assets");
    ASSERT_FALSE(watcher.IsRunning()) << "the old folder's watch went on";
    // The application's frame step: started again once it is not running.
    ASSERT_TRUE(StartOverFrames());
    EXPECT_TRUE(fs::is_directory(folder / "Encore" / "Assets" / "Videos"));
    for (const WatchEntry& e : watcher.Entries())
        EXPECT_EQ(e.path.lexically_relative(folder / "Encore").begin()->string(), "Assets") << e.path;
    EXPECT_EQ(watcher.ScanOnce(), 1u) << "the new root is reported once";
    EXPECT_EQ(notes, (std::vector<std::string>{"FileWatcher stopped", "FileWatcher started"}));
    watcher.Stop();
}

// "Refresh repository" asks the repository pass for a look over the whole folder; the scans of
// the polling thread only compare the watched times, so they leave the request to that pass,
// whose acknowledgement ends it. A scan that ran before the pass came to it (while assets
// still load), or one that was under way when the user asked, used it up: with automatic
// watching off, and no watched time changed, the pass never came.
TEST_F(FileWatcherTest, AManualRefreshLastsUntilTheRepositoryPassHasRun)
{
    watcher.watchEnabled = [] { return false; };
    watcher.SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher.Start());
    watcher.ScanOnce();
    watcher.Acknowledge();  // the pass after the start

    watcher.RequestManualRefresh();
    EXPECT_EQ(watcher.ScanOnce(), 0u);
    EXPECT_TRUE(watcher.ManualRefreshRequested()) << "a scan used up the refresh";
    watcher.Acknowledge();
    EXPECT_FALSE(watcher.ManualRefreshRequested());

    // Asked for while a scan settles a changed file: still there once that scan is over.
    const fs::path clip = folder / "Assets" / "Videos" / "clip.mp4";
    Touch(clip);
    watcher.AddWatch(clip, false);
    Touch(clip, 5);
    watcher.duringSettle = [&] { watcher.RequestManualRefresh(); };
    EXPECT_EQ(watcher.ScanOnce(), 1u);
    watcher.duringSettle = nullptr;
    EXPECT_TRUE(watcher.ManualRefreshRequested()) << "the scan under way used up the refresh";
    watcher.Acknowledge(watcher.Entries());
    EXPECT_FALSE(watcher.ManualRefreshRequested());
    watcher.Stop();
}

// A polling thread that cannot be made leaves no entry behind: the next Start, once threads can
// be made again, watches one root and its first scan reports it once. The thread is refused in
// a child process whose address space is held below a thread's stack.
TEST_F(FileWatcherTest, AStartWhoseThreadCannotBeMadeLeavesNoEntry)
{
    watcher.SetRoot(folder.Path(), true);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        rlimit low = old;
        low.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
        if (setrlimit(RLIMIT_AS, &low) != 0) _exit(10);
        // Stacks that threads of earlier tests left for reuse are taken first, by threads that
        // wait until the watcher has tried.
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        std::vector<std::thread> holders;
        try
        {
            while (holders.size() < 1000) holders.emplace_back([released] { released.wait(); });
        }
        catch (const std::system_error&)
        {
        }
        const bool started = watcher.Start();
        const size_t left = watcher.EntryCount();
        go.set_value();
        for (std::thread& t : holders) t.join();
        setrlimit(RLIMIT_AS, &old);
        if (started) _exit(11);  // the thread was made after all: nothing shown
        if (left != 0) _exit(20 + static_cast<int>(left));
        if (!watcher.Start()) _exit(12);
        const size_t reported = watcher.ScanOnce();
        watcher.Stop();
        _exit(reported == 1 ? 0 : 30 + static_cast<int>(reported));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: the thread was made, 2n: n entries left, "
                                         "12: no second start, 3n: the scan reported n";
}

// Quitting while the polling thread is held inside a scan by a read that does not return (a
// network share that stopped answering): the helpers' end returns at once. The watcher the
// thread still reads is not destroyed under it; the thread ends on it once its read returns.
TEST(FileWatcherQuit, TheHelpersEndWithoutWaitingForAScanHeldByARead)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    struct Hold
    {
        std::mutex m;
        std::condition_variable cv;
        bool inScan = false, released = false, left = false;
    };
    auto hold = std::make_shared<Hold>();
    auto registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_Helpers, RegisterHelpers, UnregisterHelpers);
    ASSERT_TRUE(registrar->Run(ControllerRow::FileWatcher));
    FileWatcher* watcher = GetFileWatcher();
    ASSERT_NE(watcher, nullptr);
    watcher->period = std::chrono::milliseconds(0);
    watcher->settle = std::chrono::milliseconds(0);
    watcher->watchEnabled = [] { return true; };
    // The read that hangs: the first scan is held here (the root entry reads as changed) until
    // the test lets it go; the bound only keeps a regression from hanging the suite.
    watcher->duringSettle = [hold] {
        std::unique_lock<std::mutex> lock(hold->m);
        if (hold->inScan) return;
        hold->inScan = true;
        hold->cv.notify_all();
        hold->cv.wait_for(lock, std::chrono::seconds(5), [&] { return hold->released; });
        hold->left = true;
        hold->cv.notify_all();
    };
    watcher->SetRoot(folder.Path(), true);
    ASSERT_TRUE(watcher->Start());
    {
        std::unique_lock<std::mutex> lock(hold->m);
        hold->cv.wait(lock, [&] { return hold->inScan; });
    }
    // The quit: the shut-down rows, then the registrar goes with what it bound.
    registrar->Run(ShutdownRow::FileWatcher);
    registrar.reset();
    bool leftBeforeTheEnd = false;
    {
        std::unique_lock<std::mutex> lock(hold->m);
        leftBeforeTheEnd = hold->left;
        hold->released = true;
        hold->cv.notify_all();
        hold->cv.wait(lock, [&] { return hold->left; });
    }
    EXPECT_FALSE(leftBeforeTheEnd) << "the helpers' end waited for the held scan";
    EXPECT_EQ(GetFileWatcher(), nullptr);
    SetCurrentProjectPath({});
}

namespace
{
// A machine entry of one role, the local one when it heads the list.
struct RoleEntry : MachineEntry
{
    int32_t role = MachineRole_Primary;
    std::string text = "local";
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return text; }
    std::string GroupName() const override { return "Group1"; }
    std::string Name() const override { return text; }
    const std::string& DataAddr() const override { return text; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
};
}  // namespace

// The frame's watcher step, as the helpers register it: the asset folder is watched on the
// cluster's Primary (or a machine outside a cluster) once a project is open, never on the
// machines that follow it.
TEST(FileWatcherStep, StartsTheWatchOnlyOnThePrimaryWithAProjectOpen)
{
    struct Case
    {
        const char* what;
        bool listed;
        int32_t role;
        bool projectOpen;
        bool running;
    };
    const Case cases[] = {
        {"no cluster entries", false, MachineRole_Primary, true, true},
        {"Primary", true, MachineRole_Primary, true, true},
        {"Secondary", true, MachineRole_Secondary, true, false},
        {"Backup", true, MachineRole_Backup, true, false},
        {"Editor", true, MachineRole_Editor, true, false},
        {"Primary without a project", true, MachineRole_Primary, false, false},
    };
    for (const Case& c : cases)
    {
        vxtest::TempFolder folder;
        RoleEntry local;
        local.role = c.role;
        if (c.listed) MachineEntryList().push_back(&local);
        SetCurrentProjectPath(c.projectOpen ? folder / "show.vx" : fs::path());
        auto registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Helpers, RegisterHelpers, UnregisterHelpers);
        ASSERT_TRUE(registrar->Run(ControllerRow::FileWatcher)) << c.what;
        FileWatcher* watcher = GetFileWatcher();
        ASSERT_NE(watcher, nullptr) << c.what;
        watcher->period = std::chrono::hours(1);  // no scan while the case runs
        watcher->SetRoot(folder.Path(), true);
        registrar->Run(UpdateRow::FileWatcher);
        EXPECT_EQ(watcher->IsRunning(), c.running) << c.what;
        EXPECT_EQ(fs::is_directory(folder / "Assets" / "Videos"), c.running) << c.what;
        registrar->Run(ShutdownRow::FileWatcher);
        EXPECT_FALSE(watcher->IsRunning()) << c.what;
        registrar.reset();
        MachineEntryList().clear();
        SetCurrentProjectPath({});
    }
}
