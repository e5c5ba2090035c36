#include "AssetTestMedia.h"

#include "assets/AssetFactory.h"
#include "assets/AssetHooks.h"
#include "assets/FrameRatePresets.h"
#include "assets/VAudioAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetManager.h"
#include "assets/library/ThumbnailQueue.h"
#include "assets/playback/VideoPlayer.h"
#include "core/object/MasterObjectList.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/RenderTestKit.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/TestFolders.h"

#include <opencv2/imgcodecs.hpp>
#include "platform_audio/AudioContext.h"

#include "assets/MediaProbe.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/util/PlatformLogBridge.h"
#include "platform/PlatformLog.h"
#include "core/util/ProjectPath.h"
#include "support/TestMedia.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <future>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using assettest::AssetTest;
using assettest::GetMedia;
using assettest::PollUntil;

namespace
{
// The assets controller that takes the thumbnail and reload requests of the assets.
struct ScopedAssetManager
{
    AssetManager manager;
    ScopedAssetManager() { SetAssetManager(&manager); }
    ~ScopedAssetManager() { SetAssetManager(nullptr); }
    std::vector<int> ThumbnailSeconds()
    {
        std::vector<int> seconds;
        if (manager.HasThumbnailJobs())
            for (const ThumbnailJob& job : manager.Thumbnails().Snapshot()) seconds.push_back(job.seconds);
        return seconds;
    }
};

template <class T>
bool LoadAndWait(T& asset, int kind)
{
    asset.Load(kind);
    return PollUntil([&] { asset.PollLoad(); },
                     [&] { return asset.state != AssetState_Loading && asset.state != AssetState_PresenceChecking; });
}
}

TEST_F(AssetTest, VideoClipIsProbed)
{
    ScopedAssetManager assets;
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().clip));
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsVideo());
    ASSERT_TRUE(LoadAndWait(*clip, 3));
    EXPECT_EQ(clip->state, AssetState_Loaded);
    EXPECT_EQ(clip->info.width, 320);
    EXPECT_EQ(clip->info.height, 240);
    EXPECT_EQ(clip->info.codec, "h264");
    EXPECT_FLOAT_EQ(clip->info.frameRate, 30.0f);
    EXPECT_EQ(clip->info.frameCount, 60);
    EXPECT_EQ(clip->info.fileName, "clip.mp4");
    EXPECT_NEAR(clip->GetDuration(), 2.0f, 0.05f);
    EXPECT_EQ(assets.ThumbnailSeconds(), std::vector<int>{1});
    clip->UpdateInfoText();
    EXPECT_EQ(clip->titleText, "clip (320 x 240 px)");
    EXPECT_EQ(clip->infoText.rfind("320 x 240 px @ 30 FPS\nDuration: 00:00:02.000\nFrames: 60\nCodec: h264 @ ", 0), 0u)
        << clip->infoText;
    EXPECT_EQ(clip->warningText, "h264 is not recommended");
}

// The thumbnail is cut at half the duration in whole seconds, at most at second 10; a video whose
// duration is unknown asks for none.
TEST_F(AssetTest, AVideosThumbnailIsCutAtHalfItsDurationUpToSecondTen)
{
    const std::filesystem::path untimed = temp / "untimed.mkv";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-c:v", "mpeg4", untimed.string()}));
    const struct
    {
        double seconds;  // 0: the Matroska clip whose stream says no duration
        std::vector<int> requested;
    } cases[] = {{7.9, {3}}, {20.0, {10}}, {25.0, {10}}, {0.0, {}}};
    uint32_t id = 300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        ScopedAssetManager assets;
        std::filesystem::path clip = untimed;
        if (c.seconds > 0)
        {
            clip = temp / ("clip" + std::to_string(id) + ".mp4");
            vxtest::MakeTestClip(clip, c.seconds, 10, 64, 48);
        }
        auto* video = CreateObject<VXGraphicsAsset>(id++, clip);
        if (c.seconds > 0)
        {
            ASSERT_TRUE(LoadAndWait(*video, 3));
        }
        else
        {
            // ffprobe's answer without the stream's duration tag.
            std::string text;
            ProbeMediaFile(clip, [&](const std::string& r) { text = r; });
            rapidjson::Document doc;
            doc.Parse(text.c_str());
            ASSERT_FALSE(doc.HasParseError());
            doc["streams"][0].RemoveMember("tags");
            rapidjson::StringBuffer out;
            rapidjson::Writer<rapidjson::StringBuffer> writer(out);
            doc.Accept(writer);
            video->ReadProbeResult(out.GetString());
            video->PollLoad();
        }
        EXPECT_EQ(video->state, AssetState_Loaded);
        EXPECT_EQ(assets.ThumbnailSeconds(), c.requested);
    }
}

