#include "AssetTestMedia.h"

#include "assets/MediaProbe.h"
#include "assets/ProbeJson.h"
#include "assets/VAudioAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/playback/decoding/AudioFileDecode.h"
#include "core/object/MasterObjectList.h"
#include "core/util/LogCapture.h"
#include "support/NotchLcClip.h"
#include "support/TestMedia.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <initializer_list>

using assettest::AssetTest;
using assettest::GetMedia;
using assettest::PollUntil;

namespace
{
template <class T>
bool ProbeAndWait(T& asset)
{
    asset.Load(3);
    return PollUntil([&] { asset.PollLoad(); }, [&] { return asset.state != AssetState_Loading; });
}

std::string ProbeText(const std::filesystem::path& media)
{
    std::string text;
    ProbeMediaFile(media, [&](const std::string& r) { text = r; });
    return text;
}

// ffprobe's own answer for a file with the named members taken out of its stream `index`.
std::string ProbeTextWithout(const std::filesystem::path& media, size_t index, std::initializer_list<const char*> keys)
{
    rapidjson::Document doc;
    doc.Parse(ProbeText(media).c_str());
    if (doc.HasParseError() || !doc.HasMember("streams") || doc["streams"].Size() <= index) return {};
    for (const char* key : keys) doc["streams"][static_cast<rapidjson::SizeType>(index)].RemoveMember(key);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    return out.GetString();
}
}

TEST(MediaProbe, ClipGivesItsStreamsAsJson)
{
    std::vector<std::string> results;
    EXPECT_TRUE(ProbeMediaFile(assettest::GetMedia().clip, [&](const std::string& r) { results.push_back(r); }));
    ASSERT_EQ(results.size(), 1u);
    rapidjson::Document doc;
    doc.Parse(results[0].c_str());
    ASSERT_FALSE(doc.HasParseError()) << results[0];
    ASSERT_TRUE(doc["streams"].IsArray());
    EXPECT_STREQ(doc["streams"][0]["codec_type"].GetString(), "video");
    // -sexagesimal writes H:MM:SS.uuuuuu
    EXPECT_NEAR(ParseProbeDuration(doc["streams"][0]["duration"].GetString()), 2.0f, 0.05f);
}

TEST(MediaProbe, WithoutAToolFolderTheResultIsAnError)
{
    ffprobe::CMediaProfiler profiler;
    std::string result;
    EXPECT_FALSE(profiler.Probe(assettest::GetMedia().clip, [&](const std::string& r) { result = r; }));
    EXPECT_EQ(result, "Error: FFprobe path not set");
}

TEST(MediaProbe, MissingToolGivesAnErrorText)
{
    vxtest::TempFolder empty;
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(empty.Path());
    std::string result;
    EXPECT_FALSE(profiler.Probe(assettest::GetMedia().clip, [&](const std::string& r) { result = r; }));
    EXPECT_EQ(result.rfind("Error: ", 0), 0u);
    rapidjson::Document doc;
    doc.Parse(result.c_str());
    EXPECT_TRUE(doc.HasParseError());
}

// ffprobe neither beside the program nor on the search path: the probe's answer is the system's
// text for a missing file, and an asset's probe ends as failed.
TEST_F(AssetTest, WithoutFfprobeAnywhereTheProbeFailsWithTheMissingFile)
{
    const std::filesystem::path clip = GetMedia().clip;  // made while ffmpeg can be found
    const char* was = std::getenv("PATH");
    const std::string kept = was ? was : "";
    ::setenv("PATH", temp.Path().c_str(), 1);
    std::string text;
    ProbeMediaFile(clip, [&](const std::string& r) { text = r; });
    auto* video = CreateObject<VXGraphicsAsset>(300, clip);
    video->Load(3);
    const bool ended = PollUntil([&] { video->PollLoad(); }, [&] { return video->state != AssetState_Loading; });
    if (was) ::setenv("PATH", kept.c_str(), 1);
    else ::unsetenv("PATH");
    EXPECT_EQ(text, "Error: No such file or directory\n");
    ASSERT_TRUE(ended);
    EXPECT_EQ(video->state, AssetState_LoadFailed);
    EXPECT_EQ(video->info.width, 0);
}

