// The "DMX in" tool window: the root input nodes, then the "DMX" header with the selected
// interface, the timecode inputs and the patching of layers.
#pragma once

namespace vxdmx
{
class DMXController;

inline constexpr int kDmxInWindow = 6;       // window registry row "DMX IN"
inline constexpr int kDmxInToolWindowStep = 24;

void DrawDmxInWindowBody();
// The "DMX" header of the window (everything below the node table).
void DrawDmxInDataPanel(DMXController& dmx);
}  // namespace vxdmx
