// A GL context in the share group of the one current on the calling thread, for another
// thread's GL work: textures, buffers and fence objects are common to both, framebuffers and
// vertex arrays are not. It is made by EGL or GLX, whichever made the current context, and has
// no window: the other thread reads and writes textures with it, never draws to a screen.
#pragma once

#include <memory>
#include <string>

namespace vxplatform
{
class GlWorkerContext
{
public:
    // On the thread whose context is current (the main thread). Null, with the reason in
    // `why`, when no context can be made beside it.
    static std::unique_ptr<GlWorkerContext> ShareCurrent(std::string& why);
    // On the making thread, once no thread has the context current any more.
    ~GlWorkerContext();
    GlWorkerContext(const GlWorkerContext&) = delete;
    GlWorkerContext& operator=(const GlWorkerContext&) = delete;

    // On the worker thread: makes the context current there (false when the driver refuses),
    // and lets it go again before the thread ends.
    bool MakeCurrent();
    void Release();

private:
    GlWorkerContext() = default;
    static std::unique_ptr<GlWorkerContext> Made(bool egl, void* display, void* context, unsigned long pbuffer);
    bool m_egl = false;
    void* m_display = nullptr;   // EGLDisplay or X Display*
    void* m_context = nullptr;   // EGLContext or GLXContext
    unsigned long m_pbuffer = 0; // GLX: a 1×1 pbuffer where the driver wants a drawable
};
}  // namespace vxplatform
