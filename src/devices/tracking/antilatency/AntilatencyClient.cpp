#include "devices/tracking/antilatency/AntilatencyClient.h"

#include "platform/sdk/antilatency/AntilatencySdk.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace
{
struct AltLibraries
{
    std::shared_ptr<vxalt::DeviceNetworkLibrary> deviceNetwork;
    std::shared_ptr<vxalt::AltTrackingLibrary> altTracking;
    std::shared_ptr<vxalt::StorageClientLibrary> storageClient;
    std::shared_ptr<vxalt::EnvironmentSelectorLibrary> environmentSelector;
    uint32_t loaderGeneration = 0;

    bool All() const { return deviceNetwork && altTracking && storageClient && environmentSelector; }
};

// Shared by every client of the process.
AltLibraries& LoadedAltLibraries()
{
    static AltLibraries libraries;
    // AltLibraries of a loader that was replaced are gone with it.
    if (libraries.loaderGeneration != vxalt::AntilatencyLoaderGeneration()) libraries = AltLibraries{{}, {}, {}, {}, vxalt::AntilatencyLoaderGeneration()};
    return libraries;
}

// The libraries, loading what is missing; false when any is still missing.
bool NeedAltLibraries()
{
    if (!LoadedAltLibraries().All()) LoadAntilatencyLibraries();
    return LoadedAltLibraries().All();
}

// The SDK's numbers are outside input: one that is no number (NaN, an infinity) counts as 0,
// so that nothing that follows a tracker takes it into the stage or the project.
float AltFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

glm::vec3 AltMirrored(const vxalt::Vec3& v) { return {-AltFinite(v.x), AltFinite(v.y), AltFinite(v.z)}; }
}  // namespace

const char* AntilatencyStatusText(uint32_t status)
{
    switch (status)
    {
    case 1: return "Cannot load dll libraries.\n";
    case 2: return "Cannot create tracking cotask for Alt device.\n";
    case 4: return "Cannot create device network.\n";
    case 8: return "Storage interface does not exist.\n";
    case 16: return "Environment link is invalid.\n";
    case 32: return "Default environment cannot be obtained.\n";
    case 64: return "Device connected.\n";
    case 128: return "Device disconnected.\n";
    case 256: return "Environment created.\n";
    default: return "";
    }
}

void LoadAntilatencyLibraries()
{
    AltLibraries& l = LoadedAltLibraries();
    vxalt::AntilatencyLoader& loader = vxalt::GetAntilatencyLoader();
    if (!l.deviceNetwork) l.deviceNetwork = loader.LoadDeviceNetwork("AntilatencyDeviceNetwork");
    if (!l.altTracking) l.altTracking = loader.LoadAltTracking("AntilatencyAltTracking");
    if (!l.storageClient) l.storageClient = loader.LoadStorageClient("AntilatencyStorageClient");
    if (!l.environmentSelector) l.environmentSelector = loader.LoadEnvironmentSelector("AntilatencyAltEnvironmentSelector");
}

bool AntilatencyLibrariesLoaded() { return LoadedAltLibraries().All(); }

std::array<float, AntilatencyTrackerRecord::kValueCount> AntilatencyTrackerRecord::Values() const
{
    return {position.x, position.y, position.z, rotation[0], rotation[1], rotation[2], rotation[3], euler.x,
            euler.y,    euler.z,    velocity.x, velocity.y,  velocity.z,  angularVelocity.x, angularVelocity.y,
            angularVelocity.z};
}

void AntilatencyTrackerRecord::SetValues(const float* v, std::size_t count)
{
    std::array<float, kValueCount> all{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < count && i < all.size(); ++i) all[i] = v[i];
    position = {all[0], all[1], all[2]};
    rotation = {all[3], all[4], all[5], all[6]};
    euler = {all[7], all[8], all[9]};
    velocity = {all[10], all[11], all[12]};
    angularVelocity = {all[13], all[14], all[15]};
}

