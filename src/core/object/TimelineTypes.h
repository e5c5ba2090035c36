// The enumerations the timelines share with layers, nodes, devices and the panels, with the
// labels every combo box, log line and table shows.
#pragma once

#include <cstdint>

// A timeline's play state, also a behaviour on open, on loss of timecode and a marker action.
enum PlayheadModeState_ : int32_t
{
    PlayheadMode_Stop = 0,
    PlayheadMode_Play = 1,
    PlayheadMode_Pause = 2,
    PlayheadMode_PlaySectionThenPause = 3,
    PlayheadMode_LoopSection = 4,
    PlayheadMode_NoChange = 5,
    PlayheadMode_Loop = 6,
};
// "Stop", "Play", "Pause", "Play section then pause", "Loop section", "No change", "Loop";
// null outside 0..6.
const char* PlayheadModeStateLabel(int32_t state);

enum LayerCrossfadeMode : int32_t
{
    LayerCrossfade_Inherit = 0,
    LayerCrossfade_None = 1,
    LayerCrossfade_FadeDip = 2,
    LayerCrossfade_FadeHold = 3,
};
// "Inherit", "None", "FadeDip", "FadeHold"; null outside 0..3.
const char* LayerCrossfadeModeLabel(int32_t mode);

// The crossfade kinds a section gives the layers that inherit theirs.
enum SectionCrossfadeMode : int32_t
{
    SectionCrossfade_None = 0,
    SectionCrossfade_FadeDip = 1,
    SectionCrossfade_FadeHold = 2,
};
// "None", "FadeDip", "FadeHold"; null outside 0..2.
const char* SectionCrossfadeModeLabel(int32_t mode);

enum DynamicTimecodeOffsetMode_ : int32_t
{
    TimecodeOffset_Automatic = 0,
    TimecodeOffset_Custom = 1,
};
// "Automatic", "Custom"; null otherwise.
const char* DynamicTimecodeOffsetModeLabel(int32_t mode);

// Where a timeline group takes its timecode from (no labels: panels show the source's name).
enum TimecodeProvider_ : int32_t
{
    TimecodeProvider_None = 0,
    TimecodeProvider_Device = 4,
    TimecodeProvider_TimelineGroup = 5,
    TimecodeProvider_ArtNet = 6,
};

enum TimelineTimecodeState : int32_t
{
    TimecodeState_Engaged = 0,
    TimecodeState_Disengaged = 1,
    TimecodeState_NoSource = 2,
    TimecodeState_NoTimecode = 3,
    TimecodeState_Ignore = 4,
    TimecodeState_NegativeOffset = 5,
    TimecodeState_Chasing = 6,
    TimecodeState_OutsideBounds = 7,
    TimecodeState_GroupDisengaged = 8,
    TimecodeState_GroupNotChasing = 9,
    TimecodeState_ValidInput = 10,
};
// "Engaged" ... "Valid timecode input"; null outside 0..10.
const char* TimelineTimecodeStateLabel(int32_t state);

// Drag kinds of the timeline types.
inline constexpr int kDragKindItemCollection = 5;
inline constexpr int kDragKindTimeline = 9;
inline constexpr int kDragKindTimelineGroup = 14;
