#include "core/util/SharePath.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ResolveLocalSharePath, NetworkNamesGiveNothing)
{
    fs::path out = "untouched";
    EXPECT_FALSE(ResolveLocalSharePath("\\\\server", out));
    EXPECT_FALSE(ResolveLocalSharePath("//server", out));
    EXPECT_FALSE(ResolveLocalSharePath("//server/NoSuchShare/folder/file.vx", out));
    EXPECT_FALSE(ResolveLocalSharePath("\\\\server\\Projects\\a.vx", out));
    EXPECT_FALSE(ResolveLocalSharePath("relative/path", out));
    EXPECT_FALSE(ResolveLocalSharePath("", out));
    EXPECT_EQ(out, "untouched");
}

TEST(ResolveLocalSharePath, LocalPathIsReturnedAsItIs)
{
    fs::path out;
    EXPECT_TRUE(ResolveLocalSharePath("/srv/projects/show.vx", out));
    EXPECT_EQ(out, "/srv/projects/show.vx");
}
