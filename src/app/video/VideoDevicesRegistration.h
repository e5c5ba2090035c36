// The video devices' part of start-up: the makers of the video input and output devices (NDI,
// Spout, capture boards, Unreal Engine texture share and data) and their frame steps.
#pragma once

class Registrar;

void RegisterVideoDevices(Registrar& registrar);
void UnregisterVideoDevices();
