#include "core/util/VersionInfo.h"

#include <gtest/gtest.h>

TEST(VersionInfo, ParsesTheBuildTextsPieces)
{
    struct Case
    {
        const char* build;
        int major, minor, patch, ea;
        bool early;
        const char* label;
        const char* commit;
        const char* suffix;
        const char* versionText;
    };
    const Case cases[] = {
        {"4.2.1-12-gabc1234", 4, 2, 1, 0, false, "", "12", "12-gabc1234", "4.2.1"},
        {"2.3.4-EA2", 2, 3, 4, 2, true, "Early Access 2", "", "", "2.3.4-EA2"},
        {"2.3.4-EA7-3-gdef", 2, 3, 4, 7, true, "Early Access 7", "EA7", "3-gdef", "2.3.4-EA7"},
        {"2.3.4-EA7-3", 2, 3, 4, 7, true, "Early Access 7", "EA7", "3-", "2.3.4-EA7"},
        {"2.3.4-EA", 2, 3, 4, 0, true, "Early Access 0", "", "", "2.3.4-EA"},
        {"2.3.4-dev", 2, 3, 4, 0, false, "", "", "", "2.3.4"},
        {"2.3.4-ea2", 2, 3, 4, 0, false, "", "", "", "2.3.4"},  // "EA" is case-sensitive
        {"2.3", 2, 3, 0, 0, false, "", "", "", "2.3"},
        {"x.1.2-1-g1", 0, 0, 0, 0, false, "", "1", "1-g1", "x.1.2"},
        {"", 0, 0, 0, 0, false, "", "", "", ""},
        // A release check's answer is anyone's text: numbers beyond an int stay at the largest
        // one rather than wrapping round, and never turn negative.
        {"99999999999.2.3-0-g1", 2147483647, 2, 3, 0, false, "", "0", "0-g1", "99999999999.2.3"},
        {"4.4294967297.1", 4, 2147483647, 1, 0, false, "", "", "", "4.4294967297.1"},
        {"2.3.4-EA99999999999", 2, 3, 4, 2147483647, true, "Early Access 2147483647", "", "", "2.3.4-EA99999999999"},
    };
    for (const Case& c : cases)
    {
        const VersionInfo v = ParseVersionInfo(c.build);
        SCOPED_TRACE(c.build);
        EXPECT_EQ(v.Build, c.build);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.Patch, c.patch);
        EXPECT_EQ(v.EarlyAccessNumber, c.ea);
        EXPECT_EQ(v.IsEarlyAccess, c.early);
        EXPECT_EQ(v.EarlyAccessLabel, c.label);
        EXPECT_EQ(v.Commit, c.commit);
        EXPECT_EQ(v.BuildSuffix, c.suffix);
        EXPECT_EQ(v.VersionText, c.versionText);
    }
}

TEST(VersionInfo, ReleaseComparison)
{
    struct Case { const char* latest; const char* own; bool newer; bool same; };
    const Case cases[] = {
        {"2.3.5-0-g1", "2.3.4-0-g1", true, false},
        {"2.4.0-0-g1", "2.3.4-0-g1", true, false},
        {"3.0.0-0-g1", "2.3.4-0-g1", true, false},
        {"2.3.4-0-g1", "2.3.4-0-g1", false, true},
        {"2.3.3-0-g1", "2.3.4-0-g1", false, false},
        {"1.10.0-0-g1", "2.0.0-0-g1", false, false},
        // an early-access user is offered a later early-access build of the same number
        {"2.3.4-EA3-1-g1", "2.3.4-EA2-1-g1", true, false},
        // the release of the user's early-access number is neither newer nor the same
        {"2.3.4-0-g1", "2.3.4-EA2-1-g1", false, false},
        // a release user is never offered an early-access build of the same number
        {"2.3.4-EA5-1-g1", "2.3.4-0-g1", false, false},
        {"2.3.4", "2.3.4-0-g1", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.latest) + " against " + c.own);
        const VersionInfo l = ParseVersionInfo(c.latest), o = ParseVersionInfo(c.own);
        EXPECT_EQ(IsNewerRelease(l, o), c.newer);
        EXPECT_EQ(IsSameRelease(l, o), c.same);
    }
}

TEST(VersionInfo, ProgramRecordAndBuildTag)
{
    const std::string compiled = ProgramBuildText();
    EXPECT_EQ(ProgramVersion().Build, compiled);
    SetProgramVersion("5.1.2-7-gfeed");
    EXPECT_EQ(ProgramVersion().Major, 5);
    EXPECT_EQ(ProgramVersion().Commit, "7");
    EXPECT_EQ(BuildTagText(ProgramVersion()), "7-gfeed");
    EXPECT_EQ(BuildTagText(ParseVersionInfo("5.1.2")), "");
    SetProgramVersion(compiled);
    EXPECT_EQ(ProgramVersion().Build, compiled);
}
