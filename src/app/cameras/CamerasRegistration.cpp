#include "app/cameras/CamerasRegistration.h"

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "calibration/cameras/prime/PrimeCamerasRegistration.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/DeviceSourceList.h"
#include "devices/cameras/CameraDiscovery.h"
#include "app/cameras/CameraReadBindings.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceController.h"
#include "devices/cameras/directshow/DSCaptureDeviceNode.h"
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"
#include "devices/cameras/sick/SickVisionaryCameraReceiverDeviceNode.h"
#include "devices/cameras/sick/SickVisionaryDiscovery.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "platform/sdk/directshow/VideoCapture.h"
#include "platform/sdk/realsense/RealSenseSdk.h"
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
    // No stream runs across the libraries' shut-down: every reader stops (joins its capture
    // thread and closes its camera) before the handles go.
    for (OkulCameraKind kind : {OkulCameraKind_Daheng, OkulCameraKind_Vimba})
        for (OkulReader* reader : LiveOkulReadersOf(kind))
            if (reader->Streaming.load()) reader->StopStream();
    vxdaheng::GetGalaxySystem().Uninit();
    vxvimba::GetVimbaSystem().Shutdown();
    library.LibrariesStarted = false;
}

// The cameras attached here, per source family.
std::vector<DeviceSource> AttachedCameras(int family)
{
    // Every camera of these families hangs on this machine, so each is offered at this
    // machine's address: the run-on selector keeps one source per machine by that address.
    // The OAK camera's device id is in its name, where the device reads it.
    std::vector<std::string> names;
    if (family == DeviceFamily_Oak)
        for (const vxdepthai::DeviceInfo& d : vxdepthai::GetLibrary().Devices()) names.push_back(d.name + " (" + d.mxId + ")");
    else if (family == DeviceFamily_Zed)
    {
        std::vector<VDeviceNode*> zeds;
        if (DeviceController* controller = GetDeviceController()) controller->CollectDevicesByType(zeds, {DeviceType_ZedReceiver});
        names = ZedCameraSources(zeds);
    }
    else if (family == DeviceFamily_RealSense)
        names = RealSenseCameraSources();
    else if (family == DeviceFamily_DirectShow)
        names = VideoCaptureSources();
    std::vector<DeviceSource> found;
    for (size_t i = 0; i < names.size(); ++i)
        found.push_back({family == DeviceFamily_DirectShow ? std::to_string(i) : std::string(), names[i], LocalDataAddress()});
    return found;
}
}  // namespace

void RegisterCameras(Registrar& registrar)
{
    // The capture and depth-camera libraries are chosen before any device or scan reaches them.
    LogMessage("Devices", LogLevel_Info, "%s", vxcapture::SelectVideoCaptureLayerFromEnvironment().c_str());
    LogMessage("Devices", LogLevel_Info, "%s", vxrs::SelectRealSenseSdkFromEnvironment().c_str());

    // The camera devices of the Devices window, one maker each.
    RegisterDeviceMaker(DeviceType_PrimeCameraReceiver, &MakeDevice<PrimeCameraReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_DepthAiReceiver, &MakeDevice<DepthAICameraReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_SickVisionaryReceiver, &MakeDevice<SickVisionaryCameraReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_ZedReceiver, &MakeDevice<ZEDReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_RealSenseReceiver, &MakeDevice<RealSenseReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_DirectShowCapture, &MakeDevice<DSCaptureDeviceNode>);

    GetDeviceSourceScanners().attachedCameras = AttachedCameras;
    BindCameraReadLinks();

    registrar.Controller(ControllerRow::SickDiscovery, [] { InstallSickDiscovery(); });
    // The camera families whose scans run on threads of their own.
    DeviceSourceScanners& scanners = GetDeviceSourceScanners();
    scanners.startCameraScan = [](int family, std::vector<DeviceSource>&) {
        if (family == DeviceFamily_SickVisionary) StartSickScan();
    };
    scanners.cameraScanRunning = [](int family) { return family == DeviceFamily_SickVisionary && SickScanRunning(); };
    registrar.Update(UpdateRow::CameraDiscovery, [] { JoinFinishedCameraDiscoveries(); });
    registrar.Shutdown(ShutdownRow::CalibrationCameras, [] { ShutDownCalibrationCameraLibraries(); });
    registrar.Shutdown(ShutdownRow::CameraDiscovery, [] { FreeCameraDiscoveryLists(); });
    // Last: the Prime cameras' scan slots keep whatever the other families bound there and add
    // the Prime family's scan.
    RegisterPrimeCameras(registrar);
}

void UnregisterCameras()
{
    for (int32_t type : {DeviceType_ZedReceiver, DeviceType_RealSenseReceiver, DeviceType_DepthAiReceiver,
                         DeviceType_PrimeCameraReceiver, DeviceType_SickVisionaryReceiver,
                         DeviceType_DirectShowCapture})
        RegisterDeviceMaker(type, nullptr);
    UnregisterPrimeCameras();
    GetDeviceSourceScanners().attachedCameras = nullptr;
    GetDeviceSourceScanners().startCameraScan = nullptr;
    GetDeviceSourceScanners().cameraScanRunning = nullptr;
    UninstallSickDiscovery();
    UnbindCameraReadLinks();
    ClearCameraDiscoveries();
}
