// Time as hours, minutes, seconds and frames at a frame rate, the conversions from seconds,
// timecode arithmetic and the bracketed time texts of the editor and the log. Rates are
// rounded to whole frames per second before use (29.97 -> 30); callers pass rates >= 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct timecodeHMSF
{
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;

    // Adds (or subtracts) another timecode at a whole rate; the sign of the result goes to
    // `negative`, the fields keep the magnitude.
    void Add(bool& negative, const timecodeHMSF& other, int rate, bool subtract);
    float ToSeconds(float rate) const;
    // "[%s%02d:%02d:%02d:%02d]", frames with three digits when the project rate is >= 100.
    // Returns the number of characters (as snprintf).
    int Format(bool negative, char* buffer, std::size_t size) const;

    bool operator==(const timecodeHMSF&) const = default;
};

// -1 when the seconds are negative, else 1; the timecode holds the magnitude.
int SecondsToTimecode(double seconds, double rate, timecodeHMSF& out);
int SecondsToTimecodeF(float seconds, float rate, timecodeHMSF& out);
timecodeHMSF& TimecodeFromSeconds(timecodeHMSF& out, float seconds, float rate);

void FormatSecondsAsTimecode(float seconds, float rate, char* buffer, std::size_t size);
// "[%s%.3f]": [-1.500], [2.000]
void FormatSecondsText(float seconds, char* buffer, std::size_t size);
// The magnitude as "[%02d:%02d:%02d:%02d]", no sign.
std::string FormatTimecodeBracketed(float seconds, float rate);
float RoundToFrame(float seconds, float rate);

// The project frame rate (numerator / denominator of the project settings; 60 until set).
float GetProjectTimecodeRate();
void SetProjectTimecodeRate(float rate);
