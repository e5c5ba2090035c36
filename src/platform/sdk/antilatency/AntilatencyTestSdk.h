// An Antilatency SDK of our own for tests and for runs without trackers: all four libraries in
// one object, a device network of tracker nodes the test lists (tags, parents, status, the
// state each reports), environments whose markers the test sets, a local storage of texts,
// and switches for every failure the client must survive: a library missing, no network, no
// storage, calls that raise SdkError.
#pragma once

#include "platform/sdk/antilatency/AntilatencySdk.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vxalt
{
struct TestNode
{
    NodeHandle handle = 0;
    std::string tag;            // "" : no tag; the client then asks the parent
    bool tagRaises = false;     // reading "Tag" raises SdkError
    NodeHandle parent = 0;
    int status = kNodeStatusIdle;
    bool supported = true;      // offered by the tracking-task constructor
    bool taskStartFails = false;
    bool taskFinished = false;  // the running task reports finished
    bool stateRaises = false;   // sampling the task raises SdkError
    TrackingState state;
};

class AntilatencyTestSdk final : public AntilatencyLoader,
                                 public DeviceNetworkLibrary,
                                 public AltTrackingLibrary,
                                 public StorageClientLibrary,
                                 public EnvironmentSelectorLibrary
{
public:
    // Installs itself as the loader; the destructor restores the default one.
    AntilatencyTestSdk();
    ~AntilatencyTestSdk() override;
    AntilatencyTestSdk(const AntilatencyTestSdk&) = delete;
    AntilatencyTestSdk& operator=(const AntilatencyTestSdk&) = delete;

    // ---- the test's controls ----
    std::vector<TestNode> nodes;
    uint32_t updateId = 1;
    uint64_t timeValue = 0;
    std::set<std::string> missingLibraries;  // file names that do not load
    bool noConstructor = false;
    bool noNetwork = false;
    bool networkRaises = false;
    bool noStorage = false;
    std::map<std::pair<std::string, std::string>, std::string> storage;  // (group, key) -> text
    std::vector<Vec3> markers;                   // what every environment has
    std::set<std::string> badEnvironmentCodes;   // raise SdkError
    bool environmentMissing = false;             // the library gives no environment
    std::map<std::string, Pose> placements;      // any other placement code raises SdkError
    // Adds a node with the tag and a state at the position.
    TestNode& AddNode(NodeHandle handle, const std::string& tag, Vec3 position = {});
    TestNode* Node(NodeHandle handle);

    // What the client asked for.
    int filtersMade = 0;
    int networksMade = 0;
    int tasksStarted = 0;
    uint16_t filterVendorId = 0, filterProductId = 0, filterMask = 0;
    float lastAveragingInterval = -1.0f;
    float lastDeltaTime = -1.0f;
    Pose lastPlacement;
    std::vector<std::string> loadedFiles;

    // ---- AntilatencyLoader ----
    std::shared_ptr<DeviceNetworkLibrary> LoadDeviceNetwork(const std::string& fileName) override;
    std::shared_ptr<AltTrackingLibrary> LoadAltTracking(const std::string& fileName) override;
    std::shared_ptr<StorageClientLibrary> LoadStorageClient(const std::string& fileName) override;
    std::shared_ptr<EnvironmentSelectorLibrary> LoadEnvironmentSelector(const std::string& fileName) override;

    // ---- the libraries ----
    std::shared_ptr<DeviceFilter> CreateFilter() override;
    std::shared_ptr<DeviceNetwork> CreateNetwork(const std::shared_ptr<DeviceFilter>& filter) override;
    std::shared_ptr<TrackingTaskConstructor> CreateTrackingTaskConstructor() override;
    Pose CreatePlacement(const std::string& code) override;
    std::shared_ptr<Storage> GetLocalStorage() override;
    std::shared_ptr<Environment> CreateEnvironment(const std::string& code) override;

private:
    template <class T>
    std::shared_ptr<T> Library(const std::string& fileName, T* library);
};

// The start-up switch of the Antilatency SDK: VOREXA_ANTILATENCY=test installs a test SDK with
// two tagged trackers, "Head" at (0, 1.7, 0) and "Hand" at (0.4, 1.1, 0.2), and four markers
// in every environment. Unset (or empty), the installed loader stays. Returns the line the
// program logs.
inline constexpr const char* kAntilatencyVariable = "VOREXA_ANTILATENCY";
std::string SelectAntilatencySdkFromEnvironment();
}  // namespace vxalt
