#include "platform/sdk/vimba/VimbaSystem.h"

#include <mutex>

namespace vxvimba
{
namespace
{
std::mutex& InstalledMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<VimbaSystem>& Installed()
{
    static std::shared_ptr<VimbaSystem> system = std::make_shared<VimbaSystem>();
    return system;
}
}  // namespace

VimbaSystem& GetVimbaSystem()
{
    std::lock_guard<std::mutex> lock(InstalledMutex());
    return *Installed();
}

std::shared_ptr<VimbaSystem> ShareVimbaSystem()
{
    std::lock_guard<std::mutex> lock(InstalledMutex());
    return Installed();
}

void SetVimbaSystem(std::unique_ptr<VimbaSystem> system)
{
    std::shared_ptr<VimbaSystem> replaced;
    {
        std::lock_guard<std::mutex> lock(InstalledMutex());
        replaced = std::move(Installed());
        Installed() = system ? std::shared_ptr<VimbaSystem>(std::move(system)) : std::make_shared<VimbaSystem>();
    }
    // The old system goes when its last user lets it go, outside the lock.
    replaced.reset();
}

const char* VimbaErrorText(int code)
{
    switch (code)
    {
    case 0: return "No error";
    case -1: return "Unexpected fault in VimbaC or driver";
    case -2: return "VmbStartup() was not called before the current command";
    case -3: return "The designated instance (camera, feature etc.) cannot be found";
    case -4: return "The given handle is not valid";
    case -5: return "Device was not opened for usage";
    case -6: return "Operation is invalid with the current access mode";
    case -7: return "One of the parameters is invalid (usually an illegal pointer)";
    case -8: return "The given struct size is not valid for this version of the API";
    case -9: return "More data available in a string/list than space is provided";
    case -10: return "Wrong feature type for this access function";
    case -11: return "The value is not valid; either out of bounds or not an increment of the minimum";
    case -12: return "Timeout during wait";
    case -14: return "Resources not available (e.g. memory)";
    case -15: return "Call is invalid in the current context (e.g. callback)";
    case -16: return "No transport layers are found ";
    case -17: return "API feature is not implemented";
    case -18: return "API feature is not supported";
    case -19: return "The current operation was not completed (e.g. a multiple registers read or write)";
    case -20: return "Low level IO error in transport layer";
    default: return "Other error";
    }
}
}  // namespace vxvimba
