#include "nodes/devices/DeviceNodesRegistration.h"

#include "core/wiring/Registrar.h"
#include "devices/VDeviceNode.h"
#include "nodes/devices/CameraReadNodes.h"
#include "nodes/devices/DeviceControlNodesRegistration.h"
#include "nodes/devices/midi/MidiNodesRegistration.h"
#include "nodes/devices/OscNodes.h"
#include "nodes/devices/NetworkMessageNodes.h"
#include "nodes/devices/PsnNodes.h"
#include "nodes/devices/TrackerReadNodes.h"
#include "nodes/devices/UEDataNodes.h"
#include "nodes/devices/dmx/DmxByUvNode.h"
#include "nodes/devices/dmx/DmxChannelNodes.h"
#include "nodes/logic/data/ObjectDataDeviceLinks.h"

// Each device family's nodes add their makers here, one call per family.
void RegisterDeviceNodes(Registrar& registrar)
{
    (void)registrar;  // no program steps of their own: the nodes run inside node windows
    RegisterMidiDeviceNodes();
    RegisterOscNodeMakers();
    RegisterNetworkMessageNodeMakers();
    RegisterDeviceControlNodes();
    RegisterPsnNodeMakers();
    RegisterTrackerReadNodeMakers();
    RegisterCameraReadNodeMakers();
    RegisterUEDataNodeMakers();
    RegisterDmxChannelNodeMakers();
    RegisterDmxByUvNodeMaker();
    // The Get data node's device kinds: the name, picture, the user's wish and whether it runs.
    GetObjectDataDeviceLinks().read = [](VDeviceNode& device, ObjectDataDeviceReading& out) {
        out.name = device.NameText();
        out.texture = device.GetTexture();
        out.enabled = device.Running.Value();
        out.active = device.IsRunning();
        return true;
    };
}

void UnregisterDeviceNodes()
{
    UnregisterMidiDeviceNodes();
    UnregisterNetworkMessageNodeMakers();
    UnregisterDeviceControlNodes();
    UnregisterDmxChannelNodeMakers();
    UnregisterDmxByUvNodeMaker();
    UnregisterTrackerReadNodeMakers();
    UnregisterCameraReadNodeMakers();
    GetObjectDataDeviceLinks() = ObjectDataDeviceLinks();
}
