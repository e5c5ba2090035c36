#include "core/util/StringHelpers.h"

#include <cstring>
#include <gtest/gtest.h>

using Pieces = std::vector<std::string>;

struct SplitCase
{
    std::string text;
    Pieces byChar;    // at ','
    Pieces byString;  // at ","
};

class SplitRules : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitRules, CharAndStringSplitDifferAtTheEnds)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitByChar(c.text, ','), c.byChar);
    EXPECT_EQ(SplitByString(c.text, ","), c.byString);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitRules,
                         ::testing::Values(SplitCase{"a,,b", {"a", "", "b"}, {"a", "", "b"}},
                                           SplitCase{"a,b,", {"a", "b"}, {"a", "b", ""}},
                                           SplitCase{",a", {"", "a"}, {"", "a"}},
                                           SplitCase{"", {}, {""}},
                                           SplitCase{",", {""}, {"", ""}},
                                           SplitCase{"abc", {"abc"}, {"abc"}}));

TEST(SplitByString, SpacesLineEndsAndEmptyDelimiter)
{
    EXPECT_EQ(SplitByString("a  b", " "), (Pieces{"a", "", "b"}));
    EXPECT_EQ(SplitByString("a ", " "), (Pieces{"a", ""}));
    EXPECT_EQ(SplitByString("l1\r\nl2\r\n", "\r\n"), (Pieces{"l1", "l2", ""}));
    EXPECT_EQ(SplitByString("whole text", ""), (Pieces{"whole text"}));
}

TEST(SplitWideAtSemicolons, RecentListForm)
{
    EXPECT_EQ(SplitWideAtSemicolons(L"C:\\a b.vx;D:\\c.vx;"), (std::vector<std::wstring>{L"C:\\a b.vx", L"D:\\c.vx"}));
    EXPECT_EQ(SplitWideAtSemicolons(L"a;;b"), (std::vector<std::wstring>{L"a", L"", L"b"}));
    EXPECT_TRUE(SplitWideAtSemicolons(L"").empty());
}

TEST(ToHexString, TwoLowerCaseDigitsPerByte)
{
    EXPECT_EQ(ToHexString(std::string("\x00\x7F\xFF", 3)), "007fff");
    EXPECT_EQ(ToHexString(""), "");
    EXPECT_EQ(ToHexString("AZ"), "415a");
}

TEST(AppendFormat, AppendsBehindTheText)
{
    char buffer[16] = "ab";
    EXPECT_EQ(AppendFormat(buffer, sizeof(buffer), "%d-%s", 12, "x"), 4);
    EXPECT_STREQ(buffer, "ab12-x");
}

TEST(AppendFormat, FullBufferIsLeftUnchanged)
{
    char buffer[8];
    std::memcpy(buffer, "1234567", 8);  // 7 characters and the zero: full
    EXPECT_EQ(AppendFormat(buffer, sizeof(buffer), "%s", "more"), 0);
    EXPECT_STREQ(buffer, "1234567");

    char noZero[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(AppendFormat(noZero, sizeof(noZero), "%s", "x"), 0);
    EXPECT_EQ(std::string(noZero, 4), "abcd");
}

TEST(AppendFormat, OutputThatDoesNotFitIsCutAndTerminated)
{
    char buffer[8] = "abc";
    EXPECT_EQ(AppendFormat(buffer, sizeof(buffer), "%s", "0123456789"), 10);
    EXPECT_EQ(buffer[7], '\0');
    EXPECT_STREQ(buffer, "abc0123");
}

TEST(FormatBuildId, NumbersAndCommit)
{
    EXPECT_EQ(FormatBuildId(4, 2, 1, "a1b2c3"), "4-2-1-a1b2c3");
    // Longer identifiers are cut to the 31 characters that fit.
    const std::string id = FormatBuildId(4, 2, 1, std::string(60, 'f'));
    EXPECT_EQ(id.size(), 31u);
    EXPECT_EQ(id.substr(0, 6), "4-2-1-");
}

TEST(FormatLocalTime, PatternAndOverlongResult)
{
    const std::string stamp = FormatLocalTime("%Y%m%d_%H%M%S.txt");
    ASSERT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp.substr(15), ".txt");
    EXPECT_EQ(stamp[8], '_');
    EXPECT_EQ(FormatLocalTime(std::string(100, 'x').c_str()), "");
}

