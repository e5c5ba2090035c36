#include "nodes/devices/DeviceNodesRegistration.h"

#include "core/wiring/Registrar.h"
#include "nodes/devices/DeviceControlNodesRegistration.h"
#include "nodes/devices/midi/MidiNodesRegistration.h"
#include "nodes/devices/OscNodes.h"
#include "nodes/devices/NetworkMessageNodes.h"
#include "nodes/devices/PsnNodes.h"
#include "nodes/devices/UEDataNodes.h"

// Each device family's nodes add their makers here, one call per family.
void RegisterDeviceNodes(Registrar& registrar)
{
    (void)registrar;  // no program steps of their own: the nodes run inside node windows
    RegisterMidiDeviceNodes();
    RegisterOscNodeMakers();
    RegisterNetworkMessageNodeMakers();
    RegisterDeviceControlNodes();
    RegisterPsnNodeMakers();
    RegisterUEDataNodeMakers();
}

void UnregisterDeviceNodes()
{
    UnregisterMidiDeviceNodes();
    UnregisterNetworkMessageNodeMakers();
    UnregisterDeviceControlNodes();
}
