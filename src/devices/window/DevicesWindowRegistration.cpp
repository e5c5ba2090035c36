// What the Devices window plugs into the program: the undo handlers of object kind 3 (devices
// and the window's comments), the window's body at step 19 of the tool-window pass, and, until
// the device controller (which derives from the window) is there, a window of its own made at
// the controller's row of the creation order.
#include "devices/window/DevicesWindowRegistration.h"

#include "core/object/VXObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/VDeviceNode.h"
#include "core/wiring/Registrar.h"
#include "devices/window/VDevicesWindow.h"
#include "ui/ToolWindowsPass.h"

#include <memory>
#include <string>
#include <vector>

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
    // The object model's lists and the undo records find devices through these; the device
    // framework sets the same when it is registered.
    if (!UpwardCast<VDeviceNode>::fn)
    {
        UpwardCast<VDeviceNode>::fn = [](VXObject* o) { return dynamic_cast<VDeviceNode*>(o); };
        UpwardCast<VDeviceNode>::toObject = [](VDeviceNode* d) { return static_cast<VXObject*>(d); };
    }
    // New and pasted devices are named against the devices of the scene.
    SetObjectNameSource(VXType_Device, [] {
        std::vector<std::string> names;
        for (VDeviceNode* d : DevicesOfScene())
            if (d) names.push_back(d->NameText());
        return names;
    });
    r.UndoHandlers(VXType_Device, ObjectUndoHandlers{ApplyDeviceUndoCreate, ApplyDeviceUndoRemove});
    r.Controller(ControllerRow::DeviceController, [] { EnsureDevicesWindow(); });
    ToolWindowStep(kDevicesToolWindowStep).draw = [] {
        if (VDevicesWindow* window = GetDevicesWindow()) window->Draw();
    };
}

void UnregisterDevicesWindow()
{
    SetObjectNameSource(VXType_Device, nullptr);
    ToolWindowStep(kDevicesToolWindowStep) = ToolWindowStepSlots{};
    OwnWindow().reset();
}
