#include "devices/cameras/CamerasRegistration.h"

#include "calibration/cameras/OkulLensData.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/cameras/CameraDiscovery.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "platform/sdk/vimba/VimbaSystem.h"

namespace
{
// The calibration cameras' libraries go down with the program even while a camera node still
// holds them (the nodes are disabled and removed after this).
void ShutDownCalibrationCameraLibraries()
{
    OkulCameraLibrary& library = OkulCameraLibrary::Get();
    if (!library.LibrariesStarted) return;
    vxdaheng::GetGalaxySystem().Uninit();
    vxvimba::GetVimbaSystem().Shutdown();
    library.LibrariesStarted = false;
}
}  // namespace

void RegisterCameras(Registrar& registrar)
{
    // The camera devices of the Devices window, one maker each.

    registrar.Awaiting(ControllerRow::PrimeDiscovery, "the OptiTrack camera receiver");
    registrar.Awaiting(ControllerRow::SickDiscovery, "the SICK Visionary camera receiver");
    registrar.Update(UpdateRow::CameraDiscovery, [] { JoinFinishedCameraDiscoveries(); });
    registrar.Shutdown(ShutdownRow::CalibrationCameras, [] { ShutDownCalibrationCameraLibraries(); });
    registrar.Shutdown(ShutdownRow::CameraDiscovery, [] { FreeCameraDiscoveryLists(); });
}

void UnregisterCameras()
{
    for (int32_t type : {DeviceType_ZedReceiver, DeviceType_RealSenseReceiver, DeviceType_DepthAiReceiver,
                         DeviceType_PrimeCameraReceiver, DeviceType_SickVisionaryReceiver,
                         DeviceType_DirectShowCapture})
        RegisterDeviceMaker(type, nullptr);
    ClearCameraDiscoveries();
}
