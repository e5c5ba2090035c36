#include "platform/sdk/antilatency/AntilatencyTestSdk.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vxalt
{
namespace
{
// A shared pointer that does not own: the test SDK outlives what it hands out.
template <class T>
std::shared_ptr<T> Unowned(T* p)
{
    return std::shared_ptr<T>(p, [](T*) {});
}

class TestFilter final : public DeviceFilter
{
public:
    explicit TestFilter(AntilatencyTestSdk& sdk) : sdk_(sdk) {}
    void AddUsbDevice(uint16_t vendorId, uint16_t productId, uint16_t mask) override
    {
        sdk_.filterVendorId = vendorId;
        sdk_.filterProductId = productId;
        sdk_.filterMask = mask;
    }

private:
    AntilatencyTestSdk& sdk_;
};

class TestNetwork final : public DeviceNetwork
{
public:
    explicit TestNetwork(AntilatencyTestSdk& sdk) : sdk_(sdk) {}
    uint32_t GetUpdateId() override { return sdk_.updateId; }
    uint64_t GetCurrentTimeValue() override { return sdk_.timeValue; }
    int NodeGetStatus(NodeHandle node) override
    {
        const TestNode* n = sdk_.Node(node);
        return n ? n->status : kNodeStatusInvalid;
    }
    NodeHandle NodeGetParent(NodeHandle node) override
    {
        const TestNode* n = sdk_.Node(node);
        if (!n) throw SdkError("Invalid node");
        return n->parent;
    }
    std::string NodeGetStringProperty(NodeHandle node, const std::string& key) override
    {
        const TestNode* n = sdk_.Node(node);
        if (!n || key != "Tag" || n->tagRaises) throw SdkError("Property not found");
        return n->tag;
    }

private:
    AntilatencyTestSdk& sdk_;
};

class TestTask final : public TrackingTask
{
public:
    TestTask(AntilatencyTestSdk& sdk, NodeHandle node) : sdk_(sdk), node_(node) {}
    bool IsTaskFinished() override
    {
        const TestNode* n = sdk_.Node(node_);
        return !n || n->taskFinished;
    }
    TrackingState GetExtrapolatedState(const Pose& placement, float deltaTime) override
    {
        sdk_.lastDeltaTime = deltaTime;
        sdk_.lastPlacement = placement;
        TrackingState s = Sample();
        // Predicted ahead along its velocity.
        s.pose.position.x += s.velocity.x * deltaTime;
        s.pose.position.y += s.velocity.y * deltaTime;
        s.pose.position.z += s.velocity.z * deltaTime;
        return s;
    }
    TrackingState GetState(float averagingInterval) override
    {
        sdk_.lastAveragingInterval = averagingInterval;
        return Sample();
    }

private:
    TrackingState Sample()
    {
        const TestNode* n = sdk_.Node(node_);
        if (!n || n->stateRaises) throw SdkError("Tracking task failed");
        return n->state;
    }
    AntilatencyTestSdk& sdk_;
    NodeHandle node_;
};

class TestConstructor final : public TrackingTaskConstructor
{
public:
    explicit TestConstructor(AntilatencyTestSdk& sdk) : sdk_(sdk) {}
    std::vector<NodeHandle> FindSupportedNodes(DeviceNetwork&) override
    {
        std::vector<NodeHandle> list;
        for (const TestNode& n : sdk_.nodes)
            if (n.supported) list.push_back(n.handle);
        return list;
    }
    std::shared_ptr<TrackingTask> StartTask(DeviceNetwork&, NodeHandle node, const std::shared_ptr<Environment>&) override
    {
        TestNode* n = sdk_.Node(node);
        if (!n || n->taskStartFails) return nullptr;
        ++sdk_.tasksStarted;
        n->taskFinished = false;
        n->status = kNodeStatusTaskRunning;
        return std::make_shared<TestTask>(sdk_, node);
    }

private:
    AntilatencyTestSdk& sdk_;
};

class TestStorage final : public Storage
{
public:
    explicit TestStorage(AntilatencyTestSdk& sdk) : sdk_(sdk) {}
    std::string Read(const std::string& group, const std::string& key) override
    {
        const auto it = sdk_.storage.find({group, key});
        return it == sdk_.storage.end() ? std::string() : it->second;
    }

private:
    AntilatencyTestSdk& sdk_;
};

class TestEnvironment final : public Environment
{
public:
    explicit TestEnvironment(std::vector<Vec3> markers) : markers_(std::move(markers)) {}
    std::vector<Vec3> GetMarkers() override { return markers_; }

private:
    std::vector<Vec3> markers_;
};
}  // namespace

AntilatencyTestSdk::AntilatencyTestSdk() { SetAntilatencyLoader(this); }

AntilatencyTestSdk::~AntilatencyTestSdk() { SetAntilatencyLoader(nullptr); }

TestNode& AntilatencyTestSdk::AddNode(NodeHandle handle, const std::string& tag, Vec3 position)
{
    TestNode n;
    n.handle = handle;
    n.tag = tag;
    n.state.pose.position = position;
    nodes.push_back(n);
    ++updateId;
    return nodes.back();
}

TestNode* AntilatencyTestSdk::Node(NodeHandle handle)
{
    for (TestNode& n : nodes)
        if (n.handle == handle) return &n;
    return nullptr;
}

template <class T>
std::shared_ptr<T> AntilatencyTestSdk::Library(const std::string& fileName, T* library)
{
    loadedFiles.push_back(fileName);
    if (missingLibraries.count(fileName)) return nullptr;
    return Unowned(library);
}

std::shared_ptr<DeviceNetworkLibrary> AntilatencyTestSdk::LoadDeviceNetwork(const std::string& fileName)
{
    return Library<DeviceNetworkLibrary>(fileName, this);
}
std::shared_ptr<AltTrackingLibrary> AntilatencyTestSdk::LoadAltTracking(const std::string& fileName)
{
    return Library<AltTrackingLibrary>(fileName, this);
}
std::shared_ptr<StorageClientLibrary> AntilatencyTestSdk::LoadStorageClient(const std::string& fileName)
{
    return Library<StorageClientLibrary>(fileName, this);
}
std::shared_ptr<EnvironmentSelectorLibrary> AntilatencyTestSdk::LoadEnvironmentSelector(const std::string& fileName)
{
    return Library<EnvironmentSelectorLibrary>(fileName, this);
}

std::shared_ptr<DeviceFilter> AntilatencyTestSdk::CreateFilter()
{
    ++filtersMade;
    return std::make_shared<TestFilter>(*this);
}

std::shared_ptr<DeviceNetwork> AntilatencyTestSdk::CreateNetwork(const std::shared_ptr<DeviceFilter>&)
{
    if (networkRaises) throw SdkError("Cannot open the USB devices");
    if (noNetwork) return nullptr;
    ++networksMade;
    return std::make_shared<TestNetwork>(*this);
}

std::shared_ptr<TrackingTaskConstructor> AntilatencyTestSdk::CreateTrackingTaskConstructor()
{
    if (noConstructor) return nullptr;
    return std::make_shared<TestConstructor>(*this);
}

Pose AntilatencyTestSdk::CreatePlacement(const std::string& code)
{
    const auto it = placements.find(code);
    if (it == placements.end()) throw SdkError("Invalid placement code");
    return it->second;
}

std::shared_ptr<Storage> AntilatencyTestSdk::GetLocalStorage()
{
    if (noStorage) return nullptr;
    return std::make_shared<TestStorage>(*this);
}

std::shared_ptr<Environment> AntilatencyTestSdk::CreateEnvironment(const std::string& code)
{
    if (badEnvironmentCodes.count(code)) throw SdkError("Invalid environment code");
    if (environmentMissing) return nullptr;
    return std::make_shared<TestEnvironment>(markers);
}

std::string SelectAntilatencySdkFromEnvironment()
{
    const char* value = std::getenv(kAntilatencyVariable);
    const std::string choice = value ? value : "";
    static std::unique_ptr<AntilatencyTestSdk> testSdk;
    const char* testLine = "Antilatency: test SDK (trackers \"Head\" and \"Hand\")";
    if (choice == "test")
    {
        if (!testSdk)
        {
            testSdk = std::make_unique<AntilatencyTestSdk>();
            testSdk->AddNode(1, "Head", {0.0f, 1.7f, 0.0f});
            testSdk->AddNode(2, "Hand", {0.4f, 1.1f, 0.2f}).state.velocity = {0.1f, 0.0f, 0.0f};
            testSdk->markers = {{0.5f, 0.0f, 2.0f}, {-0.5f, 0.0f, 2.0f}, {0.5f, 0.0f, 3.0f}, {-0.5f, 0.0f, 3.0f}};
            testSdk->timeValue = 1000000000ull;
        }
        return testLine;
    }
    std::string line = std::string("Antilatency: ") + (testSdk ? testLine + 13 : "libraries not available");
    if (!choice.empty()) line += "; " + std::string(kAntilatencyVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxalt
