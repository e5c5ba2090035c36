// What the device controller and the device sources ask of the shell: the QA option that
// leaves the machine entries out of "Devices", the busy message of deferred removals, the
// pending project command, and the Preferences window's device refresh.
#pragma once

void BindDeviceAppLinks();
void UnbindDeviceAppLinks();
