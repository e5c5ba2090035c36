#include "app/qa/AqaFormat.h"

#include "core/util/StringHelpers.h"
#include "core/util/VersionInfo.h"
#include "app/qa/QATestRunner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace
{
// A number at the start of a field, read leniently: the leading number, the rest ignored; a
// missing or unreadable field counts as 0.
double LeadingNumber(std::string_view field)
{
    std::string text(field.substr(0, 64));
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE) return 0.0;
    return value;
}

int32_t LeadingInteger(std::string_view field)
{
    std::string text(field.substr(0, 32));
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int32_t>(value);
}

// A number of the file as a float: held at the float range (a double beyond it has no float).
// One that is no number stays so, for the replay to drop the event it times.
float ToFloat(double value)
{
    if (!(value == value)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::clamp(value, -3.4e38, 3.4e38));
}

// The fields of an event line (split at "|"); a field the line lacks reads as empty.
struct Fields
{
    std::vector<std::string_view> parts;
    std::string_view operator[](size_t i) const { return i < parts.size() ? parts[i] : std::string_view(); }
};

Fields Split(std::string_view line)
{
    Fields fields;
    size_t start = 0;
    while (true)
    {
        const size_t bar = line.find('|', start);
        fields.parts.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

std::string OneLine(const std::string& value)
{
    std::string out = value;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// The key translation table: the framework's key codes to the platform's virtual keys.
const std::unordered_map<int, uint16_t>& KeyTable()
{
    static const std::unordered_map<int, uint16_t> table = [] {
        std::unordered_map<int, uint16_t> t;
        for (int code : {8, 9, 12, 13, 19, 27, 32}) t[code] = static_cast<uint16_t>(code);
        for (int code = 48; code <= 57; ++code) t[code] = static_cast<uint16_t>(code);
        for (int code = 43; code <= 47; ++code) t[code] = static_cast<uint16_t>(187 + code - 43);
        for (int code = 97; code <= 122; ++code) t[code] = static_cast<uint16_t>(65 + code - 97);
        for (int code = 256; code <= 265; ++code) t[code] = static_cast<uint16_t>(96 + code - 256);
        for (int code = 282; code <= 296; ++code) t[code] = static_cast<uint16_t>(112 + code - 282);
        static const int kSingles[][2] = {
            {33, 49},   {34, 222},  {35, 192},  {38, 222},  {39, 222},  {40, 219},  {41, 221},  {42, 106},
            {58, 186},  {59, 186},  {60, 188},  {61, 187},  {62, 190},  {63, 191},  {64, 0},    {91, 219},
            {92, 220},  {93, 221},  {94, 221},  {95, 189},  {96, 192},  {127, 46},  {266, 110}, {267, 111},
            {268, 106}, {269, 109}, {270, 107}, {271, 13},  {272, 187}, {273, 38},  {274, 40},  {275, 39},
            {276, 37},  {277, 45},  {278, 36},  {279, 35},  {280, 33},  {281, 34},  {300, 144}, {301, 20},
            {302, 145}, {303, 161}, {304, 160}, {305, 163}, {306, 162}, {307, 165}, {308, 164}, {309, 92},
            {310, 91},  {311, 91},  {312, 92},  {313, 0},   {315, 47},  {316, 42},  {317, 0},   {318, 3},
            {319, 93},  {320, 0},   {321, 0},   {322, 0},
        };
        for (const auto& row : kSingles) t[row[0]] = static_cast<uint16_t>(row[1]);
        return t;
    }();
    return table;
}
}  // namespace

AqaRecording ParseAqaText(const char* data, size_t size)
{
    AqaRecording recording;
    if (!data) return recording;
    const std::string_view text(data, size);
    // Lines split at line feeds; a carriage return before one belongs to the line end; empty
    // lines are skipped and do not count as header lines.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    std::optional<std::string>* header[4] = {&recording.name, &recording.author, &recording.category,
                                             &recording.description};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string_view line = lines[i];
        if (line.front() == '#')
        {
            if (i < 4) *header[i] = std::string(line.substr(1));
            continue;  // the project line, the "#Time: " lines and other comments
        }
        const Fields fields = Split(line);
        if (fields.parts.size() < 2)
        {
            ++recording.skippedLines;
            continue;
        }
        AqaEventLine event;
        event.time = ToFloat(LeadingNumber(fields[0]));
        event.type = LeadingInteger(fields[1]);
        switch (event.type)
        {
        case AqaEvent_MouseDown:
        case AqaEvent_MouseUp:
            event.x = LeadingNumber(fields[2]);
            event.y = LeadingNumber(fields[3]);
            event.button = LeadingInteger(fields[4]);
            break;
        case AqaEvent_MouseWheel:
            event.x = LeadingNumber(fields[2]);
            event.y = LeadingNumber(fields[3]);
            event.increment = LeadingNumber(fields[4]);
            break;
        case AqaEvent_Pointer:
            event.x = LeadingNumber(fields[2]);
            event.y = LeadingNumber(fields[3]);
            break;
        case AqaEvent_KeyDown:
        case AqaEvent_KeyUp: event.keyCode = LeadingInteger(fields[2]); break;
        default: break;  // other types keep only time and type
        }
        recording.events.push_back(event);
    }
    return recording;
}

