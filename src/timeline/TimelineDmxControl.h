// The play-state rule of a timeline's DMX control: one channel value picks the transport action
// whose value range holds it. The DMX control and the OSC transport addresses both use it.
#pragma once

#include <cstdint>

class VXTimeline;

// The first range of the timeline that holds `value`, in the order Play, Play to the end of
// section, Loop section, Pause, Stop, Jump to next, performs its action; then, on its own, a
// value inside the Jump to previous range jumps backward. A value in no range does nothing.
// Returns true when an action ran.
bool ApplyTimelineDmxControl(VXTimeline& timeline, int32_t value);

// The lower bound of the value range the timeline keeps for transport action k of its OSC
// bindings (0 play, 1 loop section, 2 play section then pause, 3 pause, 4 stop, 5 jump to
// next, 6 jump to previous); k itself for any other k.
int32_t TransportActionDmxValue(const VXTimeline& timeline, int action);
