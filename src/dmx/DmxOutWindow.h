// The "DMX out" window: the output-node table with the scan and "Add manually", the connection
// settings ("Send DMX" and its companions) and the live view of one outgoing universe.
#pragma once

#include <functional>

namespace vxdmx
{
class DMXController;

// What the window reaches above the DMX library.
struct DmxOutWindowLinks
{
    // "Open project preferences": the Project settings window on its DMX page.
    std::function<void()> openProjectSettingsDmxTab;
};
DmxOutWindowLinks& GetDmxOutWindowLinks();

// While sending, Art-Net or sACN receiving runs or a scan is in progress the node set-up is
// locked: addresses read-only, "Setup" disabled, "Add manually" a notice.
bool DmxNodesLocked(DMXController& dmx);
// The first activity of the lock's notice ("sending DMX", ...); empty when none runs.
const char* DmxRunningActivity(DMXController& dmx);

void DrawDmxNodesPanel();
void DrawDmxConnectionPanel();
// The whole window body: the two panels in order.
void DrawDmxOutWindow();
// Escape over the window: the data view's selected channel is cleared.
void ClearDmxOutSelection();

// The engine's "Send DMX" switch, which the window's checkbox and the Set data node share;
// false without a controller.
bool DmxSendSwitch();
void SetDmxSendSwitch(bool on);
}  // namespace vxdmx
