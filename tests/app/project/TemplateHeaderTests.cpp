#include "app/project/LayerTemplates.h"
#include "app/project/TemplateHeader.h"

#include <ctime>
#include <gtest/gtest.h>

namespace
{
int64_t LocalValue(int year, int month, int day, int h, int m, int s)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&tm)) * 10000000;
}

TEST(TemplateHeaderTest, TimestampTextReadsAsLocalTime)
{
    int64_t value = 0;
    ASSERT_TRUE(ParseTimestampText("5. Mar 21, 14:03:09", value));
    EXPECT_EQ(value, LocalValue(2021, 2, 5, 14, 3, 9));
    ASSERT_TRUE(ParseTimestampText("1. Jan 49, 00:00:00", value));
    EXPECT_EQ(value, LocalValue(2049, 0, 1, 0, 0, 0));
    ASSERT_TRUE(ParseTimestampText("1. Jan 50, 00:00:00", value));
    EXPECT_EQ(value, LocalValue(2050, 0, 1, 0, 0, 0));
    ASSERT_TRUE(ParseTimestampText("31. Dec 99, 23:59:59", value));
    EXPECT_EQ(value, LocalValue(2099, 11, 31, 23, 59, 59));
}

// The stamp holds two digits of the year and is there to tell which of two templates is newer:
// every stamp this program writes, from 2000 to 2099, keeps its order, so a template saved in
// 2050 or later is newer than one saved before.
TEST(TemplateHeaderTest, TwoDigitYearsKeepTheOrderTheTemplatesWereSavedIn)
{
    struct Case
    {
        const char* earlier;
        const char* later;
    };
    for (const Case& c : {Case{"31. Dec 49, 23:59:59", "1. Jan 50, 00:00:00"}, Case{"5. Mar 21, 14:03:09", "5. Mar 77, 14:03:09"},
                          Case{"1. Jan 00, 00:00:00", "31. Dec 99, 23:59:59"}, Case{"1. Jun 98, 12:00:00", "1. Jun 99, 12:00:00"}})
    {
        int64_t earlier = 0, later = 0;
        ASSERT_TRUE(ParseTimestampText(c.earlier, earlier)) << c.earlier;
        ASSERT_TRUE(ParseTimestampText(c.later, later)) << c.later;
        EXPECT_LT(earlier, later) << c.earlier << " / " << c.later;
    }
}

TEST(TemplateHeaderTest, MalformedTimestampTextIsRejectedAndLeavesTheValue)
{
    const char* texts[] = {
        "5 Mar 21, 14:03:09",   // no full stop after the day
        "5. mar 21, 14:03:09",  // month in lower case
        "5. March 21, 14:03:09",
        "5. Mar 21 14:03:09",   // no comma
        "5. Mar 21,",           // cut short
        "",
        "Mar 21, 14:03:09",
    };
    for (const char* text : texts)
    {
        int64_t value = 42;
        EXPECT_FALSE(ParseTimestampText(text, value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}

// A template file's timestamp is outside input: a year or a field too large for the value's
// 100-nanosecond count is refused, never wrapped into a small or negative stamp that would
// make an old template look newer (or a new one older) than a layer's header.
TEST(TemplateHeaderTest, TimestampBeyondTheValueRangeIsRejected)
{
    const char* texts[] = {
        "5. Mar 999999999, 14:03:09",
        "5. Mar 2000000000, 14:03:09",
        "5. Mar 21, 2000000000:03:09",
        "2000000000. Mar 21, 14:03:09",
        "5. Mar 40000, 14:03:09",
    };
    for (const char* text : texts)
    {
        int64_t value = 42;
        EXPECT_FALSE(ParseTimestampText(text, value)) << text << " gave " << value;
        EXPECT_EQ(value, 42) << text;
    }
    // The latest year the count holds still reads.
    int64_t value = 0;
    ASSERT_TRUE(ParseTimestampText("1. Jan 29000, 00:00:00", value));
    EXPECT_GT(value, 0);
}

TEST(TemplateHeaderTest, HeaderValueSkipsOneCharacterAfterTheColon)
{
    struct Case
    {
        const char* line;
        bool ok;
        const char* value;
    };
    const Case cases[] = {
        {"Template: Foo.lay", true, "Foo.lay"},
        {"Template:Foo.lay", true, "oo.lay"},
        {"Updated: 5. Mar 21, 14:03:09", true, "5. Mar 21, 14:03:09"},
        {"Template:", false, ""},
        {"Template: ", false, ""},
        {"no colon", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases)
    {
        std::string value = "unchanged";
        EXPECT_EQ(ParseHeaderValue(c.line, value), c.ok) << c.line;
        EXPECT_EQ(value, c.ok ? c.value : "unchanged") << c.line;
    }
}

class TemplateVersionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ParseTimestampText("5. Mar 21, 14:03:09", stamp));
        Add("/t/stock/Intro.lay", stamp, true);
        Add("/t/user/Hidden.lay", stamp, false);
    }
    void TearDown() override { GetLayerTemplates().clear(); }
    static void Add(const char* path, int64_t timestamp, bool loaded)
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->path = path;
        info->timestamp = timestamp;
        info->loaded = loaded;
        GetLayerTemplates().push_back(std::move(info));
    }
    int64_t stamp = 0;
};

TEST_F(TemplateVersionTest, HeaderComparedWithTheLoadedTemplate)
{
    bool newer = false;
    EXPECT_TRUE(CompareTemplateVersion("Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:08", newer));
    EXPECT_TRUE(newer);
    newer = true;
    EXPECT_TRUE(CompareTemplateVersion("Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:09", newer));
    EXPECT_FALSE(newer);
    EXPECT_TRUE(CompareTemplateVersion("Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:10\n", newer));
    EXPECT_FALSE(newer);
}

TEST_F(TemplateVersionTest, HeadersThatNameNoLoadedTemplateOrAreMalformedGiveFalse)
{
    const char* headers[] = {
        "",
        "Template: Intro.lay",
        "Template: Other.lay\nUpdated: 5. Mar 21, 14:03:08",
        "Template: Hidden.lay\nUpdated: 5. Mar 21, 14:03:08",  // not loaded
        "Template: intro.lay\nUpdated: 5. Mar 21, 14:03:08",   // names compare exactly
        "Template: Intro.lay\nUpdated: yesterday",
        "Template:\nUpdated: 5. Mar 21, 14:03:08",
    };
    for (const char* header : headers)
    {
        bool newer = true;
        EXPECT_FALSE(CompareTemplateVersion(header, newer)) << header;
        EXPECT_TRUE(newer) << header;
    }
}

TEST_F(TemplateVersionTest, NewerTwinByName)
{
    bool newer = false;
    EXPECT_TRUE(HasNewerTemplate("Intro.lay", stamp - 1, newer));
    EXPECT_TRUE(newer);
    EXPECT_TRUE(HasNewerTemplate("Intro.lay", stamp, newer));
    EXPECT_FALSE(newer);
    EXPECT_FALSE(HasNewerTemplate("Hidden.lay", 0, newer));
    EXPECT_EQ(FindLoadedTemplate("Intro.lay"), GetLayerTemplates()[0].get());
    EXPECT_EQ(FindLoadedTemplate("Nothing.lay"), nullptr);
}
}
