// Show control by a lighting desk: what received DMX does to the master fade and volume, the
// video outputs' fades, the global cues, and the transport, engage switch, fades and cues of
// every timeline group and timeline.
//
// The controller's functions act on every packet the control universe takes (its change
// counter moved, its levels changed or not), so a cue held at its level fires again with each
// one; the groups' and timelines' functions act when their channel differs from the value last
// applied, so other controls win until the desk moves that channel again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class VXTimeline;
class VXTimelineGroup;

namespace vxdmx
{
class DmxUniverses;
struct DmxControlChannels;

// The first range of the group holding the value, in the order Play, Play to the end of
// section, Loop section, Pause, Stop, next, previous, performs its action on every timeline of
// the group; a value in no range does nothing.
void ApplyGroupPlayStateValue(VXTimelineGroup& group, int32_t value);
// The timeline's play-state rule (the one the OSC transport uses too).
void ApplyTimelinePlayStateValue(VXTimeline& timeline, int32_t value);

// The level at an absolute slot (universe x 512 + channel index): a run past channel 512
// continues in the next universe; the universe is clamped to 0..65535.
uint8_t DmxSlot(const DmxUniverses& universes, int64_t slot);

// What the desk last applied, kept in memory only: the control universe's change counter, and
// per group, timeline, section and marker the channel values last acted on.
struct DmxShowControlState
{
    // Each entry names the object it belongs to: an id that another object took afterwards
    // starts afresh.
    struct Group
    {
        int32_t playState = -1, engaged = -1;
        const void* object = nullptr;
    };
    struct Timeline
    {
        // A timeline's play state starts at 0, so an initial 0 does nothing.
        int32_t playState = 0, fade = -1, volume = -1, engaged = -1;
        const void* object = nullptr;
    };
    struct Cue
    {
        int32_t x = -1, y = -1, z = -1;
        const void* object = nullptr;
    };

    // The control universe the controller's functions last looked at and its change counter
    // as they last saw it.
    int64_t controlUniverse = -1;  // -1: none yet
    uint8_t lastCounter = 0;
    // Keyed by object id. An entry stays while its object lives, also through frames in which
    // the object is unmapped, switched off or out of the cues: what a held channel already did
    // is not done again when it comes back (a held cue would jump the playhead back).
    std::unordered_map<uint32_t, Group> groups;
    std::unordered_map<uint32_t, Timeline> timelines;
    std::unordered_map<uint32_t, Cue> cues;
};

// One frame of show control over the given buffers and settings.
void ApplyShowControl(DmxShowControlState& state, const DmxUniverses& universes, const DmxControlChannels& control);
}  // namespace vxdmx
