#include "devices/tracking/TrackingRegistration.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "stage/StageInspectorPieces.h"

void RegisterTrackingDeviceMakers()
{
    RegisterDeviceMaker(DeviceType_PsnReceiver, &MakeDevice<PSNReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnSender, &MakeDevice<PSNSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_OptiTrackReceiver, &MakeDevice<OptiTrackReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_NcamReceiver, &MakeDevice<NcamReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_StagePrecisionReceiver, &MakeDevice<StagePrecisionReceiverDeviceNode>);

    // The tracker-follow section lists the tracking devices by name.
    TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    hooks.name = [](VDeviceNode& device) { return device.NameText(); };
    hooks.type = [](VDeviceNode& device) { return device.DeviceType(); };
}

void UnregisterTrackingDevices() { GetTrackerDeviceHooks() = {}; }
