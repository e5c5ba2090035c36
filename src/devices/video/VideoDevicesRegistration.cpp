#include "devices/video/VideoDevicesRegistration.h"

#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/unreal/UEDataDeviceNodes.h"

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();
    RegisterDeviceMaker(DeviceType_UeDataSender, &MakeDevice<UEDataSenderNode>);
    RegisterDeviceMaker(DeviceType_UeDataReceiver, &MakeDevice<UEDataReceiverNode>);

    // The frame waits for the genlock board's next frame here; with no board chosen as the
    // genlock source the frame runs on at once.
    registrar.Update(UpdateRow::GenlockWait, [] {});
}

void UnregisterVideoDevices() {}
