// The one text-file writer: folders, atomic replacement, its four failure codes with their log
// lines, and the access-problem record shared with worker threads.
#include "core/util/TextFileWriter.h"
#include "core/util/AppHooks.h"
#include "core/util/ProjectFileProbe.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"
#include "LogCapture.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <vector>
#include <unistd.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace fs = std::filesystem;

namespace
{
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}

TEST(WriteTextFile, CreatesTheFolderChainAndEmptyFiles)
{
    vxtest::TempFolder folder;
    fs::path p = folder / "a/b/c/file.txt";
    ASSERT_TRUE(WriteTextFile(p, "hello"));
    EXPECT_EQ(Read(p), "hello");
    ASSERT_TRUE(WriteTextFile(folder / "empty.txt", ""));
    EXPECT_TRUE(fs::exists(folder / "empty.txt"));
    EXPECT_EQ(fs::file_size(folder / "empty.txt"), 0u);
    // No temporary file is left beside the result.
    size_t count = 0;
    for (auto& e : fs::directory_iterator(folder / "a/b/c")) (void)e, ++count;
    EXPECT_EQ(count, 1u);
}

TEST(WriteTextFile, AFolderThatCannotBeMadeIsReportedNotThrown)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    std::ofstream(folder / "plainfile") << "x";
    TakeFileAccessProblem();
    const fs::path target = folder / "plainfile/sub/file.vx";
    EXPECT_FALSE(WriteTextFile(target, "text"));
    FileAccessProblemRecord r = TakeFileAccessProblem();
    EXPECT_EQ(r.kind, FileAccess_CreateFolder);
    // The record and the line name the folder that could not be made; the record still
    // belongs to the file's write.
    EXPECT_EQ(r.path, folder / "plainfile/sub");
    EXPECT_TRUE(FileAccessProblemConcerns(r, target));
    EXPECT_FALSE(FileAccessProblemConcerns(r, folder / "elsewhere/file.vx"));
    EXPECT_FALSE(r.reason.empty());
    EXPECT_STREQ(FileAccessProblemText(r.kind), "creating a folder.");
    EXPECT_EQ(PeekFileAccessProblem().kind, FileAccess_None);
    EXPECT_TRUE(log.Contains("Failed to create folder \"" + (folder / "plainfile/sub").string() + "\". ")) << log.Text();
    // Nothing was opened: no file appeared anywhere below the folder.
    EXPECT_FALSE(fs::exists(folder / "plainfile.tmp"));
}

// Each failure gives exactly one line of its kind and one report, which the dialog's hook hears.
// The proc file system takes no new files, not even from root: an existing entry there cannot be
// replaced (code 3) and a missing one cannot be created (code 2); a path below a plain file has
// no folder to be made in (code 2 as well, the file is new); a folder where the file should be
// cannot be opened as it (code 3, nothing was written).
TEST(WriteTextFile, EachFailureLogsItsOwnLineAndReportsItsCode)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "plain") << "x";
    fs::create_directory(folder / "taken");
    struct Case
    {
        fs::path path;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"/proc/version", FileAccess_OpenFile, "Failed to access file \""},
        {"/proc/vx-not-there.txt", FileAccess_CreateFile, "Failed to create file \""},
        {folder / "plain" / "new.txt", FileAccess_CreateFile, "Failed to create file \""},
        {folder / "taken", FileAccess_OpenFile, "Failed to access file \""},
    };
    std::vector<int> heard;
    auto saved = GetAppHooks().reportAccessPermissionIssue;
    GetAppHooks().reportAccessPermissionIssue = [&](int kind, const fs::path&, const std::string&) { heard.push_back(kind); };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        heard.clear();
        EXPECT_FALSE(WriteTextFile(c.path, "new")) << c.path;
        const FileAccessProblemRecord r = TakeFileAccessProblem();
        EXPECT_EQ(r.kind, c.code) << c.path;
        EXPECT_EQ(r.path, c.path);
        EXPECT_FALSE(r.reason.empty());
        EXPECT_EQ(heard, std::vector<int>{c.code});
        const std::string text = log.Text();
        EXPECT_NE(text.find(std::string(c.line) + c.path.string() + "\". Error message: \""), std::string::npos) << text;
        EXPECT_EQ(text.find("Failed", text.find("Failed") + 1), std::string::npos) << "one line only: " << text;
    }
    GetAppHooks().reportAccessPermissionIssue = saved;
    EXPECT_EQ(Read(folder / "plain"), "x");
}

