// The VR runtime calls the Vive client makes: start and stop the runtime as a background
// application, the system interface by version, and on it the tracked devices (connection,
// class, controller state, poses, string properties) and the event queue. The default runtime
// reports the runtime absent; tests and runs without headset install the test runtime
// (VrTestRuntime.h), which has a display and two controllers.
#pragma once

#include <cstdint>
#include <string>

namespace vxvr
{
constexpr uint32_t kMaxTrackedDevices = 64;
constexpr uint32_t kHmdIndex = 0;
constexpr const char* kSystemInterfaceVersion = "IVRSystem_022";

enum ApplicationType : int
{
    ApplicationType_Other = 0,
    ApplicationType_Scene = 1,
    ApplicationType_Overlay = 2,
    ApplicationType_Background = 3,
};

enum InitError : int
{
    InitError_None = 0,
    InitError_RuntimeNotAvailable = 100,
    InitError_InterfaceNotFound = 105,
    InitError_HmdNotFound = 108,
};

enum DeviceClass : int
{
    DeviceClass_Invalid = 0,
    DeviceClass_Hmd = 1,
    DeviceClass_Controller = 2,
    DeviceClass_GenericTracker = 3,
    DeviceClass_TrackingReference = 4,
};

enum TrackingUniverse : int
{
    Universe_Seated = 0,
    Universe_Standing = 1,
    Universe_Raw = 2,
};

enum StringProperty : uint32_t
{
    Prop_TrackingSystemName = 1000,
    Prop_ModelNumber = 1001,
    Prop_SerialNumber = 1002,
};

// Row-major 3x4 device-to-absolute matrix: rotation in the first three columns, position in
// the last.
struct Matrix34
{
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct TrackedPose
{
    Matrix34 deviceToAbsolute;
    float velocity[3] = {0, 0, 0};
    float angularVelocity[3] = {0, 0, 0};
    bool poseIsValid = false;
    bool deviceIsConnected = false;
};

struct ControllerAxis
{
    float x = 0.0f;
    float y = 0.0f;
};

// The controller state record (64 bytes in the runtime's layout).
struct ControllerState
{
    uint32_t packetNum = 0;
    uint64_t buttonPressed = 0;
    uint64_t buttonTouched = 0;
    ControllerAxis axis[5];
};

// One event of the runtime's queue (the client only drains them).
struct Event
{
    uint32_t type = 0;
    uint32_t trackedDeviceIndex = 0;
    float ageSeconds = 0.0f;
    uint8_t data[52] = {};
};

class VrSystem
{
public:
    virtual ~VrSystem() = default;
    virtual bool IsTrackedDeviceConnected(uint32_t index) = 0;
    virtual int GetTrackedDeviceClass(uint32_t index) = 0;
    // False when the device has no readable state.
    virtual bool GetControllerState(uint32_t index, ControllerState& state) = 0;
    virtual void GetDeviceToAbsoluteTrackingPose(int universe, float predictSeconds, TrackedPose* poses,
                                                 uint32_t count) = 0;
    virtual bool GetControllerStateWithPose(int universe, uint32_t index, ControllerState& state, TrackedPose& pose) = 0;
    // The property's text into buffer (with its terminating zero, when size allows); returns the
    // size the text needs, terminating zero included, and 0 when the device has none.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t index, uint32_t property, char* buffer, uint32_t size) = 0;
    // True with one event taken off the queue; false when the queue is empty.
    virtual bool PollNextEvent(Event& event) = 0;
};

class VrRuntime
{
public:
    virtual ~VrRuntime() = default;
    // Starts the runtime for an application of the given type; InitError_None on success.
    virtual int Init(int applicationType) = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInterfaceVersionValid(const char* version) = 0;
    // The interface of that version; null with an error code when there is none.
    virtual VrSystem* GetGenericInterface(const char* version, int& error) = 0;
    // Changes with every successful Init: cached interfaces of an older token are stale.
    virtual uint32_t InitToken() = 0;
    virtual std::string ErrorDescription(int error) = 0;

    // The runtime is one for the whole process, and each client that needs it holds it: the
    // first hold starts it (InitError_None when it runs), the last release stops it, so a
    // client that closes or fails never stops it under another that still reads from it.
    int Acquire(int applicationType);
    void Release();
    int Holders() const { return holders_; }

private:
    int holders_ = 0;
};

// The runtime the client uses: the absent one unless another was installed.
VrRuntime& GetVrRuntime();
// Installs `runtime` (not owned; null restores the absent one).
void SetVrRuntime(VrRuntime* runtime);
// What the absent runtime says about every Init.
constexpr const char* kVrRuntimeNotAvailable = "VR runtime not available";
}  // namespace vxvr
