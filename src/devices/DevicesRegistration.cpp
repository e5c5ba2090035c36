#include "devices/DevicesRegistration.h"

#include "core/wiring/Registrar.h"
#include "devices/DeviceMakers.h"

// Each device family registers its makers here, one call per family.
void RegisterDevices(Registrar& registrar)
{
    (void)registrar;
}

void UnregisterDevices() { ClearDeviceMakers(); }
