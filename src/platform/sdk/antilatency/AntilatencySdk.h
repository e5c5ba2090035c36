// The Antilatency calls the tracking client makes, as interfaces of our own: four libraries
// loaded by name (device network, Alt tracking, storage client, environment selector), the
// device network with its nodes, tracking tasks and their states, the local storage and
// environments with their markers. Every failing call raises SdkError with the library's
// message. The default loader finds none of the libraries; tests and runs without trackers
// install the test SDK (AntilatencyTestSdk.h), which has nodes, markers and states.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxalt
{
// What a failing SDK call raises.
class SdkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using NodeHandle = uint32_t;

constexpr int kNodeStatusIdle = 0;
constexpr int kNodeStatusTaskRunning = 1;
constexpr int kNodeStatusInvalid = 2;

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Quaternion
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
struct Pose
{
    Vec3 position;
    Quaternion rotation;
};
struct TrackingState
{
    Pose pose;
    Vec3 velocity;
    Vec3 angularVelocity;
};

class DeviceFilter
{
public:
    virtual ~DeviceFilter() = default;
    virtual void AddUsbDevice(uint16_t vendorId, uint16_t productId, uint16_t productIdMask) = 0;
};

class DeviceNetwork
{
public:
    virtual ~DeviceNetwork() = default;
    // Changes whenever nodes come or go.
    virtual uint32_t GetUpdateId() = 0;
    // The network's clock.
    virtual uint64_t GetCurrentTimeValue() = 0;
    virtual int NodeGetStatus(NodeHandle node) = 0;
    // 0 for a node without parent.
    virtual NodeHandle NodeGetParent(NodeHandle node) = 0;
    virtual std::string NodeGetStringProperty(NodeHandle node, const std::string& key) = 0;
};

class DeviceNetworkLibrary
{
public:
    virtual ~DeviceNetworkLibrary() = default;
    virtual std::shared_ptr<DeviceFilter> CreateFilter() = 0;
    virtual std::shared_ptr<DeviceNetwork> CreateNetwork(const std::shared_ptr<DeviceFilter>& filter) = 0;
};

class Environment
{
public:
    virtual ~Environment() = default;
    virtual std::vector<Vec3> GetMarkers() = 0;
};

class TrackingTask
{
public:
    virtual ~TrackingTask() = default;
    virtual bool IsTaskFinished() = 0;
    // The state predicted `deltaTime` seconds ahead for the placement.
    virtual TrackingState GetExtrapolatedState(const Pose& placement, float deltaTime) = 0;
    // The state averaged over `averagingInterval` seconds.
    virtual TrackingState GetState(float averagingInterval) = 0;
};

class TrackingTaskConstructor
{
public:
    virtual ~TrackingTaskConstructor() = default;
    virtual std::vector<NodeHandle> FindSupportedNodes(DeviceNetwork& network) = 0;
    virtual std::shared_ptr<TrackingTask> StartTask(DeviceNetwork& network, NodeHandle node,
                                                    const std::shared_ptr<Environment>& environment) = 0;
};

class AltTrackingLibrary
{
public:
    virtual ~AltTrackingLibrary() = default;
    virtual std::shared_ptr<TrackingTaskConstructor> CreateTrackingTaskConstructor() = 0;
    virtual Pose CreatePlacement(const std::string& code) = 0;
};

class Storage
{
public:
    virtual ~Storage() = default;
    virtual std::string Read(const std::string& group, const std::string& key) = 0;
};

class StorageClientLibrary
{
public:
    virtual ~StorageClientLibrary() = default;
    virtual std::shared_ptr<Storage> GetLocalStorage() = 0;
};

class EnvironmentSelectorLibrary
{
public:
    virtual ~EnvironmentSelectorLibrary() = default;
    virtual std::shared_ptr<Environment> CreateEnvironment(const std::string& code) = 0;
};

// Loads a library by its file name (no path, no extension) and asks its entry point for the
// library interface; null when the file or the entry point is missing.
class AntilatencyLoader
{
public:
    virtual ~AntilatencyLoader() = default;
    virtual std::shared_ptr<DeviceNetworkLibrary> LoadDeviceNetwork(const std::string& fileName) = 0;
    virtual std::shared_ptr<AltTrackingLibrary> LoadAltTracking(const std::string& fileName) = 0;
    virtual std::shared_ptr<StorageClientLibrary> LoadStorageClient(const std::string& fileName) = 0;
    virtual std::shared_ptr<EnvironmentSelectorLibrary> LoadEnvironmentSelector(const std::string& fileName) = 0;
};

// The loader the client uses: one that finds nothing, unless another was installed.
AntilatencyLoader& GetAntilatencyLoader();
// Installs `loader` (not owned; null restores the default). The libraries a client loaded
// through the previous loader are let go with it.
void SetAntilatencyLoader(AntilatencyLoader* loader);
// Counts the installs, so the process-wide library cache knows when it is stale.
uint32_t AntilatencyLoaderGeneration();
}  // namespace vxalt
