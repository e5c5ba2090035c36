// The frame rates offered for image sequences; the last row stands for a rate of the user's own.
#pragma once

struct FrameRatePreset
{
    int numerator;
    int denominator;
    const char* label;
};

inline constexpr FrameRatePreset kFrameRatePresets[] = {
    {12, 1, "12 fps (animation)"},
    {15, 1, "15 fps"},
    {24, 1, "24 fps (film)"},
    {25, 1, "25 fps (PAL/25)"},
    {30, 1, "30 fps"},
    {48, 1, "48 fps"},
    {50, 1, "50 fps (PAL/50)"},
    {60, 1, "60 fps"},
    {100, 1, "100 fps"},
    {120, 1, "120 fps"},
    {240, 1, "240 fps"},
    {2997, 125, "23.976 fps (NTSC/24)"},
    {2997, 100, "29.97 fps (NTSC/30)"},
    {2997, 50, "59.94 fps (NTSC/60)"},
    {60, 1, "Custom"},
};
inline constexpr int kFrameRatePresetCount = static_cast<int>(sizeof kFrameRatePresets / sizeof kFrameRatePresets[0]);