// The codec line's rate is whole megabits and thousandths cut off, as the decimal digits of
// the bit rate give them: 24-bit stereo PCM at 48 kHz is 2.304 Mbps, not 2.303.
TEST(MediaProbe, CodecLinesGiveTheBitRatesOwnThousandths)
{
    const struct
    {
        int bitRate;
        const char* line;
    } rows[] = {
        {8123456, "Codec: h264 @ 8.123Mbps"}, {2304000, "Codec: h264 @ 2.304Mbps"},
        {4608000, "Codec: h264 @ 4.608Mbps"}, {1001000, "Codec: h264 @ 1.001Mbps"},
        {1536000, "Codec: h264 @ 1.536Mbps"}, {999, "Codec: h264 @ 0.000Mbps"},
        {2147483647, "Codec: h264 @ 2147.483Mbps"}, {-1, "Codec: h264 @ 0.000Mbps"},  // -1: not known
        {0, "Codec: h264"},
    };
    for (const auto& row : rows) EXPECT_EQ(FormatCodecLine("h264", row.bitRate), row.line) << row.bitRate;
}

TEST(MediaProbe, TimeStamps)
{
    EXPECT_EQ(ThumbnailTimeStamp(3725), "01:02:05.000");
    EXPECT_EQ(ThumbnailTimeStamp(0), "00:00:00.000");
}

TEST(MediaProbe, Durations)
{
    EXPECT_FLOAT_EQ(ParseProbeDuration("0:00:01.000000"), 1.0f);
    EXPECT_FLOAT_EQ(ParseProbeDuration("0:00:00.500000"), 0.5f);
    EXPECT_FLOAT_EQ(ParseProbeDuration("1:00:00.000000"), 3600.0f);
    // A file may claim any length: the hours of a huge one do not wrap round to a negative
    // duration, not even beyond every counter.
    EXPECT_FLOAT_EQ(ParseProbeDuration("600000:00:00.000000"), 2.16e9f);
    EXPECT_FLOAT_EQ(ParseProbeDuration("2000000000:30:00.000000"), 7.2e12f);
    EXPECT_GT(ParseProbeDuration("99999999999999999999999:00:00.000000"), 1e18f);
    EXPECT_FLOAT_EQ(ParseProbeDuration("Unknown"), 0.0f);
    EXPECT_FLOAT_EQ(ParseProbeDuration("0:01:02"), 62.0f);
    EXPECT_EQ(LeadingDigits("8123456"), 8123456);
    EXPECT_EQ(LeadingDigits("N/A"), 0);
    float fps = 0;
    EXPECT_TRUE(EvaluateFrameRate("30000/1001", fps));
    EXPECT_NEAR(fps, 29.97f, 0.001f);
    EXPECT_FALSE(EvaluateFrameRate("30/", fps));
    EXPECT_EQ(FormatDurationLine("0:03:25.123456"), "Duration: 00:03:25.123\n");
    // A container's duration tag is the file's own text.
    const struct
    {
        const char* text;
        const char* line;
    } odd[] = {{"00:00:01.999600000", "Duration: 00:00:02.000\n"},
               {"00:01:59.999999000", "Duration: 00:02:00.000\n"},
               {"0:59:59.9999", "Duration: 01:00:00.000\n"},
               {"1:02:nan", "Duration: 01:02:00.000\n"},
               {"0:0:1e300", "Duration: 00:00:2147483646.000\n"},
               {"99999999999999999999:00:00", "Duration: 2147483646:00:00.000\n"},
               {"-1:-5:-3.5", "Duration: 00:00:00.000\n"},
               {"a:b:c", "Duration: 00:00:00.000\n"}};
    for (const auto& c : odd) EXPECT_EQ(FormatDurationLine(c.text), c.line) << c.text;
}