struct OrderCase
{
    const char* first;
    const char* second;
};

class NaturalOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(NaturalOrder, FirstSortsBeforeSecond)
{
    EXPECT_TRUE(NaturalNameLess(GetParam().first, GetParam().second));
    EXPECT_FALSE(NaturalNameLess(GetParam().second, GetParam().first));
}

INSTANTIATE_TEST_SUITE_P(Names, NaturalOrder,
                         ::testing::Values(OrderCase{"Screen 2", "Screen 10"}, OrderCase{"file9", "file10"},
                                           OrderCase{"a", "ab"}, OrderCase{"B", "a"}, OrderCase{"a10", "a010"},
                                           OrderCase{"x1y", "x01z"}, OrderCase{"", "a"},
                                           OrderCase{"n99999999999", "o"},
                                           OrderCase{"rec 20240130120000", "rec 20240131174502"},
                                           OrderCase{"n4294967296", "n4294967297"},
                                           OrderCase{"n4294967295", "n004294967296"},
                                           OrderCase{"caf\xC3\xA9", "caf\xC3\xA9s"}, OrderCase{"z", "\xC3\xA9"}));

// Names sorted together must be in one order: whenever two names tie with a third, they tie with
// each other, and a name before one of two tied names is before the other too. Numbers written
// with leading zeros beside names that go on behind the number are where a looser rule breaks.
TEST(NaturalNameLess, IsAnOrderOverNamesWithPaddedNumbers)
{
    const std::vector<std::string> names = {"a1!", "a01", "a1x", "a1", "a001", "a01b", "a1b", "a10", "a010",
                                            "b",   "a",   "a2",  "a02!", "x7", "x007", "x7y", "x007z", ""};
    auto less = [](const std::string& x, const std::string& y) { return NaturalNameLess(x, y); };
    auto tie = [&](const std::string& x, const std::string& y) { return !less(x, y) && !less(y, x); };
    for (const std::string& x : names)
    {
        EXPECT_FALSE(less(x, x)) << x;
        for (const std::string& y : names)
            for (const std::string& z : names)
            {
                if (less(x, y) && less(y, z))
                {
                    EXPECT_TRUE(less(x, z)) << x << " < " << y << " < " << z;
                }
                if (tie(x, y) && tie(y, z))
                {
                    EXPECT_TRUE(tie(x, z)) << x << " ~ " << y << " ~ " << z;
                }
            }
    }
    EXPECT_TRUE(less("a01", "a1!"));
    EXPECT_TRUE(less("a1!", "a1x"));
    EXPECT_TRUE(less("a1", "a01b"));
}

TEST(NaturalNameLess, EqualNamesAreNotOrdered)
{
    EXPECT_FALSE(NaturalNameLess("Layer 3", "Layer 3"));
    EXPECT_FALSE(NaturalNameLess("", ""));
}

// An edit field's copy of a text too long for it ends before the first letter that does not
// fit whole, and is always terminated.
TEST(CopyTextToBuffer, CutsBeforeALetterThatDoesNotFitWhole)
{
    const struct
    {
        std::string text;
        size_t size;
        std::string copied;
    } cases[] = {
        {"Deck", 8, "Deck"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefghij", 8, "abcdefg"},
        {"aaaaaa\xC3\xA9", 8, "aaaaaa"},
        {"\xE8\x88\x9E\xE5\x8F\xB0\xE6\x97\xB6", 8, "\xE8\x88\x9E\xE5\x8F\xB0"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, "\xF0\x9F\x98\x80"},
        {"abc", 1, ""},
    };
    for (const auto& c : cases)
    {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        CopyTextToBuffer(buffer, c.size, c.text);
        EXPECT_EQ(std::string(buffer), c.copied) << c.text << " into " << c.size;
    }
    char untouched = 'x';
    CopyTextToBuffer(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'x');
}
