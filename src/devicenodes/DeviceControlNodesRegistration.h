// The makers of the device control, key, timecode and PJLink command nodes (types 31, 32, 49,
// 62, 69, 97, 98, 104, 156 and 187).
#pragma once

void RegisterDeviceControlNodes();
void UnregisterDeviceControlNodes();
