// The Devices window's part of the devices' registration.
#pragma once

class Registrar;

void RegisterDevicesWindow(Registrar& registrar);
void UnregisterDevicesWindow();
// Makes the process's Devices window when no device controller made one.
void EnsureDevicesWindow();