// A file name is a name, never a pattern: a still named "shot%02d.png" is that one file (the
// tools would read it as the numbered frames shot00.png, shot01.png …), and a clip's thumbnail
// is written under the clip's own name.
TEST(MediaProbe, NamesHoldingAFramePatternNameTheFileItself)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder media;
    const std::filesystem::path still = media / "shot%02d.png";
    const std::filesystem::path clip = media / "take%d.mp4";
    std::filesystem::copy_file(GetMedia().image, still);
    std::filesystem::copy_file(GetMedia().clip, clip);
    for (const std::filesystem::path& file : {still, clip})
    {
        rapidjson::Document doc;
        const std::string text = ProbeText(file);
        doc.Parse(text.c_str());
        const bool streams = !doc.HasParseError() && doc.IsObject() && doc.HasMember("streams") &&
                             doc["streams"].IsArray() && doc["streams"].Size() > 0;
        EXPECT_TRUE(streams) << file << ": " << text;
        if (streams)
        {
            EXPECT_GT(doc["streams"][0]["width"].GetInt(), 0) << file;
        }
    }
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    EXPECT_TRUE(profiler.MakeThumbnail(clip, 1, [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    EXPECT_EQ(made.parent_path(), ThumbnailCacheFolder());
    EXPECT_EQ(made.filename().string().rfind("take%d", 0), 0u) << made;
    EXPECT_EQ(made.extension(), ".jpg");
    EXPECT_TRUE(std::filesystem::exists(made)) << made;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ThumbnailCacheFolder()), {}), 1) << "no numbered frames";
}

