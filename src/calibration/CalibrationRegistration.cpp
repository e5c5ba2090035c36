#include "calibration/CalibrationRegistration.h"

#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/wiring/Registrar.h"

std::unique_ptr<PoseSetupContent> CalibrationProjectorLink::MakePoseSetupContent()
{
    return std::make_unique<PoseSetupModel>();
}

void RegisterCalibration(Registrar& registrar)
{
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    RegisterOkulCameras(registrar);
    RegisterOkulCameraObject(registrar);
    registrar.Awaiting(ControllerRow::OkulController, "the Okul controller");
    registrar.Awaiting(ControllerRow::LensCalibrator, "the lens calibrator");
    registrar.Awaiting(UpdateRow::Okul, "the Okul controller");
    registrar.Awaiting(UpdateRow::LensCalibration, "the lens calibrator");
}

void UnregisterCalibration()
{
    UnregisterOkulCameraObject();
    SetProjectorCalibrationLink(nullptr);
}

void RegisterCalibrationV2(Registrar& registrar)
{
    RegisterOkulV2(registrar);
    registrar.Awaiting(ControllerRow::BlendController, "the autoblend controller");
    registrar.Awaiting(UpdateRow::Autoblend, "the autoblend controller");
}

void UnregisterCalibrationV2() { UnregisterOkulV2(); }
