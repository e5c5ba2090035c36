// What the DMX input nodes plug in: the "DMX in" window, its Escape, the DMX-in buffer the
// variables read and the name the input nodes advertise.
#pragma once

class Registrar;

namespace vxdmx
{
class dmxStreamController;
}

void RegisterDmxInput(Registrar& registrar);
void UnregisterDmxInput();
// Called once the controller exists: the engine names its input nodes after this machine.
void BindDmxInputEngine(vxdmx::dmxStreamController& engine);