// In remote-support mode each probed video leaves ffprobe's answer in the project's Logs folder,
// named after the asset; a failed probe and the normal mode leave nothing.
TEST_F(AssetTest, RemoteSupportModeKeepsEachVideosProbeInTheProjectLogs)
{
    SetCurrentProjectPath(temp / "show.vx");
    const std::filesystem::path logs = temp / "Logs";
    const auto summaries = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("videoImportSummary-", 0) == 0) found.push_back(it->path());
        return found;
    };
    const struct
    {
        bool support;
        std::filesystem::path media;
        size_t written;
    } cases[] = {{false, GetMedia().clip, 0}, {true, GetMedia().corrupt, 0}, {true, GetMedia().clip, 1}};
    uint32_t id = 300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.media.string() + (c.support ? " in support mode" : ""));
        SetRemoteSupportMode(c.support);
        auto* video = CreateObject<VXGraphicsAsset>(id++, c.media);
        ASSERT_TRUE(LoadAndWait(*video, 3));
        SetRemoteSupportMode(false);
        const std::vector<std::filesystem::path> found = summaries();
        ASSERT_EQ(found.size(), c.written);
        if (found.empty()) continue;
        const std::string name = found[0].filename().string();
        // videoImportSummary-<name>-YYYYmmdd_HHMMSS.json
        EXPECT_EQ(name.rfind("videoImportSummary-clip-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string("videoImportSummary-clip-").size() + 15 + 5) << name;
        rapidjson::Document doc;
        doc.Parse(vxtest::ReadFile(found[0]).c_str());
        ASSERT_FALSE(doc.HasParseError()) << name;
        EXPECT_TRUE(doc["streams"].IsArray());
    }
}

// An asset's name is the user's text: a slash in it is no folder of the summary's name, and a
// name that climbs out of the folder stays in it.
TEST_F(AssetTest, AProbeSummaryOfAnAssetNamedWithASlashStaysInTheProjectLogs)
{
    const struct
    {
        const char* name;
        const char* start;
    } cases[] = {{"Act 1/Intro", "Logs/videoImportSummary-Act 1_Intro-"},
                 {"x/../../../escaped", "Logs/videoImportSummary-x_.._.._.._escaped-"}};
    uint32_t id = 320;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two folders deep, so that a name climbing three folders up from the summary's
        // folder still lands inside the test's own folder.
        const std::filesystem::path root = temp / ("case" + std::to_string(id));
        const std::filesystem::path project = root / "a" / "b";
        std::filesystem::create_directories(project);
        SetCurrentProjectPath(project / "show.vx");
        SetRemoteSupportMode(true);
        auto* video = CreateObject<VXGraphicsAsset>(id++, GetMedia().clip);
        video->Name.SetText(c.name);
        const bool loaded = LoadAndWait(*video, 3);
        SetRemoteSupportMode(false);
        ASSERT_TRUE(loaded);
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().find("Summary-") != std::string::npos ||
                it->path().filename().string().find("escaped") != std::string::npos)
                names.push_back(std::filesystem::relative(it->path(), project).string());
        ASSERT_EQ(names.size(), 1u) << (names.empty() ? "" : names[0] + " ...");
        EXPECT_EQ(names[0].rfind(c.start, 0), 0u) << names[0];
    }
}

// The probe's summary belongs to the project the probe was started in: the worker never reads
// the program's project path, which the main thread changes when another project opens.
TEST_F(AssetTest, AProbeSummaryGoesToTheProjectItWasStartedIn)
{
    const std::filesystem::path mkv = temp / "source.mkv";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", mkv.string()}));
    // A video name (Matroska inside, which ffprobe reads from a pipe).
    const std::filesystem::path fifo = temp / "late.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SetCurrentProjectPath(temp / "first" / "show.vx");
    SetRemoteSupportMode(true);
    auto* video = CreateObject<VXGraphicsAsset>(300, fifo);
    ASSERT_NE(video->fileFound, 0);
    video->Load(3);
    // ffprobe has the file open once the writing end opens; then another project opens.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    SetCurrentProjectPath(temp / "second" / "show.vx");
    const std::string bytes = vxtest::ReadFile(mkv);
    EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
    const bool ended = PollUntil([&] { video->PollLoad(); }, [&] { return video->state != AssetState_Loading; });
    SetRemoteSupportMode(false);
    ASSERT_TRUE(ended);
    EXPECT_EQ(video->state, AssetState_Loaded);
    const auto summaries = [](const std::filesystem::path& logs) {
        int found = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("videoImportSummary-late-", 0) == 0) ++found;
        return found;
    };
    EXPECT_EQ(summaries(temp / "first" / "Logs"), 1);
    EXPECT_EQ(summaries(temp / "second" / "Logs"), 0);
}

