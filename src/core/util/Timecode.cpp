#include "core/util/Timecode.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace
{
std::atomic<float> g_projectRate{60.0f};
// The highest whole rate a conversion uses; the largest timecode then still fits its fields.
constexpr std::int64_t kMaxRate = 1000000;

void SplitFrames(std::int64_t total, std::int64_t fps, timecodeHMSF& out)
{
    const std::int64_t perHour = fps * 3600, perMinute = fps * 60;
    out.hours = static_cast<std::int32_t>(total / perHour);
    std::int64_t rest = total % perHour;
    out.minutes = static_cast<std::int32_t>(rest / perMinute);
    rest %= perMinute;
    out.seconds = static_cast<std::int32_t>(rest / fps);
    out.frames = static_cast<std::int32_t>(rest % fps);
}

template <typename Real>
int ToTimecode(Real seconds, Real rate, timecodeHMSF& out)
{
    // A rate that is no number or out of all sense would make the frame count meaningless.
    const Real r = std::round(rate);
    const std::int64_t fps = r >= 1 ? (r <= kMaxRate ? static_cast<std::int64_t>(r) : kMaxRate) : 1;
    // std::round rounds halves away from zero: 90,012.5 frames become 90,013. Times beyond the
    // largest timecode (infinity among them) saturate to it; NaN counts as 0.
    const std::int64_t largest = fps * 3600 * (static_cast<std::int64_t>(INT32_MAX) + 1) - 1;
    const Real frames = std::round(static_cast<Real>(fps) * std::fabs(seconds));
    std::int64_t total = 0;
    if (frames >= static_cast<Real>(largest))
        total = largest;
    else if (frames > 0)
        total = static_cast<std::int64_t>(frames);
    SplitFrames(total, fps, out);
    return seconds < 0 ? -1 : 1;
}
}

int SecondsToTimecode(double seconds, double rate, timecodeHMSF& out)
{
    return ToTimecode<double>(seconds, rate, out);
}

int SecondsToTimecodeF(float seconds, float rate, timecodeHMSF& out)
{
    return ToTimecode<float>(seconds, rate, out);
}

timecodeHMSF& TimecodeFromSeconds(timecodeHMSF& out, float seconds, float rate)
{
    ToTimecode<float>(seconds, rate, out);
    return out;
}

void timecodeHMSF::Add(bool& negative, const timecodeHMSF& other, int rate, bool subtract)
{
    negative = false;
    if (other == timecodeHMSF{})
        return;
    if (rate == 0)
    {
        *this = timecodeHMSF{};
        return;
    }
    // Summed wide: fields of any size (an offset read from a file holds what it holds) and any
    // rate cannot overflow, and a sum past the largest timecode stays the largest one instead
    // of wrapping its hours round.
    using Wide = __int128;
    const Wide r = rate;
    const Wide c = r * (Wide(other.hours) * 3600 + Wide(other.minutes) * 60 + other.seconds) + other.frames;
    Wide total = r * (Wide(hours) * 3600 + Wide(minutes) * 60 + seconds) + frames + (subtract ? -c : c);
    negative = total < 0;
    if (total < 0) total = -total;
    const std::int64_t fps = static_cast<std::int64_t>(r < 0 ? -r : r);
    const Wide largest = Wide(fps) * 3600 * (Wide(INT32_MAX) + 1) - 1;
    if (total > largest) total = largest;
    const std::int64_t perHour = fps * 3600;
    const Wide hoursPart = total / perHour;
    SplitFrames(static_cast<std::int64_t>(total - hoursPart * perHour), fps, *this);
    hours = static_cast<std::int32_t>(hoursPart);
}

float timecodeHMSF::ToSeconds(float rate) const
{
    return static_cast<float>(hours) * 3600.0f + static_cast<float>(minutes) * 60.0f + static_cast<float>(seconds) +
           static_cast<float>(frames) / rate;
}

int timecodeHMSF::Format(bool negative, char* buffer, std::size_t size) const
{
    const char* pattern = GetProjectTimecodeRate() >= 100.0f ? "[%s%02d:%02d:%02d:%03d]" : "[%s%02d:%02d:%02d:%02d]";
    return std::snprintf(buffer, size, pattern, negative ? "-" : "", hours, minutes, seconds, frames);
}

void FormatSecondsAsTimecode(float seconds, float rate, char* buffer, std::size_t size)
{
    timecodeHMSF tc;
    SecondsToTimecodeF(seconds, rate, tc);
    tc.Format(seconds < 0, buffer, size);
}

void FormatSecondsText(float seconds, char* buffer, std::size_t size)
{
    if (seconds < 0)
        std::snprintf(buffer, size, "[%s%.3f]", "-", static_cast<double>(-seconds));
    else
        std::snprintf(buffer, size, "[%s%.3f]", "", static_cast<double>(seconds));
}

std::string FormatTimecodeBracketed(float seconds, float rate)
{
    timecodeHMSF tc;
    SecondsToTimecodeF(seconds, rate, tc);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "[%02d:%02d:%02d:%02d]", tc.hours, tc.minutes, tc.seconds, tc.frames);
    return buffer;
}

float RoundToFrame(float seconds, float rate)
{
    return std::floor(seconds * rate + 0.5f) / rate;
}

float GetProjectTimecodeRate()
{
    return g_projectRate;
}

void SetProjectTimecodeRate(float rate)
{
    if (rate > 0.0f)
        g_projectRate = rate;
}
