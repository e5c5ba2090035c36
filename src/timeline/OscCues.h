// What an OSC message that reached the program does to one timeline's cues and transport:
// the addresses it is compared with, and the trigger of the sections and markers it names.
#pragma once

#include <string>

class VMarker;
class VXSection;
class VXTimeline;

// The position (0 "play" ... 6 "jumpprev") of the transport binding of the timeline whose
// address is exactly `address`; -1 when none is.
int FindTransportBinding(const VXTimeline& timeline, const std::string& address);

// Triggers every cue of the timeline (a section or marker used as cue, with a cue address)
// whose cue address is exactly `address`, as an OSC message does: a marker performs its action
// at once, a section moves the playhead just inside its start and applies its play state.
// Returns how many cues were triggered.
int TriggerOscCues(VXTimeline& timeline, const std::string& address);

// One cue triggered as an OSC message does it, with its log line: a marker re-arms the others
// and performs its action; a section re-arms every marker, moves the playhead just inside its
// start and applies its play state. Both engage the timeline's silent mode first.
void TriggerMarkerCue(VXTimeline& timeline, VMarker& marker);
void TriggerSectionCue(VXTimeline& timeline, VXSection& section);
// What a section cue does to its timeline, whoever triggered it (OSC, a lighting desk): silent
// mode, every marker re-armed, the editor brought to the jump when it keeps the playhead in
// view, the playhead just inside the section's start and the section's play state.
void JumpToSectionCue(VXTimeline& timeline, const VXSection& section);
