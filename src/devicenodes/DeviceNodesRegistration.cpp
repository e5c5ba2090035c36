#include "devicenodes/DeviceNodesRegistration.h"

#include "core/wiring/Registrar.h"
#include "devices/VDeviceNode.h"
#include "devicenodes/CameraReadNodes.h"
#include "devicenodes/DeviceControlNodesRegistration.h"
#include "devicenodes/midi/MidiNodesRegistration.h"
#include "devicenodes/OscNodes.h"
#include "devicenodes/NetworkMessageNodes.h"
#include "devicenodes/PsnNodes.h"
#include "devicenodes/TrackerReadNodes.h"
#include "devicenodes/UEDataNodes.h"
#include "devicenodes/dmx/DmxByUvNode.h"
#include "devicenodes/dmx/DmxChannelNodes.h"
#include "logicdata/ObjectDataDeviceLinks.h"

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

// Takes out every maker RegisterDeviceNodes put in: a later start-up in the same process finds
// the table as the first one did.
void UnregisterDeviceNodes()
{
    UnregisterMidiDeviceNodes();
    UnregisterOscNodeMakers();
    UnregisterNetworkMessageNodeMakers();
    UnregisterDeviceControlNodes();
    UnregisterPsnNodeMakers();
    UnregisterTrackerReadNodeMakers();
    UnregisterCameraReadNodeMakers();
    UnregisterUEDataNodeMakers();
    UnregisterDmxChannelNodeMakers();
    UnregisterDmxByUvNodeMaker();
    GetObjectDataDeviceLinks() = ObjectDataDeviceLinks();
}
