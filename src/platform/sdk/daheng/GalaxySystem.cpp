#include "platform/sdk/daheng/GalaxySystem.h"

namespace vxdaheng
{
namespace
{
std::unique_ptr<GalaxySystem>& Installed()
{
    static std::unique_ptr<GalaxySystem> system = std::make_unique<GalaxySystem>();
    return system;
}
}  // namespace

GalaxySystem& GetGalaxySystem() { return *Installed(); }

void SetGalaxySystem(std::unique_ptr<GalaxySystem> system)
{
    Installed() = system ? std::move(system) : std::make_unique<GalaxySystem>();
}
}  // namespace vxdaheng
