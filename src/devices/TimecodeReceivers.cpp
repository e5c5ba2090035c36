#include "devices/TimecodeReceivers.h"

#include "devices/VDeviceNode.h"
#include "stage/SceneRoot.h"

std::vector<TimecodeDeviceSource*> ListTimecodeReceiverDevices()
{
    std::vector<TimecodeDeviceSource*> out;
    SceneRoot* root = GetSceneRoot();
    if (!root) return out;
    for (VDeviceNode* device : root->DeviceNodeCollection.Items())
        if (auto* source = dynamic_cast<TimecodeDeviceSource*>(device); source && source->OffersTimecode())
            out.push_back(source);
    return out;
}
