// Our layer over the Antilatency SDK, owned by the Antilatency receiver: it loads the SDK's
// four libraries, builds the environment (the marker layout of the tracking area) from its
// code, reads the stored placement and default environment, keeps the tracker nodes of the
// device network named by their "Tag" and runs one tracking task per node. Once per status
// step it samples every task into a new frame of a bounded frame list, the device's latency
// buffer. Positions, velocities and markers are mirrored into the program's frame by negating
// x. No thread of its own: the SDK works on its own threads and every call here runs on the
// main thread. SDK calls may raise vxalt::SdkError; where this layer does not say otherwise,
// the error reaches the caller.
#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vxalt
{
class DeviceNetwork;
class Environment;
class TrackingTask;
class TrackingTaskConstructor;
struct TrackingState;
}  // namespace vxalt

struct AntilatencyNodeEntry
{
    std::string name;   // the node's tag, or "Node <n>"
    uint32_t node = 0;  // 0 for entries rebuilt from relayed data
    std::shared_ptr<vxalt::TrackingTask> task;
};

// One sampled tracker; the sixteen numbers, in this order, are also the relay format.
struct AntilatencyTrackerRecord
{
    static constexpr int kValueCount = 16;

    std::string name;
    glm::vec3 position{0.0f};                       // x negated
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w as the SDK gave it
    glm::vec3 euler{0.0f};                          // pitch, yaw, roll in degrees, mirrored
    glm::vec3 velocity{0.0f};                       // x negated
    glm::vec3 angularVelocity{0.0f};

    std::array<float, kValueCount> Values() const;
    // Missing values (count below 16) keep the defaults: 0, rotation w 1.
    void SetValues(const float* values, std::size_t count);
};

// The longest latency, in steps, the frame list is kept for: the Latency field's range. A
// value from elsewhere (a peer's edit, an undo record) is held to it, so the list stays bounded.
constexpr int kAntilatencyMaxLatency = 16;

struct AntilatencyFrame
{
    uint64_t time = 0;  // the network's time value, taken as nanoseconds
    std::vector<AntilatencyTrackerRecord> records;  // node-list order, nodes with a task
};

enum AntilatencyStatus : uint32_t
{
    AntilatencyStatus_LibrariesMissing = 1,
    AntilatencyStatus_NoTaskConstructor = 2,
    AntilatencyStatus_NoNetwork = 4,
    AntilatencyStatus_NoStorage = 8,
    AntilatencyStatus_BadEnvironment = 16,
    AntilatencyStatus_NoDefaultEnvironment = 32,
    AntilatencyStatus_DeviceConnected = 64,
    AntilatencyStatus_DeviceDisconnected = 128,
    AntilatencyStatus_EnvironmentCreated = 256,
};
constexpr uint32_t kAntilatencyErrorMask = 0x3F;

// The text of exactly one status value; "" for any other value, combinations included.
const char* AntilatencyStatusText(uint32_t status);

// Loads each of the four libraries still missing; they stay loaded for the process (until
// another SDK loader is installed).
void LoadAntilatencyLibraries();
bool AntilatencyLibrariesLoaded();

// The default environment code from the SDK's storage; 0, 1 or 32.
uint32_t ReadDefaultEnvironment(std::string& code);
// "<anything>?data=<code>&name=<name>", or a bare code.
void ParseEnvironmentLink(const std::string& link, std::string& code, std::string& name);
// The record of one state, named.
AntilatencyTrackerRecord RecordFromState(const std::string& name, const vxalt::TrackingState& state);

class AntilatencyClient
{
public:
    AntilatencyClient();
    ~AntilatencyClient();
    AntilatencyClient(const AntilatencyClient&) = delete;
    AntilatencyClient& operator=(const AntilatencyClient&) = delete;

    uint32_t Initialize();
    uint32_t Update();
    uint32_t RefreshNodes();
    std::string ReadNodeTag(uint32_t node);
    uint32_t SetEnvironment(const std::string& code);
    // The frame limit, held to 0..kAntilatencyMaxLatency.
    void SetLatency(int frames);

    bool HasEnvironment() const { return environment != nullptr; }
    bool HasNetwork() const { return network != nullptr; }
    const AntilatencyFrame& Oldest() const { return frames.front(); }
    const std::list<AntilatencyFrame>& Frames() const { return frames; }
    const std::vector<AntilatencyNodeEntry>& Nodes() const { return nodes; }
    const std::vector<glm::vec3>& Markers() const { return markers; }

    // Relayed data on a machine that does not run the trackers: the node names become the
    // entries (no handles, no tasks), and one frame of records joins the list.
    void TakeRelayed(const std::vector<std::string>& names, AntilatencyFrame frame, int latency);

    bool extrapolate = false;
    float averagingInterval = 0.016f;  // seconds
    float lookAheadTime = 0.01f;       // seconds
    int frameLimit = 0;
    std::array<float, 7> placement{};  // position x, y, z, rotation x, y, z, w

private:
    std::vector<AntilatencyNodeEntry> nodes;
    std::vector<glm::vec3> markers;
    std::list<AntilatencyFrame> frames;
    std::shared_ptr<vxalt::DeviceNetwork> network;
    std::shared_ptr<vxalt::TrackingTaskConstructor> constructor;
    std::shared_ptr<vxalt::Environment> environment;
    uint32_t lastUpdateId = 0;
};
