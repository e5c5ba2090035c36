// The two root input nodes every machine presents to the lighting network, an Art-Net node
// "<machine>.ArtNet.In" and an sACN node "<machine>.sACN.In": their names, port lists,
// enabling and status as the "DMX in" window's "Nodes" table shows and edits them, and the
// DMX-in buffer they fill as the variables read it.
#pragma once

#include "variables/VariableDmxInput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxdmx
{
class DMXController;

// The local machine entry's name; the host name while there is no entry. Main thread.
std::string DmxInputMachineName();
// The same as the main thread last took it (RefreshDmxInputMachineName), for the send thread,
// which advertises it and must not read the machine list.
void RefreshDmxInputMachineName();
std::string LastDmxInputMachineName();
std::string ArtNetInNodeName();  // "<machine>.ArtNet.In"
std::string SacnInNodeName();    // "<machine>.sACN.In"

// "1 universe", "2 universes".
std::string DmxInUniverseCountText(std::size_t count);
// "Universes: 1, 2".
std::string DmxInUniverseListText(const std::vector<int32_t>& universes);

// A universe typed for an sACN input port: below 1 it becomes 1, above the buffer's last
// universe that one.
int32_t SacnInputUniverse(int32_t typed);

// The DMX controller's DMX-in universes as the variables read them (nothing while there is no
// controller or its buffers are freed).
const VariableDmxInputSource& ControllerDmxInput();

// The "Nodes" header of the "DMX in" window: the table of the two root input nodes and the
// sACN node's port set-up popup.
void DrawDmxInPanel(DMXController& dmx);
}  // namespace vxdmx
