// An OpenGL core context without any window system: EGL on Mesa's surfaceless platform
// (llvmpipe when there is no GPU). The headless back end draws every window with it, and tests
// use it on its own for real GL work.
#pragma once

#include "platform_app/RendererOptions.h"

namespace vxapp
{
class EglHeadlessContext
{
public:
    EglHeadlessContext() = default;
    ~EglHeadlessContext();
    EglHeadlessContext(const EglHeadlessContext&) = delete;
    EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;

    // Opens the display, runs the pixel-format search over the EGL configs, creates the
    // context and makes it current. False (with a log line under "OpenGL") on failure.
    bool Create(const RendererOptions& options);
    bool MakeCurrent();
    bool IsValid() const { return m_context != nullptr; }
    void Destroy();
    const PixelFormatRequest& GetChosenPixelFormat() const { return m_chosen; }

private:
    void* m_display = nullptr; // EGLDisplay
    void* m_context = nullptr; // EGLContext
    PixelFormatRequest m_chosen;
};
}
