// The interface every tracker receiver offers its readers: a tracker's position and
// orientation by numeric id or by id text, the shared open/close rule of Running, the device
// mutex and the latency in device steps.
#pragma once

#include "devices/VDeviceNode.h"

#include <glm/vec3.hpp>
#include <mutex>
#include <string>

class VReceiverTrackerDeviceNode : public VDeviceNode
{
public:
    using VDeviceNode::VDeviceNode;

    // The id text is read as the C library's atol does (leading blanks, sign, digits; 0 for a
    // text without leading digits) and handed to the integer getter.
    virtual bool GetTrackerPositionByName(const std::string& id, glm::vec3& out);
    virtual bool GetTrackerPosition(int id, glm::vec3& out) { (void)id; (void)out; return false; }
    virtual bool GetTrackerOrientationByName(const std::string& id, glm::vec3& out);
    virtual bool GetTrackerOrientation(int id, glm::vec3& out) { (void)id; (void)out; return false; }

    // Trackers keep no text messages.
    std::string PopMessage() override { return std::string(); }

    bool IsOpened() const { return opened; }
    int32_t Latency = 0;  // device steps, 0..512

protected:
    // The running-state step of RefreshStatus: opens on EnabledState (a failed open turns
    // Running off again), closes when it went off, then copies Running into EnabledState.
    void StepRunningState();
    // The member's open; called only from StepRunningState.
    virtual bool Open() = 0;
    // The application frame number, as the queues stamp it.
    static uint32_t FrameNumber();

    std::mutex deviceMutex;
    bool opened = false;
};
