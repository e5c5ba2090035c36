// Turns received timecode, which arrives in whole frames and now and then late or not at all,
// into a smooth time at the local frame rate, and tells when the input has gone stale.
#pragma once

#include <cstdint>

// One received timecode: the time and the rate it runs at (frames per second = num / den).
struct FlywheelTimecode
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 1;
};

struct TimecodeFlywheelState
{
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    int32_t callsWithoutNewFrame = 0;
    int32_t lastFrame = -1;  // -1: re-anchor on the next call
    double baseSeconds = 0.0;
    double localRate = 0.0;
    double anchorTime = 0.0;  // application seconds at the last re-anchoring
};

// Calls without a new frame after which the input counts as stale.
inline constexpr int32_t kFlywheelStaleCalls = 12;

// The time for `now` (application seconds) at the local rate, snapped to its frames. False
// when the timecode has no rate, or once 12 calls in a row brought no new frame; seconds is
// written whenever the rate is known. A drift of more than two timecode frames between the
// received time and the output re-anchors on the following call.
bool TimecodeFlywheel(TimecodeFlywheelState& state, const FlywheelTimecode& timecode, double rate,
                      double now, double& seconds);