TEST(MediaProbe, ANameThatReadsAsAProtocolNamesTheFileItself)
{
    // A name relative to the current folder that begins like one of ffmpeg's protocols
    // ("concat:", "subfile,") is a file of that name, never a protocol's address.
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder media;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(media.Path());
    const std::filesystem::path clip = "concat:take.mp4";
    const std::filesystem::path sound = "subfile,,start,0,end,0,,:tone.wav";
    std::filesystem::copy_file(GetMedia().clip, clip);
    std::filesystem::copy_file(GetMedia().wav, sound);
    for (const std::filesystem::path& file : {clip, sound})
    {
        rapidjson::Document doc;
        const std::string text = ProbeText(file);
        doc.Parse(text.c_str());
        EXPECT_TRUE(!doc.HasParseError() && doc.IsObject() && doc.HasMember("streams") && doc["streams"].IsArray() &&
                    doc["streams"].Size() > 0)
            << file << ": " << text;
    }
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    EXPECT_TRUE(profiler.MakeThumbnail(clip, 1, [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    EXPECT_TRUE(!made.empty() && std::filesystem::exists(made)) << made;
    std::string error;
    EXPECT_NE(DecodeAudioFile(sound, 48000, &error), nullptr) << error;
    std::filesystem::current_path(before);
}

TEST(MediaProbe, ThumbnailIsMadeOnceAndThenTakenFromTheCache)
{
    vxtest::ScopedAppFolders folders;
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    EXPECT_TRUE(profiler.MakeThumbnail(assettest::GetMedia().clip, 1,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    EXPECT_EQ(made.parent_path(), ThumbnailCacheFolder());
    EXPECT_EQ(made.filename().string().rfind("clip", 0), 0u) << made;
    ASSERT_TRUE(std::filesystem::exists(made));
    // Cached: even without ffmpeg the same file comes back.
    ffprobe::CMediaProfiler noTools;
    std::filesystem::path cached;
    EXPECT_TRUE(noTools.MakeThumbnail(assettest::GetMedia().clip, 1,
                                      [&](const std::filesystem::path&, const std::filesystem::path& t) { cached = t; }));
    EXPECT_EQ(cached, made);
    std::filesystem::path none = "x";
    EXPECT_FALSE(noTools.MakeThumbnail(assettest::GetMedia().wav, 0,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { none = t; }));
    EXPECT_TRUE(none.empty());
}

// A picture ffmpeg left half-written (the program stopped during the grab) is not a cached
// thumbnail: asking again makes it anew, whole.
TEST(MediaProbe, AHalfWrittenCachedThumbnailIsMadeAgain)
{
    vxtest::ScopedAppFolders folders;
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    ASSERT_TRUE(profiler.MakeThumbnail(assettest::GetMedia().clip, 1,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    const std::string whole = vxtest::ReadFile(made);
    ASSERT_GT(whole.size(), 16u);
    vxtest::WriteFile(made, whole.substr(0, whole.size() / 2));
    std::filesystem::path again;
    EXPECT_TRUE(profiler.MakeThumbnail(assettest::GetMedia().clip, 1,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { again = t; }));
    EXPECT_EQ(again, made);
    EXPECT_TRUE(vxtest::ReadFile(made) == whole) << "the picture made whole again";
    // Without ffmpeg a half-written picture is no thumbnail either.
    vxtest::WriteFile(made, whole.substr(0, whole.size() / 2));
    ffprobe::CMediaProfiler noTools;
    std::filesystem::path none = "x";
    EXPECT_FALSE(noTools.MakeThumbnail(assettest::GetMedia().clip, 1,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { none = t; }));
    EXPECT_TRUE(none.empty());
}

// A clip's picture is its own: another clip of the same name in another folder, one of the same
// stem with another extension, and the clip itself replaced in place each get a picture of their
// own, while asking again for an unchanged clip takes the cached one untouched.
TEST(MediaProbe, EachClipAndEachVersionOfItHasItsOwnCachedThumbnail)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder other;
    const std::filesystem::path first = other / "a" / "clip.mp4";
    const std::filesystem::path second = other / "b" / "clip.mp4";
    const std::filesystem::path third = other / "a" / "clip.mov";
    std::filesystem::create_directories(first.parent_path());
    std::filesystem::create_directories(second.parent_path());
    vxtest::MakeTestClip(first, 1, 25, 320, 240);
    vxtest::MakeTestClip(second, 1, 25, 160, 120);
    vxtest::MakeTestClip(third, 1, 25, 96, 72);
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    auto thumbnailOf = [&](const std::filesystem::path& media) {
        std::filesystem::path got;
        EXPECT_TRUE(profiler.MakeThumbnail(media, 0, [&](const std::filesystem::path& m, const std::filesystem::path& t) {
            EXPECT_EQ(m, media);
            got = t;
        }));
        EXPECT_TRUE(std::filesystem::exists(got)) << media;
        return got;
    };
    const std::filesystem::path made = thumbnailOf(first);
    const auto written = std::filesystem::last_write_time(made);
    EXPECT_EQ(thumbnailOf(first), made) << "asked again: the cached picture";
    EXPECT_EQ(std::filesystem::last_write_time(made), written);
    const std::filesystem::path ofSecond = thumbnailOf(second);
    const std::filesystem::path ofThird = thumbnailOf(third);
    EXPECT_NE(ofSecond, made);
    EXPECT_NE(ofThird, made);
    EXPECT_NE(ofThird, ofSecond);
    // The first clip replaced by another picture size, with a later time of change.
    vxtest::MakeTestClip(first, 1, 25, 64, 48);
    std::filesystem::last_write_time(first, written + std::chrono::seconds(5));
    const std::filesystem::path replaced = thumbnailOf(first);
    EXPECT_NE(replaced, made);
    const std::string text = ProbeText(replaced);
    EXPECT_NE(text.find("\"width\": 64"), std::string::npos) << text;
}

// A clip whose name is as long as a file name may be still gets its picture: the cached
// picture's name, the clip's stem and a key, fits a file name too.
TEST(MediaProbe, AClipWithTheLongestNameStillGetsAThumbnail)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder other;
    // A two-byte letter where the cut comes: it goes whole or not at all.
    const std::string stem = std::string(200, 'a') + std::string(33, 'b') + "\xc3\xa9" + std::string(10, 'c');
    const std::filesystem::path clip = other / (stem + ".mp4");
    ASSERT_LE(clip.filename().string().size(), 255u);
    vxtest::MakeTestClip(clip, 1, 25, 64, 48);
    ASSERT_TRUE(std::filesystem::exists(clip));
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    EXPECT_TRUE(profiler.MakeThumbnail(clip, 0, [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    EXPECT_LE(made.filename().string().size(), 255u) << made;
    EXPECT_EQ(made.filename().string().rfind(std::string(200, 'a'), 0), 0u) << made;
    EXPECT_EQ(made.extension(), ".jpg");
    EXPECT_EQ(made.filename().string().find('\xc3'), std::string::npos) << "no half of a letter";
    std::error_code error;
    EXPECT_TRUE(std::filesystem::exists(made, error)) << made;
}

TEST(MediaProbe, ACacheFolderThatCannotBeMadeIsLoggedAndGivesNoThumbnail)
{
    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    // A file where the "cache" folder should be: neither it nor "videoThumbs" can be made.
    const std::filesystem::path cache = ThumbnailCacheFolder().parent_path();
    vxtest::WriteFile(cache, "not a folder");
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    int calls = 0;
    std::filesystem::path got = "x";
    EXPECT_FALSE(profiler.MakeThumbnail(GetMedia().clip, 1, [&](const std::filesystem::path& m, const std::filesystem::path& t) {
        ++calls;
        EXPECT_EQ(m, GetMedia().clip);
        got = t;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.empty()) << got;
    EXPECT_TRUE(log.Contains("Failed to create directory \"" + ThumbnailCacheFolder().string() + "\". Error: \""))
        << log.Text();
    EXPECT_TRUE(std::filesystem::is_regular_file(cache));
}

// Of several streams of the kind an asset reads, the last one gives each value it holds; a value
// it lacks keeps what an earlier stream gave, except the duration, which a stream without one
// makes unknown.
TEST_F(AssetTest, TheLastOfSeveralMatchingStreamsGivesTheValues)
{
    // 48 kHz stereo 16-bit PCM, then 22.05 kHz mono 8-bit PCM, both with a duration.
    const std::filesystem::path mov = temp / "two.mov";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-f", "lavfi", "-i",
                                   "sine=f=880:r=22050:d=1", "-map", "0", "-map", "1", "-c:a:0", "pcm_s16le", "-ac:a:0",
                                   "2", "-c:a:1", "pcm_u8", mov.string()}));
    // Matroska: no stream has a duration of its own and the FLAC track has no bit rate.
    const std::filesystem::path mka = temp / "two.mka";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-f", "lavfi", "-i",
                                   "sine=f=880:r=22050:d=1", "-map", "0", "-map", "1", "-c:a:0", "pcm_s16le", "-ac:a:0",
                                   "2", "-c:a:1", "flac", mka.string()}));
    const struct
    {
        const char* what;
        std::filesystem::path media;
        std::string probe;  // empty: probe the file itself
        const char* codec;
        int sampleRate, channels, bitRate;
        const char* durationText;
        float duration;
    } cases[] = {
        {"both streams whole", mov, {}, "pcm_u8", 22050, 1, 176400, "0:00:01.000000", 1.0f},
        {"the second without a bit rate or a duration", mka, {}, "flac", 22050, 1, 1536000, "Unknown", 0.0f},
        {"the second without its duration", mov, ProbeTextWithout(mov, 1, {"duration"}), "pcm_u8", 22050, 1, 176400,
         "Unknown", 0.0f},
        {"the second without rate, channels and bit rate", mov,
         ProbeTextWithout(mov, 1, {"sample_rate", "channels", "bit_rate"}), "pcm_u8", 48000, 2, 1536000, "0:00:01.000000",
         1.0f},
    };
    uint32_t id = 300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* audio = CreateObject<VAudioAsset>(id++, c.media);
        ASSERT_NE(audio, nullptr);
        if (c.probe.empty())
        {
            ASSERT_TRUE(ProbeAndWait(*audio));
        }
        else
        {
            audio->ReadProbeResult(c.probe);
            audio->PollLoad();
        }
        EXPECT_EQ(audio->state, AssetState_Loaded);
        EXPECT_EQ(audio->codec, c.codec);
        EXPECT_EQ(audio->sampleRate, c.sampleRate);
        EXPECT_EQ(audio->channels, c.channels);
        EXPECT_EQ(audio->bitRate, c.bitRate);
        EXPECT_EQ(audio->durationText, c.durationText);
        EXPECT_FLOAT_EQ(audio->duration, c.duration);
    }

    // Two pictures: the second one's size, codec and rate are the asset's.
    const std::filesystem::path both = temp / "twov.mp4";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=2", "-f", "lavfi", "-i",
                                   "testsrc=s=160x120:r=25:d=2", "-map", "0", "-map", "1", "-c:v:0", "libx264", "-c:v:1",
                                   "mpeg4", both.string()}));
    auto* video = CreateObject<VXGraphicsAsset>(id++, both);
    ASSERT_TRUE(ProbeAndWait(*video));
    EXPECT_EQ(video->state, AssetState_Loaded);
    EXPECT_EQ(video->info.width, 160);
    EXPECT_EQ(video->info.height, 120);
    EXPECT_EQ(video->info.codec, "mpeg4");
    EXPECT_FLOAT_EQ(video->info.frameRate, 25.0f);
    EXPECT_EQ(video->info.frameCount, 50);
}

