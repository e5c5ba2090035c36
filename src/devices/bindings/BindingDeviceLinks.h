// What the bindings ask of the OSC and MIDI receiver devices. The bindings walk the scene
// root's device collection themselves (type and Running come from the device base); what only
// the receiver classes know is reached through these links, which the receivers' registration
// binds. Unbound, a receiver holds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VDeviceNode;
struct OscMessage;

struct BindingDeviceLinks
{
    // A running OSC receiver (device type 10010): the first message of its delivered frame
    // addressed to `address`, by that text or by an address pattern that matches it
    // (OSCReceiverDeviceNode::FindMessage); false when none.
    std::function<bool(VDeviceNode& receiver, const std::string& address, OscMessage& out)> findOscMessage;
    // A running MIDI receiver (device type 10020): true when the frame snapshot of its latest
    // message holds control-change number `control` (a message count of 0 or more), with the
    // snapshot's value.
    std::function<bool(VDeviceNode& receiver, int32_t control, int32_t& value)> midiControlValue;
};

BindingDeviceLinks& GetBindingDeviceLinks();
