#include "devices/tracking/TrackingRegistration.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "stage/StageInspectorPieces.h"

void RegisterTrackingDeviceMakers()
{
    RegisterDeviceMaker(DeviceType_PsnReceiver, &MakeDevice<PSNReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnSender, &MakeDevice<PSNSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_ViveTracker, &MakeDevice<ViveTrackerDeviceNode>);
    RegisterDeviceMaker(DeviceType_AntilatencyReceiver, &MakeDevice<AntilatencyReceiverDeviceNode>);

    // The tracker-follow section lists the tracking devices by name.
    TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    hooks.name = [](VDeviceNode& device) { return device.NameText(); };
    hooks.type = [](VDeviceNode& device) { return device.DeviceType(); };
}

void UnregisterTrackingDevices() { GetTrackerDeviceHooks() = {}; }
