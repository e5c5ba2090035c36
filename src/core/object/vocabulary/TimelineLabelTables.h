// Label tables of the timeline model and of playback: play states, marker actions, crossfade
// modes, timecode-chase states, timing values of integer pins, video playback status, curve
// interpolation, drag rates, profiler phases and the frame-rate presets.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/vocabulary/LabelTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum MarkerMode : int32_t
{
    MarkerMode_GoToNextMarker = 0,
    MarkerMode_GoToPreviousMarker = 1,
    MarkerMode_GoToSelectedMarker = 2,
    MarkerMode_GoToSelectedSection = 3,
    MarkerMode_NoChange = 4,
};

extern const LabelTable<7> PlayheadModeStateLabels;
extern const LabelTable<5> MarkerModeLabels;
extern const LabelTable<3> SectionCrossfadeModeLabels;
extern const LabelTable<4> LayerCrossfadeModeLabels;
extern const LabelTable<2> DynamicTimecodeOffsetModeLabels;
extern const LabelTable<11> TimelineTimecodeStateLabels;
extern const LabelTable<4> PlayModeLabels;
extern const LabelTable<9> VideoPlaybackStatusLabels;
extern const LabelTable<4> LandmarkModeLabels;
extern const LabelTable<3> CurveInterpolationLabels;
extern const LabelTable<13> ProfilerPhaseLabels;

// The multiplier of a numeric field's drag step; position 7 "Automatic" holds 1.0 like "1x" and
// is told apart by position only.
inline constexpr int DragRatePosition_Automatic = 7;
extern const std::array<VFloatLabel, 8> DragRateLabels;

struct FrameRateInfo
{
    int32_t numerator = 0;
    int32_t denominator = 1;
    std::string label;
};

// The frame rates offered for image sequences; the last row stands for a rate of the user's own.
struct FrameRatePreset
{
    int32_t numerator;
    int32_t denominator;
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

// Built by BuildVocabularyTables from kFrameRatePresets; the last record, "Custom", is
// recognised by its label.
extern std::vector<std::unique_ptr<FrameRateInfo>> FrameRateList;
inline constexpr const char* FrameRateCustomLabel = "Custom";

void BuildFrameRateList();
