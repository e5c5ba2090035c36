// The body of MakeDevice, for the registration files of the device families.
#pragma once

#include "core/object/MasterObjectList.h"
#include "devices/DeviceMakers.h"

template <class T>
VDeviceNode* MakeDevice(uint32_t requestedId, const glm::vec2& position)
{
    return CreateObject<T>(requestedId, position);
}
