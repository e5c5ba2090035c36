/*
 * Picks the back end once: a GLFW one only when headless was not asked for and a display exists.
 */
#include "platform_app/WindowBackend.h"

#include "platform_app/GlfwBackend.h"
#include "platform_app/HeadlessBackend.h"

namespace vxapp
{
std::unique_ptr<WindowBackend> MakeWindowBackend(bool headless)
{
    if (headless || !HasDesktopDisplay())
        return std::make_unique<HeadlessBackend>();
    return std::make_unique<GlfwBackend>();
}
}
