#include "calibration/CalibrationRegistration.h"

#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul/OkulSession.h"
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
    RegisterOkulController(registrar);
    registrar.Awaiting(ControllerRow::LensCalibrator, "the lens calibrator");
    registrar.Awaiting(UpdateRow::LensCalibration, "the lens calibrator");
}

void UnregisterCalibration()
{
    UnregisterOkulController();
    UnregisterOkulCameraObject();
    SetProjectorCalibrationLink(nullptr);
}

bool CalibrationProjectorLink::SetProjectorPattern(uint32_t projectorId, int32_t state)
{
    const std::shared_ptr<OkulCalibrateActor>& session = OkulSession();
    return session && session->SetProjectorPattern(projectorId, state);
}

int32_t CalibrationProjectorLink::EmptyProjectorFrames()
{
    const OkulController* okul = GetOkulController();
    return okul ? okul->ProjectorLoop.Value() : 0;
}

void RegisterCalibrationV2(Registrar& registrar)
{
    registrar.Awaiting(ControllerRow::OkulV2Controller, "the Okul v2 controller");
    registrar.Awaiting(ControllerRow::BlendController, "the autoblend controller");
    registrar.Awaiting(UpdateRow::OkulV2, "the Okul v2 controller");
    registrar.Awaiting(UpdateRow::Autoblend, "the autoblend controller");
}

void UnregisterCalibrationV2() {}
