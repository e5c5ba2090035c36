#include "core/util/StringHelpers.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

std::vector<std::string> SplitByChar(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
    return pieces;
}

std::string CutTextAtCharacter(std::string_view text, size_t maxBytes)
{
    return std::string(text.substr(0, CharacterCutLength(text, maxBytes)));
}

size_t CharacterCutLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text.size();
    size_t n = maxBytes;
    // A continuation byte (10xxxxxx) belongs to the character that began before it.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void CopyTextToBuffer(char* buffer, size_t size, std::string_view text)
{
    if (size == 0) return;
    const size_t n = CharacterCutLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

size_t LengthWithoutBrokenTail(std::string_view text)
{
    size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    if (c < 0xC0) return text.size();  // a plain byte, or bytes that begin no character
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return text.size() - (lead - 1) < need ? lead - 1 : text.size();
}

std::vector<std::string> SplitByString(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    if (delimiter.empty())
    {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(delimiter, start);
        if (found == std::string_view::npos)
        {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
}

std::vector<std::wstring> SplitWideAtSemicolons(const std::wstring& text)
{
    std::vector<std::wstring> pieces;
    std::wistringstream stream(text);
    std::wstring piece;
    while (std::getline(stream, piece, L';')) pieces.push_back(piece);
    return pieces;
}

std::string ToHexString(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

int AppendFormat(char* buffer, size_t size, const char* pattern, ...)
{
    if (!buffer || size == 0) return 0;
    // A buffer without a zero byte counts as full.
    const size_t length = ::strnlen(buffer, size);
    if (length + 1 >= size) return 0;
    const size_t room = size - length;
    va_list args;
    va_start(args, pattern);
    const int count = std::vsnprintf(buffer + length, room, pattern, args);
    va_end(args);
    if (count < 0 || static_cast<size_t>(count) >= room) buffer[size - 1] = '\0';
    return count;
}

std::string FormatBuildId(int major, int minor, int patch, std::string_view commit)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d-%d-%d-%.*s", major, minor, patch, static_cast<int>(commit.size()),
                  commit.data());
    return text;
}

std::string FormatLocalTime(const char* pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local)) return {};
    char text[80];
    const size_t n = std::strftime(text, sizeof(text), pattern, &local);
    return std::string(text, n);
}

namespace
{
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Compares the digit runs that start at i and j by their value, at any length (a time stamp
// in a file name has 14 digits), and moves both past their runs: -1, 0 or 1.
int CompareDigitRuns(std::string_view a, size_t& i, std::string_view b, size_t& j)
{
    auto skipZeros = [](std::string_view s, size_t& pos) {
        while (pos < s.size() && s[pos] == '0') ++pos;
    };
    auto runEnd = [](std::string_view s, size_t pos) {
        while (pos < s.size() && IsDigit(static_cast<unsigned char>(s[pos]))) ++pos;
        return pos;
    };
    skipZeros(a, i);
    skipZeros(b, j);
    const size_t endA = runEnd(a, i);
    const size_t endB = runEnd(b, j);
    int result = 0;
    if (endA - i != endB - j) result = endA - i < endB - j ? -1 : 1;
    else if (const int c = a.substr(i, endA - i).compare(b.substr(j, endB - j)); c != 0) result = c < 0 ? -1 : 1;
    i = endA;
    j = endB;
    return result;
}
}

bool NaturalNameLess(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb))
        {
            if (const int c = CompareDigitRuns(a, i, b, j); c != 0) return c < 0;
            continue;
        }
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // The name whose text ends first sorts first ("a1" before "a01b"). Only names that end
    // together and differ in the width of their numbers ("a10", "a010") fall back on their whole
    // length. Comparing whole lengths whenever one name ends would not be an order: "a1!" and
    // "a1x" would each tie with "a01", yet "a1!" sorts before "a1x", and a sort fed such ties
    // leaves a folder's names out of order.
    if ((i < a.size()) != (j < b.size())) return i >= a.size();
    return a.size() < b.size();
}
