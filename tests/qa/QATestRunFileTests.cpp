// Test-run files: the single-line form written, and the reader over hostile bytes.
#include "app/qa/QATestRunFile.h"

#include <gtest/gtest.h>

#include <string>

TEST(QATestRunFile, WritesOneLineInTheHarnessForm)
{
    const std::string text = FormatTestRunJson(
        "20240501_140322", {{"/shows/a.vx", "/shows/QA/r1.aqa"}, {"/shows/\"odd\"\\name.vx", "/shows/QA/caf\xC3\xA9.aqa"}});
    EXPECT_EQ(text, "{\"Date\": \"20240501_140322\",\"Entries\": [{\"project\": \"/shows/a.vx\",\"aqa\": "
                    "\"/shows/QA/r1.aqa\"}, {\"project\": \"/shows/\\\"odd\\\"\\\\name.vx\",\"aqa\": "
                    "\"/shows/QA/caf\xC3\xA9.aqa\"}]}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(FormatTestRunJson("d", {}), "{\"Date\": \"d\",\"Entries\": []}");

    // What is written reads back as it was.
    std::vector<TestRunFileEntry> entries;
    ASSERT_TRUE(ParseTestRunJson(text.data(), text.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].project, "/shows/\"odd\"\\name.vx");
    EXPECT_EQ(entries[1].aqa, "/shows/QA/caf\xC3\xA9.aqa");
}

TEST(QATestRunFile, ReadsOnlyWholeEntriesAndRefusesOtherShapes)
{
    struct Case
    {
        const char* text;
        bool ok;
        size_t entries;
    };
    const Case cases[] = {
        {"{\"Entries\": [{\"project\": \"p.vx\",\"aqa\": \"a.aqa\"}]}", true, 1},
        // Elements missing a member, or with a member of another type, are skipped.
        {"{\"Entries\": [{\"project\": \"p.vx\"}, {\"aqa\": \"a.aqa\"}, {\"project\": 3,\"aqa\": \"a\"}, 7, "
         "{\"project\": \"q.vx\",\"aqa\": \"b.aqa\"}]}",
         true, 1},
        {"{\"Date\": \"x\",\"Entries\": []}", true, 0},
        {"{\"Date\": \"x\"}", false, 0},
        {"{\"Entries\": {}}", false, 0},
        {"[]", false, 0},
        {"", false, 0},
        {"{\"Entries\": [{\"project\": \"p.vx\",\"aqa\": \"a.aqa\"}", false, 0},  // cut off
        {"\xEF\xBB\xBF{\"Entries\": []}", false, 0},                             // byte-order mark
    };
    for (const Case& c : cases)
    {
        std::vector<TestRunFileEntry> entries{{"left", "over"}};
        std::string error;
        EXPECT_EQ(ParseTestRunJson(c.text, std::char_traits<char>::length(c.text), entries, &error), c.ok) << c.text;
        EXPECT_EQ(entries.size(), c.entries) << c.text;
        EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
    }
    // Nesting far past any file's is refused, not followed.
    const std::string deep = "{\"Entries\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
    std::vector<TestRunFileEntry> entries;
    EXPECT_FALSE(ParseTestRunJson(deep.data(), deep.size(), entries));
    // The bytes end where size says, not at a NUL or beyond.
    const char partial[] = "{\"Entries\": []}garbage";
    EXPECT_TRUE(ParseTestRunJson(partial, 15, entries));
    EXPECT_FALSE(ParseTestRunJson(nullptr, 0, entries));
}
