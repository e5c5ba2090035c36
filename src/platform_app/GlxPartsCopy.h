// Parts of a GLX window's back buffer put on screen without a swap (GLX_MESA_copy_sub_buffer).
// The back buffer is never swapped, so it keeps what was drawn into it: a window that draws
// only what changed then needs no copy of its own to redraw from.
#pragma once

#include <memory>

struct GLFWwindow;

namespace vxapp
{
class GlxPartsCopy
{
public:
    // Null where the window has no GLX drawable (an EGL context) or the server and driver lack
    // the extension. The window's context is current.
    static std::unique_ptr<GlxPartsCopy> For(GLFWwindow* window);
    // GL window coordinates: from the bottom left, in pixels.
    void Copy(int x, int y, int width, int height) const;

private:
    GlxPartsCopy() = default;
    void* m_display = nullptr;
    unsigned long m_drawable = 0;
};
}  // namespace vxapp
