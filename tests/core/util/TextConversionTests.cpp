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
}
