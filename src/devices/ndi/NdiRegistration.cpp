/*
 * Registers the maker that builds an NDIReceiverDeviceNode for the NDI receiver device type.
 */
#include "devices/ndi/NdiRegistration.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"

void RegisterNdiDeviceMakers() { RegisterDeviceMaker(DeviceType_NdiReceiver, &MakeDevice<NDIReceiverDeviceNode>); }
