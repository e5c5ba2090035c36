// The client of the VR runtime that the Vive device owns: it starts the runtime as a background
// application and, on each update, lists the connected head-mounted display and hand
// controllers with their position (metres, standing space), orientation (degrees) and button
// state, both as records and as a readable text. Main thread only.
#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vxvr
{
class VrSystem;
}

// One listed device: kind 1 a head-mounted display, 2 a controller.
struct ViveTrackedDevice
{
    int32_t kind = 0;
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};  // pitch, yaw, roll in degrees
    bool pressed = false;
};

class ViveController
{
public:
    static constexpr const char* kUnknown = "Unknown";

    ViveController() = default;
    ViveController(const ViveController&) = delete;
    ViveController& operator=(const ViveController&) = delete;
    ~ViveController();

    // Starts the runtime connection (or joins the one another client holds); false with
    // "Unable to init VR runtime: <description>" in error. The owner marks the controller
    // initialised on success.
    bool Init(std::string& error);
    // Rebuilds the device list and the text.
    void Update();
    // Takes the waiting events off the runtime's queue, at most one bounded batch an update
    // (the client uses none of them).
    void DrainEvents();
    // Appends one block of text and one record.
    void AddTrackable(int32_t kind, const glm::vec3& position, const glm::vec3& rotation, bool pressed);
    // A string property of device 0, the display; empty when it has none.
    std::string GetHmdStringProperty(uint32_t property);
    // Back to the state of a new controller: no system, not initialised, nothing listed, and
    // the runtime let go (it stops once no other client holds it).
    void Reset();

    bool initialised = false;
    bool initResult = false;
    vxvr::VrSystem* system = nullptr;
    std::string trackingSystemName = kUnknown;  // "Driver" in the inspector
    std::string serialNumber = kUnknown;        // "Display"
    std::string statusText;
    std::vector<ViveTrackedDevice> trackables;

private:
    // The runtime's system interface, fetched again whenever the runtime was started anew.
    vxvr::VrSystem* SystemInterface();

    // Lets go of this client's hold on the runtime, when it has one.
    void ReleaseRuntime();

    vxvr::VrSystem* cachedSystem = nullptr;
    uint32_t cachedToken = 0;
    bool holdsRuntime = false;
};

// The rotation part of a row-major 3x4 pose as a quaternion (w, x, y, z), each component's
// magnitude from the diagonal and its sign from the off-diagonal differences.
std::array<double, 4> QuaternionFromPose(const float matrix[3][4]);
// Pitch, yaw and roll in degrees of the quaternion (w, x, y, z).
glm::vec3 EulerDegreesFromQuaternion(float w, float x, float y, float z);
const char* ViveKindName(int32_t kind);
