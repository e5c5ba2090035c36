#include "app/project/ProjectFileFormat.h"

#include <gtest/gtest.h>

TEST(ProjectFileFormat, VersionNumber)
{
    EXPECT_EQ(ProjectVersionNumber("2.3.4-1-gabc"), 234);
    EXPECT_EQ(ProjectVersionNumber("2.3-1-gabc"), -1);
    EXPECT_EQ(ProjectVersionNumber("2.3"), -1);
    EXPECT_EQ(ProjectVersionNumber("2.3.4"), -1);
    EXPECT_EQ(ProjectVersionNumber("a.b.c-1"), -1);
    // A number that does not fit gives none rather than a wrapped one.
    EXPECT_EQ(ProjectVersionNumber("30000000.0.0-1"), -1);
    EXPECT_EQ(ProjectVersionNumber("21474836.4.7-1"), 2147483647);
    EXPECT_EQ(ProjectVersionNumber("21474836.4.8-1"), -1);
    EXPECT_EQ(ProjectVersionNumber("0.1.2147483647-1"), -1);
}

TEST(ProjectFileFormat, VersionsCompareAsTriples)
{
    auto newer = [](const char* p, const char* r) { return IsNewerRelease(ParseVersionInfo(p), ParseVersionInfo(r)); };
    EXPECT_TRUE(newer("2.5.0-0-g1", "2.4.1-0-g1"));
    EXPECT_FALSE(newer("2.4.0-0-g1", "2.4.1-0-g1"));
    // 1.10.0 and 2.0.0 give the same integer; the triple tells them apart.
    EXPECT_FALSE(newer("1.10.0-0-g1", "2.0.0-0-g1"));
    EXPECT_TRUE(newer("2.0.0-0-g1", "1.10.0-0-g1"));
    EXPECT_TRUE(newer("2.4.1-EA3-5-g1", "2.4.1-EA2-5-g1"));
    EXPECT_FALSE(newer("2.4.1-EA3-5-g1", "2.4.1-0-g1"));  // an early-access build of the same release
}

TEST(ProjectFileFormat, DecodeWebText)
{
    EXPECT_EQ(DecodeWebText("a&amp;#8217;b"), "a&#8217;b");
    EXPECT_EQ(DecodeWebText("50%"), "50%");
    EXPECT_EQ(DecodeWebText("4&#215;4 &#8220;x&#8221; &#8230;"), "4x4 \"x\" ...");
}

TEST(ProjectFileFormat, SectionOrder)
{
    EXPECT_EQ(ProjectSectionIndex("ProjectSettings"), 0);
    EXPECT_EQ(ProjectSectionIndex("PJLink"), 22);
    EXPECT_EQ(ProjectSectionIndex("Assets"), -1);
    EXPECT_TRUE(IsProjectHeaderKey("Orig.Date"));
}
