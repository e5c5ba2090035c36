// Stand-ins of the Devices window for parts not in the program yet (see the .cpp).
#pragma once

class Registrar;

// The "Devices" section, unless another registration declared it already.
void RegisterDevicesWindowStandIns(Registrar& registrar);
// A maker for the OSC receiver's type while none is registered.
void RegisterStandInDeviceMakers();
