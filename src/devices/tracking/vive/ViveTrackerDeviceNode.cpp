#include "devices/tracking/vive/ViveTrackerDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "ui/NumericFields.h"

#include <imgui.h>

#include <algorithm>

ViveTrackerDeviceNode::ViveTrackerDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_ViveTracker, position), controller(std::make_shared<ViveController>())
{
    IsSender = false;
    // May run on another machine of the cluster; it relays nothing.
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

ViveTrackerDeviceNode::~ViveTrackerDeviceNode()
{
    Close();
    controller.reset();
}

void ViveTrackerDeviceNode::RefreshStatus()
{
    RunDeviceEnableStep(*this, opened, [this] { return Open(); }, [this] { Step(); });
}

void ViveTrackerDeviceNode::Step()
{
    if (controller->initialised)
    {
        controller->DrainEvents();
        controller->Update();
    }
    if (int(latencyList.size()) > LatencySteps()) latencyList.pop_front();
    // Enabled on another machine the controller lists nothing: the entry is empty.
    latencyList.push_back(controller->trackables);
    if (dataLog.Running)
    {
        dataLog.Clear();
        if (!controller->statusText.empty()) dataLog.AppendLine("%s", controller->statusText.c_str());
    }
}

bool ViveTrackerDeviceNode::Open()
{
    bool local = false;
    const bool ok = EnableForOpen(local, address, 0);  // no source to choose
    if (!ok) return false;
    if (!local)
    {
        opened = true;
        return true;
    }
    std::string error;
    if (controller->Init(error))
    {
        controller->initialised = true;
        opened = true;
        return true;
    }
    LogAndForward("Vive VR", LogLevel_Warning, "Error initializing Vive: %s", error.c_str());
    // The reset lets go of this device's hold only: another client may run on the runtime.
    controller->Reset();
    opened = false;
    return false;
}

void ViveTrackerDeviceNode::Close()
{
    EnabledState = false;
    opened = false;
    NoteDeviceDisabled(*this);
    // The runtime stops with its last holder, not under another Vive device still reading it.
    if (controller && controller->initialised) controller->Reset();
    latencyList.clear();
    if (dataLog.Running) dataLog.Clear();
}

void ViveTrackerDeviceNode::Disable() { Close(); }

bool ViveTrackerDeviceNode::IsRunning() { return controller && controller->initialised; }

const std::vector<ViveTrackedDevice>* ViveTrackerDeviceNode::OldestDevices() const
{
    return latencyList.empty() ? nullptr : &latencyList.front();
}

// The index counts into the oldest entry's list. The Read vive node hands in the value of its
// own "Beacon index" pin only: a wire into that pin is not followed, so a connected index has
// no effect on which device it reads.
bool ViveTrackerDeviceNode::ReadTrackerPosition(int index, glm::vec3& out)
{
    if (!controller || !controller->initialised || latencyList.empty()) return false;
    const std::vector<ViveTrackedDevice>& list = latencyList.front();
    if (index < 0 || index >= int(list.size())) return false;
    out = list[std::size_t(index)].position;
    return true;
}

bool ViveTrackerDeviceNode::ReadTrackerOrientation(int index, glm::vec3& out)
{
    if (!controller || !controller->initialised || latencyList.empty()) return false;
    const std::vector<ViveTrackedDevice>& list = latencyList.front();
    if (index < 0 || index >= int(list.size())) return false;
    out = list[std::size_t(index)].rotation;
    return true;
}

void ViveTrackerDeviceNode::ForgetLatencyQueue() { latencyList.clear(); }

void ViveTrackerDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::Text("Driver: %s", controller->trackingSystemName.c_str());
        ImGui::Text("Display: %s", controller->serialNumber.c_str());
        DrawLatencyField();
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) dataLog.Draw(true);
}

void ViveTrackerDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(IsRunning(), "Receiving");
}

void ViveTrackerDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Latency");
    writer.Int(LatencySteps());
    writer.EndObject();
}

void ViveTrackerDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    int latency = 0;
    if (ReadJsonInt("Latency", value, latency)) Latency.SetSilently(std::clamp(latency, 0, kMaxLatency));
}
