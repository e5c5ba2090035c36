#include "platform/GlWorkerContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace vxplatform
{
namespace
{
// The version, profile and flags of the current context, for a context made to match it.
struct CurrentVersion
{
    GLint major = 3, minor = 3, profile = 0, flags = 0;
};

CurrentVersion ReadCurrentVersion()
{
    CurrentVersion v;
    glGetIntegerv(GL_MAJOR_VERSION, &v.major);
    glGetIntegerv(GL_MINOR_VERSION, &v.minor);
    if (v.major > 3 || (v.major == 3 && v.minor >= 2)) glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &v.profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &v.flags);
    return v;
}

// X reports a refused request to an error handler, whose default ends the process; while a
// context is made, a refusal is only noted. Xlib keeps one handler for the process, hence the
// lock around the exchange.
std::mutex gXErrorMutex;
int gXErrorCode = 0;
int NoteXError(Display*, XErrorEvent* event)
{
    gXErrorCode = event->error_code;
    return 0;
}
}  // namespace

std::unique_ptr<GlWorkerContext> GlWorkerContext::ShareCurrent(std::string& why)
{
    const EGLContext eglShare = eglGetCurrentContext();
    const GLXContext share = eglShare == EGL_NO_CONTEXT ? glXGetCurrentContext() : nullptr;
    if (eglShare == EGL_NO_CONTEXT && !share)
    {
        why = "no GL context is current";
        return nullptr;
    }
    const CurrentVersion version = ReadCurrentVersion();
    const bool core = (version.profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    if (eglShare != EGL_NO_CONTEXT)
    {
        const EGLContext share = eglShare;
        const EGLDisplay display = eglGetCurrentDisplay();
        if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context"))
        {
            why = "EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)";
            return nullptr;
        }
        EGLint configId = 0, count = 0;
        EGLConfig config = nullptr;
        eglQueryContext(display, share, EGL_CONFIG_ID, &configId);
        const EGLint pick[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        if (!eglChooseConfig(display, pick, &config, 1, &count) || count < 1)
        {
            why = "EGL does not give back the current context's config";
            return nullptr;
        }
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION, version.major,
            EGL_CONTEXT_MINOR_VERSION, version.minor,
            EGL_CONTEXT_OPENGL_PROFILE_MASK,
            core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
            EGL_NONE,
        };
        const EGLContext context = eglCreateContext(display, config, share, attributes);
        if (context == EGL_NO_CONTEXT)
        {
            char code[16];
            std::snprintf(code, sizeof code, "%x", unsigned(eglGetError()));
            why = std::string("EGL refused a context sharing the current one (error 0x") + code + ")";
            return nullptr;
        }
        return Made(true, display, context, 0);
    }

    Display* display = glXGetCurrentDisplay();
    if (!display)
    {
        why = "the current GLX context has no display";
        return nullptr;
    }
    int configId = 0, screen = 0;
    glXQueryContext(display, share, GLX_FBCONFIG_ID, &configId);
    glXQueryContext(display, share, GLX_SCREEN, &screen);
    if (!epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context"))
    {
        why = "GLX cannot make a context of a given version (GLX_ARB_create_context)";
        return nullptr;
    }
    const int pick[] = {GLX_FBCONFIG_ID, configId, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, pick, &count);
    if (!configs || count < 1)
    {
        if (configs) XFree(configs);
        why = "GLX does not give back the current context's config";
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    int flags = 0;
    if (version.flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) flags |= GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB;
    const int attributes[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB, version.major,
        GLX_CONTEXT_MINOR_VERSION_ARB, version.minor,
        GLX_CONTEXT_PROFILE_MASK_ARB,
        core ? GLX_CONTEXT_CORE_PROFILE_BIT_ARB : GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
        GLX_CONTEXT_FLAGS_ARB, flags,
        None,
    };
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0;
    int error = 0;
    {
        std::lock_guard lock(gXErrorMutex);
        XSync(display, False);
        gXErrorCode = 0;
        auto* before = XSetErrorHandler(NoteXError);
        context = glXCreateContextAttribsARB(display, config, share, True, attributes);
        XSync(display, False);
        error = gXErrorCode;
        if (context && !error)
        {
            // Made current on a 1×1 pbuffer, as every driver allows; a driver without pbuffers
            // for the config still takes no drawable at all for a context of GL 3 or later.
            const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
            pbuffer = glXCreatePbuffer(display, config, size);
            XSync(display, False);
            if (gXErrorCode) pbuffer = 0;
        }
        XSetErrorHandler(before);
    }
    if (!context || error)
    {
        if (context) glXDestroyContext(display, context);
        why = "GLX refused a context sharing the current one" + (error ? " (X error " + std::to_string(error) + ")" : std::string());
        return nullptr;
    }
    return Made(false, display, context, pbuffer);
}

std::unique_ptr<GlWorkerContext> GlWorkerContext::Made(bool egl, void* display, void* context, unsigned long pbuffer)
{
    std::unique_ptr<GlWorkerContext> made(new GlWorkerContext);
    made->m_egl = egl;
    made->m_display = display;
    made->m_context = context;
    made->m_pbuffer = pbuffer;
    return made;
}

GlWorkerContext::~GlWorkerContext()
{
    if (!m_context) return;
    if (m_egl)
        eglDestroyContext(EGLDisplay(m_display), EGLContext(m_context));
    else
    {
        Display* display = static_cast<Display*>(m_display);
        glXDestroyContext(display, GLXContext(m_context));
        if (m_pbuffer) glXDestroyPbuffer(display, GLXPbuffer(m_pbuffer));
    }
}

bool GlWorkerContext::MakeCurrent()
{
    if (m_egl)
    {
        // The client API is chosen per thread.
        return eglBindAPI(EGL_OPENGL_API) &&
               eglMakeCurrent(EGLDisplay(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGLContext(m_context)) == EGL_TRUE;
    }
    const GLXDrawable drawable = GLXDrawable(m_pbuffer);
    return glXMakeContextCurrent(static_cast<Display*>(m_display), drawable, drawable, GLXContext(m_context)) == True;
}

void GlWorkerContext::Release()
{
    if (m_egl)
        eglMakeCurrent(EGLDisplay(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
        glXMakeContextCurrent(static_cast<Display*>(m_display), None, None, nullptr);
}
}  // namespace vxplatform
