#include "devices/midi/MidiDevicesRegistration.h"

#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/TimecodeReceivers.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "devices/midi/MIDISenderDeviceNode.h"
#include "devices/midi/MidiDeviceHooks.h"

MidiDeviceHooks& GetMidiDeviceHooks()
{
    static MidiDeviceHooks hooks;
    return hooks;
}

void RegisterMidiDevices(Registrar& registrar)
{
    (void)registrar;  // the devices run in the device controller's steps
    RegisterDeviceMaker(DeviceType_MidiReceiver, &MakeDevice<MIDIReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_MidiSender, &MakeDevice<MIDISenderDeviceNode>);
    // Timeline groups chase the timecode of the device collection's timecode receivers.
    GetTimecodeSourceDirectory().receiverDevices = ListTimecodeReceiverDevices;
}

void UnregisterMidiDevices()
{
    RegisterDeviceMaker(DeviceType_MidiReceiver, nullptr);
    RegisterDeviceMaker(DeviceType_MidiSender, nullptr);
    GetTimecodeSourceDirectory().receiverDevices = nullptr;
}
