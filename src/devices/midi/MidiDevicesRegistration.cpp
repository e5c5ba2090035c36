#include "devices/midi/MidiDevicesRegistration.h"

#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/TimecodeReceivers.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "devices/midi/MIDISenderDeviceNode.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "platform_midi/MidiPorts.h"

MidiDeviceHooks& GetMidiDeviceHooks()
{
    static MidiDeviceHooks hooks;
    return hooks;
}

// The devices run in the device controller's steps: nothing to register but makers and links.
void RegisterMidiDevices()
{
    RegisterDeviceMaker(DeviceType_MidiReceiver, &MakeDevice<MIDIReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_MidiSender, &MakeDevice<MIDISenderDeviceNode>);
    // Timeline groups chase the timecode of the device collection's timecode receivers.
    GetTimecodeSourceDirectory().receiverDevices = ListTimecodeReceiverDevices;
    // The source scan lists the ports of the process's MIDI layer.
    DeviceSourceScanners& scanners = GetDeviceSourceScanners();
    scanners.midiInputs = [] { return vxplatform::ListMidiPortNames(vxplatform::MidiPortKind::Input); };
    scanners.midiOutputs = [] { return vxplatform::ListMidiPortNames(vxplatform::MidiPortKind::Output); };
}
