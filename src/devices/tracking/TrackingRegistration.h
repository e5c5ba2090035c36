// The tracking devices' part of start-up: their makers and the stage's tracker-follow hooks.
#pragma once

void RegisterTrackingDeviceMakers();
void UnregisterTrackingDevices();
