#include "devices/clients/ViveController.h"

#include "platform/sdk/openvr/VrRuntime.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
double QuaternionSign(double magnitude, float difference) { return difference >= 0.0f ? magnitude : -magnitude; }

bool UsablePose(const vxvr::TrackedPose& pose)
{
    if (!pose.poseIsValid) return false;
    for (const auto& row : pose.deviceToAbsolute.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

const char* ViveKindName(int32_t kind)
{
    switch (kind)
    {
    case vxvr::DeviceClass_Hmd: return "HMD";
    case vxvr::DeviceClass_Controller: return "Controller";
    default: return "Unknown";
    }
}

std::array<double, 4> QuaternionFromPose(const float m[3][4])
{
    // Sums in single precision, roots in double.
    const float ww = std::max(0.0f, 1.0f + m[0][0] + m[1][1] + m[2][2]);
    const float xx = std::max(0.0f, 1.0f + m[0][0] - m[1][1] - m[2][2]);
    const float yy = std::max(0.0f, 1.0f - m[0][0] + m[1][1] - m[2][2]);
    const float zz = std::max(0.0f, 1.0f - m[0][0] - m[1][1] + m[2][2]);
    const double w = std::sqrt(double(ww)) / 2.0;
    const double x = QuaternionSign(std::sqrt(double(xx)) / 2.0, m[2][1] - m[1][2]);
    const double y = QuaternionSign(std::sqrt(double(yy)) / 2.0, m[0][2] - m[2][0]);
    const double z = QuaternionSign(std::sqrt(double(zz)) / 2.0, m[1][0] - m[0][1]);
    return {w, x, y, z};
}

glm::vec3 EulerDegreesFromQuaternion(float w, float x, float y, float z)
{
    const glm::vec3 radians = glm::eulerAngles(glm::quat(w, x, y, z));
    return radians * (180.0f / glm::pi<float>());
}

vxvr::VrSystem* ViveController::SystemInterface()
{
    vxvr::VrRuntime& runtime = vxvr::GetVrRuntime();
    if (cachedToken != runtime.InitToken())
    {
        cachedSystem = nullptr;
        cachedToken = runtime.InitToken();
    }
    if (!cachedSystem)
    {
        int error = vxvr::InitError_None;
        cachedSystem = runtime.GetGenericInterface(vxvr::kSystemInterfaceVersion, error);
        if (error != vxvr::InitError_None) cachedSystem = nullptr;
    }
    return cachedSystem;
}

ViveController::~ViveController() { ReleaseRuntime(); }

void ViveController::ReleaseRuntime()
{
    if (!holdsRuntime) return;
    holdsRuntime = false;
    vxvr::GetVrRuntime().Release();
}

bool ViveController::Init(std::string& error)
{
    vxvr::VrRuntime& runtime = vxvr::GetVrRuntime();
    ReleaseRuntime();
    int code = runtime.Acquire(vxvr::ApplicationType_Background);
    holdsRuntime = code == vxvr::InitError_None;
    cachedSystem = nullptr;
    cachedToken = 0;
    if (code == vxvr::InitError_None)
    {
        if (!runtime.IsInterfaceVersionValid(vxvr::kSystemInterfaceVersion))
        {
            ReleaseRuntime();
            code = vxvr::InitError_InterfaceNotFound;
        }
        else
        {
            system = SystemInterface();
            if (!system)
            {
                ReleaseRuntime();
                code = vxvr::InitError_InterfaceNotFound;
            }
        }
    }
    bool result = true;
    if (code != vxvr::InitError_None)
    {
        system = nullptr;
        char text[1024];
        std::snprintf(text, sizeof text, "Unable to init VR runtime: %s", runtime.ErrorDescription(code).c_str());
        error = text;
        result = false;
    }
    else
    {
        trackingSystemName = GetHmdStringProperty(vxvr::Prop_TrackingSystemName);
        serialNumber = GetHmdStringProperty(vxvr::Prop_SerialNumber);
    }
    initResult = result;
    return result;
}

std::string ViveController::GetHmdStringProperty(uint32_t property)
{
    if (!system) return std::string();
    const uint32_t size = system->GetStringTrackedDeviceProperty(vxvr::kHmdIndex, property, nullptr, 0);
    if (size == 0) return std::string();
    std::vector<char> buffer(size, '\0');
    system->GetStringTrackedDeviceProperty(vxvr::kHmdIndex, property, buffer.data(), size);
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void ViveController::DrainEvents()
{
    if (!system) return;
    // The client uses none of the events; it only keeps the queue from growing. A runtime
    // that keeps answering must not hold the main thread: what is left waits for the next
    // update.
    constexpr int kMostEventsPerUpdate = 256;
    vxvr::Event event;
    for (int polled = 0; polled < kMostEventsPerUpdate && system->PollNextEvent(event); ++polled)
    {
    }
}

void ViveController::Update()
{
    trackables.clear();
    statusText.clear();
    if (!system) return;
    for (uint32_t i = 0; i < vxvr::kMaxTrackedDevices; ++i)
    {
        if (!system->IsTrackedDeviceConnected(i)) continue;
        vxvr::ControllerState state;
        const bool readable = system->GetControllerState(i, state);
        const int deviceClass = system->GetTrackedDeviceClass(i);
        // A device whose state cannot be read is left out, the display included.
        if (!readable) continue;
        vxvr::TrackedPose pose;
        bool pressed = false;
        if (deviceClass == vxvr::DeviceClass_Hmd)
            system->GetDeviceToAbsoluteTrackingPose(vxvr::Universe_Standing, 0.0f, &pose, 1);
        else if (deviceClass == vxvr::DeviceClass_Controller)
        {
            vxvr::ControllerState withPose;
            if (!system->GetControllerStateWithPose(vxvr::Universe_Standing, i, withPose, pose)) continue;
            pressed = state.buttonPressed != 0;
        }
        else
            continue;
        // A pose the runtime does not vouch for (tracking lost, or numbers that are no
        // numbers) is one that cannot be read: the device is left out rather than handed to
        // the readers, which would carry it into the stage.
        if (!UsablePose(pose)) continue;
        const float(&m)[3][4] = pose.deviceToAbsolute.m;
        const glm::vec3 position(m[0][3], m[1][3], m[2][3]);
        const std::array<double, 4> q = QuaternionFromPose(m);
        const glm::vec3 rotation = EulerDegreesFromQuaternion(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
        AddTrackable(deviceClass, position, rotation, pressed);
    }
}

void ViveController::AddTrackable(int32_t kind, const glm::vec3& position, const glm::vec3& rotation, bool pressed)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "Trackable #%d:\n\tType: %s\n\tPos: %.3f, %.3f, %.3f\n\tRot: %.3f, %.3f, %.3f\n\tPressed: %s\n",
                  int(trackables.size()), ViveKindName(kind), position.x, position.y, position.z, rotation.x,
                  rotation.y, rotation.z, pressed ? "True" : "False");
    statusText += text;
    ViveTrackedDevice device;
    device.kind = kind;
    device.position = position;
    device.rotation = rotation;
    device.pressed = pressed;
    trackables.push_back(device);
}

void ViveController::Reset()
{
    ReleaseRuntime();
    initialised = false;
    initResult = false;
    system = nullptr;
    cachedSystem = nullptr;
    cachedToken = 0;
    trackingSystemName = kUnknown;
    serialNumber = kUnknown;
    statusText.clear();
    trackables.clear();
}
