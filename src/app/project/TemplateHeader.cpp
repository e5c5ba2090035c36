// Reading the timestamp text and the template header of a layer.
#include "app/project/TemplateHeader.h"

#include "app/project/LayerTemplates.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// Built on first use; a function-local static is safe against concurrent first use.
const std::map<std::string, int>& MonthTable()
{
    static const std::map<std::string, int> table = {
        {"Jan", 0}, {"Feb", 1}, {"Mar", 2}, {"Apr", 3}, {"May", 4},  {"Jun", 5},
        {"Jul", 6}, {"Aug", 7}, {"Sep", 8}, {"Oct", 9}, {"Nov", 10}, {"Dec", 11},
    };
    return table;
}
}

bool ParseTimestampText(const std::string& text, int64_t& value)
{
    std::istringstream in(text);
    int day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    char dot = 0, comma = 0, skip = 0;
    std::string month;
    in >> day;
    in.get(dot);
    in >> month >> year;
    in.get(comma);
    in >> hours;
    in.get(skip);
    in >> minutes;
    in.get(skip);
    in >> seconds;
    if (in.fail() || dot != '.' || comma != ',') return false;
    auto found = MonthTable().find(month);
    if (found == MonthTable().end()) return false;

    std::tm tm{};
    tm.tm_sec = seconds;
    tm.tm_min = minutes;
    tm.tm_hour = hours;
    tm.tm_mday = day;
    tm.tm_mon = found->second;
    // The text holds two digits of the year and serves to tell which of two templates is
    // newer. No template of this program was written before 2000, so every two-digit year is
    // 20xx: the order holds for all stamps up to 2099, where a turn at 50 would make a template
    // saved from 2050 on look older than any saved before.
    tm.tm_year = year < 100 ? year + 100 : year;
    tm.tm_isdst = 0;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    // The text comes from a file: a time whose 100-nanosecond count does not fit is refused
    // rather than wrapped into a stamp that compares wrongly.
    constexpr int64_t kTicksPerSecond = 10000000;
    const int64_t seconds64 = static_cast<int64_t>(t);
    if (seconds64 > INT64_MAX / kTicksPerSecond || seconds64 < INT64_MIN / kTicksPerSecond) return false;
    value = seconds64 * kTicksPerSecond;
    return true;
}

bool ParseHeaderValue(const std::string& line, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 >= line.size()) return false;
    // The character after the colon is always skipped, whatever it is.
    if (colon + 2 >= line.size()) return false;
    value = line.substr(colon + 2);
    return true;
}

bool CompareTemplateVersion(const std::string& header, bool& newer)
{
    if (header.empty()) return false;
    const std::vector<std::string> lines = SplitByChar(header, '\n');
    if (lines.size() < 2) return false;
    std::string name, version;
    if (!ParseHeaderValue(lines[0], name) || !ParseHeaderValue(lines[1], version)) return false;
    int64_t value = 0;
    if (!ParseTimestampText(version, value)) return false;
    const LayerTemplateInfo* info = FindLoadedTemplate(name);
    if (!info) return false;
    newer = value < info->timestamp;
    return true;
}

bool HasNewerTemplate(const std::string& name, int64_t value, bool& newer)
{
    const LayerTemplateInfo* info = FindLoadedTemplate(name);
    if (!info) return false;
    newer = value < info->timestamp;
    return true;
}

const LayerTemplateInfo* FindLoadedTemplate(const std::string& name)
{
    for (const auto& info : GetLayerTemplates())
        if (info && info->loaded && PathToUtf8(info->path.filename()) == name) return info.get();
    return nullptr;
}
