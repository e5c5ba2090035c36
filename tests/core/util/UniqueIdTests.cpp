#include "core/util/UniqueId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST(UniqueIdTest, IdsAreSixteenLettersAndDistinct)
{
    std::set<std::string> seen;
    std::vector<std::string> made;
    for (int i = 0; i < 2000; ++i)
    {
        char id[kUniqueIdLength + 1];
        GenerateUniqueId(id);
        ASSERT_EQ(std::strlen(id), 16u);
        for (char c : std::string(id)) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_TRUE(IsUniqueIdInUse(id));
        made.push_back(id);
    }
    for (const auto& id : made) EXPECT_EQ(ReleaseUniqueId(id.c_str()), 1);
    EXPECT_EQ(ReleaseUniqueId(made[0].c_str()), 0);
    EXPECT_FALSE(IsUniqueIdInUse(made[0].c_str()));
}

TEST(UniqueIdTest, HoldersRegisterStoredIds)
{
    size_t before = UniqueIdCount();
    {
        UniqueIdHolder a, b;
        RegisterUniqueId(a, "abcdefghijklmnopqrst");
        EXPECT_EQ(a.Text(), "abcdefghijklmnop");
        RegisterUniqueId(b, "abcdefghijklmnop");
        EXPECT_EQ(UniqueIdCount(), before + 1);  // held twice, in the set once
        UniqueIdHolder shortId;
        RegisterUniqueId(shortId, "abc");
        EXPECT_EQ(shortId.Text(), "abc");
        EXPECT_EQ(shortId.Data()[3], '\0');
        std::string text;
        AssignNewUniqueId(shortId, text);
        EXPECT_EQ(text.size(), 16u);
        EXPECT_EQ(shortId.Text(), text);
        EXPECT_FALSE(IsUniqueIdInUse("abc\0\0\0\0\0\0\0\0\0\0\0\0\0"));
    }
    EXPECT_EQ(UniqueIdCount(), before);
}

TEST(UniqueIdTest, RandomCapitalLetters)
{
    std::string text = RandomCapitalLetters8();
    ASSERT_EQ(text.size(), 8u);
    for (char c : text) EXPECT_TRUE(c >= 'A' && c <= 'Z');
}
