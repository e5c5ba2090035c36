#include "calibration/CalibrationRegistration.h"

#include "calibration/autoblend/AutoblendRegistration.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/lens/LensRegistration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/wiring/Registrar.h"

std::unique_ptr<PoseSetupContent> CalibrationProjectorLink::MakePoseSetupContent()
{
    return std::make_unique<PoseSetupModel>();
}

std::shared_ptr<NodeTexture> CalibrationProjectorLink::AutoblendMap(VProjector& projector)
{
    return AutoblendMapOf(projector);
}

bool CalibrationProjectorLink::MuteAllAutoblendNodes() { return AutoblendNodesMuted(); }

void RegisterCalibration(Registrar& registrar)
{
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    RegisterOkulCameras(registrar);
    RegisterOkulCameraObject(registrar);
    registrar.Awaiting(ControllerRow::OkulController, "the Okul controller");
    RegisterLensCalibrator(registrar);
    registrar.Awaiting(UpdateRow::Okul, "the Okul controller");
}

void UnregisterCalibration()
{
    UnregisterLensCalibrator();
    UnregisterOkulCameraObject();
    SetProjectorCalibrationLink(nullptr);
}

void RegisterCalibrationV2(Registrar& registrar)
{
    registrar.Awaiting(ControllerRow::OkulV2Controller, "the Okul v2 controller");
    registrar.Awaiting(UpdateRow::OkulV2, "the Okul v2 controller");
    RegisterAutoblend(registrar);
}

void UnregisterCalibrationV2() { UnregisterAutoblend(); }
