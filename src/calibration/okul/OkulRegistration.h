// The Okul controller's registration (called from the calibration's registration).
#pragma once

class Registrar;

void RegisterOkulController(Registrar& registrar);
void UnregisterOkulController();
