#include "assets/library/AssetManager.h"
#include "assets/library/ThumbnailQueue.h"
#include "core/util/LogCapture.h"
#include "core/util/Paths.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class ThumbnailQueueTest : public ::testing::Test
{
protected:
    vxtest::ScopedAppFolders apps;
    vxtest::TempFolder media;

    fs::path MakeClip(const std::string& name)
    {
        fs::path clip = media / name;
        vxtest::MakeTestClip(clip, 1, 10, 160, 120);
        return clip;
    }
};

TEST_F(ThumbnailQueueTest, OneGrabOfATwoSecondClipReachesTheReceiverAndIsKeptInTheCache)
{
    fs::path clip = media / "two.mp4";
    vxtest::MakeTestClip(clip);
    ASSERT_FALSE(HasFailure());

    fs::path gotSource, gotThumbnail;
    int calls = 0;
    auto receiver = [&](const fs::path& source, const fs::path& thumbnail) {
        gotSource = source;
        gotThumbnail = thumbnail;
        ++calls;
    };
    MakeVideoThumbnail(ThumbnailRequest{clip, 1}, receiver);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotSource, clip);
    EXPECT_EQ(gotThumbnail.parent_path(), GetProgramDataPath() / "cache" / "videoThumbs");
    EXPECT_EQ(gotThumbnail.filename().string().rfind("two", 0), 0u) << gotThumbnail;
    ASSERT_TRUE(fs::exists(gotThumbnail));
    std::ifstream in(gotThumbnail, std::ios::binary);
    unsigned char soi[2] = {0, 0};
    in.read(reinterpret_cast<char*>(soi), 2);
    EXPECT_EQ(soi[0], 0xFF);  // a JPEG file
    EXPECT_EQ(soi[1], 0xD8);

    // The cached picture answers the next request at once.
    auto written = fs::last_write_time(gotThumbnail);
    MakeVideoThumbnail(ThumbnailRequest{clip, 0}, receiver);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(fs::last_write_time(gotThumbnail), written);
}

TEST_F(ThumbnailQueueTest, TimePastTheEndWritesNoPicture)
{
    fs::path clip = MakeClip("late.mp4");
    fs::path gotThumbnail;
    // 3725 s is asked for as 01:02:05, far past the end of the clip.
    MakeVideoThumbnail(ThumbnailRequest{clip, 3725}, [&](const fs::path&, const fs::path& t) { gotThumbnail = t; });
    EXPECT_FALSE(gotThumbnail.empty());
    EXPECT_FALSE(fs::exists(gotThumbnail));

    ThumbnailQueue queue;
    queue.Add(clip, 3, 3725);
    queue.StartFrontJob();
    queue.WaitIdle();
    EXPECT_EQ(queue.Snapshot()[0].state, ThumbnailJob::kFailed);
}

// A grab that fails part way (here the disk holds only the picture's first bytes: the file-size
// limit the grab inherits, with its signal ignored, is a full disk to it) leaves no picture
// behind: the job fails, and the part of a picture is neither handed on nor kept in the cache.
TEST_F(ThumbnailQueueTest, AGrabThatFailsPartWayLeavesNoPicture)
{
    const fs::path clip = MakeClip("cut.mp4");
    const fs::path cache = GetProgramDataPath() / "cache" / "videoThumbs";
    fs::create_directories(cache);
    ThumbnailQueue queue;
    queue.Add(clip, 4, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 64;
    auto* const signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    queue.StartFrontJob();
    queue.WaitIdle();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    const std::vector<ThumbnailJob> jobs = queue.Snapshot();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, ThumbnailJob::kFailed);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(cache))
        left.push_back(e.path().filename().string() + " (" + std::to_string(e.file_size()) + " bytes)");
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST_F(ThumbnailQueueTest, VideoGetsAThumbnailAndOnlyTheFirstJobTakesIt)
{
    fs::path clip = MakeClip("clip.mp4");
    AssetManager assets;
    ThumbnailQueue& queue = assets.Thumbnails();
    queue.Add(clip, 7, 0);
    queue.Add(clip, 8, 0);
    queue.StartFrontJob();
    EXPECT_EQ(queue.Snapshot()[0].state, ThumbnailJob::kRunning);
    queue.WaitIdle();
    std::vector<ThumbnailJob> jobs = queue.Snapshot();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].state, ThumbnailJob::kWritten);
    EXPECT_TRUE(fs::exists(jobs[0].thumbnailPath));
    EXPECT_EQ(jobs[0].thumbnailPath.parent_path(), GetProgramDataPath() / "cache" / "videoThumbs");
    EXPECT_EQ(jobs[1].state, 0);
    std::vector<ThumbnailJob> done = queue.TakeFinished();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].objectId, 7);
    EXPECT_EQ(queue.Snapshot().size(), 1u);
}

