// The Okul controller's registration (called from the calibration's registration).
#pragma once

class Registrar;

void RegisterOkulController(Registrar& registrar);
void UnregisterOkulController();
// Whether the cluster's word that the Primary is gone reaches the calibration.
bool OkulPrimaryGoneLinkBound();
