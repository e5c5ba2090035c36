// The video player on real clips made by ffmpeg, in a headless GL context: the picture drawn for
// a time against ffmpeg's own frame for that time, stills, sequences, seeking, the loop wrap,
// hold, frame blending, the timecode and bad files.
#include "assets/playback/VideoPlayer.h"

#include "assets/AssetHooks.h"
#include "assets/playback/decoding/FfmpegAudio.h"
#include "assets/playback/decoding/HapOpenGLRenderer.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogCapture.h"
#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"
#include "render/RenderTestKit.h"
#include "support/MediaClipKit.h"
#include "support/MovPackets.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
using vxtest::Pixels8;

// Every frame of a clip as ffmpeg itself converts it to RGB (its rows top first), with chroma
// interpolated as the GPU samples it. throughYuv420: pictures of other formats go through
// 4:2:0 first, as the player's decoder converts them.
struct ReferenceFrames
{
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;
};

ReferenceFrames DecodeReference(const std::filesystem::path& clip, const std::filesystem::path& raw, int width, int height,
                                bool throughYuv420 = false)
{
    ReferenceFrames ref{width, height, {}};
    std::vector<std::string> args = {"-i", clip.string(), "-an", "-sws_flags", "bicubic+full_chroma_int+accurate_rnd"};
    if (throughYuv420) args.insert(args.end(), {"-vf", "format=yuv420p"});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    EXPECT_TRUE(vxtest::RunFfmpeg(args));
    std::ifstream in(raw, std::ios::binary);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<uint8_t> frame(frameBytes);
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frameBytes))) ref.frames.push_back(frame);
    return ref;
}

// Mean absolute difference per channel between a drawn output (GL rows, bottom first) and a
// reference frame (rows top first).
double MeanDifference(const Pixels8& drawn, const std::vector<uint8_t>& reference)
{
    double sum = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
        {
            const auto p = drawn.AtTop(x, y);
            const size_t i = (static_cast<size_t>(y) * drawn.width + x) * 3;
            for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - reference[i + c]);
        }
    return sum / (static_cast<double>(drawn.width) * drawn.height * 3);
}

// Renders time until the player shows a new frame for it, or gives up after a second.
bool RenderUntilShown(VideoPlayer& player, double time)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end)
        if (player.RenderFrame(time)) return true;
    return false;
}

// A testsrc2 H.264 clip at 25 fps with a key frame every 10 frames.
std::filesystem::path Clip(const vxtest::TempFolder& folder, const std::string& name, int frames, int width = 160,
                           int height = 120, const std::string& pixelFormat = "yuv420p", const std::string& container = "mkv")
{
    vxtest::H264ClipOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.pixelFormat = pixelFormat;
    o.keyInterval = 10;
    o.container = container;
    return vxtest::MakeH264Clip(folder.Path(), name, o);
}

class VideoPlayerTest : public vxtest::GlTest
{
protected:
    vxtest::TempFolder folder;
};

constexpr double kYuvTolerance = 3.0;  // mean per channel, 0..255
}  // namespace

TEST_F(VideoPlayerTest, TheFrameDrawnForATimeIsFfmpegsFrameForThatTime)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    const ReferenceFrames ref = DecodeReference(clip, folder / "clip.rgb", 160, 120);
    ASSERT_EQ(ref.frames.size(), 50u);

    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    EXPECT_EQ(player.GetInfoText(), "160x120@25FPS, h264");
    EXPECT_EQ(player.OutputWidth, 160);
    EXPECT_EQ(player.OutputHeight, 120);
    for (const int frame : {0, 7, 23, 49})
    {
        SCOPED_TRACE(frame);
        const double t = frame / 25.0;
        ASSERT_TRUE(player.ScrollTo(t, 5000) || RenderUntilShown(player, t));
        EXPECT_EQ(player.FrameTimeUs, frame * 40000);
        EXPECT_EQ(player.FrameNumber, frame);
        const Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
        EXPECT_LT(MeanDifference(drawn, ref.frames[frame]), kYuvTolerance);
        EXPECT_TRUE(player.IsNearTime(t));
    }
}

// The frame number is the frame's place in the stream, also where a frame lasts no whole number
// of microseconds and its rounded length, times the number, passes the frame's own time.
TEST_F(VideoPlayerTest, TheFrameNumberCountsFramesAtEveryRate)
{
    struct Case
    {
        const char* rate;  // the clip's frame rate, as ffmpeg takes it
        double fps;
    };
    for (const Case& c : {Case{"15", 15.0}, Case{"30000/1001", 30000.0 / 1001.0}, Case{"60", 60.0}, Case{"24", 24.0}})
    {
        SCOPED_TRACE(c.rate);
        const std::filesystem::path clip = folder / (std::string("rate") + std::to_string(static_cast<int>(c.fps)) + ".mp4");
        ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=64x48:rate=") + c.rate, "-frames:v",
                                       "30", "-c:v", "libx264", "-preset", "veryfast", "-g", "10", "-pix_fmt", "yuv420p",
                                       clip.string()}));
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        // The information line gives the stream's rate in whole frames, cut rather than rounded.
        EXPECT_EQ(player.GetInfoText(), "64x48@" + std::to_string(static_cast<int>(c.fps)) + "FPS, h264");
        for (const int frame : {2, 7, 11, 29})
        {
            SCOPED_TRACE(frame);
            const double t = frame / c.fps;
            ASSERT_TRUE(player.ScrollTo(t, 5000) || RenderUntilShown(player, t));
            EXPECT_NEAR(static_cast<double>(player.FrameTimeUs), frame / c.fps * 1e6, 1.0);
            EXPECT_EQ(player.FrameNumber, frame);
        }
    }
}

