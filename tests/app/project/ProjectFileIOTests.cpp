#include "app/project/ProjectFileIO.h"
#include "core/util/ProjectFileProbe.h"
#include "support/TestFolders.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    std::ofstream(folder / "plainfile") << "x";
    TakeFileAccessProblem();
    EXPECT_FALSE(WriteTextFile(folder / "plainfile/sub/file.vx", "text"));
    FileAccessProblemRecord r = TakeFileAccessProblem();
    EXPECT_EQ(r.kind, FileAccess_CreateFolder);
    EXPECT_STREQ(FileAccessProblemText(r.kind), "creating a folder.");
    EXPECT_EQ(PeekFileAccessProblem().kind, FileAccess_None);
}

TEST(WriteTextFile, ReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    vxtest::TempFolder folder;
    fs::path p = folder / "ro.vx";
    std::ofstream(p) << "old";
    fs::permissions(p, fs::perms::owner_read);
    EXPECT_FALSE(WriteTextFile(p, "new"));
    EXPECT_EQ(TakeFileAccessProblem().kind, FileAccess_OpenFile);
    EXPECT_EQ(Read(p), "old");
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
