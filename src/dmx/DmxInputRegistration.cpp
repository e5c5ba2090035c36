#include "dmx/DmxInputRegistration.h"

#include "core/wiring/Registrar.h"
#include "dmx/DmxInWindow.h"
#include "dmx/DmxInputNodes.h"
#include "dmx/DmxPatching.h"
#include "dmx/DmxStreamController.h"
#include "variables/VariableDmxInput.h"
#include "ui/ToolWindowsPass.h"

void RegisterDmxInput(Registrar& registrar)
{
    registrar.WindowBody(vxdmx::kDmxInWindow, [] { vxdmx::DrawDmxInWindowBody(); });
    ToolWindowStep(vxdmx::kDmxInToolWindowStep).escape = [] { vxdmx::ClearDmxInSelection(); };
    // The variables read the controller's DMX-in universes in place.
    GetVariableDmxInput().SetSource(&vxdmx::ControllerDmxInput());
    // The name the nodes advertise follows the local machine entry, taken once a frame.
    registrar.Update(UpdateRow::Dmx, [] { vxdmx::RefreshDmxInputMachineName(); });
}

void UnregisterDmxInput()
{
    GetVariableDmxInput().SetSource(nullptr);
    ToolWindowStep(vxdmx::kDmxInToolWindowStep).escape = nullptr;
    vxdmx::GetDmxInWindowState() = vxdmx::DmxInWindowState{};
}

void BindDmxInputEngine(vxdmx::dmxStreamController& engine)
{
    vxdmx::RefreshDmxInputMachineName();
    engine.localMachineName = [] { return vxdmx::LastDmxInputMachineName(); };
}
