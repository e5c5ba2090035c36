// The MIDI family of devices: the receiver's and sender's makers, the timecode receivers the
// timeline groups chase, and the MIDI port scan of the device sources.
#pragma once

void RegisterMidiDevices();
