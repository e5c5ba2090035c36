#include "devices/network/NetworkDeviceSupport.h"

#include "core/util/LogMessage.h"
#include "devices/VDeviceNode.h"
#include "ui/NumericFields.h"

#include <imgui.h>

void RunDeviceEnableStep(VDeviceNode& device, bool isOpen, const std::function<bool()>& open,
                         const std::function<void()>& perFrame)
{
    const bool enabled = device.EnabledState.load();
    if (enabled && !isOpen)
    {
        if (!open())
        {
            device.EnabledState = false;
            device.Running.Set(false);
        }
    }
    else if (enabled && isOpen)
    {
        if (perFrame) perFrame();
    }
    else if (!enabled && isOpen)
        device.Disable();
    device.EnabledState = device.Running.Value();
}

void DrawDevicePortField(VDeviceNode& device, const char* label)
{
    int port = device.Port.Value();
    if (InputIntStepperRange(label, &port, 0, 65535)) device.Port.Store(port);
    if (ImGui::IsItemDeactivatedAfterEdit()) device.Port.Commit();
}

void NoteDeviceDisabled(VDeviceNode& device)
{
    device.EnabledState = false;
    LogMessage("Device", LogLevel_Info, "\"%s\" disabled", device.NameText().c_str());
    device.nodeFlags &= ~DeviceFlag_RunsElsewhere;
}
