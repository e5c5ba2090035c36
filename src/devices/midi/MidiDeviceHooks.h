// What the MIDI devices ask of the device controller: whether another running MIDI device
// has a port. Unset: no port counts as taken.
#pragma once

#include <functional>
#include <string>

class VDeviceNode;

struct MidiDeviceHooks
{
    // (the asking device, the port name) -> another running MIDI receiver or sender uses it.
    std::function<bool(const VDeviceNode&, const std::string&)> isPortUsedElsewhere;
};
MidiDeviceHooks& GetMidiDeviceHooks();
