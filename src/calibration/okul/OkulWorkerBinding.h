// The Okul controller's calibration worker and the application of its results: the worker of
// OkulWorker.h run over the controller's session and settings, its results kept until the
// controller's frame step applies them (OkulResults.h).
#pragma once

#include <functional>
#include <vector>

class OkulController;
class ViewportActor;
struct OkulCameraCalibrationPoint;

// Sets the controller's calibrationWorker and applyResults. Called once where the controller
// is made (its registration), after SetOkulController.
void BindOkulWorker(OkulController& controller);

// An Okul camera's 3DCal correspondences (camera pixels, world positions), appended; false when
// it has none. Bound by the camera kind, which owns the pose setup; unbound, "IncludeOkulPts"
// adds nothing.
using OkulCameraCalibrationPointsFn = std::function<bool(ViewportActor&, std::vector<OkulCameraCalibrationPoint>&)>;
OkulCameraCalibrationPointsFn& OkulCameraCalibrationPointsLink();
