#include "app/AppVersion.h"

#include <gtest/gtest.h>

TEST(AppVersion, ReadsNumbersAndTagOfTheBuildDescription)
{
    const AppVersion v = ParseBuildDescription("Vorexa 4.2.1-dev");
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 1);
    EXPECT_EQ(v.tag, "dev");
    EXPECT_EQ(ConsoleTitleText(v), "Vorexa 4.2.1-dev");
}

TEST(AppVersion, WindowTitleReleaseOrBetaByTheTagNumber)
{
    struct Case { const char* tag; const char* title; };
    const Case cases[] = {
        {"3", "Vorexa 4.2.1-3"},
        {"10", "Vorexa 4.2.1-10"},
        {"11", "Vorexa 4.3.0-Beta"},
        {"12", "Vorexa 4.3.0-Beta"},
        {"dev", "Vorexa 4.2.1-dev"},   // no leading number counts as 0
        {"", "Vorexa 4.2.1-"},
    };
    for (const Case& c : cases)
    {
        AppVersion v;
        v.major = 4;
        v.minor = 2;
        v.patch = 1;
        v.tag = c.tag;
        EXPECT_EQ(WindowTitleText(v), c.title) << c.tag;
    }
}

TEST(AppVersion, WindowTitleIsCutAt47Characters)
{
    AppVersion v;
    v.major = 4;
    v.tag = std::string(80, 'x');
    EXPECT_EQ(WindowTitleText(v).size(), 47u);
}