AntilatencyTrackerRecord RecordFromState(const std::string& name, const vxalt::TrackingState& state)
{
    AntilatencyTrackerRecord r;
    r.name = name;
    r.position = AltMirrored(state.pose.position);
    const vxalt::Quaternion& sq = state.pose.rotation;
    r.rotation = {sq.x, sq.y, sq.z, sq.w};
    r.velocity = AltMirrored(state.velocity);
    r.angularVelocity = {AltFinite(state.angularVelocity.x), AltFinite(state.angularVelocity.y),
                         AltFinite(state.angularVelocity.z)};

    // The orientation mirrored with the positions: the up and forward axes of the SDK's
    // rotation, x negated, rebuilt into a right-handed frame. A rotation without a direction
    // (the zero quaternion of a state sampled against the all-zero placement kept while none
    // is stored, or one that is no number) has no turn.
    const glm::quat q(sq.w, sq.x, sq.y, sq.z);
    glm::vec3 up = q * glm::vec3(0, 1, 0);
    glm::vec3 forward = q * glm::vec3(0, 0, 1);
    up.x = -up.x;
    forward.x = -forward.x;
    const glm::vec3 side = glm::cross(up, forward);
    const float length = glm::length(side);
    if (!(length > 0.0f) || !std::isfinite(length)) return r;
    const glm::vec3 right = side / length;
    const glm::vec3 up2 = glm::cross(forward, right);
    const glm::quat q2 = glm::quat_cast(glm::mat3(right, up2, forward));
    const glm::vec3 euler = glm::eulerAngles(q2) * 180.0f / 3.1415927f;
    r.euler = {AltFinite(euler.x), AltFinite(euler.y), AltFinite(euler.z)};
    return r;
}

uint32_t ReadDefaultEnvironment(std::string& code)
{
    code.clear();
    if (!NeedAltLibraries()) return AntilatencyStatus_LibrariesMissing;
    std::shared_ptr<vxalt::Storage> storage = LoadedAltLibraries().storageClient->GetLocalStorage();
    if (!storage) return AntilatencyStatus_NoDefaultEnvironment;
    code = storage->Read("environment", "default");
    return 0;
}

void ParseEnvironmentLink(const std::string& link, std::string& code, std::string& name)
{
    static const std::string data = "?data=", nameKey = "&name=";
    name.clear();
    const std::size_t p = link.find(data);
    if (p == std::string::npos)
    {
        if (link.rfind("name=", 0) == 0)
            code.clear();
        else
            code = link;
        return;
    }
    const std::size_t start = p + data.size();
    const std::size_t n = link.find(nameKey, p);
    if (n == std::string::npos)
    {
        code = link.substr(start);
        return;
    }
    code = link.substr(start, n - start);
    name = link.substr(n + nameKey.size());
}

AntilatencyClient::AntilatencyClient() { frames.emplace_back(); }

AntilatencyClient::~AntilatencyClient()
{
    nodes.clear();
    environment.reset();
    constructor.reset();
    network.reset();
}

uint32_t AntilatencyClient::Initialize()
{
    lastUpdateId = 0;
    if (!NeedAltLibraries()) return AntilatencyStatus_LibrariesMissing;
    constructor = LoadedAltLibraries().altTracking->CreateTrackingTaskConstructor();
    if (!constructor) return AntilatencyStatus_NoTaskConstructor;
    if (!network)
    {
        try
        {
            std::shared_ptr<vxalt::DeviceFilter> filter = LoadedAltLibraries().deviceNetwork->CreateFilter();
            filter->AddUsbDevice(0x3237, 0x0000, 0xF000);
            network = LoadedAltLibraries().deviceNetwork->CreateNetwork(filter);
        }
        catch (const vxalt::SdkError&)
        {
            network.reset();
        }
        if (!network) return AntilatencyStatus_NoNetwork;
    }
    uint32_t status = RefreshNodes();
    std::shared_ptr<vxalt::Storage> storage = LoadedAltLibraries().storageClient->GetLocalStorage();
    if (!storage) return status | AntilatencyStatus_NoStorage;
    const std::string code = storage->Read("placement", "default");
    if (!code.empty())
    {
        try
        {
            const vxalt::Pose pose = LoadedAltLibraries().altTracking->CreatePlacement(code);
            placement = {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x,
                         pose.rotation.y, pose.rotation.z, pose.rotation.w};
        }
        catch (const vxalt::SdkError&)
        {
            // A placement that cannot be read keeps the previous one.
        }
    }
    return status;
}

