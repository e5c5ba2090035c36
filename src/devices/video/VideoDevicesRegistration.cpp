#include "devices/video/VideoDevicesRegistration.h"

#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/video/blackmagic/BlackmagicRegistration.h"
#include "devices/video/blackmagic/BlackmagicReceiverDeviceNode.h"

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();
    RegisterDeviceMaker(DeviceType_BlackmagicReceiver, &MakeDevice<BlackmagicReceiverDeviceNode>);
    // The capture cards' library is chosen, and their scan bound, before a device or scan needs them.
    RegisterBlackmagicCards();

    // The frame waits for the genlock board's next frame here; with no board chosen as the
    // genlock source the frame runs on at once.
    registrar.Update(UpdateRow::GenlockWait, [] {});
}

void UnregisterVideoDevices()
{
    RegisterDeviceMaker(DeviceType_BlackmagicReceiver, nullptr);
    UnregisterBlackmagicCards();
}
