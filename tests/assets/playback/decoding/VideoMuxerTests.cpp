// The file input on real files: the unbuffered reader's block arithmetic on a disk folder and
// on tmpfs (which older kernels refuse direct I/O on), and libavformat reading ffmpeg-made media through it.
#include "assets/playback/decoding/VideoMuxer.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Byte i of the pattern file is (i * 7 + i / 251) & 0xff, so a misplaced block shows.
uint8_t PatternByte(int64_t i) { return uint8_t((i * 7 + i / 251) & 0xff); }

void WritePatternFile(const std::filesystem::path& path, int64_t size)
{
    std::string bytes(size_t(size), '\0');
    for (int64_t i = 0; i < size; ++i) bytes[size_t(i)] = char(PatternByte(i));
    vxtest::WriteFile(path, bytes);
}

// Checks that got holds the pattern from offset on.
void ExpectPattern(const std::vector<uint8_t>& got, int64_t offset)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != PatternByte(offset + int64_t(i))) FAIL() << "byte " << i << " from offset " << offset;
}

// The packets an opened sequence gives until it ends (at most 100).
int CountPackets(ffmpeg::VideoMuxer& input)
{
    AVPacket* packet = av_packet_alloc();
    int frames = 0;
    while (frames < 100 && input.ReadPacket(packet) == 1)
    {
        ++frames;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return frames;
}

std::vector<uint8_t> Read(ffmpeg::VideoMuxer& input, int request, int* result = nullptr)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(request));
    const int r = ffmpeg::VideoMuxer::ReadCallback(&input, buffer.data(), request);
    if (result) *result = r;
    buffer.resize(r > 0 ? size_t(r) : 0);
    return buffer;
}

// A disk folder (direct I/O honoured) and tmpfs (refused at open on older kernels).
class UnbufferedRead : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
        {
            folder = std::filesystem::temp_directory_path() / ("vx_input_" + std::to_string(getpid()));
        }
        else
        {
            if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
            folder = std::filesystem::path("/dev/shm") / ("vx_input_" + std::to_string(getpid()));
        }
        std::filesystem::create_directories(folder);
        file = folder / "pattern.bin";
        WritePatternFile(file, kSize);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static constexpr int64_t kSize = 3 * 4096 + 1234;
    std::filesystem::path folder, file;
};
}

TEST_P(UnbufferedRead, RequestsAreServedFromAlignedBlocksAndTheTail)
{
    ffmpeg::VideoMuxer input(file);
    ASSERT_EQ(input.OpenUnbuffered(), 0);
    EXPECT_EQ(input.SectorSize(), 4096u);
    EXPECT_EQ(input.FileSize(), kSize);

    // 8,192 bytes straight into the read buffer, 1,808 from one more block; 2,288 stay.
    std::vector<uint8_t> got = Read(input, 10000);
    ASSERT_EQ(got.size(), 10000u);
    ExpectPattern(got, 0);
    EXPECT_EQ(input.TailBytes(), 2288u);
    EXPECT_EQ(input.TailOffset(), 1808u);

    // Shorter than the tail: served from it alone.
    got = Read(input, 100);
    ASSERT_EQ(got.size(), 100u);
    ExpectPattern(got, 10000);
    EXPECT_EQ(input.TailBytes(), 2188u);

    // Tail plus a short last block: the rest of the file, then the end.
    got = Read(input, 9000);
    ASSERT_EQ(got.size(), size_t(kSize - 10100));
    ExpectPattern(got, 10100);
    int result = 0;
    EXPECT_TRUE(Read(input, 100, &result).empty());
    EXPECT_EQ(result, AVERROR_EOF);
    // tmpfs takes direct I/O on newer kernels and refuses it on older ones; either way the
    // bytes are the same.
    if (GetParam())
    {
        EXPECT_TRUE(input.IsDirect());
    }
}

TEST_P(UnbufferedRead, ARequestShorterThanABlockReadsOneBlock)
{
    ffmpeg::VideoMuxer input(file);
    ASSERT_EQ(input.OpenUnbuffered(), 0);
    std::vector<uint8_t> got = Read(input, 100);
    ASSERT_EQ(got.size(), 100u);
    ExpectPattern(got, 0);
    EXPECT_EQ(input.TailBytes(), 3996u);
}