TEST_F(AssetTest, CorruptVideoFailsItsProbe)
{
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().corrupt));
    ASSERT_TRUE(LoadAndWait(*clip, 3));
    // ffprobe gives no "streams": the probe failed and the media information stays empty.
    EXPECT_EQ(clip->state, AssetState_LoadFailed);
    EXPECT_EQ(clip->info.width, 0);
    EXPECT_EQ(clip->GetDuration(), -1.0f);
}

TEST_F(AssetTest, MissingVideoFailsAtOnce)
{
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(temp / "gone.mp4"));
    clip->Load(3);
    EXPECT_EQ(clip->state, AssetState_LoadFailed);
    EXPECT_FALSE(clip->ProbeRunning());
    clip->Load(7);
    EXPECT_EQ(clip->state, AssetState_Missing);
}

TEST_F(AssetTest, StillImage)
{
    ScopedAssetManager assets;
    auto* image = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().image));
    EXPECT_TRUE(image->IsStillImage());
    ASSERT_TRUE(LoadAndWait(*image, 3));
    EXPECT_EQ(image->state, AssetState_Loaded);
    EXPECT_EQ(image->info.frameCount, 1);
    image->UpdateInfoText();
    EXPECT_EQ(image->infoText.rfind("64 x 48 px\nFrames: 1\nCodec: png", 0), 0u) << image->infoText;
    EXPECT_TRUE(assets.ThumbnailSeconds().empty());
    image->Load(7);
    EXPECT_EQ(image->state, AssetState_Present);
}

TEST_F(AssetTest, FifoNamedLikeAnImageIsMissingWithoutBlocking)
{
    ASSERT_EQ(::mkfifo((temp / "still.png").c_str(), 0600), 0);
    auto* image = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(temp / "still.png"));
    ASSERT_NE(image, nullptr);
    image->Load(7);
}

namespace
{
// Assets with the GL context current, as on the program's main thread, and the still-image
// seam bound as the assets' registration binds it.
class StillPictureAssetTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        GetAssetHooks().drawStillPicture = [](const std::filesystem::path& path) { return DrawStillPicture(path); };
    }
    void TearDown() override
    {
        AssetTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    vxapp::EglHeadlessContext context;
};
}

TEST_F(StillPictureAssetTest, AStillImageDrawsItsThumbnailThroughThePlayer)
{
    auto* image = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().image));
    ASSERT_NE(image, nullptr);
    image->Load(7);
    EXPECT_EQ(image->state, AssetState_Present);
    ASSERT_TRUE(image->thumbnail);
    EXPECT_NE(image->GetThumbnail(), 0u);
    const cv::Mat expected = cv::imread(GetMedia().image.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(image->thumbnail->GetWidth(), expected.cols);
    ASSERT_EQ(image->thumbnail->GetHeight(), expected.rows);
    const vxtest::Pixels8 drawn = vxtest::ReadFbo8(*image->thumbnail);
    const cv::Vec3b corner = expected.at<cv::Vec3b>(0, 0);
    const auto p = drawn.AtTop(0, 0);
    EXPECT_NEAR(p[0], corner[2], 1);
    EXPECT_NEAR(p[1], corner[1], 1);
    EXPECT_NEAR(p[2], corner[0], 1);
}

