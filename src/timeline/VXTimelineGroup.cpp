#include "timeline/VXTimelineGroup.h"

TimelineGroupHooks& GetTimelineGroupHooks()
{
    static TimelineGroupHooks hooks;
    return hooks;
}

int32_t WholeFramesPerSecond(float fps)
{
    if (!(fps >= 1.0f)) return 1;
    if (fps >= 1.0e6f) return 1000000;
    return static_cast<int32_t>(fps);
}

int32_t GraceFramesAt(const timecodeHMSF& grace, float fps)
{
    const int64_t f = WholeFramesPerSecond(fps);
    const int64_t seconds = static_cast<int64_t>(grace.hours) * 3600 + static_cast<int64_t>(grace.minutes) * 60 +
                            grace.seconds;
    const int64_t frames = f * seconds + grace.frames;
    if (frames > INT32_MAX) return INT32_MAX;
    if (frames < 0) return 0;
    return static_cast<int32_t>(frames);
}

