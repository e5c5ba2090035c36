#include "platform/sdk/openvr/VrTestRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vxvr
{
VrTestRuntime::VrTestRuntime()
{
    devices[0].connected = true;
    devices[0].deviceClass = DeviceClass_Hmd;
    devices[0].strings[Prop_TrackingSystemName] = "vorexa_test";
    devices[0].strings[Prop_SerialNumber] = "VXTEST-HMD-0001";
    for (uint32_t i : {1u, 2u})
    {
        devices[i].connected = true;
        devices[i].deviceClass = DeviceClass_Controller;
    }
    SetVrRuntime(this);
}

VrTestRuntime::~VrTestRuntime() { SetVrRuntime(nullptr); }

void VrTestRuntime::Place(uint32_t index, float x, float y, float z, float degreesAboutY)
{
    if (index >= kMaxTrackedDevices) return;
    const float a = degreesAboutY * 3.14159265358979f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    Matrix34& m = devices[index].pose;
    const float rows[3][4] = {{c, 0, s, x}, {0, 1, 0, y}, {-s, 0, c, z}};
    std::memcpy(m.m, rows, sizeof rows);
}

int VrTestRuntime::Init(int applicationType)
{
    ++initCalls;
    lastApplicationType = applicationType;
    if (initError != InitError_None) return initError;
    running = true;
    ++token_;
    return InitError_None;
}

void VrTestRuntime::Shutdown()
{
    ++shutdownCalls;
    running = false;
}

bool VrTestRuntime::IsInterfaceVersionValid(const char* version)
{
    return running && systemInterfaceValid && std::strcmp(version, kSystemInterfaceVersion) == 0;
}

VrSystem* VrTestRuntime::GetGenericInterface(const char* version, int& error)
{
    if (!IsInterfaceVersionValid(version))
    {
        error = InitError_InterfaceNotFound;
        return nullptr;
    }
    error = InitError_None;
    return this;
}

std::string VrTestRuntime::ErrorDescription(int error)
{
    switch (error)
    {
    case InitError_None: return "No error";
    case InitError_InterfaceNotFound: return "Interface not found";
    case InitError_HmdNotFound: return "Head-mounted display not found";
    default: return kVrRuntimeNotAvailable;
    }
}

// A runtime that was shut down lists nothing, as the real one's system is gone then.
bool VrTestRuntime::IsTrackedDeviceConnected(uint32_t index)
{
    return running && index < kMaxTrackedDevices && devices[index].connected;
}

int VrTestRuntime::GetTrackedDeviceClass(uint32_t index)
{
    return index < kMaxTrackedDevices && devices[index].connected ? devices[index].deviceClass : DeviceClass_Invalid;
}

bool VrTestRuntime::GetControllerState(uint32_t index, ControllerState& state)
{
    if (!IsTrackedDeviceConnected(index) || !devices[index].stateReadable) return false;
    state = ControllerState();
    state.packetNum = ++packet_;
    state.buttonPressed = devices[index].buttons;
    return true;
}

void VrTestRuntime::GetDeviceToAbsoluteTrackingPose(int universe, float, TrackedPose* poses, uint32_t count)
{
    lastUniverse = universe;
    for (uint32_t i = 0; i < count && i < kMaxTrackedDevices; ++i)
    {
        poses[i] = TrackedPose();
        poses[i].deviceToAbsolute = devices[i].pose;
        poses[i].deviceIsConnected = devices[i].connected;
        poses[i].poseIsValid = devices[i].connected && devices[i].poseValid;
    }
}

bool VrTestRuntime::GetControllerStateWithPose(int universe, uint32_t index, ControllerState& state, TrackedPose& pose)
{
    lastUniverse = universe;
    if (!GetControllerState(index, state)) return false;
    pose = TrackedPose();
    pose.deviceToAbsolute = devices[index].pose;
    pose.deviceIsConnected = true;
    pose.poseIsValid = devices[index].poseValid;
    return true;
}

uint32_t VrTestRuntime::GetStringTrackedDeviceProperty(uint32_t index, uint32_t property, char* buffer, uint32_t size)
{
    if (index >= kMaxTrackedDevices) return 0;
    const auto it = devices[index].strings.find(property);
    if (it == devices[index].strings.end()) return 0;
    const uint32_t needed = uint32_t(it->second.size() + 1);
    if (buffer && size > 0)
    {
        const uint32_t n = std::min(size - 1, needed - 1);
        std::memcpy(buffer, it->second.data(), n);
        buffer[n] = '\0';
    }
    return needed;
}

bool VrTestRuntime::PollNextEvent(Event& event)
{
    ++eventPolls;
    if (eventsNeverEnd)
    {
        event = Event{};
        return true;
    }
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
}

std::string SelectVrRuntimeFromEnvironment()
{
    const char* value = std::getenv(kVrRuntimeVariable);
    const std::string choice = value ? value : "";
    static std::unique_ptr<VrTestRuntime> testRuntime;
    if (choice == "test")
    {
        if (!testRuntime)
        {
            testRuntime = std::make_unique<VrTestRuntime>();
            testRuntime->Place(0, 0.0f, 1.7f, 0.0f);
            testRuntime->Place(1, -0.3f, 1.2f, -0.4f);
            testRuntime->Place(2, 0.3f, 1.2f, -0.4f, 30.0f);
            testRuntime->devices[2].buttons = 1ull << 33;  // the trigger
        }
        return "VR runtime: test runtime (a display and two controllers)";
    }
    std::string line = "VR runtime: ";
    line += testRuntime ? "test runtime (a display and two controllers)" : kVrRuntimeNotAvailable;
    if (!choice.empty()) line += "; " + std::string(kVrRuntimeVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxvr
