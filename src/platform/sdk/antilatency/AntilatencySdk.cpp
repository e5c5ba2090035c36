// The Antilatency libraries as this build has them: none, since the SDK has no package here.
#include "platform/sdk/antilatency/AntilatencySdk.h"

namespace vxalt
{
namespace
{
class AbsentLoader final : public AntilatencyLoader
{
public:
    std::shared_ptr<DeviceNetworkLibrary> LoadDeviceNetwork(const std::string&) override { return nullptr; }
    std::shared_ptr<AltTrackingLibrary> LoadAltTracking(const std::string&) override { return nullptr; }
    std::shared_ptr<StorageClientLibrary> LoadStorageClient(const std::string&) override { return nullptr; }
    std::shared_ptr<EnvironmentSelectorLibrary> LoadEnvironmentSelector(const std::string&) override { return nullptr; }
};

AbsentLoader gAbsent;
AntilatencyLoader* gInstalled = nullptr;
uint32_t gGeneration = 0;
}  // namespace

AntilatencyLoader& GetAntilatencyLoader() { return gInstalled ? *gInstalled : gAbsent; }

void SetAntilatencyLoader(AntilatencyLoader* loader)
{
    gInstalled = loader;
    ++gGeneration;
}

uint32_t AntilatencyLoaderGeneration() { return gGeneration; }
}  // namespace vxalt