// Matroska times its frames in whole milliseconds: at 29.97, 15 or 60 frames a second a frame's
// stored time lies up to half a millisecond from its place on the frame grid. Each frame is
// still the frame for its time, and none is passed over as late.
TEST_F(VideoPlayerTest, AClipTimedInMillisecondsShowsEveryFrameForItsTime)
{
    for (const char* rate : {"30000/1001", "15", "60"})
    {
        SCOPED_TRACE(rate);
        const double fps = std::string(rate) == "15" ? 15.0 : std::string(rate) == "60" ? 60.0 : 30000.0 / 1001.0;
        const std::filesystem::path clip = folder / ("ms" + std::to_string(static_cast<int>(fps)) + ".mkv");
        ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=64x48:rate=") + rate, "-frames:v",
                                       "24", "-c:v", "libx264", "-preset", "veryfast", "-g", "24", "-pix_fmt", "yuv420p",
                                       clip.string()}));
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(player.ScrollTo(0.0, 5000));
        // Played frame by frame from the start, as a layer plays it: every frame in turn.
        for (int frame = 1; frame < 24; ++frame)
        {
            SCOPED_TRACE(frame);
            bool ready = false;
            int32_t skipped = 0;
            const double t = frame / fps;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool shown = false;
            while (!shown && std::chrono::steady_clock::now() < end) shown = player.RenderFrame(t, ready, skipped);
            ASSERT_TRUE(shown) << player.FrameTimeUs;
            EXPECT_EQ(skipped, 0);
            EXPECT_EQ(player.FrameNumber, frame);
            EXPECT_NEAR(static_cast<double>(player.FrameTimeUs), t * 1e6, 500.0);
        }
    }
}

TEST_F(VideoPlayerTest, FullRangeAndFourTwoTwoClipsMatchFfmpegsConversion)
{
    for (const char* format : {"yuvj420p", "yuv422p"})
    {
        SCOPED_TRACE(format);
        const auto clip = Clip(folder, format, 25, 160, 120, format);
        const ReferenceFrames ref = DecodeReference(clip, folder / (std::string(format) + ".rgb"), 160, 120);
        ASSERT_FALSE(ref.frames.empty());
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(player.ScrollTo(0.2, 5000) || RenderUntilShown(player, 0.2));
        EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[5]), kYuvTolerance);
    }
}

TEST_F(VideoPlayerTest, ARequestBeyondTheDurationWrapsByWholeDurations)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    const ReferenceFrames ref = DecodeReference(clip, folder / "clip.rgb", 160, 120);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_EQ(player.DurationUs, 2000000);
    // 4.4 s into a 2 s clip is 0.4 s into it; the decoder wraps at the end of the file on its own.
    ASSERT_TRUE(player.SeekTo(0.4));
    ASSERT_TRUE(RenderUntilShown(player, 4.4));
    EXPECT_EQ(player.FrameTimeUs, 400000);
    EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[10]), kYuvTolerance);
}

TEST_F(VideoPlayerTest, PlayingOverTheLoopSeamWrapsToTheStartOfTheNextPass)
{
    const auto clip = Clip(folder, "clip", 50);
    const ReferenceFrames ref = DecodeReference(clip, folder / "clip.rgb", 160, 120);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    // The owner's loop: the whole file.
    player.Decoder->SetLoopPoints(0.0, 2.0);
    ASSERT_TRUE(player.ScrollTo(1.8, 5000) || RenderUntilShown(player, 1.8));
    for (int frame = 46; frame < 50; ++frame)
    {
        ASSERT_TRUE(RenderUntilShown(player, frame * 0.04)) << frame;
        EXPECT_EQ(player.FrameTimeUs, frame * 40000);
    }
    // At the seam itself the next pass's first frames wait in the ring and the last frame
    // stays on show; one frame later the request wraps into the next pass.
    EXPECT_FALSE(player.RenderFrame(2.0));
    EXPECT_EQ(player.FrameTimeUs, 49 * 40000);
    ASSERT_TRUE(RenderUntilShown(player, 2.08));
    EXPECT_EQ(player.FrameTimeUs, 80000);
    EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[2]), kYuvTolerance);
}

// A raw H.264 stream has no length and cannot be sought: it is refused with a line that says
// why, not opened as a clip that never shows a frame.
TEST_F(VideoPlayerTest, ARawStreamWithoutTimesIsRefusedWithALogLine)
{
    const auto clip = Clip(folder, "raw", 10, 160, 120, "yuv420p", "h264");
    vxtest::LogCapture log;
    VideoPlayer player;
    EXPECT_NE(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    EXPECT_FALSE(player.IsOpen);
    EXPECT_TRUE(log.Contains("has no frame times or duration"));
    EXPECT_FALSE(player.SeekTo(0.0));
}

TEST_F(VideoPlayerTest, SeekToRefusesBadTimesAndMovesNothing)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    VideoPlayer player;
    EXPECT_FALSE(player.SeekTo(0.5));  // nothing open
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    struct Case
    {
        double time, offset;
        bool accepted;
    };
    const Case cases[] = {
        {-0.1, 0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, false},
        {std::numeric_limits<double>::infinity(), 0.0, false},
        {1.0, std::numeric_limits<double>::infinity(), false},
        {1e30, 0.0, false},   // far past the end, beyond any count of microseconds
        {2.0, 0.0, false},    // exactly the duration
        {1.5, 0.5, false},    // the offset counts
        {1.96, 0.0, true},    // the last frame
        {0.0, 0.0, true},
        {0.5, -0.5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time + c.offset);
        EXPECT_EQ(player.SeekTo(c.time, c.offset, false), c.accepted);
    }
}

TEST_F(VideoPlayerTest, IsNearTimeAllowsLessThanOneFrame)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    VideoPlayer player;
    EXPECT_TRUE(player.IsNearTime(5.0));  // nothing open
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(player.IsNearTime(1.0));  // no frame yet
    player.FrameTimeUs = 1000000 - 39983;
    EXPECT_TRUE(player.IsNearTime(1.0));
    player.FrameTimeUs = 1000000 - 39984;
    EXPECT_FALSE(player.IsNearTime(1.0));
}

TEST_F(VideoPlayerTest, QuantisedTimesSnapToTheFrameGrid)
{
    struct Case
    {
        double time, fps;
        int64_t us;
    };
    const Case cases[] = {
        {0.0, 25.0, 0},
        {0.039, 25.0, 0},
        {0.04, 25.0, 40000},
        {0.0399999, 25.0, 40000},  // within the grid's tolerance
        {1.0, 30000.0 / 1001.0, 967633},  // frame 29 of 29.97 fps
        {2.5, 2.0, 2500000},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoPlayer::QuantiseTimeUs(c.time, c.fps), c.us) << c.time;
}

