#include "devices/tracking/TrackingRegistration.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "stage/StageInspectorPieces.h"

void RegisterTrackingDeviceMakers()
{
    RegisterDeviceMaker(DeviceType_StypeReceiver, &MakeDevice<StypeReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_FreeDReceiver, &MakeDevice<FreeDReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_MoSysReceiver, &MakeDevice<MoSysReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnReceiver, &MakeDevice<PSNReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_PsnSender, &MakeDevice<PSNSenderDeviceNode>);

    // The tracker-follow section lists the tracking devices by name.
    TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    hooks.name = [](VDeviceNode& device) { return device.NameText(); };
    hooks.type = [](VDeviceNode& device) { return device.DeviceType(); };
}

void UnregisterTrackingDevices() { GetTrackerDeviceHooks() = {}; }
