// The lens calibrator's place in the program: made with the controllers, stepped in the
// update, drawn as the "Lens calibrate" tool window.
#pragma once

class Registrar;

void RegisterLensCalibrator(Registrar& registrar);
void UnregisterLensCalibrator();
