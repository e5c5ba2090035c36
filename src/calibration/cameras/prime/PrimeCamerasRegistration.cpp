#include "calibration/cameras/prime/PrimeCamerasRegistration.h"

#include "calibration/cameras/prime/PrimeReader.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/cameras/CameraDiscovery.h"
#include "platform/sdk/primecamera/PrimeCameraSdk.h"

void RegisterPrimeCameras(Registrar& r)
{
    r.Controller(ControllerRow::PrimeDiscovery, [] {
        // Under "Devices", beside the other camera libraries' choice lines.
        LogMessage("Devices", LogLevel_Info, "%s", vxprime::SelectPrimeCameraSdkFromEnvironment().c_str());
        PrimeCameraSystem::Get();
    });
    // The ended discovery's cameras reach the readers, devices and sources in the update's
    // camera-discovery step, on the main thread; the shut-down frees them.
    AddCameraDiscovery({"Prime camera discovery", [] { PrimeCameraSystem::Get().Collect(); },
                        [] { PrimeCameraSystem::Get().Shutdown(); }});

    // The scan slots serve the Prime family and hand every other family to what was bound
    // before (the SICK cameras share them).
    DeviceSourceScanners& scanners = GetDeviceSourceScanners();
    auto otherStart = scanners.startCameraScan;
    scanners.startCameraScan = [otherStart](int family, std::vector<DeviceSource>& list) {
        if (family == DeviceFamily_Prime)
            PrimeCameraSystem::Get().StartDiscovery(&list);
        else if (otherStart)
            otherStart(family, list);
    };
    auto otherRunning = scanners.cameraScanRunning;
    scanners.cameraScanRunning = [otherRunning](int family) {
        if (family == DeviceFamily_Prime) return PrimeCameraSystem::Get().DiscoveryHeld();
        return otherRunning ? otherRunning(family) : false;
    };
}

void UnregisterPrimeCameras()
{
    RemoveCameraDiscovery("Prime camera discovery");
    PrimeCameraSystem::Get().Shutdown();
    RegisterDeviceMaker(DeviceType_PrimeCameraReceiver, nullptr);
    GetDeviceSourceScanners().startCameraScan = nullptr;
    GetDeviceSourceScanners().cameraScanRunning = nullptr;
    vxprime::SetCameraManager(nullptr);
}
