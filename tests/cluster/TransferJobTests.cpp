// Transfer jobs: their command lines, the reading of the copier's report into a result and a
// status, and real copies of files and folders into the share of a real Samba server on
// another address (10.0.0.5 in a network namespace of the test's own), and into local folders.
#include "cluster/TransferJob.h"

#include "core/util/SharePath.h"
#include "platform_share/NetworkShare.h"
#include "support/SambaNetwork.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Waits for the worker; the job's own state says when it is done (no clock involved).
void WaitJobFinished(const TransferJob& job)
{
    while (job.State() != TransferJob_Finished) std::this_thread::yield();
}

// A copier that prints the given output in pieces of the given size, then exits with code.
TransferJob::Copier PrintingCopier(std::string output, int code, size_t piece = 7)
{
    return [output = std::move(output), code, piece](TransferJob& job) {
        for (size_t at = 0; at < output.size() && !job.StopRequested(); at += piece) job.ReadOutput(output.substr(at, piece));
        return code;
    };
}

const std::string kCopierRule(79, '-');

std::string CopierSummary(const char* files)
{
    return kCopierRule + "\r\n\r\n               Total    Copied   Skipped  Mismatch    FAILED    Extras\r\n"
                   "    Dirs :         1         0         1         0         0         0\r\n" +
           std::string("   Files : ") + files + "\r\n   Bytes :   1.2 m   1.0 m   0   0   0   0\r\n";
}

// The computer 10.0.0.5 shares the folder `share` as "Projects" (writable) and `shown` as
// "ReadOnlyShown" (read only); no other computer answers (10.0.0.6 is there, but its SMB port is
// left to the test). One server serves the whole suite.
class TransferJobCopy : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samba = new vxtest::SuiteSambaNetwork({"Projects", "ReadOnlyShown"}, {"10.0.0.5"}, {kMuteHost});
    }
    static void TearDownTestSuite()
    {
        delete samba;
        samba = nullptr;
    }
    void SetUp() override { ENTER_SAMBA_NETWORK_OR_SKIP(*samba); }
    void TearDown() override { samba->Leave(); }
    static constexpr const char* kMuteHost = "10.0.0.6";
    static vxtest::SuiteSambaNetwork* samba;
    vxtest::TempFolder temp;
    const fs::path share = samba->Share("Projects");
    const fs::path shown = samba->Share("ReadOnlyShown");
};
vxtest::SuiteSambaNetwork* TransferJobCopy::samba = nullptr;

// A computer that never answers: an address behind a tunnel of the server's namespace that no
// program reads, which takes every packet and delivers it nowhere. Made once; the namespace ends with the suite.
constexpr const char* kSilentHost = "10.0.9.9";
bool RouteToSilentHost()
{
    return std::system("/usr/sbin/ip link show silent0 >/dev/null 2>&1 || (/usr/sbin/ip tuntap add dev silent0 mode tun && "
                       "/usr/sbin/ip addr add 10.0.9.1/24 dev silent0 && /usr/sbin/ip link set silent0 up)") == 0;
}

// Whether a connection request of this namespace to host:port is waiting for its answer
// (SYN_SENT): something is really waiting on that computer right now.
bool ConnectWaiting(const char* host, int port)
{
    in_addr address{};
    inet_pton(AF_INET, host, &address);
    char remote[32];
    std::snprintf(remote, sizeof remote, "%08X:%04X", address.s_addr, port);
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, rem, state;
        fields >> slot >> local >> rem >> state;
        if (rem == remote && state == "02") return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    return vxtest::StepUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, limit);
}

TransferJob& RunToEnd(TransferJob& job)
{
    EXPECT_TRUE(job.Start());
    WaitJobFinished(job);
    return job;
}

constexpr uid_t kNobody = 65534;

// Runs body in a child without root's rights, so that file modes count; the child's exit code
// (3: the rights could not be dropped), or -1 when it did not exit.
int ExitCodeWithoutRootsRights(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) std::_Exit(3);
        std::_Exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
}  // namespace