// The frame ffmpeg grabs from a video becomes the asset's thumbnail once the assets controller
// takes the finished grab; the picture goes when the file does.
TEST_F(StillPictureAssetTest, AVideosGrabbedFrameBecomesItsThumbnail)
{
    vxtest::ScopedAppFolders folders;
    ScopedAssetManager assets;
    vxtest::MakeTestClip(temp / "clip.mp4", 2, 25, 320, 240);
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(temp / "clip.mp4"));
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(LoadAndWait(*clip, 3));
    ASSERT_EQ(assets.ThumbnailSeconds(), std::vector<int>{1});
    EXPECT_EQ(clip->GetThumbnail(), 0u);
    ASSERT_TRUE(PollUntil([&] { assets.manager.StepThumbnails(); }, [&] { return !assets.manager.HasThumbnailJobs(); }));
    ASSERT_NE(clip->GetThumbnail(), 0u);
    EXPECT_FLOAT_EQ(clip->ThumbnailAspect(), 4.0f / 3.0f);
    ASSERT_TRUE(clip->thumbnail);
    EXPECT_EQ(clip->thumbnail->GetWidth(), 320);
    EXPECT_EQ(clip->thumbnail->GetHeight(), 240);
    // The test pattern's colour bars: the picture is not one flat colour.
    const vxtest::Pixels8 picture = vxtest::ReadFbo8(*clip->thumbnail);
    int distinct = 0;
    const auto first = picture.AtTop(0, 120);
    for (int x = 0; x < 320; x += 8)
    {
        const auto p = picture.AtTop(x, 120);
        if (std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) > 30) ++distinct;
    }
    EXPECT_GT(distinct, 5);

    std::filesystem::remove(temp / "clip.mp4");
    clip->RefreshFileInfo();
    EXPECT_EQ(clip->fileFound, 0);
    EXPECT_EQ(clip->GetThumbnail(), 0u);
}

TEST_F(StillPictureAssetTest, AnImageThePlayerCannotReadIsMissing)
{
    vxtest::WriteFile(temp / "broken.png", "not a picture at all");
    auto* image = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(temp / "broken.png"));
    ASSERT_NE(image, nullptr);
    image->Load(7);
    EXPECT_EQ(image->state, AssetState_Missing);
    EXPECT_FALSE(image->thumbnail);
    EXPECT_EQ(image->GetThumbnail(), 0u);
    EXPECT_EQ(image->state, AssetState_Missing);
}

TEST_F(AssetTest, ImageSequenceTakesItsTimingFromTheFolder)
{
    auto* seq = CreateObject<VXGraphicsAsset>(100, GetMedia().sequence, 25, 1);
    ASSERT_TRUE(seq->IsImageSequence());
    ASSERT_TRUE(LoadAndWait(*seq, 3));
    EXPECT_EQ(seq->state, AssetState_Loaded);
    EXPECT_EQ(seq->info.frameCount, 10);
    EXPECT_FLOAT_EQ(seq->info.duration, 0.4f);
    EXPECT_EQ(seq->info.durationText, "00:00:00.010");
    seq->ChooseFrameRatePreset(11);  // 23.976 fps (NTSC/24)
    EXPECT_EQ(seq->Num.Value(), 2997);
    EXPECT_EQ(seq->Den.Value(), 125);
    EXPECT_FALSE(seq->Custom.Value());
    EXPECT_EQ(seq->SelectedFrameRatePreset(), 11);
    seq->ChooseFrameRatePreset(kFrameRatePresetCount - 1);
    EXPECT_EQ(seq->Num.Value(), 60);
    EXPECT_TRUE(seq->Custom.Value());
    EXPECT_EQ(seq->SelectedFrameRatePreset(), kFrameRatePresetCount - 1);
}

TEST_F(AssetTest, SequenceDurationTexts)
{
    // 251 frames at 25 fps and 300 at 30000/1001, counted from the folder.
    struct Case
    {
        int files, num, den;
        const char* text;
        float duration;
    } cases[] = {{251, 25, 1, "00:00:10.001", 10.04f},
                   {300, 30000, 1001, "00:00:10.000", 10.01f},
                   // Below half a frame a second: whole seconds, no frames.
                   {30, 1, 3, "00:01:30.000", 90.0f}};
    for (const Case& c : cases)
    {
        vxtest::TempFolder folder;
        for (int i = 0; i < c.files; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "f_%04d.png", i);
            vxtest::WriteFile(folder / name, "x");
        }
        auto* seq = CreateObject<VXGraphicsAsset>(200, folder / "f_0000.png", c.num, c.den);
        seq->UpdateSequenceTiming();
        EXPECT_EQ(seq->info.durationText, c.text);
        EXPECT_NEAR(seq->info.duration, c.duration, 0.001f);
        ReleaseAllObjects();
    }
}

