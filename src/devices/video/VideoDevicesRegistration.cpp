#include "devices/video/VideoDevicesRegistration.h"

#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/video/deltacast/DeltacastDeviceNode.h"
#include "devices/video/deltacast/DeltacastGenlock.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceController.h"
#include "platform/sdk/deltacast/DeltacastSdk.h"

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();
    RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeDeltacastReceiver);

    // Deltacast boards: the library in use (chosen before any device reaches it). The frame
    // waits for the genlock board's next frame here; with no board chosen as the genlock
    // source the frame runs on at once.
    LogMessage("Devices", LogLevel_Info, "%s", vxdc::SelectDeltacastSdkFromEnvironment().c_str());
    registrar.Update(UpdateRow::GenlockWait, [] { deltacast::ProgramGenlockWait().Step(GetDeviceController()); });
}

void UnregisterVideoDevices() {}
