#include "texnodes/PixelMapCsv.h"

#include <array>
#include <limits>
#include <string>

char PixelMapSeparator(int separatorMode)
{
    switch (separatorMode)
    {
    case 1: return ';';
    case 2: return '\t';
    default: return ',';
    }
}

bool ParsePixelMapField(std::string_view field, int32_t& value)
{
    size_t i = 0;
    // The C library's white space: space, tab, LF, VT, FF, CR.
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i >= field.size() || field[i] < '0' || field[i] > '9') return false;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    int64_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    {
        v = v * 10 - (field[i] - '0');
        if (v < kLowest) return false;
    }
    if (!negative && -v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(negative ? v : -v);
    return true;
}

PixelMapCsv ParsePixelMapCsv(std::string_view text, int separatorMode)
{
    PixelMapCsv csv;
    const char separator = PixelMapSeparator(separatorMode);
    std::string row;
    size_t start = 0;
    int32_t lineNumber = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = next;
        if (lineNumber < std::numeric_limits<int32_t>::max()) ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNumber == 1) continue;  // the header, whatever it holds

        row.clear();
        for (char c : line)
            if (c != '"') row.push_back(c);
        std::array<std::string_view, 4> fields;
        size_t count = 0;
        size_t fieldStart = 0;
        const std::string_view r(row);
        while (true)
        {
            const size_t at = r.find(separator, fieldStart);
            const std::string_view field = r.substr(fieldStart, at == std::string_view::npos ? std::string_view::npos : at - fieldStart);
            if (count < fields.size()) fields[count] = field;
            ++count;
            if (at == std::string_view::npos || count > fields.size()) break;
            fieldStart = at + 1;
        }
        if (count != fields.size())
        {
            ++csv.skippedRows;
            continue;
        }
        PixelMapPoint p;
        if (!ParsePixelMapField(fields[0], p.x) || !ParsePixelMapField(fields[1], p.y) ||
            !ParsePixelMapField(fields[2], p.universe) || !ParsePixelMapField(fields[3], p.channel))
        {
            ++csv.skippedRows;
            if (csv.unreadableRows++ == 0) csv.firstUnreadableLine = lineNumber;
            continue;
        }
        if (p.x > csv.largestX) csv.largestX = p.x;
        if (p.y > csv.largestY) csv.largestY = p.y;
        csv.points.push_back(p);
    }
    return csv;
}