// The support package's and the fixture exports' stream: open (old content gone), or one
// "Failed to access file" line and the access-problem dialog with "opening a file.".
TEST(OpenOutputFile, OpensForWritingOrReportsOpeningAFile)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "plain") << "x";
    std::ofstream(folder / "old.txt") << "old content";
    {
        std::ofstream stream;
        ASSERT_TRUE(OpenOutputFile(folder / "old.txt", stream));
        stream << "new";
    }
    EXPECT_EQ(Read(folder / "old.txt"), "new");

    const fs::path refused[] = {folder / "plain" / "list.txt", folder.Path(), "/proc/vx-not-there.txt"};
    std::vector<int> heard;
    auto saved = GetAppHooks().reportAccessPermissionIssue;
    GetAppHooks().reportAccessPermissionIssue = [&](int kind, const fs::path&, const std::string&) { heard.push_back(kind); };
    for (const fs::path& path : refused)
    {
        vxtest::LogCapture log;
        heard.clear();
        std::ofstream stream;
        EXPECT_FALSE(OpenOutputFile(path, stream)) << path;
        const FileAccessProblemRecord r = TakeFileAccessProblem();
        EXPECT_EQ(r.kind, FileAccess_OpenFile) << path;
        EXPECT_EQ(r.path, path);
        EXPECT_FALSE(r.reason.empty());
        EXPECT_STREQ(FileAccessProblemText(r.kind), "opening a file.");
        EXPECT_EQ(heard, std::vector<int>{FileAccess_OpenFile});
        const std::string text = log.Text();
        EXPECT_NE(text.find("Failed to access file \"" + path.string() + "\". Error message: \""), std::string::npos)
            << text;
    }
    GetAppHooks().reportAccessPermissionIssue = saved;
    EXPECT_EQ(Read(folder / "plain"), "x");
}

// A write that cannot complete (the file-size limit of the process is reached, as on a full
// disk) is a failure, reported as code 4, and the old file stays whole.
TEST(WriteTextFile, AFailedWriteIsCodeFourAndKeepsTheOldFile)
{
    vxtest::TempFolder folder;
    const fs::path p = folder / "show.vx";
    ASSERT_TRUE(WriteTextFile(p, "old"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TakeFileAccessProblem();
        const bool written = WriteTextFile(p, std::string(4096, 'n'));
        const FileAccessProblemRecord r = TakeFileAccessProblem();
        ::_exit(!written && r.kind == FileAccess_WriteFile && r.path == p ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(p), "old");
    size_t count = 0;
    for (auto& e : fs::directory_iterator(folder.Path())) (void)e, ++count;
    EXPECT_EQ(count, 1u) << "the temporary file is removed";
}

TEST(WriteTextFile, ABareFileNameSkipsTheFolderStep)
{
    vxtest::TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    const bool written = WriteTextFile("bare.txt", "bare");
    fs::current_path(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(Read(folder / "bare.txt"), "bare");
}

TEST(WriteTextFile, EmptyTextTruncatesAnExistingFile)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "full.txt") << "something long";
    ASSERT_TRUE(WriteTextFile(folder / "full.txt", ""));
    EXPECT_EQ(fs::file_size(folder / "full.txt"), 0u);
}

TEST(WriteTextFile, PathsOutsideAsciiAppearInUtf8)
{
    vxtest::TempFolder folder;
    const fs::path path = folder / "Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt";
    ASSERT_TRUE(WriteTextFile(path, "x"));
    EXPECT_EQ(Read(path), "x");
    vxtest::LogCapture log;
    const fs::path refused = "/proc/Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt";
    EXPECT_FALSE(WriteTextFile(refused, "y"));
    EXPECT_TRUE(log.Contains("\"/proc/Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt\"")) << log.Text();
    TakeFileAccessProblem();
}

// Worker threads report while the main thread reads the record: every record read is one of
// the reports whole, never a mix of two.
TEST(WriteTextFile, TheRecordIsWholeWhileWorkersReport)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "plain") << "x";
    const fs::path a = folder / "plain/a/x.txt";
    const fs::path b = folder / "plain/b/y.txt";
    TakeFileAccessProblem();
    std::atomic<int> running{2};
    std::vector<std::thread> workers;
    for (const fs::path& p : {a, b})
        workers.emplace_back([p, &running] {
            for (int i = 0; i < 300; ++i) WriteTextFile(p, "text");
            running.fetch_sub(1);
        });
    while (running.load() > 0)
    {
        const FileAccessProblemRecord r = PeekFileAccessProblem();
        if (r.kind == FileAccess_None) continue;
        EXPECT_EQ(r.kind, FileAccess_CreateFolder);
        EXPECT_TRUE(r.path == a.parent_path() || r.path == b.parent_path()) << r.path;
    }
    for (std::thread& t : workers) t.join();
    const FileAccessProblemRecord last = TakeFileAccessProblem();
    EXPECT_EQ(last.kind, FileAccess_CreateFolder);
    EXPECT_TRUE(last.path == a.parent_path() || last.path == b.parent_path()) << last.path;
}

