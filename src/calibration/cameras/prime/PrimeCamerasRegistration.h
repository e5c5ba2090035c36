// The Prime cameras' part of the cameras' registration: the discovery's controller, per-frame
// collection and shut-down, and the Prime family's source scan. The device class 10037 has its
// maker line beside the other camera devices'.
#pragma once

class Registrar;

void RegisterPrimeCameras(Registrar& registrar);
void UnregisterPrimeCameras();
