// A VR runtime of our own for tests and for runs on machines without a headset: one
// head-mounted display (index 0) and two hand controllers (1 and 2), each with a pose and
// buttons the test sets, a queue of events, and switches for the failures the client must
// survive (no runtime, no system interface, a state that cannot be read). Shut down, it lists
// no device.
#pragma once

#include "platform/sdk/openvr/VrRuntime.h"

#include <array>
#include <deque>
#include <map>
#include <string>

namespace vxvr
{
struct TestTrackedDevice
{
    bool connected = false;
    int deviceClass = DeviceClass_Invalid;
    bool stateReadable = true;
    uint64_t buttons = 0;
    Matrix34 pose;
    bool poseValid = true;  // false: the runtime has lost the device's tracking
    std::map<uint32_t, std::string> strings;
};

class VrTestRuntime final : public VrRuntime, public VrSystem
{
public:
    // Installs itself as the runtime; the destructor restores the absent one.
    VrTestRuntime();
    ~VrTestRuntime() override;
    VrTestRuntime(const VrTestRuntime&) = delete;
    VrTestRuntime& operator=(const VrTestRuntime&) = delete;

    // ---- the test's controls ----
    std::array<TestTrackedDevice, kMaxTrackedDevices> devices;
    int initError = InitError_None;  // what the next Init answers
    bool systemInterfaceValid = true;
    std::deque<Event> events;
    // A runtime whose queue never empties: every poll answers one more event.
    bool eventsNeverEnd = false;
    int eventPolls = 0;
    int initCalls = 0;
    int shutdownCalls = 0;
    bool running = false;
    // Places a device at position with a rotation of `degrees` about the y axis.
    void Place(uint32_t index, float x, float y, float z, float degreesAboutY = 0.0f);

    // ---- VrRuntime ----
    int Init(int applicationType) override;
    void Shutdown() override;
    bool IsInterfaceVersionValid(const char* version) override;
    VrSystem* GetGenericInterface(const char* version, int& error) override;
    uint32_t InitToken() override { return token_; }
    std::string ErrorDescription(int error) override;

    // ---- VrSystem ----
    bool IsTrackedDeviceConnected(uint32_t index) override;
    int GetTrackedDeviceClass(uint32_t index) override;
    bool GetControllerState(uint32_t index, ControllerState& state) override;
    void GetDeviceToAbsoluteTrackingPose(int universe, float predictSeconds, TrackedPose* poses, uint32_t count) override;
    bool GetControllerStateWithPose(int universe, uint32_t index, ControllerState& state, TrackedPose& pose) override;
    uint32_t GetStringTrackedDeviceProperty(uint32_t index, uint32_t property, char* buffer, uint32_t size) override;
    bool PollNextEvent(Event& event) override;

    int lastApplicationType = -1;
    int lastUniverse = -1;

private:
    uint32_t token_ = 0;
    uint32_t packet_ = 0;
};

// The start-up switch of the VR runtime: VOREXA_OPENVR=test installs a test runtime whose
// display stands at (0, 1.7, 0) and whose controllers are held at (-0.3, 1.2, -0.4) and
// (0.3, 1.2, -0.4), the right one turned 30 degrees about y with its trigger held. Unset (or
// empty), the installed runtime stays. Returns the line the program logs.
inline constexpr const char* kVrRuntimeVariable = "VOREXA_OPENVR";
std::string SelectVrRuntimeFromEnvironment();
}  // namespace vxvr
