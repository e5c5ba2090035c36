#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include "core/util/AppHooks.h"

#include <cstdlib>

bool VReceiverTrackerDeviceNode::GetTrackerPositionByName(const std::string& id, glm::vec3& out)
{
    return GetTrackerPosition(int(std::atol(id.c_str())), out);
}

bool VReceiverTrackerDeviceNode::GetTrackerOrientationByName(const std::string& id, glm::vec3& out)
{
    return GetTrackerOrientation(int(std::atol(id.c_str())), out);
}

void VReceiverTrackerDeviceNode::StepRunningState()
{
    if (EnabledState && !opened)
    {
        if (!Open())
        {
            EnabledState = false;
            Running.Set(false, 0);
        }
    }
    else if (!EnabledState && opened)
        Disable();
    if (EnabledState != Running.Value()) EnabledState = Running.Value();
}

uint32_t VReceiverTrackerDeviceNode::FrameNumber()
{
    return static_cast<uint32_t>(ApplicationFrameNumber());
}
