#include "platform/app/WindowBackend.h"

#include "platform/app/GlfwBackend.h"
#include "platform/app/HeadlessBackend.h"

namespace vxapp
{
std::unique_ptr<WindowBackend> MakeWindowBackend(bool headless)
{
    if (headless || !HasDesktopDisplay())
        return std::make_unique<HeadlessBackend>();
    return std::make_unique<GlfwBackend>();
}
}
