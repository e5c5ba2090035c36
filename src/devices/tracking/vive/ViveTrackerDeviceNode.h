// The Vive device: the poses of the VR runtime's head-mounted display and hand controllers.
// It talks to the runtime through its ViveController, polls it once per device step on the
// main thread and keeps each step's list of devices in a latency list; readers take the oldest
// entry, by the position of a device in that list. One per project.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/clients/ViveController.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include <deque>
#include <memory>
#include <vector>

class ViveTrackerDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    ViveTrackerDeviceNode(uint32_t id, const glm::vec2& position);
    ~ViveTrackerDeviceNode() override;

    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    bool IsRunning() override;
    void Disable() override;
    std::string GetInfoText() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    // The device at `index` of the oldest entry, in the order the runtime listed them; false
    // unless the runtime is open here and an entry is queued.
    bool ReadTrackerPosition(int index, glm::vec3& out) override;
    bool ReadTrackerOrientation(int index, glm::vec3& out) override;
    // The oldest entry's whole list, for readers that copy it (the Read vive node takes its
    // element by "Beacon index"). Null while nothing is queued.
    const std::vector<ViveTrackedDevice>* OldestDevices() const;

    // Changing the latency empties the latency list.
    void ForgetLatencyQueue() override;
    std::size_t LatencyListSize() const { return latencyList.size(); }
    const ViveController& Controller() const { return *controller; }
    std::string DataLogText() const { return dataLog.Text(); }

private:
    bool Open() override;
    void Step();
    void Close();

    std::shared_ptr<ViveController> controller;
    std::deque<std::vector<ViveTrackedDevice>> latencyList;  // oldest first
    std::string address;
    ScrollingLog dataLog;
};
