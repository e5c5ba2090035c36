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

TEST(TextConversionTest, EncodeUrlText)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"50% off", "50percent%20off"},
        {"say \"hi\"", "say%20%20hi%20"},
        {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
        {"x\ny", "x%0Ay"},
        {"{[|]}~^`\\", "%7B%5B%7C%5D%7D%7E%5E%60%5C"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.in;
        EXPECT_TRUE(EncodeUrlText(text));
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(TextConversionTest, BoundedFormatting)
{
    EXPECT_EQ(FormatString("%s", std::string(200, 'a').c_str()).size(), 127u);
    EXPECT_EQ(FormatString("%d-%s", 4, "x"), "4-x");
    EXPECT_EQ(FormatFloat(1.5f, "%.2f"), "1.50");
    EXPECT_EQ(FormatFloat(1e30f, "%f").size(), 31u);
    std::string line = "a";
    EXPECT_TRUE(AppendNewline(line));
    EXPECT_EQ(line, "a\n");
}
