#include "app/project/ProjectFileFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
std::vector<std::string_view> Split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;)
    {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

bool ToInt(std::string_view s, int& out)
{
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;)
    {
        size_t at = text.find(from, start);
        if (at == std::string_view::npos)
        {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
}

}

int ProjectVersionNumber(std::string_view text)
{
    std::vector<std::string_view> dash = Split(text, '-');
    if (dash.size() < 2) return -1;
    std::vector<std::string_view> dot = Split(dash[0], '.');
    if (dot.size() != 3) return -1;
    int a = 0, b = 0, c = 0;
    if (!ToInt(dot[0], a) || !ToInt(dot[1], b) || !ToInt(dot[2], c)) return -1;
    // A file's text whose number would not fit gives no number, never a wrapped one.
    const int64_t number = int64_t(a) * 100 + int64_t(b) * 10 + c;
    if (number > INT32_MAX) return -1;
    return static_cast<int>(number);
}

int FileVersionNumber(const std::string& text)
{
    int number = ProjectVersionNumber(text);
    if (number < 0 && text.find('-') == std::string::npos) number = ProjectVersionNumber(text + "-");
    return number;
}

bool IsProjectHeaderKey(std::string_view key)
{
    return key == "Version" || key == "VersionTag" || key == "Timestamp" || key == "Orig.Ver" ||
           key == "Orig.Date";
}

int ProjectSectionIndex(std::string_view key)
{
    for (size_t i = 0; i < kProjectSectionOrder.size(); ++i)
        if (key == kProjectSectionOrder[i]) return static_cast<int>(i);
    return -1;
}

JsonWriter::Style ProjectFileStyle()
{
    JsonWriter::Style s;
    s.keySeparator = ": ";
    s.memberSeparator = ",";
    s.elementSeparator = ", ";
    s.maxDecimalPlaces = 8;
    s.indent = 0;
    return s;
}

std::string DecodeWebText(std::string_view text)
{
    static const std::pair<const char*, const char*> kReplacements[] = {
        {"&#215;", "x"},  {"&#8217;", "'"}, {"&#8216;", "'"},   {"&#8220;", "\""}, {"&#8221;", "\""},
        {"&#8211;", "-"}, {"&#8212;", "-"}, {"&#8230;", "..."}, {"&#8243;", "\""}, {"&amp;", "&"},
    };
    std::string out(text);
    for (const auto& [from, to] : kReplacements) out = ReplaceAll(out, from, to);
    return out;
}
