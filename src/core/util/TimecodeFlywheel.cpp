#include "core/util/TimecodeFlywheel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
double TimecodeSeconds(const FlywheelTimecode& tc)
{
    const double fps = static_cast<double>(tc.rateNumerator) / static_cast<double>(tc.rateDenominator);
    return tc.hours * 3600.0 + tc.minutes * 60.0 + tc.seconds + tc.frames / fps;
}

// The received time as a count of whole frames, so that any change of the time is a new frame
// and a jump that keeps the frames field is still seen.
int32_t FrameNumber(const FlywheelTimecode& tc)
{
    const double fps = static_cast<double>(tc.rateNumerator) / static_cast<double>(tc.rateDenominator);
    const int64_t perSecond = std::max<int64_t>(1, std::llround(fps));
    const int64_t n = ((static_cast<int64_t>(tc.hours) * 60 + tc.minutes) * 60 + tc.seconds) * perSecond + tc.frames;
    if (n > INT32_MAX) return INT32_MAX;
    if (n < 0) return 0;
    return static_cast<int32_t>(n);
}
}

bool TimecodeFlywheel(TimecodeFlywheelState& state, const FlywheelTimecode& timecode, double rate,
                      double now, double& seconds)
{
    state.rateNumerator = timecode.rateNumerator;
    state.rateDenominator = timecode.rateDenominator;
    // No rate (or a broken one) gives no time at all; the local rate is needed to snap.
    if (timecode.rateNumerator <= 0 || timecode.rateDenominator <= 0 || !(rate > 0.0)) return false;

    const double received = TimecodeSeconds(timecode);
    const int32_t frame = FrameNumber(timecode);
    bool reanchor = false;
    bool checkDrift = false;
    if (rate != state.localRate)
    {
        state.localRate = rate;
        reanchor = true;
    }
    if (state.lastFrame == -1)
        reanchor = true;
    else if (frame == state.lastFrame)
    {
        // Held at its largest: a frame standing for good must not count round to a fresh one.
        if (state.callsWithoutNewFrame < INT32_MAX) ++state.callsWithoutNewFrame;
    }
    else
    {
        state.lastFrame = frame;
        state.callsWithoutNewFrame = 0;
        checkDrift = true;
    }
    if (reanchor)
    {
        state.lastFrame = frame;
        state.baseSeconds = std::floor(received * rate + 0.5) / rate;
        state.anchorTime = now;
        state.callsWithoutNewFrame = 0;
        checkDrift = false;
    }

    seconds = std::floor((now - state.anchorTime + state.baseSeconds) * rate + 0.5) / rate;

    const double twoFrames = 2.0 * static_cast<double>(timecode.rateDenominator) /
                             static_cast<double>(timecode.rateNumerator);
    if (checkDrift && std::fabs(received - seconds) > twoFrames) state.lastFrame = -1;

    return state.callsWithoutNewFrame < kFlywheelStaleCalls;
}
