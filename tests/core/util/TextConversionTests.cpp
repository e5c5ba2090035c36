#include "core/util/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TextConversionTest, WideAndUtf8RoundTrip)
{
    std::wstring wide = L"Caf\u00e9 \u6f22 \U0001F600";
    std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(utf8, "Caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(PathToUtf8(Utf8ToPath(utf8)), utf8);
}

TEST(TextConversionTest, InvalidInputThrows)
{
    for (const char* bad : {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE6\xBC"})
        EXPECT_THROW(Utf8ToWide(bad), std::range_error) << bad;
    EXPECT_THROW(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), std::range_error);
}

TEST(TextConversionTest, SanitizeFileName)
{
    EXPECT_EQ(SanitizeFileName("A & B [s]?", '_'), "A and B_");
    EXPECT_EQ(SanitizeFileName("a<b>c:d\"e/f\\g|h*i\x01j", '-'), "a-b-c-d-e-f-g-h-i-j");
    EXPECT_EQ(SanitizeFileName("caf\xC3\xA9", '_'), "caf\xC3\xA9");
}

TEST(TextConversionTest, BoundedFormatting)
{
    EXPECT_EQ(FormatString("%s", std::string(200, 'a').c_str()).size(), 127u);
    EXPECT_EQ(FormatString("%d-%s", 4, "x"), "4-x");
    EXPECT_EQ(FormatFloat(0.5f, "%.3f"), "0.500");
    EXPECT_EQ(FormatFloat(1e30f, "%f").size(), 31u);
    std::string line = "done";
    EXPECT_TRUE(AppendNewline(line));
    EXPECT_EQ(line, "done\n");
}

TEST(TextConversionTest, LowerCaseOfUtf8Letters)
{
    struct Case
    {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"ABC xyz 09_-", "abc xyz 09_-"},
        {"\u00c9T\u00c9 \u00de \u00d7", "\u00e9t\u00e9 \u00fe \u00d7"},     // ÉTÉ Þ and × (no letter)
        {"\u0130\u0178\u0141\u017d\u0152", "i\u00ff\u0142\u017e\u0153"},    // İŸŁŽŒ
        {"\u0391\u0389\u03a3\u038f", "\u03b1\u03ae\u03c3\u03ce"},           // ΑΉΣΏ
        {"\u0401\u041c\u042f\u0490", "\u0451\u043c\u044f\u0491"},           // ЁМЯҐ
        {"\u0531\u1e9e\u1ea0\uff21", "\u0561\u00df\u1ea1\uff41"},           // Աẞ Ạ Ａ
        {"\u6f22 \U0001F600", "\u6f22 \U0001F600"},                         // no case: unchanged
        // Bytes that are no UTF-8 character stay as they are, and decoding picks up after them.
        {"A\xC3" "B\x80\xC0\xAF" "C\xED\xA0\x80\xC3", "a\xC3" "b\x80\xC0\xAF" "c\xED\xA0\x80\xC3"},
    };
    for (const Case& c : cases) EXPECT_EQ(LowerCaseUtf8(c.text), c.lower) << c.text;
}
