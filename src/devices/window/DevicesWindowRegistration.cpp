// What the Devices window plugs into the program: the undo handlers of object kind 3 (devices
// and the window's comments), the window's body at step 19 of the tool-window pass, and, until
// the device controller (which derives from the window) is there, a window of its own made at
// the controller's row of the creation order.
#include "devices/window/DevicesWindowRegistration.h"

#include "core/object/VXObject.h"
#include "core/wiring/Registrar.h"
#include "devices/window/VDevicesWindow.h"
#include "ui/ToolWindowsPass.h"

#include <memory>

namespace
{
std::unique_ptr<VDevicesWindow>& OwnWindow()
{
    static std::unique_ptr<VDevicesWindow> window;
    return window;
}
}  // namespace

void EnsureDevicesWindow()
{
    if (!GetDevicesWindow()) OwnWindow() = std::make_unique<VDevicesWindow>();
}

void RegisterDevicesWindow(Registrar& r)
{
    r.UndoHandlers(VXType_Device, ObjectUndoHandlers{ApplyDeviceUndoCreate, ApplyDeviceUndoRemove});
    r.Controller(ControllerRow::DeviceController, EnsureDevicesWindow);
    ToolWindowStep(kDevicesToolWindowStep).draw = [] {
        if (VDevicesWindow* window = GetDevicesWindow()) window->Draw();
    };
}

void UnregisterDevicesWindow()
{
    ToolWindowStep(kDevicesToolWindowStep) = ToolWindowStepSlots{};
    OwnWindow().reset();
}
