// Owner of the device nodes and of the device-source lists.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class DeviceController
{
public:
    void GenlockWait() {}
    void UpdateDeviceFrame() {}
    void DeferredRemovals() {}
    void UpdateDevices() {}
    void UpdateLateDevices() {}
    void ProcessRemovals() {}
    void DisableAll() {}
    void RemoveAllDevices() {}
};