TEST_F(VideoPlayerTest, TimecodeFollowsTheRoundedProjectRate)
{
    const auto clip = Clip(folder, "clip", 25, 32, 24, "yuv420p", "mkv");
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    struct Case
    {
        int64_t us;
        int rate;
        int h, m, s, f;
    };
    const Case cases[] = {
        {3725500000, 30, 1, 2, 5, 15},
        {0, 25, 0, 0, 0, 0},
        {1960000, 25, 0, 0, 1, 24},
        {59983000, 60, 0, 0, 59, 59},
        {59999000, 60, 0, 1, 0, 0},  // rounds up into the next minute
    };
    for (const Case& c : cases)
    {
        player.FrameTimeUs = c.us;
        player.UpdateTimecode(c.rate);
        EXPECT_EQ(player.TimeHours, c.h) << c.us;
        EXPECT_EQ(player.TimeMinutes, c.m) << c.us;
        EXPECT_EQ(player.TimeSeconds, c.s) << c.us;
        EXPECT_EQ(player.TimeFrames, c.f) << c.us;
    }
}

TEST_F(VideoPlayerTest, BlendFactorWeighsTheNewerFrame)
{
    struct Case
    {
        double time;
        float older, newer, factor;
    };
    const Case cases[] = {
        {0.05, 0.0f, 0.04f, 0.75f},
        {0.02, 0.0f, 0.04f, 0.0f},
        {0.07, 0.0f, 0.04f, 1.0f},
        {0.5, 0.04f, 0.04f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(VideoPlayer::BlendFactorFor(c.time, c.older, c.newer), c.factor, 1e-4) << c.time;
}

TEST_F(VideoPlayerTest, FrameBlendingMixesTheLastTwoFrames)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    const ReferenceFrames ref = DecodeReference(clip, folder / "clip.rgb", 160, 120);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    int changes = 0;
    player.OutputChanged.connect([&] { ++changes; });
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    player.SetFrameBlending(true);
    EXPECT_TRUE(player.BlendEnabled);
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(player.BlendSlots[0].fbo && player.BlendSlots[1].fbo);
    // The first frame since blending went on: the factor is 1 and the output shows it.
    ASSERT_TRUE(RenderUntilShown(player, 0.04));
    EXPECT_EQ(player.BlendIndex, 1);
    EXPECT_FLOAT_EQ(player.BlendFactor, 1.0f);
    EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[1]), kYuvTolerance);
    // Second frame at 0.08 s with the request at 0.09 s: (0.09 - 0.04 - 0.02) / 0.04 = 0.75.
    ASSERT_TRUE(RenderUntilShown(player, 0.09));
    EXPECT_EQ(player.BlendIndex, 0);
    EXPECT_NEAR(player.BlendFactor, 0.75f, 1e-3);
    // A request without a new frame still blends for its own time.
    EXPECT_FALSE(player.RenderFrame(0.1));
    EXPECT_NEAR(player.BlendFactor, 1.0f, 1e-3);
    const auto [first, second] = player.StatusOverlayTexts();
    EXPECT_NE(second.find("Frame blending: 1.00"), std::string::npos) << second;
    player.SetFrameBlending(false);
    EXPECT_FALSE(player.BlendSlots[0].fbo);
    EXPECT_NE(player.StatusOverlayTexts().second.find("Frame blending: 1.00"), std::string::npos);
}

// Frame blending needs both slots. When the GPU refused one of them (the player keeps a slot only
// when its framebuffer was made), each new frame is drawn straight into the output, unblended,
// and nothing is drawn into a slot that is not there.
TEST_F(VideoPlayerTest, ABlendSlotTheGpuRefusedLeavesEachFrameDrawnStraightIntoTheOutput)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    const ReferenceFrames ref = DecodeReference(clip, folder / "clip.rgb", 160, 120);
    for (int refused : {1, 0})
    {
        SCOPED_TRACE(refused);
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(player.ScrollTo(0.0, 5000));
        player.SetFrameBlending(true);
        ASSERT_TRUE(player.BlendEnabled);
        player.BlendSlots[refused].fbo.reset();  // as a refused framebuffer leaves the slot
        const int index = player.BlendIndex;
        for (int frame : {1, 2, 3})
        {
            ASSERT_TRUE(RenderUntilShown(player, 0.04 * frame));
            EXPECT_EQ(player.BlendIndex, index);
            EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[static_cast<size_t>(frame)]),
                      kYuvTolerance);
        }
        EXPECT_FALSE(player.BlendSlots[refused].fbo);
    }
}

TEST_F(VideoPlayerTest, HoldKeepsOnlyTheFramesAheadAndDropsTheBlendSlots)
{
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mkv");
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    player.SetFrameBlending(true);
    player.SetHold(true, 3);
    EXPECT_TRUE(player.Hold);
    EXPECT_FALSE(player.BlendSlots[0].fbo);
    EXPECT_FALSE(player.BlendSlots[1].fbo);
    // The decoder fills exactly three frames and stops there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.BufferFill() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_EQ(player.BufferFill(), 3);
    EXPECT_TRUE(player.PollPurge());  // the hold flushed the rings
    EXPECT_FALSE(player.PollPurge());
    player.SetHold(false, 3);
    EXPECT_FALSE(player.Hold);
}