TEST_F(ThumbnailQueueTest, NotAVideoFails)
{
    fs::path fake = media / "fake.mp4";
    std::ofstream(fake) << "no video here";
    ThumbnailQueue queue;
    queue.Add(fake, 1, 0);
    queue.StartFrontJob();
    queue.WaitIdle();
    EXPECT_EQ(queue.Snapshot()[0].state, ThumbnailJob::kFailed);
}

// The installed tool of that name, from this test's own search path.
fs::path InstalledTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && folder[0] == '/' && access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return fs::path(folder) / name;
    return {};
}

// Each tool is taken where it is, and only from a folder named in full: a search-path entry
// that names the working folder ("." or an empty entry) or one relative to it never runs a
// program found there, and with no ffmpeg anywhere the grab is logged and gives no picture.
TEST_F(ThumbnailQueueTest, EachToolIsTakenWhereItIsAndNeverFromTheWorkingFolder)
{
    const fs::path realProbe = InstalledTool("ffprobe"), realFfmpeg = InstalledTool("ffmpeg");
    ASSERT_FALSE(realProbe.empty() || realFfmpeg.empty());
    const fs::path clip = MakeClip("tools.mp4");
    vxtest::TempFolder root;
    const fs::path probeOnly = root / "probeOnly", both = root / "both", nothing = root / "nothing";
    const fs::path work = root / "work", marker = root / "ran";
    for (const fs::path& folder : {probeOnly, both, nothing, work / "bin"}) fs::create_directories(folder);
    fs::create_symlink(realProbe, probeOnly / "ffprobe");
    fs::create_symlink(realProbe, both / "ffprobe");
    fs::create_symlink(realFfmpeg, both / "ffmpeg");
    // Stand-ins in the working folder and in a folder under it that only mark that they ran.
    for (const fs::path& folder : {work, work / "bin"})
        for (const char* tool : {"ffprobe", "ffmpeg"})
        {
            std::ofstream(folder / tool) << "#!/bin/sh\n/usr/bin/touch '" << marker.string() << "'\n";
            fs::permissions(folder / tool, fs::perms::owner_all);
        }
    const struct
    {
        std::string path;
        bool picture;  // a thumbnail is made
        bool logged;   // the missing ffmpeg is logged
    } rows[] = {
        {probeOnly.string() + ":" + both.string(), true, false},
        {".:" + nothing.string(), false, true},
        {"bin:" + nothing.string(), false, true},
        {nothing.string() + ":", false, true},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        fs::remove_all(GetProgramDataPath() / "cache");
        fs::remove(marker);
        // The search path and working folder are changed in a child of this test only.
        auto run = [&] {
            vxtest::LogCapture log;
            ::setenv("PATH", row.path.c_str(), 1);
            fs::current_path(work);
            fs::path got;
            MakeVideoThumbnail(ThumbnailRequest{clip, 0}, [&](const fs::path&, const fs::path& t) { got = t; });
            int code = 0;
            if (fs::exists(marker)) code |= 1;
            if ((!got.empty() && fs::exists(got)) != row.picture) code |= 2;
            if (log.Contains("no ffmpeg beside the program or on the search path") != row.logged) code |= 4;
            std::_Exit(code);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << "1 a working-folder program ran, 2 picture, 4 log";
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ThumbnailQueueTest, ResultForAnUnknownSourceIsIgnored)
{
    ThumbnailQueue queue;
    queue.Add(media / "a.mp4", 1, 0);
    queue.Complete(media / "b.mp4", media / "b.jpg");
    EXPECT_EQ(queue.Snapshot()[0].state, 0);
}
}
