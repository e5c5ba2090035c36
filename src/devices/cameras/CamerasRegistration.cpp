#include "devices/cameras/CamerasRegistration.h"

#include "calibration/cameras/OkulLensData.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/DeviceSourceList.h"
#include "devices/cameras/CameraDiscovery.h"
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "platform/sdk/depthai/DepthAiLibrary.h"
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

// The cameras attached here, per source family, as (address, name).
std::vector<std::pair<std::string, std::string>> AttachedCameras(int family)
{
    std::vector<std::pair<std::string, std::string>> found;
    if (family == DeviceFamily_Oak)
        for (const vxdepthai::DeviceInfo& d : vxdepthai::GetLibrary().Devices())
            found.emplace_back(d.mxId, d.name + " (" + d.mxId + ")");
    return found;
}
}  // namespace

void RegisterCameras(Registrar& registrar)
{
    // The camera devices of the Devices window, one maker each.
    RegisterDeviceMaker(DeviceType_DepthAiReceiver, &MakeDevice<DepthAICameraReceiverDeviceNode>);

    GetDeviceSourceScanners().attachedCameras = AttachedCameras;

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
    GetDeviceSourceScanners().attachedCameras = nullptr;
    ClearCameraDiscoveries();
}
