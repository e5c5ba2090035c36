#include "app/VersionTitles.h"

#include <gtest/gtest.h>

TEST(VersionTitles, ConsoleTitleCarriesTheBuildTag)
{
    EXPECT_EQ(ConsoleTitleText(ParseVersionInfo("4.2.1-dev")), "Vorexa 4.2.1-dev");
    EXPECT_EQ(ConsoleTitleText(ParseVersionInfo("4.2.1-3-gabc")), "Vorexa 4.2.1-3-gabc");
}

TEST(VersionTitles, WindowTitleReleaseOrBetaByTheTagNumber)
{
    struct Case { const char* build; const char* title; };
    const Case cases[] = {
        {"4.2.1-3-gabc", "Vorexa 4.2.1-3-gabc"},
        {"4.2.1-10-gabc", "Vorexa 4.2.1-10-gabc"},
        {"4.2.1-11-gabc", "Vorexa 4.3.0-Beta"},
        {"4.2.1-12", "Vorexa 4.3.0-Beta"},
        {"4.2.1-dev", "Vorexa 4.2.1-dev"},   // no leading number counts as 0
        {"4.2.1", "Vorexa 4.2.1-"},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowTitleText(ParseVersionInfo(c.build)), c.title) << c.build;
}

TEST(VersionTitles, WindowTitleIsCutAt47Characters)
{
    EXPECT_EQ(WindowTitleText(ParseVersionInfo("4.0.0-" + std::string(80, 'x'))).size(), 47u);
}