TEST_F(VideoPlayerTest, StillImagesAreDrawnAtTheirSizeAndStayPut)
{
    const auto png = folder / "still.png";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", png.string()}));
    const cv::Mat image = cv::imread(png.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());

    VideoPlayer player;
    ASSERT_EQ(player.OpenImage(png, 1), 0);
    EXPECT_EQ(player.Kind, PlayerContent_StillImage);
    EXPECT_TRUE(player.IsOpen);
    ASSERT_TRUE(player.OutputFbo);
    ASSERT_EQ(player.OutputFbo->GetWidth(), 64);
    ASSERT_EQ(player.OutputFbo->GetHeight(), 48);
    const Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const cv::Vec3b bgr = image.at<cv::Vec3b>(y, x);
            const auto p = drawn.AtTop(x, y);
            worst = std::max({worst, std::abs(p[0] - bgr[2]), std::abs(p[1] - bgr[1]), std::abs(p[2] - bgr[0])});
        }
    EXPECT_LE(worst, 1);
    // A still image needs no decoder and is always ready.
    bool ready = false;
    int32_t skipped = 7;
    EXPECT_FALSE(player.RenderFrame(1.0, ready, skipped));  // no decoder: untouched
    EXPECT_TRUE(player.SeekTo(100.0));
    EXPECT_TRUE(player.ScrollTo(3.0, 0));
    EXPECT_TRUE(player.IsNearTime(12.0));
    player.ClearFrameBuffers();  // not for stills
    EXPECT_EQ(vxtest::ReadFbo8(*player.OutputFbo).data, drawn.data);
    EXPECT_EQ(player.GetInfoText(), "empty");
    EXPECT_FLOAT_EQ(player.GetDurationSeconds(), 0.0f);
}

// A picture whose conversion needs more memory than is left fails to open instead of ending the
// program: the player runs in a process of its own whose address space is held to a little
// more than it uses already, enough to read a 4096 x 4096 greyscale picture but not to widen
// it to four channels.
TEST_F(VideoPlayerTest, AStillTooLargeForTheMemoryLeftFailsToOpen)
{
    const auto png = folder / "grey.png";
    ASSERT_TRUE(cv::imwrite(png.string(), cv::Mat(4096, 4096, CV_8UC1, cv::Scalar(90))));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    auto run = [&] {
        auto* player = new VideoPlayer;  // never destroyed: the child ends without touching GL
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0) std::_Exit(3);
        // 16 MB for the picture as read, 64 MB for it as RGBA.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40u << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(4);
        if (player->OpenImage(png, 1) == 0 || player->IsOpen) std::_Exit(5);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(VideoPlayerTest, OtherFilesGiveTheirFirstFrameThroughTheDecoder)
{
    // A video's first frame, and a PNG whose extension in capitals is not the loader's.
    const auto clip = Clip(folder, "clip", 25, 160, 120, "yuv420p", "mkv");
    const auto capitals = folder / "STILL.PNG";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", "-f", "image2",
                                   "-c:v", "png", capitals.string()}));
    struct Case
    {
        std::filesystem::path path;
        int width, height;
    };
    // A single-frame clip: its one picture comes out only when the codec is drained at the end.
    const auto single = Clip(folder, "single", 1);
    for (const Case& c : {Case{clip, 160, 120}, Case{capitals, 64, 48}, Case{single, 160, 120}})
    {
        SCOPED_TRACE(c.path.string());
        const ReferenceFrames ref = DecodeReference(c.path, folder / "first.rgb", c.width, c.height, true);
        ASSERT_FALSE(ref.frames.empty());
        VideoPlayer player;
        ASSERT_EQ(player.OpenImage(c.path, 2), 0);
        EXPECT_EQ(player.Kind, PlayerContent_StillImage);
        EXPECT_EQ(player.DurationUs, 0);
        ASSERT_TRUE(player.OutputFbo);
        EXPECT_EQ(player.OutputWidth, 2 * c.width);
        EXPECT_EQ(player.OutputFbo->GetHeight(), 2 * c.height);
        // Drawn over the whole (scaled) output: compare at the reference's own size.
        player.OutputWidth = c.width;
        GlFboRef small = vxtest::MakeTarget(c.width, c.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, player.OutputFbo->GetId());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, small->GetId());
        glBlitFramebuffer(0, 0, 2 * c.width, 2 * c.height, 0, 0, c.width, c.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*small), ref.frames[0]), 6.0);
        std::filesystem::remove(folder / "first.rgb");
    }
}

TEST_F(VideoPlayerTest, BadFilesFailToOpenWithoutHanging)
{
    const auto empty = folder / "empty.mkv";
    vxtest::WriteFile(empty, "");
    const auto audioOnly = folder / "tone.wav";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=48000", audioOnly.string()}));
    const auto clip = Clip(folder, "clip", 50, 160, 120, "yuv420p", "mp4");
    const auto truncated = folder / "truncated.mp4";
    {
        const std::string bytes = vxtest::ReadFile(clip);
        vxtest::WriteFile(truncated, bytes.substr(0, bytes.size() / 3));
    }
    // A clip whose every video packet is noise: it opens but never decodes a frame.
    const auto noise = vxtest::MakeNeverDecodingClip(folder.Path(), "noise", clip);
    const auto missing = folder / "missing.mkv";

    for (const auto& path : {empty, audioOnly, truncated, noise, missing})
    {
        SCOPED_TRACE(path.filename().string());
        VideoPlayer still;
        EXPECT_NE(still.OpenImage(path, 1), 0);
        EXPECT_FALSE(still.IsOpen);
        EXPECT_FALSE(still.Decoder);
        EXPECT_EQ(still.Kind, PlayerContent_StillImage);
    }
    for (const auto& path : {empty, audioOnly, truncated, missing})
    {
        SCOPED_TRACE(path.filename().string());
        VideoPlayer video;
        EXPECT_NE(video.OpenVideo(path, 20, 1.0f, nullptr, nullptr, 1), 0);
        EXPECT_FALSE(video.IsOpen);
        EXPECT_FALSE(video.Input);
    }
    // The never-decoding clip opens as a video and simply shows nothing.
    VideoPlayer video;
    ASSERT_EQ(video.OpenVideo(noise, 20, 1.0f, nullptr, nullptr, 1), 0);
    EXPECT_FALSE(video.ScrollTo(0.0, 300));
    EXPECT_FALSE(video.HasPendingFrame());
    EXPECT_EQ(video.FrameTimeUs, -1);
}

TEST_F(VideoPlayerTest, AFrameSizeChangeMidStreamKeepsPlaying)
{
    const auto clip = vxtest::MakeSizeChangeClip(folder.Path(), "sizes");

    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_EQ(player.OutputWidth, 160);
    // Every frame of both halves is taken and drawn; the output keeps its size.
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    int shown = 1;
    for (int i = 1; i < 50; ++i)
        if (RenderUntilShown(player, i * 0.04)) ++shown;
    EXPECT_GE(shown, 40);
    ASSERT_TRUE(player.OutputFbo);
    EXPECT_EQ(player.OutputFbo->GetWidth(), 160);
    // The second half's picture fills the output: its corners are not left empty.
    const Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
    EXPECT_EQ(drawn.AtTop(159, 119)[3], 255);
}