TEST(TransferJob, CommandLinesNameTheFileOrMirrorTheFolder)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "Media" / "clip.mp4", "x");
    fs::create_directories(temp / "UE" / "Stage");
    const std::string media = (temp / "Media").string(), stage = (temp / "UE" / "Stage").string();

    TransferJob file(temp / "Media" / "clip.mp4", "\\\\10.0.0.5\\Projects\\Show");
    EXPECT_EQ(file.options, "/MT:96 /V");
    EXPECT_EQ(file.command, "robocopy \"" + media + "\" \"\\\\10.0.0.5\\Projects\\Show\" \"clip.mp4\" /MT:96 /V");
    EXPECT_EQ(file.arguments, (std::vector<std::string>{"robocopy", media, "\\\\10.0.0.5\\Projects\\Show", "clip.mp4",
                                                         "/MT:96", "/V"}));

    TransferJob folder(temp / "UE" / "Stage", "\\\\10.0.0.5\\Projects\\Show", true);
    EXPECT_EQ(folder.options, "/MT:96 /V /MIR /Z");
    EXPECT_EQ(folder.command, "robocopy \"" + stage + "\" \"\\\\10.0.0.5\\Projects\\Show\" /MT:96 /V /MIR /Z");
    EXPECT_EQ(folder.State(), TransferJob_New);
    EXPECT_EQ(folder.Result(), TransferResult_Copied);
}

// A '"' in a peer's announced folder would close the quoted argument and hand the rest to the
// copier as options: no command is built and the job does not start.
TEST(TransferJob, AQuoteInAPathBuildsNoCommandAndTheJobIsRefused)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "a.vx", "{}");
    TransferJob job(temp / "a.vx", "\\\\10.0.0.5\\P\" /PURGE \"C:\\");
    EXPECT_TRUE(job.command.empty());
    EXPECT_TRUE(job.arguments.empty());
    EXPECT_FALSE(job.Start());
    EXPECT_EQ(job.State(), TransferJob_New);
    job.MarkRefused("no command");
    EXPECT_EQ(job.State(), TransferJob_Finished);
    EXPECT_EQ(job.Result(), TransferResult_Failed);
}

// A worker held up past its owner's bounded wait (a host name still being resolved) goes on
// without it: it works on a job of its own, so nothing it writes lands in the freed one, and it
// still ends.
TEST(TransferJob, AWorkerHeldPastItsOwnersEndFinishesOnItsOwnJob)
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    const std::weak_ptr<Gate> worker = gate;
    std::atomic<const TransferJob*> seen{nullptr};
    vxtest::TempFolder temp;
    auto job = std::make_unique<TransferJob>(temp / "clip.bin", temp / "out");
    const TransferJob* owner = job.get();
    ASSERT_TRUE(job->Start([gate, &seen](TransferJob& j) {
        {
            std::unique_lock lock(gate->mutex);
            seen = &j;
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        j.ReadOutput("   Files :         1         1         0         0         0         0\r\n");
        return 1;
    }));
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->entered; });
    }
    job.reset();
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    gate.reset();
    // The copier goes with the worker's closure, once the worker has finished.
    ASSERT_TRUE(WaitUntil([&] { return worker.expired(); }, std::chrono::seconds(20)));
    EXPECT_NE(seen.load(), owner) << "the worker wrote into the job its owner destroyed";
}

TEST(TransferJob, ParseNumbersKeepsWholeIntegerTokens)
{
    EXPECT_EQ(ParseNumbers("   Files :        12         3         9         0         0         0"),
              (std::vector<long long>{12, 3, 9, 0, 0, 0}));
    EXPECT_EQ(ParseNumbers("Bytes : 1.2 m 7 -3 x9 9x"), (std::vector<long long>{7, -3}));
    EXPECT_TRUE(ParseNumbers("").empty());
}

TEST(TransferJob, TheReportGivesResultAndStatus)
{
    struct Case
    {
        std::string output;
        int exitCode;
        int32_t result;
        std::string status;
    };
    const Case cases[] = {
        {CopierSummary("12         3         9         0         0         0"), 1, 3, "Copied:3 Skipped:9 "},
        {CopierSummary("5          0         5         0         0         0"), 0, 6, "Skipped:5 "},
        {CopierSummary("4          3         0         0         1         0"), 9, 14, "Copied:3 FAILED:1 "},
        // Only what follows the last rule counts: the header's "Files :" line is not a summary.
        {kCopierRule + "\r\n   Files : clip.mp4\r\n" + kCopierRule + "\r\nERROR 53\r\nThe network path was not found.\r\n", 16, 14,
         "ERROR 53The network path was not found."},
        {"\t    New File  \t\t 10\ta.txt\r0%\r50%\r100%\r\n" + CopierSummary("1  1  0  0  0  0"), 1, 3, "Copied:1 "},
        // The copier's own verdict of failure stands even beside a clean-looking summary.
        {CopierSummary("1  1  0  0  0  0"), 16, 14, "Copied:1 "},
        // A copier that said nothing has not shown that anything was copied.
        {"", 0, 14, "No report available."},
        {"\r\n\r\n", 0, 14, "No report available."},
    };
    for (const Case& c : cases)
    {
        vxtest::TempFolder temp;
        vxtest::WriteFile(temp / "a.txt", "a");
        TransferJob job(temp / "a.txt", temp / "out");
        ASSERT_TRUE(job.Start(PrintingCopier(c.output, c.exitCode)));
        EXPECT_FALSE(job.Start()) << "a job runs once";
        WaitJobFinished(job);
        EXPECT_EQ(job.Result(), c.result) << c.output;
        EXPECT_EQ(job.Status(), c.status) << c.output;
    }
}