TEST_F(AssetTest, ModeChangeQueuesAMetadataReload)
{
    ScopedAssetManager assets;
    auto* image = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().image));
    assets.manager.assetReloadQueue.Clear();
    image->Mode.SetSilently(MuxMode_ImageSequence);
    image->OnPropertyChanged(49);
    ASSERT_EQ(assets.manager.assetReloadQueue.Size(), 1u);
    EXPECT_EQ(assets.manager.assetReloadQueue.Front(), image);
    EXPECT_EQ(image->loadMode, 3);
}

TEST_F(AssetTest, AudioFileIsProbedAndLoaded)
{
    auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(GetMedia().wav));
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(LoadAndWait(*audio, 3));
    EXPECT_EQ(audio->state, AssetState_Loaded);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->codec, "pcm_s16le");
    EXPECT_NEAR(audio->GetDuration(), 1.0f, 0.01f);
    audio->UpdateInfoText();
    EXPECT_EQ(audio->titleText, "tone (" + audio->durationText + ")");
    EXPECT_NE(audio->infoText.find("Sample rate: 48000\nChannels: 2\n"), std::string::npos) << audio->infoText;

    audio->Load(7);
    audio->Load(7);  // ignored while the first load runs
    ASSERT_TRUE(PollUntil([&] { audio->PollLoad(); }, [&] { return audio->state != AssetState_PresenceChecking; }));
    EXPECT_EQ(audio->state, AssetState_Present);
    ASSERT_TRUE(audio->buffer);
    EXPECT_EQ(audio->buffer->Frames(), 48000u);
}

TEST_F(AssetTest, AudioDecodesAtTheProcessAudioContextsRate)
{
    // A 44.1 kHz context: the 48 kHz file's buffer must be resampled, or it plays out of tune.
    auto previous = vxaudio::SetProcessContext(vxaudio::Context::MakeOffline(vxaudio::ContextSettings{44100, 512, 2}));
    auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(GetMedia().wav));
    ASSERT_NE(audio, nullptr);
    audio->Load(7);
    ASSERT_TRUE(PollUntil([&] { audio->PollLoad(); }, [&] { return audio->state != AssetState_PresenceChecking; }));
    vxaudio::SetProcessContext(previous);
    EXPECT_EQ(audio->decodingSampleRate, 44100);
    ASSERT_TRUE(audio->buffer);
    EXPECT_EQ(audio->buffer->Frames(), 44100u);
    EXPECT_EQ(audio->buffer->Channels(), 2u);
}

TEST_F(AssetTest, CorruptAudioLoadIsInterrupted)
{
    vxtest::WriteFile(temp / "bad.wav", "RIFF but nothing else");
    auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(temp / "bad.wav"));
    audio->Load(7);
    ASSERT_TRUE(PollUntil([&] { audio->PollLoad(); }, [&] { return audio->state != AssetState_PresenceChecking; }));
    EXPECT_EQ(audio->state, AssetState_Missing);
    EXPECT_FALSE(audio->buffer);
}

