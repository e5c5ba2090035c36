// The calibration's registration: the Okul calibration (cameras, pose setups, the Okul run,
// the lens calibrator) and the Okul v2 calibration with the autoblend. Each declares on the
// registrar what it adds; what is not there yet is declared awaiting by name.
#pragma once

#include "stage/objects/ProjectorCalibrationLink.h"

class Registrar;

class CalibrationProjectorLink : public ProjectorCalibrationLink
{
public:
    // A pose setup's members are held by the pose setup model.
    std::unique_ptr<PoseSetupContent> MakePoseSetupContent() override;
    // A projector's report reaches the running Okul session; its "Empty frames" setting.
    bool SetProjectorPattern(uint32_t projectorId, int32_t state) override;
    int32_t EmptyProjectorFrames() override;
};

// The Okul calibration: installs the link above as the projector calibration link; the
// unregistration puts the default link back.
void RegisterCalibration(Registrar& registrar);
void UnregisterCalibration();

// The Okul v2 calibration and the autoblend.
void RegisterCalibrationV2(Registrar& registrar);
void UnregisterCalibrationV2();