TEST(TransferJob, ProgressTakesTheLastPercentageOfALine)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "a.txt", "a");
    TransferJob job(temp / "a.txt", temp / "out");
    ASSERT_TRUE(job.Start(PrintingCopier("\t    New File  \t\t 10\ta.txt\r  0%\r 50%\r100%\r\n", 1, 3)));
    WaitJobFinished(job);
    EXPECT_EQ(job.Progress(), 100);
    EXPECT_EQ(job.Result(), TransferResult_Failed) << "no summary";
}

// A file's line ends only when the file is whole; its percentages, each ended by "\r", show
// while it is still being copied, also when one arrives cut in two.
TEST(TransferJob, ProgressShowsWhileTheFileIsStillBeingCopied)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "a.txt", "a");
    TransferJob job(temp / "a.txt", temp / "out");
    struct Step
    {
        const char* chunk;
        int32_t progress;
    };
    const Step steps[] = {{"\t    New File  \t\t 4000000000\tbig.mov\r0%\r", 0},
                          {"12%\r", 12},
                          {"4", 12},
                          {"7%\r", 47},
                          {"99%", 99},
                          {"\r", 99},
                          {"100%\r\n", 100}};
    std::vector<int32_t> seen;
    ASSERT_TRUE(job.Start([&](TransferJob& j) {
        for (const Step& step : steps)
        {
            j.ReadOutput(step.chunk);
            seen.push_back(j.Progress());
        }
        j.ReadOutput(CopierSummary("1  1  0  0  0  0"));
        return 1;
    }));
    WaitJobFinished(job);
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], steps[i].progress) << steps[i].chunk;
    EXPECT_EQ(job.Status(), "Copied:1 ");
}

TEST(TransferJob, AccessTextsStopTheCopierAndFail)
{
    const char* texts[] = {"ERROR 5 (0x00000005) Copying File a.txt\r\nAccess is denied.\r\n",
                           "ERROR 1326 (0x0000052E) Accessing Destination Directory\r\nThe user name or password is "
                           "incorrect.\r\n"};
    const char* statuses[] = {"Access is denied.", "The user name or password is incorrect."};
    for (int i = 0; i < 2; ++i)
    {
        vxtest::TempFolder temp;
        vxtest::WriteFile(temp / "a.txt", "a");
        TransferJob job(temp / "a.txt", temp / "out");
        bool sawStop = false;
        ASSERT_TRUE(job.Start([&](TransferJob& j) {
            j.ReadOutput(texts[i]);
            sawStop = j.StopRequested();
            j.ReadOutput(CopierSummary("1  1  0  0  0  0"));
            return 1;
        }));
        WaitJobFinished(job);
        EXPECT_TRUE(sawStop);
        EXPECT_EQ(job.Result(), TransferResult_Failed);
        EXPECT_EQ(job.Status(), statuses[i]);
    }
}

// The copier names every file it copies: a file whose name reads like one of its messages is
// copied like any other, and only the message lines themselves stop the copy.
TEST(TransferJob, FilesNamedLikeTheCopiersMessagesAreCopiedLikeAnyOther)
{
    vxtest::TempFolder temp;
    const char* names[] = {"Access is denied.mp4", "The user name or password is incorrect..mov",
                           "------------------------------- take 2.png"};
    for (const char* name : names) vxtest::WriteFile(temp / "Show" / "Assets" / name, name);
    TransferJob job(temp / "Show", temp / "Machine" / "Show");
    ASSERT_TRUE(job.Start());
    WaitJobFinished(job);
    EXPECT_EQ(job.Result(), TransferResult_Copied);
    EXPECT_EQ(job.Status(), "Copied:3 ");
    for (const char* name : names) EXPECT_EQ(vxtest::ReadFile(temp / "Machine" / "Show" / "Assets" / name), name) << name;
}