TEST_P(UnbufferedRead, SeeksLandOnAnyByte)
{
    ffmpeg::VideoMuxer input(file);
    ASSERT_EQ(input.OpenUnbuffered(), 0);
    struct Case
    {
        int64_t position;
        int origin;
        int64_t expected;  // -1: refused
    };
    const Case cases[] = {
        {5000, SEEK_SET, 5000},
        {8192, SEEK_SET, 8192},
        {0, SEEK_SET, 0},
        {-100, SEEK_END, kSize - 100},
        {5000, SEEK_SET | AVSEEK_FORCE, 5000},
        {0, AVSEEK_SIZE, -1},
        {-1, SEEK_SET, -1},
        {0, 7, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.position) + " origin " + std::to_string(c.origin));
        const int64_t at = ffmpeg::VideoMuxer::SeekCallback(&input, c.position, c.origin);
        EXPECT_EQ(at, c.expected);
        if (at < 0) continue;
        if (c.position == 5000)
        {
            EXPECT_EQ(input.TailOffset(), 904u);
        }
        std::vector<uint8_t> got = Read(input, 50);
        ASSERT_EQ(got.size(), size_t(std::min<int64_t>(50, kSize - at)));
        ExpectPattern(got, at);
    }

    // Relative to where the reader is, not to the file offset ahead of it.
    ASSERT_EQ(ffmpeg::VideoMuxer::SeekCallback(&input, 1000, SEEK_SET), 1000);
    Read(input, 10);
    EXPECT_EQ(ffmpeg::VideoMuxer::SeekCallback(&input, 90, SEEK_CUR), 1100);
    ExpectPattern(Read(input, 20), 1100);
}

INSTANTIATE_TEST_SUITE_P(Filesystems, UnbufferedRead, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Disk") : std::string("Tmpfs"); });

TEST(VideoMuxer, TheBufferGrowsForFilesOfAHundredMebibytes)
{
    vxtest::TempFolder temp;
    struct Case
    {
        int64_t size;
        int buffer;
    };
    const Case cases[] = {{104857600, 1048576}, {104857599, 32768}, {0, 32768}};
    for (const Case& c : cases)
    {
        const auto path = temp / ("sparse_" + std::to_string(c.size));
        vxtest::WriteFile(path, "");
        std::filesystem::resize_file(path, std::uintmax_t(c.size));
        ffmpeg::VideoMuxer input(path);
        // Nothing here is media, so libavformat refuses it; the buffer is chosen before that.
        EXPECT_NE(input.Open(), 0);
        EXPECT_EQ(input.IoBufferSize(), c.buffer) << c.size;
    }
}

TEST(VideoMuxer, OpeningFailsWithTheReason)
{
    vxtest::TempFolder temp;
    vxtest::WriteFile(temp / "text.mp4", "not a movie, only some text");
    vxtest::MakeTestTone(temp / "tone.wav", 0.5);
    std::filesystem::create_directories(temp / "folder.mp4");
    // A named pipe is no file to play: opened for reading, it would wait for a writer for ever.
    ASSERT_EQ(mkfifo((temp / "pipe.mp4").c_str(), 0600), 0);
    struct Case
    {
        std::filesystem::path path;
        int expected;  // 0: any non-zero result
    };
    const Case cases[] = {
        {temp / "missing.mp4", ENOENT},
        {temp / "text.mp4", 0},
        {temp / "tone.wav", -1},  // sound only: no picture to play
        {temp / "folder.mp4", EISDIR},
        {temp / "pipe.mp4", EINVAL},
    };
    for (const Case& c : cases)
    {
        ffmpeg::VideoMuxer input(c.path);
        const int result = input.Open();
        if (c.expected == 0)
        {
            EXPECT_NE(result, 0) << c.path;
        }
        else
        {
            EXPECT_EQ(result, c.expected) << c.path;
        }
        EXPECT_EQ(input.VideoStreamIndex(), -1);
        // Asked again, a failed input says so again: it never becomes an open one.
        EXPECT_EQ(input.Open(), result) << c.path;
        AVPacket* packet = av_packet_alloc();
        EXPECT_EQ(input.ReadPacket(packet), -1) << c.path;
        av_packet_free(&packet);
    }
}

TEST(VideoMuxer, AClipWithSoundGivesVideoAndAudioPacketsUntilTheEndAndAgainAfterASeek)
{
    vxtest::TempFolder temp;
    const auto clip = temp / "clip.mp4";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip.string()}));
    ffmpeg::VideoMuxer input(clip);
    ASSERT_EQ(input.Open(), 0);
    ASSERT_GE(input.VideoStreamIndex(), 0);
    ASSERT_GE(input.AudioStreamIndex(), 0);
    EXPECT_NE(input.VideoStreamIndex(), input.AudioStreamIndex());
    AVStream* video = input.FormatContext()->streams[input.VideoStreamIndex()];
    EXPECT_EQ(input.VideoTimeBaseNum(), video->time_base.num);
    EXPECT_EQ(input.VideoTimeBaseDen(), video->time_base.den);

    AVPacket* packet = av_packet_alloc();
    auto countPackets = [&](int& videoPackets, int& audioPackets) {
        videoPackets = audioPackets = 0;
        for (int i = 0; i < 10000; ++i)
        {
            const int kind = input.ReadPacket(packet);
            av_packet_unref(packet);
            if (kind == 1) ++videoPackets;
            if (kind == 2) ++audioPackets;
            if (kind < 0) return kind;
        }
        return 0;
    };
    int videoPackets = 0, audioPackets = 0;
    EXPECT_EQ(countPackets(videoPackets, audioPackets), -1);
    EXPECT_EQ(videoPackets, 50);
    EXPECT_GT(audioPackets, 80);
    // After the end every read keeps failing until a seek.
    EXPECT_EQ(input.ReadPacket(packet), -1);

    {
        std::lock_guard<std::mutex> lock(input.SeekLock());
        ASSERT_GE(av_seek_frame(input.FormatContext(), input.VideoStreamIndex(), 0, AVSEEK_FLAG_BACKWARD), 0);
    }
    int againVideo = 0, againAudio = 0;
    EXPECT_EQ(countPackets(againVideo, againAudio), -1);
    EXPECT_EQ(againVideo, 50);
    EXPECT_EQ(againAudio, audioPackets);
    av_packet_free(&packet);
}

