// The calibration's side of what projectors ask of it: the link the calibration installs.
#pragma once

#include "stage/objects/ProjectorCalibrationLink.h"

class CalibrationProjectorLink : public ProjectorCalibrationLink
{
public:
    // A pose setup's members are held by the pose setup model.
    std::unique_ptr<PoseSetupContent> MakePoseSetupContent() override;
};

// Installs the link above as the projector calibration link; the unregistration puts the
// default link back.
void RegisterCalibration();
void UnregisterCalibration();
