// The play-time policy of the Play video node as plain functions: the clamped range points of
// the open content, the mapping of a layer or clock time to a media time through begin, loop
// points and speed, and how many frames a waiting decoder keeps ready. No player is needed.
#pragma once

#include <cstdint>

enum VideoPlayMode : int32_t
{
    VideoPlayMode_Normal = 0,
    VideoPlayMode_FreeRun = 1,
    VideoPlayMode_FreeRunRestart = 2,
    VideoPlayMode_Timecode = 3,
};

// The node's range inputs; -1 (or any value not above 0) leaves a point unset.
struct VideoRangeInputs
{
    float beginAt = -1.0f;
    float endAt = -1.0f;
    float loopIn = -1.0f;
    float loopOut = -1.0f;
    bool loop = true;
};

// Range points in seconds, clamped to the content; playStart and playEnd are the active range
// (the loop points with Loop on, else begin and end).
struct VideoRange
{
    float begin = 0.0f;
    float end = 0.0f;
    float loopIn = 0.0f;
    float loopOut = 0.0f;
    float playStart = 0.0f;
    float playEnd = 0.0f;
};

VideoRange ComputeVideoRange(double durationSeconds, const VideoRangeInputs& inputs);

// A time at or past playEnd folded back into the active range: playStart plus the overshoot
// modulo the range's length (the overshoot itself when the range is empty).
double WrapIntoRange(double t, double playStart, double playEnd);

// The media time for a time t by play mode: Normal and Timecode scale t by the speed product and
// start at begin, looping through the loop points or giving -1 (ended) past the end with Loop
// off; "Free run & restart" gives begin; "Free run" (and unknown modes) t itself.
double MapPlayTime(int32_t playMode, double t, double speedProduct, const VideoRange& range, bool loop);

// How many times MapPlayTime's loop folded the time t back to loop in: 0 before the loop out
// point, with Loop off, for an empty loop and in the free-run modes.
int32_t LoopPassesAt(int32_t playMode, double t, double speedProduct, const VideoRange& range, bool loop);
// The passes a time at or past playEnd makes when it is folded back into the range: 1 plus
// the whole lengths of the overshoot (1 for an empty range).
int32_t WrapPasses(double t, double playStart, double playEnd);

// The decoded frames a waiting decoder keeps, from the timeline's Video.Pre (an index into
// 100 % .. 0 % of the ring) and Video.Size (the ring's size): at least 1, at most the size.
int32_t VideoReadyCount(int32_t pre, int32_t size);
