#include "core/util/FileSystemHelpers.h"

#include "LogCapture.h"
#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"
#include "core/util/SharePath.h"
#include "core/util/WebLinks.h"
#include "support/ScopedDisplay.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{
class FileSystemHelpersTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        GetAppHooks() = AppHooks{};
        SetShareTableSources({});
        SetShellOpenProgram("xdg-open");
    }
    vxtest::TempFolder temp;
    vxtest::LogCapture log;
};

// Sets or clears DISPLAY for one test.
using vxtest::ScopedDisplay;
}

// An open that starts nothing fails, whether there is no desktop at all or the opener cannot
// be started; the operator's opens (of a path, of a web link) also say so in the notification
// box, in a text that fits it.
TEST_F(FileSystemHelpersTest, AnOpenThatStartsNothingFailsAndTellsTheOperator)
{
    struct Case
    {
        const char* display;
        const char* wayland;
        bool openerMissing;
        DesktopOpenFailure failure;
        std::string line;
    } cases[] = {
        {nullptr, nullptr, false, DesktopOpenFailure::NoDesktop, "[warning][Filesystem] No desktop to open \""},
        {":99", nullptr, true, DesktopOpenFailure::OpenerNotStarted, "[warning][Filesystem] Could not start \""},
        {nullptr, "wayland-0", true, DesktopOpenFailure::OpenerNotStarted, "[warning][Filesystem] Could not start \""},
    };
    std::vector<std::pair<int, std::string>> notices;
    GetAppHooks().notifyOperator = [&](int level, const std::string& text) { notices.emplace_back(level, text); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        ScopedDisplay display(c.display, c.wayland);
        SetShellOpenProgram(c.openerMissing ? (temp / "no-such-opener").string() : "xdg-open");
        vxtest::LogCapture lines;
        DesktopOpenFailure failure = DesktopOpenFailure::None;
        EXPECT_FALSE(ShellOpenPath(temp.Path(), &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(lines.Contains(c.line)) << lines.Text();
        EXPECT_FALSE(ShellOpenPath(""));  // the working folder
        failure = DesktopOpenFailure::None;
        EXPECT_FALSE(StartDesktopOpener("https://example.invalid/", "Filesystem", &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(notices.empty()) << "the plain helpers leave the telling to their callers";

        EXPECT_FALSE(ShellOpenPathOrNotify(temp.Path()));
        OpenUrlAsync("https://example.invalid/");
        const std::string notice = DesktopOpenNotice(c.failure);
        EXPECT_EQ(notices, (std::vector<std::pair<int, std::string>>{{LogLevel_Warning, notice}, {LogLevel_Warning, notice}}));
        EXPECT_FALSE(notice.empty());
        EXPECT_LE(notice.size(), 63u);
        notices.clear();
    }
}

// This program ignores SIGPIPE for its sockets; the opener it starts gets the default action
// back, as a program started from the desktop has it.
TEST_F(FileSystemHelpersTest, TheOpenerStartsWithSigpipesDefaultAction)
{
    ScopedDisplay display(":99");
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    const fs::path marker = temp / "ignored";
    const fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\ngrep SigIgn /proc/$$/status > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    const bool started = ShellOpenPath(temp.Path());
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(started);
    // "SigIgn:\t<hex mask>": bit n - 1 stands for signal n.
    const std::string line = vxtest::ReadFile(marker);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

// The opener, and the file manager or browser it starts, may run long after the open: it gets
// none of this program's descriptors. Sockets are made without close-on-exec (as the network
// library makes them), so a kept copy of a listening socket would hold its port after the
// program closed it, and connections to it would wait unanswered.
TEST_F(FileSystemHelpersTest, TheOpenerStartsWithoutThisProgramsSockets)
{
    ScopedDisplay display(":99");
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    constexpr int kHeld = 77;  // above what the shell opens for itself
    ASSERT_EQ(::dup2(listener, kHeld), kHeld);
    const fs::path marker = temp / "descriptors";
    const fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\nif [ -e /proc/$$/fd/" + std::to_string(kHeld) +
                                  " ]; then echo held; else echo none; fi > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    const bool started = ShellOpenPath(temp.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReapShellOpenChildren() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::close(kHeld);
    ::close(listener);
    ASSERT_TRUE(started);
    EXPECT_EQ(vxtest::ReadFile(marker), "none\n");
}

TEST_F(FileSystemHelpersTest, ShellOpenStartsTheOpenerWithThePath)
{
    ScopedDisplay display(":99");
    fs::path marker = temp / "opened";
    fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    fs::path target = temp / "a file; rm -rf x";  // reaches the opener as one argument
    vxtest::WriteFile(target, "x");
    EXPECT_TRUE(ShellOpenPath(target));
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    EXPECT_EQ(vxtest::ReadFile(marker), target.string());
    // An empty path is the working folder.
    EXPECT_TRUE(ShellOpenPath(fs::path()));
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    EXPECT_EQ(vxtest::ReadFile(marker), fs::current_path().string());
}

// A file whose name begins with "-", given relative to the working folder, reaches the opener
// as a path, not as one of its options (the stand-in refuses options as xdg-open does).
TEST_F(FileSystemHelpersTest, ShellOpenGivesTheOpenerAPathThatIsNoOption)
{
    ScopedDisplay display(":99");
    fs::path marker = temp / "opened";
    fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\ncase \"$1\" in -*) printf 'option %s' \"$1\" > '" + marker.string() +
                                  "'; exit 1;; esac\nprintf '%s %s' \"$#\" \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    vxtest::WriteFile(temp / "-x", "x");
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    fs::current_path(temp.Path());
    EXPECT_TRUE(ShellOpenPath("-x"));
    fs::current_path(before, ec);
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    EXPECT_EQ(vxtest::ReadFile(marker), "1 " + (fs::canonical(temp.Path()) / "-x").string());
}

TEST_F(FileSystemHelpersTest, AnOpenerThatFindsNothingToOpenWithIsReported)
{
    // xdg-open on a desktop without a file manager ends with a status of its own (3 or 4).
    ScopedDisplay display(":99");
    const fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    EXPECT_TRUE(ShellOpenPath(temp.Path()));
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    EXPECT_TRUE(log.Contains("[warning][Filesystem] Could not open \"" + temp.Path().string() +
                             "\": no program on this desktop opens it (" + script.string() + " ended with status 3)."))
        << log.Text();

    // An opener that succeeds says nothing more.
    vxtest::WriteFile(script, "#!/bin/sh\nexit 0\n");
    vxtest::LogCapture quiet;
    EXPECT_TRUE(ShellOpenPath(temp.Path()));
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    EXPECT_FALSE(quiet.Contains("Could not open"));
}

TEST_F(FileSystemHelpersTest, ShellOpenRefusesMissingAndUnknownNetworkPaths)
{
    fs::create_directories(temp / "shared" / "show");
    vxtest::WriteFile(temp / "smb.conf", "[Shows]\n  path = " + (temp / "shared").string() + "\n");
    SetShareTableSources({temp / "smb.conf", temp / "no-user-shares"});
    DesktopOpenFailure failure = DesktopOpenFailure::None;
    EXPECT_FALSE(ShellOpenPath(temp / "missing", &failure));
    EXPECT_EQ(failure, DesktopOpenFailure::Missing);
    EXPECT_TRUE(log.Contains("[warning][Filesystem] File \"" + (temp / "missing").string() + "\" does not exist."));
    EXPECT_FALSE(ShellOpenPath("//otherhost/noshare/a", &failure));
    EXPECT_EQ(failure, DesktopOpenFailure::NotLocated);
    EXPECT_TRUE(log.Contains("[warning][Filesystem] Could not locate \"//otherhost/noshare/a\"."));
    // A share of this machine opens as its local folder, whatever server the path names (here
    // it reaches the point where a desktop is needed).
    ScopedDisplay display(nullptr);
    EXPECT_FALSE(ShellOpenPath("\\\\anyhost\\Shows\\show", &failure));
    EXPECT_EQ(failure, DesktopOpenFailure::NoDesktop);
    EXPECT_TRUE(log.Contains("No desktop to open \"" + (temp / "shared" / "show").string() + "\""));
    // Inside a share that exists, a missing file is reported by its local path.
    EXPECT_FALSE(ShellOpenPath("//anyhost/Shows/gone.vx"));
    EXPECT_TRUE(log.Contains("File \"" + (temp / "shared" / "gone.vx").string() + "\" does not exist."));
}

// Here a path with two leading slashes names the same file as with one ("//home/x" is
// "/home/x"): such a path that is there opens, and only one that is not is taken for a share.
TEST_F(FileSystemHelpersTest, ShellOpenOpensALocalPathGivenWithTwoLeadingSlashes)
{
    ScopedDisplay display(":99");
    const fs::path marker = temp / "opened";
    const fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    SetShareTableSources({temp / "no-smb.conf", temp / "no-user-shares"});
    const fs::path target = temp / "show";
    fs::create_directories(target);
    ASSERT_EQ(target.string().front(), '/');
    const fs::path doubled = "/" + target.string();
    DesktopOpenFailure failure = DesktopOpenFailure::None;
    EXPECT_TRUE(ShellOpenPath(doubled, &failure)) << log.Text();
    EXPECT_EQ(failure, DesktopOpenFailure::None);
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(fs::path(vxtest::ReadFile(marker)), target, ec)) << vxtest::ReadFile(marker);
    EXPECT_FALSE(log.Contains("Could not locate")) << log.Text();
}

TEST_F(FileSystemHelpersTest, ReadTextFileDropsCarriageReturnsBeforeLineFeeds)
{
    vxtest::WriteFile(temp / "a.txt", "one\r\ntwo\rthree\n");
    std::string text = "unchanged";
    EXPECT_TRUE(ReadTextFile(temp / "a.txt", text));
    EXPECT_EQ(text, "one\ntwo\rthree\n");
    text = "unchanged";
    EXPECT_FALSE(ReadTextFile(temp / "none.txt", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(log.Contains("[error][Filesystem] Failed to read file \"" + (temp / "none.txt").string() +
                             "\". Error message: \"No such file or directory\"."));
}

TEST_F(FileSystemHelpersTest, DeleteFile)
{
    EXPECT_TRUE(DeleteFileLogged(temp / "missing"));
    EXPECT_EQ(log.Text(), "");
    vxtest::WriteFile(temp / "a", "x");
    EXPECT_TRUE(DeleteFileLogged(temp / "a"));
    EXPECT_FALSE(fs::exists(temp / "a"));
    vxtest::WriteFile(temp / "full" / "b", "x");
    EXPECT_FALSE(DeleteFileLogged(temp / "full"));
    EXPECT_TRUE(log.Contains("Failed to delete file \"" + (temp / "full").string() + "\" with error code \""));
}

// A link whose target is gone is still an entry of its folder: deleting it takes it away, so that
// a copy to its name that follows is not refused because the name is taken.
TEST_F(FileSystemHelpersTest, DeletingALinkToNothingRemovesTheLink)
{
    fs::create_symlink(temp / "gone", temp / "link");
    EXPECT_TRUE(DeleteFileLogged(temp / "link"));
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link", ec)));
    vxtest::WriteFile(temp / "src", "data");
    EXPECT_TRUE(CopyFileLogged(temp / "link", temp / "src", false)) << log.Text();
}

TEST_F(FileSystemHelpersTest, CopyAndMoveReportEachFailure)
{
    vxtest::WriteFile(temp / "src", "data");
    struct Case { bool move; fs::path destination; fs::path source; bool create; const char* message; };
    const Case cases[] = {
        {false, temp / "d1", temp / "none", false, "Source file does not exist."},
        {false, temp / "no" / "d2", temp / "src", false, "Destination directory does not exist."},
        {false, temp / "src", temp / "src", false, "Error: \""},
        {true, temp / "d3", temp / "none", false, "Source file does not exist."},
        {true, temp / "no" / "d4", temp / "src", false, "Destination directory does not exist."},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        bool ok = c.move ? MoveFileLogged(c.destination, c.source) : CopyFileLogged(c.destination, c.source, c.create);
        EXPECT_FALSE(ok) << c.destination;
        std::string expected = std::string(c.move ? "Failed to move file \"" : "Failed to copy file \"") +
                               c.source.string() + "\" to \"" + c.destination.string() + "\". " ;
        EXPECT_TRUE(log.Contains("[error][Filesystem] " + expected)) << log.Text();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    EXPECT_TRUE(CopyFileLogged(temp / "a" / "b" / "c", temp / "src", true));
    EXPECT_EQ(vxtest::ReadFile(temp / "a" / "b" / "c"), "data");
    EXPECT_FALSE(CopyFileLogged(temp / "a" / "b" / "c", temp / "src", false));  // never overwrites
    EXPECT_TRUE(MoveFileLogged(temp / "moved", temp / "src"));
    EXPECT_FALSE(fs::exists(temp / "src"));
    EXPECT_EQ(vxtest::ReadFile(temp / "moved"), "data");
}

// A named pipe or device where a file is expected (a template folder, a chosen file) is no file
// to copy: opening it to read would wait for a writer that never comes and freeze the frame.
TEST_F(FileSystemHelpersTest, ACopyOfAPipeIsRefusedAtOnce)
{
    const fs::path pipe = temp / "pipe.vx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(CopyFileLogged(temp / "copy.vx", pipe, false));
    EXPECT_TRUE(log.Contains("[error][Filesystem] Failed to copy file \"" + pipe.string() + "\" to \"" +
                             (temp / "copy.vx").string() + "\". Error: \""))
        << log.Text();
    EXPECT_FALSE(fs::exists(temp / "copy.vx"));
}

// A copy that runs out of room (the backup kept before a project is upgraded, onto a full disk)
// leaves no part of itself behind, which a later copy would refuse to replace; the log says
// why, and the copy once there is room is whole.
TEST_F(FileSystemHelpersTest, ACopyOntoAFullDiskLeavesNothingAndTheNextCopyIsWhole)
{
    vxtest::SmallFileSystem disk(1u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    std::string original;
    for (int i = 0; original.size() < (512u << 10); ++i) original += "line " + std::to_string(i) + ";";
    vxtest::WriteFile(temp / "Show.vx", original);
    const fs::path backup = disk / "Show-v4.4.vx";
    ASSERT_TRUE(disk.Fill(64u << 10));
    EXPECT_FALSE(CopyFileLogged(backup, temp / "Show.vx", false));
    EXPECT_TRUE(log.Contains("Error: \"No space left on device\".")) << log.Text();
    std::error_code ec;
    EXPECT_FALSE(fs::exists(backup, ec)) << "a torn backup of " << fs::file_size(backup, ec) << " bytes is left";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path()))
        if (entry.path().filename().string().rfind(".filler", 0) != 0) left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    disk.Free();
    EXPECT_TRUE(CopyFileLogged(backup, temp / "Show.vx", false)) << log.Text();
    EXPECT_TRUE(vxtest::ReadFile(backup) == original);
}

TEST_F(FileSystemHelpersTest, CreateDirectories)
{
    EXPECT_TRUE(CreateDirectoriesLogged(temp / "x" / "y"));
    EXPECT_TRUE(fs::is_directory(temp / "x" / "y"));
    vxtest::WriteFile(temp / "file", "x");
    EXPECT_FALSE(CreateDirectoriesLogged(temp / "file" / "sub"));
    EXPECT_TRUE(log.Contains("Failed to create directory \"" + (temp / "file" / "sub").string() + "\". Error: \""));
}

TEST_F(FileSystemHelpersTest, ClearFolderRemovesNestedContentAndKeepsTheFolder)
{
    vxtest::WriteFile(temp / "f" / "a.txt", "x");
    vxtest::WriteFile(temp / "f" / "sub" / "deep" / "b.txt", "x");
    fs::create_directories(temp / "f" / "empty");
    EXPECT_TRUE(ClearFolder(temp / "f"));
    EXPECT_TRUE(fs::is_directory(temp / "f"));
    EXPECT_TRUE(fs::is_empty(temp / "f"));
    EXPECT_FALSE(ClearFolder(temp / "none"));
    EXPECT_TRUE(log.Contains("[warning][Filesystem] Tried to access non existing folder \"" + (temp / "none").string() + "\"."));
}

// A folder of many entries is emptied whole, every kind of entry alike: files, folders with
// content, empty folders, links to files and folders (removed as links, their targets kept) and
// links to nothing.
TEST_F(FileSystemHelpersTest, ClearFolderOfManyEntriesLeavesNothingAndKeepsLinkTargets)
{
    const fs::path folder = temp / "many";
    const fs::path outside = temp / "outside";
    vxtest::WriteFile(outside / "kept.txt", "x");
    for (int i = 0; i < 4000; ++i)
    {
        const fs::path entry = folder / ("entry_" + std::to_string(i));
        switch (i % 5)
        {
        case 0: vxtest::WriteFile(entry, "x"); break;
        case 1: vxtest::WriteFile(entry / "inner" / "f.txt", "x"); break;
        case 2: fs::create_directories(entry); break;
        case 3: fs::create_symlink(i % 2 ? outside : outside / "kept.txt", entry); break;
        default: fs::create_symlink(temp / "nothing", entry); break;
        }
    }
    EXPECT_TRUE(ClearFolder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " entries left";
    EXPECT_TRUE(fs::is_regular_file(outside / "kept.txt"));
    EXPECT_FALSE(log.Contains("Error occured"));
}

TEST_F(FileSystemHelpersTest, ForEachFileVisitsOnlyRegularFilesDirectlyInside)
{
    fs::create_directories(temp / "f" / "onlydirs" / "a");
    std::set<std::string> names;
    auto collect = [&](const fs::directory_entry& e) { names.insert(e.path().filename().string()); };
    EXPECT_TRUE(ForEachFileInFolder(temp / "f" / "onlydirs", collect));
    EXPECT_TRUE(names.empty());
    vxtest::WriteFile(temp / "f" / "one.txt", "x");
    vxtest::WriteFile(temp / "f" / "onlydirs" / "a" / "deep.txt", "x");
    EXPECT_TRUE(ForEachFileInFolder(temp / "f", collect));
    EXPECT_EQ(names, std::set<std::string>{"one.txt"});
    EXPECT_FALSE(ForEachFileInFolder(temp / "f", [](const fs::directory_entry&) { throw std::runtime_error("boom"); }));
    EXPECT_TRUE(log.Contains("Error occured while accessing files in folder \"" + (temp / "f").string() +
                             "\". Error message: \"boom\""));
    EXPECT_FALSE(ForEachFileInFolder(temp / "none", collect));
}

TEST_F(FileSystemHelpersTest, ExportMatAsPngWritesIntoTheProjectExports)
{
    cv::Mat image(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    fs::path out;
    EXPECT_FALSE(ExportMatAsPng(image, "shot", out));  // no project
    SetCurrentProjectPath(temp / "show" / "show.vx");
    fs::create_directories(temp / "show");
    EXPECT_FALSE(ExportMatAsPng(cv::Mat(), "shot", out));
    ASSERT_TRUE(ExportMatAsPng(image, "shot", out));
    EXPECT_EQ(out.parent_path(), temp / "show" / "Exports");
    EXPECT_TRUE(std::regex_match(out.filename().string(), std::regex(R"(shot-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.png)")));
    cv::Mat back = cv::imread(out.string());
    EXPECT_EQ(back.cols, 6);
    EXPECT_EQ(back.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}

// Export names are users' texts (a camera node's name, an object's name): whatever they hold,
// the picture lands in the project's Exports folder, never beside or above it.
TEST_F(FileSystemHelpersTest, AnExportNameCannotLeaveTheExportsFolder)
{
    SetCurrentProjectPath(temp / "show" / "show.vx");
    fs::create_directories(temp / "show");
    const cv::Mat image(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    struct Case
    {
        const char* name;
        const char* kept;  // how the name begins in the file name
    } cases[] = {{"../../outside", ".._.._outside-"}, {"cam/left", "cam_left-"}, {"..", "..-"},
                 {"C:\\temp\\x", "C__temp_x-"}, {"Front & Back", "Front and Back-"}};
    for (const Case& c : cases)
    {
        fs::path out;
        ASSERT_TRUE(ExportMatAsPng(image, c.name, out)) << c.name;
        EXPECT_EQ(out.parent_path(), temp / "show" / "Exports") << c.name;
        EXPECT_EQ(out.filename().string().rfind(c.kept, 0), 0u) << c.name << " gave " << out;
        EXPECT_TRUE(fs::exists(out)) << c.name;
    }
    EXPECT_FALSE(fs::exists(temp / "outside"));
}

TEST_F(FileSystemHelpersTest, ExportMatAsPngReportsAFailedWrite)
{
    SetCurrentProjectPath(temp / "show" / "show.vx");
    fs::create_directories(temp / "show" / "Exports");
    // A 2-channel float image cannot be written as PNG; the encoder refuses it.
    cv::Mat unsupported(4, 4, CV_32FC2, cv::Scalar(0.5, 0.5));
    fs::path out;
    EXPECT_FALSE(ExportMatAsPng(unsupported, "bad", out));
    EXPECT_TRUE(log.Contains("[error][Filesystem] Failed to write image \"" + out.string() + "\"")) << log.Text();
}