TEST_F(TransferJobCopy, AFileIsCopiedIntoTheShareThenSkippedWhenUpToDate)
{
    vxtest::WriteFile(temp / "Media" / "clip.mp4", "0123456789");
    {
        TransferJob job(temp / "Media" / "clip.mp4", "\\\\10.0.0.5\\Projects\\Show");
        ASSERT_TRUE(job.Start());
        WaitJobFinished(job);
        EXPECT_EQ(job.Result(), TransferResult_Copied) << job.Status();
        EXPECT_EQ(job.Status(), "Copied:1 ");
        EXPECT_EQ(job.Progress(), 100);
        EXPECT_EQ(vxtest::ReadFile(share / "Show" / "clip.mp4"), "0123456789");
    }
    {
        TransferJob again(temp / "Media" / "clip.mp4", "\\\\10.0.0.5\\Projects\\Show");
        ASSERT_TRUE(again.Start());
        WaitJobFinished(again);
        EXPECT_EQ(again.Result(), TransferResult_NothingCopied);
        EXPECT_EQ(again.Status(), "Skipped:1 ");
    }
    // A changed source is copied over the old copy.
    vxtest::WriteFile(temp / "Media" / "clip.mp4", "changed");
    TransferJob changed(temp / "Media" / "clip.mp4", "\\\\10.0.0.5\\Projects\\Show");
    ASSERT_TRUE(changed.Start());
    WaitJobFinished(changed);
    EXPECT_EQ(changed.Status(), "Copied:1 ");
    EXPECT_EQ(vxtest::ReadFile(share / "Show" / "clip.mp4"), "changed");
}

TEST_F(TransferJobCopy, AFolderIsMirroredExtrasAndAll)
{
    vxtest::WriteFile(temp / "UE" / "Stage" / "Stage.uproject", "{}");
    vxtest::WriteFile(temp / "UE" / "Stage" / "Content" / "map.umap", "map");
    vxtest::WriteFile(share / "Show" / "Stage" / "old.txt", "stale");
    TransferJob job(temp / "UE" / "Stage", "\\\\10.0.0.5\\Projects\\Show\\Stage");
    ASSERT_TRUE(job.Start());
    WaitJobFinished(job);
    EXPECT_EQ(job.Result(), TransferResult_Copied) << job.Status();
    EXPECT_EQ(job.Status(), "Copied:2 ");
    EXPECT_EQ(vxtest::ReadFile(share / "Show" / "Stage" / "Content" / "map.umap"), "map");
    EXPECT_FALSE(fs::exists(share / "Show" / "Stage" / "old.txt"));
}

// A destination that cannot be reached, or is refused, fails the job with the copier's words,
// and nothing lands anywhere else: not in this machine's own share of the same name either.
TEST_F(TransferJobCopy, UnreachableOrRefusedDestinationsFailTheJob)
{
    vxtest::WriteFile(temp / "a.vx", "{}");
    fs::create_directories(temp / "here");
    vxtest::WriteFile(temp / "smb.conf", "[Projects]\n   path = " + (temp / "here").string() + "\n");
    SetShareTableSources({temp / "smb.conf", temp / "usershares"});
    struct Case
    {
        const char* destination;
        const char* status;
    };
    const Case cases[] = {
        {"\\\\10.0.0.99\\Projects\\Show", "The network path was not found."},
        {"smb://10.0.0.77/Projects/Show", "The network path was not found."},
        {"\\\\10.0.0.5\\Elsewhere\\Show", "The network name cannot be found."},
        {"\\\\10.0.0.5\\ReadOnlyShown\\Show", "Access is denied."},
        {"relative\\Show", "The network path was not found."},
    };
    for (const Case& c : cases)
    {
        TransferJob job(temp / "a.vx", c.destination);
        RunToEnd(job);
        EXPECT_EQ(job.Result(), TransferResult_Failed) << c.destination;
        EXPECT_NE(job.Status().find(c.status), std::string::npos) << c.destination << ": " << job.Status();
    }
    SetShareTableSources({});
    EXPECT_EQ(vxtest::CountEntriesIn(temp / "here"), 0);
    EXPECT_EQ(vxtest::CountEntriesIn(shown), 0);
}

