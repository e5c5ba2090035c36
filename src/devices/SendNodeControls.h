// The box controls that the sending devices share (MIDI, UDP, PosiStageNet and Unreal Engine
// data senders): a "Send" checkbox bound to Running and the state text.
#pragma once

class VDeviceNode;

void SendNodeControls(VDeviceNode& device);
