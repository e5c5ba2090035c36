// The camera input devices' part of start-up: the camera device makers, the camera discovery
// steps and the shut-down of the calibration cameras' libraries.
#pragma once

class Registrar;

void RegisterCameras(Registrar& registrar);
void UnregisterCameras();