// Over the share the copy is the source byte for byte, with its write time, so that the next
// run skips it; a write test leaves nothing behind.
TEST_F(TransferJobCopy, TheShareGetsTheBytesAndTheTimeAndAWriteTestCleansUp)
{
    std::string content(5u << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7) ^ (i >> 11));
    vxtest::WriteFile(temp / "Media" / "all bytes #1.bin", content);
    TransferJob job(temp / "Media" / "all bytes #1.bin", "smb://10.0.0.5/Projects/Show/Deep");
    RunToEnd(job);
    EXPECT_EQ(job.Status(), "Copied:1 ");
    const fs::path copy = share / "Show" / "Deep" / "all bytes #1.bin";
    EXPECT_TRUE(vxtest::ReadFile(copy) == content);
    // The share keeps whole microseconds.
    const auto apart = fs::last_write_time(copy) - fs::last_write_time(temp / "Media" / "all bytes #1.bin");
    EXPECT_LT(std::chrono::abs(apart), std::chrono::microseconds(1));
    TransferJob again(temp / "Media" / "all bytes #1.bin", "\\\\10.0.0.5\\Projects\\Show\\Deep");
    RunToEnd(again);
    EXPECT_EQ(again.Result(), TransferResult_NothingCopied);
    EXPECT_EQ(again.Status(), "Skipped:1 ");

    vxtest::WriteFile(temp / "cache" / "_accessCheck_10005.test", "_accessCheck_10005.test");
    TransferJob test(temp / "cache" / "_accessCheck_10005.test", "\\\\10.0.0.5\\Projects");
    test.accessTest = true;
    RunToEnd(test);
    EXPECT_EQ(test.Result(), TransferResult_Copied) << test.Status();
    EXPECT_FALSE(fs::exists(share / "_accessCheck_10005.test"));
}

// A name of this machine may hold a backslash, which the share would take for a folder step:
// such a file or folder is refused by name, and nothing lands in the folder its name seems to
// give.
TEST_F(TransferJobCopy, ASourceNameHoldingABackslashIsRefusedNotTakenForAFolder)
{
    vxtest::WriteFile(temp / "Show" / "a\\b.txt", "not in a");
    vxtest::WriteFile(temp / "Show" / "a\\d" / "e.txt", "not in a");
    vxtest::WriteFile(temp / "Show" / "a" / "kept.txt", "kept");
    TransferJob job(temp / "Show", "\\\\10.0.0.5\\Projects\\Show");
    RunToEnd(job);
    EXPECT_EQ(job.Result(), TransferResult_Failed) << job.Status();
    EXPECT_EQ(job.Status(), "Copied:1 FAILED:1 ");
    EXPECT_EQ(vxtest::ReadFile(share / "Show" / "a" / "kept.txt"), "kept");
    EXPECT_EQ(vxtest::CountEntriesIn(share / "Show" / "a"), 1);

    fs::create_directories(share / "Single" / "a");
    TransferJob single(temp / "Show" / "a\\b.txt", "\\\\10.0.0.5\\Projects\\Single");
    RunToEnd(single);
    EXPECT_EQ(single.Result(), TransferResult_Failed) << single.Status();
    EXPECT_EQ(single.Status(), "FAILED:1 ");
    EXPECT_EQ(vxtest::CountEntriesIn(share / "Single" / "a"), 0);
}

// Local folders are copied into as before.
TEST_F(TransferJobCopy, ALocalFolderIsADestinationToo)
{
    vxtest::WriteFile(temp / "a.vx", "{}");
    TransferJob job(temp / "a.vx", temp / "local" / "Show");
    RunToEnd(job);
    EXPECT_EQ(job.Status(), "Copied:1 ");
    EXPECT_EQ(vxtest::ReadFile(temp / "local" / "Show" / "a.vx"), "{}");
    TransferJob again(temp / "a.vx", temp / "local" / "Show");
    RunToEnd(again);
    EXPECT_EQ(again.Status(), "Skipped:1 ");
}

// A source entry whose state cannot be read (here a folder that may be listed but not entered)
// is no extra: the machine's copy of it stays, and the job fails rather than deleting it. The
// copy runs in a child without root's rights, so that the folder's mode counts.
TEST_F(TransferJobCopy, AMirrorDeletesNothingItCannotSeeIsGoneFromTheSource)
{
    const fs::path base = temp / "mirror";
    const fs::path source = base / "Stage";
    const fs::path machine = base / "machine";
    vxtest::WriteFile(source / "level.umap", "map");
    vxtest::WriteFile(machine / "Stage" / "level.umap", "map");
    for (const fs::path& p : {base, source, source / "level.umap", machine, machine / "Stage", machine / "Stage" / "level.umap"})
        ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    // Listed, not entered: the name is there, its state is not.
    ASSERT_EQ(::chmod(source.c_str(), 0555 & ~0111), 0);

    const int code = ExitCodeWithoutRootsRights([&] {
        TransferJob job(source, machine / "Stage");
        if (!job.Start()) return 4;
        WaitJobFinished(job);
        std::error_code ec;
        const bool kept = fs::exists(machine / "Stage" / "level.umap", ec);
        if (!kept) return 5;
        if (job.Result() != TransferResult_Failed) return 6;
        return 0;
    });
    ::chmod(source.c_str(), 0755);
    EXPECT_EQ(code, 0) << "5: the copy was deleted; 6: the job did not fail";
    EXPECT_EQ(vxtest::ReadFile(machine / "Stage" / "level.umap"), "map");
}

