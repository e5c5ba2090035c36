#include "core/util/ProjectFileProbe.h"
#include "support/TestFolders.h"
#include "LogCapture.h"

#include <fstream>
#include <limits>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace
{
void Write(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}
}

TEST(ProjectFileProbe, EnvironmentCheckCases)
{
    vxtest::TempFolder folder;
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"show.vx", "{\"Version\": \"4.0.0-1-gabc\"}", true},
        {"show.VX", "{\"Version\": \"4.0.0-1-gabc\"}", false},
        {"show.json", "{\"Version\": \"4.0.0-1-gabc\"}", false},
        {"old.vx", "{\"Vorexa_Environment_Settings\": null}", false},
        {"empty.vx", "", false},
        {"spaces.vx", "  \n\t ", false},
        {"trailing.vx", "{} x", false},
        {"bom.vx", "\xEF\xBB\xBF{}", false},
        {"binary.vx", std::string("\x00\x01\xff\xfe", 4), false},
        {"truncated.vx", "{\"Version\": \"4.0.0-1-g\", \"Devices\": {\"A\": [1, 2", false},
        {"array.vx", "[1, 2]", true},
        {"plain.vx", "42", true},
    };
    for (const Case& c : cases)
    {
        Write(folder / c.name, c.text);
        EXPECT_EQ(CheckProjectEnvironment(folder / c.name), c.accepted) << c.name;
    }
    EXPECT_FALSE(CheckProjectEnvironment(folder / "missing.vx"));
    std::filesystem::create_directory(folder / "dir.vx");
    EXPECT_FALSE(CheckProjectEnvironment(folder / "dir.vx"));
}

// A project of the previous major version is refused with the one line that tells the operator
// why, whatever its marker member holds; a file refused for its name or its absence says
// nothing of its own (the caller reports the failed open).
TEST(ProjectFileProbe, OnlyAnOlderMajorVersionSaysWhyItIsRefused)
{
    vxtest::TempFolder folder;
    const std::string line = "Unable to load project files that were created with Vorexa 3.";
    struct Case
    {
        const char* name;
        const char* text;  // null: no file
        bool accepted;
        bool saysOlderVersion;
        bool silent;
    } cases[] = {
        {"old.vx", "{\"Vorexa_Environment_Settings\": {}}", false, true, false},
        {"old-null.vx", "{\"Version\": \"3.9\", \"Vorexa_Environment_Settings\": null}", false, true, false},
        {"old-number.vx", "{\"Vorexa_Environment_Settings\": 5}", false, true, false},
        {"nested.vx", "{\"Devices\": {\"Vorexa_Environment_Settings\": {}}}", true, false, true},
        {"show.vx", "{\"Version\": \"4.0.0\"}", true, false, true},
        {"old.VX", "{\"Vorexa_Environment_Settings\": {}}", false, false, true},
        {"old.json", "{\"Vorexa_Environment_Settings\": {}}", false, false, true},
        {"missing.vx", nullptr, false, false, true},
    };
    vxtest::LogCapture log;
    for (const Case& c : cases)
    {
        if (c.text) Write(folder / c.name, c.text);
        log.Reset();
        EXPECT_EQ(CheckProjectEnvironment(folder / c.name), c.accepted) << c.name;
        const std::string text = log.Text();
        const size_t at = text.find(line);
        EXPECT_EQ(at != std::string::npos, c.saysOlderVersion) << c.name << ": " << text;
        if (at != std::string::npos)
        {
            EXPECT_EQ(text.find(line, at + 1), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("Project"), std::string::npos) << text;
        }
        if (c.silent)
        {
            EXPECT_EQ(text, "") << c.name;
        }
    }
}

TEST(ProjectFileProbe, HandsTheParsedDocumentOn)
{
    vxtest::TempFolder folder;
    Write(folder / "a.vx", "{\"Version\": \"4.0.0-1-gabc\", \"DMX\": {\"U\": 3}}");
    rapidjson::Document doc;
    ASSERT_TRUE(CheckProjectEnvironment(folder / "a.vx", &doc));
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(doc["DMX"]["U"].GetInt(), 3);
}

TEST(ProjectFileProbe, ReadsLargeFilesWhole)
{
    vxtest::TempFolder folder;
    std::string text = "[" + std::string(3 << 20, ' ') + "1]";
    Write(folder / "big.vx", text);
    std::string read;
    ASSERT_TRUE(ReadWholeFile(folder / "big.vx", read));
    EXPECT_EQ(read, text);
    rapidjson::Document doc;
    EXPECT_TRUE(ProbeProjectFile(folder / "big.vx", doc));
}

TEST(ReadVersionTag, AbsentOrNotANumberLeavesTheValue)
{
    struct Case
    {
        const char* json;
        bool found;
        int64_t value;
    };
    const Case cases[] = {
        {R"({"VersionTag": 202205301300})", true, 202205301300},
        {R"({"VersionTag": 18446744073709551615})", true, std::numeric_limits<int64_t>::max()},
        {R"({"Version": "4.1.0"})", false, 0},
        {R"({"VersionTag": "202205301300"})", false, 0},
        {R"([1, 2])", false, 0},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        ASSERT_TRUE(ParseJsonText(doc, c.json));
        int64_t out = 0;
        EXPECT_EQ(ReadVersionTag(doc, out), c.found) << c.json;
        EXPECT_EQ(out, c.value) << c.json;
    }
}