TEST(VideoMuxer, ATruncatedClipReadsWhatItHoldsAndEnds)
{
    vxtest::TempFolder temp;
    const auto clip = temp / "clip.mkv";
    vxtest::MakeTestClip(clip, 2, 25);
    std::filesystem::resize_file(clip, std::filesystem::file_size(clip) / 2);
    ffmpeg::VideoMuxer input(clip);
    ASSERT_EQ(input.Open(), 0);
    AVPacket* packet = av_packet_alloc();
    int videoPackets = 0, kind = 0;
    for (int i = 0; i < 1000 && (kind = input.ReadPacket(packet)) >= 0; ++i)
    {
        if (kind == 1) ++videoPackets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_EQ(kind, -1);
    EXPECT_GT(videoPackets, 0);
    EXPECT_LT(videoPackets, 50);
}

TEST(VideoMuxer, AnImageSequenceOpensByNameAtItsForcedRate)
{
    vxtest::TempFolder temp;
    vxtest::MakeTestSequence(temp / "seq", "seq", 6);
    // An absolute pattern would replace the folder; a relative one is joined to it.
    ffmpeg::VideoMuxer input(temp / "seq", 25, 1, "seq_%04d.png");
    EXPECT_EQ(input.Path(), temp / "seq" / "seq_%04d.png");
    ASSERT_EQ(input.Open(), 0);
    EXPECT_EQ(input.VideoStreamIndex(), 0);
    EXPECT_EQ(input.AudioStreamIndex(), -1);
    EXPECT_EQ(input.VideoTimeBaseNum(), 1);
    EXPECT_EQ(input.VideoTimeBaseDen(), 25);
    const int frames = CountPackets(input);
    EXPECT_EQ(frames, 6);
}

// A frame of a sequence that is a named pipe is refused as a still in its place is: the
// sequence plays up to it, where opening the pipe waited for a writer for ever; with the pipe
// in the first frame's place the sequence has no picture and fails to open, as a still does.
TEST(VideoMuxer, AnImageSequenceFrameThatIsANamedPipeIsRefused)
{
    struct Case
    {
        const char* what;
        int pipeFrame;
        int openResult;
        int frames;  // read before the sequence ends
    };
    const Case cases[] = {
        {"a later frame", 3, 0, 3},
        {"the first frame", 0, EINVAL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::TempFolder temp;
        vxtest::MakeTestSequence(temp / "seq", "seq", 6);
        char name[32];
        std::snprintf(name, sizeof name, "seq_%04d.png", c.pipeFrame);
        const std::filesystem::path pipe = temp / "seq" / name;
        ASSERT_TRUE(std::filesystem::remove(pipe));
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        ffmpeg::VideoMuxer input(temp / "seq", 25, 1, "seq_%04d.png");
        ASSERT_EQ(input.Open(), c.openResult);
        const int frames = CountPackets(input);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(VideoMuxer, AStillOpensAtOneFramePerSecond)
{
    vxtest::TempFolder temp;
    vxtest::MakeTestStill(temp / "still.png");
    ffmpeg::VideoMuxer input(temp / "still.png", 1, 1);
    ASSERT_EQ(input.Open(), 0);
    EXPECT_EQ(input.VideoTimeBaseNum(), 1);
    EXPECT_EQ(input.VideoTimeBaseDen(), 1);

    ffmpeg::VideoMuxer missing(temp / "missing.png", 1, 1);
    EXPECT_LT(missing.Open(), 0);
    ffmpeg::VideoMuxer zeroRate(temp / "still.png", 0, 1);
    EXPECT_NE(zeroRate.Open(), 0);
    // A named pipe in a still's place is refused at once rather than waited on for a writer.
    ASSERT_EQ(mkfifo((temp / "pipe.png").c_str(), 0600), 0);
    ffmpeg::VideoMuxer pipe(temp / "pipe.png", 1, 1);
    EXPECT_EQ(pipe.Open(), EINVAL);
}

// A still opened by name is that one file, whatever its name holds: a '%' is a character of the
// name, never a number pattern that would open another file or none.
TEST(VideoMuxer, AStillWhoseNameHoldsAPercentSignOpensThatFile)
{
    vxtest::TempFolder temp;
    const struct
    {
        const char* name;
        const char* decoy;  // what the name would read as a number pattern
    } cases[] = {{"shot%02d.bmp", "shot00.bmp"}, {"50%.bmp", nullptr}, {"100%_logo%%.bmp", "100%_logo%.bmp"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made under a plain name: ffmpeg's own writer would read the '%' as a pattern too.
        vxtest::MakeTestStill(temp / "made.bmp", 64, 48);
        std::filesystem::rename(temp / "made.bmp", temp / c.name);
        if (c.decoy)
        {
            vxtest::MakeTestStill(temp / "made.bmp", 32, 16);
            std::filesystem::rename(temp / "made.bmp", temp / c.decoy);
        }
        ffmpeg::VideoMuxer input(temp / c.name, 1, 1);
        ASSERT_EQ(input.Open(), 0);
        ASSERT_GE(input.VideoStreamIndex(), 0);
        const AVCodecParameters* picture = input.FormatContext()->streams[input.VideoStreamIndex()]->codecpar;
        EXPECT_EQ(picture->width, 64);
        EXPECT_EQ(picture->height, 48);
    }
}

// A '%' in the folder of an image sequence is part of the folder's name: only the pattern
// numbers the pictures.
TEST(VideoMuxer, AnImageSequenceInAFolderWhoseNameHoldsAPercentSignOpens)
{
    for (const char* folderName : {"take%02d", "100%", "plain"})
    {
        SCOPED_TRACE(folderName);
        vxtest::TempFolder temp;
        // Made in a plain folder: ffmpeg's own writer would read the '%' as a pattern too.
        vxtest::MakeTestSequence(temp / "made", "seq", 4);
        std::filesystem::rename(temp / "made", temp / folderName);
        ffmpeg::VideoMuxer input(temp / folderName, 25, 1, "seq_%04d.png");
        EXPECT_EQ(input.Path(), temp / folderName / "seq_%04d.png");
        ASSERT_EQ(input.Open(), 0);
        const int frames = CountPackets(input);
        EXPECT_EQ(frames, 4);
    }
}

// The file's descriptor stops reading mid-clip (as with a drive pulled while it plays): the
// read that fails reports the device gone, and so does every read after it, not an end of file
// that would send the decoder round to the loop-in point on a file that is no longer there.
TEST(VideoMuxer, AFileThatGoesAwayWhilePlayingReportsTheDeviceGone)
{
    vxtest::TempFolder temp;
    const auto clip = temp / "clip.mkv";
    // Intra frames of noise at a high quality: a few hundred kilobytes in a second.
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "nullsrc=size=320x240:rate=25:duration=1,noise=alls=100:allf=t",
                                   "-c:v", "mpeg4", "-q:v", "2", "-g", "1", clip.string()}));
    ASSERT_GT(std::filesystem::file_size(clip), uintmax_t(4 * ffmpeg::VideoMuxer::kSmallBufferBytes))
        << "the clip must outlast the first reads";
    ffmpeg::VideoMuxer input(clip);
    ASSERT_EQ(input.Open(), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(input.ReadPacket(packet), 1);
    av_packet_unref(packet);

    // The input's own descriptor, found by what it names; a write-only one in its place makes
    // every later read fail with EBADF, and the input still closes a descriptor of its own.
    int fd = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == std::filesystem::canonical(clip)) fd = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(fd, 0);
    const int writeOnly = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(dup2(writeOnly, fd), fd);
    close(writeOnly);

    int kind = 0, packets = 0;
    for (int i = 0; i < 1000 && (kind = input.ReadPacket(packet)) >= 0; ++i, ++packets) av_packet_unref(packet);
    EXPECT_EQ(kind, 69) << "after " << packets << " packets";
    EXPECT_EQ(input.ReadPacket(packet), 69) << "and it stays gone";
    EXPECT_EQ(input.ReadPacket(packet), 69);
    av_packet_free(&packet);
}
