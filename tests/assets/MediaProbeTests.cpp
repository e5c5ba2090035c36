#include "AssetTestMedia.h"

#include "assets/MediaProbe.h"
#include "assets/ProbeJson.h"

#include <rapidjson/document.h>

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
    EXPECT_EQ(LeadingDigits("8123456"), 8123456);
    EXPECT_EQ(LeadingDigits("N/A"), 0);
    float fps = 0;
    EXPECT_TRUE(EvaluateFrameRate("30000/1001", fps));
    EXPECT_NEAR(fps, 29.97f, 0.001f);
    EXPECT_FALSE(EvaluateFrameRate("30/", fps));
    EXPECT_EQ(FormatCodecLine("h264", 8123456), "Codec: h264 @ 8.123Mbps");
    EXPECT_EQ(FormatCodecLine("pcm", -1), "Codec: pcm @ 0.000Mbps");
    EXPECT_EQ(FormatDurationLine("0:03:25.123456"), "Duration: 00:03:25.123\n");
}

TEST(MediaProbe, ThumbnailIsMadeOnceAndThenTakenFromTheCache)
{
    vxtest::ScopedAppFolders folders;
    ffprobe::CMediaProfiler profiler;
    profiler.SetToolFolder(MediaToolFolder());
    std::filesystem::path made;
    EXPECT_TRUE(profiler.MakeThumbnail(assettest::GetMedia().clip, 1,
                                       [&](const std::filesystem::path&, const std::filesystem::path& t) { made = t; }));
    EXPECT_EQ(made, ThumbnailCacheFolder() / "clip.jpg");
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