// A proxy's scale can ask for an output larger than the GPU makes: the stand-in framebuffer that
// takes its place is kept, not asked for again (and refused, and logged, and emptied) each frame.
TEST_F(VideoPlayerTest, AnOutputLargerThanTheGpuTakesKeepsItsStandInAndItsPicture)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    const auto clip = Clip(folder, "clip", 25, 64, 32, "yuv420p", "mkv");
    VideoPlayer player;
    const int32_t scale = maxSize / 64 + 1;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, scale), 0);
    ASSERT_GT(player.OutputWidth, maxSize);
    int changes = 0;
    player.OutputChanged.connect([&] { ++changes; });
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    ASSERT_TRUE(player.OutputFbo);
    const GlFbo* standIn = player.OutputFbo.get();
    EXPECT_EQ(changes, 1);
    const Pixels8 shown = vxtest::ReadFbo8(*player.OutputFbo);
    EXPECT_EQ(shown.AtTop(shown.width / 2, shown.height / 2)[3], 255);
    // No new frame for the same time: the output and its picture stay as they are.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(player.RenderFrame(0.0));
    EXPECT_EQ(player.OutputFbo.get(), standIn);
    EXPECT_EQ(changes, 1);
    const Pixels8 after = vxtest::ReadFbo8(*player.OutputFbo);
    EXPECT_EQ(after.AtTop(after.width / 2, after.height / 2), shown.AtTop(shown.width / 2, shown.height / 2));
    // Blending over the stand-in: its slots take the stand-in's size, and the next frame blends.
    player.SetFrameBlending(true);
    ASSERT_TRUE(player.BlendSlots[0].fbo && player.BlendSlots[1].fbo);
    EXPECT_EQ(player.BlendSlots[0].fbo->GetWidth(), standIn->GetWidth());
    EXPECT_EQ(player.BlendSlots[1].fbo->GetHeight(), standIn->GetHeight());
    ASSERT_TRUE(RenderUntilShown(player, 0.04));
    EXPECT_EQ(player.BlendIndex, 1);
    EXPECT_EQ(player.OutputFbo.get(), standIn);
    EXPECT_EQ(vxtest::ReadFbo8(*player.OutputFbo).AtTop(shown.width / 2, shown.height / 2)[3], 255);
}

// A scale whose product with the picture's size is beyond any int (a proxy named with a very
// large number) asks for the largest output, which the stand-in serves: it never comes out as a
// wrapped size of nothing, which showed no picture at all.
TEST_F(VideoPlayerTest, AScaleBeyondAnyOutputSizePlaysInTheStandIn)
{
    const auto clip = Clip(folder, "clip", 5, 64, 32, "yuv420p", "mkv");
    for (const int32_t scale : {std::numeric_limits<int32_t>::max(), (1 << 26) + 1})
    {
        SCOPED_TRACE(scale);
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, scale), 0);
        EXPECT_EQ(player.OutputWidth, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(player.OutputHeight, std::numeric_limits<int32_t>::max());
        ASSERT_TRUE(player.ScrollTo(0.0, 5000) || RenderUntilShown(player, 0.0));
        ASSERT_TRUE(player.OutputFbo);
        const Pixels8 shown = vxtest::ReadFbo8(*player.OutputFbo);
        EXPECT_EQ(shown.AtTop(shown.width / 2, shown.height / 2)[3], 255);
    }
}

TEST_F(VideoPlayerTest, AnImageSequencePlaysFromItsFolder)
{
    const auto seq = folder / "seq";
    std::filesystem::create_directories(seq);
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-frames:v", "10", "-start_number", "0",
                                   (seq / "shot_%04d.png").string()}));
    const ReferenceFrames ref = DecodeReference(seq / "shot_%04d.png", folder / "seq.rgb", 64, 48, true);
    ASSERT_EQ(ref.frames.size(), 10u);

    VideoPlayer player;
    // The first image's own path is never opened.
    ASSERT_EQ(player.OpenImageSequence(folder / "not-there.png", seq, {10, 1}, "shot_%04d.png"), 0);
    EXPECT_EQ(player.Kind, PlayerContent_ImageSequence);
    EXPECT_EQ(player.OutputWidth, 64);
    EXPECT_NEAR(player.GetDurationSeconds(), 1.0f, 0.11f);
    ASSERT_TRUE(player.ScrollTo(0.3, 5000) || RenderUntilShown(player, 0.3));
    EXPECT_EQ(player.FrameTimeUs, 300000);
    EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[3]), kYuvTolerance);
}

TEST_F(VideoPlayerTest, CloseKeepsKindAndOutputSizeAndReleasesTheRest)
{
    VideoPlayer never;
    never.Close();
    EXPECT_EQ(never.Kind, PlayerContent_Video);
    EXPECT_EQ(never.PlayState, PlayerPlay_Idle);

    const auto clip = Clip(folder, "clip", 25, 160, 120, "yuv420p", "mkv");
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 0.5f, nullptr, nullptr, 1), 0);
    EXPECT_FLOAT_EQ(player.Speed, 0.5f);
    EXPECT_FALSE(player.AudioSource);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    player.PlayState = PlayerPlay_Playing;
    player.Pause();
    EXPECT_EQ(player.PlayState, PlayerPlay_Paused);
    EXPECT_GT(player.GpuMemoryMegabytes(), 0.0f);
    player.ClearFrameBuffers();
    const Pixels8 white = vxtest::ReadFbo8(*player.OutputFbo);
    EXPECT_EQ(white.At(3, 3), (std::array<int, 4>{255, 255, 255, 0}));
    player.Close();
    EXPECT_FALSE(player.IsOpen);
    EXPECT_FALSE(player.Decoder);
    EXPECT_FALSE(player.Input);
    EXPECT_FALSE(player.OutputFbo);
    EXPECT_EQ(player.FrameTimeUs, -1);
    EXPECT_FLOAT_EQ(player.Speed, 1.0f);
    EXPECT_EQ(player.OutputWidth, 160);
    EXPECT_EQ(player.Kind, PlayerContent_Video);
    EXPECT_EQ(player.GetInfoText(), "empty");
    EXPECT_FALSE(player.RenderFrame(0.0));
}

