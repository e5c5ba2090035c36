// The timecode receivers among the project's devices (audio LTC receivers and MIDI
// receivers), as the timeline groups' source list offers them.
#pragma once

#include "timeline/TimecodeSource.h"

#include <vector>

// Every device of the scene root's device collection that is a timecode receiver, in
// collection order.
std::vector<TimecodeDeviceSource*> ListTimecodeReceiverDevices();
