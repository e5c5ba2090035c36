#include "calibration/okulcamera/OkulCameraObjectRegistration.h"

#include "calibration/cameras/OkulDeviceItem.h"
#include "calibration/okul/OkulWorker.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/okulcamera/CalibrateOkulCameraNode.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "stage/StageObjectJson.h"
#include "panels/StageObjectCreation.h"

namespace
{
// What a camera reads of its device: the camera nodes' own operations; the frame is copied on
// the main thread, where the node fills it.
OkulCameraDeviceLink DeviceLink()
{
    OkulCameraDeviceLink link;
    link.asDevice = [](VXObject* o) { return dynamic_cast<OkulDeviceItem*>(o); };
    link.resolution = [](OkulDeviceItem& d) { return d.GetResolution(); };
    link.frameCounter = [](OkulDeviceItem& d) { return d.GetFrameCounter(); };
    link.copyFrame = [](OkulDeviceItem& d, cv::Mat& out) {
        if (d.Frame.empty()) return false;
        out = d.Frame.clone();
        return true;
    };
    link.textureCounter = [](OkulDeviceItem& d) { return d.GetPreviewCount(); };
    link.texture = [](OkulDeviceItem& d) { return d.GetTexture(); };
    link.requestFrame = [](OkulDeviceItem& d) { return d.RequestFrame(); };
    link.refreshTexture = [](OkulDeviceItem& d) { d.RefreshPreview(); };
    link.drawSettings = [](OkulDeviceItem& d) { d.DrawSettings(); };
    link.name = [](OkulDeviceItem& d) { return d.NameText(); };
    return link;
}

// What a camera adds to the Okul calibration's points when "IncludeOkulPts" is on: the pairs
// of its own pose setup, at the camera's pixels, when there are at least six.
bool CameraCalibrationPoints(ViewportActor& camera, std::vector<OkulCameraCalibrationPoint>& points)
{
    auto* device = dynamic_cast<VpCaptureDevice*>(&camera);
    PoseEstimationSetup* setup = device ? device->GetPoseSetup() : nullptr;
    std::vector<glm::vec2> pixels;
    std::vector<glm::vec3> world;
    if (!setup || !BuildPoseCorrespondences(*setup, pixels, world)) return false;
    for (std::size_t i = 0; i < pixels.size() && i < world.size(); ++i) points.push_back({pixels[i], world[i]});
    return true;
}
}  // namespace

void RegisterOkulCameraObject(Registrar& registrar)
{
    (void)registrar;
    GetOkulCameraDeviceLink() = DeviceLink();
    OkulCameraCalibrationPointsLink() = CameraCalibrationPoints;
    // From a file, an undo record or a paste: the pose setup the JSON holds, then the camera;
    // the factory reads the rest.
    RegisterStageObjectMaker(ViewportActorType_Okul,
                             StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue& json) {
                                                  PoseEstimationSetup* setup = VOkulCamera::CreatePoseSetupFromJson(json);
                                                  return static_cast<ViewportActor*>(
                                                      CreateObject<VOkulCamera>(id, position, setup));
                                              },
                                              false});
    // From the add menu and the toolbar: a camera with a fresh pose setup.
    SetNewStageObjectMaker(ViewportActorType_Okul,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) -> ViewportActor* {
                               return CreateObject<VOkulCamera>(id, position);
                           });
    RegisterLayerNodeMaker(kCalibrateOkulCameraNodeType, &MakeCalibrateOkulCameraNode);
}

void UnregisterOkulCameraObject()
{
    GetOkulCameraDeviceLink() = OkulCameraDeviceLink{};
    OkulCameraCalibrationPointsLink() = nullptr;
    UnregisterStageObjectMaker(ViewportActorType_Okul);
    SetNewStageObjectMaker(ViewportActorType_Okul, nullptr);
    UnregisterLayerNodeMaker(kCalibrateOkulCameraNodeType, &MakeCalibrateOkulCameraNode);
}