// A source folder the copier may not read is no empty folder: the machine would lack its files
// while the job counted a copy. The copier says so, "Access is denied.", and the job fails,
// whether that folder is the source itself or one inside it, and whether its names cannot be
// listed or its files cannot be looked at. The copy runs without root's rights.
TEST(TransferJob, ASourceFolderThatCannotBeReadFailsTheJob)
{
    struct Case
    {
        const char* what;
        bool inside;
        mode_t mode;
    };
    for (const Case& c : {Case{"the source itself, not listed", false, 0}, Case{"a folder inside, not listed", true, 0},
                          Case{"a folder inside, listed but not entered", true, 0444}})
    {
        SCOPED_TRACE(c.what);
        const bool inside = c.inside;
        vxtest::TempFolder temp;
        const fs::path base = temp / "copy";
        const fs::path source = base / "Show";
        const fs::path unreadable = inside ? source / "Media" : source;
        vxtest::WriteFile(unreadable / "clip.mp4", "clip");
        if (inside) vxtest::WriteFile(source / "show.vx", "{}");
        ASSERT_EQ(::chown(base.c_str(), kNobody, kNobody), 0);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base))
            ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(unreadable.c_str(), c.mode), 0);

        const int code = ExitCodeWithoutRootsRights([&] {
            TransferJob job(source, base / "machine" / "Show");
            if (!job.Start()) return 4;
            WaitJobFinished(job);
            if (job.Result() != TransferResult_Failed) return 5;
            if (job.Status() != "Access is denied.") return 6;
            return 0;
        });
        ::chmod(unreadable.c_str(), 0755);
        EXPECT_EQ(code, 0) << "5: the job did not fail; 6: its status is not \"Access is denied.\"";
    }
}

TEST_F(TransferJobCopy, AFolderIsNeverMirroredIntoItself)
{
    vxtest::WriteFile(share / "Show" / "a.txt", "keep");
    TransferJob job(share, "\\\\10.0.0.5\\Projects\\Show");
    ASSERT_TRUE(job.Start());
    WaitJobFinished(job);
    EXPECT_EQ(job.Result(), TransferResult_Failed);
    EXPECT_EQ(vxtest::ReadFile(share / "Show" / "a.txt"), "keep");
}

// A file where the destination folder should be: nothing can be written, and the job says so.
TEST_F(TransferJobCopy, ADestinationThatCannotBeMadeFailsTheJob)
{
    vxtest::WriteFile(temp / "a.vx", "{}");
    vxtest::WriteFile(share / "Show", "a file, not a folder");
    TransferJob job(temp / "a.vx", "\\\\10.0.0.5\\Projects\\Show");
    ASSERT_TRUE(job.Start());
    WaitJobFinished(job);
    EXPECT_EQ(job.Result(), TransferResult_Failed);
    EXPECT_EQ(job.Status(), "FAILED:1 ");
    EXPECT_EQ(vxtest::ReadFile(share / "Show"), "a file, not a folder");
}

// A large file goes in pieces (each reported as a percentage); the copy is whole.
TEST_F(TransferJobCopy, ALargeFileIsCopiedWholeInPieces)
{
    std::string content(9u << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + i / 4096);
    vxtest::WriteFile(temp / "Media" / "big.mov", content);
    TransferJob job(temp / "Media" / "big.mov", "\\\\10.0.0.5\\Projects\\Show");
    ASSERT_TRUE(job.Start());
    WaitJobFinished(job);
    EXPECT_EQ(job.Status(), "Copied:1 ");
    EXPECT_EQ(job.Progress(), 100);
    EXPECT_TRUE(vxtest::ReadFile(share / "Show" / "big.mov") == content);
}