// The video memory of an FFmpeg-decoded clip: the output framebuffer, each blend framebuffer,
// and the planes of one decoded picture at the output's size (w x h, plus two chroma planes of
// h x (w / 2) / 2 bytes).
TEST_F(VideoPlayerTest, VideoMemoryCountsTheFramebuffersAndTheDecodedPlanes)
{
    const auto clip = Clip(folder, "clip", 25, 162, 118, "yuv420p", "mkv");
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    ASSERT_TRUE(player.OutputFbo);
    constexpr double kMiB = 1048576.0;
    const double planes = (162.0 * 118.0) / kMiB + (2.0 * (118 * (162 / 2) / 2)) / kMiB;
    const double output = FboMemoryMegabytes(player.OutputFbo.get());
    EXPECT_GT(output, 0.0);
    EXPECT_NEAR(player.GpuMemoryMegabytes(), output + planes, 1e-6);
    player.SetFrameBlending(true);
    ASSERT_TRUE(player.BlendSlots[0].fbo && player.BlendSlots[1].fbo);
    EXPECT_NEAR(player.GpuMemoryMegabytes(), 3.0 * output + planes, 1e-6);
    player.SetHold(true, 2);  // a hold drops the blend framebuffers
    EXPECT_NEAR(player.GpuMemoryMegabytes(), output + planes, 1e-6);
}

TEST_F(VideoPlayerTest, UploadTimesKeepTheLastHundredAndTwenty)
{
    VideoPlayer player;
    for (int i = 0; i < 130; ++i) player.RecordUploadTime(static_cast<float>(i));
    ASSERT_EQ(player.UploadTimesMs.size(), 120u);
    EXPECT_FLOAT_EQ(player.UploadTimesMs.front(), 10.0f);
    EXPECT_FLOAT_EQ(player.UploadTimesMs.back(), 129.0f);
}

namespace
{
// The player's sound plays into an offline process context: nothing pulls until the test
// renders blocks, and the context clock advances one block period per block.
class VideoPlayerSoundTest : public VideoPlayerTest
{
protected:
    void SetUp() override
    {
        VideoPlayerTest::SetUp();
        vxaudio::ContextSettings settings;
        settings.sampleRate = 44100;
        settings.framesPerBlock = 512;
        settings.channels = 2;
        context = vxaudio::Context::MakeOffline(settings);
        previous = vxaudio::SetProcessContext(context);
    }
    void TearDown() override
    {
        vxaudio::SetProcessContext(previous);
        VideoPlayerTest::TearDown();
    }

    // Waits until the decoder queued sound up to at least seconds.
    bool WaitForSound(VideoPlayer& player, size_t frames)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (player.AudioSource && player.AudioSource->QueuedFrames() >= frames) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::shared_ptr<vxaudio::Context> context;
    std::shared_ptr<vxaudio::Context> previous;
};
}  // namespace

TEST_F(VideoPlayerSoundTest, AFortyEightKilohertzTrackPlaysAtTheContextRateInStepWithThePicture)
{
    const auto clip = vxtest::MakeTimeRampClip(folder.Path(), "ramp", 3.0, 48000);
    VideoPlayer player;
    player.Volume = 1.0f;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, context->Output(), nullptr, 1), 0);
    ASSERT_TRUE(player.AudioSource);
    ASSERT_TRUE(player.AudioGain);
    ASSERT_TRUE(player.AudioFilter);
    EXPECT_FLOAT_EQ(player.AudioGain->Value(), 1.0f);
    EXPECT_TRUE(player.AudioGain->IsConnectedTo(context->Output()));
    // The owner's loop points: the whole file.
    player.AudioSource->m_loopIn.store(0.0f);
    player.AudioSource->m_loopOut.store(3.0f);

    ASSERT_TRUE(player.ScrollTo(1.0, 5000) || RenderUntilShown(player, 1.0));
    EXPECT_EQ(player.FrameTimeUs, 1000000);
    ASSERT_TRUE(WaitForSound(player, 40));

    constexpr int kBlocks = 8;
    const vxaudio::Buffer out = context->RenderOffline(kBlocks);
    ASSERT_EQ(out.Frames(), static_cast<size_t>(kBlocks * 512));
    const double period = 512.0 / 44100.0;
    for (int k = 0; k < kBlocks; ++k)
    {
        SCOPED_TRACE(k);
        // The sample's value is its time in the track, divided by 10.
        const double heard = 10.0 * out.Channel(0)[k * 512];
        const double shown = 1.0 + k * period;  // the play clock, where the picture stands
        EXPECT_NEAR(heard, shown, period);
        // Within the block the track advances at the context's rate: 511 samples later is
        // 511 / 44100 s later (at 48 kHz it would be 511 / 48000 s).
        const double last = 10.0 * out.Channel(0)[k * 512 + 511];
        EXPECT_NEAR(last - heard, 511.0 / 44100.0, 0.0005);
    }
}

TEST_F(VideoPlayerSoundTest, ARefusedSeekMovesNeitherSoundNorPicture)
{
    const auto clip = vxtest::MakeTimeRampClip(folder.Path(), "ramp", 2.0, 48000);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, context->Output(), nullptr, 1), 0);
    ASSERT_TRUE(player.AudioSource);
    ASSERT_TRUE(player.ScrollTo(1.0, 5000) || RenderUntilShown(player, 1.0));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.Decoder->PendingSeek() >= 0.0f && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_LT(player.Decoder->PendingSeek(), 0.0f);
    EXPECT_FLOAT_EQ(player.AudioSource->PlayPosition(), 1.0f);

    for (const double refused : {2.0, 7.5, -1.0})
    {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(player.SeekTo(refused));
        EXPECT_FLOAT_EQ(player.AudioSource->PlayPosition(), 1.0f);
        EXPECT_LT(player.Decoder->PendingSeek(), 0.0f);
    }
    // An accepted seek moves both; the sound goes to the time without the offset.
    player.Speed = 1.0f;
    EXPECT_TRUE(player.SeekTo(1.5, 0.25));
    EXPECT_FLOAT_EQ(player.AudioSource->PlayPosition(), 1.5f);
}

