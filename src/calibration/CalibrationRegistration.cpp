#include "calibration/CalibrationRegistration.h"

#include "calibration/pose/PoseSetupModel.h"

std::unique_ptr<PoseSetupContent> CalibrationProjectorLink::MakePoseSetupContent()
{
    return std::make_unique<PoseSetupModel>();
}

void RegisterCalibration() { SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>()); }

void UnregisterCalibration() { SetProjectorCalibrationLink(nullptr); }