// A computer that does not answer holds up only its own job, whether it takes no connection at
// all or takes it and then never answers the share's client: a write test and a copy to a
// computer that answers finish while the silent computer's job, a write test or a copy, is
// still waiting for it.
TEST_F(TransferJobCopy, AComputerThatDoesNotAnswerHoldsUpOnlyItsOwnJob)
{
    ASSERT_TRUE(RouteToSilentHost());
    vxtest::UnansweringShareHost mute(kMuteHost);
    ASSERT_TRUE(mute.Listening());
    vxtest::WriteFile(temp / "cache" / "_accessCheck_10099.test", "_accessCheck_10099.test");
    vxtest::WriteFile(temp / "cache" / "_accessCheck_10005.test", "_accessCheck_10005.test");
    vxtest::WriteFile(temp / "Media" / "clip.bin", "clip");
    struct Case
    {
        const char* host;
        bool writeTest;
        std::function<bool()> waiting;  // the silent job is really waiting on that computer
    };
    const Case cases[] = {
        {kSilentHost, true, [] { return ConnectWaiting(kSilentHost, 445); }},
        {kSilentHost, false, [] { return ConnectWaiting(kSilentHost, 445); }},
        {kMuteHost, true, [&] { return mute.RequestWaiting(); }},
        {kMuteHost, false, [&] { return mute.RequestWaiting(); }},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.host) + (c.writeTest ? " write test" : " copy");
        fs::remove_all(share / "Show");
        auto silent = c.writeTest ? std::make_unique<TransferJob>(temp / "cache" / "_accessCheck_10099.test",
                                                                  std::string("\\\\") + c.host + "\\Projects")
                                  : std::make_unique<TransferJob>(temp / "Media" / "clip.bin",
                                                                  std::string("\\\\") + c.host + "\\Projects\\Show");
        silent->accessTest = c.writeTest;
        // It waits longer than this test runs: everything below ends while it still waits.
        silent->answerLimitMs = 120000;
        ASSERT_TRUE(silent->Start());
        ASSERT_TRUE(WaitUntil(c.waiting, std::chrono::seconds(20))) << what;

        TransferJob test(temp / "cache" / "_accessCheck_10005.test", "\\\\10.0.0.5\\Projects");
        test.accessTest = true;
        TransferJob copy(temp / "Media" / "clip.bin", "\\\\10.0.0.5\\Projects\\Show");
        ASSERT_TRUE(test.Start());
        ASSERT_TRUE(copy.Start());
        // Whichever ends first: the answering computer's jobs, or the silent one's (given up).
        ASSERT_TRUE(WaitUntil(
            [&] {
                return (test.State() == TransferJob_Finished && copy.State() == TransferJob_Finished) ||
                       silent->State() == TransferJob_Finished;
            },
            std::chrono::seconds(60)))
            << what;
        EXPECT_EQ(silent->State(), TransferJob_Running)
            << what << ": the answering computer's jobs waited for the silent one to be given up";
        EXPECT_TRUE(c.waiting()) << what;
        ASSERT_TRUE(WaitUntil(
            [&] { return test.State() == TransferJob_Finished && copy.State() == TransferJob_Finished; },
            std::chrono::seconds(60)))
            << what;
        EXPECT_EQ(test.Result(), TransferResult_Copied) << what << ": " << test.Status();
        EXPECT_EQ(copy.Status(), "Copied:1 ") << what;
        EXPECT_EQ(vxtest::ReadFile(share / "Show" / "clip.bin"), "clip") << what;
        silent.reset();
    }
}