TEST_F(VideoPlayerSoundTest, SoundComesOnlyAtSpeedOneWithAnOutputAndGoesWithClose)
{
    const auto clip = vxtest::MakeTimeRampClip(folder.Path(), "ramp", 1.0, 48000);
    {
        VideoPlayer slow;
        ASSERT_EQ(slow.OpenVideo(clip, 20, 0.5f, context->Output(), nullptr, 1), 0);
        EXPECT_FALSE(slow.AudioSource);
        EXPECT_FALSE(slow.AudioGain);
        slow.Speed = 1.0f;  // a later speed change adds no sound
        EXPECT_FALSE(slow.AudioSource);
    }
    {
        VideoPlayer silent;
        ASSERT_EQ(silent.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        EXPECT_FALSE(silent.AudioSource);
    }
    // Through a monitor: source -> gain -> monitor -> output, and Close takes the chain away.
    auto monitor = std::make_shared<vxaudio::MonitorNode>();
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, context->Output(), monitor, 1), 0);
    ASSERT_TRUE(player.AudioSource);
    EXPECT_TRUE(player.AudioSource->IsConnectedTo(player.AudioGain));
    EXPECT_TRUE(player.AudioGain->IsConnectedTo(monitor));
    EXPECT_TRUE(monitor->IsConnectedTo(context->Output()));
    EXPECT_FALSE(player.AudioGain->IsConnectedTo(context->Output()));
    player.PlayState = PlayerPlay_Playing;
    player.Pause();
    EXPECT_FALSE(player.AudioSource->IsEnabled());
    const std::shared_ptr<vxaudio::GainNode> gain = player.AudioGain;
    player.Close();
    EXPECT_FALSE(player.AudioSource);
    EXPECT_FALSE(player.AudioGain);
    EXPECT_FALSE(player.AudioOutput);
    EXPECT_FALSE(gain->IsConnectedTo(monitor));
    EXPECT_EQ(gain->OutputCount(), 0u);
}

TEST_F(VideoPlayerTest, HapClipsGoUpCompressedAndDrawAsFfmpegDecodesThem)
{
    struct Case
    {
        const char* format;
        const char* compressor;
        double tolerance;
    };
    const Case cases[] = {{"hap", "snappy", 1.5}, {"hap_alpha", "none", 1.5}, {"hap_q", "snappy", 2.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        vxtest::HapClipOptions o;
        o.format = c.format;
        o.compressor = c.compressor;
        o.chunks = 4;
        o.frames = 10;
        const auto clip = vxtest::MakeHapClip(folder.Path(), c.format, o);
        const ReferenceFrames ref = DecodeReference(clip, folder / (std::string(c.format) + ".rgb"), 320, 240);
        ASSERT_EQ(ref.frames.size(), 10u);

        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(player.ScrollTo(0.2, 5000) || RenderUntilShown(player, 0.2));
        EXPECT_EQ(player.FrameTimeUs, 200000);
        ASSERT_TRUE(player.HapRenderer);
        EXPECT_TRUE(player.FrameTexture);
        EXPECT_EQ(player.FrameTexture.id, player.HapRenderer->GetTexture(0));
        EXPECT_FALSE(player.UploadTimesMs.empty());
        // Padded DXT textures count four bytes a texel besides the output framebuffer.
        EXPECT_GT(player.GpuMemoryMegabytes(), 320.0f * 240.0f * 4.0f / 1048576.0f);
        bool ready = false;
        int32_t skipped = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!player.RenderFrame(0.24, ready, skipped) && std::chrono::steady_clock::now() < end) ready = false;
        EXPECT_TRUE(ready);
        EXPECT_EQ(skipped, 0);
        EXPECT_LT(MeanDifference(vxtest::ReadFbo8(*player.OutputFbo), ref.frames[6]), c.tolerance);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// An error flag that other drawing left behind is not the HAP renderer's: the renderer is made
// and the clip shows, even when every frame starts with such a flag raised.
TEST_F(VideoPlayerTest, AGlErrorLeftByOtherDrawingDoesNotHoldBackAHapClip)
{
    vxtest::HapClipOptions o;
    o.format = "hap";
    o.compressor = "snappy";
    o.frames = 10;
    const auto clip = vxtest::MakeHapClip(folder.Path(), "stale_error", o);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    player.SeekTo(0.2, 0.0, false);
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shown && std::chrono::steady_clock::now() < end)
    {
        glEnable(0xFFFFu);  // an enum no GL knows: raises GL_INVALID_ENUM
        shown = player.RenderFrame(0.2);
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(player.HapRenderer);
    EXPECT_EQ(player.FrameTimeUs, 200000);
    while (glGetError() != GL_NO_ERROR) {}
}

namespace
{
// A QuickTime file of hand-made HAP (DXT1, uncompressed) frames of width x height pixels: the
// picture white, the padding blocks' pixels beyond it black. ffmpeg's own HAP encoder takes
// only sizes of whole blocks; other encoders pad the picture out to them.
bool WritePaddedHapClip(const std::filesystem::path& path, int width, int height, int frames)
{
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    std::vector<uint8_t> blocks;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            // colour0 white above colour1 black: the four-colour mode, index 0 white, 1 black.
            blocks.insert(blocks.end(), {0xFF, 0xFF, 0x00, 0x00});
            for (int row = 0; row < 4; ++row)
            {
                uint8_t indices = 0;
                for (int col = 0; col < 4; ++col)
                    if (bx * 4 + col >= width || by * 4 + row >= height) indices |= uint8_t(1u << (2 * col));
                blocks.push_back(indices);
            }
        }
    std::vector<uint8_t> packet = {uint8_t(blocks.size()), uint8_t(blocks.size() >> 8), uint8_t(blocks.size() >> 16), 0xAB};
    packet.insert(packet.end(), blocks.begin(), blocks.end());

    return vxtest::WriteMovOfPackets(path, AV_CODEC_ID_HAP, MKTAG('H', 'a', 'p', '1'), width, height,
                                     std::vector<std::vector<uint8_t>>(size_t(frames), packet));
}
}  // namespace

// A HAP picture whose size is no whole number of blocks fills the output with the picture alone:
// none of the padding shows at its right or bottom edge, and no pixel is resampled.
TEST_F(VideoPlayerTest, AHapPictureOfPartBlocksShowsNoneOfItsPadding)
{
    struct Size
    {
        int width, height;
    };
    for (const Size size : {Size{10, 6}, Size{13, 7}, Size{16, 8}})
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const auto clip = folder / ("padded_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".mov");
        ASSERT_TRUE(WritePaddedHapClip(clip, size.width, size.height, 5));
        VideoPlayer player;
        ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(player.ScrollTo(0.08, 5000) || RenderUntilShown(player, 0.08));
        ASSERT_TRUE(player.HapRenderer);
        const Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
        ASSERT_EQ(drawn.width, size.width);
        ASSERT_EQ(drawn.height, size.height);
        int dark = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x)
                if (drawn.AtTop(x, y)[0] < 250) ++dark;
        EXPECT_EQ(dark, 0) << "pixels showing the padding, first row " << drawn.AtTop(drawn.width - 1, 0)[0];
    }
}

