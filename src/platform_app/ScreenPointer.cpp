// The pointer's buttons on the whole screen, from the X server the desktop back end runs on.
#include "platform_app/ScreenPointer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace vxapp
{
bool PrimaryButtonDownOnScreen()
{
    Display* display = glfwGetX11Display();
    if (!display) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
    return (mask & Button1Mask) != 0;
}
}  // namespace vxapp