// A Matroska stream carries its length only in its "DURATION" tag: the picture asset reads it
// there, the sound asset (which looks at the stream's own duration alone) shows it unknown.
TEST_F(AssetTest, AStreamWithoutADurationTakesItsDurationTag)
{
    const std::filesystem::path mkv = temp / "clip.mkv";
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=30:d=2", "-f", "lavfi", "-i",
                                   "sine=r=48000:d=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", mkv.string()}));
    rapidjson::Document doc;
    doc.Parse(ProbeText(mkv).c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_FALSE(doc["streams"][0].HasMember("duration"));
    auto* video = CreateObject<VXGraphicsAsset>(300, mkv);
    ASSERT_TRUE(ProbeAndWait(*video));
    EXPECT_EQ(video->state, AssetState_Loaded);
    EXPECT_EQ(video->info.durationText, "00:00:02.000000000");
    EXPECT_FLOAT_EQ(video->GetDuration(), 2.0f);
    video->UpdateInfoText();
    EXPECT_NE(video->infoText.find("Duration: 00:00:02.000\n"), std::string::npos) << video->infoText;

    // Neither the duration nor the tag: unknown.
    auto* untagged = CreateObject<VXGraphicsAsset>(301, mkv);
    untagged->ReadProbeResult(ProbeTextWithout(mkv, 0, {"tags"}));
    untagged->PollLoad();
    EXPECT_EQ(untagged->state, AssetState_Loaded);
    EXPECT_EQ(untagged->info.durationText, "Unknown");
    EXPECT_EQ(untagged->GetDuration(), -1.0f);

    auto* sound = CreateObject<VAudioAsset>(302, mkv);
    ASSERT_TRUE(ProbeAndWait(*sound));
    EXPECT_EQ(sound->durationText, "Unknown");
    EXPECT_EQ(sound->GetDuration(), 0.0f);
}

