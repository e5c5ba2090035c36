/*
 * Ties the OSC receiver and sender type ids to the makers that construct their nodes; registration
 * happens when the function is called.
 */
#include "devices/network/OscDeviceMakers.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"

void RegisterOscDeviceMakers()
{
    RegisterDeviceMaker(DeviceType_OscReceiver, MakeDevice<OSCReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_OscSender, MakeDevice<OSCSenderDeviceNode>);
}