// A sound too long for the memory left is a load that was interrupted, not the end of the
// program: the loader runs in a process of its own whose address space is held to a little
// more than it uses already, so the decoded samples cannot all be kept.
TEST_F(AssetTest, ASoundTooLongForTheMemoryLeftIsAnInterruptedLoad)
{
    const std::filesystem::path sound = temp / "long.ogg";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=400:sample_rate=48000", "-ac",
                                   "1", "-c:a", "libvorbis", sound.string()}));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    auto run = [&] {
        vxtest::LogCapture log;
        auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(sound));
        if (!audio) std::_Exit(2);
        // Pages in use now, and 48 MB more: 400 s of samples take 77 MB.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0) std::_Exit(3);
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (48u << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(4);
        audio->Load(7);
        if (!PollUntil([&] { audio->PollLoad(); }, [&] { return audio->state != AssetState_PresenceChecking; }))
            std::_Exit(5);
        if (audio->state != AssetState_Missing || audio->buffer) std::_Exit(6);
        if (!log.Contains("Loading \"" + sound.string() + "\" interrupted")) std::_Exit(7);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// The sound's loader works on the file it was given: an asset refreshed meanwhile (the file gone,
// its path emptied) does not change what the loader reads or names when it fails.
TEST_F(AssetTest, AnInterruptedSoundLoadNamesTheFileItWasGiven)
{
    vxtest::LogCapture log;
    const std::filesystem::path fifo = temp / "late.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(fifo));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->GetPath(), fifo);
    audio->Load(7);
    // Opening the writing end waits for the loader to open the file for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::filesystem::remove(fifo);
    audio->RefreshFileInfo();
    EXPECT_TRUE(audio->GetPath().empty());
    const std::string junk = "RIFF but nothing a decoder can read";
    EXPECT_EQ(::write(writer, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    ::close(writer);
    ASSERT_TRUE(PollUntil([&] { audio->PollLoad(); }, [&] { return audio->state != AssetState_PresenceChecking; }));
    EXPECT_EQ(audio->state, AssetState_Missing);
    EXPECT_TRUE(log.Contains("Loading \"" + fifo.string() + "\" interrupted")) << log.Text();
}

// A sound file that is a FIFO nobody writes to holds its loader in the open: deleting the asset
// (or quitting) still returns, the loader let go as a file that ended at once.
TEST_F(AssetTest, DeletingASoundAssetWhoseFifoNobodyWritesReturns)
{
    const std::filesystem::path fifo = temp / "silent.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* audio = dynamic_cast<VAudioAsset*>(CreateAssetForFile(fifo));
    ASSERT_NE(audio, nullptr);
    audio->Load(7);
    auto removed = std::async(std::launch::async, [audio] { RemoveObject(audio); });
    const bool returned = removed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
    {
        // Let the loader go so that the test program can end.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        if (writer >= 0) ::close(writer);
        removed.wait();
    }
    EXPECT_TRUE(returned);
}

TEST_F(AssetTest, AudioWithoutAStreamShowsOnlyItsName)
{
    auto* audio = dynamic_cast<VAudioAsset*>(CreateObject<VAudioAsset>(300, GetMedia().image));
    ASSERT_TRUE(LoadAndWait(*audio, 3));
    EXPECT_EQ(audio->state, AssetState_Loaded);
    audio->UpdateInfoText();
    EXPECT_EQ(audio->titleText, "still");
    EXPECT_EQ(audio->infoText, "\n");
}

// A probe's findings reach the asset once, whole, when the main thread takes the finished probe:
// refreshing the asset's texts meanwhile (a cluster transfer, a DMX index edit, the repository
// watcher) shows what the asset had before, never a half-written record.
TEST_F(AssetTest, ARefreshWhileAProbeRunsSeesNothingOfItUntilItIsTaken)
{
    ScopedAssetManager assets;
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetForFile(GetMedia().clip));
    auto* tone = dynamic_cast<VAudioAsset*>(CreateAssetForFile(GetMedia().wav));
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(tone, nullptr);
    const struct
    {
        VAsset* asset;
        std::atomic<int>* probeResult;
        const char* probed;
    } cases[] = {{clip, &clip->probeResult, "320 x 240 px"}, {tone, &tone->probeResult, "Sample rate: 48000"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.probed);
        c.asset->RefreshFileInfo();
        const std::string before = c.asset->infoText;
        ASSERT_EQ(before.find(c.probed), std::string::npos) << before;
        c.asset->Load(3);
        // Refreshed while the probe works, and once more after it finished but before the poll.
        ASSERT_TRUE(PollUntil([&] { c.asset->RefreshFileInfo(); }, [&] { return c.probeResult->load() != 0; }));
        c.asset->RefreshFileInfo();
        EXPECT_EQ(c.asset->infoText, before);
        c.asset->PollLoad();
        EXPECT_EQ(c.asset->state, AssetState_Loaded);
        c.asset->RefreshFileInfo();
        EXPECT_NE(c.asset->infoText.find(c.probed), std::string::npos) << c.asset->infoText;
    }
}

// A probe held up by its file (a share that stalls; here a FIFO whose writer sends nothing)
// must not hold up the deletion of its asset: the deletion stops the probe instead of waiting
// for ffprobe's own time limit on the main thread.
TEST_F(AssetTest, DeletingAnAssetWhoseProbeIsHeldUpStopsTheProbe)
{
    for (const char* name : {"stalled.mov", "stalled.wav"})
    {
        vxtest::LogCapture log;
        ConnectPlatformLog();  // the launcher's lines reach the log, as at start-up
        const std::filesystem::path fifo = temp / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        VAsset* asset = CreateAssetForFile(fifo);
        ASSERT_NE(asset, nullptr) << name;
        asset->Load(AssetState_MetadataQueued);
        // Opening the writing end waits for ffprobe to open the file; it then waits for data.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        RemoveObject(asset);
        ::close(writer);
        vxplatform::SetPlatformLogSink(nullptr);
        EXPECT_FALSE(log.Contains("did not end within")) << name << ": " << log.Text();
        std::filesystem::remove(fifo);
    }
}
