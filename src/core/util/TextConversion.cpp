#include "core/util/TextConversion.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace
{
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidCodePoint(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The lower-case partner of a code point of the cased blocks; any other code point is its own.
char32_t LowerCodePoint(char32_t c)
{
    const auto pairEvenUpper = [](char32_t v) { return (v & 1) == 0 ? v + 1 : v; };
    const auto pairOddUpper = [](char32_t v) { return (v & 1) == 1 ? v + 1 : v; };
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return pairEvenUpper(c);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return pairOddUpper(c);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return pairEvenUpper(c);
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return pairOddUpper(c);
    if (c >= 0x531 && c <= 0x556) return c + 48;
    if (c == 0x1E9E) return 0xDF;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return pairEvenUpper(c);
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

// Decodes one well-formed UTF-8 character at text[i]; its length, or 0 when the bytes there
// are no such character.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& out)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

void ReplaceAll(std::string& text, std::string_view find, std::string_view with)
{
    size_t pos = 0;
    while ((pos = text.find(find, pos)) != std::string::npos)
    {
        text.replace(pos, find.size(), with);
        pos += with.size();
    }
}
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        char32_t cp = static_cast<char32_t>(wc);
        if (!IsValidCodePoint(cp)) throw std::range_error("WideToUtf8: invalid code point");
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else throw std::range_error("Utf8ToWide: invalid lead byte");
        if (i + extra >= text.size())
            throw std::range_error("Utf8ToWide: truncated sequence");
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) throw std::range_error("Utf8ToWide: invalid continuation");
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || !IsValidCodePoint(cp))
            throw std::range_error("Utf8ToWide: invalid code point");
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

std::string PathToUtf8(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path Utf8ToPath(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string SanitizeFileName(std::string_view name, char replacement)
{
    std::string text(name);
    ReplaceAll(text, " [s]", "");
    ReplaceAll(text, "&", "and");
    for (char& c : text)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
            c == '|' || c == '?' || c == '*')
            c = replacement;
    }
    return text;
}

std::string FormatString(const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return {};
    return buffer;
}

std::string FormatFloat(float value, const char* format)
{
    char buffer[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    if (n < 0) return {};
    return buffer;
}

bool AppendNewline(std::string& text)
{
    text += '\n';
    return true;
}

std::string LowerCaseUtf8(std::string_view text)
{
    std::string lower;
    lower.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, i, c);
        if (length == 0)
        {
            lower += text[i++];
            continue;
        }
        AppendUtf8(lower, LowerCodePoint(c));
        i += length;
    }
    return lower;
}