namespace
{
// A QuickTime file of hand-made HAP Q with alpha frames (uncompressed): every pixel white in
// scaled YCoCg DXT5 (Co and Cg at their middle, scale 1, Y full) with alpha 128 in RGTC1.
bool WriteHapQAlphaClip(const std::filesystem::path& path, int width, int height, int frames)
{
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::vector<uint8_t> colour, alpha;
    for (int b = 0; b < blocks; ++b)
    {
        // DXT5: Y (the alpha part) 255 throughout; the colour part RGB565 (128, 128, 0), index 0.
        colour.insert(colour.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0x84, 0x00, 0x84, 0, 0, 0, 0});
        alpha.insert(alpha.end(), {0x80, 0x80, 0, 0, 0, 0, 0, 0});
    }
    auto section = [](std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& body) {
        out.insert(out.end(), {uint8_t(body.size()), uint8_t(body.size() >> 8), uint8_t(body.size() >> 16), type});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> images, packet;
    section(images, 0xAF, colour);
    section(images, 0xA1, alpha);
    section(packet, 0x0D, images);
    return vxtest::WriteMovOfPackets(path, AV_CODEC_ID_HAP, MKTAG('H', 'a', 'p', 'M'), width, height,
                                     std::vector<std::vector<uint8_t>>(size_t(frames), packet));
}
}  // namespace

// HAP Q with alpha carries its colour as it is, beside its alpha (as HAP Alpha does): the player's
// output holds that colour and that alpha, not the colour scaled by the alpha.
TEST_F(VideoPlayerTest, AHapQAlphaPictureKeepsItsColourBesideItsAlpha)
{
    const auto clip = folder / "hap_q_alpha.mov";
    ASSERT_TRUE(WriteHapQAlphaClip(clip, 8, 8, 5));
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.08, 5000) || RenderUntilShown(player, 0.08));
    ASSERT_TRUE(player.HapRenderer);
    const Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
    ASSERT_EQ(drawn.width, 8);
    for (const auto& at : {std::pair<int, int>{0, 0}, {3, 4}, {7, 7}})
    {
        const std::array<int, 4> p = drawn.AtTop(at.first, at.second);
        EXPECT_GE(p[0], 250) << at.first << "," << at.second;
        EXPECT_GE(p[1], 250);
        EXPECT_GE(p[2], 240);
        EXPECT_NEAR(p[3], 128, 2);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoPlayerTest, DrawingLeavesTheCallersTargetAndStateAsTheyWere)
{
    const auto clip = Clip(folder, "clip", 10);
    GlFboRef callers = vxtest::MakeTarget(32, 16);
    callers->Bind();
    glViewport(1, 2, 30, 12);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    GLint fbo = 0, viewport[4] = {}, src = 0, dst = 0, srcAlpha = 0, dstAlpha = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    EXPECT_EQ(static_cast<unsigned>(fbo), callers->GetId());
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 12);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(srcAlpha, GL_ONE);
    EXPECT_EQ(dstAlpha, GL_ZERO);
    GLint origin = 0;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    EXPECT_EQ(origin, GL_LOWER_LEFT);
}

TEST_F(VideoPlayerTest, AwayFromSpeedOneSkippedIsLeftAloneAndTheTimecodeUsesTheProjectRate)
{
    GetAssetHooks().projectFrameRate = [] { return std::pair<int, int>{30000, 1001}; };
    const auto clip = Clip(folder, "clip", 25);
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 2.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    bool ready = false;
    int32_t skipped = 77;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!player.RenderFrame(0.52, ready, skipped) && std::chrono::steady_clock::now() < end) {}
    EXPECT_EQ(player.FrameTimeUs, 520000);
    EXPECT_EQ(skipped, 77);
    EXPECT_FALSE(ready);  // only HAP and stills say ready
    // 29.97 fps counts as 30 frames a second: 0.52 s is frame 16 of second 0.
    EXPECT_EQ(player.TimeSeconds, 0);
    EXPECT_EQ(player.TimeFrames, 16);
    GetAssetHooks() = AssetHooks{};
}

// On an OpenGL 4.3 driver without clip control a clip still plays: the decoded picture is
// turned upright by the drawer itself, not by a call such a driver lacks, which ended the
// program at the first frame drawn. Mesa is told to be such a driver in a process of its own.
TEST_F(VideoPlayerTest, AClipPlaysOnAGlWithoutClipControl)
{
    const auto clip = Clip(folder, "clip", 10);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_GL_VERSION_OVERRIDE", "4.3", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_clip_control -GL_EXT_clip_control", 1);
    auto run = [&] {
        int code = 0;
        {
            VideoPlayer player;
            if (player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1) != 0) code = 2;
            else if (!(player.ScrollTo(0.2, 5000) || RenderUntilShown(player, 0.2))) code = 3;
        }
        std::error_code ec;
        std::filesystem::remove_all(folder.Path(), ec);
        std::exit(code);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    GTEST_FLAG_SET(death_test_style, style);
}
