// The "Control by DMX" window: the control universe and the start channels of the master
// control, the output fades and the global variables.
#pragma once

class Registrar;

namespace vxdmx
{
class DMXController;

void DrawControlByDmxPanel(DMXController& dmx);

// The window's body at its step of the tool windows pass, the global-cue DMX base the cue list
// reads, and the show control's undo kinds and timecode inputs, as the DMX registration binds
// them.
void RegisterDmxShowControl(Registrar& r);
void UnregisterDmxShowControl();
}  // namespace vxdmx
