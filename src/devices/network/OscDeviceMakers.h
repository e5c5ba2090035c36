// The makers of the OSC receiver and sender devices.
#pragma once

void RegisterOscDeviceMakers();
