// The device framework's part of start-up: the device makers, the controllers and the
// per-frame steps of the devices.
// Listed in app/SubsystemRegistrations.cpp once every seam of the subsystem is bound: a
// registered subsystem counts as built, and the wiring test then asks for all its seams.
#pragma once

class Registrar;

void RegisterDevices(Registrar& registrar);
void UnregisterDevices();