float AqaTimeFromNanoseconds(int64_t elapsedNs)
{
    const int64_t ms = elapsedNs / 1'000'000;
    return static_cast<float>(ms) / 1000.0f;
}

std::string FormatAqaNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", value);
    return text;
}

std::string FormatAqaMouseLine(float time, int type, int x, int y, int button)
{
    return FormatAqaNumber(time) + "|" + std::to_string(type) + "|" + std::to_string(x) + "|" + std::to_string(y) + "|" +
           std::to_string(button);
}

std::string FormatAqaWheelLine(float time, int x, int y, float increment)
{
    return FormatAqaNumber(time) + "|" + std::to_string(AqaEvent_MouseWheel) + "|" + std::to_string(x) + "|" +
           std::to_string(y) + "|" + FormatAqaNumber(increment);
}

std::string FormatAqaPointerLine(float time, int x, int y)
{
    return FormatAqaNumber(time) + "|" + std::to_string(AqaEvent_Pointer) + "|" + std::to_string(x) + "|" +
           std::to_string(y);
}

std::string FormatAqaKeyLine(float time, int type, int keyCode)
{
    return FormatAqaNumber(time) + "|" + std::to_string(type) + "|" + std::to_string(keyCode);
}

std::string FormatAqaHeader(const std::string& name, const std::string& author, const std::string& category,
                            const std::string& description, const std::string& projectPathUtf8)
{
    std::string out;
    for (const std::string* value : {&name, &author, &category, &description, &projectPathUtf8})
    {
        out += '#';
        out += OneLine(*value);
        out += '\n';
    }
    return out;
}

std::string FormatAqaTimeLine() { return "#Time: " + FormatLocalTime("%Y-%m-%d %X"); }

uint16_t MapKeyCodeToVirtualKey(int keyCode)
{
    const auto& table = KeyTable();
    const auto it = table.find(keyCode);
    return it == table.end() ? 0 : it->second;
}

int MapVirtualKeyToKeyCode(uint16_t virtualKey)
{
    if (virtualKey == 0) return 0;
    const auto& table = KeyTable();
    // The codes that translate to themselves first (Enter is 13, not the keypad's 271).
    if (const auto it = table.find(virtualKey); it != table.end() && it->second == virtualKey) return virtualKey;
    int best = 0;
    for (const auto& [code, vk] : table)
        if (vk == virtualKey && (best == 0 || code < best)) best = code;
    return best;
}

bool BuildQaCommandJson(std::string& out, int command, int argument)
{
    out = "{\"Command\": " + std::to_string(command) + ",\"Args\": " + std::to_string(argument) + "}";
    return true;
}

std::string FormatVersionDashed()
{
    const VersionInfo& version = ProgramVersion();
    return FormatBuildId(version.Major, version.Minor, version.Patch, version.Commit);
}

std::string QaSingleLineJson(std::string_view compact)
{
    std::string out;
    out.reserve(compact.size() + compact.size() / 4);
    std::vector<char> open;  // '{' or '[' of the containers around the current character
    bool inString = false, escaped = false;
    for (const char c : compact)
    {
        out += c;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c)
        {
        case '"': inString = true; break;
        case '{':
        case '[': open.push_back(c); break;
        case '}':
        case ']':
            if (!open.empty()) open.pop_back();
            break;
        case ':': out += ' '; break;
        case ',':
            if (!open.empty() && open.back() == '[') out += ' ';
            break;
        default: break;
        }
    }
    return out;
}

ReplayEvent ToReplayEvent(const AqaEventLine& line, int windowX, int windowY)
{
    ReplayEvent event;
    event.time = line.time;
    event.type = line.type;
    // Re-based on the window, then truncated; a coordinate beyond any desktop is held at the
    // integer range rather than wrapped.
    auto rebase = [](double value, int origin) {
        const double sum = std::trunc(value + origin);
        if (!(sum == sum)) return 0;
        return static_cast<int32_t>(std::clamp(sum, -2147483648.0, 2147483647.0));
    };
    switch (line.type)
    {
    case AqaEvent_MouseDown:
    case AqaEvent_MouseUp:
        event.x = rebase(line.x, windowX);
        event.y = rebase(line.y, windowY);
        event.button = line.button;
        break;
    case AqaEvent_MouseWheel:
        event.x = rebase(line.x, windowX);
        event.y = rebase(line.y, windowY);
        event.wheelDelta = ToFloat(line.increment);
        break;
    case AqaEvent_Pointer:
        event.x = rebase(line.x, windowX);
        event.y = rebase(line.y, windowY);
        break;
    case AqaEvent_KeyDown:
    case AqaEvent_KeyUp:
        event.keyCode = static_cast<int16_t>(std::clamp(line.keyCode, -32768, 32767));
        event.virtualKey = static_cast<int16_t>(MapKeyCodeToVirtualKey(line.keyCode));
        break;
    default: break;
    }
    return event;
}

std::list<ReplayEvent> ReplayEventsOf(const AqaRecording& recording, int windowX, int windowY)
{
    std::list<ReplayEvent> events;
    for (const AqaEventLine& line : recording.events) events.push_back(ToReplayEvent(line, windowX, windowY));
    return events;
}
