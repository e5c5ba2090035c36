// Project files as they are found on disk: replaced between the version check and the open,
// members of any type that this program does not know, a file that only looks like JSON.
#include "ProjectTestKit.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

TEST_F(ProjectTest, FileReplacedAfterTheCheckIsReadAgain)
{
    fs::path path = folder / "show.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\", \"ProjectSettings\": {\"VSyncMode\": 1}}");
    ASSERT_TRUE(pm->CheckProjectFile(path));
    // Another program writes the file before the open reads it (a different size).
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\", \"ProjectSettings\": {\"VSyncMode\": 2}, \"X\": 1}");
    pm->RequestOpenProject(path);
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), path);
    EXPECT_EQ(settings->vsyncMode.current, 2);
}

TEST_F(ProjectTest, FileReplacedByGarbageAfterTheCheckIsRefused)
{
    fs::path good = folder / "good.vx";
    WriteFile(good, "{\"Version\": \"4.5.2-0-g0\"}");
    pm->RequestOpenProjectFile(good);
    RunUntilIdle();
    fs::path path = folder / "show.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\"}");
    ASSERT_TRUE(pm->CheckProjectFile(path));
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\", \"ProjectSettings\": {");
    pm->RequestOpenProject(path);
    EXPECT_LT(RunUntilIdle(), 20);
    EXPECT_FALSE(pm->IsLoading());
    EXPECT_EQ(CurrentProjectPath(), good);  // the open project stays
}

TEST_F(ProjectTest, UnknownMembersOfEveryTypeGoBackUnchanged)
{
    fs::path path = folder / "show.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\", \"NewNumber\": 12.5, \"NewText\": \"a \\\"b\\\" \\u00e9\","
                    "\"NewNull\": null, \"NewList\": [[], {}, [1, \"x\"]], \"NewFlag\": false,"
                    "\"NewBig\": 18446744073709551615, \"NewNegative\": -9223372036854775808}");
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_TRUE(pm->SaveProject(false));
    rapidjson::Document doc;
    std::string text = ReadFile(path);
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_EQ(doc["NewNumber"].GetDouble(), 12.5);
    EXPECT_STREQ(doc["NewText"].GetString(), "a \"b\" \xc3\xa9");
    EXPECT_TRUE(doc["NewNull"].IsNull());
    EXPECT_EQ(doc["NewList"].Size(), 3u);
    EXPECT_FALSE(doc["NewFlag"].GetBool());
    EXPECT_EQ(doc["NewBig"].GetUint64(), 18446744073709551615ull);
    EXPECT_EQ(doc["NewNegative"].GetInt64(), INT64_MIN);
}

TEST_F(ProjectTest, TopLevelThatIsNotAnObjectNeverOpens)
{
    fs::path good = folder / "good.vx";
    WriteFile(good, "{}");
    pm->RequestOpenProjectFile(good);
    RunUntilIdle();
    for (const char* text : {"[]", "12", "\"Version\"", "null", "{} {}"})
    {
        fs::path path = folder / "odd.vx";
        WriteFile(path, text);
        pm->RequestOpenProject(path);
        EXPECT_LT(RunUntilIdle(), 120) << text;
        EXPECT_FALSE(pm->IsLoading());
        ASSERT_TRUE(pm->SaveProject(false)) << text;
        rapidjson::Document doc;
        std::string saved = ReadFile(CurrentProjectPath());
        doc.Parse(saved.data(), saved.size());
        EXPECT_TRUE(doc.IsObject()) << text;
    }
}
