/*
 * Draws the DMX input window: the body fetches the controller for each draw and passes it by
 * reference to the two panels.
 */
#include "dmx/DmxInWindow.h"

#include "dmx/DmxController.h"
#include "dmx/DmxInputNodes.h"
#include "dmx/DmxPatching.h"
#include "dmx/DmxTimecodeInputs.h"

#include <imgui.h>

namespace vxdmx
{
void DrawDmxInDataPanel(DMXController& dmx)
{
    if (!ImGui::CollapsingHeader("DMX", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Text("Selected NIC: %s", dmx.Network().receiverIp.c_str());
    DrawDmxTimecodeInputs(dmx);
    DrawDmxInPatchPanel(dmx);
}

void DrawDmxInWindowBody()
{
    DMXController* dmx = GetDmxController();
    // Without a controller there is nothing to dereference, so a note replaces both panels.
    if (!dmx)
    {
        ImGui::TextDisabled("DMX is not running.");
        return;
    }
    DrawDmxInPanel(*dmx);
    DrawDmxInDataPanel(*dmx);
}
}  // namespace vxdmx
