/*
 * Puts rectangles of a window's back buffer on screen through a GLX extension: For checks the
 * display, the drawable and the extension, and Copy then uses the stored handles.
 */
#include "platform_app/GlxPartsCopy.h"

#include <epoxy/glx.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>

namespace vxapp
{
std::unique_ptr<GlxPartsCopy> GlxPartsCopy::For(GLFWwindow* window)
{
    Display* display = glfwGetX11Display();
    const GLXWindow drawable = window ? glfwGetGLXWindow(window) : 0;
    if (!display || !drawable || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer"))
        return nullptr;
    std::unique_ptr<GlxPartsCopy> copy(new GlxPartsCopy);
    // Both handles are borrowed from GLFW, so the window must outlive this object.
    copy->m_display = display;
    copy->m_drawable = drawable;
    return copy;
}

void GlxPartsCopy::Copy(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0) return;
    glXCopySubBufferMESA(static_cast<Display*>(m_display), m_drawable, x, y, width, height);
}
}  // namespace vxapp
