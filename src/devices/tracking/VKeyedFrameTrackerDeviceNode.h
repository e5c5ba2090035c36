// The tracker receivers whose receive side hands keyed frames to the main thread (FreeD,
// Mo-Sys, PSN, stYpe): the queue itself and the two ways of emptying it that the shared
// receiver calls.
#pragma once

#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include <mutex>

template <class Record>
class VKeyedFrameTrackerDeviceNode : public VReceiverTrackerDeviceNode
{
protected:
    using VReceiverTrackerDeviceNode::VReceiverTrackerDeviceNode;

    // Another machine or adapter: the frame being filled goes as well as the queued ones, and
    // the wait between arrivals starts over.
    void ForgetQueuedFrames() override
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.Clear();
    }
    // A new latency: the queued frames go; the frame being filled is still the stream's newest.
    void ForgetLatencyQueue() override
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.queued.clear();
    }

    KeyedFrameQueue<Record> frames;
};
