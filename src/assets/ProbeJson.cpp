#include "assets/ProbeJson.h"

#include <muParser.h>
#include <rapidjson/document.h>

#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// A decimal number as scanf's %d reads one (blanks, a sign, digits, at most `width` of them),
// held at the int64 range instead of overflowing; false without a digit.
bool ReadDecimal(const char*& p, int width, int64_t& out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    int digits = 0;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9' && digits < width; ++p, ++digits)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (*p - '0');
    out = negative ? -value : value;
    return digits > 0;
}
}

float ParseProbeDuration(const std::string& text)
{
    // hours:minutes:seconds.microseconds; a file may claim any length, so the sum is taken in
    // double precision, where hours of a huge one cannot wrap round to a negative duration.
    const char* p = text.c_str();
    int64_t h = 0, m = 0, s = 0, u = 0;
    if (!ReadDecimal(p, 1 << 30, h) || *p++ != ':' || !ReadDecimal(p, 1 << 30, m) || *p++ != ':' ||
        !ReadDecimal(p, 1 << 30, s))
        return 0.0f;
    if (*p == '.')
    {
        ++p;
        ReadDecimal(p, 6, u);
    }
    double duration = static_cast<double>(h) * 3600.0 + static_cast<double>(m) * 60.0 + static_cast<double>(s);
    if (u >= 1) duration += static_cast<double>(u) / 1000000.0;
    return static_cast<float>(std::clamp(duration, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int LeadingDigits(const std::string& text)
{
    long long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 2147483647LL) return 2147483647;
    }
    return static_cast<int>(value);
}

bool ReadProbeString(const JsonValue& object, const char* key, std::string& out)
{
    if (!object.IsObject()) return false;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

bool ReadProbeCodecNames(const JsonValue& stream, std::string& shortName, std::string& longName)
{
    bool haveShort = ReadProbeString(stream, "codec_name", shortName) || ReadProbeString(stream, "codec_tag_string", shortName);
    bool haveLong = ReadProbeString(stream, "codec_long_name", longName);
    if (!haveLong) longName = shortName;
    else if (!haveShort) shortName = longName;
    return haveShort;
}

bool EvaluateFrameRate(const std::string& text, float& out)
{
    try
    {
        mu::Parser parser;
        parser.SetExpr(text);
        // ffprobe writes "0/0" for a rate it does not know: that and any other quotient that
        // is no number is no rate.
        const double rate = parser.Eval();
        if (!std::isfinite(rate)) return false;
        out = static_cast<float>(rate);
        return true;
    }
    catch (const mu::Parser::exception_type&)
    {
        return false;
    }
}

// "Duration: HH:MM:SS.mmm\n" from an "H:MM:SS.uuuuuu" text; empty unless it has three parts.
// The text is the file's own (a container's "DURATION" tag is free text): a field that is no
// number, or one beyond the 32-bit range, reads as 0 or at that range, and a fraction that
// rounds up to a whole second carries into the seconds rather than showing ".1000".
std::string FormatDurationLine(const std::string& durationText)
{
    std::vector<std::string> parts = SplitByChar(durationText, ':');
    if (parts.size() != 3) return {};
    constexpr long long kTop = 2147483646LL;  // one below the int range, room for a carry
    const auto whole = [&](const std::string& text) {
        const long long value = std::strtoll(text.c_str(), nullptr, 10);  // saturates on overflow
        return std::clamp(value, 0LL, kTop);
    };
    long long hours = whole(parts[0]), minutes = whole(parts[1]);
    double seconds = std::strtod(parts[2].c_str(), nullptr);
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    seconds = std::min(seconds, static_cast<double>(kTop));
    long long secs = static_cast<long long>(std::floor(seconds));
    long long ms = std::llround((seconds - static_cast<double>(secs)) * 1000.0);
    if (ms >= 1000)
    {
        ms -= 1000;
        // 59.9996 s is the next minute, as a clock shows it.
        if (++secs == 60 && minutes < kTop)
        {
            secs = 0;
            if (++minutes == 60 && hours < kTop)
            {
                minutes = 0;
                ++hours;
            }
        }
    }
    return FormatString("Duration: %02lld:%02lld:%02lld.%03lld\n", hours, minutes, secs, ms);
}

static std::string BitRateText(int bitRate)
{
    // Whole megabits and thousandths cut toward zero, in integers: a quotient in floating point
    // lands a hair below most round rates (2304000 / 1e6 is 2.30399...) and showed one
    // thousandth too few. -1 ("not known") reads 0.000.
    const int whole = bitRate / 1000000;
    const int thousandths = std::abs(bitRate % 1000000) / 1000;
    return FormatString("%d.%03dMbps", whole, thousandths);
}
std::string FormatCodecLine(const std::string& codec, int bitRate)
{
    std::string line = "Codec: " + codec;
    if (bitRate != 0) line += " @ " + BitRateText(bitRate);
    return line;
}


bool FindProbeStreams(const JsonValue& answer, const char* type, std::vector<const JsonValue*>& out)
{
    out.clear();
    if (!answer.IsObject()) return false;
    auto streams = answer.FindMember("streams");
    if (streams == answer.MemberEnd() || !(streams->value.IsArray() || streams->value.IsObject())) return false;
    if (!streams->value.IsArray()) return true;
    for (const JsonValue& s : streams->value.GetArray())
    {
        std::string kind;
        if (ReadProbeString(s, "codec_type", kind) && kind == type) out.push_back(&s);
    }
    return true;
}
