#include "devices/DevicesRegistration.h"

#include "core/wiring/Registrar.h"
#include "devices/DeviceMakers.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/tracking/TrackingRegistration.h"

// Each device family registers its makers here, one call per family.
void RegisterDevices(Registrar& registrar)
{
    (void)registrar;
    RegisterTrackingDeviceMakers();
    RegisterNdiDeviceMakers();
}

void UnregisterDevices()
{
    UnregisterTrackingDevices();
    ClearDeviceMakers();
}
