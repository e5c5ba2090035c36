// The MIDI device I/O nodes' makers (types 40, 131, 170, 171).
#pragma once

void RegisterMidiDeviceNodes();
void UnregisterMidiDeviceNodes();
