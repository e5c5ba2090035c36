// What an OSC message that reached the program does to one timeline's cues and transport:
// the addresses it is compared with, and the trigger of the sections and markers it names.
#pragma once

#include <string>

class VXTimeline;

// The position (0 "play" ... 6 "jumpprev") of the transport binding of the timeline whose
// address is exactly `address`; -1 when none is.
int FindTransportBinding(const VXTimeline& timeline, const std::string& address);

// Triggers every cue of the timeline (a section or marker used as cue, with a cue address)
// whose cue address is exactly `address`, as an OSC message does: a marker performs its action
// at once, a section moves the playhead just inside its start and applies its play state.
// Returns how many cues were triggered.
int TriggerOscCues(VXTimeline& timeline, const std::string& address);