// The short name is "codec_name", else "codec_tag_string"; a missing long name copies the short
// one, and with neither short key the long name gives the short one.
TEST_F(AssetTest, CodecNamesFallBackOnOneAnother)
{
    const std::string h264Long = "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10";
    const std::string pcmLong = "PCM signed 16-bit little-endian";
    const struct
    {
        std::initializer_list<const char*> removed;
        std::string videoShort, videoLong, soundShort, soundLong;
    } cases[] = {
        {{}, "h264", h264Long, "pcm_s16le", pcmLong},
        {{"codec_name"}, "avc1", h264Long, "[1][0][0][0]", pcmLong},
        {{"codec_long_name"}, "h264", "h264", "pcm_s16le", "pcm_s16le"},
        {{"codec_name", "codec_tag_string"}, h264Long, h264Long, pcmLong, pcmLong},
        {{"codec_name", "codec_long_name"}, "avc1", "avc1", "[1][0][0][0]", "[1][0][0][0]"},
    };
    uint32_t id = 300;
    for (const auto& c : cases)
    {
        std::string removed;
        for (const char* key : c.removed) removed += std::string(key) + " ";
        SCOPED_TRACE("without " + removed);
        auto* video = CreateObject<VXGraphicsAsset>(id++, GetMedia().clip);
        video->ReadProbeResult(ProbeTextWithout(GetMedia().clip, 0, c.removed));
        video->PollLoad();
        EXPECT_EQ(video->state, AssetState_Loaded);
        EXPECT_EQ(video->info.codec, c.videoShort);
        EXPECT_EQ(video->info.codecLongName, c.videoLong);
        auto* sound = CreateObject<VAudioAsset>(id++, GetMedia().wav);
        sound->ReadProbeResult(ProbeTextWithout(GetMedia().wav, 0, c.removed));
        sound->PollLoad();
        EXPECT_EQ(sound->state, AssetState_Loaded);
        EXPECT_EQ(sound->codec, c.soundShort);
        EXPECT_EQ(sound->codecLongName, c.soundLong);
    }
}

