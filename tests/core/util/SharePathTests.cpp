#include "core/util/SharePath.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// A share table of this test's own: a Samba configuration file and a user-share folder.
class SharePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(temp / "usershares");
        vxtest::WriteFile(temp / "smb.conf",
                          "[global]\n"
                          "   workgroup = WORKGROUP\n"
                          "   path = /global/is/no/share\n"
                          "# [Commented]\n"
                          "[Projects]\n"
                          "   comment = show files\n"
                          "   Path = " + (temp / "projects").string() + "\n"
                          "[Long]\n"
                          "   path = " + (temp / "lo").string() + "\\\n"
                          "ng\n"
                          "[NoFolder]\n"
                          "   comment = nothing\n");
        vxtest::WriteFile(temp / "usershares" / "media",
                          "#VERSION 2\npath=" + (temp / "media").string() +
                              "\ncomment=\nusershare_acl=S-1-1-0:R\nguest_ok=n\nsharename=Media\n");
        SetShareTableSources({temp / "smb.conf", temp / "usershares"});
    }
    void TearDown() override { SetShareTableSources({}); }
    vxtest::TempFolder temp;
};
}

TEST_F(SharePathTest, SharesOfThisMachineResolveToTheirFolders)
{
    struct Case { std::string network; fs::path local; };
    const Case cases[] = {
        {"\\\\server\\Projects\\a.vx", temp / "projects" / "a.vx"},
        {"//otherhost/projects/tour/show.vx", temp / "projects" / "tour" / "show.vx"},  // server not compared
        {"//server/PROJECTS", temp / "projects"},
        {"//server/Projects//x/./y/", temp / "projects" / "x" / "y"},
        {"//server/Projects/../../etc/passwd", temp / "projects" / "etc" / "passwd"},  // stays in the share
        {"\\\\server\\Long\\f", temp / "long" / "f"},
        {"//server/Media/clip.mov", temp / "media" / "clip.mov"},
        {"//server/media", temp / "media"},
    };
    for (const Case& c : cases)
    {
        fs::path out;
        EXPECT_TRUE(ResolveLocalSharePath(c.network, out)) << c.network;
        EXPECT_EQ(out, c.local) << c.network;
    }
}

TEST_F(SharePathTest, OtherNetworkNamesGiveNothing)
{
    const char* cases[] = {
        "\\\\server", "//server", "//server/", "//server/NoSuchShare/folder/file.vx", "//server/global/x",
        "//server/NoFolder/x", "//server/Commented", "//server/../usershares", "relative/path", "",
    };
    for (const char* c : cases)
    {
        fs::path out = "untouched";
        EXPECT_FALSE(ResolveLocalSharePath(c, out)) << c;
        EXPECT_EQ(out, "untouched") << c;
    }
}

TEST_F(SharePathTest, MissingShareTableGivesNothing)
{
    SetShareTableSources({temp / "none.conf", temp / "no-folder"});
    fs::path out = "untouched";
    EXPECT_FALSE(ResolveLocalSharePath("//server/Projects/a.vx", out));
    EXPECT_EQ(out, "untouched");
}

TEST_F(SharePathTest, LocalPathIsReturnedAsItIs)
{
    fs::path out;
    EXPECT_TRUE(ResolveLocalSharePath("/srv/projects/show.vx", out));
    EXPECT_EQ(out, "/srv/projects/show.vx");
}
