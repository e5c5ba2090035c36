#include "assets/library/AssetManager.h"
#include "assets/library/ThumbnailQueue.h"
#include "core/util/Paths.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <algorithm>
#include <fstream>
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

TEST_F(ThumbnailQueueTest, ResultForAnUnknownSourceIsIgnored)
{
    ThumbnailQueue queue;
    queue.Add(media / "a.mp4", 1, 0);
    queue.Complete(media / "b.mp4", media / "b.jpg");
    EXPECT_EQ(queue.Snapshot()[0].state, 0);
}
}