uint32_t AntilatencyClient::RefreshNodes()
{
    uint32_t status = 0;
    std::vector<vxalt::NodeHandle> supported;
    if (constructor && network) supported = constructor->FindSupportedNodes(*network);
    for (vxalt::NodeHandle handle : supported)
    {
        const bool known = std::any_of(nodes.begin(), nodes.end(), [&](const AntilatencyNodeEntry& e) { return e.node == handle; });
        if (known) continue;
        std::string name = ReadNodeTag(handle);
        if (name.empty()) name = "Node " + std::to_string(nodes.size());
        nodes.push_back({name, handle, nullptr});
        status |= AntilatencyStatus_DeviceConnected;
    }
    for (std::size_t i = 0; i < nodes.size();)
    {
        const bool gone = !network || network->NodeGetStatus(nodes[i].node) == vxalt::kNodeStatusInvalid ||
                          std::find(supported.begin(), supported.end(), nodes[i].node) == supported.end();
        if (gone)
        {
            nodes.erase(nodes.begin() + std::ptrdiff_t(i));
            status |= AntilatencyStatus_DeviceDisconnected;
        }
        else
            ++i;
    }
    return status;
}

std::string AntilatencyClient::ReadNodeTag(uint32_t node)
{
    if (!network) return std::string();
    // A node without a tag of its own takes its parent's; the depth is bounded against a
    // network that lists a node as its own ancestor.
    for (int depth = 0; depth < 16 && node != 0; ++depth)
    {
        try
        {
            return network->NodeGetStringProperty(node, "Tag");
        }
        catch (const vxalt::SdkError&)
        {
            node = network->NodeGetParent(node);
        }
    }
    return std::string();
}

uint32_t AntilatencyClient::Update()
{
    if (!network) return 0;
    const uint64_t t = network->GetCurrentTimeValue();
    const uint32_t id = network->GetUpdateId();
    uint32_t status = 0;
    if (id != lastUpdateId)
    {
        lastUpdateId = id;
        status = RefreshNodes();
    }
    if (int(frames.size()) > frameLimit) frames.pop_front();
    frames.push_back(AntilatencyFrame{t, {}});
    AntilatencyFrame& frame = frames.back();
    for (AntilatencyNodeEntry& entry : nodes)
    {
        if ((!entry.task || entry.task->IsTaskFinished()) && entry.node != 0 && environment && constructor)
            entry.task = constructor->StartTask(*network, entry.node, environment);
        if (!entry.task) continue;
        vxalt::TrackingState state;
        if (extrapolate)
        {
            vxalt::Pose p;
            p.position = {placement[0], placement[1], placement[2]};
            p.rotation = {placement[3], placement[4], placement[5], placement[6]};
            state = entry.task->GetExtrapolatedState(p, lookAheadTime);
        }
        else
            state = entry.task->GetState(averagingInterval);
        frame.records.push_back(RecordFromState(entry.name, state));
    }
    return status;
}

uint32_t AntilatencyClient::SetEnvironment(const std::string& code)
{
    if (!NeedAltLibraries()) return AntilatencyStatus_LibrariesMissing;
    environment.reset();
    markers.clear();
    if (code.empty()) return AntilatencyStatus_BadEnvironment;
    try
    {
        environment = LoadedAltLibraries().environmentSelector->CreateEnvironment(code);
    }
    catch (const vxalt::SdkError&)
    {
        environment.reset();
        return AntilatencyStatus_BadEnvironment;
    }
    if (environment)
        for (const vxalt::Vec3& m : environment->GetMarkers()) markers.push_back(AltMirrored(m));
    return AntilatencyStatus_EnvironmentCreated;
}

void AntilatencyClient::SetLatency(int n)
{
    frameLimit = std::clamp(n, 0, kAntilatencyMaxLatency);
    while (frames.size() > 1) frames.pop_back();
    if (frames.empty()) frames.emplace_back();
}

void AntilatencyClient::TakeRelayed(const std::vector<std::string>& names, AntilatencyFrame frame, int latency)
{
    nodes.clear();
    for (const std::string& name : names) nodes.push_back({name, 0, nullptr});
    latency = std::clamp(latency, 0, kAntilatencyMaxLatency);
    while (latency < int(frames.size())) frames.pop_front();
    frames.push_back(std::move(frame));
}
