// What playback takes from the cluster: on a machine that follows the Primary, the per-timeline
// entries of the last applied SYNC frame. The cluster installs a source once it runs; until then
// (and on a lone machine) there is none and every timeline runs on its own.
#pragma once

#include "timeline/VXTimeline.h"

#include <cstdint>
#include <vector>

class TimelineSyncSource
{
public:
    virtual ~TimelineSyncSource() = default;
    // The entries of timelines, then those of the other synced objects (at most 128 each).
    virtual const std::vector<TimelineSyncRecord>& TimelineEntries() const = 0;
    virtual const std::vector<TimelineSyncRecord>& OtherObjectEntries() const = 0;
};

// The source stays owned by the caller; null removes it.
void SetTimelineSyncSource(const TimelineSyncSource* source);
const TimelineSyncSource* GetTimelineSyncSource();

// What playback asks of the timeline manager: with the timeline's group playing one timeline
// at a time, stop the others; recompute the program-wide play state after a change. They start
// as the timeline manager's own operations; a test may put others in their place, and unset ones
// do nothing. Whether the editor follows the playhead is the one flag TimelineScrollDuringPlay.
struct TimelinePlaybackHooks
{
    void (*stopGroupSiblings)(VXTimeline* timeline) = nullptr;
    int (*updateGlobalPlayState)() = nullptr;
};
TimelinePlaybackHooks& GetTimelinePlaybackHooks();

// The play state as a Vorsync entry carries it: 0-4 without a ramp, 8 Stop with cool-down,
// 9 Play with warm-up, 10 Pause with cool-down, 11 Pause with warm-up, 12 "Play section then
// pause" with warm-up, 13 "Loop section" with warm-up. The warm-up is tested first.
int32_t TimelineSyncStateCodeOf(int32_t playState, bool warmupActive, bool cooldownActive);