// ffprobe names a NotchLC stream "notchlc" (tag "nclc"); older builds without the decoder give
// only the tag. Either way the asset's codec line says NotchLC.
TEST_F(AssetTest, ANotchLcClipShowsItsCodecAsNotchLc)
{
    const int w = 64, h = 32;
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t> picture = vxtest::NotchLcTestPicture(w, h, i);
        packets.push_back(vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), w, h, {})));
    }
    const std::filesystem::path clip = temp / "notchlc.mov";
    ASSERT_TRUE(vxtest::WriteNotchLcMovFile(clip, packets, w, h, 25));
    const struct
    {
        const char* what;
        std::string probe;
    } cases[] = {
        {"ffprobe's own answer", ProbeText(clip)},
        {"an answer with only the tag", ProbeTextWithout(clip, 0, {"codec_name"})},
    };
    uint32_t id = 300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* video = CreateObject<VXGraphicsAsset>(id++, clip);
        video->ReadProbeResult(c.probe);
        video->PollLoad();
        EXPECT_EQ(video->state, AssetState_Loaded);
        EXPECT_EQ(video->info.codec, "NotchLC");
        video->UpdateInfoText();
        EXPECT_NE(video->infoText.find("Codec: NotchLC"), std::string::npos) << video->infoText;
        EXPECT_TRUE(video->warningText.empty()) << video->warningText;
    }
}

// ffprobe writes "0/0" for a stream whose rate it does not know; such a rate (or any that is
// no number) leaves the clip without a frame rate instead of a "nan" or "inf" one.
TEST_F(AssetTest, AFrameRateThatIsNoNumberLeavesTheClipWithoutOne)
{
    rapidjson::Document real;
    real.Parse(ProbeText(GetMedia().clip).c_str());
    ASSERT_FALSE(real.HasParseError());
    ASSERT_TRUE(real["streams"][0].HasMember("avg_frame_rate"));
    struct Case
    {
        const char* rate;
        float frameRate;
    } cases[] = {{"0/0", 0.0f}, {"1/0", 0.0f}, {"-1/0", 0.0f}, {"25/1", 25.0f}};
    uint32_t id = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        rapidjson::Document doc;
        doc.CopyFrom(real, doc.GetAllocator());
        doc["streams"][0]["avg_frame_rate"].SetString(c.rate, doc.GetAllocator());
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        doc.Accept(writer);
        auto* video = CreateObject<VXGraphicsAsset>(id++, GetMedia().clip);
        video->ReadProbeResult(out.GetString());
        video->PollLoad();
        EXPECT_EQ(video->state, AssetState_Loaded);
        EXPECT_EQ(video->info.frameRate, c.frameRate);
        video->UpdateInfoText();
        const std::string firstLine = video->infoText.substr(0, video->infoText.find('\n'));
        EXPECT_EQ(firstLine.find(" FPS") != std::string::npos, c.frameRate != 0.0f) << firstLine;
    }
}
