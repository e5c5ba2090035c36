#include "devices/SendNodeControls.h"

#include "devices/VDeviceNode.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"

#include <imgui.h>

void SendNodeControls(VDeviceNode& device)
{
    bool running = device.Running.Value();
    if (ImGui::Checkbox("Send", &running)) device.Running.Set(running);
    NodeBodySeparator();
    if (device.Running.Value())
        TextPaletteColor(3, "Sending");
    else
        TextPaletteColor(6, "Inactive");
}