// A job that waits for a computer is destroyed on the main thread (a cleared queue, a reset,
// the shut-down) without that thread waiting for the computer, and it has let go of the computer
// by the time it is gone; a silent computer that the job gives up fails it with the copier's
// wording and says why.
TEST_F(TransferJobCopy, AJobWaitingForASilentComputerIsDestroyedAtOnceOrGivesItUp)
{
    // The jobs below do not give the computer up by themselves while the test runs (their
    // answer limit is an hour; a copy's request waits the share library's 15 s): only the stop
    // their destruction sends ends the wait. The computer let go once the destruction has
    // returned shows that the stop reached the worker and the worker ended with the job, not
    // left behind still waiting; that the owner never waits on a worker held up for longer is
    // held by AWorkerHeldPastItsOwnersEndFinishesOnItsOwnJob.
    constexpr int kNotWithinTheTest = 3600 * 1000;
    ASSERT_TRUE(RouteToSilentHost());
    vxtest::WriteFile(temp / "a.vx", "{}");
    const std::string destination = std::string("\\\\") + kSilentHost + "\\Projects\\Show";
    auto waiting = std::make_unique<TransferJob>(temp / "a.vx", destination);
    waiting->answerLimitMs = kNotWithinTheTest;
    ASSERT_TRUE(waiting->Start());
    ASSERT_TRUE(WaitUntil([] { return ConnectWaiting(kSilentHost, 445); }, std::chrono::seconds(20)));
    waiting.reset();
    // The stopped job leaves no connection request behind.
    EXPECT_FALSE(ConnectWaiting(kSilentHost, 445)) << "the destroyed job still waits on the silent computer";

    // A computer that took the connection and never answers the share's client: the job is
    // inside the client's first request when it is destroyed, and the connection is closed
    // before the destruction returns.
    vxtest::UnansweringShareHost mute(kMuteHost);
    ASSERT_TRUE(mute.Listening());
    for (const bool writeTest : {false, true})
    {
        auto held = std::make_unique<TransferJob>(temp / "a.vx", std::string("\\\\") + kMuteHost + "\\Projects\\Show");
        held->accessTest = writeTest;
        held->answerLimitMs = kNotWithinTheTest;
        ASSERT_TRUE(held->Start());
        ASSERT_TRUE(WaitUntil([&] { return mute.RequestWaiting(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(mute.ClientConnected());
        held.reset();
        EXPECT_FALSE(mute.ClientConnected()) << (writeTest ? "write test" : "copy") << " still holds the computer";
    }

    TransferJob givenUp(temp / "a.vx", destination);
    givenUp.answerLimitMs = 300;
    RunToEnd(givenUp);
    EXPECT_EQ(givenUp.Result(), TransferResult_Failed);
    EXPECT_NE(givenUp.Status().find("The network path was not found."), std::string::npos) << givenUp.Status();
    EXPECT_NE(givenUp.Status().find(std::string("No answer from ") + kSilentHost), std::string::npos)
        << givenUp.Status();
}

// A stop asked for before or while a job waits for a computer's SMB port ends the wait as
// cancelled, also when the computer answers in the same moment: the stopped job opens no share
// session for it and does not report it found.
TEST_F(TransferJobCopy, AStopEndsTheWaitForAComputerAsCancelled)
{
    ASSERT_TRUE(RouteToSilentHost());
    // Far beyond the test: only the stop ends these waits.
    constexpr int kLimitMs = 600000;
    struct Case
    {
        const char* host;
        int asksBeforeStop;  // how often the stop is asked for and still not set; -1: never set
        int expected;
    };
    const Case cases[] = {
        {"10.0.0.5", 0, ECANCELED},    // stopped before the wait
        {"10.0.0.5", 1, ECANCELED},    // stopped while the computer takes the connection
        {kSilentHost, 3, ECANCELED},   // stopped while nothing answers
        {"10.0.0.5", -1, 0},           // not stopped: the computer is found
    };
    for (const Case& c : cases)
    {
        int asks = 0;
        const auto stopped = [&] { return c.asksBeforeStop >= 0 && asks++ >= c.asksBeforeStop; };
        EXPECT_EQ(vxplatform::AwaitShareHost(c.host, kLimitMs, stopped), c.expected)
            << c.host << ", stopped after " << c.asksBeforeStop << " asks";
    }
}

// A folder of this machine is mirrored like a share: what the source has arrives, what it lacks
// goes, and a second mirror of an unchanged folder copies nothing. Needs no share server.
TEST(TransferJob, ALocalFolderIsMirroredThenFoundUpToDate)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "UE" / "Stage" / "Stage.uproject", "{}");
    vxtest::WriteFile(temp / "UE" / "Stage" / "Content" / "map.umap", "map");
    vxtest::WriteFile(temp / "machine" / "Stage" / "old.txt", "stale");
    TransferJob job(temp / "UE" / "Stage", temp / "machine" / "Stage");
    EXPECT_EQ(job.options, "/MT:96 /V /MIR");
    RunToEnd(job);
    EXPECT_EQ(job.Result(), TransferResult_Copied) << job.Status();
    EXPECT_EQ(job.Status(), "Copied:2 ");
    EXPECT_EQ(vxtest::ReadFile(temp / "machine" / "Stage" / "Content" / "map.umap"), "map");
    EXPECT_EQ(vxtest::ReadFile(temp / "machine" / "Stage" / "Stage.uproject"), "{}");
    EXPECT_FALSE(fs::exists(temp / "machine" / "Stage" / "old.txt"));
    TransferJob again(temp / "UE" / "Stage", temp / "machine" / "Stage");
    RunToEnd(again);
    EXPECT_EQ(again.Result(), TransferResult_NothingCopied) << again.Status();
    EXPECT_EQ(again.Status(), "Skipped:2 ");
}
