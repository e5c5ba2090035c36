// The Prime cameras' part of the cameras' registration: the discovery's controller, per-frame
// collection and shut-down, the Prime family's source scan and the device class 10037.
#pragma once

class Registrar;

void RegisterPrimeCameras(Registrar& registrar);
void UnregisterPrimeCameras();