// A show file kept behind a link ("current.vx" naming this week's file): saving writes the
// named file and the link stays a link, whether it is absolute, relative, a chain of links or
// names a file that does not exist yet.
TEST(WriteTextFile, AFileReachedThroughALinkIsWrittenWhereTheLinkPoints)
{
    struct Case
    {
        const char* name;
        bool absolute;
        bool chain;
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute", true, false, true},
        {"relative", false, false, true},
        {"chain", false, true, true},
        {"dangling", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::TempFolder folder;
        fs::create_directories(folder / "shows");
        const fs::path real = folder / "shows" / "week1.vx";
        if (c.targetExists) std::ofstream(real) << "old";
        const fs::path link = folder / "current.vx";
        fs::path firstHop = real;
        if (c.chain)
        {
            fs::create_symlink("shows/week1.vx", folder / "middle.vx");
            firstHop = "middle.vx";
        }
        else if (!c.absolute)
        {
            firstHop = "shows/week1.vx";
        }
        fs::create_symlink(firstHop, link);

        ASSERT_TRUE(WriteTextFile(link, "new text"));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        std::error_code linkError;
        EXPECT_EQ(fs::read_symlink(link, linkError), firstHop);
        EXPECT_EQ(Read(real), "new text");
        EXPECT_EQ(Read(link), "new text");
        // No temporary left in either folder.
        for (const fs::path& dir : {folder.Path(), folder / "shows"})
            for (auto& e : fs::directory_iterator(dir))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

// A file name may take 255 bytes; a long name (of a non-Latin script above all, two or three
// bytes a letter) is saved, saved again and copied like a short one, and leaves nothing beside.
TEST(WriteTextFile, ANameOfUpTo255BytesIsWrittenReplacedAndCopied)
{
    std::string cyrillic;
    for (int i = 0; i < 126; ++i) cyrillic += "\xD1\x88";  // 252 bytes
    std::string cjk;
    for (int i = 0; i < 84; ++i) cjk += "\xE5\xB1\x95";  // 252 bytes
    const std::string names[] = {std::string(252, 'a') + ".vx", cyrillic + ".vx", cjk + ".vx"};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        vxtest::TempFolder folder;
        fs::create_directories(folder / "saves");
        fs::create_directories(folder / "copies");
        const fs::path file = folder / "saves" / name;
        EXPECT_TRUE(WriteTextFile(file, "first"));
        EXPECT_TRUE(WriteTextFile(file, "second"));
        EXPECT_EQ(Read(file), "second");
        std::string reason;
        EXPECT_TRUE(CopyFileWhole(folder / "copies" / name, file, false, reason)) << reason;
        EXPECT_EQ(Read(folder / "copies" / name), "second");
        for (const char* sub : {"saves", "copies"})
        {
            size_t count = 0;
            for (auto& e : fs::directory_iterator(folder / sub)) (void)e, ++count;
            EXPECT_EQ(count, 1u) << sub;
        }
    }
}

// A file nobody may write is read-only for every user of the program, the administrator too:
// the writer refuses it whoever runs it.
TEST(WriteTextFile, ReadOnlyFileIsNotReplaced)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    fs::path p = folder / "ro.vx";
    std::ofstream(p) << "old";
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteTextFile(p, "new"));
    EXPECT_EQ(TakeFileAccessProblem().kind, FileAccess_OpenFile);
    EXPECT_EQ(Read(p), "old");
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(log.Contains("Failed to access file \"" + p.string() + "\". Error message: \"")) << log.Text();
}

namespace
{
// Sets or clears a folder's immutable flag; false where the file system or the user cannot.
bool SetImmutable(const fs::path& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Keeps a folder from taking new entries while the object lives, its files still writable: an
// immutable folder for root (whom permission bits do not stop), a folder without write
// permission for anyone else. Closed() is false where the file system offers neither.
class ClosedFolder
{
public:
    explicit ClosedFolder(const fs::path& folder) : mFolder(folder), mByMode(::geteuid() != 0)
    {
        if (mByMode) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        mClosed = mByMode || SetImmutable(folder, true);
    }
    ~ClosedFolder()
    {
        if (!mClosed) return;
        if (mByMode) fs::permissions(mFolder, fs::perms::owner_all);
        else SetImmutable(mFolder, false);
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;
    bool Closed() const { return mClosed; }

private:
    fs::path mFolder;
    bool mByMode = false;
    bool mClosed = false;
};
}

// A file the user may write stays writable in a folder that takes no new file (a shared show
// folder, an installation's own): it is written in place, since no temporary can go beside it.
// A new file there still cannot be made.
TEST(WriteTextFile, AWritableFileInAFolderTakingNoNewFileIsWrittenInPlace)
{
    vxtest::TempFolder folder;
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    const fs::path p = shared / "layout.json";
    std::ofstream(p) << "old and longer";
    TakeFileAccessProblem();
    {
        ClosedFolder closed(shared);
        if (!closed.Closed()) GTEST_SKIP() << "this file system cannot close a folder to new entries";
        EXPECT_TRUE(WriteTextFile(p, "new"));
        EXPECT_EQ(TakeFileAccessProblem().kind, FileAccess_None);
        EXPECT_FALSE(WriteTextFile(shared / "other.json", "x"));
        EXPECT_EQ(TakeFileAccessProblem().kind, FileAccess_CreateFile);
    }
    EXPECT_EQ(Read(p), "new");
    EXPECT_FALSE(fs::exists(shared / "other.json"));
}

// The other whole-file writers replace a writable file in such a folder the same way, in
// place; where the file is new, or a copy is not to replace it, they still fail and make nothing.
TEST(WriteTextFile, TheWholeFileWritersWriteInPlaceInAFolderTakingNoNewFile)
{
    vxtest::TempFolder folder;
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    const fs::path source = folder / "source.vx";
    std::ofstream(source) << "copied";
    struct Case
    {
        const char* name;
        std::function<bool(const fs::path&, std::string&)> write;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"replace.json", [](const fs::path& p, std::string& r) { return ReplaceFileWhole(p, "new", r); }, "new"},
        {"copy.vx", [&](const fs::path& p, std::string& r) { return CopyFileWhole(p, source, true, r); }, "copied"},
    };
    for (const Case& c : cases) std::ofstream(shared / c.name) << "old and longer";
    {
        ClosedFolder closed(shared);
        if (!closed.Closed()) GTEST_SKIP() << "this file system cannot close a folder to new entries";
        for (const Case& c : cases)
        {
            std::string reason;
            EXPECT_TRUE(c.write(shared / c.name, reason)) << c.name << ": " << reason;
            EXPECT_FALSE(c.write(shared / (std::string("new-") + c.name), reason)) << c.name;
        }
        std::string reason;
        EXPECT_FALSE(CopyFileWhole(shared / "copy.vx", source, false, reason));
    }
    for (const Case& c : cases)
    {
        EXPECT_EQ(Read(shared / c.name), c.expected) << c.name;
        EXPECT_FALSE(fs::exists(shared / (std::string("new-") + c.name))) << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 2);
}

// A save killed at any moment leaves the old file or the new one, whole.
TEST(WriteTextFile, KillDuringSaveLeavesAWholeFile)
{
    vxtest::TempFolder folder;
    fs::path p = folder / "show.vx";
    std::string a = "{\"A\": \"" + std::string(2 << 20, 'a') + "\"}";
    std::string b = "{\"B\": [1";
    for (int i = 0; i < 200000; ++i) b += ", 1";
    b += "]}";
    ASSERT_TRUE(WriteTextFile(p, a));
    for (int round = 0; round < 5; ++round)
    {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (int i = 0;; ++i) WriteTextFile(p, (i % 2) ? a : b);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string text = Read(p);
        EXPECT_TRUE(text == a || text == b) << "round " << round << ": " << text.size() << " bytes";
        rapidjson::Document doc;
        EXPECT_TRUE(ProbeProjectFile(p, doc));
        // Remove the killed child's temporary files.
        for (auto& e : fs::directory_iterator(folder.Path()))
            if (e.path() != p) fs::remove(e.path());
    }
}

// The whole-file copy: in place only when whole, the old destination kept otherwise, no
// temporary file left, the source's permissions taken, an existing file kept unless replacing.
TEST(CopyFileWhole, TheDestinationIsTheOldFileOrTheWholeCopy)
{
    vxtest::SmallFileSystem disk(1u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::TempFolder folder;
    const fs::path source = folder / "source.vx";
    const std::string text(600u << 10, 's');
    ASSERT_TRUE(WriteTextFile(source, text));
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path target = disk / "target.vx";
    ASSERT_TRUE(WriteTextFile(target, "old"));
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(disk.Path()))
            if (e.path().filename().string().rfind(".filler", 0) != 0) names.push_back(e.path().filename().string());
        return names;
    };
    std::string reason;
    EXPECT_FALSE(CopyFileWhole(target, source, false, reason));
    EXPECT_EQ(reason, "File exists");
    ASSERT_TRUE(disk.Fill(64u << 10));
    EXPECT_FALSE(CopyFileWhole(target, source, true, reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"target.vx"});
    disk.Free();
    ASSERT_TRUE(CopyFileWhole(target, source, true, reason)) << reason;
    EXPECT_TRUE(Read(target) == text);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), std::vector<std::string>{"target.vx"});
    EXPECT_FALSE(CopyFileWhole(disk / "copy.vx", folder / "missing.vx", false, reason));
    EXPECT_EQ(reason, "No such file or directory");
}

namespace
{
// A process id that no process of this machine has now: a child's, once it is reaped.
pid_t GonePid()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
}  // namespace

// A project folder two machines save into (a shared folder): the temporary of a save in flight
// on the other machine carries that machine's process id, which is no process here. The sweep
// before a save must leave it; what it removes is this machine's own left temporaries.
TEST(WriteTextFile, TheSweepLeavesTheTemporariesOfOtherMachines)
{
    vxtest::TempFolder folder;
    const fs::path file = folder / "show.vx";
    const std::string pid = std::to_string(GonePid());
    const fs::path unmarked = folder / ("show.vx.tmp" + pid + "-0");
    const std::string otherMark = TemporaryMachineMark() == "0badf00d" ? "0badf00e" : "0badf00d";
    const fs::path otherMachine = folder / ("show.vx.tmp" + pid + "-0-" + otherMark);
    const fs::path ownLeft = folder / ("show.vx.tmp" + pid + "-0-" + TemporaryMachineMark());
    for (const fs::path& t : {unmarked, otherMachine, ownLeft}) std::ofstream(t) << "in flight";
    ASSERT_TRUE(WriteTextFile(file, "saved"));
    EXPECT_EQ(Read(file), "saved");
    EXPECT_FALSE(fs::exists(ownLeft));
    EXPECT_EQ(Read(unmarked), "in flight");
    EXPECT_EQ(Read(otherMachine), "in flight");
}
